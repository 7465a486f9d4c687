// STUB: replaced by the registration form.
#include "entry/registration.h"
namespace tomel {
void RegisterBook(RunState&) {}
}  // namespace tomel

// STUB: replaced by the ISBN and date rules.
#include "store/isbn_dates.h"
namespace tomel {
int CheckIsbn(const char*) { return -3; }
void ShowIsbn(Console&, const char*) {}
int EnterIsbn(RunState& state) { return state.console.WaitKey(); }
void StartNewBook(RunState&) {}
std::string RegistrationStamp(const Date&) { return {}; }
std::string DiscardStamp(const Date&) { return {}; }
}  // namespace tomel

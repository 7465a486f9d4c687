// STUB: replaced by the number entries.
#include "console/number_entry.h"
namespace tomel {
int EnterNumber(Console& console, int16_t&, int, int, int) { return console.WaitKey(); }
int EnterLongNumber(Console& console, int32_t&, int, int, int) { return console.WaitKey(); }
}  // namespace tomel

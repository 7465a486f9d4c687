// STUB: replaced by the line editor.
#include "console/line_editor.h"
namespace tomel {
int EditLine(Console& console, char*, int, int, int) { return console.WaitKey(); }
}  // namespace tomel

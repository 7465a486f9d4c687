// One line of Shift-JIS text edited in a field of fixed width, overwrite mode.
#pragma once

#include "console/screen.h"

namespace tomel {

// Edits the NUL-terminated text (buffer of at least max + 1 bytes) in a
// field of max columns at (column, row). Ends on KEY_CR, KEY_UP, KEY_DOWN,
// KEY_TAB, KEY_ESC, KEY_ROLLUP or KEY_ROLLDOWN and returns that key; the
// text is written back only on KEY_CR.
int EditLine(Console& console, char* text, int column, int row, int max);

}  // namespace tomel

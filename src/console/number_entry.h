// Decimal numbers edited through the line editor.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace tomel {

// width 1..6; returns the ending key. The value changes only on KEY_CR with
// a field of digits that fits the type.
int EnterNumber(Console& console, int16_t& value, int column, int row, int width);
// width 1..10.
int EnterLongNumber(Console& console, int32_t& value, int column, int row, int width);

}  // namespace tomel

// Reading the virtual screen in tests: rows and spans as UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"

namespace tomel::testing {

// Cells [column, column + length) of a row as UTF-8. Line-drawing codes read
// as box-drawing characters, bytes that form no character as '?'.
std::string SpanText(const Console& console, int column, int row, int length);
// The whole row (80 cells), trailing blanks kept.
std::string RowText(const Console& console, int row);
// The row with trailing blanks removed.
std::string TrimmedRow(const Console& console, int row);
// The raw Shift-JIS bytes of a span.
std::string SpanBytes(const Console& console, int column, int row, int length);
uint16_t ColorAt(const Console& console, int column, int row);

}  // namespace tomel::testing

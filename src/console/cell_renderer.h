// What each cell of the virtual screen becomes on a Unicode terminal. Every
// Shift-JIS byte keeps its own column: a double-byte character covers its
// two cells whatever width its Unicode form has, and nothing that is not a
// printable character ever reaches the terminal.
#pragma once

#include <array>
#include <cstdint>

#include "console/keys.h"

namespace tomel {

class Console;

struct RenderedCell {
  char32_t glyph = U' ';  // what to write in this column
  bool wide = false;      // the glyph is two columns wide and covers the next cell too
  bool covered = false;   // the right half of a wide glyph in the column before: write nothing
  uint16_t color = COLOR_NORMAL;
  bool operator==(const RenderedCell&) const = default;
};

// Shown for a control byte or a byte that forms no character.
inline constexpr char32_t PLACEHOLDER_GLYPH = U'?';

using RenderedRow = std::array<RenderedCell, SCREEN_COLUMNS>;

// One row (1..25) of the console; element i is column i + 1. Bytes pair up
// as the row reads from column 1. Widths are the terminal's
// (console/char_width.h), so the locale's character type must be UTF-8.
RenderedRow RenderRow(const Console& console, int row);

// The two glyphs of a line-drawing code 0x86A2..0x86BA (left and right
// column); false for any other code.
bool LineDrawingGlyphs(uint16_t code, char32_t& left, char32_t& right);

}  // namespace tomel

#include "console/cell_renderer.h"

#include <string>

#include "console/char_width.h"
#include "console/codec.h"
#include "console/screen.h"
#include "console/sjis.h"

namespace tomel {
namespace {

// The line-drawing codes 0x86A2..0x86BA follow the order of Unicode's box
// drawing block from U+2500: horizontal, vertical, the dashed lines, then
// the four corners, each in its light and heavy forms. The piece fills two
// columns: the shape stands in the left one, and the right one carries the
// horizontal arm on to the next piece where the shape has one reaching
// right (so a rule of horizontal pieces reads as one line).
constexpr char32_t kLight = U'─';
constexpr char32_t kHeavy = U'━';
constexpr char32_t kNone = U' ';
constexpr char32_t kRightArm[25] = {
    kLight, kHeavy,       // ─ ━
    kNone,  kNone,        // │ ┃
    U'┄',   U'┅',         // ┄ ┅
    kNone,  kNone,        // ┆ ┇
    U'┈',   U'┉',         // ┈ ┉
    kNone,  kNone,        // ┊ ┋
    kLight, kHeavy, kLight, kHeavy,  // ┌ ┍ ┎ ┏
    kNone,  kNone,  kNone,  kNone,   // ┐ ┑ ┒ ┓
    kLight, kHeavy, kLight, kHeavy,  // └ ┕ ┖ ┗
    kNone,                           // ┘
};

constexpr uint16_t kFirstLineCode = 0x86A2;
constexpr uint16_t kLastLineCode = 0x86BA;

void Placeholder(RenderedCell& cell) { cell.glyph = PLACEHOLDER_GLYPH; }

}  // namespace

bool LineDrawingGlyphs(uint16_t code, char32_t& left, char32_t& right) {
  if (code < kFirstLineCode || code > kLastLineCode) return false;
  int index = code - kFirstLineCode;
  left = U'─' + static_cast<char32_t>(index);
  right = kRightArm[index];
  return true;
}

RenderedRow RenderRow(const Console& console, int row) {
  std::string text(SCREEN_COLUMNS, ' ');
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text[c - 1] = static_cast<char>(console.CellAt(c, row).ch);

  RenderedRow out{};
  for (int i = 0; i < SCREEN_COLUMNS;) {
    RenderedCell& cell = out[i];
    cell.color = console.CellAt(i + 1, row).color;
    auto b = static_cast<unsigned char>(text[i]);
    if (CharLengthAt(text, i) == 1) {
      if (b >= 0x20 && b <= 0x7E) {
        cell.glyph = b;
      } else if (IsHalfWidthKana(b)) {
        cell.glyph = U'｡' + static_cast<char32_t>(b - 0xA1);
      } else {
        Placeholder(cell);  // a control byte, a lone lead byte, 0x80, 0xA0, 0xFD..0xFF
      }
      ++i;
      continue;
    }

    RenderedCell& second = out[i + 1];
    second.color = console.CellAt(i + 2, row).color;
    auto code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(text[i + 1]));
    char32_t left, right;
    if (LineDrawingGlyphs(code, left, right)) {
      cell.glyph = left;
      if (TerminalWidth(left) == 2) {
        // Drawn wide by the terminal: the shape alone fills both columns.
        cell.wide = true;
        second.covered = true;
        second.color = cell.color;
      } else {
        second.glyph = right;
      }
    } else {
      std::u32string u = SjisCharToUnicode(text.substr(i, 2));
      int width = u.size() == 1 ? TerminalWidth(u[0]) : -1;
      if (width == 2) {
        cell.glyph = u[0];
        cell.wide = true;
        second.covered = true;
        second.color = cell.color;
      } else if (width == 1) {
        // Narrow (or of ambiguous width on a terminal that draws those
        // narrow): the glyph and a blank, so that the cells behind it keep
        // their columns.
        cell.glyph = u[0];
        second.glyph = U' ';
      } else {
        Placeholder(cell);  // an unassigned code, or nothing printable
        Placeholder(second);
      }
    }
    i += 2;
  }
  return out;
}

}  // namespace tomel

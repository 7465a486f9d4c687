/*
 * Turns cells of the virtual screen into Shift-JIS bytes, and those into UTF-8 that tests can
 * compare. Columns and rows count from 1. The text functions build on one another: a trimmed row
 * is cut from a whole row, which is a span of the full width.
 */
#include "support/screen_text.h"

#include "console/codec.h"
#include "console/sjis.h"

namespace tomel::testing {

std::string SpanBytes(const Console& console, int column, int row, int length) {
  std::string bytes;
  for (int c = column; c < column + length; ++c) {
    bytes += static_cast<char>(console.CellAt(c, row).ch);
  }
  return bytes;
}

std::string SpanText(const Console& console, int column, int row, int length) {
  // Walk the whole row so that pairs are found as the screen shows them.
  std::string bytes = SpanBytes(console, 1, row, SCREEN_COLUMNS);
  std::string out;
  // A two-byte character belongs to the span when its first cell does. With a pair in columns 5
  // and 6, a span ending at 5 shows it whole, and one starting at 6 leaves it out.
  int end = column + length - 1;
  for (int c = 1; c <= SCREEN_COLUMNS;) {
    std::size_t len = CharLengthAt(bytes, c - 1);
    std::string ch = bytes.substr(c - 1, len);
    if (c >= column && c <= end) {
      auto b0 = static_cast<unsigned char>(ch[0]);
      if (len == 2 && b0 == 0x86) {
        switch (static_cast<unsigned char>(ch[1])) {
          case 0xA2: out += "─"; break;
          case 0xA4: out += "│"; break;
          case 0xAE: out += "┌"; break;
          case 0xB2: out += "┐"; break;
          case 0xB6: out += "└"; break;
          case 0xBA: out += "┘"; break;
          default: out += "?"; break;
        }
      } else if (len == 1 && (IsControlByte(b0) || IsLeadByte(b0) || b0 >= 0xFD || b0 == 0x80 ||
                              b0 == 0xA0)) {
        // A lead byte with length 1 has no valid second byte after it, so it cannot be decoded.
        out += "?";
      } else {
        std::u32string u = SjisCharToUnicode(ch);
        out += u.empty() ? std::string(len, '?') : SjisToUtf8(ch);
      }
    }
    c += static_cast<int>(len);
  }
  return out;
}

std::string RowText(const Console& console, int row) {
  return SpanText(console, 1, row, SCREEN_COLUMNS);
}

std::string TrimmedRow(const Console& console, int row) {
  // Only ASCII blanks are cut: the UTF-8 form of a full-width space does not end in that byte, so
  // it stays.
  std::string text = RowText(console, row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

uint16_t ColorAt(const Console& console, int column, int row) {
  return console.CellAt(column, row).color;
}

}  // namespace tomel::testing

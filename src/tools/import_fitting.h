// Fitting the texts of an imported book to the record format: bytes that
// are no UTF-8 read as Windows-1252, characters without a Shift-JIS form
// folded to their base letters, mapped to the forms CP932 has, or written
// as 〓, and texts too long for a field cut at a character boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tomel {

// Checks UTF-8 across chunk boundaries: need continuation bytes still to
// come, the first of them within [low, high].
struct Utf8Check {
  int need = 0;
  int length = 0;  // of the character being read
  unsigned char low = 0x80, high = 0xBF;

  // false at the first byte that cannot stand where it does.
  bool Byte(unsigned char b) {
    if (need > 0) {
      if (b < low || b > high) return false;
      low = 0x80;
      high = 0xBF;
      --need;
      return true;
    }
    if (b < 0x80) return true;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    length = need + 1;
    return true;
  }
};

// Windows-1252 bytes as UTF-8 (the five bytes it leaves undefined as
// U+FFFD).
std::string Windows1252ToUtf8(std::string_view bytes);

// Whether the byte is one Windows-1252 leaves undefined.
bool Undefined1252(unsigned char b);

// UTF-8 with every byte that forms no UTF-8 character read as
// Windows-1252; the number of such bytes is added to bad.
std::string RepairUtf8(std::string_view bytes, std::size_t& bad);

struct FitCounts {
  int folded = 0;    // é as e, a combining accent dropped
  int mapped = 0;    // — as ―, − as －
  int replaced = 0;  // no form at all: 〓
};

// Appends the CP932 form of valid UTF-8 text to out; each character CP932
// lacks is folded, mapped or replaced, and counted.
void FitToSjis(std::string_view utf8, std::string& out, FitCounts& counts);

// The length of the longest start of sjis that is at most width bytes
// and ends at a character boundary.
std::size_t CutPoint(std::string_view sjis, std::size_t width);

}  // namespace tomel

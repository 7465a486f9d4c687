// Fitting the texts of an imported book to the record format: bytes that
// are no UTF-8 read as Windows-1252, characters without a Shift-JIS form
// folded to their base letters, mapped to the forms CP932 has, or written
// as 〓, and texts too long for a field cut at a character boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tomel {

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

#include "console/unicode_table.h"

#include "console/codec.h"

namespace tomel {

const UnicodeTable& UnicodeTable::Get() {
  static const UnicodeTable table;
  return table;
}

bool UnicodeTable::ToSjis(std::string_view utf8, std::string& out) const {
  const std::size_t start = out.size();
  const std::size_t n = utf8.size();
  // No character takes more bytes in CP932 than in UTF-8: written in place,
  // the room left over cut off at the end.
  out.resize(start + n);
  char* to = out.data() + start;
  std::size_t i = 0;
  while (i < n) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {  // CP932 keeps ASCII as it is
      *to++ = static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t c;
    std::size_t length;
    if (b < 0xE0 && i + 1 < n) {
      c = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      length = 2;
    } else if (b < 0xF0 && i + 2 < n) {
      c = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      length = 3;
    } else {
      c = 0x10000;  // beyond the table: the codec's way
      length = 1;
    }
    const uint16_t code = c < 0x10000 ? code_[c] : 0;
    if (code == 0) {
      // A character the table does not hold alone (a kana and its sound
      // mark, one the codec has no code for): the whole text the codec's way.
      out.resize(start);
      return TryUtf8ToSjis(utf8, out);
    }
    if (code >= 0x100) *to++ = static_cast<char>(code >> 8);
    *to++ = static_cast<char>(code & 0xFF);
    i += length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}

}  // namespace tomel

#include "console/unicode_table.h"

#include <cstring>

#include "console/codec.h"
#include "console/sjis_table.h"

namespace tomel {

const UnicodeTable& UnicodeTable::Get() {
  static const UnicodeTable table;
  return table;
}

// The CP932 form of utf8 at to, through the table: its length, or kNoFit
// for a character the table does not hold alone (a kana and its sound mark,
// one the codec has no code for), for a form of more than room bytes and,
// with kPlain, for a control character.
template <bool kPlain>
std::size_t UnicodeTable::Convert(std::string_view utf8, char* to, std::size_t room) const {
  const std::size_t n = utf8.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    // ASCII eight bytes at a time, kept as it is.
    if (i + 8 <= n && o + 8 <= room) {
      uint64_t word;
      std::memcpy(&word, utf8.data() + i, 8);
      if (sjis_words::PlainAscii(word)) {
        std::memcpy(to + o, &word, 8);
        i += 8;
        o += 8;
        continue;
      }
    }
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {  // CP932 keeps ASCII as it is
      if ((kPlain && (b < 0x20 || b == 0x7F)) || o == room) return kNoFit;
      to[o++] = static_cast<char>(b);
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
      return kNoFit;  // beyond the table: the codec's way
    }
    const uint16_t code = code_[c];
    if (code == 0) return kNoFit;
    if (code >= 0x100) {
      if (o + 2 > room) return kNoFit;
      to[o++] = static_cast<char>(code >> 8);
    } else if (o == room) {
      return kNoFit;
    }
    to[o++] = static_cast<char>(code & 0xFF);
    i += length;
  }
  return o;
}

bool UnicodeTable::ToSjis(std::string_view utf8, std::string& out) const {
  const std::size_t start = out.size();
  // No character takes more bytes in CP932 than in UTF-8: written in place,
  // the room left over cut off at the end.
  out.resize(start + utf8.size());
  const std::size_t n = Convert<false>(utf8, out.data() + start, utf8.size());
  if (n == kNoFit) {
    // The whole text the codec's way.
    out.resize(start);
    return TryUtf8ToSjis(utf8, out);
  }
  out.resize(start + n);
  return true;
}

std::size_t UnicodeTable::Fit(std::string_view utf8, char* out, std::size_t room) const {
  return Convert<true>(utf8, out, room);
}

}  // namespace tomel

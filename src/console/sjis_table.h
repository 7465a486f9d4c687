// Shift-JIS (CP932) to UTF-8 through a table built once from the codec, for
// the tools that turn whole catalogues into text: the same characters as
// SjisToUtf8, at the speed of a table look-up, with a count of the bytes
// that form no character.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/sjis.h"

namespace tomel {

class SjisTable {
 public:
  // The table of the codec's own conversion (built on first use).
  static const SjisTable& Get();

  // Appends the UTF-8 form of sjis to out; each byte sequence that forms no
  // character becomes U+FFFD, as in SjisToUtf8, and its bytes are added to
  // bad_bytes.
  void ToUtf8(std::string_view sjis, std::string& out, std::size_t& bad_bytes) const;

  // Appends sjis to out unchanged, except that each byte sequence that forms
  // no character becomes '?' (its bytes are added to bad_bytes).
  void Clean(std::string_view sjis, std::string& out, std::size_t& bad_bytes) const;

  // The number of bytes of sjis that form no character.
  std::size_t BadBytes(std::string_view sjis) const;

  struct Utf8Char {
    unsigned char length = 0;  // 0: no character
    char bytes[3] = {};
  };
  // The character of a lead byte and the byte behind it; length 0 when
  // they form none.
  const Utf8Char& Pair(unsigned char lead, unsigned char trail) const {
    return pair_[lead * 256u + trail];
  }
  // The character at text[i] and its length in bytes (1 or 2); nullptr when
  // those bytes form none.
  const Utf8Char* At(std::string_view text, std::size_t i, std::size_t& length) const {
    auto b = static_cast<unsigned char>(text[i]);
    const Utf8Char* entry;
    if (IsLeadByte(b)) {
      // A lead byte takes the byte behind it only when that can be its
      // second byte; anything else is a (broken) character of its own.
      length = 1;
      if (i + 1 >= text.size() || !IsTrailByte(static_cast<unsigned char>(text[i + 1])))
        return nullptr;
      length = 2;
      entry = &pair_[b * 256u + static_cast<unsigned char>(text[i + 1])];
    } else {
      length = 1;
      entry = &single_[b];
    }
    return entry->length != 0 ? entry : nullptr;
  }

 private:
  SjisTable();

  std::array<Utf8Char, 256> single_{};
  std::array<Utf8Char, 256 * 256> pair_{};
};

}  // namespace tomel

// Shift-JIS (CP932) to UTF-8 through a table built once from the codec, for
// the tools that turn whole catalogues into text: the same characters as
// SjisToUtf8, at the speed of a table look-up, with a count of the bytes
// that form no character.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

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

 private:
  SjisTable();

  struct Utf8Char {
    unsigned char length = 0;  // 0: no character
    char bytes[3] = {};
  };
  // The character at text[i] and its length in bytes (1 or 2); nullptr when
  // those bytes form none.
  const Utf8Char* At(std::string_view text, std::size_t i, std::size_t& length) const;

  std::array<Utf8Char, 256> single_{};
  std::array<Utf8Char, 256 * 256> pair_{};
};

}  // namespace tomel

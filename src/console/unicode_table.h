// UTF-8 to Shift-JIS (CP932) through a table made from the codec, for
// the tools that read whole files of books: the same bytes as
// TryUtf8ToSjis gives, at the speed of a table look-up, one field at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tomel {

class UnicodeTable {
 public:
  // The table of the codec's own conversion (made at build time, see
  // gen/sjis_table_gen.cpp).
  static const UnicodeTable& Get();

  // Appends the CP932 form of valid UTF-8 text to out, as TryUtf8ToSjis
  // does (sound marks composed, the NEC-selected code of a character with
  // two); false when a character has no CP932 form.
  bool ToSjis(std::string_view utf8, std::string& out) const;

  static constexpr std::size_t kNoFit = static_cast<std::size_t>(-1);
  // The same into out when the text holds no control character, converts
  // character by character through the table and takes at most room bytes:
  // the length written, else kNoFit (then out holds anything up to room).
  std::size_t Fit(std::string_view utf8, char* out, std::size_t room) const;

 private:
  UnicodeTable() = default;
  template <bool kPlain>
  std::size_t Convert(std::string_view utf8, char* to, std::size_t room) const;
  // The CP932 code of each character of the Basic Multilingual Plane that
  // CP932 holds (one byte: below 0x100), as the codec converts it; 0 for
  // the others (the combining sound marks among them), before which a
  // text takes the codec's own way.
  static const std::array<uint16_t, 0x10000> code_;
};

}  // namespace tomel

// Conversion between the program's Shift-JIS (CP932) and the UTF-8 of the
// outside world. Only the edges use it: the terminal, the start-up listing
// and the program's own texts.
#pragma once

#include <string>
#include <string_view>

namespace tomel {

// UTF-8 to CP932. Characters without a CP932 form are dropped; so are bytes
// that are not valid UTF-8.
std::string Utf8ToSjis(std::string_view utf8);

// CP932 to UTF-8. A byte sequence without a Unicode form becomes U+FFFD.
std::string SjisToUtf8(std::string_view sjis);

// Converts one complete UTF-8 character (or any UTF-8 text) and reports
// whether every character had a CP932 form.
bool TryUtf8ToSjis(std::string_view utf8, std::string& out);

// The Unicode text of one CP932 character (1 or 2 bytes), or an empty string
// when the bytes form no character.
std::u32string SjisCharToUnicode(std::string_view sjis_char);

// A program text written in UTF-8 in the source, converted to Shift-JIS on
// first use and kept: "書 籍 管 理"_sj.
const std::string& ProgramText(std::string_view utf8);

inline const std::string& operator""_sj(const char* utf8, std::size_t size) {
  return ProgramText(std::string_view(utf8, size));
}

}  // namespace tomel

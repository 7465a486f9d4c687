// Conversion between the program's Shift-JIS (CP932) and the UTF-8 of the
// outside world. Only the edges use it: the terminal, the start-up listing
// and the program's own texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tomel {

// UTF-8 to CP932, as typed text is stored: kana followed by a combining
// sound mark are composed first (か U+3099 is が), and a character with two
// codes takes its NEC-selected one (console/code_forms.h). Characters
// without a CP932 form are dropped; so are bytes that are not valid UTF-8.
std::string Utf8ToSjis(std::string_view utf8);

// CP932 to UTF-8. A byte sequence without a Unicode form becomes U+FFFD.
std::string SjisToUtf8(std::string_view sjis);

// Converts UTF-8 text as Utf8ToSjis does and reports whether every
// character had a CP932 form.
bool TryUtf8ToSjis(std::string_view utf8, std::string& out);

// The same for text already split into code points. A combining voiced or
// semi-voiced mark (U+3099, U+309A) joins the kana before it; after a
// half-width katakana it becomes the half-width mark (ｶﾞ stays two bytes, as
// typed), and where it joins nothing, or the joined kana has no CP932 form
// (ゔ), it becomes the spacing mark ゛ or ゜, so that nothing the user saw is
// lost. The precomposed ゔ ヷ ヸ ヹ ヺ, which have no CP932 code either, are
// stored the same way: う゛ ワ゛ ヰ゛ ヱ゛ ヲ゛.
bool TryUnicodeToSjis(std::u32string_view text, std::string& out);

// U+3099 and U+309A, the combining voiced and semi-voiced marks.
bool IsCombiningSoundMark(char32_t ch);

// Whether a combining sound mark after this character changes it (a kana
// that takes one, or a half-width katakana): input that arrives one code
// point at a time holds such a character back to see what follows.
bool MayTakeSoundMark(char32_t ch);

// The C library's CP932 bytes for one character, with no choice of form;
// empty when it has none.
std::string CharToSjis(char32_t ch);

// The Unicode text of one CP932 character (1 or 2 bytes), or an empty string
// when the bytes form no character.
std::u32string SjisCharToUnicode(std::string_view sjis_char);

// The same for many sequences at once, at the cost of one conversion rather
// than one per sequence: sjis holds them side by side, each `length` bytes
// (1 or 2), and chars gets, for each, the one character SjisCharToUnicode
// gives it, or NO_CHARACTER when that is not one character.
inline constexpr char32_t NO_CHARACTER = 0xFFFFFFFF;
void SjisCharsToUnicode(std::string_view sjis, std::size_t length, char32_t* chars);

// A program text written in UTF-8 in the source, converted to Shift-JIS on
// first use and kept: "書 籍 管 理"_sj.
const std::string& ProgramText(std::string_view utf8);

inline const std::string& operator""_sj(const char* utf8, std::size_t size) {
  return ProgramText(std::string_view(utf8, size));
}

}  // namespace tomel

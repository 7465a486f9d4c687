// Shift-JIS (CP932) byte classes. Every width, cut and fold in the program
// counts bytes; these are the only definitions of what a byte is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tomel {

// 0x81..0x9F and 0xE0..0xFC begin a double-byte character.
constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// 0x40..0x7E and 0x80..0xFC may stand second in a double-byte character.
constexpr bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// 0x00..0x1F and 0x7F.
constexpr bool IsControlByte(unsigned char b) { return b <= 0x1F || b == 0x7F; }

// Half-width katakana and their punctuation, one column each.
constexpr bool IsHalfWidthKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

enum class CharType { kNone, kSingle, kFirst, kSecond };

// The type of byte `index` of `text`, found by walking the text from its
// start: a lead byte followed by a trail byte forms one character.
CharType CharTypeAt(std::string_view text, std::size_t index);

// Length in bytes of the character starting at `index` (1 or 2; 0 at the end).
std::size_t CharLengthAt(std::string_view text, std::size_t index);

// The text up to (not including) its first NUL.
inline std::string_view UntilNul(std::string_view text) {
  auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Length of a NUL-terminated text held in a fixed buffer of `capacity` bytes.
inline std::size_t BoundedLength(const char* text, std::size_t capacity) {
  if (capacity == 0 || text[0] == '\0') return 0;  // an empty field, the most common
  const void* nul = std::memchr(text, '\0', capacity);
  return nul == nullptr ? capacity : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
}

// The text held in a fixed buffer: up to its NUL or the buffer's end.
inline std::string_view BoundedText(const char* text, std::size_t capacity) {
  return std::string_view(text, BoundedLength(text, capacity));
}
template <std::size_t N>
std::string_view BoundedText(const char (&text)[N]) {
  return BoundedText(text, N);
}

}  // namespace tomel

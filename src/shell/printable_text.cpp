/*
 * Makes bytes of unknown origin fit to show on a terminal. PrintableText steps through the text by
 * the length PrintableCharacter returns, which in turn rests on the strict UTF-8 decoding in
 * CharacterAt.
 */
#include "shell/printable_text.h"

#include <cstdint>

namespace tomel {
namespace {

// The length of the well-formed UTF-8 character at text[i] (no overlong
// form, no surrogate, nothing beyond U+10FFFF) and its code point; 0 when
// the byte there starts none.
std::size_t CharacterAt(std::string_view text, std::size_t i, uint32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  uint32_t min;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The bytes E0 80 80 decode to 0, below the 0x800 a three-byte form must reach, and ED A0 80
  // decodes to the surrogate 0xD800; both are refused.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::size_t PrintableCharacter(std::string_view text, std::size_t i, bool& shown) {
  uint32_t code = 0;
  const std::size_t length = CharacterAt(text, i, code);
  shown = length != 0 && code >= 0x20 && code != 0x7F && (code < 0x80 || code > 0x9F);
  return length == 0 ? 1 : length;
}

std::string PrintableText(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    bool printable = false;
    const std::size_t length = PrintableCharacter(path, i, printable);
    if (printable)
      shown.append(path.substr(i, length));
    else
      shown.push_back('?');
    i += length;
  }
  return shown;
}

}  // namespace tomel

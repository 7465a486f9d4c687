/*
 * Finds character boundaries in Shift-JIS text, the type lookup stepping by the length function.
 */
#include "console/sjis.h"

namespace tomel {

CharType CharTypeAt(std::string_view text, std::size_t index) {
  if (index >= text.size()) return CharType::kNone;
  // Trail bytes overlap ASCII and lead bytes: in 0x83 0x41, index 1 is kSecond, not 'A'.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = CharLengthAt(text, i);
    if (index < i + len) return index == i ? (len == 2 ? CharType::kFirst : CharType::kSingle)
                                           : CharType::kSecond;
    i += len;
  }
  return CharType::kNone;
}

std::size_t CharLengthAt(std::string_view text, std::size_t index) {
  if (index >= text.size()) return 0;
  auto b = static_cast<unsigned char>(text[index]);
  // A lead byte at the end or before a non-trail byte counts as one.
  if (IsLeadByte(b) && index + 1 < text.size() &&
      IsTrailByte(static_cast<unsigned char>(text[index + 1]))) {
    return 2;
  }
  return 1;
}

}  // namespace tomel

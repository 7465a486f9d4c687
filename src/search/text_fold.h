// The fold of the search options (width and case) over Shift-JIS text, with
// a say in which characters it keeps, for the search's own matching and for
// the keys that tell two books apart.
#pragma once

#include <cstddef>

#include "console/sjis.h"

namespace tomel {

inline constexpr unsigned char kFullWidthSpaceLead = 0x81, kFullWidthSpaceTrail = 0x40;
inline constexpr unsigned char kFullWidthLetterLead = 0x82;

inline bool IsFullWidthSmall(unsigned char trail) { return trail >= 0x81 && trail <= 0x9A; }
inline bool IsFullWidthDigit(unsigned char trail) { return trail >= 0x4F && trail <= 0x58; }
inline bool IsFullWidthCapital(unsigned char trail) { return trail >= 0x60 && trail <= 0x79; }
inline bool IsSmallAscii(unsigned char b) { return b >= 'a' && b <= 'z'; }

// Keeps every character the fold makes.
struct KeepEveryCharacter {
  static bool Single(unsigned char) { return true; }
  static bool Pair(unsigned char, unsigned char) { return true; }
};

// One walk over the text that does the width fold and then the case fold of
// every character: the width fold turns a pair into one byte that begins no
// pair, so the case fold walking the width-folded text meets the same
// characters. The scans rely on what folding leaves alone (AnchorOf) and on
// what it turns into what (RawSourcesOf): a step added here must be added to
// those two as well. The NEC-selected forms of a search for a character with
// two codes are put in after this fold, by themselves (TwoCodeBytes).
// Keep says which of the folded characters go to out (Single for a byte,
// Pair for two), as if the folded text were walked again to leave some out.
// The text ends at its first NUL or after n bytes; out, NUL-terminated when
// there is room, holds at most n bytes. Its length.
template <bool kWidth, bool kCase, class Keep = KeepEveryCharacter>
std::size_t FoldText(unsigned char* out, const unsigned char* in, std::size_t n) {
  std::size_t i = 0, o = 0;
  auto single = [&](unsigned char c) {
    if (Keep::Single(c)) out[o++] = c;
  };
  while (i < n) {
    const unsigned char b = in[i];
    if (b == 0) break;
    if (!IsLeadByte(b)) {
      single(kCase && IsSmallAscii(b) ? static_cast<unsigned char>(b - 0x20) : b);
      ++i;
      continue;
    }
    if (i + 1 >= n || in[i + 1] == 0) {  // a first byte that ends the text
      single(b);
      break;
    }
    const unsigned char t = in[i + 1];
    i += 2;
    if (kWidth && b == kFullWidthLetterLead) {
      if (IsFullWidthDigit(t) || IsFullWidthCapital(t)) {
        single(static_cast<unsigned char>(t - 0x1F));
        continue;
      }
      if (IsFullWidthSmall(t)) {
        single(static_cast<unsigned char>(t - (kCase ? 0x40 : 0x20)));
        continue;
      }
    }
    if (kWidth && b == kFullWidthSpaceLead && t == kFullWidthSpaceTrail) {
      single(' ');
      continue;
    }
    const unsigned char folded_t = kCase && b == kFullWidthLetterLead && IsFullWidthSmall(t)
                                       ? static_cast<unsigned char>(t - 0x21)
                                       : t;
    if (Keep::Pair(b, folded_t)) {
      out[o++] = b;
      out[o++] = folded_t;
    }
  }
  if (o < n) out[o] = 0;
  return o;
}

}  // namespace tomel

// Shift-JIS (CP932) to UTF-8 through a table made from the codec at build
// time (console/gen/sjis_table_gen.cpp), for the tools that turn whole
// catalogues into text: the same characters as SjisToUtf8, at the speed of a
// table look-up, with a count of the bytes that form no character. The
// table is the program's constant data: a run reads only the pages it uses.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/sjis.h"

namespace tomel {

class SjisTable {
 public:
  // The table of the codec's own conversion.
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

  // Whether the text held in a fixed field (its bytes up to the first NUL,
  // or all width of them) forms only characters: BadBytes of that text is 0.
  // Made for whole catalogues: a field of at most 64 bytes is looked at
  // eight bytes at a time.
  bool FieldSound(const char* field, std::size_t width) const;
  // FieldSound sixteen bytes at a time, for a field behind which the bytes
  // up to its width rounded up to 16 may be read (they change nothing).
  template <std::size_t kWidth>
  bool FieldSoundPadded(const char* field) const;

  struct Utf8Char {
    unsigned char length = 0;  // 0: no character
    char bytes[3] = {};
  };
  // The character of a lead byte and the byte behind it; length 0 when
  // they form none.
  const Utf8Char& Pair(unsigned char lead, unsigned char trail) const {
    return pair_[lead * 256u + trail];
  }
  // The UTF-8 bytes of the double-byte character of first and second when
  // it takes three (nearly every one does), in the word's first three bytes
  // in memory; 0 when they form no character or one of another length.
  // first need not be a lead byte.
  uint32_t ThreeBytes(unsigned char first, unsigned char second) const {
    const Utf8Char& c = pair_[first * 256u + second];
    uint32_t bytes = 0;
    if (c.length == 3) std::memcpy(&bytes, c.bytes, 3);
    return bytes;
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
  SjisTable() = default;

  // Defined in the file the build makes (sjis_table_data.cpp).
  static const std::array<Utf8Char, 256> single_;
  static const std::array<Utf8Char, 256 * 256> pair_;

  // What a byte is where a character begins.
  enum ByteKind : unsigned char { kEnd, kSound, kBroken, kLead };
  static const std::array<ByteKind, 256> kind_;
  // By two bytes read as one number (PairIndex): whether a character that
  // begins with them (and takes the second when the first is a lead byte)
  // is broken.
  static const std::array<bool, 256 * 256> broken_start_;

  // Whether the length bytes of p form only characters, given the bits of
  // its lead bytes and of its bytes with the top bit set (bit j: byte j;
  // bits from length on may be anything).
  bool MasksSound(const unsigned char* p, uint64_t lead, uint64_t high, std::size_t length) const;
};

namespace sjis_words {

constexpr uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;

inline uint64_t Load8(const unsigned char* p) {
  return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24 |
         uint64_t{p[4]} << 32 | uint64_t{p[5]} << 40 | uint64_t{p[6]} << 48 | uint64_t{p[7]} << 56;
}

// Two bytes as one number, in the machine's own order: one load.
inline uint16_t PairIndex(const unsigned char* p) {
  uint16_t pair;
  std::memcpy(&pair, p, 2);
  return pair;
}

// The top bit of each byte of w that is 0 (the lowest one set is exact).
constexpr uint64_t ZeroBytes(uint64_t w) { return (w - kLow) & ~w & kHigh; }

// A top bit in some byte when w holds a control character (below 0x20, or
// DEL); 0 when it holds none.
constexpr uint64_t ControlBytes(uint64_t w) {
  return (((w - 0x20 * kLow) & ~w) | ZeroBytes(w ^ 0x7F * kLow)) & kHigh;
}

// Whether the eight bytes of w are ASCII and none a control character.
constexpr bool PlainAscii(uint64_t w) { return ((w & kHigh) | ControlBytes(w)) == 0; }

// The top bit of each lead byte of w: 0x81..0x9F and 0xE0..0xFC are, after
// flipping bit 5, the bytes 0xA1..0xDC.
constexpr uint64_t LeadBytes(uint64_t w) {
  const uint64_t x = w ^ (0x20 * kLow);
  const uint64_t low7 = x & ~kHigh;
  return x & (low7 + 0x5F * kLow) & ~(low7 + 0x23 * kLow) & kHigh;
}

// Of a mask of lead bytes, the bytes that stand second in a character: those
// behind a run of lead bytes of odd length (a run pairs off from its start).
// Runs that begin on odd bits are found by the carry of an addition, and the
// alternate bits of the others are flipped.
constexpr uint64_t SecondBytes(uint64_t lead) {
  constexpr uint64_t kEven = 0x5555555555555555u;
  const uint64_t follows = lead << 1;
  const uint64_t odd_starts = lead & ~kEven & ~follows;
  const uint64_t even_runs = odd_starts + lead;
  return (kEven ^ (even_runs << 1)) & follows;
}

// Byte flags (top bits) as bits 0..7.
constexpr uint64_t ByteBits(uint64_t flags) { return ((flags & kHigh) * 0x02040810204081u) >> 56; }

}  // namespace sjis_words

// A field is read eight bytes at a time for its NUL, its lead bytes and its
// bytes with the top bit set. A lead byte takes the byte behind it whatever
// that is (where that byte cannot be its second byte, the text is broken
// either way), so where the characters begin follows from the lead bytes
// alone, and each double-byte character is one look-up.
inline bool SjisTable::FieldSound(const char* field, std::size_t width) const {
  using namespace sjis_words;
  if (width > 64) return BadBytes(BoundedText(field, width)) == 0;  // more than a mask holds
  const auto* p = reinterpret_cast<const unsigned char*>(field);
  uint64_t lead = 0, high = 0;  // bit j: byte j
  std::size_t length = width;
  for (std::size_t k = 0; k < width; k += 8) {
    uint64_t w = 0;  // byte i in bits 8i..8i+7 (one load where bytes lie so)
    const std::size_t bytes = std::min<std::size_t>(8, width - k);
    if (bytes == 8)
      w = Load8(p + k);
    else
      for (std::size_t i = 0; i < bytes; ++i) w |= uint64_t{p[k + i]} << (8 * i);
    lead |= ByteBits(LeadBytes(w)) << k;
    high |= ByteBits(w) << k;
    const uint64_t zero = ZeroBytes(w);
    if (zero != 0) {
      length = std::min(width, k + static_cast<std::size_t>(std::countr_zero(zero)) / 8);
      break;
    }
  }
  return MasksSound(p, lead, high, length);
}

inline bool SjisTable::MasksSound(const unsigned char* p, uint64_t lead, uint64_t high,
                                  std::size_t length) const {
  using namespace sjis_words;
  const uint64_t within = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
  if ((high & within) == 0) return true;  // ASCII
  lead &= within;
  const uint64_t seconds = SecondBytes(lead);
  const uint64_t starts = lead & ~seconds;
  // A lead byte as the text's last byte has nothing behind it.
  if (((starts << 1) & ~within) != 0) return false;
  bool broken = false;
  for (uint64_t rest = starts; rest != 0; rest &= rest - 1) {
    const auto j = static_cast<std::size_t>(std::countr_zero(rest));
    const uint16_t pair = sjis_words::PairIndex(p + j);
    broken |= broken_start_[pair];
  }
  // The other bytes with the top bit set stand alone.
  for (uint64_t singles = high & within & ~lead & ~seconds; singles != 0; singles &= singles - 1)
    broken |= kind_[p[std::countr_zero(singles)]] == kBroken;
  return !broken;
}

template <std::size_t kWidth>
inline bool SjisTable::FieldSoundPadded(const char* field) const {
  static_assert(kWidth <= 64, "a field's bytes must fit a mask");
#if defined(__SSE2__)
  constexpr std::size_t width = kWidth;
  // Lead bytes, with bit 5 flipped, are the signed bytes -95..-36.
  const __m128i flip = _mm_set1_epi8(0x20), below = _mm_set1_epi8(-96),
                above = _mm_set1_epi8(-35);
  uint64_t lead = 0, high = 0;
  std::size_t length = width;
  for (std::size_t k = 0; k < width; k += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + k));
    const __m128i x = _mm_xor_si128(c, flip);
    const __m128i leads = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmpgt_epi8(above, x));
    lead |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(leads))} << k;
    high |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(c))} << k;
    const auto zero =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_setzero_si128())));
    if (zero != 0) {
      length = std::min(width, k + static_cast<std::size_t>(std::countr_zero(zero)));
      break;
    }
  }
  return MasksSound(reinterpret_cast<const unsigned char*>(field), lead, high, length);
#else
  return FieldSound(field, kWidth);
#endif
}

}  // namespace tomel

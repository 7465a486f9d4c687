#include "search/byte_search.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tomel {
namespace {

// The first match in a 64-bit mask of places from p on, within end.
std::size_t FirstOf(uint64_t mask, std::size_t p, std::size_t end) {
  const std::size_t q = p + static_cast<std::size_t>(__builtin_ctzll(mask));
  return q < end ? q : end;
}

#if defined(__x86_64__)
// Which of 32 bytes equal any of the set's values.
__attribute__((target("avx2"))) inline uint32_t InSet32(const unsigned char* at,
                                                         const __m256i* values, int count) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i any = _mm256_cmpeq_epi8(v, values[0]);
  for (int k = 1; k < count; ++k) any = _mm256_or_si256(any, _mm256_cmpeq_epi8(v, values[k]));
  return static_cast<uint32_t>(_mm256_movemask_epi8(any));
}

__attribute__((target("avx2"))) std::size_t FindByteInSetAvx2(const unsigned char* bytes,
                                                               std::size_t from, std::size_t end,
                                                               const unsigned char* set,
                                                               int count) {
  __m256i values[BYTE_SET_MAX];
  for (int k = 0; k < count; ++k) values[k] = _mm256_set1_epi8(static_cast<char>(set[k]));
  for (std::size_t p = from; p < end; p += 64) {
    const uint64_t m = InSet32(bytes + p, values, count) |
                       static_cast<uint64_t>(InSet32(bytes + p + 32, values, count)) << 32;
    if (m != 0) return FirstOf(m, p, end);
  }
  return end;
}

std::size_t FindByteInSetSse2(const unsigned char* bytes, std::size_t from, std::size_t end,
                              const unsigned char* set, int count) {
  __m128i values[BYTE_SET_MAX];
  for (int k = 0; k < count; ++k) values[k] = _mm_set1_epi8(static_cast<char>(set[k]));
  auto mask16 = [&](const unsigned char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i any = _mm_cmpeq_epi8(v, values[0]);
    for (int k = 1; k < count; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi8(v, values[k]));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(any)));
  };
  for (std::size_t p = from; p < end; p += 64) {
    const uint64_t m = mask16(bytes + p) | mask16(bytes + p + 16) << 16 |
                       mask16(bytes + p + 32) << 32 | mask16(bytes + p + 48) << 48;
    if (m != 0) return FirstOf(m, p, end);
  }
  return end;
}
#endif

#if defined(__x86_64__)
// Which of 32 places p hold a byte of the first set at p and one of the
// second at p + 1 or p + 2.
__attribute__((target("avx2"))) inline uint32_t SetPair32(const unsigned char* at,
                                                           const __m256i* first, int n1,
                                                           const __m256i* second, int n2) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
  __m256i a = _mm256_cmpeq_epi8(v, first[0]);
  for (int k = 1; k < n1; ++k) a = _mm256_or_si256(a, _mm256_cmpeq_epi8(v, first[k]));
  __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(v1, second[0]), _mm256_cmpeq_epi8(v2, second[0]));
  for (int k = 1; k < n2; ++k)
    b = _mm256_or_si256(b, _mm256_or_si256(_mm256_cmpeq_epi8(v1, second[k]),
                                           _mm256_cmpeq_epi8(v2, second[k])));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
}

__attribute__((target("avx2"))) std::size_t FindSetPairAvx2(const unsigned char* bytes,
                                                             std::size_t from, std::size_t end,
                                                             const unsigned char* set1, int n1,
                                                             const unsigned char* set2, int n2) {
  __m256i first[BYTE_SET_MAX], second[BYTE_SET_MAX];
  for (int k = 0; k < n1; ++k) first[k] = _mm256_set1_epi8(static_cast<char>(set1[k]));
  for (int k = 0; k < n2; ++k) second[k] = _mm256_set1_epi8(static_cast<char>(set2[k]));
  for (std::size_t p = from; p < end; p += 64) {
    const uint64_t m = SetPair32(bytes + p, first, n1, second, n2) |
                       static_cast<uint64_t>(SetPair32(bytes + p + 32, first, n1, second, n2))
                           << 32;
    if (m != 0) return FirstOf(m, p, end);
  }
  return end;
}
#endif

// A bit per byte of eight records (48 bits): which bytes equal a keyword,
// reduced to one bit per record at the record's first bit (bits 0, 6, ...,
// 42): the OR of its six bits.
constexpr uint64_t RECORD_STARTS = 0x041041041041ull;
inline uint64_t AnyPerRecord(uint64_t m) {
  const uint64_t pairs = m | (m >> 1);
  return (pairs | (pairs >> 2) | (pairs >> 4)) & RECORD_STARTS;
}

// Bits of the first k of eight records' starts.
inline uint64_t FirstRecords(std::size_t k) {
  return k >= 8 ? RECORD_STARTS : RECORD_STARTS & ((1ull << (6 * k)) - 1);
}

template <int N>
std::size_t FindKeywordRecordScalar(const unsigned char* bytes, std::size_t from,
                                   std::size_t records, const unsigned char* wanted) {
  for (std::size_t r = from; r < records; r += 8) {
    uint64_t masks[N] = {};
    for (int i = 0; i < 48; ++i)
      for (int k = 0; k < N; ++k)
        masks[k] |= static_cast<uint64_t>(bytes[r * 6 + static_cast<std::size_t>(i)] == wanted[k])
                    << i;
    uint64_t all = FirstRecords(records - r);
    for (int k = 0; k < N; ++k) all &= AnyPerRecord(masks[k]);
    if (all != 0) return r + static_cast<std::size_t>(__builtin_ctzll(all)) / 6;
  }
  return records;
}

#if defined(__x86_64__)

__attribute__((target("avx2"))) std::size_t FindBytePairAvx2(
    const unsigned char* bytes, std::size_t from, std::size_t end, unsigned char first,
    unsigned char last, std::size_t distance) {
  const __m256i firsts = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i lasts = _mm256_set1_epi8(static_cast<char>(last));
  for (std::size_t p = from; p < end; p += 64) {
    const unsigned char* at = bytes + p;
    const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + distance));
    const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 + distance));
    const uint32_t m0 = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a0, firsts), _mm256_cmpeq_epi8(b0, lasts))));
    const uint32_t m1 = static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a1, firsts), _mm256_cmpeq_epi8(b1, lasts))));
    const uint64_t m = m0 | static_cast<uint64_t>(m1) << 32;
    if (m != 0) return FirstOf(m, p, end);
  }
  return end;
}

std::size_t FindBytePairSse2(const unsigned char* bytes, std::size_t from, std::size_t end,
                             unsigned char first, unsigned char last, std::size_t distance) {
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
  const __m128i lasts = _mm_set1_epi8(static_cast<char>(last));
  auto mask16 = [&](const unsigned char* at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + distance));
    return static_cast<uint64_t>(static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, lasts)))));
  };
  for (std::size_t p = from; p < end; p += 64) {
    const uint64_t m = mask16(bytes + p) | mask16(bytes + p + 16) << 16 |
                       mask16(bytes + p + 32) << 32 | mask16(bytes + p + 48) << 48;
    if (m != 0) return FirstOf(m, p, end);
  }
  return end;
}

// Sixteen records (48 two-byte words) at a time: a bit per word that holds
// the keyword, then one per record at its first word's bit (0, 3, ..., 45).
constexpr uint64_t RECORD_WORD_STARTS = 0x249249249249ull;
inline uint64_t AnyPerRecordOfWords(uint64_t m) {
  return (m | (m >> 1) | (m >> 2)) & RECORD_WORD_STARTS;
}
inline uint64_t FirstRecordsOfWords(std::size_t k) {
  return k >= 16 ? RECORD_WORD_STARTS : RECORD_WORD_STARTS & ((1ull << (3 * k)) - 1);
}

// Which of the 16 words of 32 bytes hold each of two keywords: bits 0..15
// for the first, 16..31 for the second.
__attribute__((target("avx2"))) inline uint32_t WordsHolding(__m256i part, __m256i k1,
                                                              __m256i k2) {
  const __m256i zero = _mm256_setzero_si256();
  // Words without the keyword are all ones; packed side by side, then the
  // lanes put in order: 16 bytes for the first keyword, 16 for the second.
  const __m256i lacks1 = _mm256_cmpeq_epi16(_mm256_cmpeq_epi8(part, k1), zero);
  const __m256i lacks2 = _mm256_cmpeq_epi16(_mm256_cmpeq_epi8(part, k2), zero);
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(lacks1, lacks2), 0xD8);
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(packed));
}

// The words of 96 bytes (three times 16) that hold the keyword of each half
// of the three masks.
inline uint64_t LowWords(uint32_t a, uint32_t b, uint32_t c) {
  return (a & 0xFFFFu) | (b & 0xFFFFu) << 16 | static_cast<uint64_t>(c & 0xFFFFu) << 32;
}
inline uint64_t HighWords(uint32_t a, uint32_t b, uint32_t c) {
  return (a >> 16) | (b & 0xFFFF0000u) | static_cast<uint64_t>(c >> 16) << 32;
}

template <int N>
__attribute__((target("avx2"))) std::size_t FindKeywordRecordAvx2(const unsigned char* bytes,
                                                                   std::size_t from,
                                                                   std::size_t records,
                                                                   const unsigned char* wanted) {
  const __m256i k1 = _mm256_set1_epi8(static_cast<char>(wanted[0]));
  const __m256i k2 = _mm256_set1_epi8(static_cast<char>(wanted[N > 1 ? 1 : 0]));
  const __m256i k3 = _mm256_set1_epi8(static_cast<char>(wanted[N > 2 ? 2 : 0]));
  for (std::size_t r = from; r < records; r += 16) {
    const unsigned char* at = bytes + r * 6;
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const __m256i p2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 64));
    const uint32_t a = WordsHolding(p0, k1, k2), b = WordsHolding(p1, k1, k2),
                   c = WordsHolding(p2, k1, k2);
    uint64_t all = FirstRecordsOfWords(records - r) & AnyPerRecordOfWords(LowWords(a, b, c));
    if (N > 1) all &= AnyPerRecordOfWords(HighWords(a, b, c));
    if (N > 2) {
      all &= AnyPerRecordOfWords(LowWords(WordsHolding(p0, k3, k3), WordsHolding(p1, k3, k3),
                                          WordsHolding(p2, k3, k3)));
    }
    if (all != 0) return r + static_cast<std::size_t>(__builtin_ctzll(all)) / 3;
  }
  return records;
}

// The same with 64 bytes at a time: 32 records (96 words) a round, a mask
// register per keyword and part.
__attribute__((target("avx512bw"))) inline uint32_t WordsHolding512(__m512i part, __m512i key) {
  const __m512i equal = _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(part, key));
  return static_cast<uint32_t>(_mm512_test_epi16_mask(equal, equal));
}

template <int N>
__attribute__((target("avx512bw"))) std::size_t FindKeywordRecordAvx512(
    const unsigned char* bytes, std::size_t from, std::size_t records, const unsigned char* wanted) {
  __m512i keys[N];
  for (int k = 0; k < N; ++k) keys[k] = _mm512_set1_epi8(static_cast<char>(wanted[k]));
  for (std::size_t r = from; r < records; r += 32) {
    const unsigned char* at = bytes + r * 6;
    const __m512i p0 = _mm512_loadu_si512(at);
    const __m512i p1 = _mm512_loadu_si512(at + 64);
    const __m512i p2 = _mm512_loadu_si512(at + 128);
    uint64_t low = FirstRecordsOfWords(records - r);
    uint64_t high = records - r > 16 ? FirstRecordsOfWords(records - r - 16) : 0;
    for (int k = 0; k < N; ++k) {
      const uint32_t a = WordsHolding512(p0, keys[k]), b = WordsHolding512(p1, keys[k]),
                     c = WordsHolding512(p2, keys[k]);
      low &= AnyPerRecordOfWords(a | static_cast<uint64_t>(b & 0xFFFFu) << 32);
      high &= AnyPerRecordOfWords((b >> 16) | static_cast<uint64_t>(c) << 16);
    }
    if (low != 0) return r + static_cast<std::size_t>(__builtin_ctzll(low)) / 3;
    if (high != 0) return r + 16 + static_cast<std::size_t>(__builtin_ctzll(high)) / 3;
  }
  return records;
}

template <int N>
std::size_t FindKeywordRecordSse2(const unsigned char* bytes, std::size_t from,
                                  std::size_t records, const unsigned char* wanted) {
  __m128i keys[N];
  for (int k = 0; k < N; ++k) keys[k] = _mm_set1_epi8(static_cast<char>(wanted[k]));
  for (std::size_t r = from; r < records; r += 8) {
    const unsigned char* at = bytes + r * 6;
    __m128i parts[3];
    for (int i = 0; i < 3; ++i)
      parts[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    uint64_t all = FirstRecords(records - r);
    for (int k = 0; k < N; ++k) {
      uint64_t m = 0;
      for (int i = 0; i < 3; ++i)
        m |= static_cast<uint64_t>(static_cast<uint32_t>(
                 _mm_movemask_epi8(_mm_cmpeq_epi8(parts[i], keys[k]))))
             << (16 * i);
      all &= AnyPerRecord(m);
    }
    if (all != 0) return r + static_cast<std::size_t>(__builtin_ctzll(all)) / 6;
  }
  return records;
}

#endif

template <template <int> class Form>
std::size_t ByCount(int n, const unsigned char* bytes, std::size_t from, std::size_t records,
                    const unsigned char* wanted) {
  if (n <= 1) return Form<1>::Find(bytes, from, records, wanted);
  if (n == 2) return Form<2>::Find(bytes, from, records, wanted);
  return Form<3>::Find(bytes, from, records, wanted);
}

template <int N>
struct ScalarForm {
  static std::size_t Find(const unsigned char* b, std::size_t f, std::size_t r,
                          const unsigned char* w) {
    return FindKeywordRecordScalar<N>(b, f, r, w);
  }
};

#if defined(__x86_64__)
template <int N>
struct Sse2Form {
  static std::size_t Find(const unsigned char* b, std::size_t f, std::size_t r,
                          const unsigned char* w) {
    return FindKeywordRecordSse2<N>(b, f, r, w);
  }
};
template <int N>
struct Avx2Form {
  static std::size_t Find(const unsigned char* b, std::size_t f, std::size_t r,
                          const unsigned char* w) {
    return FindKeywordRecordAvx2<N>(b, f, r, w);
  }
};
template <int N>
struct Avx512Form {
  static std::size_t Find(const unsigned char* b, std::size_t f, std::size_t r,
                          const unsigned char* w) {
    return FindKeywordRecordAvx512<N>(b, f, r, w);
  }
};
#endif

}  // namespace

VectorLevel MachineVectorLevel() {
#if defined(__x86_64__)
  static const VectorLevel level = __builtin_cpu_supports("avx512bw") ? VectorLevel::Avx512
                                   : __builtin_cpu_supports("avx2")   ? VectorLevel::Avx2
                                                                      : VectorLevel::Sse2;
  return level;
#else
  return VectorLevel::Plain;
#endif
}

std::size_t FindBytePairWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                             std::size_t end, unsigned char first, unsigned char last,
                             std::size_t distance) {
#if defined(__x86_64__)
  if (level >= VectorLevel::Avx2) return FindBytePairAvx2(bytes, from, end, first, last, distance);
  if (level == VectorLevel::Sse2) return FindBytePairSse2(bytes, from, end, first, last, distance);
#endif
  for (std::size_t p = from; p < end; ++p) {
    const void* hit = std::memchr(bytes + p, first, end - p);
    if (hit == nullptr) return end;
    p = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
    if (bytes[p + distance] == last) return p;
  }
  return end;
}

std::size_t FindKeywordRecordWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                                  std::size_t records, const unsigned char* wanted, int n) {
#if defined(__x86_64__)
  switch (level) {
    case VectorLevel::Avx512:
      return ByCount<Avx512Form>(n, bytes, from, records, wanted);
    case VectorLevel::Avx2:
      return ByCount<Avx2Form>(n, bytes, from, records, wanted);
    case VectorLevel::Sse2:
      return ByCount<Sse2Form>(n, bytes, from, records, wanted);
    default:
      break;
  }
#endif
  return ByCount<ScalarForm>(n, bytes, from, records, wanted);
}

std::size_t FindByteInSetWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                              std::size_t end, const unsigned char* set, int count) {
#if defined(__x86_64__)
  if (level >= VectorLevel::Avx2) return FindByteInSetAvx2(bytes, from, end, set, count);
  if (level == VectorLevel::Sse2) return FindByteInSetSse2(bytes, from, end, set, count);
#endif
  for (std::size_t p = from; p < end; ++p)
    for (int k = 0; k < count; ++k)
      if (bytes[p] == set[k]) return p;
  return end;
}

std::size_t FindSetPairWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                            std::size_t end, const unsigned char* set1, int n1,
                            const unsigned char* set2, int n2) {
#if defined(__x86_64__)
  if (level >= VectorLevel::Avx2) return FindSetPairAvx2(bytes, from, end, set1, n1, set2, n2);
#endif
  auto in = [](unsigned char b, const unsigned char* set, int n) {
    for (int k = 0; k < n; ++k)
      if (b == set[k]) return true;
    return false;
  };
  for (std::size_t p = from; p < end; ++p)
    if (in(bytes[p], set1, n1) && (in(bytes[p + 1], set2, n2) || in(bytes[p + 2], set2, n2)))
      return p;
  return end;
}

std::size_t FindSetPair(const unsigned char* bytes, std::size_t from, std::size_t end,
                        const unsigned char* set1, int n1, const unsigned char* set2, int n2) {
  return FindSetPairWith(MachineVectorLevel(), bytes, from, end, set1, n1, set2, n2);
}

std::size_t FindByteInSet(const unsigned char* bytes, std::size_t from, std::size_t end,
                          const unsigned char* set, int count) {
  return FindByteInSetWith(MachineVectorLevel(), bytes, from, end, set, count);
}

std::size_t FindBytePair(const unsigned char* bytes, std::size_t from, std::size_t end,
                         unsigned char first, unsigned char last, std::size_t distance) {
  return FindBytePairWith(MachineVectorLevel(), bytes, from, end, first, last, distance);
}

std::size_t FindKeywordRecord(const unsigned char* bytes, std::size_t from, std::size_t records,
                              const unsigned char* wanted, int n) {
  return FindKeywordRecordWith(MachineVectorLevel(), bytes, from, records, wanted, n);
}

}  // namespace tomel

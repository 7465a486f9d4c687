/*
 * Searches byte buffers for the first place that meets a condition: a byte from a set, two bytes
 * at a fixed distance, a byte of one set closely followed by one of another, or a six-byte record
 * holding all wanted bytes. The plain entry points ask MachineVectorLevel for the widest usable
 * instructions and pass it to the matching "With" function, which picks a form of the search. The
 * vector forms turn comparisons into bit masks whose lowest set bit is the first match. They read
 * whole blocks, so the buffer must stay readable beyond its end. Without a match the end or the
 * record count comes back.
 */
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
  // The mask must not be 0, for which the count of trailing zeros is undefined. The last block may
  // reach past end, so a match there is cut back: with p = 64 and lowest bit 5 the place is 69,
  // but with end = 68 the result is 68, meaning none.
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
  // Bit i of the result stands for byte i. The cast to unsigned keeps a match in byte 31 from
  // spreading as a sign into the upper half when the caller widens the mask to 64 bits.
  return static_cast<uint32_t>(_mm256_movemask_epi8(any));
}

// The count must be from 1 to BYTE_SET_MAX: values[0] is used without a test, and the array holds
// no more. Each round reads 64 bytes from p, so up to 63 bytes from end on must be readable.
__attribute__((target("avx2"))) std::size_t FindByteInSetAvx2(const unsigned char* bytes,
                                                              std::size_t from, std::size_t end,
                                                              const unsigned char* set, int count) {
  __m256i values[BYTE_SET_MAX];
  for (int k = 0; k < count; ++k) values[k] = _mm256_set1_epi8(static_cast<char>(set[k]));
  for (std::size_t p = from; p < end; p += 64) {
    // The second 32 bytes go into the upper half, so bit order stays byte order and the lowest bit
    // is the earliest match.
    const uint64_t m = InSet32(bytes + p, values, count) |
                       static_cast<uint64_t>(InSet32(bytes + p + 32, values, count)) << 32;
    if (m != 0) return FirstOf(m, p, end);
  }
  return end;
}

// The same search with four 16-byte loads a round. It has the same limits on count and the same
// reach past end as the AVX2 form.
std::size_t FindByteInSetSse2(const unsigned char* bytes, std::size_t from, std::size_t end,
                              const unsigned char* set, int count) {
  __m128i values[BYTE_SET_MAX];
  for (int k = 0; k < count; ++k) values[k] = _mm_set1_epi8(static_cast<char>(set[k]));
  auto mask16 = [&](const unsigned char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i any = _mm_cmpeq_epi8(v, values[0]);
    for (int k = 1; k < count; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi8(v, values[k]));
    // Widened to 64 bits here, because the masks are shifted by up to 48 below.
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
  // Three loads, each one byte further on, line up the bytes at p, p + 1 and p + 2 in the same
  // lane. One AND then decides for all 32 places at once.
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
  __m256i a = _mm256_cmpeq_epi8(v, first[0]);
  for (int k = 1; k < n1; ++k) a = _mm256_or_si256(a, _mm256_cmpeq_epi8(v, first[k]));
  __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(v1, second[0]), _mm256_cmpeq_epi8(v2, second[0]));
  for (int k = 1; k < n2; ++k)
    b = _mm256_or_si256(
        b, _mm256_or_si256(_mm256_cmpeq_epi8(v1, second[k]), _mm256_cmpeq_epi8(v2, second[k])));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
}

// The shifted loads reach two bytes beyond the 64 of a round, so up to 65 bytes from end on must
// be readable. Both sets need from 1 to BYTE_SET_MAX values.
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
// The shifts gather the bits b to b + 5 in bit b. A hit in byte 4 of record 1 is bit 10: the first
// step also sets bit 9, the shift by 4 brings bit 10 down to 6, and bit 6 is that record's start.
inline uint64_t AnyPerRecord(uint64_t m) {
  const uint64_t pairs = m | (m >> 1);
  return (pairs | (pairs >> 2) | (pairs >> 4)) & RECORD_STARTS;
}

// Bits of the first k of eight records' starts.
inline uint64_t FirstRecords(std::size_t k) {
  // The test for 8 also keeps the shift small, as k may be any number of records left and a shift
  // by 64 or more is undefined. For k = 3 the mask is 18 bits wide and keeps bits 0, 6 and 12.
  return k >= 8 ? RECORD_STARTS : RECORD_STARTS & ((1ull << (6 * k)) - 1);
}

// Handles eight records a round without vector instructions. All 48 bytes are read even when fewer
// records are left, so up to 42 bytes after the last record must be readable.
template <int N>
std::size_t FindKeywordRecordScalar(const unsigned char* bytes, std::size_t from,
                                    std::size_t records, const unsigned char* wanted) {
  for (std::size_t r = from; r < records; r += 8) {
    uint64_t masks[N] = {};
    for (int i = 0; i < 48; ++i)
      for (int k = 0; k < N; ++k)
        masks[k] |= static_cast<uint64_t>(bytes[r * 6 + static_cast<std::size_t>(i)] == wanted[k])
                    << i;
    // Starts with the records that exist and loses those lacking one of the wanted bytes. Bytes
    // read past the last record can therefore never give a match.
    uint64_t all = FirstRecords(records - r);
    for (int k = 0; k < N; ++k) all &= AnyPerRecord(masks[k]);
    // Record starts are six bits apart, so bit 12 means the third record of the round, r + 2.
    if (all != 0) return r + static_cast<std::size_t>(__builtin_ctzll(all)) / 6;
  }
  return records;
}

#if defined(__x86_64__)

// Loads the block at p and the one at p + distance, so that bit i is set when byte p + i equals
// first and byte p + i + distance equals last. Up to 63 + distance bytes from end on must be
// readable.
__attribute__((target("avx2"))) std::size_t FindBytePairAvx2(const unsigned char* bytes,
                                                             std::size_t from, std::size_t end,
                                                             unsigned char first,
                                                             unsigned char last,
                                                             std::size_t distance) {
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

// The same test in four 16-byte steps a round, with the same reach past end.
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

// Ten records (60 bytes) at a time, one bit per byte: a 64-bit mask per
// keyword whose six-bit groups from bit 0 are the ten records (bits 60..63,
// bytes of the next record, count nowhere). A group holds a bit when adding
// 31 to its low five bits carries into its top bit, or the top bit is set;
// the sum never carries out of the group.
constexpr std::size_t CHUNK_RECORDS = 10;
// In each six-bit group GROUP_LOWS covers the lower five bits (31) and GROUP_TOPS the sixth. Both
// leave bits 60 to 63 clear.
constexpr uint64_t GROUP_LOWS = 0x07DF7DF7DF7DF7DFull, GROUP_TOPS = 0x0820820820820820ull;
// A group with only bit 0 set gives 1 + 31 = 32, its top bit; an empty one gives 31 and leaves the
// top clear; a full one gives 62, still below 64. The lower bits of the result mean nothing, so
// the caller must mask with GROUP_TOPS.
inline uint64_t AnyPerGroup(uint64_t m) { return ((m & GROUP_LOWS) + GROUP_LOWS) | m; }

// The scan over chunks, the masks of a chunk made by of(at, masks).
template <int N, class Masks>
inline std::size_t FindKeywordRecordInChunks(const Masks& of, const unsigned char* bytes,
                                             std::size_t from, std::size_t records) {
  constexpr std::size_t R = CHUNK_RECORDS;
  // The top bits of the chunk's records (of those in `tops`) that hold all N.
  auto in_chunk = [&](std::size_t r, uint64_t tops) {
    uint64_t masks[N];
    of(bytes + r * 6, masks);
    // Each wanted byte can only remove records, so the bits left at the end belong to records that
    // hold all N.
    for (int k = 0; k < N; ++k) tops &= AnyPerGroup(masks[k]);
    return tops;
  };
  // A record is marked by its top bit: record 3 of a chunk has bit 23, and 23 / 6 = 3.
  auto first = [](std::size_t r, uint64_t found) {
    return r + static_cast<std::size_t>(__builtin_ctzll(found)) / 6;
  };
  std::size_t r = from;
  // Four chunks a round, one test for them all.
  for (; r + 4 * R <= records; r += 4 * R) {
    // A round covers 40 records. The loop runs only while all of them exist, so no chunk needs its
    // marks cut here.
    const uint64_t a = in_chunk(r, GROUP_TOPS), b = in_chunk(r + R, GROUP_TOPS),
                   c = in_chunk(r + 2 * R, GROUP_TOPS), d = in_chunk(r + 3 * R, GROUP_TOPS);
    if ((a | b | c | d) != 0) {
      // The chunks are asked in record order, since the first match is wanted. If a, b and c are
      // empty, the hit must be in d.
      if (a != 0) return first(r, a);
      if (b != 0) return first(r + R, b);
      if (c != 0) return first(r + 2 * R, c);
      return first(r + 3 * R, d);
    }
  }
  // At most 39 records are left, taken ten at a time.
  for (; r < records; r += R) {
    const std::size_t left = records - r;
    const uint64_t found =
        in_chunk(r, left >= R ? GROUP_TOPS : GROUP_TOPS & ((1ull << (6 * left)) - 1));
    if (found != 0) return first(r, found);
  }
  return records;
}

template <int N>
struct Avx512Masks {
  __m512i keys[N];
  __attribute__((target("avx512bw"))) explicit Avx512Masks(const unsigned char* wanted) {
    for (int k = 0; k < N; ++k) keys[k] = _mm512_set1_epi8(static_cast<char>(wanted[k]));
  }
  __attribute__((target("avx512bw"))) void operator()(const unsigned char* at,
                                                      uint64_t* masks) const {
    // One load of 64 bytes covers the chunk's 60. The last four belong to the next record, and
    // their bits are dropped by GROUP_TOPS. For the last record alone in its chunk this reads 58
    // bytes past it.
    const __m512i v = _mm512_loadu_si512(at);
    for (int k = 0; k < N; ++k) masks[k] = _mm512_cmpeq_epi8_mask(v, keys[k]);
  }
};

// Bytes 0..31 and 30..61: the two bytes both hold give the same bits.
template <int N>
struct Avx2Masks {
  __m256i keys[N];
  __attribute__((target("avx2"))) explicit Avx2Masks(const unsigned char* wanted) {
    for (int k = 0; k < N; ++k) keys[k] = _mm256_set1_epi8(static_cast<char>(wanted[k]));
  }
  __attribute__((target("avx2"))) void operator()(const unsigned char* at, uint64_t* masks) const {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 30));
    for (int k = 0; k < N; ++k) {
      const uint32_t a =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, keys[k])));
      const uint32_t b =
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, keys[k])));
      // The upper load starts at byte 30, so its bits move up by 30, not 32. Byte 31 is bit 31 of
      // a and bit 1 of b, and both land on bit 31. The loads end at byte 61.
      masks[k] = a | static_cast<uint64_t>(b) << 30;
    }
  }
};

// Bytes from 0, 15, 30 and 45, sixteen each.
template <int N>
struct Sse2Masks {
  __m128i keys[N];
  explicit Sse2Masks(const unsigned char* wanted) {
    for (int k = 0; k < N; ++k) keys[k] = _mm_set1_epi8(static_cast<char>(wanted[k]));
  }
  void operator()(const unsigned char* at, uint64_t* masks) const {
    // Starts 15 bytes apart let four loads cover the 60 bytes and read just one more. Neighbouring
    // loads share one byte, whose two bits meet at the same place after the shifts by 15, 30 and
    // 45.
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 15));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 30));
    const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 45));
    auto bits = [](__m128i part, __m128i key) {
      return static_cast<uint64_t>(
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(part, key))));
    };
    for (int k = 0; k < N; ++k)
      masks[k] = bits(p0, keys[k]) | bits(p1, keys[k]) << 15 | bits(p2, keys[k]) << 30 |
                 bits(p3, keys[k]) << 45;
  }
};

// The scan template and its lambdas carry no target of their own. With flatten they are inlined
// here together with the mask maker, so the whole loop is built for AVX-512 instead of calling out
// for each chunk.
template <int N>
__attribute__((target("avx512bw"), flatten)) std::size_t FindKeywordRecordAvx512(
    const unsigned char* bytes, std::size_t from, std::size_t records,
    const unsigned char* wanted) {
  return FindKeywordRecordInChunks<N>(Avx512Masks<N>(wanted), bytes, from, records);
}

template <int N>
__attribute__((target("avx2"), flatten)) std::size_t FindKeywordRecordAvx2(
    const unsigned char* bytes, std::size_t from, std::size_t records,
    const unsigned char* wanted) {
  return FindKeywordRecordInChunks<N>(Avx2Masks<N>(wanted), bytes, from, records);
}

// Needs no target attribute, because SSE2 belongs to every x86-64 machine.
template <int N>
std::size_t FindKeywordRecordSse2(const unsigned char* bytes, std::size_t from, std::size_t records,
                                  const unsigned char* wanted) {
  return FindKeywordRecordInChunks<N>(Sse2Masks<N>(wanted), bytes, from, records);
}

#endif

// Turns the run-time count into a template argument, so that the inner loops have a fixed length.
// A count of 1 or less looks for wanted[0] and one of 3 or more for the first three bytes; wanted
// must hold that many.
template <template <int> class Form>
std::size_t ByCount(int n, const unsigned char* bytes, std::size_t from, std::size_t records,
                    const unsigned char* wanted) {
  if (n <= 1) return Form<1>::Find(bytes, from, records, wanted);
  if (n == 2) return Form<2>::Find(bytes, from, records, wanted);
  return Form<3>::Find(bytes, from, records, wanted);
}

// A function template cannot be passed as a template argument, so each form is wrapped in a class
// template that ByCount can take.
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

// The processor is asked once, at the first call, and the answer is kept in the static. The widest
// level is tested first, since a machine with AVX-512 also supports the narrower ones.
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
  // There is no separate AVX-512 form of this search, so that level runs the AVX2 one. The
  // comparison needs Avx512 to rank above Avx2 in VectorLevel.
  if (level >= VectorLevel::Avx2) return FindBytePairAvx2(bytes, from, end, first, last, distance);
  if (level == VectorLevel::Sse2) return FindBytePairSse2(bytes, from, end, first, last, distance);
#endif
  for (std::size_t p = from; p < end; ++p) {
    const void* hit = std::memchr(bytes + p, first, end - p);
    if (hit == nullptr) return end;
    // Jumps to the hit. If the partner byte differs, the loop's ++p goes on right behind it: a
    // failed hit at 7 resumes at 8.
    p = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - bytes);
    // Only p must lie before end; the partner may stand up to distance bytes further on and must
    // be readable.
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
  // Reached for the plain level, and on other processors for every level.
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
  // This search has no SSE2 form, so the Sse2 level takes the plain loop below.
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

// Compares just the two bytes: 'a' and 'd' at distance 3 find "abcd" but also "axxd". A caller
// looking for a whole text must still check what lies between.
std::size_t FindBytePair(const unsigned char* bytes, std::size_t from, std::size_t end,
                         unsigned char first, unsigned char last, std::size_t distance) {
  return FindBytePairWith(MachineVectorLevel(), bytes, from, end, first, last, distance);
}

// The places from and the result count records, not bytes: record 5 is bytes 30 to 35. The wanted
// bytes may stand anywhere in the record and in any order, and a value wanted twice is met by a
// single byte.
std::size_t FindKeywordRecord(const unsigned char* bytes, std::size_t from, std::size_t records,
                              const unsigned char* wanted, int n) {
  return FindKeywordRecordWith(MachineVectorLevel(), bytes, from, records, wanted, n);
}

}  // namespace tomel

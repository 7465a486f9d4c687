// The inner loops of the scans, many bytes at a time: finding where a key
// may stand in a block of records, and which records of a block of keyword
// numbers carry the chosen keywords.
#pragma once

#include <cstddef>

namespace tomel {

// The first p in [from, end) where bytes[p] == first and
// bytes[p + distance] == last, or end when there is none. bytes must be
// readable up to end + distance + 63.
std::size_t FindBytePair(const unsigned char* bytes, std::size_t from, std::size_t end,
                         unsigned char first, unsigned char last, std::size_t distance);

// The first p in [from, end) where bytes[p] is one of set[0..count) (count
// 1..BYTE_SET_MAX), or end. bytes must be readable up to end + 63.
inline constexpr int BYTE_SET_MAX = 6;
std::size_t FindByteInSet(const unsigned char* bytes, std::size_t from, std::size_t end,
                          const unsigned char* set, int count);

// The first p in [from, end) where bytes[p] is in set1 and bytes[p + 1]
// or bytes[p + 2] in set2 (1..BYTE_SET_MAX values each), or end. bytes must
// be readable up to end + 65.
std::size_t FindSetPair(const unsigned char* bytes, std::size_t from, std::size_t end,
                        const unsigned char* set1, int n1, const unsigned char* set2, int n2);

// Keyword-number records: six bytes each, side by side. The first record r
// in [from, records) whose six bytes hold each of wanted[0..n) (n 1..3), or
// records when there is none. bytes must be readable 192 bytes behind the
// first record.
std::size_t FindKeywordRecord(const unsigned char* bytes, std::size_t from, std::size_t records,
                              const unsigned char* wanted, int n);

// The instructions a form of the two searches uses; each level's form
// gives the same answers, one byte at a time (Plain) or many.
enum class VectorLevel { Plain, Sse2, Avx2, Avx512 };
// The best level this machine runs (the forms above use it).
VectorLevel MachineVectorLevel();
std::size_t FindBytePairWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                             std::size_t end, unsigned char first, unsigned char last,
                             std::size_t distance);
std::size_t FindByteInSetWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                              std::size_t end, const unsigned char* set, int count);
std::size_t FindSetPairWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                            std::size_t end, const unsigned char* set1, int n1,
                            const unsigned char* set2, int n2);
std::size_t FindKeywordRecordWith(VectorLevel level, const unsigned char* bytes, std::size_t from,
                                  std::size_t records, const unsigned char* wanted, int n);

}  // namespace tomel

// The inner loop of the scans: finding the places in a block where a key
// may stand, many bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tomel {

// Calls at(p) for every p in [from, end), in ascending order, where
// bytes[p] == first and bytes[p + distance] == last; at returns the place to
// go on from (p + 1 to go on with the next place). bytes must be readable
// up to end + distance + 31.
template <typename At>
void ForEachPair(const unsigned char* bytes, std::size_t from, std::size_t end,
                 unsigned char first, unsigned char last, std::size_t distance, At at) {
  typedef unsigned char Bytes32 __attribute__((vector_size(32)));
  const Bytes32 firsts = Bytes32{} + first;
  const Bytes32 lasts = Bytes32{} + last;
  std::size_t p = from;
  while (p < end) {
    Bytes32 a, b;
    std::memcpy(&a, bytes + p, sizeof a);
    std::memcpy(&b, bytes + p + distance, sizeof b);
    const auto both = (a == firsts) & (b == lasts);
    uint64_t words[4];
    std::memcpy(words, &both, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) == 0) {
      p += sizeof a;
      continue;
    }
    std::size_t next = p + sizeof a;
    for (std::size_t j = 0; j < sizeof a && p + j < end; ++j) {
      if (bytes[p + j] != first || bytes[p + j + distance] != last) continue;
      std::size_t resume = at(p + j);
      if (resume > p + j + 1) {
        next = resume;
        break;
      }
    }
    p = next;
  }
}

}  // namespace tomel

// The record numbers a search found.
#pragma once

#include <array>
#include <cstdint>

namespace tomel {

inline constexpr int HIT_LIST_CAPACITY = 1000;
inline constexpr int16_t HITS_TOO_MANY = -1;

struct HitList {
  std::array<int32_t, HIT_LIST_CAPACITY> records{};
  int16_t count = 0;  // 0 nothing found, -1 too many
};

// Records a match of a scan that began with count 0. The match that would
// be the 1000th is stored and the count becomes HITS_TOO_MANY: false then
// tells the scan to stop at once.
inline bool AddHit(HitList& hits, int32_t record) {
  if (hits.count < 0 || hits.count >= HIT_LIST_CAPACITY) {
    hits.count = HITS_TOO_MANY;
    return false;
  }
  hits.records[static_cast<std::size_t>(hits.count)] = record;
  if (++hits.count == HIT_LIST_CAPACITY) {
    hits.count = HITS_TOO_MANY;
    return false;
  }
  return true;
}

}  // namespace tomel

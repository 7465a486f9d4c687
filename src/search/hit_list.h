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

}  // namespace tomel

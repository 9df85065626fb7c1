#pragma once
// Integer helpers of the terrain's sample grid: floor and ceiling division
// (regions and texels at negative coordinates), and additions that stop at
// the ends of i64 instead of wrapping to the far side of the terrain (sample
// coordinates come from files).
#include <cstdint>
#include <limits>

namespace game {

inline int64_t terrain_floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

inline int64_t terrain_ceil_div(int64_t a, int64_t b) { return -terrain_floor_div(-a, b); }

inline int64_t terrain_add_saturated(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

}  // namespace game

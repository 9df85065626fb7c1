#include "renderer/device/half_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace game {
namespace {

TEST(HalfFloat, EveryHalfSurvivesTheRoundTrip) {
  for (uint32_t h = 0; h <= 0xFFFFu; ++h) {
    const uint16_t half = static_cast<uint16_t>(h);
    const float f = half_to_float(half);
    const bool nan = (half & 0x7C00u) == 0x7C00u && (half & 0x3FFu) != 0;
    if (nan) {
      EXPECT_TRUE(std::isnan(f)) << std::hex << h;
      EXPECT_EQ(float_to_half(f), (half & 0x8000u) | 0x7E00u) << std::hex << h;
    } else {
      EXPECT_EQ(float_to_half(f), half) << std::hex << h;
    }
  }
}

TEST(HalfFloat, RoundsToNearestEven) {
  struct Case {
    float value;
    uint16_t half;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.0f, 0x3C00},
      {1.0f + 0x1p-11f, 0x3C00},         // tie, toward the even mantissa
      {1.0f + 3 * 0x1p-11f, 0x3C02},     // tie, toward the even mantissa above
      {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01},
      {65504.0f, 0x7BFF},
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},  // tie between the largest half and infinity
      {1e6f, 0x7C00},
      {-inf, 0xFC00},
      {0x1p-24f, 0x0001},  // smallest subnormal
      {0x1p-25f, 0x0000},  // tie to even zero
      {3 * 0x1p-26f, 0x0001},
      {3 * 0x1p-25f, 0x0002},  // tie between 1 and 2 subnormal steps
      {0x1p-14f - 0x1p-25f, 0x0400},  // rounds up into the normal range
      {-0x1p-30f, 0x8000},
      {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
      {-std::numeric_limits<float>::quiet_NaN(), 0xFE00},
  };
  for (const Case& c : cases) EXPECT_EQ(float_to_half(c.value), c.half) << c.value;
}

}  // namespace
}  // namespace game

/*
 * Runs the three mip chain builders, which take RGBA bytes with a width and a height and return a
 * list of levels, and two sRGB conversion functions. Most averaging tests feed a 2 x 2 image, so
 * level 1 is one texel that can be worked out by hand. The plain builder averages bytes, the sRGB
 * one averages colour in linear light weighted by alpha, and the data-alpha one leaves colour
 * unweighted.
 */
#include "assets/mip_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace game {
namespace {

std::vector<uint8_t> texels(std::initializer_list<std::array<uint8_t, 4>> list) {
  std::vector<uint8_t> out;
  for (const auto& t : list) out.insert(out.end(), t.begin(), t.end());
  return out;
}

// Each side halves rounding down but never drops below 1, and the chain ends at 1 x 1: 5 x 1 gives
// 2 x 1, then 1 x 1.
TEST(MipChain, LevelSizes) {
  struct Case {
    int32_t w, h;
    std::vector<std::pair<int32_t, int32_t>> sizes;
  };
  const std::vector<Case> cases = {
      {1, 1, {{1, 1}}},
      {8, 2, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {3, 3, {{3, 3}, {1, 1}}},
      {5, 1, {{5, 1}, {2, 1}, {1, 1}}},
      {1, 6, {{1, 6}, {1, 3}, {1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h * 4, 7);
    for (auto build : {generate_mip_chain, generate_mip_chain_srgb, generate_mip_chain_srgb_data_alpha}) {
      const std::vector<MipLevel> chain = build(px.data(), c.w, c.h);
      // ASSERT leaves the test on a wrong count, so the loop below cannot index past the end of
      // c.sizes.
      ASSERT_EQ(chain.size(), c.sizes.size()) << c.w << "x" << c.h;
      for (size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i].width, c.sizes[i].first);
        EXPECT_EQ(chain[i].height, c.sizes[i].second);
        EXPECT_EQ(chain[i].pixels.size(), static_cast<size_t>(chain[i].width) * chain[i].height * 4);
      }
    }
  }
}

// A null pointer, a zero width and a negative height each give an empty vector, not a chain with
// an empty level 0.
TEST(MipChain, EmptyInputGivesNoLevels) {
  uint8_t px[4] = {1, 2, 3, 4};
  EXPECT_TRUE(generate_mip_chain(nullptr, 2, 2).empty());
  EXPECT_TRUE(generate_mip_chain_srgb(px, 0, 1).empty());
  EXPECT_TRUE(generate_mip_chain_srgb_data_alpha(px, 1, -1).empty());
}

TEST(MipChain, OneByOneIsACopy) {
  const std::vector<uint8_t> px = texels({{9, 8, 7, 6}});
  const std::vector<MipLevel> chain = generate_mip_chain_srgb(px.data(), 1, 1);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].pixels, px);
}

// The channel sums are 7, 2, 1018 and 17; a quarter of each is 1.75, 0.5, 254.5 and 4.25, which
// round to 2, 1, 255 and 4.
TEST(MipChain, ByteAverageRoundsHalfUp) {
  const std::vector<uint8_t> px = texels({{1, 0, 255, 4}, {2, 0, 255, 4}, {2, 1, 254, 4}, {2, 1, 254, 5}});
  const std::vector<MipLevel> chain = generate_mip_chain(px.data(), 2, 2);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].pixels, texels({{2, 1, 255, 4}}));
}

TEST(MipChain, OddSidesSampleOnlyTheFirstTwoByTwo) {
  // 3 x 3 with only the four top-left texels non-zero: the last row and
  // column are not sampled.
  std::vector<uint8_t> px(3 * 3 * 4, 0);
  auto set = [&](int x, int y, uint8_t v) { px[(y * 3 + x) * 4] = v; };
  set(0, 0, 4);
  set(1, 0, 8);
  set(0, 1, 12);
  set(1, 1, 16);
  set(2, 2, 255);
  set(2, 0, 255);
  const std::vector<MipLevel> chain = generate_mip_chain(px.data(), 3, 3);
  ASSERT_EQ(chain.size(), 2u);
  // (4 + 8 + 12 + 16) / 4 = 10; either 255 in the last column would raise the result if it were
  // sampled.
  EXPECT_EQ(chain[1].pixels[0], 10);
}

TEST(MipChain, SrgbWeighsColourByAlpha) {
  // One opaque red tap, three transparent black: red stays 255, alpha 64.
  const std::vector<uint8_t> px = texels({{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  const std::vector<MipLevel> chain = generate_mip_chain_srgb(px.data(), 2, 2);
  // Alpha is a plain mean, 255 / 4 = 63.75, rounded to 64. Unweighted, red would fall to linear
  // 0.25.
  EXPECT_EQ(chain[1].pixels, texels({{255, 0, 0, 64}}));
}

// With an alpha sum of zero a weighted mean would divide by zero, so colour falls back to the
// plain linear mean.
TEST(MipChain, SrgbAveragesFullyTransparentTapsUnweighted) {
  const std::vector<uint8_t> px = texels({{255, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 0, 0}, {255, 0, 0, 0}});
  const std::vector<MipLevel> chain = generate_mip_chain_srgb(px.data(), 2, 2);
  // Linear 0.5 encodes to sRGB 188.
  EXPECT_EQ(chain[1].pixels, texels({{255, 188, 0, 0}}));
}

TEST(MipChain, SrgbAveragesInLinearLight) {
  const std::vector<uint8_t> px = texels({{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}});
  const std::vector<MipLevel> srgb = generate_mip_chain_srgb(px.data(), 2, 2);
  const std::vector<MipLevel> data = generate_mip_chain(px.data(), 2, 2);
  EXPECT_EQ(srgb[1].pixels, texels({{188, 188, 188, 255}}));
  // The byte mean of two blacks and two whites is 127.5, rounded up to 128.
  EXPECT_EQ(data[1].pixels, texels({{128, 128, 128, 255}}));
}

TEST(MipChain, DataAlphaKeepsColourUnweightedAndAveragesAlphaAsBytes) {
  const std::vector<uint8_t> px = texels({{255, 0, 0, 0}, {0, 0, 0, 0}, {255, 0, 0, 10}, {0, 0, 0, 11}});
  const std::vector<MipLevel> chain = generate_mip_chain_srgb_data_alpha(px.data(), 2, 2);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].pixels, px);  // level 0 keeps its alpha
  // Red is 255 in two of four taps, so linear 0.5 encodes to 188; alpha weights would give 10 / 21
  // instead. Alpha is 21 / 4 = 5.25, so 5.
  EXPECT_EQ(chain[1].pixels, texels({{188, 0, 0, 5}}));
}

TEST(MipChain, SrgbTable) {
  float table[256];
  build_srgb_to_linear_table(table);
  EXPECT_FLOAT_EQ(table[0], 0.0f);
  EXPECT_FLOAT_EQ(table[255], 1.0f);
  // 10 / 255 is about 0.039, still on the straight segment of the sRGB curve; entry 128 lies on
  // the power segment.
  EXPECT_FLOAT_EQ(table[10], (10.0f / 255.0f) / 12.92f);
  EXPECT_NEAR(table[128], 0.2158605f, 1e-6);
  for (int i = 1; i < 256; ++i) EXPECT_GT(table[i], table[i - 1]);
}

// The table-driven encoder against the formula, over a dense sweep of the
// floats in [0, 1] and values outside it.
TEST(MipChain, SrgbByteEncoderMatchesTheFormula) {
  const auto formula = [](float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    const float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
    float t = std::clamp(s, 0.0f, 1.0f) * 255.0f + 0.5f;
    if (t >= 255.0f) t = 255.0f;
    return static_cast<uint8_t>(t);
  };
  int mismatches = 0;
  // Bit patterns of non-negative floats rise with their values, so counting up to 0x3F800000, the
  // bits of 1.0f, walks through [0, 1] in order.
  for (uint32_t bits = 0; bits <= 0x3F800000u; bits += 997) {
    float v;
    std::memcpy(&v, &bits, 4);
    mismatches += encode_srgb_byte(v) != formula(v);
  }
  EXPECT_EQ(mismatches, 0);
  // The sweep's step misses 1.0f itself, so it is checked here, with the segment boundary and two
  // values that must be clamped.
  for (float v : {-1.0f, 0.0f, 0.0031308f, 0.5f, 1.0f, 2.0f}) EXPECT_EQ(encode_srgb_byte(v), formula(v)) << v;
}

}  // namespace
}  // namespace game

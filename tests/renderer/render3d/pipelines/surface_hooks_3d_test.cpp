// The vertex hooks of surface shaders without a device: the variant stems,
// the hook block's layout and the frame arena.
#include "renderer/render3d/pipelines/surface_hooks_3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace game {
namespace {

TEST(SurfaceHooks, VariantStemsComeFromTheFragmentStem) {
  struct Case {
    const char* stem;
    int variant;
    const char* expected;
  };
  const Case cases[] = {
      {"project/moss.frag", 0, "project/moss.vertex.vert"},
      {"project/moss.frag", 1, "project/moss.vertex.motion.vert"},
      {"project/moss.frag", 2, "project/moss.vertex.shadow.vert"},
      {"project/fx/lava.frag", 2, "project/fx/lava.vertex.shadow.vert"},
      {"mesh3d_water.frag", 0, "mesh3d_water.vertex.vert"},
      {"project/moss.frag", 3, ""},
      {"project/moss.frag", -1, ""},
      {"project/moss", 0, ""},
      {"project/moss.frag.hlsl", 2, ""},
      {".frag", 0, ""},  // nothing before the ending
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(surface_shader_hook_stems(c.stem, c.variant), c.expected) << c.stem << " " << c.variant;
  }
}

TEST(SurfaceHooks, BlockTakesOriginRelativePositionsToClipSpace) {
  HookBlockInputs3D in;
  in.origin = {1000.25, -2.0, 3.0};
  // A view-projection that scales x by 2: easy to follow through the block.
  in.view_projection.at(0, 0) = 2.0;
  in.previous_view_projection.at(1, 1) = 3.0;
  in.transform.origin = {1001.0, 0.0, 3.0};
  in.previous_transform.origin = {1000.0, 0.0, 3.0};
  in.time = 4.5;
  in.previous_time = 4.25;
  float params[16];
  for (int i = 0; i < 16; ++i) params[i] = static_cast<float>(i) + 0.5f;
  in.surface_params = params;
  const std::vector<float> b = build_hook_uniforms(in);
  ASSERT_EQ(b.size() * sizeof(float), kHookBlockBytes3D);
  // Column 3 of vp x translation(origin): vp applied to the origin.
  EXPECT_FLOAT_EQ(b[12], 2000.5f);
  EXPECT_FLOAT_EQ(b[13], -2.0f);
  EXPECT_FLOAT_EQ(b[16 + 13], -6.0f);
  // The model matrices' origins relative to the frame origin.
  EXPECT_FLOAT_EQ(b[32 + 12], 0.75f);
  EXPECT_FLOAT_EQ(b[32 + 13], 2.0f);
  EXPECT_FLOAT_EQ(b[48 + 12], -0.25f);
  EXPECT_FLOAT_EQ(b[64], 4.5f);
  EXPECT_FLOAT_EQ(b[65], 4.25f);
  EXPECT_FLOAT_EQ(b[66], 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b[68 + i], params[i]);
  // The origin split: the high part as a float, the low part what it lost.
  EXPECT_FLOAT_EQ(b[84], 1000.25f);
  EXPECT_EQ(static_cast<double>(b[84]) + static_cast<double>(b[88]), 1000.25);
  EXPECT_FLOAT_EQ(b[85], -2.0f);
  EXPECT_EQ(b[87], 0.0f);
  EXPECT_EQ(b[91], 0.0f);
}

TEST(SurfaceHooks, WaterBlockCarriesTheWavesAfterTheHookBlock) {
  std::array<float, kWaterWaveBlockBytes3D / 4> waves{};
  waves[0] = 2.0f;
  waves[67] = 7.0f;
  const std::vector<float> plain = build_hook_uniforms(HookBlockInputs3D{});
  const std::vector<float> water = build_hook_uniforms(HookBlockInputs3D{}, &waves);
  EXPECT_EQ(plain.size() * 4, 368u);
  ASSERT_EQ(water.size() * 4, 640u);
  EXPECT_EQ(water[92], 2.0f);
  EXPECT_EQ(water[159], 7.0f);
  EXPECT_EQ(std::memcmp(plain.data(), water.data(), 368), 0);
}

TEST(SurfaceHooks, ArenaPadsBlocksToWordsAndRefusesUnknownIndices) {
  HookArena3D arena;
  const char three[3] = {1, 2, 3};
  const float one[1] = {9.0f};
  EXPECT_EQ(arena.append(three, 3), 0);
  EXPECT_EQ(arena.append(one, 4), 1);
  uint32_t length = 0;
  const float* first = arena.block(0, &length);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::memcmp(first, three, 3), 0);
  const float* second = arena.block(1, &length);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second - first, 1) << "the three bytes took one word";
  EXPECT_EQ(*second, 9.0f);
  EXPECT_EQ(arena.block(2, &length), nullptr);
  EXPECT_EQ(arena.block(-1, &length), nullptr);
  arena.clear();
  EXPECT_EQ(arena.size(), 0u);
  EXPECT_EQ(arena.block(0, &length), nullptr);
}

}  // namespace
}  // namespace game

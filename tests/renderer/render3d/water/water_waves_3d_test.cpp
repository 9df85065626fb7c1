// The water's wave list, its packed shader block, how far it moves the
// surface, and the grid the surface is cut into.
#include "renderer/render3d/water/water_waves_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace game {
namespace {

constexpr double kPi = 3.14159265358979323846;

WaterWave wave(float dx, float dz, float length, float amplitude, float steepness = 0.5f) {
  WaterWave w;
  w.direction[0] = dx;
  w.direction[1] = dz;
  w.wavelength = length;
  w.amplitude = amplitude;
  w.steepness = steepness;
  return w;
}

TEST(WaterWaves, GeneratedSetTurnsAndShrinksFromTheLongestWave) {
  WaterSurfaceSettings s;
  s.wave_height = 1.0f;
  s.wave_length = 8.0f;
  s.choppiness = 0.5f;
  const std::vector<WaterWave> waves = build_water_waves(s, {1.0f, 0.0f});
  ASSERT_EQ(waves.size(), 6u);
  const float angles[6] = {0, 27, -36, 58, -71, 12};
  const float amplitudes[6] = {0.5f, 0.275f, 0.16f, 0.1f, 0.06f, 0.04f};
  const float lengths[6] = {8, 4.96f, 3.28f, 2.16f, 1.44f, 0.96f};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(waves[i].direction[0], std::cos(angles[i] * kPi / 180.0), 1e-6);
    EXPECT_NEAR(waves[i].direction[1], std::sin(angles[i] * kPi / 180.0), 1e-6);
    EXPECT_NEAR(waves[i].amplitude, amplitudes[i], 1e-6);
    EXPECT_NEAR(waves[i].wavelength, lengths[i], 1e-5);
    EXPECT_EQ(waves[i].steepness, 0.5f);
  }
  // The set follows the given direction (or the caller's default) around.
  s.wave_direction_set = true;
  s.wave_direction = {0.0f, 1.0f};
  EXPECT_NEAR(build_water_waves(s, {1.0f, 0.0f})[0].direction[1], 1.0f, 1e-6);
  s.wave_direction_set = false;
  EXPECT_NEAR(build_water_waves(s, {0.0f, -1.0f})[0].direction[1], -1.0f, 1e-6);
}

TEST(WaterWaves, TheSteepnessIsSharedOutAmongTheWaves) {
  // Each of n waves gets steepness / (k A n), so the crests of the sum stay
  // as sharp as one wave's at full steepness, however many there are.
  WaterSurfaceSettings s;
  s.wave_height = 1.0f;
  s.wave_length = 8.0f;
  s.choppiness = 0.9f;
  const std::vector<WaterWave> generated = build_water_waves(s, {1.0f, 0.0f});
  std::vector<WaterWave> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(wave(1, 0, 2.0f + float(i), 0.1f, 0.6f));
  for (const auto& [what, waves, n] : {std::tuple{"six generated", generated, 6}, std::tuple{"eight of ten", ten, 8}}) {
    const PackedWaterWaves p = pack_water_waves(waves);
    ASSERT_EQ(p.f[0], float(n)) << what;
    for (int i = 0; i < n; ++i) {
      const float k = float(2.0 * kPi) / waves[size_t(i)].wavelength;
      const float q = waves[size_t(i)].steepness / (k * waves[size_t(i)].amplitude * float(n));
      EXPECT_NEAR(p.f[4 + 8 * i + 5], q, 1e-5f * q) << what << ", wave " << i;
    }
  }
}

TEST(WaterWaves, DegenerateInputsClampOrFallBack) {
  WaterSurfaceSettings s;
  s.wave_height = 1.0f;
  s.wave_length = 0.0f;
  EXPECT_TRUE(build_water_waves(s, {1.0f, 0.0f}).empty());
  s.wave_length = 8.0f;
  s.choppiness = 2.0f;
  EXPECT_EQ(build_water_waves(s, {1.0f, 0.0f})[3].steepness, 1.0f);
  s.choppiness = -1.0f;
  EXPECT_EQ(build_water_waves(s, {1.0f, 0.0f})[3].steepness, 0.0f);
  // A zero default direction falls back to +x.
  EXPECT_NEAR(build_water_waves(s, {0.0f, 0.0f})[0].direction[0], 1.0f, 1e-6);

  WaterSurfaceSettings e;
  e.waves = {wave(0, 0, 4, 0.2f), wave(3, 4, 4, 0.2f)};
  const std::vector<WaterWave> w = build_water_waves(e, {0.0f, 1.0f});
  EXPECT_EQ(w[0].direction[0], 1.0f);
  EXPECT_EQ(w[0].direction[1], 0.0f);
  EXPECT_NEAR(w[1].direction[0], 0.6f, 1e-6);
  EXPECT_NEAR(w[1].direction[1], 0.8f, 1e-6);
}

TEST(WaterWaves, TenExplicitWavesPackEight) {
  WaterSurfaceSettings s;
  for (int i = 0; i < 10; ++i) s.waves.push_back(wave(1, 0, 2.0f + i, 0.1f));
  const std::vector<WaterWave> w = build_water_waves(s, {1, 0});
  ASSERT_EQ(w.size(), 8u);
  const PackedWaterWaves p = pack_water_waves(s.waves);
  EXPECT_EQ(p.f[0], 8.0f);
  EXPECT_EQ(p.f[1], 0.0f);
  // The eighth wave is the last written; nothing follows it.
  EXPECT_NEAR(p.f[4 + 8 * 7 + 2], 6.2831855f / 9.0f, 1e-6);
  EXPECT_EQ(sizeof(p), 272u);
}

TEST(WaterWaves, OneWavePacksItsGerstnerParametersAndExtent) {
  const std::vector<WaterWave> w = {wave(1, 0, 8, 0.3f, 0.5f)};
  const PackedWaterWaves p = pack_water_waves(w);
  EXPECT_EQ(p.f[0], 1.0f);
  EXPECT_NEAR(p.f[6], 0.7853982f, 1e-6);   // k
  EXPECT_NEAR(p.f[7], 2.7757f, 1e-4);      // omega
  EXPECT_NEAR(p.f[8], 0.3f, 1e-7);         // A
  EXPECT_NEAR(p.f[9], 2.1221f, 1e-4);      // Q
  for (size_t i = 12; i < p.f.size(); ++i) EXPECT_EQ(p.f[i], 0.0f) << i;
  const Vec2 e = water_wave_extent(w);
  EXPECT_NEAR(e.x, 0.6366f, 1e-4);
  EXPECT_NEAR(e.y, 0.3f, 1e-6);
  // A flat wave moves nothing and divides by nothing.
  const PackedWaterWaves flat = pack_water_waves({wave(1, 0, 8, 0.0f)});
  EXPECT_EQ(flat.f[9], 0.0f);
  EXPECT_EQ(water_wave_extent({}).x, 0.0f);
  EXPECT_EQ(water_wave_extent({}).y, 0.0f);
}

TEST(WaterGrid, LayoutsFollowTheShortestWaveOrTheSize) {
  struct Case {
    Vec2 size;
    float spacing;
    std::vector<WaterWave> waves;
    int cells_x, cells_z, tiles_x, tiles_z;
  };
  WaterSurfaceSettings gen;
  gen.wave_height = 1.0f;
  const Case cases[] = {
      {{12, 8}, 0.0f, {wave(1, 0, 8, 0.3f)}, 12, 8, 1, 1},
      {{200, 200}, 0.0f, {}, 16, 16, 1, 1},
      {{10, 10}, 0.0f, {}, 16, 16, 1, 1},
      {{65536, 10}, 1.0f, {}, 1024, 10, 16, 1},
      {{200, 200}, 0.1f, {}, 1024, 1024, 16, 16},
      // The six generated waves (shortest 0.96 m) give 0.12 m cells.
      {{10, 10}, 0.0f, build_water_waves(gen, {1, 0}), 84, 84, 2, 2},
      // A wave without amplitude does not refine the grid.
      {{10, 10}, 0.0f, {wave(1, 0, 0.1f, 0.0f)}, 16, 16, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.x);
    const WaterGridLayout g = water_grid_layout(c.size, c.spacing, c.waves);
    EXPECT_EQ(g.cells_x, c.cells_x);
    EXPECT_EQ(g.cells_z, c.cells_z);
    EXPECT_EQ(g.tiles_x, c.tiles_x);
    EXPECT_EQ(g.tiles_z, c.tiles_z);
    EXPECT_FLOAT_EQ(g.cell_size_x, c.size.x / c.cells_x);
  }
}

TEST(WaterGrid, ChunksShareTheirEdgesAndWindLikeTheMeshes) {
  const WaterTileMesh one = build_water_grid_chunk({10, 10}, 16, 16, 0, 0);
  EXPECT_EQ(one.vertices.size(), 289u);
  EXPECT_EQ(one.indices.size(), 1536u);
  EXPECT_EQ(one.vertices.front().position[0], -5.0f);
  EXPECT_EQ(one.vertices.back().position[2], 5.0f);
  EXPECT_EQ(one.vertices[17].uv[1], 1.0f / 16.0f);
  EXPECT_EQ(one.vertices[5].normal[1], 1.0f);
  EXPECT_EQ(one.vertices[5].color[3], 255);
  // The first cell: (a, a + 1, a + W) and (a + 1, a + W + 1, a + W).
  EXPECT_EQ(std::vector<uint32_t>(one.indices.begin(), one.indices.begin() + 6),
            (std::vector<uint32_t>{0, 1, 17, 1, 18, 17}));

  // 84 x 84 cells: the second chunk along x covers 20 cells and starts on
  // the first one's last column.
  const WaterTileMesh a = build_water_grid_chunk({10, 10}, 84, 84, 0, 0);
  const WaterTileMesh b = build_water_grid_chunk({10, 10}, 84, 84, 1, 0);
  EXPECT_EQ(a.vertices.size(), 65u * 65u);
  EXPECT_EQ(b.vertices.size(), 21u * 65u);
  EXPECT_EQ(b.indices.size(), 20u * 64u * 6u);
  EXPECT_EQ(b.vertices[0].position[0], a.vertices[64].position[0]);
  EXPECT_TRUE(build_water_grid_chunk({10, 10}, 84, 84, 2, 0).vertices.empty());
}

}  // namespace
}  // namespace game

// The slope bound of a clipmap piece, from the height data alone: exact
// ramps, a cliff one step past a piece, the seam where two regions meet,
// missing regions and samples, the far map, and a brute-force check that no
// vertex normal the terrain vertex shader forms is steeper than the bound.
#include "renderer/render3d/terrain/terrain_slopes_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "renderer/render3d/terrain/terrain_clipmap_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {
namespace {

constexpr int kRs = 16;

double degrees(double tangent) { return std::atan(tangent) * 57.29577951308232; }

// 2 x 2 regions of 16 cells from 0 to 32 on both axes, each sample at
// height(x, z); `skip` leaves one region out.
struct Data {
  std::vector<std::vector<float>> regions;
  std::vector<float> far;
  TerrainUploadDesc3D desc;
  TerrainRegionMap3D map;
  TerrainSlopes3D slopes;

  explicit Data(const std::function<float(int, int)>& height, int skip = -1) {
    desc.region_size = kRs;
    regions.reserve(4);
    for (int r = 0; r < 4; ++r) {
      if (r == skip) continue;
      const int rx = r % 2, rz = r / 2;
      std::vector<float>& s = regions.emplace_back((kRs + 1) * (kRs + 1));
      for (int z = 0; z <= kRs; ++z) {
        for (int x = 0; x <= kRs; ++x) s[static_cast<size_t>(z * (kRs + 1) + x)] = height(rx * kRs + x, rz * kRs + z);
      }
      desc.regions.push_back({rx, rz, s.data(), nullptr});
    }
  }
  void with_far(const std::function<float(int, int)>& height, int step) {
    const int n = 64 / step + 1;
    far.resize(static_cast<size_t>(n * n));
    for (int z = 0; z < n; ++z) {
      for (int x = 0; x < n; ++x) far[static_cast<size_t>(z * n + x)] = height(-16 + x * step, -16 + z * step);
    }
    desc.far_present = true;
    desc.far_heights = far.data();
    desc.far_width = desc.far_height = n;
    desc.far_step = step;
    desc.far_origin_x = desc.far_origin_z = -16;
  }
  const TerrainSlopes3D& build() {
    std::string error;
    EXPECT_TRUE(build_region_map(desc, 1024, map, error)) << error;
    slopes = build_terrain_slopes(desc, map);
    return slopes;
  }
};

TerrainPiece3D piece(int64_t x, int64_t z, int64_t step, int32_t width, int32_t height) {
  return TerrainPiece3D{0, 0, x, z, step, width, height};
}

TEST(TerrainSlopes3D, ABoundFollowsTheDataUnderThePieceAndOneStepBeyond) {
  struct Case {
    const char* name;
    std::function<float(int, int)> height;
    TerrainPiece3D piece;
    float cell;
    double degrees;
  };
  const auto cliff = [](int x, int) { return x >= 20 ? 3.0f : 0.0f; };
  const Case cases[] = {
      {"flat", [](int, int) { return 2.0f; }, piece(0, 0, 1, 8, 8), 1.0f, 0.0},
      {"a ramp along x", [](int x, int) { return 0.25f * static_cast<float>(x); }, piece(0, 0, 1, 8, 8), 1.0f,
       degrees(0.25)},
      {"the same ramp on half-size cells", [](int x, int) { return 0.25f * static_cast<float>(x); },
       piece(0, 0, 2, 8, 8), 0.5f, degrees(0.5)},
      {"a ramp along z", [](int, int z) { return 0.25f * static_cast<float>(z); }, piece(0, 0, 1, 8, 8), 1.0f,
       degrees(0.25)},
      {"a ramp along both", [](int x, int z) { return 0.25f * static_cast<float>(x + z); }, piece(0, 0, 1, 8, 8), 1.0f,
       degrees(0.25 * std::sqrt(2.0))},
      // The vertices end at x = 19; their normals read x = 20.
      {"a cliff one step past the piece", cliff, piece(0, 0, 1, 19, 8), 1.0f, degrees(3.0)},
      {"a cliff beyond the tiles the piece reads", cliff, piece(0, 16, 1, 10, 8), 1.0f, 0.0},
      {"a cliff under a coarse piece", cliff, piece(0, 0, 4, 4, 4), 1.0f, degrees(3.0)},
      // Nothing is read past the data without a far map.
      {"a flat piece hanging past the data", [](int, int) { return 1.0f; }, piece(24, -8, 2, 8, 8), 1.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data d(c.height);
    EXPECT_NEAR(terrain_piece_max_slope(d.build(), c.piece, false, c.cell), c.degrees, 1e-3);
  }
}

TEST(TerrainSlopes3D, TheSeamBetweenRegionsIsReadFromTheNeighbour) {
  // Region (0, 0) ends at 0 along its east edge, but the shader reads the
  // edge from region (1, 0), which starts at 4.
  Data d([](int x, int) { return x >= 16 ? 4.0f : 0.0f; });
  std::vector<float>& west = d.regions[0];
  for (int z = 0; z <= kRs; ++z) west[static_cast<size_t>(z * (kRs + 1) + kRs)] = 0.0f;
  d.build();
  EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(8, 0, 1, 7, 7), false, 1.0f), degrees(4.0), 1e-3);
  EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(0, 0, 1, 7, 7), false, 1.0f), 0.0, 1e-3);
}

TEST(TerrainSlopes3D, WhatCannotBeBoundedIsSteep) {
  const auto flat = [](int, int) { return 1.0f; };
  {
    SCOPED_TRACE("an absent region between present ones");
    Data d(flat, 1);
    d.build();
    EXPECT_EQ(terrain_piece_max_slope(d.slopes, piece(20, 0, 1, 4, 4), false, 1.0f), 90.0f);
    EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(0, 0, 1, 6, 6), false, 1.0f), 0.0, 1e-3);
  }
  {
    SCOPED_TRACE("a missing sample under the piece");
    Data d(flat);
    d.regions[0][static_cast<size_t>(5 * (kRs + 1) + 5)] = std::numeric_limits<float>::quiet_NaN();
    d.build();
    EXPECT_EQ(terrain_piece_max_slope(d.slopes, piece(0, 0, 1, 8, 8), false, 1.0f), 90.0f);
    EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(8, 8, 1, 8, 8), false, 1.0f), 0.0, 1e-3);
  }
  {
    SCOPED_TRACE("past the regions the far map stands in");
    Data d(flat);
    d.with_far(flat, 4);
    d.build();
    EXPECT_EQ(terrain_piece_max_slope(d.slopes, piece(24, -8, 2, 8, 8), false, 1.0f), 90.0f);
    EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(0, 0, 1, 8, 8), false, 1.0f), 0.0, 1e-3);
  }
}

TEST(TerrainSlopes3D, AFarLevelTakesTheFarMapsSteepestTexels) {
  Data d([](int, int) { return 0.0f; });
  // Texels 4 cells apart rising by 2 along z: 0.5 a cell.
  d.with_far([](int, int z) { return 0.5f * static_cast<float>(z); }, 4);
  d.build();
  EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(0, 0, 8, 4, 4), true, 1.0f), degrees(0.5), 1e-3);
  // A nearer level reads the regions (here flat), and only inside them.
  EXPECT_NEAR(terrain_piece_max_slope(d.slopes, piece(0, 0, 2, 4, 4), false, 1.0f), 0.0, 1e-3);
  EXPECT_EQ(terrain_piece_max_slope(d.slopes, piece(0, 0, 8, 4, 4), false, 1.0f), 90.0f);
  Data none([](int, int) { return 0.0f; });
  none.build();
  EXPECT_EQ(terrain_piece_max_slope(none.slopes, piece(0, 0, 8, 4, 4), true, 1.0f), 0.0f);
}

// Every vertex normal of pieces at steps 1 to 8 anywhere over a rough
// terrain, formed as the terrain vertex shader forms it, is no steeper
// than its piece's bound.
TEST(TerrainSlopes3D, NoVertexNormalIsSteeperThanItsPiecesBound) {
  uint32_t seed = 12345u;
  std::vector<float> noise(33 * 33);
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  }
  // Smooth in the west, rough in the east.
  const auto height = [&](int x, int z) { return noise[static_cast<size_t>(z * 33 + x)] * (x < 12 ? 0.2f : 3.0f); };
  Data d(height);
  d.build();
  const auto sample = [&](int64_t x, int64_t z, float& h) {
    // The region map ends before sample 32.
    if (x < 0 || z < 0 || x >= 32 || z >= 32) return false;
    h = height(static_cast<int>(x), static_cast<int>(z));
    return true;
  };
  int checked = 0, below_tight = 0;
  for (int64_t step : {1, 2, 4, 8}) {
    for (int32_t width : {1, 3, 4}) {
      for (int64_t z0 = -8; z0 <= 32; z0 += 3) {
        for (int64_t x0 = -8; x0 <= 32; x0 += 3) {
          const TerrainPiece3D p = piece(x0, z0, step, width, width);
          const float bound = terrain_piece_max_slope(d.slopes, p, false, 0.5f);
          double steepest = 0.0;
          for (int32_t j = 0; j <= width; ++j) {
            for (int32_t i = 0; i <= width; ++i) {
              const int64_t x = x0 + i * step, z = z0 + j * step;
              float fine = 0.0f, hx = 0.0f, hz = 0.0f;
              if (!sample(x, z, fine) || !sample(x + step, z, hx) || !sample(x, z + step, hz)) continue;
              const double dx = fine - hx, dz = fine - hz;
              steepest = std::max(steepest, degrees(std::sqrt(dx * dx + dz * dz) / (static_cast<double>(step) * 0.5)));
              ++checked;
            }
          }
          EXPECT_GE(bound + 1e-3, steepest) << "piece at " << x0 << ", " << z0 << " step " << step;
          below_tight += bound < 60.0f ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
  // The smooth west is bounded well below the rough east's slopes.
  EXPECT_GT(below_tight, 20);
}

}  // namespace
}  // namespace game

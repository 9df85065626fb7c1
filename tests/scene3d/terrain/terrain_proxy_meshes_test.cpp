// The coarse proxy meshes of a terrain: their level, tiles, dropped
// triangles, and the far map's share, held to the same cell budget.
#include "scene3d/terrain/terrain_proxy_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "scene3d/terrain/terrain_heights_3d.h"
#include "../terrain_test_support.h"

namespace game {
namespace {

using testing_terrain::far_map_from;
using testing_terrain::region_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TerrainHeights3D heights_of(int32_t n, std::initializer_list<std::pair<int32_t, int32_t>> coords) {
  TerrainHeights3D t;
  t.region_size = n;
  for (auto [x, z] : coords) t.add_region(region_of(n, x, z));
  return t;
}

size_t triangles(const std::vector<TerrainMeshTile>& tiles) {
  size_t n = 0;
  for (const TerrainMeshTile& t : tiles) n += t.indices.size() / 3;
  return n;
}

size_t vertices(const TerrainMeshTile& t) { return t.positions.size() / 3; }

TEST(TerrainProxyMeshes, RegionLevelKeepsTheRectangleWithinTheCellBudget) {
  // The grid runs one step past a side that the step does not divide; that
  // last cell lacks heights and has no triangles.
  struct Case {
    int32_t width;      // one region of this size
    float vertex_step;  // samples between neighbouring vertices
    size_t cells;       // cells with heights at all four corners, along each side
  };
  const Case cases[] = {{512, 1, 512}, {1024, 2, 512}, {1025, 2, 512}, {1026, 4, 256}};
  for (const Case& c : cases) {
    auto t = heights_of(c.width, {{0, 0}});
    std::vector<TerrainMeshTile> tiles;
    build_proxy_meshes(t, 1.0f, 512, 64, tiles);
    ASSERT_FALSE(tiles.empty()) << c.width;
    EXPECT_FLOAT_EQ(tiles[0].positions[3] - tiles[0].positions[0], c.vertex_step) << c.width;
    EXPECT_EQ(triangles(tiles), c.cells * c.cells * 2) << c.width;
  }
}

TEST(TerrainProxyMeshes, TilesRowsOfZOuterXInner) {
  auto t = heights_of(100, {{0, 0}});
  std::vector<TerrainMeshTile> tiles;
  build_proxy_meshes(t, 0.5f, 512, 64, tiles);
  ASSERT_EQ(tiles.size(), 4u);
  const size_t expected_vertices[] = {65 * 65, 37 * 65, 65 * 37, 37 * 37};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(vertices(tiles[i]), expected_vertices[i]) << i;
  // The second tile starts at sample x 64, the third at z 64 (spacing 0.5).
  EXPECT_FLOAT_EQ(tiles[1].positions[0], 32.0f);
  EXPECT_FLOAT_EQ(tiles[1].positions[2], 0.0f);
  EXPECT_FLOAT_EQ(tiles[2].positions[0], 0.0f);
  EXPECT_FLOAT_EQ(tiles[2].positions[2], 32.0f);
  EXPECT_EQ(tiles[0].indices.size(), 64u * 64u * 6u);
  EXPECT_EQ(*std::max_element(tiles[3].indices.begin(), tiles[3].indices.end()), 37u * 37u - 1u);
}

TEST(TerrainProxyMeshes, MissingHeightsDropTrianglesAndEmptyTiles) {
  // Regions on a diagonal: the rectangle's other two quarters have no data.
  auto t = heights_of(64, {{0, 0}, {1, 1}});
  std::vector<TerrainMeshTile> tiles;
  build_proxy_meshes(t, 1.0f, 512, 64, tiles);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(triangles(tiles), 2u * 64 * 64 * 2);
  for (const TerrainMeshTile& tile : tiles)
    for (size_t i = 1; i < tile.positions.size(); i += 3) EXPECT_FALSE(std::isnan(tile.positions[i]));
}

TEST(TerrainProxyMeshes, NothingIsBuiltFromBadArguments) {
  auto t = heights_of(8, {{0, 0}});
  struct Case {
    float spacing;
    int32_t max_cells, tile_cells;
  };
  const Case cases[] = {{0.0f, 512, 64}, {-1.0f, 512, 64}, {kNaN, 512, 64}, {1.0f, 0, 64}, {1.0f, 512, 0}};
  for (const Case& c : cases) {
    std::vector<TerrainMeshTile> tiles(3);
    build_proxy_meshes(t, c.spacing, c.max_cells, c.tile_cells, tiles);
    EXPECT_TRUE(tiles.empty()) << c.spacing << " " << c.max_cells << " " << c.tile_cells;
  }
}

TEST(TerrainProxyMeshes, VerticesFollowTheHeightsAndNormals) {
  // h = sx metres (spacing 1): normal (-1, 1, 0) / sqrt 2 everywhere.
  TerrainHeights3D t;
  t.region_size = 4;
  t.add_region(region_of(4, -1, 0, [](int64_t sx, int64_t) { return static_cast<float>(sx); }));
  std::vector<TerrainMeshTile> tiles;
  build_proxy_meshes(t, 1.0f, 512, 64, tiles);
  ASSERT_EQ(tiles.size(), 1u);
  ASSERT_EQ(vertices(tiles[0]), 25u);
  for (size_t v = 0; v < 25; ++v) {
    EXPECT_FLOAT_EQ(tiles[0].positions[v * 3 + 0], -4.0f + static_cast<float>(v % 5));
    EXPECT_FLOAT_EQ(tiles[0].positions[v * 3 + 1], tiles[0].positions[v * 3 + 0]);
    EXPECT_FLOAT_EQ(tiles[0].positions[v * 3 + 2], static_cast<float>(v / 5));
    EXPECT_NEAR(tiles[0].normals[v * 3 + 0], -std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(tiles[0].normals[v * 3 + 1], std::sqrt(0.5), 1e-6);
  }
}

TEST(TerrainProxyMeshes, FarMapWithinTheBudgetIsTakenTexelByTexel) {
  TerrainHeights3D t;
  t.far = far_map_from(-8, 0, 4, 5, 3, [](int i, int j) { return static_cast<float>(i + 10 * j); });
  std::vector<TerrainMeshTile> tiles;
  build_proxy_meshes(t, 0.5f, 512, 64, tiles);
  ASSERT_EQ(tiles.size(), 1u);
  ASSERT_EQ(vertices(tiles[0]), 15u);
  EXPECT_EQ(triangles(tiles), 4u * 2u * 2u);
  // Vertex (i, j) is texel (i, j) at sample (-8 + 4i, 4j).
  for (size_t v = 0; v < 15; ++v) {
    const int i = static_cast<int>(v % 5), j = static_cast<int>(v / 5);
    EXPECT_FLOAT_EQ(tiles[0].positions[v * 3 + 0], (-8.0f + 4.0f * i) * 0.5f) << v;
    EXPECT_FLOAT_EQ(tiles[0].positions[v * 3 + 1], static_cast<float>(i + 10 * j)) << v;
    EXPECT_FLOAT_EQ(tiles[0].positions[v * 3 + 2], 4.0f * j * 0.5f) << v;
  }

  // A missing texel takes the triangles that touch it, and a width of one
  // texel builds no far part.
  t.far = far_map_from(-8, 0, 4, 5, 3, [](int i, int j) { return i == 2 && j == 1 ? kNaN : 0.0f; });
  build_proxy_meshes(t, 0.5f, 512, 64, tiles);
  EXPECT_EQ(triangles(tiles), 16u - 6u);
  t.far = far_map_from(0, 0, 4, 1, 3, [](int, int) { return 0.0f; });
  build_proxy_meshes(t, 0.5f, 512, 64, tiles);
  EXPECT_TRUE(tiles.empty());
}

TEST(TerrainProxyMeshes, FarCellsUnderTheRegionsAreLeftToTheRegionTiles) {
  auto t = heights_of(8, {{0, 0}});
  t.far = far_map_from(-8, -8, 4, 5, 5, [](int, int) { return 1.0f; });
  std::vector<TerrainMeshTile> tiles;
  build_proxy_meshes(t, 1.0f, 512, 64, tiles);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(vertices(tiles[0]), 81u) << "the region tile first";
  EXPECT_EQ(tiles[0].indices.size() / 3, 8u * 8u * 2u);
  EXPECT_EQ(vertices(tiles[1]), 25u);
  EXPECT_EQ(tiles[1].indices.size() / 3, (16u - 4u) * 2u);
}

TEST(TerrainProxyMeshes, LargeFarMapsAreHeldToTheCellBudget) {
  // 1025 × 9 texels with a budget of 64 cells: every 16th texel, the last
  // vertex on the map's last texel, so the whole map stays covered.
  struct Case {
    int32_t width, height;
    size_t cells_x, cells_z;
    float last_x;  // sample of the last vertex column
  };
  const Case cases[] = {
      {1025, 9, 64, 1, 1024},
      {1000, 9, 63, 1, 999},
      {65, 9, 64, 8, 64},  // within the budget: texel by texel
  };
  for (const Case& c : cases) {
    TerrainHeights3D t;
    // A plane rising 0.5 m per texel along x (step 2, spacing 1).
    t.far = far_map_from(0, 0, 2, c.width, c.height, [](int i, int) { return 0.5f * i; });
    std::vector<TerrainMeshTile> tiles;
    build_proxy_meshes(t, 1.0f, 64, 64, tiles);
    size_t verts = 0;
    float max_x = 0.0f;
    for (const TerrainMeshTile& tile : tiles) {
      verts += vertices(tile);
      for (size_t v = 0; v < vertices(tile); ++v) {
        const float x = tile.positions[v * 3], y = tile.positions[v * 3 + 1];
        max_x = std::max(max_x, x);
        EXPECT_FLOAT_EQ(y, 0.25f * x) << "a vertex sits on a texel";
        EXPECT_NEAR(tile.normals[v * 3], -0.25 / std::sqrt(1.0625), 1e-6);
      }
    }
    EXPECT_EQ(verts, (c.cells_x + 1) * (c.cells_z + 1)) << c.width;
    EXPECT_EQ(triangles(tiles), c.cells_x * c.cells_z * 2) << c.width;
    EXPECT_FLOAT_EQ(max_x, c.last_x * 2.0f) << c.width;
  }
}

}  // namespace
}  // namespace game

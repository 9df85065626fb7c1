// The terrain clipmap: its piece meshes, the pieces a frame places (which
// must tile the rings of every level without gap or overlap) and the piece
// record the vertex shader reads.
#include "renderer/render3d/terrain/terrain_clipmap_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {
namespace {

// Exercises the clipmap in the order a frame uses it: build_piece_mesh makes meshes in cell units,
// build_clipmap_pieces places them around a camera, and fill_piece_uniform turns one placement
// into floats. The kinds are 0 block, 1 and 2 fix-ups, 3 cross, 4 and 5 trims, 6 stitching ring. A
// level is 4a + 1 cells a side, while the hole in the next, twice as coarse level spans 4a + 2 of
// them, so one-cell trims fill the difference. Placement stays in 64-bit whole cells until the
// record is filled. This helper returns a fresh list, so the placement tests share no state.
std::vector<TerrainPiece3D> pieces(int32_t a, int32_t levels, double cx, double cz) {
  std::vector<TerrainPiece3D> out;
  build_clipmap_pieces(a, levels, cx, cz, out);
  return out;
}

// The result points into the caller's list, so that list must outlive it and stay unchanged; null
// means no such piece was placed.
const TerrainPiece3D* first_of(const std::vector<TerrainPiece3D>& list, int kind, int32_t level) {
  for (const TerrainPiece3D& p : list) {
    if (p.kind == kind && p.level == level) return &p;
  }
  return nullptr;
}

TEST(TerrainClipmap, PieceMeshesHaveTheirVertexCounts) {
  // With a = 48: a block has 49 x 49 = 2401 vertices, a fix-up 49 x 2 = 98. The cross is a 97-cell
  // column (196) and two 48-cell arms (196) less 4 shared vertices, 388. The trims are 194 and 193
  // cells long, 195 x 2 = 390 and 194 x 2 = 388, and the ring has 4 x 194 = 776.
  const int expected[] = {2401, 98, 98, 388, 390, 388, 776};
  for (int kind = 0; kind < kTerrainPieceKinds; ++kind) {
    const TerrainMeshData3D mesh = build_piece_mesh(kind, 48);
    EXPECT_EQ(static_cast<int>(mesh.vertices.size()), expected[kind]) << kind;
    EXPECT_EQ(piece_vertex_count(kind, 48), expected[kind]) << kind;
    for (uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size()) << kind;
    for (const MeshVertex3D& v : mesh.vertices) {
      EXPECT_EQ(v.position[1], 0.0f);
      EXPECT_EQ(v.normal[1], 1.0f);
      EXPECT_EQ(v.color[0], 255);
    }
  }
  // Kinds outside 0 to 6 give an empty mesh and a count of zero, so mesh and count agree there
  // too.
  EXPECT_TRUE(build_piece_mesh(7, 48).vertices.empty());
  EXPECT_EQ(piece_vertex_count(-1, 48), 0);
}

TEST(TerrainClipmap, CellMeshNumbersVerticesByFirstUse) {
  const TerrainMeshData3D grid = build_grid_mesh(2, 1);
  // A vertex gets its number when a triangle first names it. The first cell uses up 0 to 3, so (2,
  // 0) becomes 4, where row-by-row numbering would have made it 2.
  const float expected[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 0}, {2, 1}};
  ASSERT_EQ(grid.vertices.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(grid.vertices[i].position[0], expected[i][0]) << i;
    EXPECT_EQ(grid.vertices[i].position[2], expected[i][1]) << i;
  }
  EXPECT_EQ(grid.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 1, 4, 3, 4, 5, 3}));
}

TEST(TerrainClipmap, StitchingRingIsZeroAreaAlongTheBorder) {
  // For a = 8 the ring has sides of n = 34 cells, hence 136 vertices and 68 triangles, each
  // spanning two border steps. Because 4a + 2 is even, no triangle has to bend around a corner.
  const int32_t a = 8, n = 4 * a + 2;
  const TerrainMeshData3D ring = build_piece_mesh(6, a);
  ASSERT_EQ(ring.vertices.size(), static_cast<size_t>(4 * n));
  EXPECT_EQ(ring.indices.size(), static_cast<size_t>(3 * 2 * n));
  for (const MeshVertex3D& v : ring.vertices) {
    const bool on_border = v.position[0] == 0 || v.position[0] == n || v.position[2] == 0 || v.position[2] == n;
    EXPECT_TRUE(on_border);
  }
  for (size_t t = 0; t < ring.indices.size(); t += 3) {
    const MeshVertex3D& p = ring.vertices[ring.indices[t]];
    const MeshVertex3D& q = ring.vertices[ring.indices[t + 1]];
    const MeshVertex3D& r = ring.vertices[ring.indices[t + 2]];
    // Twice the triangle's area seen from above. Zero means its three vertices lie on one line, so
    // the ring covers no ground and can only close height differences along the edge.
    const float cross = (q.position[0] - p.position[0]) * (r.position[2] - p.position[2]) -
                        (q.position[2] - p.position[2]) * (r.position[0] - p.position[0]);
    EXPECT_EQ(cross, 0.0f) << t;
  }
  // The last triangle wraps to the first vertex.
  EXPECT_EQ(ring.indices.back(), 0u);
}

TEST(TerrainClipmap, PieceCountsPerFrame) {
  // Level 0 places 16 blocks, 4 fix-ups, a cross, 2 trims and a ring, 24 in all. Each middle level
  // has 12 blocks and the same extras without a cross, 19, and the last has no trims or ring, 16:
  // 24 + 5 x 19 + 16 = 135.
  EXPECT_EQ(pieces(48, 7, 10.3, -4.2).size(), 135u);
  EXPECT_EQ(pieces(48, 2, 0, 0).size(), 24u + 16u);
  const std::vector<TerrainPiece3D> one = pieces(48, 1, 0.5, 0.5);
  ASSERT_EQ(one.size(), 21u);
  for (const TerrainPiece3D& p : one) EXPECT_LE(p.kind, 3);
  TerrainGpu3D terrain;
  terrain.region_size = 256;
  // A lone level has no coarser one to blend toward, so the blend start is out of reach and its
  // rate zero, unlike the 71 and 2 / 48 that PieceRecordFields expects for level 2 of 7.
  const TerrainPieceUniform3D u = fill_piece_uniform(terrain, one[0], 0, 0, 0.5, 0.5, 48, 1, 1.0f);
  EXPECT_EQ(u.v[10], 1e30f);
  EXPECT_EQ(u.v[11], 0.0f);
}

TEST(TerrainClipmap, LevelZeroAroundTheCamera) {
  const std::vector<TerrainPiece3D> list = pieces(8, 2, 0.5, 0.5);
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const TerrainPiece3D& p : list) {
    // Trims and the ring lie outside the level's own square and would widen the measured span.
    if (p.level != 0 || p.kind > 3) continue;
    lo = std::min(lo, p.origin_x);
    hi = std::max(hi, p.origin_x + p.width * p.step);
  }
  // The camera is in cell 0, so the level runs from 0 - 2a = -16 to 0 + 2a + 1 = 17, the end being
  // exclusive: 33 cells.
  EXPECT_EQ(lo, -16);
  EXPECT_EQ(hi, 17);
  for (const TerrainPiece3D& p : list) {
    if (p.level == 0 && p.kind == 1) {
      EXPECT_EQ(p.origin_x, 0);
    }
  }
  const TerrainPiece3D* cross = first_of(list, 3, 0);
  ASSERT_NE(cross, nullptr);
  // The cross starts a cells before the camera's cell and is 2a + 1 = 17 cells wide and high,
  // which keeps that cell in its centre.
  EXPECT_EQ(cross->origin_x, -8);
  EXPECT_EQ(cross->origin_z, -8);
  EXPECT_EQ(cross->width, 17);
  EXPECT_EQ(cross->height, 17);
  // Floor, not truncation: half a cell left of the origin is cell -1.
  EXPECT_EQ(pieces(8, 1, -0.5, 0.5)[0].origin_x, -17);
}

TEST(TerrainClipmap, TrimsChangeSidesWithParity) {
  struct Case {
    double cx;
    int64_t level_start;
    int64_t trim_x;
  };
  // At 1.9 the camera is in cell 1 and level 0 spans -15 to 18; level 1 is in its cell 0, with a
  // hole from -16 to 18, so the free column is -16. At 2.1 level 0 spans -14 to 19 and the hole
  // -14 to 20, which moves the free column to 19.
  for (const Case& c : {Case{1.9, -15, -16}, Case{2.1, -14, 19}}) {
    const std::vector<TerrainPiece3D> list = pieces(8, 2, c.cx, 0.0);
    EXPECT_EQ(list[0].origin_x, c.level_start) << c.cx;
    const TerrainPiece3D* trim = first_of(list, 4, 0);
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(trim->origin_x, c.trim_x) << c.cx;
    EXPECT_EQ(trim->height, 34);
  }
}

// Every level's blocks, fix-ups, cross and trims cover the outermost square
// exactly once, wherever the camera stands; the ring lies on the trims' outer edge.
TEST(TerrainClipmap, PiecesTileTheClipmapWithoutGapsOrOverlaps) {
  const int32_t a = 8, levels = 4;
  for (const auto& [cx, cz] : std::vector<std::pair<double, double>>{
           {0.5, 0.5}, {-0.5, 3.2}, {1.9, -7.1}, {37.4, -101.9}, {-1000.25, 999.75}, {63.0, 64.0}}) {
    const std::vector<TerrainPiece3D> list = pieces(a, levels, cx, cz);
    // The last level ends the list with 12 blocks and 4 fix-ups, so its first block, the corner
    // with the smallest x and z, is 16 entries from the end. The grid below depends on this order.
    const TerrainPiece3D& outer = list[list.size() - 16];  // the last level's first block
    ASSERT_EQ(outer.level, levels - 1);
    // Level 3 has cells 8 wide, so the square is 33 x 8 = 264 finest cells a side.
    const int64_t e = outer.step, side = (4 * a + 1) * e;
    const int64_t x0 = outer.origin_x, z0 = outer.origin_z;
    std::vector<int> cover(static_cast<size_t>(side * side), 0);
    for (const TerrainPiece3D& p : list) {
      // The ring has no area in plan and would count cells twice. Its x origin is checked instead:
      // the next level's centre column less a of that level's cells.
      if (p.kind == 6) {
        // The ring of level i is the hole of level i + 1.
        const TerrainPiece3D* next_cross_row = first_of(list, 1, p.level + 1);
        ASSERT_NE(next_cross_row, nullptr);
        EXPECT_EQ(p.origin_x, next_cross_row->origin_x - a * next_cross_row->step) << cx;
        continue;
      }
      for (int64_t z = 0; z < p.height * p.step; ++z) {
        for (int64_t x = 0; x < p.width * p.step; ++x) {
          // The cross is only the middle column and row of its square.
          if (p.kind == 3 && x / p.step != a && z / p.step != a) continue;
          const int64_t gx = p.origin_x + x - x0, gz = p.origin_z + z - z0;
          // This has to be an ASSERT, since the index computed next would otherwise write outside
          // the grid.
          ASSERT_TRUE(gx >= 0 && gx < side && gz >= 0 && gz < side) << cx << " kind " << int(p.kind);
          ++cover[static_cast<size_t>(gz * side + gx)];
        }
      }
    }
    // Demanding exactly 1 everywhere catches a gap, which leaves 0, as well as an overlap, which
    // leaves 2 or more.
    EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), static_cast<long>(cover.size())) << cx << ", " << cz;
  }
}

TEST(TerrainClipmap, PieceRecordFields) {
  TerrainGpu3D t;
  t.region_size = 256;
  t.map_origin_x = -2;
  t.map_origin_z = 1;
  t.map_width = 4;
  t.map_height = 3;
  t.far_present = true;
  t.far_origin_x = -1000;
  t.far_origin_z = 500;
  t.far_step = 8;
  t.far_width = 64;
  t.far_height = 32;
  t.color_present = true;
  t.holes_present = false;
  t.far_level = 3;
  t.extent = {-512, -256, 1536, 768};
  const TerrainPiece3D piece{0, 2, -12, 8, 4, 48, 48};
  const TerrainPieceUniform3D u = fill_piece_uniform(t, piece, 10, -20, 10.25, -19.5, 48, 7, 2.5f);
  // Positions are relative to the origin passed in, (10, -20): the piece is at -12 - 10 = -22 and
  // 8 + 20 = 28, the region map at 10 + 2 x 256 = 522 and -20 - 256 = -276. The extent is stored
  // as reciprocal sizes, 1 / (1536 + 512). Parity counts in steps: -12 / 4 = -3 is odd, giving 1,
  // and 8 / 4 = 2 is even, giving 0.
  const float expected[32] = {-22, 28, 4, 2, 522, -276, 2.5f, 256, 0.25f, 0.5f, 71, 2.0f / 48, 4, 3, 0, 1,
                              1010, -520, 8, 1, 64, 32, 1, 0, 522, 236, 1.0f / 2048, 1.0f / 1024, 1, 0, 0, 0};
  for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(u.v[static_cast<size_t>(i)], expected[i]) << i;
  // Parity holds for negative origins too.
  const TerrainPiece3D odd{0, 0, -3, 0, 1, 48, 48};
  // In C++ -3 % 2 is -1, so parity taken straight from the remainder would fail here.
  EXPECT_EQ(fill_piece_uniform(t, odd, 0, 0, 0, 0, 48, 7, 1.0f).v[28], 1.0f);
  // Far beyond what a float holds as an integer: the 64-bit differences stay small.
  const TerrainPiece3D far_piece{0, 0, (int64_t{1} << 40) + 5, 0, 1, 48, 48};
  // Near 2^40 neighbouring floats are 131072 apart, so converting before subtracting would lose
  // the 5.
  EXPECT_EQ(fill_piece_uniform(t, far_piece, int64_t{1} << 40, 0, 0, 0, 48, 7, 1.0f).v[0], 5.0f);
}

TEST(TerrainClipmap, CameraCellFloorsAndStaysFinite) {
  EXPECT_EQ(terrain_cell_floor(-0.5), -1);
  EXPECT_EQ(terrain_cell_floor(2.0), 2);
  EXPECT_EQ(terrain_cell_floor(std::nan("")), 0);
  // These values do not fit in 64 bits; only the sign of the result is fixed, not the exact limit.
  EXPECT_GT(terrain_cell_floor(1e300), 0);
  EXPECT_LT(terrain_cell_floor(-1e300), 0);
  // No undefined conversion on a camera at infinity: the pieces are still placed.
  EXPECT_EQ(pieces(48, 7, INFINITY, -INFINITY).size(), 135u);
}

TEST(TerrainClipmap, PieceMeshSetIsCachedOrNothingIsKept) {
  TerrainRenderer3D terrain;
  int next = 1;
  std::vector<int> alive;
  // Kind 6 is the last one made, so six meshes already exist when creation fails and all six must
  // be given back.
  int fail_at_kind = 6, calls = 0;
  auto create = [&](const TerrainMeshData3D&) {
    // An id of 0 signals failure, which is why real ids start at 1. The failing call is counted
    // too.
    if (calls++ == fail_at_kind) return 0;
    alive.push_back(next);
    return next++;
  };
  auto destroy = [&](int id) { alive.erase(std::remove(alive.begin(), alive.end(), id), alive.end()); };
  EXPECT_EQ(terrain.piece_meshes(48, create, destroy), nullptr);
  EXPECT_TRUE(alive.empty());
  EXPECT_EQ(terrain.cached_piece_sizes(), 0u);

  // The call count never equals -1, so from here on every creation succeeds.
  fail_at_kind = -1;
  calls = 0;
  const auto* set = terrain.piece_meshes(48, create, destroy);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(alive.size(), 7u);
  EXPECT_EQ(terrain.piece_meshes(48, create, destroy), set);  // cached: nothing more made
  EXPECT_EQ(calls, 7);
  // Sets are kept per piece size: asking for 16 builds a second set beside the one for 48.
  EXPECT_NE(terrain.piece_meshes(16, create, destroy), set);
  EXPECT_EQ(terrain.cached_piece_sizes(), 2u);
  terrain.destroy();
  EXPECT_EQ(terrain.cached_piece_sizes(), 0u);
}

}  // namespace
}  // namespace game

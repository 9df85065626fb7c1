/*
 * Checks how one scatter rule turns into instances: candidates come from a jittered grid or from
 * mesh triangles, go through the rule's filters, and are appended until the room runs out. The
 * expansion tests build a rule and a ground sampler, run them through one helper, and compare the
 * instances with the counters, which record placed candidates and the reasons for dropping the
 * others. Some expected positions are recomputed from the same seeded draws the expansion uses.
 * The remaining tests cover the steps that turn a ground into triangles, grid bounds or a list of
 * terrain regions.
 */
#include "scene3d/scatter/scatter_expand_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/math/basis.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/scatter/scatter_placement_3d.h"
#include "scene3d/scatter/scatter_random.h"
#include "scene3d/terrain/terrain_heights_3d.h"
#include "../terrain_test_support.h"

namespace game {
namespace {

// The four numbers are the low corner and then the high corner, in x and z. Density is in
// instances per square metre, so a density of 1 gives grid cells one metre wide.
ScatterRule3D area_rule(float x0, float z0, float x1, float z1, float density = 1.0f, int32_t seed = 1) {
  ScatterRule3D rule;
  rule.has_area = true;
  rule.area[0] = x0;
  rule.area[1] = z0;
  rule.area[2] = x1;
  rule.area[3] = z1;
  rule.density = density;
  rule.seed = seed;
  return rule;
}

// Holds the return value and the three output arguments of one call. A new one is made per call,
// so instances and counters start out empty.
struct Expansion {
  bool ok = false;
  std::vector<MultiMeshInstanceData3D> instances;
  ScatterRuleStats3D stats;
  std::string error;
};

// The default sampler is no ground at all: candidates from the rule's area then sit at y = 0. The
// index is the rule's place in its list and feeds the hash, and room is how many instances may
// still be added.
Expansion expand(const ScatterRule3D& rule, const ScatterSampler3D& sampler = {}, uint64_t room = kMultiMeshInstanceCap,
                 uint32_t index = 0) {
  Expansion e;
  e.ok = expand_scatter_rule(rule, index, sampler, room, e.instances, e.stats, e.error);
  return e;
}

// An instance is three rows of four floats, with the translation in the last column. The first
// three columns are the axes with scale included.
Vec3d origin_of(const MultiMeshInstanceData3D& inst) { return {inst.rows[0][3], inst.rows[1][3], inst.rows[2][3]}; }
Vec3d column_of(const MultiMeshInstanceData3D& inst, int c) { return {inst.rows[0][c], inst.rows[1][c], inst.rows[2][c]}; }

// Exact float comparison is meant here. Grid positions come straight from these draws, so a change
// to the hash would move the instances of an existing rule and seed.
TEST(ScatterRandom, ReferenceValues) {
  EXPECT_EQ(scatter_random(1, 0, 0, 0, 0), 0.1596994400024414f);
  EXPECT_EQ(scatter_random(1, 0, 0, 0, 1), 0.9320518970489502f);
  EXPECT_EQ(scatter_random(1, 2, 3, 4, 5), 0.30631452798843384f);
  // The staged hash gives the same draws as the one-call form.
  const ScatterSampleHash h = scatter_sample_hash(scatter_rule_hash(1, 2), 3, 4);
  EXPECT_EQ(h.draw(5), scatter_random(1, 2, 3, 4, 5));
  // The largest inputs must still give a draw below 1, since a draw of 1 would push a jittered
  // point into the next cell. Draw 10 is the one used for the last custom channel.
  EXPECT_LT(scatter_random(0xFFFFFFFFu, 7, ~0ull, ~0ull, 10), 1.0f);
}

TEST(ScatterExpansion, UnitAreaPlacesItsOneCandidateAndIsRepeatable) {
  const Expansion e = expand(area_rule(0, 0, 1, 1));
  ASSERT_TRUE(e.ok);
  // A side of 1 at one-metre spacing gives 1 / 1 + 1 = 2 cells, so the grid has 2 × 2 = 4
  // candidates. The second row and column start at 1 and their jitter carries them over the edge,
  // which leaves the one at (0.1597, 0.9321).
  EXPECT_EQ(e.stats.candidates, 4u);
  EXPECT_EQ(e.stats.placed, 1u);
  EXPECT_EQ(e.stats.outside, 3u);
  ASSERT_EQ(e.instances.size(), 1u);
  const MultiMeshInstanceData3D& inst = e.instances[0];
  EXPECT_EQ(inst.rows[0][3], 0.1596994400024414f);
  EXPECT_EQ(inst.rows[1][3], 0.0f);
  EXPECT_EQ(inst.rows[2][3], 0.9320518970489502f);
  EXPECT_FLOAT_EQ(column_of(inst, 1).y, 1.0f);  // upright, unit scale
  EXPECT_EQ(inst.color[3], 1.0f);

  // Same seed and area but rule index 1: the index changes the draws, so two equal rules on one
  // node do not stack their instances on the same spots.
  const Expansion second = expand(area_rule(0, 0, 1, 1), {}, kMultiMeshInstanceCap, 1);
  ASSERT_EQ(second.instances.size(), 1u);
  EXPECT_EQ(second.instances[0].rows[0][3], 0.9182194471359253f);
  EXPECT_EQ(second.instances[0].rows[2][3], 0.7588829398155212f);

  // About 70 m² × 3 = 210 instances are expected, enough for the byte comparison to cover many
  // cells, with negative coordinates among them.
  const ScatterRule3D wide = area_rule(-3, -2, 7, 5, 3.0f, 9);
  const Expansion a = expand(wide), b = expand(wide);
  ASSERT_EQ(a.instances.size(), b.instances.size());
  ASSERT_GT(a.instances.size(), 100u);
  EXPECT_EQ(std::memcmp(a.instances.data(), b.instances.data(), a.instances.size() * sizeof(a.instances[0])), 0);
}

TEST(ScatterExpansion, GridCapTest) {
  struct Case {
    ScatterRule3D rule;
    ScatterSampler3D sampler;
    uint64_t room;
    bool ok;
    const char* error;  // the whole message when refused
  };
  ScatterSampler3D terrain;
  terrain.kind = uint8_t(ScatterGround3D::Terrain);
  terrain.cells[2] = terrain.cells[3] = 1024;
  ScatterRule3D on_terrain;
  // With no area, the grid covers the whole terrain. Density 4 means a spacing of 0.5, so 1024
  // cells give 1024 / 0.5 + 1 = 2049 steps along an axis.
  on_terrain.density = 4.0f;
  const std::string max = std::to_string(std::numeric_limits<uint64_t>::max());
  // A grid is refused when it has more candidates than 4 × room + 1024. The first rule has 1000 ×
  // 1000 cells: a room of 249744 allows 998976 + 1024 = 1000000 and passes, while 249743 allows
  // 999996 and fails. The last rule has 11 × 11 = 121 cells, which the constant 1024 admits even
  // at room 0.
  const Case cases[] = {
      {area_rule(0, 0, 999, 999), {}, 249744, true, ""},
      {area_rule(0, 0, 999, 999), {}, 249743, false,
       "the rule would place about 1000000 instances, more than the 249743 left on this MultiMeshInstance3D (at most "
       "1048576 per node): lower density, narrow area, or split the scatter over several nodes"},
      // 2049 × 2049 cells against 4 × 1048576 + 1024.
      {on_terrain, terrain, kMultiMeshInstanceCap, false,
       "the rule would place about 4198401 instances, more than the 1048576 left on this MultiMeshInstance3D (at "
       "most 1048576 per node): lower density, narrow area, or split the scatter over several nodes"},
      // Far past any integer: refused at once, the estimate saturated.
      {area_rule(0, 0, 1e30f, 1e30f), {}, kMultiMeshInstanceCap, false, nullptr},
      {area_rule(-3e38f, -3e38f, 3e38f, 3e38f, 10000.0f), {}, kMultiMeshInstanceCap, false, nullptr},
      // A small grid passes even with no room, and places nothing.
      {area_rule(0, 0, 10, 10), {}, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule.area[2]);
    const Expansion e = expand(c.rule, c.sampler, c.room);
    EXPECT_EQ(e.ok, c.ok);
    if (c.ok) {
      EXPECT_LE(e.instances.size(), c.room);
      continue;
    }
    // The refusal comes before the first candidate is tried, so neither instances nor counters may
    // show a partly finished run.
    EXPECT_TRUE(e.instances.empty());
    EXPECT_EQ(e.stats.candidates, 0u);
    if (c.error) {
      EXPECT_EQ(e.error, c.error);
    } else {
      // A null error marks the cases whose estimate does not fit 64 bits. The message must then
      // carry the largest uint64_t, not a wrapped small number that could look acceptable.
      EXPECT_EQ(e.error, format_scatter_cap_message(std::numeric_limits<uint64_t>::max(), c.room));
      EXPECT_NE(e.error.find(max), std::string::npos);
    }
  }
}

TEST(ScatterExpansion, PlacementsPastTheRoomStopAtTheRoom) {
  // The grid has 40 × 40 = 1600 candidates, under the limit of 4 × 300 + 1024 = 2224, so the rule
  // is accepted. About 39 × 39 of them lie inside the area, and reaching the room ends the run
  // without an error.
  const Expansion e = expand(area_rule(0, 0, 39, 39), {}, 300);
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.instances.size(), 300u);
  EXPECT_EQ(e.stats.placed, 300u);
  EXPECT_TRUE(e.error.empty());
}

TEST(ScatterExpansion, TheGridWalksRowsAlongZAndJittersEachCellByItsOwnDraws) {
  // Ten by ten cells of a metre; the last column's jitter leaves the area
  // (x > 9), so a row places nine and a room of 15 ends in the second row.
  const Expansion e = expand(area_rule(0, 0, 9, 9), {}, 15);
  ASSERT_TRUE(e.ok) << e.error;
  ASSERT_EQ(e.instances.size(), 15u);
  for (size_t k = 0; k < e.instances.size(); ++k) {
    // Here i is the row along z and j the column along x. Instance 9 is the first of the second
    // row, so i = 1 and j = 0. The hash takes j before i, with draw 0 for x and draw 1 for z.
    const int64_t i = k < 9 ? 0 : 1, j = k < 9 ? int64_t(k) : int64_t(k) - 9;
    const Vec3d o = origin_of(e.instances[k]);
    SCOPED_TRACE(testing::Message() << "instance " << k);
    EXPECT_FLOAT_EQ(float(o.x), scatter_random(1, 0, uint64_t(j), uint64_t(i), 0) + float(j));
    EXPECT_FLOAT_EQ(float(o.z), scatter_random(1, 0, uint64_t(j), uint64_t(i), 1) + float(i));
  }
}

TEST(ScatterExpansion, TriangleSamplesSpreadEvenlyOverItsArea) {
  // 2000 candidates on a 50 m² triangle: their mean is the centroid and the
  // quarter of the area at the first corner holds a quarter of them.
  ScatterSampler3D tri;
  tri.kind = uint8_t(ScatterGround3D::Mesh);
  // This corner order faces up although (p1 - p0) × (p2 - p0) points down. With the corners the
  // other way round, the default slope limit would drop the samples.
  tri.points = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
  ScatterRule3D rule;
  rule.surface = "../Ground";
  rule.density = 40.0f;
  const Expansion e = expand(rule, tri);
  ASSERT_TRUE(e.ok) << e.error;
  ASSERT_EQ(e.instances.size(), 2000u);
  Vec3d sum;
  size_t near_corner = 0;
  for (const MultiMeshInstanceData3D& inst : e.instances) {
    const Vec3d o = origin_of(inst);
    sum = sum + o;
    // The line x + z = 5 cuts off a corner triangle with legs of 5, which is 12.5 of the 50 m².
    // Samples that bunch up at a corner would shift this share.
    if (o.x + o.z < 5.0) ++near_corner;
  }
  // The standard error of the mean is about 0.05 here, so the tolerance leaves room for chance
  // while a skewed mapping still shows.
  EXPECT_NEAR(sum.x / 2000.0, 10.0 / 3.0, 0.15);
  EXPECT_NEAR(sum.z / 2000.0, 10.0 / 3.0, 0.15);
  EXPECT_NEAR(double(near_corner) / 2000.0, 0.25, 0.03);
}

TEST(ScatterExpansion, NoGroundWithoutAnAreaPlacesNothing) {
  ScatterRule3D rule;
  rule.surface = "../Ground";
  // The rule names a surface, but the sampler has no ground and there is no area to fall back on.
  // That counts as success with zero candidates, not as an error.
  const Expansion e = expand(rule);
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.stats.candidates, 0u);
}

// Builds the ground from a 4 × 4 plane primitive, 16 m² around the origin, instead of from a mesh
// asset.
ScatterSampler3D plane_sampler(const Transform3D& to_node) {
  ScatterSurface3D surface;
  surface.kind = uint8_t(ScatterGround3D::Mesh);
  surface.primitive.kind = uint8_t(PrimitiveKind3D::Plane);
  surface.primitive.plane_size[0] = 4.0f;
  surface.primitive.plane_size[1] = 4.0f;
  surface.to_node = to_node;
  return make_scatter_sampler(surface);
}

TEST(ScatterExpansion, MeshGroundKeepsUpNormalsWhenMirrored) {
  const Transform3D plain;
  // A negative scale on one axis reverses the winding of the triangles. Unless the corners are
  // swapped back, the normals would point down and the slope filter would reject the whole plane.
  const Transform3D mirrored{Basis::from_scale({-1.0, 1.0, 1.0}), Vec3d{}};
  for (const Transform3D& t : {plain, mirrored}) {
    SCOPED_TRACE(t.basis.x_axis.x);
    ScatterRule3D rule;
    rule.surface = "../Ground";
    rule.density = 8.0f;
    // Full alignment makes the instance's y axis follow the ground normal, so checking that column
    // below checks the normal itself.
    rule.align_to_normal = 1.0f;
    const Expansion e = expand(rule, plane_sampler(t));
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.stats.slope_rejected, 0u);
    ASSERT_GT(e.stats.placed, 64u);  // 16 m² at 8 a square metre
    for (const MultiMeshInstanceData3D& inst : e.instances) {
      ASSERT_GT(column_of(inst, 1).y, 0.99);
      const Vec3d o = origin_of(inst);
      ASSERT_LE(std::fabs(o.x), 2.0 + 1e-6);
      ASSERT_LE(std::fabs(o.z), 2.0 + 1e-6);
    }
  }
}

TEST(ScatterExpansion, MeshEstimateAndPerTriangleCounts) {
  ScatterRule3D rule;
  rule.surface = "../Ground";
  rule.density = 10.0f;
  // A mesh estimate is area × density, here 160, and is held directly against the room, without
  // the slack that a grid gets.
  EXPECT_FALSE(expand(rule, plane_sampler({}), 159).ok);  // 16 m² × 10
  EXPECT_TRUE(expand(rule, plane_sampler({}), 160).ok);

  // One up-facing triangle of 0.5 m² at density 1: one candidate when its
  // carry draw is below 0.5.
  ScatterSampler3D tri;
  tri.kind = uint8_t(ScatterGround3D::Mesh);
  tri.points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  ScatterRule3D half;
  half.surface = "../Ground";
  int with_one = 0;
  for (int32_t seed = 0; seed < 16; ++seed) {
    half.seed = seed;
    const Expansion e = expand(half, tri);
    // The fractional part of area × density is settled by one draw per triangle. Its last
    // coordinate is ~0ull, which keeps it apart from the draws of the samples, whose numbers are
    // small.
    const uint64_t expected = scatter_random(uint32_t(seed), 0, 0, ~0ull, 0) < 0.5f ? 1 : 0;
    EXPECT_EQ(e.stats.candidates, expected) << seed;
    with_one += int(expected);
  }
  // Both outcomes must occur among the 16 seeds, or the comparison above would pass with a
  // constant answer.
  EXPECT_GT(with_one, 0);
  EXPECT_LT(with_one, 16);

  // Zero area: nothing.
  tri.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  half.density = 100.0f;
  EXPECT_EQ(expand(half, tri).stats.candidates, 0u);
}

TEST(ScatterExpansion, SurfaceTrianglesSkipBadIndicesAndSwapWhenMirrored) {
  MeshSurface3D surface;
  surface.vertices.resize(3);
  surface.vertices[1].position[0] = 1.0f;
  surface.vertices[2].position[2] = 1.0f;
  surface.indices = {0, 1, 2, 0, 1, 3, 2, 1};  // the second triple reaches past the vertices; then a stub
  std::vector<Vec3d> points;
  append_surface_triangles(surface, {}, points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1], (Vec3d{1, 0, 0}));
  points.clear();
  // The mirror in z swaps the last two corners: point 1 is now vertex 2, (0, 0, 1) turned into (0,
  // 5, -1), and point 2 is vertex 1, (1, 5, 0).
  append_surface_triangles(surface, Transform3D{Basis::from_scale({1, 1, -1}), Vec3d{0, 5, 0}}, points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1], (Vec3d{0, 5, -1}));
  EXPECT_EQ(points[2], (Vec3d{1, 5, 0}));
}

TEST(ScatterExpansion, AMeshSamplerTakesEverySurfaceInOrderThroughItsTransform) {
  auto mesh = std::make_shared<MeshAsset3D>();
  mesh->surfaces.resize(2);
  for (size_t k = 0; k < 2; ++k) {
    MeshSurface3D& part = mesh->surfaces[k];
    part.vertices.resize(3);
    // The surfaces differ in the height of their first vertex, so points[3] shows that the second
    // surface follows the first one.
    part.vertices[0].position[1] = float(k);
    part.vertices[1].position[0] = 1.0f;
    part.vertices[2].position[2] = 1.0f;
    part.indices = {0, 1, 2};
  }
  ScatterSurface3D surface;
  surface.kind = uint8_t(ScatterGround3D::Mesh);
  surface.mesh = mesh;
  surface.to_node.origin = {10, 0, 0};
  const ScatterSampler3D sampler = make_scatter_sampler(surface);
  ASSERT_EQ(sampler.points.size(), 6u);
  EXPECT_EQ(sampler.points[0], (Vec3d{10, 0, 0}));
  EXPECT_EQ(sampler.points[3], (Vec3d{10, 1, 0}));
  EXPECT_EQ(sampler.points[4], (Vec3d{11, 0, 0}));
}

TEST(ScatterExpansion, DensityMapFiltersCandidates) {
  ScatterRule3D rule = area_rule(0, 0, 10, 10);
  // The rule shares this map through its pointer, so writing new values below changes the next
  // expansion without assigning the map again.
  auto map = std::make_shared<ScatterDensityMap>();
  map->width = map->height = 1;
  map->values = {0.0f};
  rule.density_map_data = map;
  const Expansion none = expand(rule);
  EXPECT_EQ(none.stats.placed, 0u);
  EXPECT_GT(none.stats.density_rejected, 50u);
  map->values = {1.0f};
  const Expansion all = expand(rule);
  EXPECT_EQ(all.stats.density_rejected, 0u);
  // With a map of 1 the area is the one filter still dropping candidates, so the two counters must
  // add up to the total.
  EXPECT_EQ(all.stats.placed + all.stats.outside, all.stats.candidates);
}

TEST(ScatterExpansion, TerrainGroundUsesHeightsAndItsTransform) {
  auto heights = std::make_shared<TerrainHeights3D>();
  heights->region_size = 8;
  std::vector<uint8_t> holes(81, 0);
  // A region of 8 cells has 9 samples per side, hence 81 flags. Index 4 * 9 + 4 = 40 is the sample
  // at (4, 4).
  holes[4 * 9 + 4] = 1;  // one hole sample in the middle
  heights->add_region(testing_terrain::region_of(8, 0, 0, [](int64_t, int64_t) { return 2.0f; }, holes));
  ScatterSurface3D surface;
  surface.kind = uint8_t(ScatterGround3D::Terrain);
  surface.heights = heights;
  surface.cells[2] = surface.cells[3] = 8;
  surface.to_node.origin = {0.0, 1.0, 0.0};
  ScatterRule3D rule;
  rule.surface = "../Terrain";
  rule.density = 4.0f;
  const Expansion e = expand(rule, make_scatter_sampler(surface));
  ASSERT_TRUE(e.ok);
  // The spacing is 0.5 at density 4, so 8 cells give 8 / 0.5 + 1 = 17 steps per axis.
  EXPECT_EQ(e.stats.candidates, 17u * 17u);
  ASSERT_GT(e.stats.placed, 150u);
  EXPECT_GT(e.stats.outside, 0u);  // beyond the extent and over the hole
  for (const MultiMeshInstanceData3D& inst : e.instances) ASSERT_FLOAT_EQ(inst.rows[1][3], 3.0f);

  // The height range applies after the ground's transform: the terrain is 2 high and raised by 1,
  // so its instances at 3 miss the limit of 2.5. A test against the raw height would let them
  // through.
  rule.has_height = true;
  rule.height[0] = 0.0f;
  rule.height[1] = 2.5f;
  const Expansion low = expand(rule, make_scatter_sampler(surface));
  EXPECT_EQ(low.stats.placed, 0u);
  EXPECT_EQ(low.stats.height_rejected, e.stats.placed);

  surface.heights = nullptr;  // no snapshot: nothing is placed
  const Expansion bare = expand(rule, make_scatter_sampler(surface));
  EXPECT_EQ(bare.stats.placed, 0u);
  // The grid is sized from the cell range, not from the heights, so there are still candidates,
  // and they count as outside.
  EXPECT_EQ(bare.stats.outside, bare.stats.candidates);
}

TEST(ScatterExpansion, TiltedTerrainWidensTheGridByItsTallestHeight) {
  auto heights = std::make_shared<TerrainHeights3D>();
  heights->region_size = 16;
  heights->add_region(
      testing_terrain::region_of(16, 0, 0, [](int64_t x, int64_t) { return x == 0 ? -3.0f : 5.0f; }));
  ScatterSampler3D sampler;
  sampler.kind = uint8_t(ScatterGround3D::Terrain);
  // The sampler keeps a bare pointer and does not own the heights, so the shared pointer above has
  // to outlive it.
  sampler.heights = heights.get();
  sampler.cells[2] = sampler.cells[3] = 16;
  const ScatterRule3D rule = area_rule(0, 0, 2, 2);
  float rect[4];
  // Without a tilt, height cannot move a point sideways, so the bounds are just the area.
  ASSERT_TRUE(scatter_rule_bounds(rule, sampler, rect));
  EXPECT_EQ(rect[2], 2.0f);
  EXPECT_EQ(rect[3], 2.0f);

  const double angle = 0.3;
  sampler.to_node.basis = Basis::from_axis_angle({0, 0, 1}, angle);
  ASSERT_TRUE(scatter_rule_bounds(rule, sampler, rect));
  // The low sides would also move out by 5 but stop at 0, where the terrain's cells begin.
  EXPECT_EQ(rect[0], 0.0f);
  EXPECT_EQ(rect[1], 0.0f);
  // The margin is the largest absolute height, 5 and not 3. In x the tilted area gives 2 ×
  // cos(0.3) ≈ 1.91, plus 5; in z the tilt changes nothing, so 2 + 5 = 7.
  EXPECT_FLOAT_EQ(rect[2], float(2.0 * std::cos(angle) + 5.0));
  EXPECT_FLOAT_EQ(rect[3], 7.0f);

  // The wider grid's extra candidates land outside the area in node space.
  ScatterRule3D steep = rule;
  // The ground climbs 8 over the first cell, so the slope limit is opened fully to keep that
  // filter out of this check.
  steep.slope[1] = 180.0f;
  const Expansion e = expand(steep, sampler);
  EXPECT_GT(e.stats.outside, 0u);
  for (const MultiMeshInstanceData3D& inst : e.instances) {
    const Vec3d o = origin_of(inst);
    ASSERT_TRUE(o.x >= 0 && o.x <= 2 && o.z >= 0 && o.z <= 2);
  }
}

TEST(ScatterExpansion, TerrainRegionsOfARule) {
  ScatterSampler3D sampler;
  sampler.kind = uint8_t(ScatterGround3D::Terrain);
  sampler.cells[2] = sampler.cells[3] = 64;
  const ScatterRule3D rule = area_rule(10, 10, 20, 20);
  const std::vector<TerrainRegionCoord3D> resident = {{0, 0}, {2, 0}, {1, 1}, {0, -1}, {1, 0}};
  // Starts with a stale entry to show that the list is replaced, not extended. The area from 10 to
  // 20 touches regions 0 and 1 on both axes at 16 cells each; (0, 1) is not resident and so is
  // left out, and the order follows the resident list.
  std::vector<TerrainRegionCoord3D> out = {{9, 9}};
  scatter_rule_terrain_regions(rule, sampler, 16, resident, out);
  EXPECT_EQ(out, (std::vector<TerrainRegionCoord3D>{{0, 0}, {1, 1}, {1, 0}}));

  // A region size of 0 would mean a division by zero, so it yields an empty list, as does a
  // sampler that is not terrain.
  scatter_rule_terrain_regions(rule, sampler, 0, resident, out);
  EXPECT_TRUE(out.empty());
  scatter_rule_terrain_regions(rule, ScatterSampler3D{}, 16, resident, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace game

/*
 * Tests what happens to a single candidate: it runs through the filters, and if it survives, one
 * instance with rotation, scale, offset, colour and custom data is appended. A rejected candidate
 * returns the reason and leaves the output alone. The variation comes from draws keyed by seed,
 * rule index and the two sample coordinates, so the tests can recompute it. The helpers for
 * density maps, exclusion shapes and matrix rows are then tested on their own.
 */
#include "scene3d/scatter/scatter_placement_3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/basis.h"

namespace game {
namespace {

Vec3d column_of(const MultiMeshInstanceData3D& inst, int c) { return {inst.rows[0][c], inst.rows[1][c], inst.rows[2][c]}; }

// The normal defaults to straight up, which passes the slope filter, so a test sets it just when
// the slope matters.
ScatterCandidate3D candidate(Vec3d p, Vec3d n = {0, 1, 0}) {
  ScatterCandidate3D c;
  c.position = p;
  c.normal = n;
  return c;
}

// Each candidate fails two tests; the earlier one in the fixed order names the outcome.
TEST(ScatterPlacement, FiltersRunInTheirOrder) {
  ScatterRule3D rule;
  rule.has_area = true;
  rule.area[2] = rule.area[3] = 10.0f;
  ScatterExclusion3D ex;
  ex.rect[0] = 4;
  ex.rect[2] = 6;
  ex.rect[3] = 10;  // x in [4, 6], every z of the area
  rule.exclusions.push_back(ex);
  rule.has_height = true;
  rule.height[0] = 0.0f;
  rule.height[1] = 1.0f;
  rule.slope[1] = 45.0f;
  auto map = std::make_shared<ScatterDensityMap>();
  map->width = map->height = 1;
  map->values = {0.0f};
  rule.density_map_data = map;
  // This normal leans atan(1 / 0.2) ≈ 79° from vertical, well over the limit of 45° set above.
  const Vec3d steep = Vec3d{1, 0.2, 0}.normalized();
  struct Case {
    ScatterCandidate3D c;
    ScatterOutcome3D expected;
  };
  // The order is area, exclusions, height, slope, density map. It decides which counter a
  // candidate ends up in, so swapping two filters would change the statistics even where the
  // placed instances stay the same.
  const Case cases[] = {
      {candidate({5, 0, 11}), ScatterOutcome3D::Outside},        // outside and excluded
      {candidate({5, 3, 5}), ScatterOutcome3D::Excluded},        // excluded and too high
      {candidate({1, 3, 5}, steep), ScatterOutcome3D::HeightRejected},  // too high and too steep
      {candidate({1, 0.5, 5}, steep), ScatterOutcome3D::SlopeRejected}, // too steep and a zero map
      {candidate({1, 0.5, 5}), ScatterOutcome3D::DensityRejected},
      {candidate({10, 1, 10}), ScatterOutcome3D::DensityRejected},  // the edges are inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c.position.x);
    std::vector<MultiMeshInstanceData3D> out;
    EXPECT_EQ(place_scatter_candidate(rule, 0, 1, 2, c.c, out), c.expected);
    EXPECT_TRUE(out.empty());
  }
  map->values = {1.0f};
  std::vector<MultiMeshInstanceData3D> out;
  EXPECT_EQ(place_scatter_candidate(rule, 0, 1, 2, candidate({1, 0.5, 5}), out), ScatterOutcome3D::Placed);
  EXPECT_EQ(out.size(), 1u);
}

TEST(ScatterPlacement, VariationComesFromTheSampleDraws) {
  ScatterRule3D rule;
  rule.seed = 5;
  // Equal ends make a range constant whatever the draw, so rotation and scale have exact expected
  // values below.
  rule.rotation_y[0] = rule.rotation_y[1] = 90.0f;
  rule.scale[0] = rule.scale[1] = 2.0f;
  rule.scale_y[0] = rule.scale_y[1] = 3.0f;
  rule.offset_y = 0.5f;
  rule.color[0] = {1, 0, 0, 1};
  rule.color[1] = {0, 0, 1, 0};
  rule.custom[1][0] = 10.0f;
  rule.custom[0][3] = -1.0f;
  std::vector<MultiMeshInstanceData3D> out;
  ASSERT_EQ(place_scatter_candidate(rule, 2, 7, 9, candidate({3, 4, 5}), out), ScatterOutcome3D::Placed);
  const MultiMeshInstanceData3D& inst = out[0];
  // A quarter turn about +Y: the x axis points along -z.
  const Vec3d x = column_of(inst, 0), y = column_of(inst, 1);
  EXPECT_NEAR(x.x, 0.0, 1e-6);
  EXPECT_NEAR(x.z, -2.0, 1e-6);
  // The vertical scale multiplies the overall one: 2 × 3 = 6.
  EXPECT_NEAR(y.y, 6.0, 1e-6);
  EXPECT_EQ(inst.rows[0][3], 3.0f);
  // The offset is not scaled: 4 + 0.5, although the instance is 6 times as tall.
  EXPECT_EQ(inst.rows[1][3], 4.5f);
  EXPECT_EQ(inst.rows[2][3], 5.0f);
  // One draw, number 6, blends all four colour channels, so the result stays on the line between
  // the two colours. The custom channels have a draw each, 7 to 10.
  const float mix = scatter_random(5, 2, 7, 9, 6);
  EXPECT_EQ(inst.color[0], 1.0f - mix);
  EXPECT_EQ(inst.color[2], mix);
  EXPECT_EQ(inst.color[3], 1.0f - mix);
  EXPECT_EQ(inst.custom[0], 10.0f * scatter_random(5, 2, 7, 9, 7));
  // The upper end is left at 0, so the range runs from -1 to 0 and the value is -1 + draw.
  EXPECT_EQ(inst.custom[3], -1.0f + scatter_random(5, 2, 7, 9, 10));
}

TEST(ScatterPlacement, AlignmentFollowsTheGroundNormal) {
  ScatterRule3D rule;
  // Closes the rotation range so that a random turn does not disturb the axes checked below.
  rule.rotation_y[1] = 0.0f;
  rule.offset_y = 1.0f;
  std::vector<MultiMeshInstanceData3D> out;
  // Upside-down ground: dropped by the default slope.
  EXPECT_EQ(place_scatter_candidate(rule, 0, 0, 0, candidate({0, 0, 0}, {0, -1, 0}), out),
            ScatterOutcome3D::SlopeRejected);
  // Admitted, upright instances stay upright; aligned ones turn over about x.
  rule.slope[1] = 180.0f;
  ASSERT_EQ(place_scatter_candidate(rule, 0, 0, 0, candidate({0, 0, 0}, {0, -1, 0}), out), ScatterOutcome3D::Placed);
  EXPECT_EQ(column_of(out.back(), 1), (Vec3d{0, 1, 0}));
  rule.align_to_normal = 1.0f;
  ASSERT_EQ(place_scatter_candidate(rule, 0, 0, 0, candidate({0, 0, 0}, {0, -1, 0}), out), ScatterOutcome3D::Placed);
  const MultiMeshInstanceData3D& over = out.back();
  // The normal is exactly opposite to up, where the cross product of the two is zero and gives no
  // rotation axis. The half turn then goes about x: the x column stays, while y and z change sign.
  EXPECT_NEAR(column_of(over, 0).x, 1.0, 1e-6);
  EXPECT_NEAR(column_of(over, 1).y, -1.0, 1e-6);
  EXPECT_NEAR(column_of(over, 2).z, -1.0, 1e-6);
  EXPECT_EQ(over.rows[1][3], -1.0f);  // the offset runs along the instance's up
  // Half-way on a 90° wall: tilted 45° toward +x.
  rule.align_to_normal = 0.5f;
  // A rejected candidate adds nothing and a placed one goes to the end, so out.back() is the
  // newest instance after a successful call.
  ASSERT_EQ(place_scatter_candidate(rule, 0, 0, 0, candidate({0, 0, 0}, {1, 0, 0}), out), ScatterOutcome3D::Placed);
  const Vec3d up = column_of(out.back(), 1);
  EXPECT_NEAR(up.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(up.y, std::sqrt(0.5), 1e-6);
}

TEST(ScatterPlacement, DensityMapSampling) {
  struct Case {
    int32_t w, h;
    std::vector<float> values;
    float u, v, expected;
  };
  // Pixel centres lie at (k + 0.5) / size, so two pixels have theirs at 0.25 and 0.75, and
  // positions beyond the outer centres take the edge value. For v = 0.625 the weight is (0.625 -
  // 0.25) / 0.5 = 0.75. A map without usable data returns 1 and so filters nothing.
  const Case cases[] = {
      {1, 1, {0.3f}, 0.9f, 0.1f, 0.3f},       // one pixel: its value everywhere
      {2, 2, {}, 0.5f, 0.5f, 1.0f},           // no values: keep all
      {0, 1, {0.5f}, 0.5f, 0.5f, 1.0f},       // no size
      {3, 3, {0.5f}, 0.5f, 0.5f, 1.0f},       // fewer values than pixels
      {2, 1, {0.0f, 1.0f}, 0.5f, 0.0f, 0.5f}, // between the two centres
      {2, 1, {0.0f, 1.0f}, -4.0f, 0.0f, 0.0f},
      {2, 1, {0.0f, 1.0f}, 1.0f, 0.0f, 1.0f},
      {1, 2, {0.0f, 1.0f}, 0.0f, 0.625f, 0.75f},  // rows along v
  };
  for (const Case& c : cases) {
    ScatterDensityMap map{c.w, c.h, c.values};
    EXPECT_FLOAT_EQ(sample_density_map(map, c.u, c.v), c.expected) << c.w << "x" << c.h << " at " << c.u;
  }
}

TEST(ScatterPlacement, ExclusionShapes) {
  ScatterExclusion3D circle;
  circle.kind = uint8_t(ScatterExclusionKind3D::Circle);
  circle.circle[2] = 1.0f;
  ScatterExclusion3D path;
  path.kind = uint8_t(ScatterExclusionKind3D::Path);
  path.points = {{0, 0}, {4, 0}};
  ScatterExclusion3D lone = path;
  // A path with one point has no segment, so it covers nothing, not even the point itself.
  lone.points.resize(1);
  ScatterExclusion3D odd;
  // A kind outside the known values must exclude nothing.
  odd.kind = 9;
  struct Case {
    const ScatterExclusion3D* e;
    float x, z;
    bool inside;
  };
  // Borders count as inside. For the circle, 0.8² + 0.61² = 1.0121 is just over the radius
  // squared. The path reaches 0.5 to either side by default and has round ends: (4.3, 0.3) is
  // about 0.42 from the end point (4, 0).
  const Case cases[] = {
      {&circle, 1, 0, true},   {&circle, 0.8f, 0.61f, false}, {&path, 2, 0.5f, true},
      {&path, 2, 0.51f, false}, {&path, -0.5f, 0, true},      {&path, 4.3f, 0.3f, true},
      {&lone, 0, 0, false},     {&odd, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scatter_exclusion_contains(*c.e, c.x, c.z), c.inside) << int(c.e->kind) << " " << c.x << "," << c.z;
  }
}

TEST(ScatterPlacement, InstanceRowsAreTheTransformRows) {
  // The nine different values expose a transposed copy: rows[0][1] must be 2, not 4. The double
  // 1e39 is beyond the float maximum of about 3.4e38 and turns into infinity when narrowed.
  const Transform3D t{Basis::from_rows(1, 2, 3, 4, 5, 6, 7, 8, 9), Vec3d{10, 11, 1e39}};
  float rows[3][4];
  instance_rows_from_transform(t, rows);
  EXPECT_EQ(rows[0][1], 2.0f);
  EXPECT_EQ(rows[1][0], 4.0f);
  EXPECT_EQ(rows[2][2], 9.0f);
  EXPECT_EQ(rows[1][3], 11.0f);
  EXPECT_TRUE(std::isinf(rows[2][3]));
  // A default instance must equal the identity transform, since code that sets just a position
  // relies on the other entries.
  const MultiMeshInstanceData3D identity;
  instance_rows_from_transform(Transform3D{}, rows);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rows[r][c], identity.rows[r][c]);
}

}  // namespace
}  // namespace game

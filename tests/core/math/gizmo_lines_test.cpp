// The gizmo helpers node classes draw with: the circle, the hue turn, the
// colour and the pick radius of a falloff kind.
#include "core/math/gizmo_lines.h"

#include <gtest/gtest.h>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"

namespace game {
namespace {

// The first axis points to where the circle starts and the second to where it turns next. The 64
// segments form a closed-up chain: each one starts exactly where the previous one ended, compared
// without tolerance.
TEST(GizmoLines, CircleInThePlaneOfTwoAxes) {
  std::vector<DebugLine3D> lines;
  append_gizmo_circle({0, 0, 5}, {1, 0, 0}, {0, 0, 1}, 2.0, lines);
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_NEAR(lines[0].a.x, 2.0, 1e-12);
  // Segment 16 of 64 starts a quarter turn round: centre z 5 plus radius 2 gives 7.
  EXPECT_NEAR(lines[16].a.z, 7.0, 1e-12) << "a quarter turn along the second axis";
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].a, lines[i - 1].b);
  for (double r : {0.0, -1.0}) {
    std::vector<DebugLine3D> none;
    append_gizmo_circle({}, {1, 0, 0}, {0, 1, 0}, r, none);
    EXPECT_TRUE(none.empty()) << r;
  }
}

TEST(GizmoLines, ColoursAndPickRadii) {
  struct ColourCase {
    uint8_t kind;
    float weight;
    Color want;
  };
  // Weight 1 turns the hue by half a circle: {0.4, 0.8, 1} has hue 200 and {1, 0.6, 0.4} has hue
  // 20. Weight 5 must land where a single half turn does, from hue 255 to 75.
  const ColourCase colours[] = {
      {0, 0, {0.4f, 0.8f, 1, 1}},  {1, 0, {0.4f, 0.5f, 1, 1}},     {2, 0, {0.4f, 0.2f, 1, 1}},
      {3, 0, {1, 1, 1, 1}},        {0, 1, {1.0f, 0.6f, 0.4f, 1}}, {2, 5, {0.8f, 1.0f, 0.2f, 1}},
      {3, 1, {1, 1, 1, 1}},  // a grey keeps its colour
  };
  for (const ColourCase& c : colours) {
    const Color got = gizmo_axis_color(c.kind, c.weight);
    EXPECT_NEAR(got.r, c.want.r, 1e-5f) << int(c.kind) << " " << c.weight;
    EXPECT_NEAR(got.g, c.want.g, 1e-5f) << int(c.kind) << " " << c.weight;
    EXPECT_NEAR(got.b, c.want.b, 1e-5f) << int(c.kind) << " " << c.weight;
    EXPECT_EQ(got.a, 1.0f);
  }
  struct RadiusCase {
    uint8_t kind;
    float unit, cap, want;
  };
  // A cap of 0 or 0.00001 counts as no cap, so kind 0 with unit 10 keeps 12 * 10 = 120. A cap of
  // 50 cuts that to 50 but leaves the 12 of unit 1 alone. Kind 3 takes the cap itself, or 0
  // without one.
  const RadiusCase radii[] = {
      {0, 10, 0, 120}, {1, 10, 0, 40}, {2, 2, 0, 6.5f}, {7, 1, 0, 10000},
      {3, 10, 0, 0},   {3, 10, 30, 30}, {0, 10, 50, 50}, {0, 1, 50, 12}, {0, 10, 0.00001f, 120},
  };
  for (const RadiusCase& c : radii) EXPECT_FLOAT_EQ(gizmo_pick_radius(c.kind, c.unit, c.cap), c.want) << int(c.kind);
}

TEST(DebugLines, BoxEdgesRunFromTheLowerCornerToTheHigher) {
  const AABB box{{1, 2, 3}, {10, 20, 30}};
  const auto edges = box.edges();
  // (0,1) along x, (0,2) along y, (0,4) along z, ..., (6,7) along x at the far top.
  EXPECT_EQ(edges[0].a, (Vec3d{1, 2, 3}));
  EXPECT_EQ(edges[0].b, (Vec3d{11, 2, 3}));
  EXPECT_EQ(edges[1].b, (Vec3d{1, 22, 3}));
  EXPECT_EQ(edges[2].b, (Vec3d{1, 2, 33}));
  // Corner numbers are bit sums: 1 adds the x size, 2 the y size, 4 the z size. Corner 3 is {1 +
  // 10, 2 + 20, 3}, and this edge runs from it to corner 7.
  EXPECT_EQ(edges[7].a, (Vec3d{11, 22, 3}));
  EXPECT_EQ(edges[7].b, (Vec3d{11, 22, 33}));
  EXPECT_EQ(edges[11].a, (Vec3d{1, 22, 33}));
  EXPECT_EQ(edges[11].b, (Vec3d{11, 22, 33}));
  for (const DebugLine3D& line : AABB{{4, 5, 6}, {}}.edges()) {
    EXPECT_EQ(line.a, (Vec3d{4, 5, 6}));
    EXPECT_EQ(line.b, line.a) << "a box of size 0 gives zero-length edges";
  }
}

TEST(DebugLines, AxisLinesUseTheNormalisedAxes) {
  Transform3D t{Basis::from_rows(2, 0, 0, 0, 0, 0, 0, 0, 3), {1, 1, 1}};
  const auto lines = debug_axis_line(t, 0.5f);
  ASSERT_EQ(lines.size(), 3u);
  // The axis (2, 0, 0) is brought to length 1 before the 0.5 is applied, so x ends at 1 + 0.5.
  EXPECT_EQ(lines[0].b, (Vec3d{1.5, 1, 1}));
  EXPECT_EQ(lines[1].b, lines[1].a) << "a zero axis gives a zero-length line";
  EXPECT_EQ(lines[2].b, (Vec3d{1, 1, 1.5}));
}

TEST(DebugLines, GridLineCounts) {
  struct GridCase {
    float half_extent, spacing;
    size_t lines;
  };
  // Lines per direction are 2 * steps + 1: 1 / 0.25 gives 4 steps, 9 lines, 18 over both
  // directions. For 0.9 / 0.3 plain truncation would give 2 steps and 10 lines, so the quotient
  // needs some slack. A zero or negative spacing gives an empty grid.
  const GridCase cases[] = {{1, 0.25f, 18}, {1, 0.3f, 14}, {0.9f, 0.3f, 14} /* 2.9999998 in float */, {1, 0, 0}, {0, 0.5f, 0}, {1, -1, 0}};
  for (const GridCase& c : cases) {
    const auto lines = debug_grid_lines(c.half_extent, c.spacing, 2.0f);
    EXPECT_EQ(lines.size(), c.lines) << c.half_extent << " / " << c.spacing;
    for (const DebugLine3D& line : lines) {
      EXPECT_EQ(line.a.y, 2.0);
      EXPECT_EQ(line.b.y, 2.0);
    }
  }
  const auto grid = debug_grid_lines(1, 0.5f, 0);
  // The two directions alternate: a line along z at x = -1, then one along x at z = -1.
  EXPECT_EQ(grid[0].a, (Vec3d{-1, 0, -1}));
  EXPECT_EQ(grid[0].b, (Vec3d{-1, 0, 1}));
  EXPECT_EQ(grid[1].a, (Vec3d{-1, 0, -1}));
  EXPECT_EQ(grid[1].b, (Vec3d{1, 0, -1}));
}

}  // namespace
}  // namespace game

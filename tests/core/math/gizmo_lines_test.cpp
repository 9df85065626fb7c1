// The gizmo helpers node classes draw with: the circle, the hue turn, the
// colour and the pick radius of a falloff kind.
#include "core/math/gizmo_lines.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GizmoLines, CircleInThePlaneOfTwoAxes) {
  std::vector<DebugLine3D> lines;
  append_gizmo_circle({0, 0, 5}, {1, 0, 0}, {0, 0, 1}, 2.0, lines);
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_NEAR(lines[0].a.x, 2.0, 1e-12);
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
  const RadiusCase radii[] = {
      {0, 10, 0, 120}, {1, 10, 0, 40}, {2, 2, 0, 6.5f}, {7, 1, 0, 10000},
      {3, 10, 0, 0},   {3, 10, 30, 30}, {0, 10, 50, 50}, {0, 1, 50, 12}, {0, 10, 0.00001f, 120},
  };
  for (const RadiusCase& c : radii) EXPECT_FLOAT_EQ(gizmo_pick_radius(c.kind, c.unit, c.cap), c.want) << int(c.kind);
}

}  // namespace
}  // namespace game

// The shape payloads as their makers build or refuse them: hull point
// clouds, triangle soups and height grids with holes, and the triangles of
// a height-field cell.
#include "physics/body_shape_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace game {
namespace {

// Points are made of doubles and height samples of floats, hence one constant of each width. The
// two are not interchangeable in the height cases: a NaN height marks a hole and is accepted,
// while an infinite height refuses the whole grid.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The points are multiples of the step starting at the origin, so they lie on one line through it
// whatever the step. A count of 0 gives an empty vector.
std::vector<Vec3d> line_of(int n, const Vec3d& step) {
  std::vector<Vec3d> out;
  for (int i = 0; i < n; ++i) out.push_back(step * i);
  return out;
}

TEST(BodyShape3D, ConvexPointCloudsThatSpanNoVolumeAreRefused) {
  std::vector<Vec3d> plane;
  // The first nine points fill a 3 x 3 grid and the tenth, i = 9, lands at (0, 3, 0). All keep z =
  // 0, so there is plenty of area but no volume.
  for (int i = 0; i < 10; ++i) plane.push_back({i % 3 * 1.0, i / 3 * 1.0, 0});
  const struct {
    const char* name;
    std::vector<Vec3d> points;
  } refused[] = {
      {"3 points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"4 coincident", {{0, 0, 0}, {1e-6, 0, 0}, {0, 1e-6, 0}, {0, 0, 1e-6}}},
      {"10 collinear", line_of(10, {0.5, 0.25, 1})},
      {"10 coplanar", plane},
      {"infinite", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, kInf}}},
  };
  // The rows fail for different reasons: too few points, four within 1e-6 of each other, one line,
  // one plane, and a coordinate that is not finite. The last has four points in tetrahedron order,
  // so a check of the count alone would let it pass.
  for (const auto& c : refused) EXPECT_EQ(make_convex_shape_3d(c.points), nullptr) << c.name;

  // The legs of 1, 2 and 3 differ per axis, so swapped axes would show up in the bounds. Four
  // points off one plane are the fewest that span a volume.
  const std::vector<Vec3d> tetra = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const auto payload = make_convex_shape_3d(tetra);
  ASSERT_NE(payload, nullptr);
  // The payload keeps the points as given, in the same order.
  EXPECT_EQ(payload->points, tetra);
  EXPECT_EQ(payload->bounds, (AABB{{0, 0, 0}, {1, 2, 3}}));
  EXPECT_EQ(BodyShape3D::convex_hull(payload).local_aabb(), payload->bounds);
}

TEST(BodyShape3D, TrimeshSkipsBadTriplesAndKeepsTheEngineHandedness) {
  const std::vector<Vec3d> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}};
  // Two good triangles, then a trailing index that is ignored.
  const auto two = make_trimesh_shape_3d(v, {0, 1, 2, 1, 3, 2, 4});
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->triangle_count(), 2u);
  // The mesh stores three corners per triangle instead of sharing them: two triangles over four
  // distinct points give 6 vertices.
  EXPECT_EQ(two->vertices.size(), 6u);
  // (c - a) x (b - a) of (0,0,0), (1,0,0), (0,0,1) points up.
  EXPECT_EQ(two->normals[0], (Vec3d{0, 1, 0}));
  // The bounds cover the corners of kept triangles only. v[4] at x = 2 is named by the ignored
  // trailing index alone, so the box ends at x = 1.
  EXPECT_EQ(two->bounds, (AABB{{0, 0, 0}, {1, 0, 1}}));

  // Read in threes: (0, 1, 5) is out of range, (0, 0, 1) has no area, and (0, 4, 2) is kept. A bad
  // triple is dropped whole and does not shift the reading of the next one.
  const auto skipped = make_trimesh_shape_3d(v, {0, 1, 5, 0, 0, 1, 0, 4, 2});
  ASSERT_NE(skipped, nullptr) << "index 5 equals the vertex count; a repeated corner is degenerate";
  EXPECT_EQ(skipped->triangle_count(), 1u);
  // The kept triangle moves to the front, so vertices 0 to 2 are v[0], v[4] and v[2], and now v[4]
  // stretches the bounds to x = 2.
  EXPECT_EQ(skipped->vertices[1], v[4]);
  EXPECT_EQ(skipped->bounds, (AABB{{0, 0, 0}, {2, 0, 1}}));

  // Both triples are bad, one by range and one by its repeated corner. A mesh left without
  // triangles is refused, not returned empty.
  EXPECT_EQ(make_trimesh_shape_3d(v, {0, 1, 9, 2, 2, 2}), nullptr);
  std::vector<Vec3d> far = v;
  far[4] = {kInf, 0, 0};
  // With these corners the cross product holds 0 times infinity, so its length is NaN, unlike in
  // the next case.
  EXPECT_EQ(make_trimesh_shape_3d(far, {0, 4, 2}), nullptr) << "an infinite corner";
  // Here the cross product's length is +inf, not NaN: only the corner test
  // keeps the NaN normal and the infinite bounds out of the mesh.
  EXPECT_EQ(make_trimesh_shape_3d({{0, 0, 0}, {kInf, 0, 0}, {1, 1, 1}}, {0, 1, 2}), nullptr)
      << "an infinite corner with an infinite area";
  EXPECT_EQ(make_trimesh_shape_3d(v, {0, 1}), nullptr);
  // A shape without a payload answers with the default box instead of reading through the null
  // pointer.
  EXPECT_EQ(BodyShape3D::triangle_mesh(nullptr).local_aabb(), AABB{});
  // Small is not degenerate: a triangle with legs of 1 mm stays.
  const std::vector<Vec3d> tiny = {{0, 0, 0}, {0.001, 0, 0}, {0, 0, 0.001}};
  // The cross product of these legs is only 1e-6 long, so the limit for a degenerate triangle has
  // to lie below that.
  const auto small = make_trimesh_shape_3d(tiny, {0, 1, 2});
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->triangle_count(), 1u);
}

// Boxes and cylinders of rigid bodies get 0.08 of their smallest half
// extent as convex radius, at most 0.04; other shapes and other bodies none.
TEST(BodyShape3D, ConvexRadiusRule) {
  const struct {
    const char* name;
    BodyShape3D shape;
    bool rigid;
    // Box sizes are full sizes: {0.2, 1, 1} has a smallest half extent of 0.1 and gets 0.008. A
    // cylinder compares its radius with half its height, so the flat one uses 0.05 and gets 0.004.
    float radius;
  } cases[] = {
      {"unit box", BodyShape3D::box({1, 1, 1}), true, 0.04f},
      {"large box, held at 0.04", BodyShape3D::box({4, 4, 4}), true, 0.04f},
      {"thin box", BodyShape3D::box({0.2, 1, 1}), true, 0.008f},
      {"unit box, not rigid", BodyShape3D::box({1, 1, 1}), false, 0.0f},
      {"cylinder r 0.2 h 1", BodyShape3D::cylinder(0.2f, 1.0f), true, 0.016f},
      {"flat cylinder r 1 h 0.1", BodyShape3D::cylinder(1.0f, 0.1f), true, 0.004f},
      {"sphere", BodyShape3D::sphere(1.0f), true, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(shape_convex_radius_3d(c.shape, c.rigid), c.radius, 1e-7) << c.name;
  }
}

TEST(BodyShape3D, HeightfieldRefusalsHolesAndBounds) {
  const struct {
    const char* name;
    int32_t width, depth;
    float sx, sz;
    // Each refused row breaks one rule and keeps the others. Width 1 still comes with 1 x 6 = 6
    // heights, so the count cannot be what refuses it.
    std::vector<float> heights;
    bool accepted;
  } cases[] = {
      {"2 x 3", 2, 3, 1, 1, {0, 1, 2, 3, 4, 5}, true},
      {"5 heights", 2, 3, 1, 1, {0, 1, 2, 3, 4}, false},
      {"width 1", 1, 6, 1, 1, {0, 1, 2, 3, 4, 5}, false},
      {"spacing 0", 2, 3, 0, 1, {0, 1, 2, 3, 4, 5}, false},
      {"spacing inf", 2, 3, 1, std::numeric_limits<float>::infinity(), {0, 1, 2, 3, 4, 5}, false},
      {"spacing NaN", 2, 3, kNaN, 1, {0, 1, 2, 3, 4, 5}, false},
      {"infinite height", 2, 3, 1, 1, {0, 1, -std::numeric_limits<float>::infinity(), 3, 4, 5}, false},
  };
  for (const auto& c : cases) {
    // The row is const and could not be moved from, so each case hands over its own copy.
    std::vector<float> heights = c.heights;
    EXPECT_EQ(make_heightfield_shape_3d(c.width, c.depth, c.sx, c.sz, std::move(heights)) != nullptr, c.accepted)
        << c.name;
    EXPECT_TRUE(heights.empty()) << c.name << ": the caller's heights are taken either way";
  }

  const auto holed = make_heightfield_shape_3d(3, 2, 2.0f, 0.5f, {kNaN, 4, kNaN, -1, kNaN, 2});
  ASSERT_NE(holed, nullptr);
  EXPECT_EQ(holed->holes, 3);
  EXPECT_EQ(holed->min_height, -1.0f);
  EXPECT_EQ(holed->max_height, 4.0f);
  // The box is written as position and size. The grid is centred on its origin: three samples 2
  // apart run from x = -2 to 2, two samples 0.5 apart from z = -0.25 to 0.25. In y it starts at
  // the lowest real height, -1, and is 5 tall.
  EXPECT_EQ(holed->bounds, (AABB{{-2, -1, -0.25}, {4, 5, 0.5}}));
  // Samples run row by row, so column 2 of row 1 is index 1 * 3 + 2 = 5, whose height is 2.
  EXPECT_EQ(holed->sample_position(2, 1), (Vec3d{2, 2, 0.25}));

  // A grid of nothing but holes is still a valid payload. Its height range falls back to 0, so no
  // infinite or NaN limits get out.
  const auto empty = make_heightfield_shape_3d(2, 2, 1, 1, {kNaN, kNaN, kNaN, kNaN});
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->holes, 4);
  EXPECT_EQ(empty->min_height, 0.0f);
  EXPECT_EQ(empty->max_height, 0.0f);
}

TEST(BodyShape3D, CellTrianglesLeaveOutWhatTouchesAHole) {
  // Corners of the one cell: A (0, 0), B (1, 0), C (0, 1), D (1, 1).
  const struct {
    const char* name;
    std::vector<float> heights;  // A, B, C, D
    // The cell is split along the edge from B to C into (A, B, C) and (B, D, C). B and C belong to
    // both triangles, so losing either leaves none, while losing A or D costs one.
    int count;
  } cases[] = {
      {"flat", {0, 0, 0, 0}, 2},
      {"B missing", {0, kNaN, 0, 0}, 0},
      {"D missing", {0, 0, 0, kNaN}, 1},
      {"A missing", {kNaN, 0, 0, 0}, 1},
      {"C missing", {0, 0, kNaN, 0}, 0},
  };
  for (const auto& c : cases) {
    const auto field = make_heightfield_shape_3d(2, 2, 1, 1, std::vector<float>(c.heights));
    ASSERT_NE(field, nullptr);
    HeightfieldShape3D::Triangle out[2];
    // The count has to match before anything is read, since only that many entries of the array
    // are meaningful.
    ASSERT_EQ(field->cell_triangles(0, 0, out), c.count) << c.name;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(out[i].normal, (Vec3d{0, 1, 0})) << c.name;
    if (c.count == 0) continue;
    const Vec3d a = field->sample_position(0, 0), b = field->sample_position(1, 0), cc = field->sample_position(0, 1);
    if (std::string(c.name) == "A missing") {
      // Triangles are packed from the front, so when (A, B, C) is gone the second one arrives in
      // slot 0, starting at B.
      EXPECT_EQ(out[0].corners[0], b) << "the second triangle (B, D, C)";
    } else {
      EXPECT_EQ(out[0].corners[0], a);
      EXPECT_EQ(out[0].corners[1], b);
      EXPECT_EQ(out[0].corners[2], cc);
    }
  }
  // A slope rising along +x tilts the normal towards -x.
  const auto slope = make_heightfield_shape_3d(2, 2, 1, 1, {0, 1, 0, 1});
  HeightfieldShape3D::Triangle out[2];
  ASSERT_EQ(slope->cell_triangles(0, 0, out), 2);
  // The height gains 1 over a spacing of 1, so the normal is (-1, 1, 0) scaled to unit length.
  EXPECT_NEAR(out[0].normal.x, -std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(out[0].normal.y, std::sqrt(0.5), 1e-9);
}

TEST(BodyShape3D, KindNamesAndConcaveKinds) {
  EXPECT_STREQ(shape_kind_name(3), "trimesh");
  EXPECT_STREQ(shape_kind_name(4), "heightfield");
  // A number that names no kind falls back to "sphere".
  EXPECT_STREQ(shape_kind_name(9), "sphere");
  // Concavity follows from the kind alone, so it can be asked of a shape whose payload is null.
  EXPECT_TRUE(BodyShape3D::height_field(nullptr).is_concave());
  EXPECT_FALSE(BodyShape3D::convex_hull(nullptr).is_concave());
}

}  // namespace
}  // namespace game

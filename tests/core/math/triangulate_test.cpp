#include "core/math/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace game {
namespace {

using Indices = std::vector<uint16_t>;

float twice_area(const Vec2& a, const Vec2& b, const Vec2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(TriangulatePolygon, ExactIndicesOfSmallPolygons) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    Indices expected;
  };
  const Case cases[] = {
      {"ccw square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {3, 0, 1, 1, 2, 3}},
      {"cw square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {0, 3, 2, 2, 1, 0}},
      {"ccw triangle", {{0, 0}, {1, 0}, {0, 1}}, {2, 0, 1}},
      {"cw triangle", {{0, 0}, {0, 1}, {1, 0}}, {0, 2, 1}},
      // Zero area: reversed order, six strict rejections, then the relaxed pass.
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, {0, 2, 1}},
      // The first corner tried, vertex 0, is convex by less than the strict
      // margin (cross 4e-6): skipped for the corner after it.
      {"nearly flat first corner", {{1, -2e-6f}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}, {0, 1, 2, 2, 3, 4, 4, 0, 2}},
      // The relaxed pass ignores points on a candidate's edges: four points
      // on one line still give two (degenerate) triangles.
      {"four collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {0, 3, 2, 2, 1, 0}},
      // ... and takes corners reflex by less than its margin (cross -4e-6).
      {"slightly reflex in the relaxed pass", {{0, 0}, {2, 0}, {1, 0}, {1, 4e-6f}}, {3, 0, 1, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Indices out{99};
    EXPECT_TRUE(triangulate_polygon(c.points.data(), static_cast<int32_t>(c.points.size()), out)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(TriangulatePolygon, RejectsBadCountsAndAbsentPoints) {
  std::vector<Vec2> pts(65536, Vec2{});
  for (int32_t count : {0, 1, 2, 65536, -1}) {
    Indices out{1, 2, 3};
    EXPECT_FALSE(triangulate_polygon(pts.data(), count, out)) << count;
    EXPECT_TRUE(out.empty());
  }
  Indices out{1, 2, 3};
  EXPECT_FALSE(triangulate_polygon(nullptr, 4, out));
  EXPECT_TRUE(out.empty());
}

TEST(TriangulatePolygon, ConcavePolygonCoversItsAreaWithPositiveTriangles) {
  // An arrow with two reflex corners, given clockwise.
  std::vector<Vec2> pts = {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 3}, {0, 4}};
  std::reverse(pts.begin(), pts.end());
  Indices out;
  ASSERT_TRUE(triangulate_polygon(pts.data(), static_cast<int32_t>(pts.size()), out));
  ASSERT_EQ(out.size(), 3u * (pts.size() - 2));
  float area = 0;
  for (size_t i = 0; i < out.size(); i += 3) {
    const float a = twice_area(pts[out[i]], pts[out[i + 1]], pts[out[i + 2]]);
    EXPECT_GT(a, 0.0f);
    area += a;
  }
  // Shoelace of the outline: 4*4 minus the two notches (4 and 2) = 10, doubled.
  EXPECT_FLOAT_EQ(area, 20.0f);
}

TEST(TriangulatePolygon, ConvexPolygonGivesAFanOfPositiveTriangles) {
  const int32_t n = 3000;
  std::vector<Vec2> pts(n);
  for (int32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts[i] = {static_cast<float>(1000 * std::cos(a)), static_cast<float>(1000 * std::sin(a))};
  }
  Indices out;
  ASSERT_TRUE(triangulate_polygon(pts.data(), n, out));
  EXPECT_EQ(out.size(), 3u * (n - 2));
  for (size_t i = 0; i < out.size(); i += 3) {
    ASSERT_LT(out[i], n);
    EXPECT_GT(twice_area(pts[out[i]], pts[out[i + 1]], pts[out[i + 2]]), 0.0f);
  }
}

// A notch reaching down to the chord of the first corner tried: its tip lies
// on that corner's edge, so the corner is no ear, though every other point of
// the tip's block of the scan lies beyond the chord.
TEST(TriangulatePolygon, PointOnTheChordOfACornerRejectsIt) {
  const std::vector<Vec2> pts = {{0, -10}, {10, 0},  {10, 10}, {9, 12},   {8, 14},   {7, 16},  {6, 18},
                                 {4, 19},  {2, 20},  {1, 20},  {0, 0},    {-1, 20},  {-2, 20}, {-4, 19},
                                 {-6, 18}, {-7, 16}, {-8, 14}, {-9, 12},  {-10, 10}, {-10, 0}};
  const auto n = static_cast<int32_t>(pts.size());
  Indices out;
  ASSERT_TRUE(triangulate_polygon(pts.data(), n, out));
  ASSERT_EQ(out.size(), 3u * (n - 2));
  for (size_t i = 0; i < out.size(); i += 3) {
    const Vec2 &a = pts[out[i]], &b = pts[out[i + 1]], &c = pts[out[i + 2]];
    for (int32_t k = 0; k < n; ++k) {
      if (k == out[i] || k == out[i + 1] || k == out[i + 2]) continue;
      const Vec2& p = pts[k];
      const bool touches = twice_area(b, c, p) >= 0 && twice_area(c, a, p) >= 0 && twice_area(a, b, p) >= 0;
      EXPECT_FALSE(touches) << "point " << k << " in triangle " << out[i] << "," << out[i + 1] << "," << out[i + 2];
    }
  }
}

// The largest accepted count: every index of the 65535-gon fits 16 bits.
TEST(TriangulatePolygon, LargestCountIsAccepted) {
  const int32_t n = 65535;
  std::vector<Vec2> pts(n);
  for (int32_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts[i] = {static_cast<float>(30000 * std::cos(a)), static_cast<float>(30000 * std::sin(a))};
  }
  Indices out;
  ASSERT_TRUE(triangulate_polygon(pts.data(), n, out));
  EXPECT_EQ(out.size(), 3u * (n - 2));
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 65534);
}

TEST(TriangulatePolygon, NonFiniteVertexNeverCrashes) {
  // The call either fails with an empty list or returns a full one.
  const Vec2 pts[] = {{0, 0}, {NAN, 1}, {1, 1}, {1, 0}};
  Indices out;
  const bool ok = triangulate_polygon(pts, 4, out);
  EXPECT_EQ(out.size(), ok ? 6u : 0u);
}

}  // namespace
}  // namespace game

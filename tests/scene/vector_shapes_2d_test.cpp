// Line2D and Polygon2D meshes: stroke topology of joints and caps, the
// anti-aliased fringe, the point checks, and the rebuild and warning rules
// of their draw hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "scene/scene_tree.h"
#include "scene/stroke_mesh.h"
#include "scene/vector_shapes_2d.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// Holds the two buffers of one mesh build. Three indices make a triangle, so triangles() drops a
// remainder: 7 indices would count as 2.
struct Mesh {
  std::vector<StrokeVertex> vertices;
  std::vector<uint16_t> indices;
  size_t triangles() const { return indices.size() / 3; }
};

// Builds one stroke into fresh buffers, so the counts checked below belong to that stroke alone.
// With the default feather of 0 the mesh has no fringe; a test that wants the band passes a
// feather of its own.
Mesh stroke(const std::vector<Vec2>& points, float width, int32_t joint, int32_t cap, bool closed = false,
            float feather = 0.0f) {
  Mesh m;
  build_line2d_mesh(points, closed, width, joint, cap, feather, false, m.vertices, m.indices);
  return m;
}

// Compares floats exactly, because the builder must take the same path for both meshes, not merely
// a similar one. Index order counts too, while colour and u are ignored. A NaN position makes the
// result false, even for a mesh compared with itself.
bool same_positions(const Mesh& a, const Mesh& b) {
  if (a.vertices.size() != b.vertices.size() || a.indices != b.indices) return false;
  for (size_t i = 0; i < a.vertices.size(); ++i) {
    if (a.vertices[i].x != b.vertices[i].x || a.vertices[i].y != b.vertices[i].y) return false;
  }
  return true;
}

TEST(LineStroke, CapsAndCounts) {
  struct Case {
    int32_t cap;
    size_t vertices;
    size_t triangles;
  };
  // Each round cap is a fan of 9 vertices and 7 triangles.
  const Case cases[] = {{kLineCapButt, 4, 2}, {kLineCapSquare, 4, 2}, {kLineCapRound, 4 + 18, 2 + 14}};
  for (const Case& c : cases) {
    const Mesh m = stroke({{0, 0}, {10, 0}}, 2.0f, kLineJointMiter, c.cap);
    EXPECT_EQ(m.vertices.size(), c.vertices) << c.cap;
    EXPECT_EQ(m.triangles(), c.triangles) << c.cap;
    // Without a feather no vertex belongs to a fringe, so all are fully opaque and keep u at the
    // middle value.
    for (const StrokeVertex& v : m.vertices) {
      EXPECT_EQ(v.u, 0.5f);
      EXPECT_EQ(v.a, 1.0f);
      EXPECT_EQ(v.a2, 1.0f);
    }
  }
  // Square caps reach half the width past both ends.
  const Mesh sq = stroke({{0, 0}, {10, 0}}, 2.0f, kLineJointMiter, kLineCapSquare);
  // Both bounds start far outside the stroke, so the first vertex replaces them.
  float lo = 1e9f, hi = -1e9f;
  for (const StrokeVertex& v : sq.vertices) {
    lo = std::min(lo, v.x);
    hi = std::max(hi, v.x);
  }
  // Width 2 gives a half width of 1, so the line from 0 to 10 covers -1 to 11. The square cap has
  // the same 4 vertices as the butt cap above; its reach comes from moving the end pairs, not from
  // added geometry.
  EXPECT_FLOAT_EQ(lo, -1.0f);
  EXPECT_FLOAT_EQ(hi, 11.0f);
}

TEST(LineStroke, RightAngleMiterSharesItsCornerPair) {
  const Mesh m = stroke({{0, 0}, {10, 0}, {10, 10}}, 2.0f, kLineJointMiter, kLineCapButt);
  // Start pair, the shared corner pair, end pair: no joint triangles.
  ASSERT_EQ(m.vertices.size(), 6u);
  EXPECT_EQ(m.triangles(), 4u);
  // Slots 0 and 1 hold the start pair, so the corner pair is in 2 and 3. The test leaves open
  // which side comes first; only the two positions are fixed.
  const StrokeVertex& a = m.vertices[2];
  const StrokeVertex& b = m.vertices[3];
  // Outer corner (11, -1) and inner corner (9, 1), in either slot.
  const bool up_outer = a.x == 11.0f;
  const StrokeVertex& outer = up_outer ? a : b;
  const StrokeVertex& inner = up_outer ? b : a;
  EXPECT_FLOAT_EQ(outer.x, 11.0f);
  EXPECT_FLOAT_EQ(outer.y, -1.0f);
  EXPECT_FLOAT_EQ(inner.x, 9.0f);
  EXPECT_FLOAT_EQ(inner.y, 1.0f);
}

TEST(LineStroke, SharpTurnMiterBecomesBevel) {
  // The line turns back on itself at an angle of about 3.4 degrees. A true miter would end 1 /
  // sin(1.7 degrees), about 33 units, past the corner, so the builder has to fall back to the
  // bevel.
  const std::vector<Vec2> hairpin{{0, 0}, {100, 0}, {0, 6}};
  const Mesh miter = stroke(hairpin, 2.0f, kLineJointMiter, kLineCapButt);
  const Mesh bevel = stroke(hairpin, 2.0f, kLineJointBevel, kLineCapButt);
  EXPECT_TRUE(same_positions(miter, bevel));
  // The corner lies at x = 100 and half the width is 1, so nothing may pass 101. A spike from an
  // unlimited miter would reach about 133.
  for (const StrokeVertex& v : miter.vertices) EXPECT_LE(v.x, 101.0f + 1e-3f);
  // A gentle turn keeps its miter (fewer vertices than the bevel).
  const std::vector<Vec2> gentle{{0, 0}, {100, 0}, {200, 30}};
  // The turn here is about 17 degrees. The miter shares one corner pair between both segments,
  // where the bevel needs vertices of its own.
  EXPECT_LT(stroke(gentle, 2.0f, kLineJointMiter, kLineCapButt).vertices.size(),
            stroke(gentle, 2.0f, kLineJointBevel, kLineCapButt).vertices.size());
}

TEST(LineStroke, RepeatedPointReusesTheDirection) {
  // The second segment has length zero, and normalising it would divide by zero and spread NaN
  // through the joint and the end pair. The direction of the segment before it has to serve
  // instead.
  const Mesh m = stroke({{0, 0}, {10, 0}, {10, 0}}, 2.0f, kLineJointRound, kLineCapButt);
  // Guards the size() - 2 below, which would wrap around on an empty mesh.
  ASSERT_GE(m.vertices.size(), 4u);
  for (const StrokeVertex& v : m.vertices) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  }
  // A butt cap appends nothing, so the last two vertices are the end pair. They lie 2 apart in y,
  // across a line along x, which shows that the first segment's direction was kept.
  const StrokeVertex& u = m.vertices[m.vertices.size() - 2];
  const StrokeVertex& d = m.vertices[m.vertices.size() - 1];
  EXPECT_FLOAT_EQ(u.x, 10.0f);
  EXPECT_FLOAT_EQ(d.x, 10.0f);
  EXPECT_FLOAT_EQ(std::fabs(u.y - d.y), 2.0f);
}

TEST(LineStroke, ClosedTriangleHasThreeJointsAndNoCaps) {
  const std::vector<Vec2> tri{{0, 0}, {100, 0}, {50, 80}};
  const Mesh bevel = stroke(tri, 4.0f, kLineJointBevel, kLineCapButt, true);
  // Four quads (the first only opens the pair) and one bevel per corner.
  EXPECT_EQ(bevel.vertices.size(), 4u * 2u + 3u);
  EXPECT_EQ(bevel.triangles(), 4u * 2u + 3u);
  // A closed outline has no ends, so the cap mode must not matter. On an open line a round cap
  // would add 9 vertices at each end.
  EXPECT_TRUE(same_positions(bevel, stroke(tri, 4.0f, kLineJointBevel, kLineCapRound, true)));
  // Every corner of a closed round-joint outline gets its arc.
  const Mesh round = stroke(tri, 4.0f, kLineJointRound, kLineCapButt, true);
  // The bevel mesh has 11 vertices, so the round one needs at least 15: more than one extra for
  // each corner on average.
  EXPECT_GT(round.vertices.size(), bevel.vertices.size() + 3u);
}

TEST(LineStroke, NothingForZeroWidthOrOnePoint) {
  EXPECT_TRUE(stroke({{0, 0}, {10, 0}}, 0.0f, kLineJointMiter, kLineCapRound).vertices.empty());
  EXPECT_TRUE(stroke({{0, 0}}, 4.0f, kLineJointMiter, kLineCapRound).vertices.empty());
  // NaN is neither above nor below zero, so a check written as width <= 0 would let it through and
  // fill the mesh with NaN positions.
  EXPECT_TRUE(stroke({{0, 0}, {10, 0}}, std::nanf(""), kLineJointMiter, kLineCapRound).vertices.empty());

  // The same rule through the draw hook: an empty stroke makes no renderer call at all, not a call
  // with an empty mesh. The width goes back to 3 before the second draw, so that only the single
  // point can be the cause.
  testkit::RecordingRenderer r;
  Line2D line("L");
  line.set_points({{0, 0}, {10, 0}});
  line.width = 0.0f;
  line.draw_2d(r);
  line.width = 3.0f;
  line.set_points({{5, 5}});
  line.draw_2d(r);
  EXPECT_TRUE(r.calls.empty());
}

TEST(AaFringe, SquareGetsOneBandOfTransparentVertices) {
  for (bool dark : {false, true}) {
    Polygon2D p("P");
    p.set_points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Mesh m;
    ASSERT_TRUE(p.build_mesh(0.5f, dark, m.vertices, m.indices));
    ASSERT_EQ(m.vertices.size(), 8u);
    // Two triangles fill the square, and each of its four boundary edges gets a band of two more.
    EXPECT_EQ(m.triangles(), 2u + 8u);
    // Fringe vertices are appended after the mesh's own, so they start at index 4 and the fill's
    // indices stay valid.
    for (size_t i = 4; i < 8; ++i) {
      const StrokeVertex& v = m.vertices[i];
      EXPECT_EQ(v.a, 0.0f);
      // The dark flag turns the fringe's colour to black; without it the fringe keeps the white of
      // the fill.
      EXPECT_EQ(v.r, dark ? 0.0f : 1.0f);
      // Corners move out diagonally, the band's edges lie half a unit out.
      const float ox = v.x < 5 ? -0.5f : 10.5f;
      const float oy = v.y < 5 ? -0.5f : 10.5f;
      EXPECT_NEAR(v.x, ox, 1e-4f);
      EXPECT_NEAR(v.y, oy, 1e-4f);
    }
  }
  // A doubled triangle repeats its directed edges: no fringe.
  std::vector<StrokeVertex> v{stroke_vertex({0, 0}), stroke_vertex({1, 0}), stroke_vertex({0, 1})};
  std::vector<uint16_t> idx{0, 1, 2, 0, 1, 2};
  add_aa_fringe(0.5f, false, v, idx);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(idx.size(), 6u);
}

TEST(AaFringe, WeldsTheSeamsOfAStroke) {
  // A straight two-point stroke is one rectangle: one loop of 4 fringe vertices.
  const Mesh m = stroke({{0, 0}, {10, 0}}, 2.0f, kLineJointMiter, kLineCapButt, false, 0.5f);
  EXPECT_EQ(m.vertices.size(), 8u);
  EXPECT_EQ(m.triangles(), 10u);
}

TEST(AaFringe, AWeldedCornerStandsForItsFirstVertexInVertexOrder) {
  // Vertex 0 shares corner (0, 0)'s 1/64 cell and no triangle uses it; the
  // last vertex shares corner (10, 10)'s cell and the first triangle at that
  // corner uses it instead of the corner. The band starts from the first
  // vertex of each cell in vertex order, at that vertex's position.
  Polygon2D p("P");
  p.set_points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Mesh base;
  ASSERT_TRUE(p.build_mesh(0.0f, false, base.vertices, base.indices));
  ASSERT_EQ(base.vertices.size(), 4u);
  // Index 0 is the near duplicate, 1 to 4 are the corners and 5 is the far duplicate. A cell is
  // 1/64, about 0.0156 wide, so an offset of 0.004 stays in the corner's cell.
  std::vector<StrokeVertex> v{stroke_vertex({0.004f, 0.0f})};
  v.insert(v.end(), base.vertices.begin(), base.vertices.end());  // corners are 1 to 4
  v.push_back(stroke_vertex({10.004f, 10.0f}));
  std::vector<uint16_t> idx;
  bool swapped = false;
  // Copies the fill with each index moved up by one for the vertex put in front. Corner (10, 10),
  // index 2 in the base mesh, becomes 5 in the first triangle that uses it and 3 in later ones.
  for (size_t t = 0; t < base.indices.size(); t += 3) {
    bool has_far = false;
    for (size_t k = 0; k < 3; ++k) has_far = has_far || base.indices[t + k] == 2;
    for (size_t k = 0; k < 3; ++k) {
      const uint16_t i = base.indices[t + k];
      idx.push_back(i == 2 && has_far && !swapped ? uint16_t{5} : static_cast<uint16_t>(i + 1));
    }
    swapped = swapped || has_far;
  }
  // Indices from here on are the band's, so the check below can look at them apart from the fill.
  const size_t mesh_indices = idx.size();
  add_aa_fringe(0.5f, false, v, idx);
  ASSERT_EQ(v.size(), 10u);
  std::set<uint16_t> inner;
  for (size_t i = mesh_indices; i < idx.size(); ++i) {
    // Indices 0 to 5 were passed in; 6 to 9 are the new band vertices.
    if (idx[i] < 6) inner.insert(idx[i]);
  }
  // Vertex 0 replaces corner 1 although no triangle uses it, and corner 3 wins over vertex 5
  // although a triangle names 5 first.
  EXPECT_EQ(inner, (std::set<uint16_t>{0, 2, 3, 4}));
  int near_origin = 0;
  for (size_t i = 6; i < 10; ++i) {
    if (v[i].x < 5 && v[i].y < 5) {
      ++near_origin;
      // 0.004 to the right of corner (0, 0)'s own band vertex.
      EXPECT_NEAR(v[i].x, 0.004f - 0.5f, 1e-3f);
      EXPECT_NEAR(v[i].y, -0.5f, 1e-3f);
    }
  }
  EXPECT_EQ(near_origin, 1);
}

TEST(ValidatePoints, Messages) {
  // One list serves both sides of the limit: 2048 points pass and 2049 do not.
  std::vector<Vec2> many(2049, Vec2{1, 1});
  std::vector<Vec2> nan_at_3(5, Vec2{1, 1});
  nan_at_3[3].y = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vec2> inf_at_0(3, Vec2{1, 1});
  inf_at_0[0].x = std::numeric_limits<float>::infinity();
  struct Case {
    // The count is given apart from the list, so a case can pass fewer points than the list holds.
    // With a count of 0 the list is accepted even though the minimum is 3: having no points is not
    // an error.
    const std::vector<Vec2>* points;
    int32_t count;
    int32_t minimum;
    const char* message;
  };
  const std::vector<Vec2> two{{0, 0}, {1, 1}};
  const Case cases[] = {
      {&many, 2049, 3, "too many points: 2049 (max 2048)"},
      {&many, 2048, 3, ""},
      {&nan_at_3, 5, 3, "points[3] is not finite"},
      {&inf_at_0, 3, 2, "points[0] is not finite"},
      {&two, 2, 3, "needs at least 3 points, got 2"},
      {&two, 2, 2, ""},
      {&two, 0, 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_points(c.points->data(), c.count, c.minimum), c.message) << c.count;
  }
  // Fewer than three points leave nothing to triangulate, which counts as success, and a null
  // pointer is fine when the count is 0.
  EXPECT_TRUE(triangulate_to_scratch(nullptr, 0));
  EXPECT_TRUE(triangulate_to_scratch(two.data(), 2));
  // The edges (0, 0)-(10, 10) and (10, 0)-(0, 10) cross at (5, 5), so this ring has no valid
  // triangulation.
  const std::vector<Vec2> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_FALSE(triangulate_to_scratch(bow.data(), 4));
}

TEST(ShapeModes, NamesRoundTrip) {
  for (int32_t m = 0; m < 3; ++m) {
    // Starting at -1 exposes a parser that returns true without writing its result.
    int32_t j = -1, c = -1;
    EXPECT_TRUE(parse_line_joint_mode(line_joint_mode_name(m), j));
    EXPECT_TRUE(parse_line_cap_mode(line_cap_mode_name(m), c));
    EXPECT_EQ(j, m);
    EXPECT_EQ(c, m);
  }
  // 7 is not a mode, so a failed parse that still stored one would show here.
  int32_t out = 7;
  EXPECT_FALSE(parse_line_joint_mode("Miter", out));
  EXPECT_FALSE(parse_line_cap_mode("", out));
  EXPECT_EQ(out, 7);
}

TEST(Polygon2D, BowTieDrawsNothingAndWarnsOncePerPointList) {
  SceneTree tree;
  // The quote in the name tests that the log line escapes it; otherwise the JSON parse below would
  // fail. The tree owns the node and p only borrows it.
  auto* p = static_cast<Polygon2D*>(tree.root()->add_child(std::make_unique<Polygon2D>("Bow\"Tie")));
  const std::vector<Vec2> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  p->set_points(bow);
  testkit::RecordingRenderer r;
  testkit::LogCapture log;
  p->draw_2d(r);
  p->draw_2d(r);
  p->antialiased = true;  // a rebuild that fails again stays quiet
  p->draw_2d(r);
  EXPECT_TRUE(r.calls.empty());
  ASSERT_EQ(log.count("polygon2d.triangulation.failed"), 1);
  const nlohmann::json line = nlohmann::json::parse(log.messages()[0]);
  EXPECT_EQ(line, nlohmann::json::parse(
                      R"({"code":"polygon2d.triangulation.failed","node":"Bow\"Tie","detail":"points describe a )"
                      R"(self-intersecting or degenerate polygon; drawing nothing","fix":"keep the vertex list a )"
                      R"(simple (non-self-intersecting) ring"})"));
  // Setting the points arms the warning again even when the list is equal to the old one.
  p->set_points(bow);
  p->draw_2d(r);
  EXPECT_EQ(log.count("polygon2d.triangulation.failed"), 2);
  // A good list recovers the node. The recorder still holds the earlier draws, so the single name
  // also shows that the bow tie never reached the renderer.
  p->set_points({{0, 0}, {10, 0}, {5, 8}});
  p->draw_2d(r);
  EXPECT_EQ(r.names(), std::vector<std::string>{"draw_colored_mesh"});
}

TEST(Line2D, FringeFollowsScaleBeyondTenPercent) {
  SceneTree tree;
  auto* line = static_cast<Line2D*>(tree.root()->add_child(std::make_unique<Line2D>("L")));
  line->set_points({{0, 0}, {100, 0}, {100, 50}});
  line->antialiased = true;
  line->joint_mode = kLineJointRound;
  line->set_scale({2.0f, 2.0f});
  // At scale 2 a feather of 0.5 local units covers one unit after scaling, so the fringe keeps its
  // width on screen.
  EXPECT_FLOAT_EQ(aa_feather(line->get_global_transform()), 0.5f);
  testkit::RecordingRenderer r;
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 1u);
  const size_t with_fringe = line->vertices().size();
  // 2.1 is 5 percent away from the 2.0 the mesh was built for, so the mesh stays. 2.5 is 25
  // percent away and forces a rebuild.
  line->set_scale({2.1f, 2.1f});
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 1u);
  line->set_scale({2.5f, 2.5f});
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 2u);
  // Plain field writes that change nothing keep the mesh; a real change rebuilds.
  line->color = {1, 0, 0, 1};
  line->width = 3.0f;
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 2u);
  line->width = 4.0f;
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 3u);
  // Writing through the returned reference bypasses set_points, yet the next draw has to notice
  // the edit.
  line->edit_points()[0].x = 1.0f;
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 4u);
  line->antialiased = false;
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 5u);
  EXPECT_LT(line->vertices().size(), with_fringe);
  line->blend_mode = kBlendMultiply;  // no fringe: the blend does not matter
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 5u);
  // Eight draws and five builds: a kept mesh is still submitted on every draw.
  EXPECT_EQ(r.calls.size(), 8u);
}

}  // namespace
}  // namespace game

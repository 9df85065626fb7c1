// Line2D and Polygon2D meshes: stroke topology of joints and caps, the
// anti-aliased fringe, the point checks, and the rebuild and warning rules
// of their draw hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "scene/scene_tree.h"
#include "scene/nodes2d/stroke_mesh.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

struct Mesh {
  std::vector<StrokeVertex> vertices;
  std::vector<uint16_t> indices;
  size_t triangles() const { return indices.size() / 3; }
};

Mesh stroke(const std::vector<Vec2>& points, float width, int32_t joint, int32_t cap, bool closed = false,
            float feather = 0.0f) {
  Mesh m;
  build_line2d_mesh(points, closed, width, joint, cap, feather, false, m.vertices, m.indices);
  return m;
}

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
    for (const StrokeVertex& v : m.vertices) {
      EXPECT_EQ(v.u, 0.5f);
      EXPECT_EQ(v.a, 1.0f);
      EXPECT_EQ(v.a2, 1.0f);
    }
  }
  // Square caps reach half the width past both ends.
  const Mesh sq = stroke({{0, 0}, {10, 0}}, 2.0f, kLineJointMiter, kLineCapSquare);
  float lo = 1e9f, hi = -1e9f;
  for (const StrokeVertex& v : sq.vertices) {
    lo = std::min(lo, v.x);
    hi = std::max(hi, v.x);
  }
  EXPECT_FLOAT_EQ(lo, -1.0f);
  EXPECT_FLOAT_EQ(hi, 11.0f);
}

TEST(LineStroke, RightAngleMiterSharesItsCornerPair) {
  const Mesh m = stroke({{0, 0}, {10, 0}, {10, 10}}, 2.0f, kLineJointMiter, kLineCapButt);
  // Start pair, the shared corner pair, end pair: no joint triangles.
  ASSERT_EQ(m.vertices.size(), 6u);
  EXPECT_EQ(m.triangles(), 4u);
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
  const std::vector<Vec2> hairpin{{0, 0}, {100, 0}, {0, 6}};
  const Mesh miter = stroke(hairpin, 2.0f, kLineJointMiter, kLineCapButt);
  const Mesh bevel = stroke(hairpin, 2.0f, kLineJointBevel, kLineCapButt);
  EXPECT_TRUE(same_positions(miter, bevel));
  for (const StrokeVertex& v : miter.vertices) EXPECT_LE(v.x, 101.0f + 1e-3f);
  // A gentle turn keeps its miter (fewer vertices than the bevel).
  const std::vector<Vec2> gentle{{0, 0}, {100, 0}, {200, 30}};
  EXPECT_LT(stroke(gentle, 2.0f, kLineJointMiter, kLineCapButt).vertices.size(),
            stroke(gentle, 2.0f, kLineJointBevel, kLineCapButt).vertices.size());
}

TEST(LineStroke, RoundJointsArcAtHalfTheWidthInWholeSteps) {
  // A turn of phi at (100, 0), either way. The joint adds h = the whole
  // number of pi/8 steps in the turn: a copy of the outer corner it starts
  // from, h - 1 points pi/8 apart, then the next segment's outer corner, all
  // on the outer side, half the width from the joint point.
  const float hw = 5.0f;
  const float kStep = 3.14159265f / 8.0f;
  auto chord = [hw](float angle) { return 2.0f * hw * std::sin(angle / 2.0f); };
  for (float phi : {0.3f, 1.0f, 1.6f, 2.5f, 3.0f, -0.3f, -1.0f, -1.6f, -2.5f, -3.0f}) {
    const Vec2 c{100, 0};
    const Vec2 inward = Vec2{std::cos(phi), std::sin(phi)} - Vec2{1, 0};
    const Mesh m = stroke({{0, 0}, c, c + Vec2{std::cos(phi), std::sin(phi)} * 200.0f}, 2 * hw, kLineJointRound,
                          kLineCapButt);
    const int h = static_cast<int>(std::fabs(phi) / kStep);
    // Start pair, the quad into the joint, the joint, the last quad.
    ASSERT_EQ(m.vertices.size(), 4u + static_cast<size_t>(h) + 1u + 2u) << phi;
    auto at = [&m](int i) {
      const StrokeVertex& v = m.vertices[static_cast<size_t>(i)];
      return Vec2{v.x, v.y};
    };
    for (int k = 0; k <= h; ++k) {
      const Vec2 v = at(4 + k);
      EXPECT_NEAR((v - c).length(), hw, 1e-4f) << phi << " vertex " << k;
      EXPECT_LT((v - c).dot(inward), 1e-3f) << phi << " vertex " << k;
    }
    if (h >= 1) {
      // The quad's outer corner is vertex 2 (up) or 3 (down).
      const Vec2 outer = (at(2) - c).dot(inward) < 0.0f ? at(2) : at(3);
      EXPECT_NEAR((at(4) - outer).length(), 0.0f, 1e-4f) << phi;
      for (int k = 1; k < h; ++k) EXPECT_NEAR((at(4 + k) - at(3 + k)).length(), chord(kStep), 1e-4f) << phi;
      const float last = (at(4 + h) - at(3 + h)).length();
      EXPECT_GE(last, chord(kStep) - 1e-4f) << phi;
      EXPECT_LT(last, chord(2 * kStep)) << phi;
    }
  }
}

TEST(LineStroke, RepeatedPointReusesTheDirection) {
  const Mesh m = stroke({{0, 0}, {10, 0}, {10, 0}}, 2.0f, kLineJointRound, kLineCapButt);
  ASSERT_GE(m.vertices.size(), 4u);
  for (const StrokeVertex& v : m.vertices) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  }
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
  EXPECT_TRUE(same_positions(bevel, stroke(tri, 4.0f, kLineJointBevel, kLineCapRound, true)));
  // Every corner of a closed round-joint outline gets its arc.
  const Mesh round = stroke(tri, 4.0f, kLineJointRound, kLineCapButt, true);
  EXPECT_GT(round.vertices.size(), bevel.vertices.size() + 3u);
}

TEST(LineStroke, NothingForZeroWidthOrOnePoint) {
  EXPECT_TRUE(stroke({{0, 0}, {10, 0}}, 0.0f, kLineJointMiter, kLineCapRound).vertices.empty());
  EXPECT_TRUE(stroke({{0, 0}}, 4.0f, kLineJointMiter, kLineCapRound).vertices.empty());
  EXPECT_TRUE(stroke({{0, 0}, {10, 0}}, std::nanf(""), kLineJointMiter, kLineCapRound).vertices.empty());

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
    EXPECT_EQ(m.triangles(), 2u + 8u);
    for (size_t i = 4; i < 8; ++i) {
      const StrokeVertex& v = m.vertices[i];
      EXPECT_EQ(v.a, 0.0f);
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
  std::vector<StrokeVertex> v{stroke_vertex({0.004f, 0.0f})};
  v.insert(v.end(), base.vertices.begin(), base.vertices.end());  // corners are 1 to 4
  v.push_back(stroke_vertex({10.004f, 10.0f}));
  std::vector<uint16_t> idx;
  bool swapped = false;
  for (size_t t = 0; t < base.indices.size(); t += 3) {
    bool has_far = false;
    for (size_t k = 0; k < 3; ++k) has_far = has_far || base.indices[t + k] == 2;
    for (size_t k = 0; k < 3; ++k) {
      const uint16_t i = base.indices[t + k];
      idx.push_back(i == 2 && has_far && !swapped ? uint16_t{5} : static_cast<uint16_t>(i + 1));
    }
    swapped = swapped || has_far;
  }
  const size_t mesh_indices = idx.size();
  add_aa_fringe(0.5f, false, v, idx);
  ASSERT_EQ(v.size(), 10u);
  std::set<uint16_t> inner;
  for (size_t i = mesh_indices; i < idx.size(); ++i) {
    if (idx[i] < 6) inner.insert(idx[i]);
  }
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

// The stroke's outline, found from its triangles without regard to their
// winding: the edges (between 1/64-unit cells) that one triangle alone uses.
struct OutlineEdge {
  Vec2 a, b, third;
};

std::vector<OutlineEdge> outline_of(const std::vector<StrokeVertex>& v, const std::vector<uint16_t>& idx,
                                    size_t index_count) {
  auto cell = [&v](uint16_t i) {
    return std::pair<long long, long long>{std::llround(v[i].x * 64.0), std::llround(v[i].y * 64.0)};
  };
  using Cell = std::pair<long long, long long>;
  std::map<std::pair<Cell, Cell>, std::vector<OutlineEdge>> edges;
  for (size_t t = 0; t + 2 < index_count; t += 3) {
    const uint16_t c[3] = {idx[t], idx[t + 1], idx[t + 2]};
    if (cell(c[0]) == cell(c[1]) || cell(c[1]) == cell(c[2]) || cell(c[0]) == cell(c[2])) continue;
    for (int k = 0; k < 3; ++k) {
      const uint16_t a = c[k], b = c[(k + 1) % 3], o = c[(k + 2) % 3];
      const Cell ca = cell(a), cb = cell(b);
      edges[{std::min(ca, cb), std::max(ca, cb)}].push_back({{v[a].x, v[a].y}, {v[b].x, v[b].y}, {v[o].x, v[o].y}});
    }
  }
  std::vector<OutlineEdge> out;
  for (const auto& [key, uses] : edges) {
    if (uses.size() == 1) out.push_back(uses[0]);
  }
  return out;
}

bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const float d0 = (b - a).cross(p - a);
  const float d1 = (c - b).cross(p - b);
  const float d2 = (a - c).cross(p - c);
  const float eps = 1e-4f;
  return (d0 >= -eps && d1 >= -eps && d2 >= -eps) || (d0 <= eps && d1 <= eps && d2 <= eps);
}

bool covered(Vec2 p, const std::vector<StrokeVertex>& v, const std::vector<uint16_t>& idx, size_t from) {
  for (size_t t = from; t + 2 < idx.size(); t += 3) {
    const StrokeVertex& a = v[idx[t]];
    const StrokeVertex& b = v[idx[t + 1]];
    const StrokeVertex& c = v[idx[t + 2]];
    if (inside_triangle(p, {a.x, a.y}, {b.x, b.y}, {c.x, c.y})) return true;
  }
  return false;
}

// Twice the signed areas of the stroke's own triangles: all must turn the same
// way (zero for the degenerate ones), or the fringe cannot find the outline.
void expect_one_winding(const Mesh& m, const std::string& what) {
  int positive = 0, negative = 0;
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const StrokeVertex& a = m.vertices[m.indices[t]];
    const StrokeVertex& b = m.vertices[m.indices[t + 1]];
    const StrokeVertex& c = m.vertices[m.indices[t + 2]];
    const float area = (Vec2{b.x, b.y} - Vec2{a.x, a.y}).cross(Vec2{c.x, c.y} - Vec2{a.x, a.y});
    if (area > 1e-3f) ++positive;
    if (area < -1e-3f) ++negative;
  }
  EXPECT_TRUE(positive == 0 || negative == 0) << what << ": " << positive << " one way, " << negative << " the other";
}

// The stroke winds one way, and its fringe is one band vertex per outline
// corner (two loops for a closed line) with half a feather out from the
// middle of every outline edge inside the band.
void expect_whole_fringe(const std::vector<Vec2>& points, bool closed, float width, int32_t joint, int32_t cap,
                         const std::string& what) {
  const float feather = 1.0f;
  const Mesh plain = stroke(points, width, joint, cap, closed);
  const Mesh aa = stroke(points, width, joint, cap, closed, feather);
  expect_one_winding(plain, what);
  // The fringe only appends to the stroke.
  ASSERT_GE(aa.vertices.size(), plain.vertices.size()) << what;
  EXPECT_TRUE(std::equal(plain.indices.begin(), plain.indices.end(), aa.indices.begin())) << what;
  const std::vector<OutlineEdge> outline = outline_of(plain.vertices, plain.indices, plain.indices.size());
  ASSERT_GE(outline.size(), 4u) << what;
  EXPECT_EQ(aa.vertices.size() - plain.vertices.size(), outline.size()) << what;
  size_t missed = 0;
  for (const OutlineEdge& e : outline) {
    const Vec2 mid = (e.a + e.b) * 0.5f;
    const Vec2 d = (e.b - e.a).normalized();
    Vec2 out{d.y, -d.x};
    if ((e.third - mid).dot(out) > 0.0f) out = -out;
    if (!covered(mid + out * (feather * 0.5f), aa.vertices, aa.indices, plain.indices.size())) ++missed;
  }
  EXPECT_EQ(missed, 0u) << what << " of " << outline.size() << " outline edges";
}

TEST(AaFringe, StrokesWithBevelAndRoundJointsGetTheirWholeOutline) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool closed;
  };
  const Case cases[] = {
      {"turn to +y", {{0, 0}, {100, 0}, {150, 60}}, false},
      {"turn to -y", {{0, 0}, {100, 0}, {150, -60}}, false},
      {"zigzag", {{0, 0}, {100, 0}, {150, 60}, {250, 40}, {300, 120}}, false},
      {"square loop", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true},
      {"square loop reversed", {{0, 100}, {100, 100}, {100, 0}, {0, 0}}, true},
      {"concave loop", {{0, 0}, {120, 0}, {120, 120}, {60, 40}, {0, 120}}, true},
  };
  for (const Case& c : cases) {
    for (int32_t joint : {kLineJointBevel, kLineJointRound, kLineJointMiter}) {
      for (int32_t cap : {kLineCapButt, kLineCapSquare, kLineCapRound}) {
        if (c.closed && cap != kLineCapButt) continue;
        const std::string what = std::string(c.name) + " joint " + line_joint_mode_name(joint) + " cap " +
                                 line_cap_mode_name(cap);
        expect_whole_fringe(c.points, c.closed, 10.0f, joint, cap, what);
      }
    }
  }
}

TEST(AaFringe, DenseWavesGetTheirWholeOutline) {
  // The benchmark's kind of line: points 5 units apart, width 4, reaching
  // x = 1275. Its nearly straight joints far from the origin once lost their
  // inner corner to rounding, which pinched the outline and left most of the
  // line without a band.
  std::vector<Vec2> wave;
  for (int j = 0; j < 256; ++j) {
    const float x = static_cast<float>(j) * 5.0f;
    wave.push_back({x, 21.0f + 20.0f * std::sin(x * 0.02f + 1.15f)});
  }
  for (int32_t joint : {kLineJointBevel, kLineJointRound, kLineJointMiter}) {
    for (int32_t cap : {kLineCapButt, kLineCapSquare, kLineCapRound}) {
      expect_whole_fringe(wave, false, 4.0f, joint, cap,
                          std::string("wave joint ") + line_joint_mode_name(joint) + " cap " + line_cap_mode_name(cap));
    }
  }
  // The benchmark's own 100 lines over a few frames: one band vertex per
  // outline edge.
  for (int line = 1; line <= 100; ++line) {
    for (int frame : {0, 17, 40}) {
      std::vector<Vec2> p;
      const float phase = static_cast<float>(frame) * 0.05f + static_cast<float>(line) * 0.3f;
      for (int j = 0; j < 256; ++j) {
        const float x = static_cast<float>(j) * 5.0f;
        p.push_back({x, static_cast<float>(line) * 7.0f + 20.0f * std::sin(x * 0.02f + phase)});
      }
      const Mesh plain = stroke(p, 4.0f, kLineJointRound, kLineCapRound);
      const Mesh aa = stroke(p, 4.0f, kLineJointRound, kLineCapRound, false, 1.0f);
      EXPECT_EQ(aa.vertices.size() - plain.vertices.size(),
                outline_of(plain.vertices, plain.indices, plain.indices.size()).size())
          << "line " << line << " frame " << frame;
    }
  }
}

bool same_mesh(const Mesh& a, const Mesh& b) {
  return a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
         std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(StrokeVertex)) == 0;
}

// Builds the stroke with its outline recorded, then the fringe both ways:
// from the outline and by welding the mesh. True when the outline was used;
// the two meshes must then be identical.
bool outline_fringe_matches(const std::vector<Vec2>& points, bool closed, float width, int32_t joint, int32_t cap,
                            float feather, bool dark, const std::string& what) {
  Mesh plain;
  StrokeOutline outline;
  LineStrokeBuilder b;
  b.points = points.data();
  b.count = static_cast<int32_t>(points.size());
  b.closed = closed;
  b.width = width;
  b.joint_mode = joint;
  b.cap_mode = cap;
  b.vertices = &plain.vertices;
  b.indices = &plain.indices;
  b.outline = &outline;
  b.build();
  Mesh welded = plain;
  add_aa_fringe(feather, dark, welded.vertices, welded.indices);
  Mesh traced = plain;
  if (!add_stroke_fringe(outline, feather, dark, traced.vertices, traced.indices)) {
    EXPECT_TRUE(same_mesh(traced, plain)) << what << ": a refused outline adds nothing";
    return false;
  }
  EXPECT_TRUE(same_mesh(traced, welded)) << what << ": " << traced.vertices.size() << " vertices from the outline, "
                                         << welded.vertices.size() << " welded";
  // build_line2d_mesh gives the same mesh.
  const Mesh built = [&] {
    Mesh m;
    build_line2d_mesh(points, closed, width, joint, cap, feather, dark, m.vertices, m.indices);
    return m;
  }();
  EXPECT_TRUE(same_mesh(built, welded)) << what;
  return true;
}

TEST(AaFringe, TheStrokeOutlineGivesTheWeldedMeshsFringe) {
  std::vector<std::pair<std::string, std::vector<Vec2>>> lines = {
      {"straight", {{0, 0}, {10, 0}}},
      {"right angle", {{0, 0}, {100, 0}, {100, 50}}},
      {"sharp zigzag", {{0, 0}, {50, 0}, {0, 3}, {50, 6}, {0, 9}}},
      {"repeated points", {{0, 0}, {10, 0}, {10, 0}, {20, 5}, {20, 5}, {30, 0}}},
      {"reversing", {{0, 0}, {20, 0}, {5, 0}, {25, 0}}},
      {"collinear", {{0, 0}, {10, 0}, {20, 0}, {30, 0.0001f}}},
      {"square", {{0, 0}, {30, 0}, {30, 30}, {0, 30}}},
      {"tiny segments", {{0, 0}, {0.001f, 0.002f}, {40, 1}, {40.001f, 1.0f}, {-5, 20}}},
      {"far away", {{-1000.25f, 400.5f}, {-990, 380}, {-1010.75f, 360.125f}, {-995, 340}}},
      {"crossing itself", {{0, 0}, {40, 0}, {40, 40}, {20, -20}, {0, 40}}},
  };
  // Random walks anywhere within 2000 units: the first half with short and
  // long steps, repeats and hairpin turns, the rest with gentle turns only
  // (the outline describes those).
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int w = 0; w < 40; ++w) {
    const bool wild = w < 20;
    std::vector<Vec2> walk{{next() * 4000.0f - 2000.0f, next() * 4000.0f - 2000.0f}};
    float heading = next() * 6.283f;
    const int count = 2 + static_cast<int>(next() * 60.0f);
    for (int i = 1; i < count; ++i) {
      const float r = next();
      float step = 2.0f + next() * 30.0f;
      if (wild) {
        heading += r < 0.1f ? 3.0f : (next() - 0.5f) * (r < 0.5f ? 0.2f : 2.0f);
        step = r > 0.95f ? 0.0f : (r > 0.8f ? 0.05f : step);
      } else {
        heading += (r - 0.5f) * 0.6f;
      }
      walk.push_back({walk.back().x + step * std::cos(heading), walk.back().y + step * std::sin(heading)});
    }
    lines.push_back({(wild ? "wild walk " : "walk ") + std::to_string(w), walk});
  }
  for (int l = 1; l <= 100; l += 9) {
    std::vector<Vec2> wave;
    for (int j = 0; j < 256; ++j) {
      const float x = static_cast<float>(j) * 5.0f;
      wave.push_back({x, static_cast<float>(l) * 7.0f + 20.0f * std::sin(x * 0.02f + static_cast<float>(l) * 0.3f)});
    }
    lines.push_back({"wave " + std::to_string(l), wave});
  }
  int traced = 0;
  for (const auto& [name, points] : lines) {
    for (int32_t joint : {kLineJointMiter, kLineJointBevel, kLineJointRound}) {
      for (int32_t cap : {kLineCapButt, kLineCapSquare, kLineCapRound}) {
        for (bool closed : {false, true}) {
          for (float width : {4.0f, 0.01f, 13.0f}) {
            const std::string what = name + " joint " + line_joint_mode_name(joint) + " cap " +
                                     line_cap_mode_name(cap) + (closed ? " closed" : "") + " width " +
                                     std::to_string(width);
            const bool used = outline_fringe_matches(points, closed, width, joint, cap, 1.0f, cap == kLineCapSquare, what);
            // A closed line has two outlines: the weld finds them. Open
            // gentle walks and waves are described by their outline.
            if (closed && points.size() > 2) {
              EXPECT_FALSE(used) << what;
            } else if (width > 1.0f && (name.rfind("walk ", 0) == 0 || name.rfind("wave ", 0) == 0)) {
              EXPECT_TRUE(used) << what;
            }
            traced += used;
          }
        }
      }
    }
  }
  EXPECT_GT(traced, 600);
}

TEST(ValidatePoints, Messages) {
  std::vector<Vec2> many(2049, Vec2{1, 1});
  std::vector<Vec2> nan_at_3(5, Vec2{1, 1});
  nan_at_3[3].y = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vec2> inf_at_0(3, Vec2{1, 1});
  inf_at_0[0].x = std::numeric_limits<float>::infinity();
  struct Case {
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
  EXPECT_TRUE(triangulate_to_scratch(nullptr, 0));
  EXPECT_TRUE(triangulate_to_scratch(two.data(), 2));
  const std::vector<Vec2> bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  EXPECT_FALSE(triangulate_to_scratch(bow.data(), 4));
}

TEST(ShapeModes, NamesRoundTrip) {
  for (int32_t m = 0; m < 3; ++m) {
    int32_t j = -1, c = -1;
    EXPECT_TRUE(parse_line_joint_mode(line_joint_mode_name(m), j));
    EXPECT_TRUE(parse_line_cap_mode(line_cap_mode_name(m), c));
    EXPECT_EQ(j, m);
    EXPECT_EQ(c, m);
  }
  int32_t out = 7;
  EXPECT_FALSE(parse_line_joint_mode("Miter", out));
  EXPECT_FALSE(parse_line_cap_mode("", out));
  EXPECT_EQ(out, 7);
}

TEST(Polygon2D, BowTieDrawsNothingAndWarnsOncePerPointList) {
  SceneTree tree;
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
  // The exact line, members in their fixed order, the name escaped.
  EXPECT_EQ(log.messages()[0],
            R"({"code":"polygon2d.triangulation.failed","node":"Bow\"Tie","detail":"points describe a )"
            R"(self-intersecting or degenerate polygon; drawing nothing","fix":"keep the vertex list a )"
            R"(simple (non-self-intersecting) ring"})");
  EXPECT_TRUE(nlohmann::json::accept(log.messages()[0]));
  p->set_points(bow);
  p->draw_2d(r);
  EXPECT_EQ(log.count("polygon2d.triangulation.failed"), 2);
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
  EXPECT_FLOAT_EQ(aa_feather(line->get_global_transform()), 0.5f);
  testkit::RecordingRenderer r;
  line->draw_2d(r);
  EXPECT_EQ(line->rebuild_count(), 1u);
  const size_t with_fringe = line->vertices().size();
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
  EXPECT_EQ(r.calls.size(), 8u);
}

}  // namespace
}  // namespace game

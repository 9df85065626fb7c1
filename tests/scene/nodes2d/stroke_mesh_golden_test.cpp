// The exact meshes of strokes and fringes: every vertex's bytes and every
// index of a table of lines (all joints, caps, open and closed, with and
// without a fringe, sharp, repeated, reversing and half-grid points) and
// polygons are fingerprinted. The mesh builders are tuned for speed; a change
// that moves a single vertex bit or reorders a triangle shows up here.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "scene/nodes2d/stroke_mesh.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

uint64_t fingerprint(const std::vector<StrokeVertex>& vertices, const std::vector<uint16_t>& indices) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      h ^= bytes[i];
      h *= 1099511628211ull;
    }
  };
  const uint64_t counts[2] = {vertices.size(), indices.size()};
  mix(counts, sizeof counts);
  for (const StrokeVertex& v : vertices) {
    const float f[12] = {v.x, v.y, v.u, v.v, v.r, v.g, v.b, v.a, v.r2, v.g2, v.b2, v.a2};
    mix(f, sizeof f);
  }
  mix(indices.data(), indices.size() * sizeof(uint16_t));
  return h;
}

// The benchmark's kind of line: a wave of 256 points.
std::vector<Vec2> wave(int line, int frame) {
  std::vector<Vec2> p;
  for (int j = 0; j < 256; ++j) {
    const float x = static_cast<float>(j) * 5.0f;
    p.push_back({x, static_cast<float>(line) * 7.0f + 20.0f * std::sin(x * 0.02f + static_cast<float>(frame) * 0.05f +
                                                                          static_cast<float>(line) * 0.3f)});
  }
  return p;
}

const std::vector<std::vector<Vec2>>& shapes() {
  static const std::vector<std::vector<Vec2>> all = [] {
    std::vector<std::vector<Vec2>> s;
    s.push_back({{0, 0}, {10, 0}});
    s.push_back({{0, 0}, {100, 0}, {100, 50}});                       // right angle
    s.push_back({{0, 0}, {50, 0}, {0, 3}, {50, 6}, {0, 9}});         // sharp zigzag
    s.push_back({{0, 0}, {10, 0}, {10, 0}, {20, 5}, {20, 5}, {30, 0}});  // repeated points
    s.push_back({{0, 0}, {20, 0}, {5, 0}, {25, 0}});                 // reversing on itself
    s.push_back({{0, 0}, {10, 0}, {20, 0}, {30, 0.0001f}});          // collinear
    s.push_back({{0, 0}, {30, 0}, {30, 30}, {0, 30}});               // square (closed or not)
    s.push_back({{0.0078125f, 0.5078125f}, {10.5f, 0.0078125f}, {20.0078125f, 9.9921875f}, {3.25f, 7.0078125f}});
    s.push_back({{0, 0}, {0.001f, 0.002f}, {40, 1}, {40.001f, 1.0f}, {-5, 20}});  // tiny segments
    s.push_back({{-1000.25f, 400.5f}, {-990, 380}, {-1010.75f, 360.125f}, {-995, 340}});
    s.push_back(wave(3, 17));
    std::vector<Vec2> spiral;
    for (int i = 0; i < 90; ++i) {
      const float a = static_cast<float>(i) * 0.35f;
      const float r = 5.0f + static_cast<float>(i) * 1.5f;
      spiral.push_back({r * std::cos(a), r * std::sin(a)});
    }
    s.push_back(spiral);
    return s;
  }();
  return all;
}

// Fingerprints of every (shape, joint, cap, closed, width, feather, dark)
// combination, in one string so a difference names its cases.
std::string line_fingerprints() {
  std::string out;
  const float widths[] = {4.0f, 1.5f, 13.0f};
  const float feathers[] = {0.0f, 1.0f, 0.37f};
  std::vector<StrokeVertex> vertices;
  std::vector<uint16_t> indices;
  int shape_index = 0;
  for (const std::vector<Vec2>& points : shapes()) {
    uint64_t combined = 1469598103934665603ull;
    for (int32_t joint : {kLineJointMiter, kLineJointBevel, kLineJointRound}) {
      for (int32_t cap : {kLineCapButt, kLineCapSquare, kLineCapRound}) {
        for (bool closed : {false, true}) {
          for (float width : widths) {
            for (float feather : feathers) {
              for (bool dark : {false, true}) {
                if (dark && feather == 0.0f) continue;
                build_line2d_mesh(points, closed, width, joint, cap, feather, dark, vertices, indices);
                combined = (combined ^ fingerprint(vertices, indices)) * 1099511628211ull;
              }
            }
          }
        }
      }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "shape %d: %016" PRIx64 "\n", shape_index++, combined);
    out += buf;
  }
  return out;
}

TEST(StrokeMeshGolden, LinesKeepTheirExactMeshes) {
  // Shapes 2, 3 and 8 to 11 changed when joint triangles on the down side
  // took the quads' winding: the stroke's vertex bytes stayed identical,
  // their index order changed, and their bevel and round joints now get the
  // fringe (it was abandoned on them before).
  // Shapes 1 to 3 and 7 to 11 changed again when the inner corner was
  // computed relative to the joint point: corners moved by float rounding
  // (at most 6.1e-5, one step of a float near 1000), and the wave's nearly
  // straight joints that had lost their corner to rounding took it (each
  // vertex of the old and new meshes lies within 1.1e-4 of the other mesh).
  // Shapes 1 to 11 changed again when round joints turned their start point
  // by whole steps and ended on the next segment's corner instead of taking
  // cosines and sines of atan2 angles: the same vertices and triangles, each
  // vertex moved by float rounding (at most 1.2e-4, two steps near 1000).
  const std::string expected =
      "shape 0: e28a37c048f7bb03\n"
      "shape 1: 9b1b3ad48cf57fef\n"
      "shape 2: fb3feea0c354dae9\n"
      "shape 3: d54b176eb66afb26\n"
      "shape 4: 991e74d2943e2af3\n"
      "shape 5: 6cab9dbf8a7973a4\n"
      "shape 6: 8ea24e56095c7a9c\n"
      "shape 7: fb23949d66c4005a\n"
      "shape 8: d97ff96b658da35b\n"
      "shape 9: f5d51ce44f135f55\n"
      "shape 10: eae1810ddd1ceaf3\n"
      "shape 11: 39af93bbe1c80713\n";
  EXPECT_EQ(line_fingerprints(), expected);
}

TEST(StrokeMeshGolden, PolygonFringesKeepTheirExactMeshes) {
  const std::vector<std::vector<Vec2>> rings = {
      {{0, 0}, {30, 0}, {30, 30}, {0, 30}},
      {{0, 0}, {40, 0}, {40, 40}, {20, 10}, {0, 40}},  // concave
      {{0.0078125f, 0.5078125f}, {10.5f, 0.0078125f}, {20.0078125f, 9.9921875f}, {3.25f, 7.0078125f}},
  };
  std::string out;
  int index = 0;
  for (const auto& ring : rings) {
    Polygon2D p("P");
    p.set_points(ring);
    uint64_t combined = 1469598103934665603ull;
    for (float feather : {0.0f, 1.0f, 0.25f}) {
      for (bool dark : {false, true}) {
        std::vector<StrokeVertex> vertices;
        std::vector<uint16_t> indices;
        ASSERT_TRUE(p.build_mesh(feather, dark, vertices, indices));
        combined = (combined ^ fingerprint(vertices, indices)) * 1099511628211ull;
      }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "ring %d: %016" PRIx64 "\n", index++, combined);
    out += buf;
  }
  const std::string expected =
      "ring 0: d696b5aa4008456d\n"
      "ring 1: 060d476b80473195\n"
      "ring 2: df741eb4a0a1bd39\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace game

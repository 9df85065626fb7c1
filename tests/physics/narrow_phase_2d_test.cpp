// The exact shape tests between circles and rectangles: contact manifolds,
// ray hits and sweeps, with the edge cases a solver relies on.
#include "physics/narrow_phase_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace game {
namespace {

// The expected values are floats, some rounded from square roots, so they are compared within this
// distance and not for equality.
constexpr float kEps = 1e-4f;

BodyShape2D circle(float r) {
  BodyShape2D s;
  s.kind = kShapeCircle2D;
  s.radius = r;
  return s;
}

// Width and height are full sizes: rect(10, 10) reaches 5 from its centre, which most numbers in
// the tables below build on.
BodyShape2D rect(float w, float h) {
  BodyShape2D s;
  s.kind = kShapeRectangle2D;
  s.size = {w, h};
  return s;
}

void expect_vec(Vec2 got, Vec2 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, kEps) << what;
  EXPECT_NEAR(got.y, want.y, kEps) << what;
}

TEST(ShapeContact2D, Cases) {
  struct Case {
    const char* name;
    BodyShape2D a;
    Vec2 ca;
    float aa;
    BodyShape2D b;
    Vec2 cb;
    float ab;
    bool touching;
    // The normal points from b towards a, the way a has to move to come free. Swapping circle and
    // rectangle therefore flips it.
    Vec2 normal;
    // The depth is how far a must move along the normal. A circle of radius 1 centred 1 inside the
    // face at y = -5 needs 1 to bring its centre to the face and 1 more for its radius, so 2.
    float depth;
    // For overlapping circles the point lies on b's edge: 3 from the origin along +x. For
    // side-by-side squares it lies on b's face, halfway along the shared stretch: at offset (-8,
    // 1) they share y from -4 to 5, which gives 0.5. With a circle's centre inside a rectangle it
    // is that centre.
    Vec2 point;
  };
  // Touching is strict here: radii 2 and 3 at a distance of exactly 5 do not touch. The sweep
  // table further down takes the same placement as a hit at time 0.
  const std::vector<Case> cases = {
      {"circles exactly r1 + r2 apart do not touch", circle(2), {5, 0}, 0, circle(3), {0, 0}, 0, false, {}, 0, {}},
      {"circles overlapping", circle(2), {4, 0}, 0, circle(3), {0, 0}, 0, true, {1, 0}, 1, {3, 0}},
      {"circles with one centre", circle(2), {1, 1}, 0, circle(3), {1, 1}, 0, true, {0, 1}, 5, {1, 4}},
      {"circle centre inside near the -y face", circle(1), {0, -4}, 0, rect(20, 10), {0, 0}, 0, true, {0, -1}, 2,
       {0, -4}},
      {"circle centre at the box centre takes +x", circle(1), {0, 0}, 0, rect(10, 10), {0, 0}, 0, true, {1, 0}, 6,
       {0, 0}},
      {"circle outside a corner", circle(2), {6, 6}, 0, rect(10, 10), {0, 0}, 0, true,
       {0.70710677f, 0.70710677f}, 2 - std::sqrt(2.0f), {5, 5}},
      {"circle off a face does not touch", circle(1), {7, 0}, 0, rect(10, 10), {0, 0}, 0, false, {}, 0, {}},
      {"rectangle against circle negates the normal", rect(10, 10), {0, 0}, 0, circle(1), {5.5f, 0}, 0, true,
       {-1, 0}, 0.5f, {5, 0}},
      {"squares side by side overlapping by 2", rect(10, 10), {8, 0}, 0, rect(10, 10), {0, 0}, 0, true, {1, 0}, 2,
       {5, 0}},
      {"squares the other way", rect(10, 10), {-8, 1}, 0, rect(10, 10), {0, 0}, 0, true, {-1, 0}, 2, {-5, 0.5f}},
      {"equal overlaps on both axes keep the first axis", rect(10, 10), {8, 8}, 0, rect(10, 10), {0, 0}, 0, true,
       {1, 0}, 2, {5, 4}},
      {"rotated box by its corner", rect(10, 10), {0, 11}, 0.78539816f, rect(10, 10), {0, 0}, 0, true, {0, 1},
       1.0710678f, {0, 5}},
      {"negative sizes count by magnitude", rect(-10, -10), {8, 0}, 0, rect(10, 10), {0, 0}, 0, true, {1, 0}, 2,
       {5, 0}},
      {"negative radius counts by magnitude", circle(-2), {4, 0}, 0, circle(3), {0, 0}, 0, true, {1, 0}, 1, {3, 0}},
      {"a NaN radius touches nothing", circle(std::nanf("")), {0, 0}, 0, circle(3), {0, 0}, 0, false, {}, 0, {}},
      {"a NaN size touches nothing", rect(std::nanf(""), 2), {0, 0}, 0, rect(10, 10), {0, 0}, 0, false, {}, 0, {}},
  };
  for (const Case& c : cases) {
    const ContactManifold2D m = shape_contact_2d(c.a, c.ca, c.aa, c.b, c.cb, c.ab);
    ASSERT_EQ(m.touching, c.touching) << c.name;
    if (!c.touching) {
      // A miss has to leave the depth at 0; its normal and point are not checked.
      EXPECT_EQ(m.depth, 0.0f) << c.name;
      continue;
    }
    expect_vec(m.normal, c.normal, std::string(c.name) + " normal");
    EXPECT_NEAR(m.depth, c.depth, kEps) << c.name;
    expect_vec(m.point, c.point, std::string(c.name) + " point");
  }
}

TEST(RayShape2D, Cases) {
  struct Case {
    const char* name;
    Vec2 origin;
    Vec2 dir;
    // The ray ends at this distance. The box face 15 away is missed with a length of 10 and found
    // with 100.
    float max;
    BodyShape2D shape;
    Vec2 centre;
    float angle;
    bool hit;
    // A ray that starts inside a shape hits at once, with distance 0 and its own origin as the
    // point.
    float distance;
    Vec2 point;
    // From inside there is no entry face, so the normal points back against the ray: (0, -1) for a
    // ray going (0, 1).
    Vec2 normal;
  };
  const std::vector<Case> cases = {
      {"along +x into a box from the left", {-20, 0}, {1, 0}, 100, rect(10, 10), {0, 0}, 0, true, 15, {-5, 0},
       {-1, 0}},
      {"from inside a box", {1, 1}, {1, 0}, 100, rect(10, 10), {0, 0}, 0, true, 0, {1, 1}, {-1, 0}},
      {"beside a box, parallel", {-20, 6}, {1, 0}, 100, rect(10, 10), {0, 0}, 0, false, 0, {}, {}},
      {"too short for the box", {-20, 0}, {1, 0}, 10, rect(10, 10), {0, 0}, 0, false, 0, {}, {}},
      {"down into a circle", {0, -10}, {0, 1}, 100, circle(2), {0, 0}, 0, true, 8, {0, -2}, {0, -1}},
      {"from inside a circle", {0.5f, 0}, {0, 1}, 100, circle(2), {0, 0}, 0, true, 0, {0.5f, 0}, {0, -1}},
      {"a circle beyond the ray's length", {-10, 0}, {1, 0}, 5, circle(2), {0, 0}, 0, false, 0, {}, {}},
      {"off the circle's centre line", {-10, 1}, {1, 0}, 100, circle(2), {0, 0}, 0, true, 10 - std::sqrt(3.0f),
       {-std::sqrt(3.0f), 1}, {-std::sqrt(3.0f) / 2, 0.5f}},
      {"past a circle", {-10, 5}, {1, 0}, 100, circle(2), {0, 0}, 0, false, 0, {}, {}},
      {"a rotated box", {-20, 0}, {1, 0}, 100, rect(10, 10), {0, 0}, 0.78539816f, true, 20 - 7.0710678f,
       {-7.0710678f, 0}, {-0.70710677f, -0.70710677f}},
  };
  for (const Case& c : cases) {
    const RayShapeHit2D h = ray_shape_2d(c.origin, c.dir, c.max, c.shape, c.centre, c.angle);
    ASSERT_EQ(h.hit, c.hit) << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(h.distance, c.distance, kEps) << c.name;
    expect_vec(h.point, c.point, std::string(c.name) + " point");
    if (std::string(c.name) == "a rotated box") {
      // Either face of the corner is a fair entering axis; it is one of them.
      EXPECT_NEAR(std::fabs(h.normal.x), 0.70710677f, kEps) << c.name;
      continue;
    }
    expect_vec(h.normal, c.normal, std::string(c.name) + " normal");
  }
}

TEST(SweepShape2D, Cases) {
  struct Case {
    const char* name;
    BodyShape2D a;
    Vec2 ca;
    Vec2 motion;
    BodyShape2D b;
    Vec2 cb;
    bool hit;
    // The time is a fraction of the motion, not a distance: centres 10 apart that meet at 2 have
    // covered 8 of 10, so 0.8. A miss gives 1.
    float time;
    // A moving shape that hits stops 0.001 of its motion short of contact: the box falling 20
    // meets at 0.5 and rests after 0.499 * 20 = 9.98. Shapes that start overlapping are first
    // pushed out along the normal, as the circle from x = 4 to 5.
    Vec2 rest;
    // The normal again points from b towards a. When two axes are entered at the same moment, as
    // corner to corner, the first axis gives it.
    Vec2 normal;
  };
  // A starting overlap does not always stop the motion. The box resting at y = -9.5 is lifted to
  // -10 and then slides its full 5 at time 1, and a sink of 0.005 over the slide is let through. A
  // sink of 1 stops it at time 0.
  const std::vector<Case> cases = {
      {"circles starting exactly in touch", circle(2), {5, 0}, {-1, 0}, circle(3), {0, 0}, true, 0, {5, 0}, {1, 0}},
      {"circles starting inside are pushed out", circle(2), {4, 0}, {0, 0}, circle(3), {0, 0}, true, 0, {5, 0},
       {1, 0}},
      {"circle flies into a circle", circle(1), {10, 0}, {-10, 0}, circle(1), {0, 0}, true, 0.8f, {10 - 7.99f, 0},
       {1, 0}},
      {"circle misses", circle(1), {10, 5}, {-10, 0}, circle(1), {0, 0}, false, 1, {}, {}},
      {"circle too slow to reach", circle(1), {10, 0}, {-1, 0}, circle(1), {0, 0}, false, 1, {}, {}},
      {"circle onto a box face", circle(1), {0, -10}, {0, 10}, rect(10, 10), {0, 0}, true, 0.4f, {0, -10 + 3.99f},
       {0, -1}},
      {"circle at a corner, diagonally", circle(1), {10, 10}, {-10, -10}, rect(10, 10), {0, 0}, true,
       (5 - 1 / std::sqrt(2.0f)) / 10.0f, {10 - 10 * ((5 - 1 / std::sqrt(2.0f)) / 10.0f - 0.001f),
                                           10 - 10 * ((5 - 1 / std::sqrt(2.0f)) / 10.0f - 0.001f)},
       {0.70710677f, 0.70710677f}},
      {"circle reaching a face at the very end of its motion", circle(1), {0, -10}, {0, 4}, rect(10, 10), {0, 0},
       true, 1, {0, -10 + 3.996f}, {0, -1}},
      {"circle grazing a corner along the grown face", circle(1), {-10, 6}, {20, 0}, rect(10, 10), {0, 0}, true,
       0.25f, {-10 + 20 * 0.249f, 6}, {0, 1}},
      {"box onto a circle", rect(2, 2), {0, -10}, {0, 10}, circle(1), {0, 0}, true, 0.8f, {0, -10 + 7.99f},
       {0, -1}},
      {"box falling onto a box", rect(10, 10), {0, -20}, {0, 20}, rect(20, 10), {0, 0}, true, 0.5f,
       {0, -20 + 9.98f}, {0, -1}},
      {"box resting on a wall moving along it", rect(10, 10), {0, -9.5f}, {5, 0}, rect(20, 10), {0, 0}, true, 1,
       {5, -10}, {0, -1}},
      {"box moving into an overlap", rect(10, 10), {0, -9.5f}, {0, 1}, rect(20, 10), {0, 0}, true, 0, {0, -10},
       {0, -1}},
      {"box sliding along a wall with a sink below the tolerance", rect(10, 10), {0, -9.5f}, {100, 0.005f},
       rect(20, 10), {0, 0}, true, 1, {100, -9.995f}, {0, -1}},
      {"box leaving a face it touches exactly", rect(10, 10), {0, -10}, {0, -5}, rect(20, 10), {0, 0}, false, 1,
       {}, {}},
      {"corner to corner keeps the first axis", rect(10, 10), {-20, -20}, {20, 20}, rect(10, 10), {0, 0}, true, 0.5f,
       {-20 + 20 * 0.499f, -20 + 20 * 0.499f}, {-1, 0}},
      {"box passing by", rect(10, 10), {20, -20}, {0, 40}, rect(10, 10), {0, 0}, false, 1, {}, {}},
  };
  for (const Case& c : cases) {
    // Both angles are 0, so this table sweeps unrotated shapes only.
    const ShapeCastHit2D h = sweep_shape_2d(c.a, c.ca, 0, c.motion, c.b, c.cb, 0);
    ASSERT_EQ(h.hit, c.hit) << c.name;
    if (!c.hit) {
      // The full motion is free on a miss, so a caller can scale the motion by the time without
      // asking about the hit first.
      EXPECT_EQ(h.time, 1.0f) << c.name;
      continue;
    }
    EXPECT_NEAR(h.time, c.time, kEps) << c.name;
    // The rest position is checked apart from the time because it cannot be derived from it alone:
    // the push out of an overlap and the small gap both enter into it.
    expect_vec(h.resting_position, c.rest, std::string(c.name) + " rest");
    expect_vec(h.normal, c.normal, std::string(c.name) + " normal");
  }
}

}  // namespace
}  // namespace game

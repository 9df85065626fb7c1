// Ray casts against the 3D world as nodes and scripts use them: segments
// that cannot hit, rays from inside a box, layers, masks and exclusions,
// bodies against areas, and normals that face the start.
#include <gtest/gtest.h>

#include "world_3d_fixture.h"

namespace game {
namespace {

using namespace test3d;

// The segment is 10 long and runs straight down from y = 5 to y = -5, so it crosses y = 0 halfway.
// Fields other than the two ends keep the defaults of RayQuery3D, and the tests lean on these:
// bodies are looked at, areas are not until a test switches them on.
RayQuery3D down_through(double x, double z) {
  RayQuery3D q;
  q.from = {x, 5, z};
  q.to = {x, -5, z};
  return q;
}

TEST(RayCast3D, SegmentsThatCannotHitReportNothing) {
  PhysicsServer3D empty;
  EXPECT_FALSE(empty.cast_ray(down_through(0, 0)).hit) << "no Bullet world";
  PhysicsServer3D w;
  add_floor(w);
  // Both ends at (0, 5, 0) leave a ray without length or direction, which counts as a miss.
  RayQuery3D same = down_through(0, 0);
  same.to = same.from;
  EXPECT_FALSE(w.cast_ray(same).hit);
  RayQuery3D neither = down_through(0, 0);
  neither.collide_with_bodies = false;
  neither.collide_with_areas = false;
  EXPECT_FALSE(w.cast_ray(neither).hit);
  // The untouched query hits the same floor, so the misses above come from the changed query and
  // not from a world with nothing in it.
  EXPECT_TRUE(w.cast_ray(down_through(0, 0)).hit);
}

TEST(RayCast3D, HitPointDistanceAndNormalFacingTheStart) {
  PhysicsServer3D w;
  // The box is given by full edge lengths: 2 on each axis about the origin puts its faces at -1
  // and 1, where the cases expect their points.
  const uint32_t box = add_body(w, Kind::Static, BodyShape3D::box({2, 2, 2}), {0, 0, 0});
  const struct {
    Vec3d from, to, point, normal;
  } cases[] = {
      {{0, 5, 0}, {0, -5, 0}, {0, 1, 0}, {0, 1, 0}},
      {{-4, 0.5, 0.2}, {4, 0.5, 0.2}, {-1, 0.5, 0.2}, {-1, 0, 0}},
      {{0.3, 0.1, 3}, {0.3, 0.1, -1}, {0.3, 0.1, 1}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    RayQuery3D q;
    q.from = c.from;
    q.to = c.to;
    const RayHit3D hit = w.cast_ray(q);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.collider, box);
    EXPECT_EQ(hit.shape, 0);
    EXPECT_NEAR((hit.point - c.point).length(), 0.0, 1e-4);
    EXPECT_NEAR((hit.normal - c.normal).length(), 0.0, 1e-4);
    // Distance is a length from the start, not a fraction of the segment: the first case goes from
    // y = 5 to y = 1 and expects 4, although its segment is 10 long.
    EXPECT_NEAR(hit.distance, static_cast<float>((c.point - c.from).length()), 1e-4f);
  }
}

TEST(RayCast3D, ARayLeavingABoxFromInsideDoesNotHitIt) {
  PhysicsServer3D w;
  add_body(w, Kind::Static, BodyShape3D::box({2, 2, 2}), {0, 0, 0});
  const uint32_t hull =
      add_body(w, Kind::Static, BodyShape3D::convex_hull(make_convex_shape_3d(cube_points(1))), {10, 0, 0});
  RayQuery3D out;
  out.from = {0, 0, 0};
  out.to = {0, 5, 0};
  EXPECT_FALSE(w.cast_ray(out).hit);
  // From inside the box onwards to the hull: the box is passed over, the hull hit.
  out.to = {20, 0, 0};
  const RayHit3D hit = w.cast_ray(out);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.collider, hull);
  EXPECT_NEAR(hit.point.x, 9.0, 1e-3);
  // Only the start matters for the inside rule. This segment ends at the box's centre but starts
  // outside, so it does hit.
  RayQuery3D in;
  in.from = {0, 5, 0};
  in.to = {0, 0, 0};
  EXPECT_TRUE(w.cast_ray(in).hit);
}

TEST(RayCast3D, LayersMasksAndExclusions) {
  PhysicsServer3D w;
  const uint32_t floor = add_floor(w);
  const uint32_t box = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {0, 2, 0});
  // A body is seen only if its layer shares a bit with the query's mask and the query's layer
  // shares one with its mask. In the fourth case the box's layer 1 is in the query's mask, but its
  // mask 2 and the query's layer 1 share nothing, so the ray goes on to the floor.
  const struct {
    const char* name;
    uint32_t box_layer, box_mask, query_layer, query_mask;
    std::vector<uint32_t> exclude;
    uint32_t expected;
  } cases[] = {
      {"box first", 1, 1, 1, 1, {}, box},
      {"box mask 0", 1, 0, ~0u, ~0u, {}, floor},
      {"box layer unseen", 2, 1, 1, 1, {}, floor},
      {"query layer unseen by box", 1, 2, 1, ~0u, {}, floor},
      {"box excluded", 1, 1, 1, 1, {box}, floor},
      {"unknown id ignored", 1, 1, 1, 1, {999}, box},
      {"both excluded", 1, 1, 1, 1, {floor, box}, 0},
  };
  for (const auto& c : cases) {
    // One world serves all cases, so the box's layers are set anew each time and no case depends
    // on the one before.
    w.set_body_layers(box, c.box_layer, c.box_mask);
    RayQuery3D q = down_through(0.1, 0.1);
    q.collision_layer = c.query_layer;
    q.collision_mask = c.query_mask;
    q.exclude = c.exclude;
    const RayHit3D hit = w.cast_ray(q);
    // A miss is turned into 0, which is what the last case expects with both bodies excluded.
    EXPECT_EQ(hit.hit ? hit.collider : 0u, c.expected) << c.name;
  }
  // The simple form: layer in the low half, mask in the high half, one exclusion.
  w.set_body_layers(box, 1, 1);
  EXPECT_EQ(w.cast_ray_simple({0, 5, 0}, {0, -5, 0}, 0x00000001'00000001ull, 0).collider, box);
  EXPECT_EQ(w.cast_ray_simple({0, 5, 0}, {0, -5, 0}, 0x00000001'00000001ull, box).collider, floor);
  // The mask is now 2, and neither the box nor the floor is on that layer, so the ray passes both.
  EXPECT_FALSE(w.cast_ray_simple({0, 5, 0}, {0, -5, 0}, 0x00000002'00000001ull, 0).hit);
}

TEST(RayCast3D, AreasAreHitOnlyWhenAskedAndLoseTiesToBodies) {
  PhysicsServer3D w;
  const uint32_t area = add_body(w, Kind::Area, BodyShape3D::box({2, 2, 2}), {0, 2, 0});
  // The sphere's place is relative to the area: 2 + 1.5 puts its centre at y = 3.5 and its top at
  // 4, above the box's top at 3. Added second, it has shape index 1.
  w.add_body_shape(area, BodyShape3D::sphere(0.5f), at({0, 1.5, 0}));
  const uint32_t floor = add_floor(w);
  RayQuery3D q = down_through(0, 0);
  EXPECT_EQ(w.cast_ray(q).collider, floor);
  q.collide_with_areas = true;
  RayHit3D hit = w.cast_ray(q);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.collider, area);
  EXPECT_EQ(hit.shape, 1) << "the sphere on top is met first";
  EXPECT_NEAR(hit.point.y, 4.0, 1e-3);
  EXPECT_NEAR(hit.normal.y, 1.0, 1e-3);
  // Areas answer to the layer rule both ways, as bodies do.
  w.set_body_layers(area, 1, 0);
  EXPECT_EQ(w.cast_ray(q).collider, floor) << "the area's mask does not see the query";
  w.set_body_layers(area, 1, 1);
  ASSERT_EQ(w.cast_ray(q).collider, area);
  q.collide_with_bodies = false;
  q.from = {0.1, 2, 0};  // inside the area's box: only the floor's side is left, and it is no area
  EXPECT_FALSE(w.cast_ray(q).hit);
  // Bodies are still switched off from the step above, so with the area excluded nothing is left
  // to hit, even from outside.
  q.exclude = {area};
  q.from = {0, 5, 0};
  EXPECT_FALSE(w.cast_ray(q).hit);

  // A box body and an area box with the same top: the body is reported.
  PhysicsServer3D tie;
  // The area is added before the body, so a tie settled in favour of whichever came first would
  // report the area and fail the test.
  add_body(tie, Kind::Area, BodyShape3D::box({1, 1, 1}), {0, 0, 0});
  const uint32_t body = add_body(tie, Kind::Static, BodyShape3D::box({1, 1, 1}), {0, 0, 0});
  RayQuery3D both = down_through(0.1, 0.1);
  both.collide_with_areas = true;
  EXPECT_EQ(tie.cast_ray(both).collider, body);
}

TEST(RayCast3D, OneBodyAloneWhateverItsLayers) {
  PhysicsServer3D w;
  add_floor(w);
  // The box's top is at -3 + 0.5 = -2.5, below the floor, so a cast through the whole world would
  // meet the floor first.
  const uint32_t box = add_body(w, Kind::Static, BodyShape3D::box({1, 1, 1}), {0, -3, 0});
  // With layer and mask both 0 the box shares no bit with any query, yet the cast at one body must
  // still find it.
  w.set_body_layers(box, 0, 0);
  const RayHit3D hit = w.cast_ray_body(box, {0, 5, 0}, {0, -5, 0});
  ASSERT_TRUE(hit.hit) << "the floor above it is not looked at";
  EXPECT_NEAR(hit.point.y, -2.5, 1e-4);
  EXPECT_FALSE(w.cast_ray_body(box, {0, 5, 0}, {0, 5, 0}).hit);
  // An id that no body has gives a plain miss, like the segment without length above.
  EXPECT_FALSE(w.cast_ray_body(999, {0, 5, 0}, {0, -5, 0}).hit);
  const uint32_t bare = w.create_body(Kind::Static);
  EXPECT_FALSE(w.cast_ray_body(bare, {0, 5, 0}, {0, -5, 0}).hit) << "no shape, no Bullet body";
}

}  // namespace
}  // namespace game

// The contact maths of the spring-bone colliders and the shapes they hand
// the step: pushes out of and into spheres and capsules, planes, short
// capsule axes, and node scale never sizing a shape.
#include "scene3d/skeleton/spring_bone_collision_3d.h"

#include <gtest/gtest.h>

#include <numbers>

#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

void expect_near(const Vec3d& a, const Vec3d& b, double eps = 1e-6) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

SpringCollisionShape shape(uint8_t kind, Vec3d a, Vec3d b, float radius, bool inside) {
  SpringCollisionShape s;
  s.kind = kind;
  s.a = a;
  s.b = b;
  s.radius = radius;
  s.inside = inside;
  return s;
}

TEST(SpringCollision, PointsArePushedOutOfOrKeptInsideTheirShapes) {
  const Vec3d o{1.0, 2.0, 3.0};
  const SpringCollisionShape ball = shape(kSpringShapeSphere, o, {}, 0.5f, false);
  const SpringCollisionShape bowl = shape(kSpringShapeSphere, o, {}, 0.5f, true);
  const SpringCollisionShape rod = shape(kSpringShapeCapsule, {0, 0, 0}, {0, 1, 0}, 0.2f, false);
  const SpringCollisionShape tube = shape(kSpringShapeCapsule, {0, 0, 0}, {0, 1, 0}, 0.2f, true);
  const SpringCollisionShape stub = shape(kSpringShapeCapsule, {0, 0, 0}, {0, 0.002, 0}, 0.2f, false);
  const SpringCollisionShape floor = shape(kSpringShapePlane, {0, 1, 0}, {0, 1, 0}, 7.0f, true);
  const SpringCollisionShape odd = shape(9, {}, {}, 1.0f, false);
  const struct {
    const char* name;
    SpringCollisionShape s;
    Vec3d p;
    Vec3d expected;
  } cases[] = {
      {"clear of a sphere", ball, o + Vec3d{0.7, 0, 0}, o + Vec3d{0.7, 0, 0}},
      {"into a sphere: out to R + r", ball, o + Vec3d{0, 0.3, 0}, o + Vec3d{0, 0.6, 0}},
      {"on a sphere's centre: to the centre", ball, o, o},
      {"fully inside an inside sphere", bowl, o + Vec3d{0, 0, 0.3}, o + Vec3d{0, 0, 0.3}},
      {"escaping an inside sphere: back to R - r", bowl, o + Vec3d{0, 0, 2.0}, o + Vec3d{0, 0, 0.4}},
      {"beside a capsule's middle", rod, {0.25, 0.5, 0}, {0.3, 0.5, 0}},
      {"past a capsule's first end", rod, {0, -0.1, 0}, {0, -0.3, 0}},
      {"past a capsule's second end", rod, {0.1, 1.0, 0}, {0.3, 1.0, 0}},
      {"escaping an inside capsule", tube, {1.0, 0.5, 0}, {0.1, 0.5, 0}},
      {"a capsule axis under 3 mm", stub, {0, 0.05, 0}, {0, 0.05, 0}},
      {"behind a plane, far", floor, {2, -40, 1}, {2, 1.1, 1}},
      {"in a plane's margin", floor, {0, 1.05, 0}, {0, 1.1, 0}},
      {"in front of a plane", floor, {0, 1.2, 0}, {0, 1.2, 0}},
      {"an unknown kind", odd, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The contact sums and distances are single precision.
    expect_near(collide_point(c.s, 0.1f, c.p), c.expected, 1e-5);
  }
  // Radius and inside play no part for a plane.
  SpringCollisionShape plain = floor;
  plain.radius = 0.0f;
  plain.inside = false;
  expect_near(collide_point(plain, 0.1f, {2, -40, 1}), {2, 1.1, 1}, 1e-5);
}

class ColliderShapes : public ::testing::Test {
 protected:
  template <class T>
  T* add(const std::string& name, const Vec3d& at, const Vec3d& degrees = {}, const Vec3d& scale = {1, 1, 1}) {
    auto n = std::make_unique<T>(name);
    n->set_position(at);
    n->set_rotation_degrees(degrees);
    n->set_scale(scale);
    return static_cast<T*>(tree.root()->add_child(std::move(n)));
  }
  testkit::LogCapture log;  // colliders under the root report their parent
  SceneTree tree;
};

TEST_F(ColliderShapes, CapsulesRunAlongYAndScaleNeverSizesAShape) {
  for (const Vec3d scale : {Vec3d{1, 1, 1}, Vec3d{3, 0.5, 2}}) {
    SCOPED_TRACE(scale.y);
    auto* cap = add<SpringBoneCollisionCapsule3D>("Cap", {1, 2, 3}, {0, 0, 90}, scale);
    cap->radius = 0.1f;
    cap->height = 0.6f;
    // The centre space: moved by (-1, 0, 0).
    Transform3D b;
    b.origin = Vec3d{-1, 0, 0};
    const SpringCollisionShape s = cap->collide(b);
    EXPECT_EQ(s.kind, kSpringShapeCapsule);
    EXPECT_FLOAT_EQ(s.radius, 0.1f);
    // A quarter turn about Z lays the node's Y along -X.
    expect_near(s.a, Vec3d{-0.2, 2, 3});
    expect_near(s.b, Vec3d{0.2, 2, 3});
    auto* ball = add<SpringBoneCollisionSphere3D>("Ball", {0, 0, 0}, {}, scale);
    ball->radius = 0.5f;
    expect_near(collide_point(ball->collide(Transform3D{}), 0.0f, {0.1, 0, 0}), {0.5, 0, 0});
    tree.root()->remove_child(cap);
    tree.root()->remove_child(ball);
  }
}

TEST_F(ColliderShapes, ACapsuleOfHeightTwiceItsRadiusIsASphere) {
  auto* cap = add<SpringBoneCollisionCapsule3D>("Cap", {0, 1, 0});
  cap->radius = 0.25f;
  cap->height = 0.5f;
  const SpringCollisionShape s = cap->collide(Transform3D{});
  expect_near(s.a, s.b, 0.0);
  const SpringCollisionShape ball = shape(kSpringShapeSphere, {0, 1, 0}, {}, 0.25f, false);
  for (const Vec3d p : {Vec3d{0.1, 1.05, 0}, Vec3d{0, 0.9, 0.05}, Vec3d{0, 2, 0}}) {
    expect_near(collide_point(s, 0.05f, p), collide_point(ball, 0.05f, p));
  }
}

TEST_F(ColliderShapes, APlanesNormalIsItsYAxisTurnedIntoTheCentreSpace) {
  auto* plane = add<SpringBoneCollisionPlane3D>("Ground", {0, 1, 0}, {90, 0, 0}, {1, 4, 1});
  // Centre space turned a quarter about Y and moved.
  Transform3D b;
  b.basis = Basis::from_axis_angle(Vec3d{0, 1, 0}, std::numbers::pi / 2);
  b.origin = Vec3d{0, 0, 5};
  const SpringCollisionShape s = plane->collide(b);
  EXPECT_EQ(s.kind, kSpringShapePlane);
  // The node's Y after 90 degrees about X is world +Z; the centre turns it to +X.
  expect_near(s.b, Vec3d{1, 0, 0});
  expect_near(s.a, b.xform(Vec3d{0, 1, 0}));
  EXPECT_NEAR(s.b.length(), 1.0, 1e-12);
}

}  // namespace
}  // namespace game

// Tweened light values as they land in the node: clamped as the rows say,
// and refused where a kind of light has no such field; tweened bodies carry
// their physics along.
#include "scene3d/scene3d_tween_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/tween_fixture.h"
#include "anim/tween_hooks.h"
#include "physics/physics_server_3d.h"
#include "physics/physics_world_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

TEST(Scene3DTweenHooks, LightValuesAreClampedAndKindsRefuseWhatTheyLack) {
  OmniLight3D omni("O");
  DirectionalLight3D sun("D");
  Node3D plain("N");
  TweenValue v;

  EXPECT_TRUE(write_light_property(omni, 531, TweenValue::color(2, 2, 2, 1)));  // HDR colours stay
  EXPECT_EQ(omni.color.r, 2.0f);
  EXPECT_TRUE(write_light_property(omni, 536, TweenValue::color(2, -1, 0.5f, 0.3f)));
  EXPECT_EQ(omni.shadow_color.r, 1.0f);
  EXPECT_EQ(omni.shadow_color.g, 0.0f);
  EXPECT_EQ(omni.shadow_color.b, 0.5f);
  EXPECT_EQ(omni.shadow_color.a, 1.0f);  // a shadow colour stays opaque
  EXPECT_TRUE(write_light_property(omni, 532, TweenValue::number(-3)));
  EXPECT_EQ(omni.range, 0.0001f);
  EXPECT_TRUE(write_light_property(omni, 530, TweenValue::number(NAN)));
  EXPECT_EQ(omni.energy, 0.0f);
  ASSERT_TRUE(read_light_property(omni, 532, v));
  EXPECT_FLOAT_EQ(static_cast<float>(v.scalar), 0.0001f);

  // A sun has no range or attenuation; a plain node is no light.
  EXPECT_FALSE(write_light_property(sun, 532, TweenValue::number(3)));
  EXPECT_FALSE(read_light_property(sun, 533, v));
  EXPECT_TRUE(write_light_property(sun, 534, TweenValue::number(9)));
  EXPECT_EQ(sun.shadow_blur, 4.0f);
  EXPECT_FALSE(read_light_property(plain, 530, v));
  EXPECT_FALSE(write_light_property(plain, 530, TweenValue::number(1)));
}

class PhysicsBodyTweens : public testing::TweenTreeTest {
 protected:
  void SetUp() override { install_scene3d_tween_hooks(); }
  void TearDown() override {
    set_tween_scene3d_hooks(nullptr, nullptr);
    set_tween_physics_sync_hooks(nullptr, nullptr);
  }
  template <class Body, class Shape>
  Body* add_body(const char* name) {
    auto body = std::make_unique<Body>(name);
    body->add_child(std::make_unique<Shape>("Shape"));
    return static_cast<Body*>(tree->root()->add_child(std::move(body)));
  }
};

// The hooks the engine installs at start-up: a position tween on a static
// body moves its body in the physics world, not only the node.
TEST_F(PhysicsBodyTweens, PositionTweensMoveTheBodiesInThePhysicsWorlds) {
  auto* crate = add_body<StaticBody3D, CollisionShape3D>("Crate");
  auto* floor = add_body<StaticBody2D, CollisionShape2D>("Floor");
  ASSERT_NE(crate->body_id(), 0u);
  ASSERT_NE(floor->body_id(), 0u);
  tweens.start(request(*crate, TweenTargetType::Node3D, "position", TweenValue::vec3(10, 0, 4), 1.0f));
  tweens.start(request(*floor, TweenTargetType::Node2D, "position.x", TweenValue::number(40), 1.0f));
  frame(0.5f);
  const Vec3d moved = tree->physics_server_3d().body_transform(crate->body_id()).origin;
  EXPECT_DOUBLE_EQ(moved.x, 5.0);
  EXPECT_DOUBLE_EQ(moved.z, 2.0);
  EXPECT_EQ(tree->physics_world_2d().body_position(floor->body_id()), (Vec2{20, 0}));
}

}  // namespace
}  // namespace game

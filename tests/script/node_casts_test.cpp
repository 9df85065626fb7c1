// The cast cache of a handle: the first node of a type runs the type tests,
// later ones reuse its offsets. Both must agree with the language's own
// casts, also for classes with a second base (the pointer moves).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_nodes/audio_player.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "script/nodes/node_view.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"

namespace game {
namespace {

// `T` is deduced from the field passed in, so each field is compared with a `dynamic_cast` to its
// own type. The comparison covers both outcomes: null when the node is not a `T`, and otherwise
// the exact address, so a wrong offset fails as surely as a wrong yes or no.
template <class T>
void expect_cast(Node* node, T* got, const std::string& what) {
  EXPECT_EQ(got, dynamic_cast<T*>(node)) << what;
}

// Checks each listed field for one node, including those that should be null. A cast field added
// to `NodeCasts` needs a line here, since nothing else in this test would notice it.
void expect_casts_match(Node* node, const std::string& type) {
  const NodeCasts c = compute_node_casts(node);
  expect_cast(node, c.as_node2d, type + " Node2D");
  expect_cast(node, c.as_sprite2d, type + " Sprite2D");
  expect_cast(node, c.as_animated_sprite2d, type + " AnimatedSprite2D");
  expect_cast(node, c.as_camera2d, type + " Camera2D");
  expect_cast(node, c.as_ui_node, type + " UINode");
  expect_cast(node, c.as_collision_object2d, type + " PhysicsCollisionObject2D");
  expect_cast(node, c.as_area2d, type + " Area2D");
  expect_cast(node, c.as_character_body2d, type + " CharacterBody2D");
  expect_cast(node, c.as_rigid_body2d, type + " RigidBody2D");
  expect_cast(node, c.as_collision_shape2d, type + " CollisionShape2D");
  expect_cast(node, c.as_world_ui, type + " WorldUI");
  expect_cast(node, c.as_audio_source, type + " IAudioSource");
  expect_cast(node, c.as_collision_object3d, type + " PhysicsCollisionObject3D");
  expect_cast(node, c.as_character_body3d, type + " CharacterBody3D");
  expect_cast(node, c.as_rigid_body3d, type + " RigidBody3D");
  expect_cast(node, c.as_area3d, type + " Area3D");
  expect_cast(node, c.as_collision_shape3d, type + " CollisionShape3D");
  expect_cast(node, c.as_ray_cast3d, type + " RayCast3D");
}

// The types without a field of their own, such as Node, Node3D and StaticBody2D, are listed too:
// for them the test shows which casts have to stay null or lead to a base class.
TEST(NodeCasts, EveryTypeCastsAsTheLanguageDoesOnFirstAndLaterNodes) {
  // The makers return `unique_ptr<Node>`, so the concrete type is lost to the compiler and
  // `compute_node_casts` has to find it at run time.
  const std::vector<std::pair<std::string, std::function<std::unique_ptr<Node>()>>> makers = {
      {"Node", [] { return std::make_unique<Node>("n"); }},
      {"Node2D", [] { return std::make_unique<Node2D>("n"); }},
      {"Sprite2D", [] { return std::make_unique<Sprite2D>("n"); }},
      {"AnimatedSprite2D", [] { return std::make_unique<AnimatedSprite2D>("n"); }},
      {"Camera2D", [] { return std::make_unique<Camera2D>("n"); }},
      {"StaticBody2D", [] { return std::make_unique<StaticBody2D>("n"); }},
      {"Area2D", [] { return std::make_unique<Area2D>("n"); }},
      {"CharacterBody2D", [] { return std::make_unique<CharacterBody2D>("n"); }},
      {"RigidBody2D", [] { return std::make_unique<RigidBody2D>("n"); }},
      {"CollisionShape2D", [] { return std::make_unique<CollisionShape2D>("n"); }},
      {"WorldUI", [] { return std::make_unique<WorldUI>("n"); }},
      {"UIImage", [] { return std::make_unique<UIImage>(); }},
      {"AudioPlayer2D", [] { return std::make_unique<AudioPlayer2D>("n"); }},
      {"Node3D", [] { return std::make_unique<Node3D>("n"); }},
      {"StaticBody3D", [] { return std::make_unique<StaticBody3D>("n"); }},
      {"CharacterBody3D", [] { return std::make_unique<CharacterBody3D>("n"); }},
      {"RigidBody3D", [] { return std::make_unique<RigidBody3D>("n"); }},
      {"Area3D", [] { return std::make_unique<Area3D>("n"); }},
      {"CollisionShape3D", [] { return std::make_unique<CollisionShape3D>("n"); }},
      {"RayCast3D", [] { return std::make_unique<RayCast3D>("n"); }},
  };
  for (const auto& [type, make] : makers) {
    const std::unique_ptr<Node> first = make();
    // Both nodes are alive at the same time and so have different addresses. A cache that kept the
    // first node's pointers, and not offsets, would hand them out for the second node and fail.
    const std::unique_ptr<Node> second = make();
    // The order matters: the first node gets the type into the cache, and the second is then
    // answered from it. The " (cached)" suffix tells in a failure message which of the two paths
    // went wrong.
    expect_casts_match(first.get(), type);
    expect_casts_match(second.get(), type + " (cached)");
  }
  // A null node is accepted and gives null casts; one 2D and one 3D field stand for the rest.
  const NodeCasts none = compute_node_casts(nullptr);
  EXPECT_EQ(none.as_node2d, nullptr);
  EXPECT_EQ(none.as_area3d, nullptr);
}

}  // namespace
}  // namespace game

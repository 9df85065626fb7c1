#include "script/nodes/node_view.h"

#include "audio/audio_source.h"
#include "scene/animated_sprite_2d.h"
#include "scene/camera_2d.h"
#include "scene/node2d.h"
#include "scene/physics_body_2d.h"
#include "scene/physics_body_3d.h"
#include "scene/ray_cast_3d.h"
#include "scene/sprite_2d.h"
#include "ui/ui_node.h"
#include "ui/world_ui.h"

namespace game {

NodeCasts compute_node_casts(Node* node) {
  NodeCasts c;
  if (!node) return c;
  c.as_node2d = dynamic_cast<Node2D*>(node);
  c.as_sprite2d = dynamic_cast<Sprite2D*>(node);
  c.as_animated_sprite2d = dynamic_cast<AnimatedSprite2D*>(node);
  c.as_camera2d = dynamic_cast<Camera2D*>(node);
  c.as_collision_object2d = dynamic_cast<PhysicsCollisionObject2D*>(node);
  c.as_area2d = dynamic_cast<Area2D*>(node);
  c.as_character_body2d = dynamic_cast<CharacterBody2D*>(node);
  c.as_rigid_body2d = dynamic_cast<RigidBody2D*>(node);
  c.as_collision_shape2d = dynamic_cast<CollisionShape2D*>(node);
  c.as_ui_node = dynamic_cast<UINode*>(node);
  c.as_world_ui = dynamic_cast<WorldUI*>(node);
  c.as_audio_source = dynamic_cast<IAudioSource*>(node);
  // The 3D physics classes only below Node3D, so 2D and UI nodes pay one test.
  if (!dynamic_cast<Node3D*>(node)) return c;
  if ((c.as_collision_object3d = dynamic_cast<PhysicsCollisionObject3D*>(node))) {
    c.as_character_body3d = dynamic_cast<CharacterBody3D*>(node);
    c.as_rigid_body3d = dynamic_cast<RigidBody3D*>(node);
    c.as_area3d = dynamic_cast<Area3D*>(node);
    return c;
  }
  c.as_collision_shape3d = dynamic_cast<CollisionShape3D*>(node);
  c.as_ray_cast3d = dynamic_cast<RayCast3D*>(node);
  return c;
}

}  // namespace game

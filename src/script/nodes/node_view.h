#pragma once
// Script-side node userdata: the node handle (tag 2) and the script self
// object (tag 1) share their first sixteen fields, so every node member takes
// either as its receiver. Handles name nodes by id; the pointer only detects
// reuse and is dereferenced after the liveness test.
#include <cstdint>

namespace game {

class Node;
class Node2D;
class Sprite2D;
class AnimatedSprite2D;
class Camera2D;
class UINode;
class PhysicsCollisionObject2D;
class Area2D;
class CharacterBody2D;
class RigidBody2D;
class CollisionShape2D;
class WorldUI;
class IAudioSource;
class PhysicsCollisionObject3D;
class CharacterBody3D;
class RigidBody3D;
class Area3D;
class CollisionShape3D;
class RayCast3D;
class SceneTree;
class ScriptClass;

// Userdata tags of the script layer.
enum ScriptUserdataTag : int {
  kTagScriptSelf = 1,
  kTagNodeHandle = 2,
  kTagMaterialHandle = 3,
  kTagTweenHandle = 4,
  kTagSequenceHandle = 5,
  kTagModalHandle = 6,
  kTagAnimationHandle = 7,
  kTagSignalNamespace = 8,
  kTagSignal = 9,
  kTagMethodRefNamespace = 10,
  kTagCallable = 11,
  kTagAnimationTrack = 12,
  kTagAnimationTrackSignals = 13,
  kTagAnimAsset = 14,
  kTagAnimationBlendSpace = 15,
  kTagAnimationBlendSpaceSignals = 16,
};

// The node cast once to each class a member may act on; null when not of it.
struct NodeCasts {
  Node2D* as_node2d = nullptr;
  Sprite2D* as_sprite2d = nullptr;
  AnimatedSprite2D* as_animated_sprite2d = nullptr;
  Camera2D* as_camera2d = nullptr;
  UINode* as_ui_node = nullptr;
  PhysicsCollisionObject2D* as_collision_object2d = nullptr;
  Area2D* as_area2d = nullptr;
  CharacterBody2D* as_character_body2d = nullptr;
  RigidBody2D* as_rigid_body2d = nullptr;
  CollisionShape2D* as_collision_shape2d = nullptr;
  WorldUI* as_world_ui = nullptr;
  IAudioSource* as_audio_source = nullptr;
  PhysicsCollisionObject3D* as_collision_object3d = nullptr;
  CharacterBody3D* as_character_body3d = nullptr;
  RigidBody3D* as_rigid_body3d = nullptr;
  Area3D* as_area3d = nullptr;
  CollisionShape3D* as_collision_shape3d = nullptr;
  RayCast3D* as_ray_cast3d = nullptr;
};

// What a receiver check hands to a node-class member.
struct NodeView {
  Node* node = nullptr;
  NodeCasts casts;
};

struct NodeHandleData {
  uint64_t node_id = 0;
  SceneTree* tree = nullptr;
  Node* node = nullptr;
  NodeCasts casts;
  // The node-id generation at which the id last resolved to `node` (0: not
  // yet); while it holds, the liveness test skips the id look-up.
  mutable uint64_t live_at = 0;
};

struct ScriptSelfData {
  uint64_t node_id = 0;
  SceneTree* tree = nullptr;
  Node* node = nullptr;
  NodeCasts casts;
  mutable uint64_t live_at = 0;
  const ScriptClass* script = nullptr;
  int32_t instance_ref = -1;
  int32_t freed = 0;
};

// Fills the casts of `node` (all null for a null node).
NodeCasts compute_node_casts(Node* node);

}  // namespace game

/*
 * Works out which engine classes a node belongs to and hands back one typed pointer per class. The
 * first node of a concrete type goes through a chain of dynamic_casts, and the distance of each
 * result from the node's address is stored in a per-thread table. Later nodes of that type get
 * their pointers by adding the stored distances, with no cast at all. One macro list of fields
 * drives the stored row, its recording and its replay, so the three stay in step.
 */
#include "script/nodes/node_view.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "audio/audio_source.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes3d/ray_cast_3d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "ui/ui_node.h"
#include "ui/world_ui.h"

namespace game {

namespace {

// Every handle pays for these tests, so each family is tested below its base
// only: a 3D node skips the 2D classes and the other way round.
NodeCasts test_node_casts(Node* node) {
  NodeCasts c;
  // These two are tested before the 2D/3D split, so a node of either family, or of neither, can
  // carry them.
  c.as_ui_node = dynamic_cast<UINode*>(node);
  c.as_audio_source = dynamic_cast<IAudioSource*>(node);
  if (Node2D* n2 = dynamic_cast<Node2D*>(node)) {
    c.as_node2d = n2;
    // A sprite returns from here with the camera, body, shape and world UI casts untested. A class
    // that derives from Sprite2D and also needs one of those has to be tested above this return.
    if ((c.as_sprite2d = dynamic_cast<Sprite2D*>(n2))) {
      c.as_animated_sprite2d = dynamic_cast<AnimatedSprite2D*>(n2);
      return c;
    }
    c.as_camera2d = dynamic_cast<Camera2D*>(n2);
    // The narrower body casts run only once the shared collision base matches, so a plain Node2D
    // pays for one failed cast here instead of four.
    if ((c.as_collision_object2d = dynamic_cast<PhysicsCollisionObject2D*>(n2))) {
      c.as_area2d = dynamic_cast<Area2D*>(n2);
      c.as_character_body2d = dynamic_cast<CharacterBody2D*>(n2);
      c.as_rigid_body2d = dynamic_cast<RigidBody2D*>(n2);
      return c;
    }
    c.as_collision_shape2d = dynamic_cast<CollisionShape2D*>(n2);
    c.as_world_ui = dynamic_cast<WorldUI*>(n2);
    return c;
  }
  Node3D* n3 = dynamic_cast<Node3D*>(node);
  if (!n3) return c;
  if ((c.as_collision_object3d = dynamic_cast<PhysicsCollisionObject3D*>(n3))) {
    c.as_character_body3d = dynamic_cast<CharacterBody3D*>(n3);
    c.as_rigid_body3d = dynamic_cast<RigidBody3D*>(n3);
    c.as_area3d = dynamic_cast<Area3D*>(n3);
    return c;
  }
  c.as_collision_shape3d = dynamic_cast<CollisionShape3D*>(n3);
  c.as_ray_cast3d = dynamic_cast<RayCast3D*>(n3);
  return c;
}

// Has to name every field that test_node_casts fills. One left out would be right for the first
// node of a type, which returns the tested casts directly, and stay unset for later nodes, which
// are rebuilt from this list.
#define TAVRIC_NODE_CAST_FIELDS(X)                                                                                    \
  X(as_node2d)                                                                                                         \
  X(as_sprite2d)                                                                                                       \
  X(as_animated_sprite2d)                                                                                              \
  X(as_camera2d)                                                                                                       \
  X(as_ui_node)                                                                                                        \
  X(as_collision_object2d)                                                                                             \
  X(as_area2d)                                                                                                         \
  X(as_character_body2d)                                                                                               \
  X(as_rigid_body2d)                                                                                                   \
  X(as_collision_shape2d)                                                                                              \
  X(as_world_ui)                                                                                                       \
  X(as_audio_source)                                                                                                   \
  X(as_collision_object3d)                                                                                             \
  X(as_character_body3d)                                                                                               \
  X(as_rigid_body3d)                                                                                                   \
  X(as_area3d)                                                                                                         \
  X(as_collision_shape3d)                                                                                              \
  X(as_ray_cast3d)

// Where each cast lands relative to the node, for one most-derived type:
// subobject offsets are fixed per type, so the tests run once per type.
constexpr std::ptrdiff_t kNotOfClass = PTRDIFF_MIN;
// The marker for a failed cast is PTRDIFF_MIN and not 0, because 0 is a real distance: that of a
// base which starts at the node's own address.
struct CastOffsets {
#define TAVRIC_OFFSET_FIELD(f) std::ptrdiff_t f = kNotOfClass;
  TAVRIC_NODE_CAST_FIELDS(TAVRIC_OFFSET_FIELD)
#undef TAVRIC_OFFSET_FIELD
};

// With the node at 0x1000 and its IAudioSource part at 0x1040 the result is 64.
std::ptrdiff_t offset_of(const Node* node, const void* cast) {
  return cast ? reinterpret_cast<const char*>(cast) - reinterpret_cast<const char*>(node) : kNotOfClass;
}

// The reverse step: 64 applied to a node at 0x5000 gives 0x5040. Nothing checks T, so the offset
// must have been recorded for that same field and node type.
template <class T>
T* at_offset(Node* node, std::ptrdiff_t offset) {
  return offset == kNotOfClass ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(node) + offset);
}

}  // namespace

NodeCasts compute_node_casts(Node* node) {
  if (!node) return {};
  // Keyed by the type's identity object: a type seen under two such objects
  // only gets two entries.
  thread_local std::unordered_map<const std::type_info*, CastOffsets> by_type;
  // typeid of the dereferenced node names its most-derived type, the one the offsets belong to. It
  // would throw on a null pointer, which has already returned above.
  const std::type_info* type = &typeid(*node);
  const auto found = by_type.find(type);
  if (found == by_type.end()) {
    const NodeCasts c = test_node_casts(node);
    // The new row starts with each field marked as not of the class, and the list then overwrites
    // it from the casts just made.
    CastOffsets& o = by_type[type];
#define TAVRIC_RECORD_OFFSET(f) o.f = offset_of(node, c.f);
    TAVRIC_NODE_CAST_FIELDS(TAVRIC_RECORD_OFFSET)
#undef TAVRIC_RECORD_OFFSET
    return c;
  }
  const CastOffsets& o = found->second;
  NodeCasts c;
#define TAVRIC_APPLY_OFFSET(f) c.f = at_offset<std::remove_pointer_t<decltype(c.f)>>(node, o.f);
  TAVRIC_NODE_CAST_FIELDS(TAVRIC_APPLY_OFFSET)
#undef TAVRIC_APPLY_OFFSET
  return c;
}

}  // namespace game

/*
 * Clears the last result, then casts from the node's global origin to its transformed target and
 * stores whatever the physics world reports.
 */
#include "scene/nodes3d/ray_cast_3d.h"

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"

namespace game {

void RayCast3D::process(float /*dt*/) {
  if (enabled) force_raycast_update();
}

void RayCast3D::force_raycast_update() {
  colliding_ = false;
  collider_ = 0;
  point_ = {};
  normal_ = {};
  SceneTree* t = tree();
  if (!t) return;
  // A zero target would cast nothing: a hair along +y instead.
  const Vec3d target = target_position == Vec3d{} ? Vec3d{0.0, 0.01, 0.0} : target_position;
  uint32_t exclude = 0;
  if (auto* body = dynamic_cast<PhysicsCollisionObject3D*>(parent()); body && exclude_parent) exclude = body->body_id();
  const Transform3D g = get_global_transform();
  PhysicsServer3D& world = t->physics_server_3d();
  // The mask fills the upper 32 bits above an all-ones lower half: mask 1 gives 0x1FFFFFFFF.
  const uint64_t layer_and_mask = 0xFFFFFFFFull | (static_cast<uint64_t>(collision_mask) << 32);
  const RayHit3D hit = world.cast_ray_simple(g.origin, g.xform(target), layer_and_mask, exclude);
  if (!hit.hit) return;
  point_ = hit.point;
  normal_ = hit.normal;
  colliding_ = true;
  // A hit body without a node leaves collider_ at 0 while colliding_ is true.
  if (const Node* owner = world.body_node(hit.collider)) collider_ = owner->node_id();
}

}  // namespace game

#pragma once
// RayCast3D: one ray a frame from the node to a point in its own frame; the
// first body hit stays readable until the next cast.
#include <cstdint>

#include "core/math/vec3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class RayCast3D : public Node3D {
 public:
  explicit RayCast3D(std::string name = {}) : Node3D(std::move(name)) {}

  void process(float dt) override;
  // Casts now, enabled or not.
  void force_raycast_update();

  Vec3d target_position{0.0, -1.0, 0.0};
  uint32_t collision_mask = 1;
  bool exclude_parent = true;
  bool enabled = true;

  bool is_colliding() const { return colliding_; }
  uint64_t collider() const { return collider_; }  // node id; 0 for none
  const Vec3d& collision_point() const { return point_; }
  const Vec3d& collision_normal() const { return normal_; }

 private:
  bool colliding_ = false;
  uint64_t collider_ = 0;
  Vec3d point_;
  Vec3d normal_;
};

}  // namespace game

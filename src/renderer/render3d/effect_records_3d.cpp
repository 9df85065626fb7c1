#include "renderer/render3d/effect_records_3d.h"

namespace game {

AABB decal_world_aabb(const Transform3D& transform, const Vec3d& size) {
  const Vec3d h = size * 0.5;
  Vec3d corners[8];
  for (int k = 0; k < 8; ++k) {
    const Vec3d local{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
    corners[k] = transform.xform(local);
  }
  return AABB::from_points(corners, 8);
}

}  // namespace game

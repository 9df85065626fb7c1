/*
 * Derives a reflection probe's frame, capture point and far plane, and a decal's world bounds,
 * from the plain records.
 */
#include "renderer/render3d/effect_records_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

Basis ReflectionProbeRecord3D::basis() const {
  const Basis b = transform.basis.orthonormalized();
  // Orthonormal axes have determinant 1 or -1, so 0.5 separates usable frames, mirrored ones
  // included, from collapsed or NaN ones.
  return std::abs(b.determinant()) > 0.5 ? b : Basis{};
}

Vec3d ReflectionProbeRecord3D::capture_position() const { return transform.origin + basis() * origin_offset; }

float ReflectionProbeRecord3D::capture_far() const {
  if (max_distance > 0.0f) return max_distance;
  const double diagonal = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
  // The default 20 m cube gives 4 x 34.6 = 139, so 200 applies.
  return static_cast<float>(std::max(4.0 * diagonal, 200.0));
}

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

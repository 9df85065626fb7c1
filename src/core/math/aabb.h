#pragma once
// Axis-aligned box: the minimum corner and the size.
#include <array>

#include "core/math/gizmo_lines.h"
#include "core/math/vec3d.h"

namespace game {

struct Transform3D;

struct AABB {
  Vec3d position;
  Vec3d size;

  constexpr bool operator==(const AABB&) const = default;
  constexpr Vec3d end() const { return position + size; }
  constexpr Vec3d center() const { return position + size * 0.5; }
  // Inclusive of the faces.
  bool has_point(const Vec3d& p) const;
  // Boxes that only touch do not intersect.
  bool intersects(const AABB& o) const;
  AABB merged(const AABB& o) const;
  AABB expanded_to(const Vec3d& p) const;
  // Grows this box in place to contain `p`.
  void expand_to(const Vec3d& p) { *this = expanded_to(p); }
  // Bounds of the box through `t`: the centre transformed, the half extents
  // through the basis with every element's absolute value.
  AABB transformed(const Transform3D& t) const;
  // The 12 edges, each from its lower-numbered corner to the higher one
  // (corner k adds size.x, .y, .z for bits 0, 1, 2 of k).
  std::array<DebugLine3D, 12> edges() const;
  // The key that orders boxes by distance from a camera (`camera` is its
  // world transform): the distance to the centre for a perspective camera;
  // for an orthographic one the distance of the nearest corner along the
  // view direction past the near plane.
  double sort_depth(const Transform3D& camera, bool orthographic, double near_plane) const;

  // Starts at the first point with zero size and grows by each further one;
  // no points (or a null array) give the zero box.
  static AABB from_points(const Vec3d* points, int count);
};

// Slab test of a ray against the box: the entry distance along `direction`
// into `t`. A ray starting inside the box does not hit it; an axis counts as
// parallel when |direction| < 1e-9.
bool ray_intersects_aabb(const Vec3d& origin, const Vec3d& direction, const AABB& box, double& t);

}  // namespace game

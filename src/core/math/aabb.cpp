/*
 * Box queries, unions and transforms on a minimum corner plus size, and a slab test for rays. The
 * unions go through minimum and maximum corners and convert back to corner and size at the end;
 * building from points repeats that same growth step. Sizes must not be negative, because the
 * comparisons take position as the lower corner and end() as the upper one.
 */
#include "core/math/aabb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math/transform3d.h"

namespace game {
namespace {

Vec3d min_of(const Vec3d& a, const Vec3d& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vec3d max_of(const Vec3d& a, const Vec3d& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

}  // namespace

bool ray_intersects_aabb(const Vec3d& origin, const Vec3d& direction, const AABB& box, double& t) {
  const Vec3d lo = box.position;
  const Vec3d hi = box.position + box.size;
  // Starting at 0 rejects boxes behind the origin: their exit distance is negative, so tmin >
  // tmax.
  double tmin = 0.0;
  double tmax = std::numeric_limits<double>::infinity();
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    const double o = origin[i];
    const double d = direction[i];
    if (o < lo[i] || o > hi[i]) inside = false;
    if (std::fabs(d) < 1e-9) {
      // A parallel ray never crosses this pair of planes, so it misses unless it already runs
      // between them.
      if (o < lo[i] || o > hi[i]) return false;
      continue;
    }
    // With origin x = -5, direction +x and a box from -1 to 1, t1 is 4 and t2 is 6, so the entry
    // distance is 4. Distances are in lengths of `direction`.
    double t1 = (lo[i] - o) / d;
    double t2 = (hi[i] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  // Faces count as inside here, and `t` is left unwritten on every miss.
  if (inside) return false;
  t = tmin;
  return true;
}

bool AABB::has_point(const Vec3d& p) const {
  const Vec3d e = end();
  return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x && p.y <= e.y &&
         p.z <= e.z;
}

bool AABB::intersects(const AABB& o) const {
  const Vec3d e = end(), oe = o.end();
  return position.x < oe.x && o.position.x < e.x && position.y < oe.y && o.position.y < e.y &&
         position.z < oe.z && o.position.z < e.z;
}

AABB AABB::merged(const AABB& o) const {
  const Vec3d lo = min_of(position, o.position), hi = max_of(end(), o.end());
  return {lo, hi - lo};
}

AABB AABB::expanded_to(const Vec3d& p) const {
  const Vec3d lo = min_of(position, p), hi = max_of(end(), p);
  return {lo, hi - lo};
}

AABB AABB::transformed(const Transform3D& t) const {
  // Half extents (1, 2, 3) turned 90 degrees about Z become (2, 1, 3).
  const Vec3d half = size * 0.5;
  const Vec3d centre = t.xform(position + half);
  Vec3d new_half;
  for (int r = 0; r < 3; ++r) {
    new_half[r] = std::fabs(t.basis.at(r, 0)) * half.x + std::fabs(t.basis.at(r, 1)) * half.y +
                  std::fabs(t.basis.at(r, 2)) * half.z;
  }
  return {centre - new_half, new_half * 2.0};
}

std::array<DebugLine3D, 12> AABB::edges() const {
  auto corner = [this](int k) {
    return position + Vec3d{(k & 1) ? size.x : 0.0, (k & 2) ? size.y : 0.0, (k & 4) ? size.z : 0.0};
  };
  // The corner numbers of each pair differ in exactly one bit, so each edge runs along one axis.
  static constexpr int kPairs[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                        {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
  std::array<DebugLine3D, 12> lines;
  for (int i = 0; i < 12; ++i) lines[i] = {corner(kPairs[i][0]), corner(kPairs[i][1])};
  return lines;
}

AABB AABB::from_points(const Vec3d* points, int count) {
  if (points == nullptr || count <= 0) return {};
  // Seeded from the first point, because growing a default box would always include the world
  // origin.
  AABB box{points[0], {}};
  for (int i = 1; i < count; ++i) box.expand_to(points[i]);
  return box;
}

}  // namespace game

namespace game {

double AABB::sort_depth(const Transform3D& camera, bool orthographic, double near_plane) const {
  if (!orthographic) return camera.origin.distance_to(center());
  const Vec3d f = (-camera.basis.z_axis).normalized();
  // Picks the corner with the smallest projection on the view direction. Looking along -Z at a box
  // from z = -10 to -8, f.z is negative, so z moves to -8 and the depth is 8 minus the near plane
  // for a camera at the origin.
  Vec3d corner = position;
  if (f.x < 0.0) corner.x += size.x;
  if (f.y < 0.0) corner.y += size.y;
  if (f.z < 0.0) corner.z += size.z;
  return f.dot(corner) - (f.dot(camera.origin) + near_plane);
}

}  // namespace game

#include "core/math/aabb.h"

#include <algorithm>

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
  // Each output axis range is the origin plus the per-column extremes
  // (Arvo's method), equal to boxing all eight transformed corners.
  Vec3d lo = t.origin, hi = t.origin;
  const Vec3d e = end();
  for (int c = 0; c < 3; ++c) {
    const Vec3d& axis = t.basis.column(c);
    const Vec3d a = axis * position[c], b = axis * e[c];
    lo += min_of(a, b);
    hi += max_of(a, b);
  }
  return {lo, hi - lo};
}

}  // namespace game

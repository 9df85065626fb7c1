/*
 * Prepares submitted draws for the shadow views. draw_world_bounds makes the world box once, and
 * draw_for_view tests that box against a view's six outward-facing planes before it fills the
 * draw's textures and uniform rows.
 */
#include "renderer/render3d/shadows/shadow_casters_3d.h"

#include <cmath>

namespace game {
namespace {

// Absolute values make the sign of d irrelevant: -0.5 turns an extent of 2 to 4 into 1.5 to 4.5.
void grow(AABB& box, const Vec3d& d) {
  const Vec3d a{std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
  box.position -= a;
  box.size += a * 2.0;
}

}  // namespace

AABB draw_world_bounds(const Transform3D& transform, const AABB& local, const Vec3d& sway, const Vec3d& extra,
                       float margin) {
  Vec3d corners[8];
  const Vec3d lo = local.position, hi = local.end();
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick low or high per axis; a rotation can make any of the eight corners an
    // extreme.
    corners[k] = transform.xform({(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
  }
  AABB world = AABB::from_points(corners, 8);
  if (sway.x != 0.0 || sway.y != 0.0 || sway.z != 0.0) grow(world, sway);
  if (extra.x != 0.0 || extra.y != 0.0 || extra.z != 0.0) grow(world, extra);
  if (margin > 0.0f) grow(world, {margin, margin, margin});
  return world;
}

bool box_outside_planes(const AABB& box, const std::array<Plane, 6>& planes) {
  const Vec3d e = box.end();
  for (const Plane& p : planes) {
    // The corner with the smallest dot product along the normal; if it is past d, so is the whole
    // box. For normal (1, 0, 0) and d = 5, a box from 6 to 8 is out and one from 4 to 8 stays.
    const Vec3d near{p.normal.x >= 0.0 ? box.position.x : e.x, p.normal.y >= 0.0 ? box.position.y : e.y,
                     p.normal.z >= 0.0 ? box.position.z : e.z};
    if (p.normal.dot(near) > p.d) return true;
  }
  return false;
}

bool ShadowCaster3D::draw_for_view(const Mat4d& view_projection, const std::array<Plane, 6>& planes,
                                   ShadowDraw3D& draw) const {
  // A rejected caster leaves the draw untouched.
  if (box_outside_planes(bounds, planes)) return false;
  draw.albedo_texture = albedo_texture;
  draw.nearest = nearest;
  draw.clamp = clamp;
  draw.cull = cull;
  // Multiplied in double and narrowed afterwards, so large translations cancel before precision is
  // lost.
  const Mat4d clip = view_projection * Mat4d::from_transform(transform);
  for (size_t i = 0; i < 16; ++i) draw.vertex.f[i] = static_cast<float>(clip.m[i]);
  draw.vertex.set4(64, uv_row0[0], uv_row0[1], uv_row0[2], uv_row0[3]);
  draw.vertex.set4(80, uv_row1[0], uv_row1[1], uv_row1[2], uv_row1[3]);
  if (has_sway) {
    // The fourth component 0 drops the translation, which makes sway a clip-space offset to add to
    // a position.
    const Vec4d s = view_projection * Vec4d{sway.x, sway.y, sway.z, 0.0};
    draw.vertex.set4(96, static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z),
                     static_cast<float>(s.w));
  } else {
    draw.vertex.set4(96, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  draw.vertex.set4(112, sway_weight[0], sway_weight[1], sway_weight[2], sway_weight[3]);
  draw.fragment.set4(0, alpha_row[0], alpha_row[1], alpha_row[2], alpha_row[3]);
  draw.fragment.set4(16, scroll_row0[0], scroll_row0[1], scroll_row0[2], scroll_row0[3]);
  draw.fragment.set4(32, scroll_row1[0], scroll_row1[1], scroll_row1[2], scroll_row1[3]);
  return true;
}

}  // namespace game

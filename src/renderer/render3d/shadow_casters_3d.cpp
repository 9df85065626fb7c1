#include "renderer/render3d/shadow_casters_3d.h"

namespace game {

bool box_outside_planes(const AABB& box, const std::array<Plane, 6>& planes) {
  const Vec3d e = box.end();
  for (const Plane& p : planes) {
    const Vec3d near{p.normal.x >= 0.0 ? box.position.x : e.x, p.normal.y >= 0.0 ? box.position.y : e.y,
                     p.normal.z >= 0.0 ? box.position.z : e.z};
    if (p.normal.dot(near) > p.d) return true;
  }
  return false;
}

bool ShadowCaster3D::draw_for_view(const Mat4d& view_projection, const std::array<Plane, 6>& planes,
                                   ShadowDraw3D& draw) const {
  if (box_outside_planes(bounds, planes)) return false;
  draw.albedo_texture = albedo_texture;
  draw.nearest = nearest;
  draw.clamp = clamp;
  draw.cull = cull;
  const Mat4d clip = view_projection * Mat4d::from_transform(transform);
  for (size_t i = 0; i < 16; ++i) draw.vertex.f[i] = static_cast<float>(clip.m[i]);
  draw.vertex.set4(64, uv_row0[0], uv_row0[1], uv_row0[2], uv_row0[3]);
  draw.vertex.set4(80, uv_row1[0], uv_row1[1], uv_row1[2], uv_row1[3]);
  if (has_sway) {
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

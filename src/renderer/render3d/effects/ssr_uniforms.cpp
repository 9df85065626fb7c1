/*
 * Turns the work size, camera and scene settings into the numbers the reflection passes run on.
 * make_ssr_dims fixes the texture sizes first, and make_ssr_uniforms then packs those sizes with
 * the projection and the matrix from make_ssr_reprojection. hiz_dispatch and strided keep their
 * zero defaults here; the caller sets them afterwards.
 */
#include "renderer/render3d/effects/ssr_uniforms.h"

#include <algorithm>

namespace game {
namespace {

constexpr int kProjectionElements[10] = {0, 5, 8, 9, 12, 13, 11, 15, 10, 14};

uint32_t round_up(uint32_t v, uint32_t multiple) { return (v + multiple - 1) / multiple * multiple; }

float inverse(uint32_t v) { return v == 0 ? 0.0f : 1.0f / static_cast<float>(v); }

}  // namespace

// Padding to 256 lets the depth base halve eight times without a remainder. For 1920 x 1080 at
// half size the trace is 960 x 540, the base 2048 x 1280, hiz0 1024 x 640, hiz1 64 x 40, the chain
// 1024 x 640 and chain1 64 x 40.
SsrDims make_ssr_dims(uint32_t work_width, uint32_t work_height, bool half_size) {
  SsrDims d;
  d.w = std::max(work_width, 1u);
  d.h = std::max(work_height, 1u);
  d.scale = half_size ? 2 : 1;
  // Rounds up so an odd last column is still traced: 1921 at scale 2 gives 961.
  d.trace_w = (d.w + d.scale - 1) / d.scale;
  d.trace_h = (d.h + d.scale - 1) / d.scale;
  d.hiz_base_w = round_up(d.w, 256);
  d.hiz_base_h = round_up(d.h, 256);
  d.hiz0_w = d.hiz_base_w / 2;
  d.hiz0_h = d.hiz_base_h / 2;
  d.hiz1_w = d.hiz_base_w / 32;
  d.hiz1_h = d.hiz_base_h / 32;
  d.chain_w = round_up(d.trace_w, 128);
  d.chain_h = round_up(d.trace_h, 128);
  d.chain1_w = d.chain_w / 16;
  d.chain1_h = d.chain_h / 16;
  d.levels = half_size ? 8 : 9;
  return d;
}

Mat4d make_ssr_reprojection(const Mat4d& view_projection, const Transform3D& camera) {
  const Basis b = camera.basis.orthonormalized();
  Mat4d m;
  for (int r = 0; r < 3; ++r) {
    m.at(r, 0) = b.x_axis[r];
    m.at(r, 1) = b.y_axis[r];
    // The camera looks along its -z axis while the effects' view space has +z into the scene,
    // hence the sign.
    m.at(r, 2) = -b.z_axis[r];
    m.at(r, 3) = camera.origin[r];
  }
  m.at(3, 0) = m.at(3, 1) = m.at(3, 2) = 0.0;
  m.at(3, 3) = 1.0;
  return view_projection * m;
}

SsrUniforms make_ssr_uniforms(const Mat4d& projection, float viewport_x, float viewport_y, const SsrDims& dims,
                              uint32_t render_width, uint32_t render_height, const SsrSettings& environment,
                              const Mat4d& reprojection, bool history_valid) {
  SsrUniforms u;
  u.viewport_x = viewport_x;
  u.viewport_y = viewport_y;
  u.w = static_cast<float>(dims.w);
  u.h = static_cast<float>(dims.h);
  u.inv_render_width = inverse(render_width);
  u.inv_render_height = inverse(render_height);
  u.inv_trace_width = inverse(dims.trace_w);
  u.inv_trace_height = inverse(dims.trace_h);
  u.trace_width = static_cast<float>(dims.trace_w);
  u.trace_height = static_cast<float>(dims.trace_h);
  u.scale = static_cast<float>(dims.scale);
  u.top_level = dims.levels > 0 ? static_cast<float>(dims.levels - 1) : 0.0f;
  for (int i = 0; i < 10; ++i) u.projection[i] = static_cast<float>(projection.m[kProjectionElements[i]]);
  // A zero here means clip w does not depend on view depth, which is what marks an orthographic
  // projection.
  u.orthographic = projection.m[11] == 0.0 ? 1.0f : 0.0f;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) u.reprojection[4 * r + c] = static_cast<float>(reprojection.at(r, c));
  }
  u.max_steps = static_cast<float>(environment.max_steps);
  u.fade_in = environment.fade_in;
  u.fade_out = environment.fade_out;
  u.depth_tolerance = environment.depth_tolerance;
  u.history_valid = history_valid ? 1.0f : 0.0f;
  u.half_size = dims.scale == 2 ? 1.0f : 0.0f;
  u.hiz0_width = static_cast<float>(dims.hiz0_w);
  u.hiz0_height = static_cast<float>(dims.hiz0_h);
  u.chain_width = static_cast<float>(dims.chain_w);
  u.chain_height = static_cast<float>(dims.chain_h);
  return u;
}

}  // namespace game

#pragma once
// The screen-space reflection's sizes and its 208-byte uniform block
// (compute uniform slot 0 of all five reflection passes). The hi-z pyramid
// and the colour chain are each held in two textures of four mips; the
// sizes here make every level divide evenly into 8 x 8 groups.
#include <cstddef>
#include <cstdint>

#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "renderer/render3d/environment_settings.h"

namespace game {

struct SsrDims {
  uint32_t w = 0, h = 0;
  uint32_t scale = 1;
  uint32_t trace_w = 0, trace_h = 0;
  uint32_t hiz_base_w = 0, hiz_base_h = 0;
  uint32_t hiz0_w = 0, hiz0_h = 0;
  uint32_t hiz1_w = 0, hiz1_h = 0;
  uint32_t chain_w = 0, chain_h = 0;
  uint32_t chain1_w = 0, chain1_h = 0;
  uint32_t levels = 0;

  bool operator==(const SsrDims&) const = default;
};
static_assert(sizeof(SsrDims) == 16 * sizeof(uint32_t));

// From the work size (each at least 1) and whether the trace runs at half
// resolution.
SsrDims make_ssr_dims(uint32_t work_width, uint32_t work_height, bool half_size);

struct SsrUniforms {
  float viewport_x = 0, viewport_y = 0;
  float w = 0, h = 0;
  float inv_render_width = 0, inv_render_height = 0;
  float inv_trace_width = 0, inv_trace_height = 0;
  float trace_width = 0, trace_height = 0;
  float scale = 1;
  float top_level = 0;  // levels - 1
  // Elements 0, 5, 8, 9, 12, 13, 11, 15, 10, 14 of the projection.
  float projection[10] = {};
  float reserved0 = 0;
  float orthographic = 0;
  float reprojection[16] = {};  // row by row
  float max_steps = 0;
  float fade_in = 0;
  float fade_out = 0;
  float depth_tolerance = 0;
  float history_valid = 0;
  float half_size = 0;
  float hiz_dispatch = 0;  // 0, then 1 in the second hi-z dispatch
  float strided = 0;  // 1: the strided march of a CPU device (ssr_trace.comp), else 0
  float hiz0_width = 0, hiz0_height = 0;
  float chain_width = 0, chain_height = 0;
};
static_assert(sizeof(SsrUniforms) == 208, "the reflection passes read 208 bytes");
static_assert(offsetof(SsrUniforms, projection) == 48);
static_assert(offsetof(SsrUniforms, orthographic) == 92);
static_assert(offsetof(SsrUniforms, reprojection) == 96);
static_assert(offsetof(SsrUniforms, max_steps) == 160);
static_assert(offsetof(SsrUniforms, history_valid) == 176);
static_assert(offsetof(SsrUniforms, hiz_dispatch) == 184);
static_assert(offsetof(SsrUniforms, strided) == 188);
static_assert(offsetof(SsrUniforms, hiz0_width) == 192);
static_assert(offsetof(SsrUniforms, chain_width) == 200);

// The matrix that takes a point of the effects' view space (+z into the
// scene) through the camera's world transform and `view_projection`: with
// last frame's view-projection, to last frame's clip space.
Mat4d make_ssr_reprojection(const Mat4d& view_projection, const Transform3D& camera);

SsrUniforms make_ssr_uniforms(const Mat4d& projection, float viewport_x, float viewport_y, const SsrDims& dims,
                              uint32_t render_width, uint32_t render_height, const SsrSettings& environment,
                              const Mat4d& reprojection, bool history_valid);

}  // namespace game

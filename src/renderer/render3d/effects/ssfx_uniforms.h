#pragma once
// The 192-byte uniform block every screen-space occlusion pass reads (compute
// uniform slot 0 of the depth mips, occlusion, denoise and contact-shadow
// passes), the functions that fill it, and the view-space conversion the
// sun direction and the prepass share. All fields are 32-bit floats.
#include <cstddef>
#include <cstdint>

#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "renderer/rendering_config.h"

namespace game {

struct SsfxUniforms {
  float viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
  float inv_render_width = 0, inv_render_height = 0;
  float inv_viewport_width = 0, inv_viewport_height = 0;
  // Elements 0, 5, 8, 9, 12, 13, 11, 15, 10, 14 of the projection.
  float projection[10] = {};
  // 2: the occlusion term is made at half the work size (a CPU device); 0 or 1: at full size.
  float occlusion_scale = 0;
  float orthographic = 0;
  float effect_radius = 0;
  float falloff_range = 0;
  float falloff_start = 0;
  float radius = 0;
  float slices = 0;
  float steps = 0;
  float sample_distribution_power = 0;
  float depth_mip_offset = 0;
  float intensity = 0;
  float power = 0;
  float fadeout_from = 0, fadeout_to = 0;
  float noise_index = 0;
  float denoise_blur_beta = 0;
  float sharpness = 0;
  float final_denoise_pass = 0;
  float sun_view_direction[3] = {};
  float contact_length = 0;
  float contact_thickness = 0;
  float contact_steps = 0;
  float ao_active = 0;
  float sun_present = 0;
  float noise_offset = 0;
  float taa_active = 0;
  float thin_occluders = 0;
  float thin_occluder_depth_scale = 0;
};
static_assert(sizeof(SsfxUniforms) == 192, "the occlusion passes read 192 bytes");
static_assert(offsetof(SsfxUniforms, inv_render_width) == 16);
static_assert(offsetof(SsfxUniforms, inv_viewport_width) == 24);
static_assert(offsetof(SsfxUniforms, projection) == 32);
static_assert(offsetof(SsfxUniforms, orthographic) == 76);
static_assert(offsetof(SsfxUniforms, effect_radius) == 80);
static_assert(offsetof(SsfxUniforms, slices) == 96);
static_assert(offsetof(SsfxUniforms, intensity) == 112);
static_assert(offsetof(SsfxUniforms, fadeout_from) == 120);
static_assert(offsetof(SsfxUniforms, noise_index) == 128);
static_assert(offsetof(SsfxUniforms, denoise_blur_beta) == 132);
static_assert(offsetof(SsfxUniforms, final_denoise_pass) == 140);
static_assert(offsetof(SsfxUniforms, sun_view_direction) == 144);
static_assert(offsetof(SsfxUniforms, contact_length) == 156);
static_assert(offsetof(SsfxUniforms, contact_steps) == 164);
static_assert(offsetof(SsfxUniforms, ao_active) == 168);
static_assert(offsetof(SsfxUniforms, noise_offset) == 176);
static_assert(offsetof(SsfxUniforms, taa_active) == 180);
static_assert(offsetof(SsfxUniforms, thin_occluders) == 184);
static_assert(offsetof(SsfxUniforms, thin_occluder_depth_scale) == 188);

// Occlusion slices and steps per slice of a quality index (0 "very_low" to
// 4 "ultra"); an index beyond the table reads as "medium".
struct GtaoSlicesSteps {
  int32_t slices = 3;
  int32_t steps = 3;
};
GtaoSlicesSteps gtao_slices_steps(uint8_t quality);

// The frame's values the block is made from. The AO and contact-shadow
// values are the scene environment's; `settings` is the project's
// `rendering.ssao` block.
struct SsfxUniformInputs {
  float viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
  uint32_t render_width = 0, render_height = 0;
  Mat4d projection{};  // clip-corrected (reverse-Z, [0, 1]) and jittered as drawn
  float ao_radius = 1.0f;
  float ao_intensity = 1.0f;
  float ao_power = 2.2f;
  float ao_sharpness = 0.98f;
  Render3DSettings::Ssao settings{};
  float contact_length = 0.3f;
  float contact_thickness = 0.2f;
  bool sun_present = false;
  Vec3d sun_view_direction{};  // normalised here; a zero direction stays zero
  uint32_t noise_seed = 0;
  bool ao_active = false;
};

// Fills every byte but 180 (temporal anti-aliasing runs this frame) and
// 184 / 188 (set_thin_occluder_uniforms), which stay 0.
SsfxUniforms make_ssfx_uniforms(const SsfxUniformInputs& in);

// Thin occluders in the prepass: byte 184 = 1 and the thin-occluder depth
// scale 8 at byte 188; otherwise both 0.
void set_thin_occluder_uniforms(SsfxUniforms& uniforms, bool any_thin_occluder);

// A world direction in the camera's view space (camera basis made
// orthonormal first), which looks down +z: the camera's forward is (0, 0, 1).
Vec3d to_view_space(const Transform3D& camera, const Vec3d& direction);

}  // namespace game

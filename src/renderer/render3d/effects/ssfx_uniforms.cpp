#include "renderer/render3d/effects/ssfx_uniforms.h"

#include <cmath>

namespace game {
namespace {

// XeGTAO's constants.
constexpr float kRadiusMultiplier = 1.457f;
constexpr float kFalloffRange = 0.615f;
constexpr float kFalloffStart = 0.385f;
constexpr float kSampleDistributionPower = 2.0f;
constexpr float kDepthMipOffset = 3.3f;
constexpr float kDenoiseBeta = 1.2f;
// A beta this large makes the one denoise pass copy the noisy term through.
constexpr float kNoDenoiseBeta = 10000.0f;
constexpr float kContactSteps = 16.0f;
constexpr float kThinOccluderDepthScale = 8.0f;
constexpr int kProjectionElements[10] = {0, 5, 8, 9, 12, 13, 11, 15, 10, 14};

float reciprocal_or_zero(double size) { return size > 0.0 ? static_cast<float>(1.0 / size) : 0.0f; }

float flag(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

GtaoSlicesSteps gtao_slices_steps(uint8_t quality) {
  static constexpr GtaoSlicesSteps kTable[] = {{1, 2}, {2, 2}, {3, 3}, {6, 3}, {9, 3}};
  return quality < 5 ? kTable[quality] : GtaoSlicesSteps{};
}

SsfxUniforms make_ssfx_uniforms(const SsfxUniformInputs& in) {
  SsfxUniforms u;
  u.viewport_x = in.viewport_x;
  u.viewport_y = in.viewport_y;
  u.viewport_width = in.viewport_width;
  u.viewport_height = in.viewport_height;
  u.inv_render_width = reciprocal_or_zero(in.render_width);
  u.inv_render_height = reciprocal_or_zero(in.render_height);
  u.inv_viewport_width = reciprocal_or_zero(in.viewport_width);
  u.inv_viewport_height = reciprocal_or_zero(in.viewport_height);
  for (int i = 0; i < 10; ++i) u.projection[i] = static_cast<float>(in.projection.m[kProjectionElements[i]]);
  u.orthographic = flag(in.projection.m[11] == 0.0);
  const float effect_radius = in.ao_radius * kRadiusMultiplier;
  u.effect_radius = effect_radius;
  u.falloff_range = effect_radius * kFalloffRange;
  u.falloff_start = effect_radius * kFalloffStart;
  u.radius = in.ao_radius;
  const GtaoSlicesSteps q = gtao_slices_steps(in.settings.quality);
  u.slices = static_cast<float>(q.slices);
  u.steps = static_cast<float>(q.steps);
  u.sample_distribution_power = kSampleDistributionPower;
  u.depth_mip_offset = kDepthMipOffset;
  u.intensity = in.ao_intensity;
  u.power = in.ao_power;
  u.fadeout_from = in.settings.fade_out_from;
  u.fadeout_to = in.settings.fade_out_to;
  const uint32_t noise = in.noise_seed & 63u;
  u.noise_index = static_cast<float>(noise);
  u.denoise_blur_beta = in.settings.blur_passes == 0 ? kNoDenoiseBeta : kDenoiseBeta;
  u.sharpness = in.ao_sharpness;
  u.final_denoise_pass = 0.0f;
  if (in.sun_present) {
    const Vec3d d = in.sun_view_direction.normalized();
    u.sun_view_direction[0] = static_cast<float>(d.x);
    u.sun_view_direction[1] = static_cast<float>(d.y);
    u.sun_view_direction[2] = static_cast<float>(d.z);
  }
  u.contact_length = in.contact_length;
  u.contact_thickness = in.contact_thickness;
  u.contact_steps = kContactSteps;
  u.ao_active = flag(in.ao_active);
  u.sun_present = flag(in.sun_present);
  if (in.noise_seed == 0) {
    u.noise_offset = 0.5f;
  } else {
    const double t = static_cast<double>(noise) * 0.618034 + 0.5;
    u.noise_offset = static_cast<float>(t - std::floor(t));
  }
  return u;
}

void set_thin_occluder_uniforms(SsfxUniforms& uniforms, bool any_thin_occluder) {
  uniforms.thin_occluders = flag(any_thin_occluder);
  uniforms.thin_occluder_depth_scale = any_thin_occluder ? kThinOccluderDepthScale : 0.0f;
}

Vec3d to_view_space(const Transform3D& camera, const Vec3d& direction) {
  const Basis b = camera.basis.orthonormalized();
  return {b.x_axis.dot(direction), b.y_axis.dot(direction), -b.z_axis.dot(direction)};
}

}  // namespace game

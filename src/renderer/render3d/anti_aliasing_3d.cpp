/*
 * Smooths the 3D scene colour with two full-screen draws per effect. The caller packs one uniform
 * block and passes it in with the textures; both draws of a step go through the configured pass
 * runner and share that block. TAA and FXAA have their own shader and pipeline but use one common
 * copy pipeline. A set-up must be configured before the first step, and an effect that could not
 * be made stays off until release() clears its flag.
 */
#include "renderer/render3d/anti_aliasing_3d.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/meshes/motion_history_3d.h"

namespace game {

// f[7] is the history trust and falls with viewport height: 1080 gives 1.1, clamped to 1.0; 1320
// gives 0.9; 2160 gives 0.55, clamped to 0.75. A zero height gives 1.0 instead of a division by
// zero.
AaUniforms3D make_aa_uniforms(const std::array<float, 4>& viewport, uint32_t output_width, uint32_t output_height,
                              bool history_valid, const Mat4d& previous_view_projection,
                              const Mat4d& current_view_projection) {
  AaUniforms3D u;
  for (size_t i = 0; i < 4; ++i) u.f[i] = viewport[i];
  // f[4] and f[5] hold the size of one output pixel; a zero dimension yields 0 rather than
  // infinity.
  u.f[4] = output_width > 0 ? 1.0f / static_cast<float>(output_width) : 0.0f;
  u.f[5] = output_height > 0 ? 1.0f / static_cast<float>(output_height) : 0.0f;
  u.f[6] = history_valid ? 1.0f : 0.0f;
  // Tall pictures move more pixels per frame: the history is trusted less.
  u.f[7] = viewport[3] > 0.0f ? std::clamp(1.1f * 1080.0f / viewport[3], 0.75f, 1.0f) : 1.0f;
  // The matrix carries a current clip position back to world space, then forward through last
  // frame's camera. When the current matrix cannot be inverted, the product is skipped and the
  // default Mat4d value is packed.
  Mat4d reprojection;
  Mat4d inverse;
  if (invert_matrix4(current_view_projection, inverse)) reprojection = previous_view_projection * inverse;
  // Narrowing to float happens only after the product is formed, so large world terms can cancel
  // at full precision first. The matrix fills f[8] to f[23].
  for (size_t i = 0; i < 16; ++i) u.f[8 + i] = static_cast<float>(reprojection.m[i]);
  u.f[24] = 2.5f;
  u.f[25] = 0.0625f;
  return u;
}

// Only the set-up changes here. Shaders, pipelines and failure flags from the former one stay; use
// release_targets to drop them as well.
void AntiAliasing3D::configure(Configuration configuration) { config_ = std::move(configuration); }

// The release must come first: the helpers hand each object back through config_.device, which has
// to be the device in use before the new set-up replaces it.
void AntiAliasing3D::release_targets(Configuration configuration) {
  release();
  configure(std::move(configuration));
}

// The handle is cleared even without a device, so a repeated release does nothing.
void AntiAliasing3D::release_pipeline(gpu::GraphicsPipeline& p) {
  if (p && config_.device != nullptr) config_.device->release_graphics_pipeline(p);
  p = {};
}

void AntiAliasing3D::release_shader(gpu::Shader& s) {
  if (s && config_.device != nullptr) config_.device->release_shader(s);
  s = {};
}

void AntiAliasing3D::release() {
  release_pipeline(resolve_pipeline_);
  release_pipeline(copy_pipeline_);
  release_pipeline(fxaa_pipeline_);
  release_shader(resolve_shader_);
  release_shader(copy_shader_);
  release_shader(fxaa_shader_);
  // Clearing the failure flags lets the next step try again. The warned flags are kept, so a
  // second failure is not logged again.
  taa_failed_ = fxaa_failed_ = false;
}

// Safe to call repeatedly: a finished pipeline returns at once, and a shader that loaded is kept
// if the pipeline fails, so a later call does not load it again.
bool AntiAliasing3D::copy_pipeline() {
  if (copy_pipeline_) return true;
  if (config_.device == nullptr || !config_.shader_loader || !config_.pipeline_maker) return false;
  if (!copy_shader_) copy_shader_ = config_.shader_loader("taa_copy.frag", 1, 1);
  if (!copy_shader_) return false;
  gpu::ColorTargetDescription target;
  target.format = config_.output_format;
  // The mask counts only when enabled. Leaving out alpha preserves the target's alpha only
  // together with a Load operation, which both copy passes set.
  target.blend_state.enable_color_write_mask = true;
  target.blend_state.color_write_mask = gpu::ColorComponent::R | gpu::ColorComponent::G | gpu::ColorComponent::B;
  copy_pipeline_ = config_.pipeline_maker(copy_shader_, target);
  return static_cast<bool>(copy_pipeline_);
}

// Shader and pipeline are the caller's members, passed by reference, so whatever succeeds is kept
// for later calls. The result is true only when the effect and the shared copy pipeline both
// exist.
bool AntiAliasing3D::make_effect(const char* stem, uint32_t samplers, gpu::Shader& shader,
                                 gpu::GraphicsPipeline& pipeline) {
  if (config_.device == nullptr || !config_.shader_loader || !config_.pipeline_maker) return false;
  if (!shader) shader = config_.shader_loader(stem, samplers, 1);
  if (shader && !pipeline) {
    gpu::ColorTargetDescription target;
    target.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    pipeline = config_.pipeline_maker(shader, target);
  }
  // The copy is tried even when the effect failed: both are reported together.
  const bool copy = copy_pipeline();
  return copy && static_cast<bool>(pipeline);
}

// A missing texture returns false before anything is made, and does not mark the effect as failed,
// so a later step with all five textures can still run.
bool AntiAliasing3D::taa_pass(const TaaStepInput3D& in) {
  if (!in.scene_color || !in.motion || !in.motion_previous || !in.history_previous || !in.history_current) {
    return false;
  }
  if (!resolve_pipeline_ || !copy_pipeline_) {
    // The failure flag is tested first, so a failed effect does not retry loading its shaders
    // every frame.
    if (taa_failed_ || !make_effect("taa_resolve.frag", 4, resolve_shader_, resolve_pipeline_)) {
      taa_failed_ = true;
      if (!taa_warned_) {
        taa_warned_ = true;
        platform::log_error(
            "%s",
            "{\"code\":\"render3d.taa.unavailable\",\"message\":\"TAA is on but its shaders / pipelines could not be "
            "made: the 3D world is drawn jittered without the resolve\",\"fix\":\"rebuild the engine so "
            "build/shaders holds taa_resolve.frag / taa_copy.frag (CMakeLists.txt); a pack ships them "
            "(tools/game_pak.py)\"}");
      }
      return false;
    }
  }
  if (!config_.pass_runner) return false;
  TaaPass::Pass resolve;
  resolve.name = "taa.resolve";
  resolve.pipeline = resolve_pipeline_;
  // The order of the bindings is the order of the shader's four samplers. History alone is read
  // with linear filtering, because a reprojected position seldom falls on a texel centre.
  resolve.inputs = {gpu::TextureSamplerBinding{in.scene_color, config_.point_sampler},
                    gpu::TextureSamplerBinding{in.history_previous, config_.linear_sampler},
                    gpu::TextureSamplerBinding{in.motion, config_.point_sampler},
                    gpu::TextureSamplerBinding{in.motion_previous, config_.point_sampler}};
  resolve.input_count = 4;
  resolve.target = in.history_current;
  resolve.width = in.width;
  resolve.height = in.height;
  resolve.viewport = in.viewport;
  resolve.load = gpu::LoadOp::DontCare;
  // The pass borrows the caller's block without copying it, so this pointer is valid only as long
  // as the input is.
  resolve.uniforms = in.uniforms.f.data();
  resolve.uniform_size = sizeof(AaUniforms3D);
  if (!config_.pass_runner(resolve)) return false;
  // The copy inherits size, viewport and uniforms from the resolve. It reads history_current, so
  // it must run second, and a failed resolve returns earlier with the scene colour not yet
  // overwritten.
  TaaPass::Pass copy = resolve;
  copy.name = "taa.copy";
  copy.pipeline = copy_pipeline_;
  copy.inputs = {gpu::TextureSamplerBinding{in.history_current, config_.point_sampler}};
  copy.input_count = 1;
  copy.target = in.scene_color;
  copy.load = gpu::LoadOp::Load;  // the scene's alpha survives
  return config_.pass_runner(copy);
}

// Follows the same steps as taa_pass, with its own flags, and needs no history or motion textures.
bool AntiAliasing3D::fxaa_pass(const FxaaStepInput3D& in) {
  if (!in.scene_color || !in.intermediate) return false;
  if (!fxaa_pipeline_ || !copy_pipeline_) {
    if (fxaa_failed_ || !make_effect("fxaa.frag", 1, fxaa_shader_, fxaa_pipeline_)) {
      fxaa_failed_ = true;
      if (!fxaa_warned_) {
        fxaa_warned_ = true;
        platform::log_error(
            "%s",
            "{\"code\":\"render3d.fxaa.unavailable\",\"message\":\"screen_space_aa is fxaa but its shaders / "
            "pipelines could not be made: the 3D world is drawn without it\",\"fix\":\"rebuild the engine so "
            "build/shaders holds fxaa.frag / taa_copy.frag (CMakeLists.txt); a pack ships them "
            "(tools/game_pak.py)\"}");
      }
      return false;
    }
  }
  if (!config_.pass_runner) return false;
  TaaPass::Pass pass;
  pass.name = "fxaa";
  pass.pipeline = fxaa_pipeline_;
  // Linear filtering matters here, as FXAA blends edges by sampling between texels.
  pass.inputs = {gpu::TextureSamplerBinding{in.scene_color, config_.linear_sampler}};
  pass.input_count = 1;
  pass.target = in.intermediate;
  pass.width = in.width;
  pass.height = in.height;
  pass.viewport = in.viewport;
  pass.load = gpu::LoadOp::DontCare;
  pass.uniforms = in.uniforms.f.data();
  pass.uniform_size = sizeof(AaUniforms3D);
  if (!config_.pass_runner(pass)) return false;
  // The input count of 1 carries over. The intermediate texture is needed because a pass cannot
  // sample the scene colour while drawing into it.
  TaaPass::Pass copy = pass;
  copy.name = "fxaa.copy";
  copy.pipeline = copy_pipeline_;
  copy.inputs = {gpu::TextureSamplerBinding{in.intermediate, config_.point_sampler}};
  copy.target = in.scene_color;
  copy.load = gpu::LoadOp::Load;
  return config_.pass_runner(copy);
}

}  // namespace game

// The depth-of-field pass object: parameters, the two pipelines, the frame
// body and its statistics member.
#include "renderer/post/dof_pass.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <utility>

#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/graph/render_stages.h"

namespace game {
namespace {

constexpr const char* kCocShader = "dof_coc.frag";
constexpr const char* kGatherShader = "dof_gather.frag";
// The gather shader's sample count (dof_gather.frag), reported as "taps".
constexpr int kGatherTaps = 28;

const char* boolean(bool v) { return v ? "true" : "false"; }

}  // namespace

const char* dof_reason_name(DofReason reason) {
  switch (reason) {
    case DofReason::active: return "";
    case DofReason::not_declared: return "not_declared";
    case DofReason::disabled: return "disabled";
    case DofReason::incomplete: return "incomplete";
    case DofReason::blur_zero: return "blur_zero";
    case DofReason::no_3d: return "no_3d";
    case DofReason::depth_unreadable: return "depth_unreadable";
    case DofReason::unavailable: return "unavailable";
  }
  return "";
}

int32_t dof_repeat_from_text(const char* text) {
  if (text == nullptr) return 1;
  const long long v = std::strtoll(text, nullptr, 10);  // no digits: 0
  // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed: "1000" gives 64,
  // "-3" and "abc" give 1, and "8x" gives 8 because parsing stops at the x.
  return static_cast<int32_t>(std::clamp<long long>(v, 1, 64));
}

// The checks run in a fixed order and the first that fails sets the reason, so disabled settings
// report disabled even when they are also incomplete. The uniform block is filled only when the
// result is active; otherwise it stays zero.
DofParams compute_dof_params(const DofSettings& s, const DofFrameContext& f) {
  DofParams p;
  if (!s.declared) return p;
  // Computed before the other checks so the statistics can show the radius even while the effect
  // is off. A pixel scale of 1.5 and a blur of 4 give 6 target pixels; a negative scale gives 0.
  const float r = std::max(f.pixel_scale, 0.0f) * s.blur;
  p.radius_px = r > 0.0f ? r : 0.0f;  // also NaN to 0
  if (!s.enabled) {
    p.reason = DofReason::disabled;
    return p;
  }
  p.gap = s.status();
  if (p.gap != DofStatus::complete) {
    p.reason = DofReason::incomplete;
    return p;
  }
  // A radius below half a pixel counts as no blur: a blur of 0.3 at scale 1 ends here, 0.5 goes
  // on.
  if (!(p.radius_px >= 0.5f)) {
    p.reason = DofReason::blur_zero;
    return p;
  }
  // The negated comparisons also turn away a NaN viewport size. The zero checks on the target
  // protect the two reciprocals in the block below.
  if (!f.has_3d || !(f.viewport[2] >= 1.0f) || !(f.viewport[3] >= 1.0f) || f.target_width == 0 ||
      f.target_height == 0) {
    p.reason = DofReason::no_3d;
    return p;
  }
  const bool depth_mode = s.mode == DofMode::depth;
  if (depth_mode && !f.depth_readable) {
    p.reason = DofReason::depth_unreadable;
    return p;
  }
  p.reason = DofReason::active;
  // Four floats per vec4, in this order: viewport; texel size, radius and mode; projection; far
  // zone; near zone; band. The shaders read the block by position, so a change here needs the same
  // change there. The literal zeros pad the last three rows.
  p.block = {f.viewport[0],
             f.viewport[1],
             f.viewport[2],
             f.viewport[3],
             1.0f / static_cast<float>(f.target_width),
             1.0f / static_cast<float>(f.target_height),
             p.radius_px,
             depth_mode ? 1.0f : 0.0f,
             f.near,
             f.far,
             f.orthographic ? 1.0f : 0.0f,
             f.depth_in_blue ? 1.0f : 0.0f,
             s.far_enabled ? 1.0f : 0.0f,
             s.far_distance,
             s.far_transition,
             0.0f,
             s.near_enabled ? 1.0f : 0.0f,
             s.near_distance,
             s.near_transition,
             0.0f,
             s.band_center,
             s.band_width,
             s.band_feather,
             0.0f};
  return p;
}

void DofPass::free_gpu_objects() {
  if (context_.device != nullptr) {
    if (coc_pipeline_) context_.device->release_graphics_pipeline(coc_pipeline_);
    if (gather_pipeline_) context_.device->release_graphics_pipeline(gather_pipeline_);
    if (coc_shader_) context_.device->release_shader(coc_shader_);
    if (gather_shader_) context_.device->release_shader(gather_shader_);
  }
  // Clearing the handles makes a second call harmless, and clearing the failure flag lets
  // ensure_pipelines try again. The parameters fall back to not_declared until the next render.
  coc_pipeline_ = {};
  gather_pipeline_ = {};
  coc_shader_ = {};
  gather_shader_ = {};
  failed_ = false;
  params_ = DofParams{};
}

void DofPass::initialize(DofPassContext context) {
  // Must come before the context is replaced: the old objects have to be released on the device
  // that made them.
  free_gpu_objects();
  context_ = std::move(context);
  repeat_ = dof_repeat_from_text(std::getenv("TAVRIC_DEBUG_DOF_REPEAT"));
}

void DofPass::release() { free_gpu_objects(); }

bool DofPass::ensure_pipelines() {
  if (coc_pipeline_ && gather_pipeline_) return true;
  if (failed_ || context_.device == nullptr || !context_.load_shader || !context_.create_pipeline) return false;
  // Both loads are tried even if the first fails, so the error line in render can tell which
  // shader is absent. A shader that did load is kept for later calls.
  if (!coc_shader_) coc_shader_ = context_.load_shader(kCocShader, 2, 1);
  if (!gather_shader_) gather_shader_ = context_.load_shader(kGatherShader, 2, 1);
  gpu::ColorTargetDescription target;
  target.format = context_.color_format;
  // Made before the write mask is set below, because this pass has to write the circle of
  // confusion into alpha.
  if (!coc_pipeline_ && coc_shader_) coc_pipeline_ = context_.create_pipeline(coc_shader_, target);
  // The gather keeps the scene's alpha: it writes colour only.
  target.blend_state.enable_color_write_mask = true;
  target.blend_state.color_write_mask = gpu::ColorComponent::R | gpu::ColorComponent::G | gpu::ColorComponent::B;
  if (!gather_pipeline_ && gather_shader_) gather_pipeline_ = context_.create_pipeline(gather_shader_, target);
  if (coc_pipeline_ && gather_pipeline_) return true;
  // Remembered so that a broken shader is not loaded again every frame. The early return for an
  // absent device or callback does not set it.
  failed_ = true;
  return false;
}

DofFrameContext dof_frame_context(const DofFrameView& view) {
  DofFrameContext frame;
  frame.has_3d = view.has_3d ? 1 : 0;
  frame.depth_readable = view.scene_depth ? 1 : 0;
  frame.pixel_scale = view.pixel_scale;
  frame.target_width = view.target_width;
  frame.target_height = view.target_height;
  frame.viewport = view.viewport;
  frame.near = view.near;
  frame.far = view.far;
  frame.orthographic = view.orthographic ? 1 : 0;
  // The flag counts only together with a depth texture, so it cannot be set while depth_readable
  // is 0.
  frame.depth_in_blue = view.depth_in_blue && view.scene_depth ? 1 : 0;
  return frame;
}

// Recomputes the parameters on every call, so params() and the statistics describe the latest
// frame, including one that drew nothing.
void DofPass::render(const DofSettings& settings, const DofFrameView& view) {
  const DofFrameContext frame = dof_frame_context(view);
  depth_readable_ = frame.depth_readable != 0;
  params_ = compute_dof_params(settings, frame);
  // The target is given back only when the settings are not declared at all; settings that are
  // merely disabled keep it.
  if (!settings.declared && context_.release_target) context_.release_target();
  if (params_.reason != DofReason::active) return;

  // Without a scene colour the pipelines are not even tried, so such a frame does not mark them as
  // failed.
  const bool pipelines = view.scene_color && ensure_pipelines();
  gpu::Texture target{};
  if (pipelines && context_.acquire_target) target = context_.acquire_target(view.target_width, view.target_height);
  if (!pipelines || !target || !context_.run_pass) {
    // Replaces the active reason while radius and block keep their computed values, so the
    // statistics show what would have been drawn.
    params_.reason = DofReason::unavailable;
    if (!unavailable_reported_) {
      unavailable_reported_ = true;
      // A fixed line whose members keep this order.
      auto flag = [](bool b) { return b ? "true" : "false"; };
      const std::string line =
          std::string("{\"code\":\"render.dof.unavailable\",\"coc_shader\":") + flag(static_cast<bool>(coc_shader_)) +
          ",\"gather_shader\":" + flag(static_cast<bool>(gather_shader_)) +
          ",\"pipelines\":" + flag(coc_pipeline_ && gather_pipeline_) + ",\"target\":" + flag(static_cast<bool>(target)) +
          ",\"message\":\"the depth of field could not create its GPU objects; the 3D world is drawn without it\","
          "\"fix\":\"rebuild the engine so build/shaders holds dof_coc.frag / dof_gather.frag (CMakeLists.txt "
          "compile_hlsl_shader); a web / pak build ships them from tools/game_pak.py BASELINE_SHADER_STEMS\"}";
      platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.c_str());
    }
    return;
  }

  const RenderTextureRef scene_ref{1, 0, 0};
  const RenderTextureRef target_ref{6, kPoolDofCoc, 0};
  Pass coc;
  coc.name = "dof.coc";
  coc.pipeline = coc_pipeline_;
  coc.source0 = view.scene_color;
  coc.source0_ref = scene_ref;
  // Both shaders are loaded with two samplers, so the second slot needs a texture even when there
  // is no depth; the scene colour fills it.
  coc.source1 = view.scene_depth ? view.scene_depth : view.scene_color;
  coc.sampler = context_.sampler;
  coc.target = target;
  coc.target_ref = target_ref;
  coc.target_width = view.target_width;
  coc.target_height = view.target_height;
  coc.viewport = {view.viewport[0], view.viewport[1], view.viewport[2], view.viewport[3], 0.0f, 1.0f};
  coc.load = gpu::LoadOp::DontCare;
  // Points into the member, not a local copy, so the block stays in place for both passes. params_
  // must not change before the last run_pass returns.
  coc.uniforms = params_.block.data();
  coc.uniform_size = sizeof params_.block;

  // Starts as a copy to share sampler, size, viewport and uniforms, then swaps the direction: the
  // first pass's target becomes the source and the scene colour the target.
  Pass gather = coc;
  gather.name = "dof.gather";
  gather.pipeline = gather_pipeline_;
  gather.source0 = target;
  gather.source0_ref = target_ref;
  gather.source1 = view.scene_depth ? view.scene_depth : target;
  gather.target = view.scene_color;
  gather.target_ref = scene_ref;
  // Load keeps the picture outside the viewport and the alpha that the pipeline's write mask
  // leaves alone.
  gather.load = gpu::LoadOp::Load;

  // The repeat measures the gather's cost: every gather reads the one
  // circle-of-confusion target, so the picture stays that of one gather.
  if (!context_.run_pass(coc)) return;
  for (int32_t i = 0; i < repeat_; ++i) {
    if (!context_.run_pass(gather)) return;
  }
}

// The text begins with a comma, so it must follow another member of an open JSON object. Settings
// come from the argument but reason, gap and radius from the last render, so pass the settings
// that render was given.
void DofPass::dof_stats_json(std::ostream& out, const DofSettings& s) const {
  const auto zone = [&out](const char* name, bool enabled, float distance, float transition) {
    out << ",\"" << name << "\":{\"enabled\":" << boolean(enabled) << ",\"distance\":" << distance
        << ",\"transition\":" << transition << "}";
  };
  const bool active = params_.reason == DofReason::active;
  out << ",\"dof\":{\"declared\":" << boolean(s.declared) << ",\"enabled\":" << boolean(s.enabled) << ",\"mode\":";
  if (s.has_mode) out << '"' << dof_mode_name(s.mode) << '"';
  else out << "null";
  out << ",\"active\":" << boolean(active) << ",\"reason\":";
  // An active effect is written as null because dof_reason_name returns an empty string for it.
  if (active) out << "null";
  else out << '"' << dof_reason_name(params_.reason) << '"';
  out << ",\"gap\":";
  // The gap is evaluated only for declared and enabled settings, so null here does not prove that
  // disabled settings are complete.
  if (params_.gap == DofStatus::complete) out << "null";
  else out << '"' << dof_status_name(params_.gap) << '"';
  out << ",\"blur\":" << s.blur << ",\"radius_px\":" << params_.radius_px;
  zone("far", s.far_enabled, s.far_distance, s.far_transition);
  zone("near", s.near_enabled, s.near_distance, s.near_transition);
  out << ",\"band\":{\"declared\":" << boolean(s.has_band) << ",\"center\":" << s.band_center
      << ",\"width\":" << s.band_width << ",\"feather\":" << s.band_feather << "}";
  out << ",\"taps\":" << kGatherTaps << ",\"repeat\":" << repeat_ << ",\"depth_readable\":" << boolean(depth_readable_)
      << ",\"target_format\":\"" << texture_format_name(context_.color_format) << "\"}";
}

}  // namespace game

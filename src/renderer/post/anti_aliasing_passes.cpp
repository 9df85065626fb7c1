// The renderer's side of the 3D anti-aliasing: the motion target of the
// "scene3d" pass, the TAA passes ("taa.resolve", "taa.copy") and the FXAA
// passes ("fxaa", "fxaa.copy") of the frame graph, and the callbacks the
// anti-aliasing object draws through.

#include <cmath>

#include "assets/asset_resolver.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// Describes a four-channel 16-bit float target at scene size. The format is fixed here and does
// not follow the Scene stage's; callers differ only in the pool they pass.
RGTextureDesc float_scene_desc(uint8_t pool) {
  RGTextureDesc d;
  d.stage = static_cast<uint8_t>(RenderStage::Scene);
  d.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  d.size.mode = 1;  // scene size
  d.pool = pool;
  return d;
}

}  // namespace

void SDLGpuRenderer::configure_anti_aliasing_3d() {
  AntiAliasing3D::Configuration c;
  c.device = device_;
  c.output_format = stages_[RenderStage::Scene].format;
  c.point_sampler = sampler(kNearestClamp);
  c.linear_sampler = sampler(kLinearClamp);
  // The callbacks capture this renderer by address, so it must outlive any call made through them.
  c.shader_loader = [this](const char* stem, uint32_t samplers, uint32_t uniform_buffers) -> gpu::Shader {
    // A missing blob is the effect's own "unavailable" line, not a second one.
    const std::string path = shader_root_ + stem + ".spv";
    if (!asset_exists(path)) return {};
    return load_shader(path, gpu::ShaderStage::Fragment, samplers, uniform_buffers, 0);
  };
  c.pipeline_maker = [this](gpu::Shader fs, const gpu::ColorTargetDescription& target) {
    return create_dof_pipeline(fs, target, "taa");
  };
  c.pass_runner = [this](const TaaPass::Pass& pass) { return run_anti_aliasing_pass(pass); };
  render3d_.anti_aliasing().release_targets(std::move(c));
}

bool SDLGpuRenderer::run_anti_aliasing_pass(const TaaPass::Pass& pass) {
  if (!frame_active_ || command_buffer_ == nullptr) return false;
  const Rect2 viewport{pass.viewport[0], pass.viewport[1], pass.viewport[2], pass.viewport[3]};
  // Both sides must be positive, otherwise the pass gets a null viewport: {0, 0, 0, 0} and {8, 8,
  // 640, 0} both do, and so does a NaN size.
  const bool has_viewport = pass.viewport[2] > 0.0f && pass.viewport[3] > 0.0f;
  return draw_fullscreen_pass_bound(pass.name, pass.pipeline, pass.inputs.data(), pass.input_count, pass.target,
                                    pass.width, pass.height, has_viewport ? &viewport : nullptr, pass.load,
                                    pass.uniforms, pass.uniform_size);
}

void SDLGpuRenderer::declare_motion_target() {
  // Reset before the branches, so a frame without a motion target leaves -1 in both handles.
  // declare_taa_passes tests the previous handle, so it has to run after this method.
  motion_handle_ = motion_previous_handle_ = -1;
  motion_history_valid_ = false;
  gpu::Texture texture{};
  if (render3d_.initialized() && render3d_.needs_depth_copy() && scene_rt_w_ != 0 && scene_rt_h_ != 0) {
    const RGTextureDesc d = float_scene_desc(kPoolScene3dMotion);
    if (render3d_.antialiasing_settings().use_taa) {
      // TAA also reads the previous frame's motion, hence a history pair. Without TAA one
      // transient is enough and the previous handle stays -1.
      const RGHistoryHandles h = graph_.declare_history("taa.motion", d);
      motion_handle_ = h.current;
      motion_previous_handle_ = h.previous;
      motion_history_valid_ = h.valid;
    } else {
      motion_handle_ = graph_.create_transient("scene3d.motion", d);
    }
    texture = graph_.resource_texture(motion_handle_);
  }
  // Runs on both paths: with no target declared, the empty handle replaces the texture set for an
  // earlier frame.
  render3d_.set_motion_texture(texture);
}

void SDLGpuRenderer::declare_taa_passes(int32_t scene) {
  // Both results start as false, so the early return below reports neither effect.
  // declare_fxaa_passes does not clear its own result and relies on this.
  render3d_.note_taa_result(false, false);
  render3d_.note_fxaa_result(false);
  if (motion_previous_handle_ == -1 || !render3d_.antialiasing_settings().use_taa) return;
  const RGHistoryHandles color = graph_.declare_history("taa.color", float_scene_desc(kPoolNone));
  const bool usable = color.valid && motion_history_valid_ && !history_reset_;
  // Cleared only past the early return above, so a reset requested while TAA is off stays pending
  // until a frame declares these passes.
  history_reset_ = false;
  TaaStepInput3D in;
  in.scene_color = scene_rt_;
  in.motion = graph_.resource_texture(motion_handle_);
  in.motion_previous = graph_.resource_texture(motion_previous_handle_);
  in.history_previous = graph_.resource_texture(color.previous);
  in.history_current = graph_.resource_texture(color.current);
  in.width = scene_rt_w_;
  in.height = scene_rt_h_;
  in.viewport = render3d_.viewport();
  const MotionHistory3D& history = render3d_.motion_history();
  in.uniforms = make_aa_uniforms(in.viewport, scene_rt_w_, scene_rt_h_, usable, history.previous(), history.current());
  RGPass resolve;
  resolve.name = "taa.resolve";
  resolve.reads = {scene, motion_handle_, motion_previous_handle_, color.previous};
  resolve.writes = {color.current};
  // The settings and flag are locals, so the body takes copies. A run with unusable history is
  // noted as (true, false).
  resolve.execute = [this, in, usable] {
    const bool ran = render3d_.anti_aliasing().taa_pass(in);
    render3d_.note_taa_result(ran, ran && usable);
  };
  graph_.add_pass(std::move(resolve));
  RGPass copy;
  copy.name = "taa.copy";
  copy.reads = {color.current};
  copy.writes = {scene};
  copy.execute = [] {};  // the resolve's body draws the copy; this orders the write-back
  graph_.add_pass(std::move(copy));
}

void SDLGpuRenderer::declare_fxaa_passes(int32_t scene, int32_t depth) {
  if (depth == -1 || render3d_.antialiasing_settings().screen_space_aa != 1) return;
  const int32_t intermediate = graph_.create_transient("fxaa.color", float_scene_desc(kPoolFxaaColor));
  FxaaStepInput3D in;
  in.scene_color = scene_rt_;
  in.intermediate = graph_.resource_texture(intermediate);
  in.width = scene_rt_w_;
  in.height = scene_rt_h_;
  in.viewport = render3d_.viewport();
  // FXAA has no history, so the shared block is built with the history flag false and default
  // matrices.
  in.uniforms = make_aa_uniforms(in.viewport, scene_rt_w_, scene_rt_h_, false, Mat4d{}, Mat4d{});
  // Exposure is in stops and becomes a linear factor: 0 gives 1, 1 gives 2, -1 gives 0.5. It must
  // follow the assignment above, which would overwrite the slot.
  in.uniforms.f[24] = std::exp2(post_settings_.exposure);
  RGPass pass;
  pass.name = "fxaa";
  pass.reads = {scene};
  pass.writes = {intermediate};
  pass.execute = [this, in] {
    const bool ran = render3d_.anti_aliasing().fxaa_pass(in);
    // Without a drawn 3D scene the pass still runs, but its result is not noted and the false from
    // declare_taa_passes stands.
    if (scene3d_drawn_) render3d_.note_fxaa_result(ran);
  };
  graph_.add_pass(std::move(pass));
  RGPass copy;
  copy.name = "fxaa.copy";
  copy.reads = {intermediate};
  copy.writes = {scene};
  // Draws nothing; the declared read and write tell the graph that the scene changes after
  // fxaa.color is filled.
  copy.execute = [] {};
  graph_.add_pass(std::move(copy));
}

}  // namespace game

// The renderer's side of the 3D feature passes: the builders over the 3D
// renderer's modules and settings, with the frame's command buffer, and the
// statistics records of the water steps.
#include <string_view>

#include "renderer/post/feature_pass_graphs.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

// Bundles the current state for one builder call. The command buffer pointer is copied into the
// pass bodies, so the declare methods must be called after command_buffer_ is set for the frame;
// the graph and the handles are members, shared by all these calls.
FeatureGraphFrame SDLGpuRenderer::feature_graph_frame() {
  FeatureGraphFrame f;
  f.graph = &graph_;
  f.handles = &feature_handles_;
  f.command_buffer = command_buffer_;
  return f;
}

// The blur count goes in as configured, since the builder clamps it. Unlike the other steps, the
// prepass body reads command_buffer_ when it runs, not when it is declared.
int32_t SDLGpuRenderer::declare_ssfx_passes(bool enabled) {
  return declare_ssfx_graph(feature_graph_frame(), enabled, render3d_.occlusion_module(), render3d_.screen_effects(),
                            render3d_.setup_record().settings.ssao.blur_passes,
                            [this] { render3d_.prepass(command_buffer_); });
}

int32_t SDLGpuRenderer::declare_volumetric_fog_passes(bool enabled, int32_t shadow_map, int32_t lights_buffer,
                                                      int32_t lights_clusters) {
  return declare_volumetric_fog_graph(feature_graph_frame(), enabled, render3d_.fog_module(),
                                      render3d_.setup_record().settings.volumetric_fog.use_filter, shadow_map,
                                      lights_buffer, lights_clusters);
}

int32_t SDLGpuRenderer::declare_ssr_passes(bool enabled) {
  return declare_ssr_graph(feature_graph_frame(), enabled, render3d_.reflection_module());
}

void SDLGpuRenderer::declare_ssr_capture_pass(int32_t scene_color) {
  // The lambda defers scene_pass_ran() until the capture pass executes, when the answer for this
  // frame is known.
  declare_ssr_capture_graph(feature_graph_frame(), render3d_.reflection_module(), scene_color, scene_rt_,
                            [this] { return render3d_.scene_pass_ran(); });
}

void SDLGpuRenderer::declare_water_passes(std::vector<int32_t> scene_reads, std::vector<int32_t> scene_writes,
                                          int32_t scene_color, int32_t depth, int32_t motion, bool msaa) {
  WaterGraphInputs in;
  in.scene_reads = std::move(scene_reads);
  in.scene_writes = std::move(scene_writes);
  in.scene_color = scene_color;
  in.depth = depth;
  in.motion = motion;
  in.msaa = msaa;
  in.scene_texture = scene_rt_;
  in.draw_counter = [this] { return render3d_.draw_count(); };
  // Runs inside the graph's execution, after a water step succeeded, and records nothing once the
  // frame is no longer active.
  in.ran = [this](const char* pass, uint64_t draws) {
    if (!frame_active_) return;
    const bool copy = std::string_view(pass) == "water.copy";
    // The scene texture fills a different slot for each step, because the copy reads it and the
    // water pass draws into it.
    record_pass_target(pass, -1, copy ? scene_rt_ : gpu::Texture{}, copy ? gpu::Texture{} : scene_rt_, scene_rt_w_,
                       scene_rt_h_);
    // Depends on record_pass_target having just appended its record; anything recorded in between
    // would receive these formats instead.
    StageRecord& r = stats_.stages.back();
    r.format = static_cast<uint32_t>(stages_[RenderStage::Scene].format);
    r.depth_format = copy ? 0 : static_cast<uint32_t>(render3d_.depth_format());
    stats_.draw_calls += draws;
  };
  declare_water_graph(feature_graph_frame(), render3d_.water_module(), std::move(in));
}

}  // namespace game

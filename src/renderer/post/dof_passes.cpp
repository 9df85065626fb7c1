// The renderer's side of the depth of field: the callbacks it hands the
// pass object, the frame's 3D view, and the "dof" pass of the frame graph.
#include <sstream>
#include <string>

#include "assets/asset_resolver.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

float SDLGpuRenderer::pixels_per_logical_unit() { return bloom_pixel_ratio(); }

gpu::GraphicsPipeline SDLGpuRenderer::create_dof_pipeline(gpu::Shader fs, const gpu::ColorTargetDescription& target,
                                                          const char* label) {
  auto vs = vertex_shaders_.find("quad_fullscreen.vert");
  if (device_ == nullptr || !fs || vs == vertex_shaders_.end() || !vs->second) return {};
  const gpu::VertexBufferDescription buffer{0, 8, gpu::VertexInputRate::Vertex, 0};
  const gpu::VertexAttribute corner{0, 0, gpu::VertexElementFormat::Float2, 0};
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = vs->second;
  info.fragment_shader = fs;
  info.vertex_input_state = {&buffer, 1, &corner, 1};
  info.target_info.color_target_descriptions = &target;
  info.target_info.num_color_targets = 1;
  info.label = label;
  gpu::GraphicsPipeline p = device_->create_graphics_pipeline(info);
  if (!p) {
    const std::string call = std::string("SDL_CreateGPUGraphicsPipeline (") + label + ")";
    platform::log_error("[SDL] %s failed: %s", call.c_str(), device_->error().c_str());
  }
  return p;
}

bool SDLGpuRenderer::run_dof_pass(const DofPass::Pass& pass) {
  if (!frame_active_ || command_buffer_ == nullptr) return false;
  const gpu::TextureSamplerBinding bindings[2] = {{pass.source0, pass.sampler}, {pass.source1, pass.sampler}};
  const Rect2 viewport{pass.viewport[0], pass.viewport[1], pass.viewport[2], pass.viewport[3]};
  return draw_fullscreen_pass_bound(pass.name, pass.pipeline, bindings, 2, pass.target, pass.target_width,
                                    pass.target_height, &viewport, pass.load, pass.uniforms, pass.uniform_size);
}

DofPassContext SDLGpuRenderer::dof_pass_context() {
  DofPassContext c;
  c.device = device_;
  c.color_format = stages_[RenderStage::Scene].format;
  c.sampler = sampler(kNearestClamp);
  c.load_shader = [this](const char* stem, uint32_t samplers, uint32_t uniform_buffers) -> gpu::Shader {
    // A missing blob is the pass's own "unavailable" line, not a second one.
    const std::string path = shader_root_ + stem + ".spv";
    if (!asset_exists(path)) return {};
    return load_shader(path, gpu::ShaderStage::Fragment, samplers, uniform_buffers, 0);
  };
  c.create_pipeline = [this](gpu::Shader fs, const gpu::ColorTargetDescription& target) {
    return create_dof_pipeline(fs, target);
  };
  c.acquire_target = [this](uint32_t w, uint32_t h) {
    return create_render_target(kPoolDofCoc, 0, static_cast<uint8_t>(RenderStage::Scene), w, h,
                                gpu::TextureFormat::Invalid);
  };
  c.release_target = [this] { release_render_target(kPoolDofCoc, 0); };
  c.run_pass = [this](const DofPass::Pass& pass) { return run_dof_pass(pass); };
  return c;
}

DofFrameView SDLGpuRenderer::dof_input(bool depth_readable) {
  DofFrameView v;
  if (view_3d_stand_in_) {
    v = *view_3d_stand_in_;
  } else {
    v.scene_color = scene_rt_;
    v.target_width = scene_rt_w_;
    v.target_height = scene_rt_h_;
    v.viewport = {0.0f, 0.0f, static_cast<float>(scene_rt_w_), static_cast<float>(scene_rt_h_)};
    if (scene3d_drawn_ && render3d_.scene_depth_target()) {
      const RenderView3D& camera = render3d_.frame_environment().camera;
      v.has_3d = true;
      // Under MSAA the depth target is multisampled: the motion target carries the depth.
      if (render3d_.keep_depth() && !render3d_.msaa_on()) {
        v.scene_depth = render3d_.depth_texture();
      } else if (render3d_.msaa_on() && render3d_.motion_drawn()) {
        v.scene_depth = render3d_.motion_texture();
        v.depth_in_blue = true;
      }
      v.near = camera.near_plane;
      v.far = camera.far_plane;
      v.orthographic = camera.orthographic;
      v.viewport = render3d_.viewport();
    }
  }
  if (!depth_readable) v.scene_depth = {};
  v.pixel_scale = pixels_per_logical_unit();
  return v;
}

int32_t SDLGpuRenderer::declare_3d_stand_in() {
  if (!view_3d_stand_in_ || !view_3d_stand_in_->scene_depth) return -1;
  RGTextureDesc d;
  d.stage = static_cast<uint8_t>(RenderStage::Scene);
  d.format = device_ != nullptr ? device_->texture_format(view_3d_stand_in_->scene_depth) : gpu::TextureFormat::Invalid;
  d.size.mode = 1;
  return graph_.import_texture("depth", view_3d_stand_in_->scene_depth, d, false);
}

void SDLGpuRenderer::declare_dof_pass(int32_t scene, int32_t depth) {
  const DofSettings& s = post_settings_.dof;
  // Switched off (or never declared), the frame has no "dof" pass; the
  // graph's run still tells the pass object of the frame.
  if (!s.enabled) return;
  const bool readable = depth != -1;
  const DofParams params = compute_dof_params(s, dof_frame_context(dof_input(readable)));
  RGPass pass;
  pass.name = "dof";
  if (params.reason != DofReason::active) {
    pass.side_effect = true;  // no resources, but its body still records the reason
  } else {
    RGTextureDesc d;
    d.stage = static_cast<uint8_t>(RenderStage::Scene);
    d.format = stages_[RenderStage::Scene].format;
    d.size.mode = 1;
    d.pool = kPoolDofCoc;
    d.pool_index = 0;
    const int32_t coc = graph_.create_transient("dof.coc", d);
    pass.reads.push_back(scene);
    if (readable) {
      const bool via_motion = render3d_.msaa_on() && render3d_.motion_drawn() && motion_handle_ != -1;
      pass.reads.push_back(via_motion ? motion_handle_ : depth);
    }
    pass.writes = {coc, scene};
  }
  pass.execute = [this, readable] { dof_pass_.render(post_settings_.dof, dof_input(readable)); };
  graph_.add_pass(std::move(pass));
}

void SDLGpuRenderer::update_undeclared_dof() {
  // Without an enabled depth of field the graph has no "dof" pass: the pass
  // object still hears of the frame, so its report says disabled or
  // not_declared and its target goes once no layer declares it.
  if (!post_settings_.dof.enabled) dof_pass_.render(post_settings_.dof, dof_input(false));
}

std::string SDLGpuRenderer::dof_stats_member() const {
  std::ostringstream out;
  dof_pass_.dof_stats_json(out, post_settings_.dof);
  return out.str();
}

}  // namespace game

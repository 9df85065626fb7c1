// The UI backdrop blur (frosted panels): the scene behind the UI blurred at
// half size in two separable passes, for the UI pass to sample.
#include <algorithm>

#include "renderer/sdl_gpu_renderer.h"

namespace game {

void SDLGpuRenderer::queue_backdrop_blur(float radius) {
  if (frame_active_ && radius > backdrop_blur_radius_) backdrop_blur_radius_ = radius;
}

void SDLGpuRenderer::declare_blur_step_pass(const char* name, int32_t read, gpu::Texture source, int32_t write,
                                            gpu::Texture target, uint32_t tw, uint32_t th, float sx, float sy,
                                            float dx, float dy, bool last, bool& ready) {
  RGPass pass;
  pass.name = name;
  pass.reads.push_back(read);
  pass.writes.push_back(write);
  // Nothing reads the result until the UI pass draws backdrop items; until
  // then the last step is kept by itself rather than culled.
  pass.side_effect = last;
  gpu::GraphicsPipeline pipeline = fullscreen_pipeline("quad_blur.frag", RenderStage::Scene);
  pass.execute = [this, name, pipeline, source, target, tw, th, sx, sy, dx, dy, last, &ready] {
    if (last && !ready) return;
    float block[16];
    fill_time_block(block, {1, 1, 1, 1}, {sx, sy, dx, dy});
    ready = draw_fullscreen_pass(name, -1, pipeline, source, sampler(kLinearClamp), target, tw, th, nullptr,
                                 gpu::LoadOp::DontCare, block, sizeof block);
  };
  graph_.add_pass(std::move(pass));
}

int32_t SDLGpuRenderer::declare_backdrop_blur_passes(int32_t scene, float radius, Vec2 ui_logical, float ui_scale,
                                                     bool& ready) {
  ready = false;
  if (!(radius > 0.0f) || !scene_rt_) return -1;
  RGTextureDesc d;
  d.stage = static_cast<uint8_t>(RenderStage::Scene);
  d.format = stages_[RenderStage::Scene].format;
  d.size.mode = 1;
  d.size.downscale = 1;
  d.pool = kPoolBackdropBlurA;
  const int32_t a = graph_.create_transient("backdrop_blur.a", d);
  d.pool = kPoolBackdropBlurB;
  const int32_t b = graph_.create_transient("backdrop_blur.b", d);
  const gpu::Texture ta = graph_.resource_texture(a), tb = graph_.resource_texture(b);
  if (!ta || !tb) return -1;
  const uint32_t hw = std::max<uint32_t>((scene_rt_w_ + 1) / 2, 1), hh = std::max<uint32_t>((scene_rt_h_ + 1) / 2, 1);
  if (!fullscreen_pipeline("quad_blur.frag", RenderStage::Scene)) return -1;
  const float s = std::max(0.0f, ui_scale);
  const float sx = s * radius / (std::max(1.0f, ui_logical.x) * 4.0f);
  const float sy = s * radius / (std::max(1.0f, ui_logical.y) * 4.0f);
  declare_blur_step_pass("backdrop_blur.h", scene, scene_rt_, a, ta, hw, hh, sx, sy, 1, 0, false, ready);
  declare_blur_step_pass("backdrop_blur.v", a, ta, b, tb, hw, hh, sx, sy, 0, 1, true, ready);
  return b;
}

}  // namespace game

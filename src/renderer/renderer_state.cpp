// Construction, destruction and the small accessors of SDLGpuRenderer.
#include <SDL.h>

#include "gpu/device.h"
#include "renderer/render3d/depth_format_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

SDLGpuRenderer::SDLGpuRenderer() {
  for (StageFormat& s : stages_.stages) s = StageFormat{gpu::TextureFormat::Invalid, StageEncoding::SrgbEncoded, 0};
  // The graph knows no depth formats of its own: the dump names them as the
  // 3D renderer chose them.
  graph_.set_depth_format_name(&depth_format_name);
}

SDLGpuRenderer::~SDLGpuRenderer() {
  // The window host has normally released everything already; then this
  // finds no device and only resets the state.
  release_gpu_resources();
}

void SDLGpuRenderer::set_clock(GpuClock clock) { failures_.set_clock(std::move(clock)); }


void SDLGpuRenderer::set_stretch(const RendererStretch& stretch) {
  stretch_ = stretch;
  if (!(stretch_.scale > 0.0f)) stretch_.scale = 1.0f;
}

Vec2 SDLGpuRenderer::logical_size() {
  if (stretch_logical_size_.x > 0.0f && stretch_logical_size_.y > 0.0f) return stretch_logical_size_;
  return design_size_;
}

void SDLGpuRenderer::drawable_size(uint32_t& width, uint32_t& height) {
  width = static_cast<uint32_t>(frame_drawable_size_.x);
  height = static_cast<uint32_t>(frame_drawable_size_.y);
}

void SDLGpuRenderer::set_scene_generation(uint64_t generation) {
  if (generation == scene_generation_) return;
  scene_generation_ = generation;
  // A new scene's draws share no past with the old one's: their motion,
  // jitter and reflection history start over too.
  reset_3d_history();
}

void SDLGpuRenderer::set_frame_time(double total, double delta) {
  frame_total_time_ = total;
  frame_delta_ = static_cast<float>(delta);
  frame_time_valid_ = true;
}

bool SDLGpuRenderer::wait_for_gpu_idle() { return device_ == nullptr || device_->wait_for_idle(); }

const char* SDLGpuRenderer::driver_label() const {
  if (device_ == nullptr) return "?";
  const char* name = device_->driver_name();
  return name && *name ? name : "?";
}

}  // namespace game

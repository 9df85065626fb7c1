// Giving back every GPU object of the renderer. Safe to run more than once:
// the last step forgets the device, so a second run only resets the state.
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

void SDLGpuRenderer::release_render_target(int pool, int slot) {
  RenderTargetSlot& s = rt_pools_[pool][slot];
  if (device_ != nullptr && s.texture) device_->release_texture(s.texture);
  s = RenderTargetSlot{};
}

void SDLGpuRenderer::release_render_target_pool(int pool) {
  for (int slot = 0; slot < kRenderTargetSlots; ++slot) release_render_target(pool, slot);
}

void SDLGpuRenderer::release_gpu_resources() {
  // An open frame's command buffer goes first, unsubmitted.
  if (command_buffer_ != nullptr && device_ != nullptr) device_->cancel(command_buffer_);
  command_buffer_ = nullptr;
  swapchain_texture_ = {};
  frame_active_ = false;

  if (device_ != nullptr) {
    for (gpu::Sampler& s : samplers_) device_->release_sampler(s);
    device_->release_buffer(quad_vb_);
    device_->release_buffer(quad_ib_);
    device_->release_texture(white_texture_);
  }
  for (int pool = 0; pool < kRenderTargetPools; ++pool) release_render_target_pool(pool);
  samplers_ = {};
  quad_vb_ = {};
  quad_ib_ = {};
  white_texture_ = {};

  device_ = nullptr;
  window_ = nullptr;
  has_swapchain_ = false;
  forced_headroom_.reset();
}

}  // namespace game

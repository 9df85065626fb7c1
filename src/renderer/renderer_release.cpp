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
  // An open frame's command buffer goes first: unsubmitted, unless it holds
  // a swapchain image, which only a submit gives back.
  if (command_buffer_ != nullptr && device_ != nullptr) {
    if (swapchain_texture_) device_->submit(command_buffer_);
    else device_->cancel(command_buffer_);
  }
  command_buffer_ = nullptr;
  swapchain_texture_ = {};
  frame_active_ = false;

  // The frame and 2D path: draw lists, frame buffers, chunks, pipelines.
  reset_draw_lists();
  draw_lists_.clear();
  current_draw_list_ = nullptr;
  release_2d_buffers();
  release_font_pages();
  release_ui_targets();
  release_tile_chunks();
  dof_pass_.release();
  render3d_.teardown();
  scene3d_drawn_ = false;
  release_pipelines_and_shaders();
  if (device_ != nullptr) {
    device_->release_texture(scene_rt_);
    device_->release_texture(window_capture_rt_);
    device_->release_transfer_buffer(readback_tb_);
    if (readback_fence_) device_->release_fence(readback_fence_);
  }
  scene_rt_ = {};
  scene_rt_w_ = scene_rt_h_ = 0;
  window_capture_rt_ = {};
  window_capture_w_ = window_capture_h_ = 0;
  capture_complete_ = display_complete_ = false;
  post_display_claimed_ = false;
  motion_target_ = {};
  motion_w_ = motion_h_ = 0;
  readback_tb_ = {};
  readback_fence_ = {};
  if (device_ != nullptr) {
    for (gpu::Sampler& s : samplers_) device_->release_sampler(s);
    device_->release_buffer(quad_vb_);
    device_->release_buffer(quad_ib_);
    device_->release_texture(white_texture_);
  }
  for (int pool = 0; pool < kRenderTargetPools; ++pool) release_render_target_pool(pool);
  release_screen_lut_volumes();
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

// Frame begin and end. The render graph, the draw lists and the post chain
// build on these; until they exist a frame acquires its image, clears it to
// the clear colour and presents it.
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

void SDLGpuRenderer::begin_frame(const CameraFunction& camera) {
  if (device_ == nullptr || frame_active_) return;
  ++frames_begun_;
  if (gpu_fail_after_frames_ != 0 && frames_begun_ > gpu_fail_after_frames_) {
    report_gpu_failure("SDL_AcquireGPUCommandBuffer (injected: TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES)");
    return;
  }
  command_buffer_ = device_->acquire_command_buffer();
  if (command_buffer_ == nullptr) {
    report_gpu_failure("SDL_AcquireGPUCommandBuffer");
    return;
  }
  uint32_t w = 0, h = 0;
  gpu::Texture image{};
  const uint64_t t0 = failures_.clock().now_ns();
  const bool acquired = device_->wait_and_acquire_swapchain_texture(command_buffer_, &image, &w, &h);
  const uint64_t t1 = failures_.clock().now_ns();
  swapchain_wait_ns_ += t1 >= t0 ? t1 - t0 : 0;
  if (!acquired || !image) {
    // Without a claimed window the device's headless image stands in; a
    // headless frame without an image is never a device failure (it would
    // otherwise declare the device lost five seconds into every headless run).
    if (!acquired && device_->has_window()) report_gpu_failure("SDL_WaitAndAcquireGPUSwapchainTexture");
    device_->submit(command_buffer_);
    command_buffer_ = nullptr;
    return;
  }
  swapchain_texture_ = image;
  frame_drawable_size_ = Vec2{static_cast<float>(w), static_cast<float>(h)};
  viewport_rect_ = Rect2{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
  if (camera) camera_2d_ = camera(logical_size());
  current_layer_ = 0;
  draw_above_ui_ = false;
  frame_active_ = true;
}

void SDLGpuRenderer::end_frame() {
  if (!frame_active_) {
    if (command_buffer_ != nullptr && device_ != nullptr) device_->submit(command_buffer_);
    command_buffer_ = nullptr;
    return;
  }
  frame_active_ = false;
  gpu::ColorTargetInfo target;
  target.texture = swapchain_texture_;
  target.load_op = gpu::LoadOp::Clear;
  target.store_op = gpu::StoreOp::Store;
  target.clear_color = {clear_color_.r, clear_color_.g, clear_color_.b, clear_color_.a};
  gpu::RenderPass* pass = gpu::begin_render_pass(command_buffer_, &target, 1, nullptr);
  const bool presented = pass != nullptr;
  if (pass != nullptr) gpu::end_render_pass(pass);
  gpu::CommandBuffer* cb = command_buffer_;
  command_buffer_ = nullptr;
  swapchain_texture_ = {};
  if (!device_->submit(cb)) {
    report_gpu_failure("SDL_SubmitGPUCommandBuffer (end_frame)");
    return;
  }
  failures_.note_success();
  if (presented) ++frames_presented_;
  previous_frame_ns_ = failures_.clock().now_ns();
}

void SDLGpuRenderer::report_gpu_failure(const char* message) {
  failures_.report(message, device_ != nullptr ? device_->error() : std::string());
}

}  // namespace game

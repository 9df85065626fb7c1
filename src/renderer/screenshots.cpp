// Screenshots and pixel read-back: tool entries that copy rendered pixels to
// the CPU between frames. Each call makes and releases its own transfer
// buffer, command buffer and fence, waits for the GPU, and reports every
// failure in words (screenshots through the log, read_pixel in its error).
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "renderer/device/half_float.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

namespace fs = std::filesystem;

bool is_rgba8(gpu::TextureFormat f) {
  return f == gpu::TextureFormat::R8G8B8A8_UNORM || f == gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
}
bool is_bgra8(gpu::TextureFormat f) {
  return f == gpu::TextureFormat::B8G8R8A8_UNORM || f == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
}

// Everything up to the last "/" or "\" after the root; a failure shows up
// later as a write failure.
void create_parent_folders(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos || cut == 0) return;
  std::error_code ec;
  fs::create_directories(fs::u8path(path.substr(0, cut)), ec);
}

// A capture goes through the engine's one atomic writer: a temporary file
// of its own beside the target, renamed into place, so a failed or
// interrupted one never leaves a partial file, an older screenshot stays
// whole, and a killed writer's leftovers go with the next capture.
bool write_capture(const std::string& path, const void* data, size_t size) {
  const platform::AtomicWriteResult r =
      platform::write_file_atomically(path, static_cast<const uint8_t*>(data), size);
  // A folder flush that fails comes after the rename: the image is in place.
  if (r.ok() || r.failed_step == platform::AtomicStep::SyncDir) return true;
  platform::log_info("save_screenshot: could not write %s: %s", path.c_str(), platform::atomic_write_reason(r).c_str());
  return false;
}

// SDL_image encodes into this growing buffer through a write-only stream.
struct PngBytes {
  std::vector<uint8_t> bytes;
  size_t at = 0;
};

size_t png_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* out = static_cast<PngBytes*>(rw->hidden.unknown.data1);
  const size_t n = size * count;
  if (out->at + n > out->bytes.size()) out->bytes.resize(out->at + n);
  std::memcpy(out->bytes.data() + out->at, data, n);
  out->at += n;
  return count;
}

Sint64 png_seek(SDL_RWops* rw, Sint64 offset, int whence) {
  auto* out = static_cast<PngBytes*>(rw->hidden.unknown.data1);
  const Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(out->at)
                                                                        : static_cast<Sint64>(out->bytes.size());
  if (base + offset < 0) return -1;
  out->at = static_cast<size_t>(base + offset);
  return base + offset;
}

Sint64 png_size(SDL_RWops* rw) { return static_cast<Sint64>(static_cast<PngBytes*>(rw->hidden.unknown.data1)->bytes.size()); }
size_t png_read(SDL_RWops*, void*, size_t, size_t) { return 0; }
int png_close(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// The PNG file's bytes; false (with SDL_image's error) when encoding fails.
bool encode_png(SDL_Surface* surface, std::vector<uint8_t>& out) {
  PngBytes png;
  SDL_RWops* rw = SDL_AllocRW();
  if (rw == nullptr) return false;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &png;
  rw->size = png_size;
  rw->seek = png_seek;
  rw->read = png_read;
  rw->write = png_write;
  rw->close = png_close;
  if (IMG_SavePNG_RW(surface, rw, 1) != 0) return false;
  out = std::move(png.bytes);
  return true;
}

}  // namespace

gpu::Texture SDLGpuRenderer::resolve_scene_for_capture(gpu::CommandBuffer* cb) {
  if (frame_active_ || cb == nullptr || !scene_rt_) return {};
  const gpu::GraphicsPipeline output = output_pipeline(RenderStage::Composite, 1.0f);
  if (!output) return {};
  const gpu::Texture target = create_render_target(kPoolPostDisplay, 0, static_cast<uint8_t>(RenderStage::Composite),
                                                   scene_rt_w_, scene_rt_h_, gpu::TextureFormat::Invalid);
  if (!target) return {};
  post_display_claimed_ = true;
  float block[12];
  fill_output_transform_block(block, 1.0f, {0, 0}, {1, 1});
  command_buffer_ = cb;
  const bool ok = draw_fullscreen_pass("output_transform", -1, output, scene_rt_, sampler(kNearestClamp), target,
                                       scene_rt_w_, scene_rt_h_, nullptr, gpu::LoadOp::DontCare, block, sizeof block);
  command_buffer_ = nullptr;
  return ok ? target : gpu::Texture{};
}

bool SDLGpuRenderer::save_screenshot(const std::string& path, uint32_t& width, uint32_t& height,
                                     CaptureTarget target) {
  width = 0;
  height = 0;
  if (frame_active_) {
    platform::log_info("save_screenshot: cannot run during an active frame");
    return false;
  }
  create_parent_folders(path);
  if (target == CaptureTarget::DisplayFloat) return save_display_float(path, width, height);

  const bool window = target == CaptureTarget::Window;
  gpu::Texture source{};
  uint32_t w = scene_rt_w_, h = scene_rt_h_;
  if (window) {
    if (!window_capture_enabled_) {
      platform::log_info(
          "save_screenshot: CaptureTarget::Window requires window capture to be enabled (set_window_capture_enabled) "
          "\xE2\x80\x94 it is auto-enabled under agent-attach");
      return false;
    }
    if (!capture_complete_ || !window_capture_rt_ || window_capture_w_ == 0 || window_capture_h_ == 0) {
      platform::log_info(
          "save_screenshot: window capture not ready \xE2\x80\x94 no composited frame yet (window minimized, or "
          "called before first draw)");
      return false;
    }
    source = window_capture_rt_;
    w = window_capture_w_;
    h = window_capture_h_;
  }
  if (device_ == nullptr || w == 0 || h == 0 || (!window && !scene_rt_)) {
    platform::log_info("save_screenshot: capture target not ready");
    return false;
  }
  const gpu::TextureFormat composite_format = stages_[RenderStage::Composite].format;
  Uint32 pixel_format = 0;
  if (is_rgba8(composite_format)) {
    pixel_format = SDL_PIXELFORMAT_ABGR8888;  // bytes R, G, B, A
  } else if (is_bgra8(composite_format)) {
    pixel_format = SDL_PIXELFORMAT_ARGB8888;  // bytes B, G, R, A
  } else {
    platform::log_info("save_screenshot: unsupported %s stage format %d", "composite",
                       static_cast<int>(composite_format));
    return false;
  }

  const uint32_t bytes = w * 4 * h;
  const gpu::TransferBuffer tb = device_->create_transfer_buffer({gpu::TransferBufferUsage::Download, bytes});
  if (!tb) {
    platform::log_info("save_screenshot: SDL_CreateGPUTransferBuffer failed: %s", device_->error().c_str());
    return false;
  }
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  if (cb == nullptr) {
    platform::log_info("save_screenshot: SDL_AcquireGPUCommandBuffer failed: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  if (!window) {
    source = resolve_scene_for_capture(cb);
    if (!source) {
      device_->submit(cb);
      device_->release_transfer_buffer(tb);
      platform::log_info(
          "save_screenshot: could not resolve the scene to a display-referred image (output transform pipeline / "
          "intermediate RT unavailable)");
      return false;
    }
  }
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::download_from_texture(copy, gpu::TextureRegion{source, 0, 0, 0, 0, 0, w, h, 1}, {tb, 0, w, h});
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device_->submit_and_acquire_fence(cb);
  if (!fence) {
    platform::log_info("save_screenshot: submit-with-fence failed: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  const bool finished = device_->wait_for_fences(true, &fence, 1);
  device_->release_fence(fence);
  if (!finished) {
    platform::log_info("save_screenshot: the read-back did not finish: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  void* mapped = device_->map_transfer_buffer(tb, false);
  if (mapped == nullptr) {
    platform::log_info("save_screenshot: SDL_MapGPUTransferBuffer failed: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  bool written = false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(mapped, static_cast<int>(w), static_cast<int>(h), 32,
                                                            static_cast<int>(w * 4), pixel_format);
  if (surface == nullptr) {
    platform::log_info("save_screenshot: SDL_CreateSurfaceFrom failed: %s", SDL_GetError());
  } else {
    std::vector<uint8_t> png;
    if (!encode_png(surface, png)) {
      platform::log_info("save_screenshot: IMG_SavePNG failed: %s", IMG_GetError());
    } else {
      written = write_capture(path, png.data(), png.size());
    }
    SDL_FreeSurface(surface);
  }
  device_->unmap_transfer_buffer(tb);
  device_->release_transfer_buffer(tb);
  if (written) {
    width = w;
    height = h;
  }
  return written;
}

bool SDLGpuRenderer::save_display_float(const std::string& path, uint32_t& width, uint32_t& height) {
  if (!hdr_output_.active) {
    const std::string reason = hdr_output_.reason.empty() ? "rendering.hdr_output is off" : hdr_output_.reason;
    platform::log_info("save_screenshot: display-float needs an HDR output (inspect-render-stats hdr_output.active "
                       "is false: %s)",
                       reason.c_str());
    return false;
  }
  const RenderTargetSlot& display = rt_pools_[kPoolDisplay][0];
  if (!display_complete_ || !display.texture || display.width == 0 || display.height == 0) {
    platform::log_info("save_screenshot: display-float not ready \xE2\x80\x94 no finished HDR frame yet");
    return false;
  }
  const gpu::TextureFormat format = stages_[RenderStage::Display].format;
  if (format != gpu::TextureFormat::R16G16B16A16_FLOAT) {
    platform::log_info("save_screenshot: display-float expects an rgba16_float display RT, got %s",
                       texture_format_name(format));
    return false;
  }
  const uint32_t w = display.width, h = display.height;
  const uint32_t bytes = w * h * 8;
  const gpu::TransferBuffer tb = device_->create_transfer_buffer({gpu::TransferBufferUsage::Download, bytes});
  if (!tb) {
    platform::log_info("save_screenshot: SDL_CreateGPUTransferBuffer failed: %s", device_->error().c_str());
    return false;
  }
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  if (cb == nullptr) {
    platform::log_info("save_screenshot: SDL_AcquireGPUCommandBuffer failed: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::download_from_texture(copy, gpu::TextureRegion{display.texture, 0, 0, 0, 0, 0, w, h, 1}, {tb, 0, w, h});
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device_->submit_and_acquire_fence(cb);
  if (!fence) {
    platform::log_info("save_screenshot: submit-with-fence failed: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  const bool finished = device_->wait_for_fences(true, &fence, 1);
  device_->release_fence(fence);
  if (!finished) {
    platform::log_info("save_screenshot: the read-back did not finish: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  const void* mapped = device_->map_transfer_buffer(tb, false);
  if (mapped == nullptr) {
    platform::log_info("save_screenshot: SDL_MapGPUTransferBuffer failed: %s", device_->error().c_str());
    device_->release_transfer_buffer(tb);
    return false;
  }
  const bool written = write_capture(path, mapped, bytes);
  device_->unmap_transfer_buffer(tb);
  device_->release_transfer_buffer(tb);
  if (written) {
    width = w;
    height = h;
  }
  return written;
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ with a
// literal (GCC bug 105329); the code is right, so the warning is off here only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
bool SDLGpuRenderer::read_pixel(int x, int y, std::array<float, 4>& rgba, std::string& error) {
  if (!motion_target_ || motion_w_ == 0) {
    error = "no motion target was drawn (TAA off, and no MSAA with a depth-mode depth of field)";
    return false;
  }
  if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= motion_w_ || static_cast<uint32_t>(y) >= motion_h_) {
    error = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " + std::to_string(motion_w_) +
            "x" + std::to_string(motion_h_) + " scene RT";
    return false;
  }
  if (device_ == nullptr) {
    error = "GPU: no device";
    return false;
  }
  const gpu::TransferBuffer tb = device_->create_transfer_buffer({gpu::TransferBufferUsage::Download, 8});
  gpu::CommandBuffer* cb = tb ? device_->acquire_command_buffer() : nullptr;
  if (cb == nullptr) {
    error = "GPU: " + device_->error();
    if (tb) device_->release_transfer_buffer(tb);
    return false;
  }
  device_->clear_error();
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::download_from_texture(copy,
                             gpu::TextureRegion{motion_target_, 0, 0, static_cast<uint32_t>(x),
                                                static_cast<uint32_t>(y), 0, 1, 1, 1},
                             {tb, 0, 0, 0});
  const std::string copy_error = device_->error();
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device_->submit_and_acquire_fence(cb);
  std::string wait_error;
  if (fence) {
    if (!device_->wait_for_fences(true, &fence, 1)) wait_error = device_->error();
    device_->release_fence(fence);
  }
  if (!copy_error.empty() || !wait_error.empty()) {
    device_->release_transfer_buffer(tb);
    error = copy_error.empty() ? wait_error : copy_error;
    return false;
  }
  const void* mapped = device_->map_transfer_buffer(tb, false);
  if (mapped == nullptr) {
    error = "MapGPUTransferBuffer: " + device_->error();
    device_->release_transfer_buffer(tb);
    return false;
  }
  uint16_t halves[4];
  std::memcpy(halves, mapped, sizeof halves);
  device_->unmap_transfer_buffer(tb);
  device_->release_transfer_buffer(tb);
  for (int i = 0; i < 4; ++i) rgba[static_cast<size_t>(i)] = half_to_float(halves[i]);
  return true;
}
#pragma GCC diagnostic pop

}  // namespace game

/*
 * Copies one GPU texture into CPU memory and blocks until the copy is done. download_texture
 * records a copy into a transfer buffer, submits it, waits on the fence and maps the buffer; the
 * step that failed comes back in `stop`, with the GPU layer's text. read_back_texture checks its
 * arguments first, then turns the stop into one error sentence or moves the texels into the image.
 */
#include "renderer/render3d/texture_read_back_3d.h"

#include <cstring>
#include <utility>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/render3d/probes/probe_sample_3d.h"

namespace game {

TextureDownload download_texture(gpu::Device& device, gpu::Texture texture, uint32_t width, uint32_t height) {
  TextureDownload out;
  // Widened before the multiplication, so it cannot wrap at 32 bits: 32768 x 16384 texels give
  // 4294967296 bytes, one more than the limit below, and are refused.
  const uint64_t bytes = static_cast<uint64_t>(width) * height * 8;
  if (bytes > 0xFFFFFFFFull) {
    out.stop = TextureDownload::Stop::Start;
    out.text = "the texture is too large for one transfer buffer";
    return out;
  }
  gpu::TransferBufferCreateInfo info;
  info.usage = gpu::TransferBufferUsage::Download;
  info.size = static_cast<uint32_t>(bytes);
  gpu::TransferBuffer tb = device.create_transfer_buffer(info);
  gpu::CommandBuffer* cb = tb ? device.acquire_command_buffer() : nullptr;
  if (cb == nullptr) {
    out.stop = TextureDownload::Stop::Start;
    out.text = device.error();
    if (tb) device.release_transfer_buffer(tb);
    return out;
  }
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  // A failed copy shows here only as error text. Old text must be gone first, and the new text is
  // read before later calls can replace it.
  device.clear_error();
  gpu::TextureRegion region;
  region.texture = texture;
  region.w = width;
  region.h = height;
  region.d = 1;
  gpu::download_from_texture(copy, region, {tb, 0, 0, 0});
  std::string copy_error = device.error();
  gpu::end_copy_pass(copy);
  const gpu::Fence fence = device.submit_and_acquire_fence(cb);
  out.fenced = static_cast<bool>(fence);
  bool finished = true;
  std::string wait_error;
  if (fence) {
    finished = device.wait_for_fences(true, &fence, 1);
    if (!finished) wait_error = device.error();
    device.release_fence(fence);
  } else {
    out.submit_text = device.error();
  }
  // The command buffer was submitted even after a copy error; that error is reported ahead of a
  // failed wait.
  if (!copy_error.empty()) {
    device.release_transfer_buffer(tb);
    out.stop = TextureDownload::Stop::Copy;
    out.text = std::move(copy_error);
    return out;
  }
  if (!finished) {
    // The copy never finished: the buffer holds nothing to read.
    device.release_transfer_buffer(tb);
    out.stop = TextureDownload::Stop::Wait;
    out.text = std::move(wait_error);
    return out;
  }
  const void* mapped = device.map_transfer_buffer(tb, false);
  if (mapped == nullptr) {
    out.stop = TextureDownload::Stop::Map;
    out.text = device.error();
    device.release_transfer_buffer(tb);
    return out;
  }
  // Four 16-bit values a texel: 2 x 2 texels are 32 bytes and 16 values.
  out.texels.resize(static_cast<size_t>(bytes / 2));
  std::memcpy(out.texels.data(), mapped, static_cast<size_t>(bytes));
  device.unmap_transfer_buffer(tb);
  device.release_transfer_buffer(tb);
  return out;
}

bool read_back_texture(gpu::Device* device, gpu::Texture texture, int32_t width, int32_t height, RgbaHalfImage& out,
                       std::string& error) {
  if (device == nullptr || !texture || width <= 0 || height <= 0) {
    error = "no texture to read";
    return false;
  }
  TextureDownload d = download_texture(*device, texture, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  // Each failing case returns before `out` is touched, so the caller's image keeps its old
  // content.
  switch (d.stop) {
    case TextureDownload::Stop::Start:
      error = "GPU: " + d.text;
      return false;
    case TextureDownload::Stop::Copy:
      error = "the texture could not be read back (" + d.text + ")";
      return false;
    case TextureDownload::Stop::Wait:
      error = "the texture's read-back did not finish (" + d.text + ")";
      return false;
    case TextureDownload::Stop::Map:
      error = "MapGPUTransferBuffer: " + d.text;
      return false;
    case TextureDownload::Stop::Done:
      break;
  }
  out.width = width;
  out.height = height;
  out.texels = std::move(d.texels);
  return true;
}

}  // namespace game

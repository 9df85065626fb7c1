/*
 * Creates, fills and frees the engine's GPU textures: static images, mip chains, 2D arrays and
 * updatable images. Static uploads share one path: create the texture, pack the pixels into a
 * mapped transfer buffer, unmap it, then record and submit one copy pass. The Texture's fields are
 * filled in only once its GPU objects exist, and failure branches release what was created so far.
 * Texture::upload checks decoded levels and picks the single-image or the chain path; both rely on
 * the Texture having been released beforehand.
 */
#include "assets/texture.h"

#include <atomic>
#include <cstring>
#include <limits>

#include "assets/image_decode.h"
#include "core/json_line.h"
#include "core/log_once.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"

namespace game {
namespace {

// SDL_SetError's place for array refusals, kept per thread like SDL's.
thread_local std::string g_array_error;

// Success does not clear the text, so it is meaningful only straight after a refusal on the same
// thread.
void set_array_error(std::string text) { g_array_error = std::move(text); }

// Transfer buffer sizes and offsets are 32-bit here, so totals are summed in 64 bits and tested
// before narrowing. A 32768 x 32768 RGBA image needs 4294967296 bytes, one more than fits.
bool fits_u32(uint64_t v) { return v <= std::numeric_limits<uint32_t>::max(); }

// Width and height are cast without a check, so a negative value would become a huge one; callers
// must have ruled that out. `layers` is 1 for a plain 2D texture, and the returned handle is null
// on failure.
gpu::Texture create_2d(gpu::Device* device, gpu::TextureType type, gpu::TextureFormat format, int32_t width,
                       int32_t height, uint32_t layers, uint32_t levels, const char* label) {
  gpu::TextureCreateInfo info;
  info.type = type;
  info.format = format;
  info.usage = gpu::TextureUsage::Sampler;
  info.width = static_cast<uint32_t>(width);
  info.height = static_cast<uint32_t>(height);
  info.layer_count_or_depth = layers;
  info.num_levels = levels;
  info.sample_count = gpu::SampleCount::x1;
  info.label = label;
  return device->create_texture(info);
}

// Records the copy of one whole level into one layer. Only the size of `level` is used: the pixels
// must already lie in the transfer buffer at `offset`, in rows with no padding between them,
// because the row length is given as the level's own width.
void upload_region(gpu::CopyPass* pass, gpu::TransferBuffer buffer, uint32_t offset, gpu::Texture texture,
                   const MipLevel& level, uint32_t mip, uint32_t layer, bool cycle) {
  gpu::TextureTransferInfo source;
  source.transfer_buffer = buffer;
  source.offset = offset;
  source.pixels_per_row = static_cast<uint32_t>(level.width);
  source.rows_per_layer = static_cast<uint32_t>(level.height);
  gpu::TextureRegion region;
  region.texture = texture;
  region.mip_level = mip;
  region.layer = layer;
  region.w = static_cast<uint32_t>(level.width);
  region.h = static_cast<uint32_t>(level.height);
  region.d = 1;
  gpu::upload_to_texture(pass, source, region, cycle);
}

}  // namespace

// The device is borrowed but needed to free the objects, so it must outlive every Texture that
// still holds some.
Texture::~Texture() { release(); }

// May be called repeatedly: the first call nulls the device and both handles, so the next has
// nothing to free. The upload paths count on the reset values, since upload_texture_static sets
// neither `levels` nor `layers` and needs them to be 1.
void Texture::release() {
  if (device) {
    if (transfer) device->release_transfer_buffer(transfer);
    if (texture) device->release_texture(texture);
  }
  device = nullptr;
  texture = {};
  transfer = {};
  width = 0;
  height = 0;
  levels = 1;
  layers = 1;
  bytes = 0;
  content = TextureContent::Color;
  size_only = false;
}

std::shared_ptr<Texture> make_shared_texture() { return std::make_shared<Texture>(); }

namespace {
// Read by Texture::upload when it gets no device; atomic, so setting and reading it from different
// threads is not a data race.
std::atomic<bool> g_textures_without_gpu{false};
}  // namespace

void set_textures_without_gpu(bool on) { g_textures_without_gpu.store(on); }
bool textures_without_gpu() { return g_textures_without_gpu.load(); }

// With the sRGB format the GPU converts texels to linear when sampling, which is right for
// colours. Other content holds plain values that this conversion would alter, so it gets the UNORM
// format.
gpu::TextureFormat texture_format_for(TextureContent content) {
  return content == TextureContent::Color ? gpu::TextureFormat::R8G8B8A8_UNORM_SRGB
                                          : gpu::TextureFormat::R8G8B8A8_UNORM;
}

// Does not free what `t` already holds: the handles are simply overwritten at the end, so
// release() must have run first, as Texture::upload does. `pixels` must hold width x height x 4
// bytes in R, G, B, A order. On false `t` is unchanged.
bool upload_texture_static(Texture& t, gpu::Device* device, int32_t width, int32_t height, const uint8_t* pixels,
                           TextureContent content, const char* label) {
  if (!label) label = t.source.c_str();
  // Widened before multiplying, because the product of two int32 sizes can overflow 32 bits. A
  // negative size gives a meaningless product here, but the sign tests below refuse it.
  const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (!device || !pixels || width <= 0 || height <= 0 || !fits_u32(size)) {
    platform::log_error("[texture] SDL_CreateGPUTexture failed: %s",
                        !device ? "no GPU device" : "the image is empty or larger than 4 GiB");
    return false;
  }
  gpu::Texture texture =
      create_2d(device, gpu::TextureType::Tex2D, texture_format_for(content), width, height, 1, 1, label);
  if (!texture) {
    platform::log_error("[texture] SDL_CreateGPUTexture failed: %s", device->error().c_str());
    return false;
  }
  gpu::TransferBuffer buffer =
      device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(size)});
  if (!buffer) {
    platform::log_error("[texture] SDL_CreateGPUTransferBuffer (static) failed: %s", device->error().c_str());
    device->release_texture(texture);
    return false;
  }
  void* mapped = device->map_transfer_buffer(buffer, false);
  if (!mapped) {
    platform::log_error("[texture] SDL_MapGPUTransferBuffer (static) failed: %s", device->error().c_str());
    device->release_transfer_buffer(buffer);
    device->release_texture(texture);
    return false;
  }
  std::memcpy(mapped, pixels, size);
  device->unmap_transfer_buffer(buffer);
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  if (!cb) {
    platform::log_error("[texture] SDL_AcquireGPUCommandBuffer (static) failed: %s", device->error().c_str());
    device->release_transfer_buffer(buffer);
    device->release_texture(texture);
    return false;
  }
  gpu::CopyPass* pass = gpu::begin_copy_pass(cb);
  // Only carries the size to upload_region; its pixel list stays empty.
  MipLevel shape;
  shape.width = width;
  shape.height = height;
  upload_region(pass, buffer, 0, texture, shape, 0, 0, false);
  gpu::end_copy_pass(pass);
  device->submit(cb);
  device->release_transfer_buffer(buffer);  // kept by the device until the copy has run
  t.device = device;
  t.texture = texture;
  t.width = width;
  t.height = height;
  t.bytes = size;
  t.content = content;
  return true;
}

// Levels run from largest to smallest, and their position in the vector becomes the mip number.
// Neither the device nor the pixel sizes are checked here, so callers must do what Texture::upload
// does first: refuse a null device and confirm that each level holds width x height x 4 bytes.
// Like the static path, it expects a released `t`.
bool upload_texture_mips(Texture& t, gpu::Device* device, const std::vector<MipLevel>& levels,
                         TextureContent content, const char* label) {
  if (levels.empty()) return false;
  if (!label) label = t.source.c_str();
  const MipLevel& base = levels.front();
  const int32_t count = static_cast<int32_t>(levels.size());
  gpu::Texture texture = create_2d(device, gpu::TextureType::Tex2D, texture_format_for(content), base.width,
                                   base.height, 1, static_cast<uint32_t>(count), label);
  if (!texture) {
    // A backend that refuses one mipmapped texture may refuse many, so the warning is issued once
    // instead of per texture.
    if (log_once("render3d.texture.mips_unavailable")) {
      const std::string line =
          JsonLine::in_order()
              .str("code", "render3d.texture.mips_unavailable")
              .integer("levels", count)
              .str("detail", device->error())
              .str("fix",
                   "this GPU backend cannot create a mipmapped texture; the texture is used without mips "
                   "(aliasing at distance)")
              .build();
      platform::log(platform::LogCategory::Application, platform::LogPriority::Warning, "%s", line.c_str());
    }
    // Falls back to the base level alone. `t.levels` then keeps its released value of 1, which
    // matches the texture actually made.
    return upload_texture_static(t, device, base.width, base.height, base.pixels.data(), content, label);
  }
  // The whole chain shares one buffer, levels packed back to back. For 4 x 4, 2 x 2 and 1 x 1 the
  // sizes are 64, 16 and 4 bytes, giving 84 in total and offsets 0, 64 and 80.
  uint64_t total = 0;
  for (const MipLevel& level : levels) total += level.pixels.size();
  gpu::TransferBuffer buffer =
      fits_u32(total) ? device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(total)})
                      : gpu::TransferBuffer{};
  // A chain that is too large, a failed buffer and a failed mapping all end up as a null pointer,
  // so one branch cleans up after the three; the buffer is released only if it exists.
  void* mapped = buffer ? device->map_transfer_buffer(buffer, false) : nullptr;
  if (!mapped) {
    platform::log_error("[texture] mip upload setup failed: %s",
                        fits_u32(total) ? device->error().c_str() : "the chain is larger than 4 GiB");
    if (buffer) device->release_transfer_buffer(buffer);
    device->release_texture(texture);
    return false;
  }
  // Acquired while the buffer is still mapped, which is why this failure branch has to unmap
  // before releasing.
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  if (!cb) {
    platform::log_error("[texture] mip upload setup failed: %s", device->error().c_str());
    device->unmap_transfer_buffer(buffer);
    device->release_transfer_buffer(buffer);
    device->release_texture(texture);
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(mapped);
  uint64_t offset = 0;
  for (const MipLevel& level : levels) {
    std::memcpy(bytes + offset, level.pixels.data(), level.pixels.size());
    offset += level.pixels.size();
  }
  device->unmap_transfer_buffer(buffer);
  gpu::CopyPass* pass = gpu::begin_copy_pass(cb);
  offset = 0;
  // Walks the levels in the same order as the packing loop, so the recomputed offsets land on each
  // level's first byte. Changing one loop's order without the other would upload the wrong pixels.
  for (int32_t i = 0; i < count; ++i) {
    upload_region(pass, buffer, static_cast<uint32_t>(offset), texture, levels[i], static_cast<uint32_t>(i), 0, false);
    offset += levels[i].pixels.size();
  }
  gpu::end_copy_pass(pass);
  device->submit(cb);
  device->release_transfer_buffer(buffer);
  t.device = device;
  t.texture = texture;
  t.width = base.width;
  t.height = base.height;
  t.levels = static_cast<uint32_t>(count);
  t.content = content;
  t.bytes = total;
  return true;
}

// Releasing first means every false return leaves the texture empty rather than showing the old
// image. It also gives the two upload paths the clean fields they expect.
bool Texture::upload(gpu::Device* gpu_device, const DecodedTexture& decoded, const char* label) {
  release();
  if (decoded.ktx2_payload) return false;
  if (!decoded.levels.empty() && decoded.width > 0 && decoded.height > 0) {
    const MipLevel& base = decoded.levels.front();
    // A level whose bytes do not match its size would read past its end.
    for (const MipLevel& level : decoded.levels) {
      // Signs are tested before the product, so a negative size is never converted to size_t. A 2
      // x 2 level must hold exactly 16 bytes.
      if (level.width <= 0 || level.height <= 0 ||
          level.pixels.size() != static_cast<size_t>(level.width) * level.height * 4) {
        platform::log_error("[texture] %s: a decoded level's pixels are not w x h x 4 bytes", label ? label : "(memory)");
        return false;
      }
    }
    // Only a missing device takes this branch; with a device the switch has no effect. `bytes`
    // still counts the whole chain, so size estimates agree with a run that uploads it.
    if (!gpu_device && textures_without_gpu()) {
      width = base.width;
      height = base.height;
      levels = static_cast<uint32_t>(decoded.levels.size());
      content = decoded.content;
      bytes = 0;
      for (const MipLevel& level : decoded.levels) bytes += level.pixels.size();
      size_only = true;
      return true;
    }
    // The single-level path does its own check for a null device; the chain path does not, hence
    // the test that follows this one.
    if (decoded.levels.size() == 1)
      return upload_texture_static(*this, gpu_device, base.width, base.height, base.pixels.data(), decoded.content,
                                    label);
    if (!gpu_device) {
      platform::log_error("[texture] SDL_CreateGPUTexture failed: no GPU device");
      return false;
    }
    return upload_texture_mips(*this, gpu_device, decoded.levels, decoded.content, label);
  }
  platform::log_error("[texture] %s: nothing decoded to upload", label ? label : "(memory)");
  return false;
}

// Makes the texture and its transfer buffer but uploads nothing, so the image has no defined
// content until the first update_pixels. On failure the texture stays empty, because release() has
// already run and the fields are set last.
bool Texture::create_dynamic(gpu::Device* gpu_device, int32_t w, int32_t h) {
  release();
  if (!gpu_device || w <= 0 || h <= 0) return false;
  const uint64_t size = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
  if (!fits_u32(size)) return false;
  gpu::Texture tex =
      create_2d(gpu_device, gpu::TextureType::Tex2D, gpu::TextureFormat::B8G8R8A8_UNORM_SRGB, w, h, 1, 1, source.c_str());
  if (!tex) {
    platform::log_error("[texture] SDL_CreateGPUTexture (dynamic) failed: %s", gpu_device->error().c_str());
    return false;
  }
  gpu::TransferBuffer buffer =
      gpu_device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(size)});
  if (!buffer) {
    platform::log_error("[texture] SDL_CreateGPUTransferBuffer (dynamic) failed: %s", gpu_device->error().c_str());
    gpu_device->release_texture(tex);
    return false;
  }
  device = gpu_device;
  texture = tex;
  transfer = buffer;
  width = w;
  height = h;
  bytes = size;
  content = TextureContent::Color;
  return true;
}

// The test for a transfer buffer limits this to textures from create_dynamic, since static ones
// never keep theirs. `pitch` may exceed the row size but not fall below it, or rows would overlap
// in the source.
bool Texture::update_pixels(const uint8_t* pixels, int32_t pitch) {
  if (!texture || !transfer || !device || !pixels || pitch < width * 4) return false;
  // Cycling, in SDL's GPU terms, provides fresh storage when the old is still used by submitted
  // work, so the CPU neither waits nor overwrites a pending copy. Old contents are lost, which is
  // acceptable only because the whole image is written each time; the upload below cycles the
  // texture for the same reason.
  auto* mapped = static_cast<uint8_t*>(device->map_transfer_buffer(transfer, true));
  if (!mapped) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  // Equal pitch allows one copy. Otherwise the padding is dropped row by row: a 3-pixel row with
  // pitch 16 copies 12 bytes and skips 4, because upload_region expects packed rows.
  if (static_cast<size_t>(pitch) == row) {
    std::memcpy(mapped, pixels, row * static_cast<size_t>(height));
  } else {
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(mapped + row * y, pixels + static_cast<size_t>(pitch) * y, row);
  }
  device->unmap_transfer_buffer(transfer);
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  if (!cb) return false;
  gpu::CopyPass* pass = gpu::begin_copy_pass(cb);
  MipLevel shape;
  shape.width = width;
  shape.height = height;
  upload_region(pass, transfer, 0, texture, shape, 0, 0, true);
  gpu::end_copy_pass(pass);
  return device->submit(cb);
}

// The old image is gone even if the text is null or fails to rasterise, since the release comes
// first.
bool Texture::load_inline_svg(gpu::Device* gpu_device, const char* svg_text, float scale) {
  release();
  if (!svg_text) return false;
  DecodedTexture decoded;
  std::string reason;
  if (!rasterize_svg(svg_text, scale, decoded, reason)) {
    platform::log_error("[texture] inline SVG: %s", reason.c_str());
    return false;
  }
  return upload(gpu_device, decoded, "(svg)");
}

const std::string& texture_array_error() { return g_array_error; }

// Checks all layers before creating any GPU object, so refusals for bad input need no cleanup. The
// texture is released at the start and therefore stays empty on false. A null device is refused
// here even when textures_without_gpu() is on.
bool create_array_rgba8(Texture& t, gpu::Device* device, int32_t width, int32_t height,
                        const std::vector<std::vector<MipLevel>>& layers, TextureContent content) {
  t.release();
  if (!device || width <= 0 || height <= 0 || layers.empty()) {
    set_array_error("create_array_rgba8: empty array (" + std::to_string(width) + " x " + std::to_string(height) +
                    ", " + std::to_string(layers.size()) + " layers)");
    return false;
  }
  const size_t level_count = layers.front().size();
  for (const std::vector<MipLevel>& layer : layers) {
    // The order matters: the level count is compared and tested for zero before front() is called,
    // which must not happen on an empty layer.
    if (layer.size() != level_count || level_count == 0 || layer.front().width != width ||
        layer.front().height != height) {
      set_array_error("create_array_rgba8: every layer must be " + std::to_string(width) + " x " +
                      std::to_string(height) + " with " + std::to_string(level_count) + " levels");
      return false;
    }
  }
  // Sums the bytes of every level of every layer while checking them; the copy loops below trust
  // these sizes.
  uint64_t total = 0;
  for (const std::vector<MipLevel>& layer : layers) {
    for (const MipLevel& level : layer) {
      if (level.width <= 0 || level.height <= 0 ||
          level.pixels.size() != static_cast<size_t>(level.width) * level.height * 4) {
        set_array_error("create_array_rgba8: a level's pixels are not w x h x 4 bytes");
        return false;
      }
      total += level.pixels.size();
    }
  }
  if (!fits_u32(total)) {
    set_array_error("create_array_rgba8: the array is larger than 4 GiB");
    return false;
  }
  gpu::Texture texture = create_2d(device, gpu::TextureType::Tex2DArray, texture_format_for(content), width, height,
                                   static_cast<uint32_t>(layers.size()), static_cast<uint32_t>(level_count),
                                   t.source.c_str());
  if (!texture) {
    set_array_error(device->error());
    return false;
  }
  gpu::TransferBuffer buffer =
      device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(total)});
  // Each step runs only if the one before succeeded, so a null command buffer stands for a failure
  // at any of the three. The branch below records the error text before its cleanup calls, then
  // undoes just the steps that took effect.
  auto* mapped = buffer ? static_cast<uint8_t*>(device->map_transfer_buffer(buffer, false)) : nullptr;
  gpu::CommandBuffer* cb = mapped ? device->acquire_command_buffer() : nullptr;
  if (!cb) {
    set_array_error(device->error());
    if (mapped) device->unmap_transfer_buffer(buffer);
    if (buffer) device->release_transfer_buffer(buffer);
    device->release_texture(texture);
    return false;
  }
  // Packed layer by layer, with each layer's whole chain together. Two layers of 4 x 4, 2 x 2 and
  // 1 x 1 take 84 bytes each, so layer 1 starts at offset 84 and its 2 x 2 level at 148.
  uint64_t offset = 0;
  for (const std::vector<MipLevel>& layer : layers) {
    for (const MipLevel& level : layer) {
      std::memcpy(mapped + offset, level.pixels.data(), level.pixels.size());
      offset += level.pixels.size();
    }
  }
  device->unmap_transfer_buffer(buffer);
  gpu::CopyPass* pass = gpu::begin_copy_pass(cb);
  offset = 0;
  // Must nest like the packing loop, layers outside and levels inside, for the offsets to match.
  for (size_t i = 0; i < layers.size(); ++i) {
    for (size_t j = 0; j < level_count; ++j) {
      upload_region(pass, buffer, static_cast<uint32_t>(offset), texture, layers[i][j], static_cast<uint32_t>(j),
                    static_cast<uint32_t>(i), false);
      offset += layers[i][j].pixels.size();
    }
  }
  gpu::end_copy_pass(pass);
  device->submit(cb);
  device->release_transfer_buffer(buffer);
  t.device = device;
  t.texture = texture;
  t.width = width;
  t.height = height;
  t.levels = static_cast<uint32_t>(level_count);
  t.layers = static_cast<uint32_t>(layers.size());
  t.bytes = total;
  t.content = content;
  return true;
}

uint64_t texture_resident_size(const Texture* texture) { return texture ? texture->bytes : 0; }

}  // namespace game

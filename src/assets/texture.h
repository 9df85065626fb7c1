#pragma once
// The engine's sampled GPU image: one GPU texture with its size, level and
// layer counts, a byte estimate, what its texels mean, and its source name.
// Shared through shared pointers; the renderer reads it and never owns it.
// Every operation runs on the main thread; each creation or update records
// one command buffer with one copy pass and submits it without waiting.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/mip_chain.h"
#include "assets/texture_content.h"
#include "gpu/types.h"

namespace game {
namespace gpu {
class Device;
}

struct DecodedTexture;

struct Texture {
  gpu::Device* device = nullptr;  // borrowed; null while empty
  gpu::Texture texture{};          // owned; null while empty
  int32_t width = 0;
  int32_t height = 0;
  uint32_t levels = 1;
  uint32_t layers = 1;
  uint64_t bytes = 0;
  TextureContent content = TextureContent::Color;
  gpu::TransferBuffer transfer{};  // owned; dynamic textures only
  bool size_only = false;          // set_textures_without_gpu: no GPU copy
  std::string source;

  Texture() = default;
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  bool has_gpu_texture() const { return static_cast<bool>(texture); }
  // Loaded: on the GPU, or (tool runs without a device) its size only.
  bool loaded() const { return has_gpu_texture() || size_only; }
  void set_source(std::string name) { source = std::move(name); }
  // Frees the GPU objects and returns every field but the source to empty.
  void release();

  // Replaces the contents with a decoded texture (one level, or its chain).
  // False, and empty, when nothing can be uploaded; a KTX2 payload is
  // refused silently. `label` names the texture in messages (may be null).
  bool upload(gpu::Device* device, const DecodedTexture& decoded, const char* label);
  // An updatable B8G8R8A8 sRGB texture that keeps its own transfer buffer.
  bool create_dynamic(gpu::Device* device, int32_t width, int32_t height);
  // A whole new image for a dynamic texture: `height` rows of `pitch` bytes,
  // texels B, G, R, A. False keeps the previous image.
  bool update_pixels(const uint8_t* pixels, int32_t pitch);
  // Rasterises SVG text at `scale` and uploads it as Color.
  bool load_inline_svg(gpu::Device* device, const char* svg_text, float scale);
};

std::shared_ptr<Texture> make_shared_texture();

// Process-wide, for tool runs that draw nothing: an upload without a GPU
// device keeps the texture's size, levels and content and succeeds, so a
// scene loads as it would on screen. Off by default (a missing device is a
// failure).
void set_textures_without_gpu(bool on);
bool textures_without_gpu();

// GPU format of static textures of a content kind.
gpu::TextureFormat texture_format_for(TextureContent content);

// A 2D array texture: every layer a chain of the same level count, level 0
// exactly width x height. Refusals leave the reason in SDL-style error text
// (texture_array_error()).
bool create_array_rgba8(Texture& texture, gpu::Device* device, int32_t width, int32_t height,
                        const std::vector<std::vector<MipLevel>>& layers, TextureContent content);
const std::string& texture_array_error();

// The two upload paths behind Texture::upload. `label` names the GPU
// texture; null names it after the texture's source.
bool upload_texture_static(Texture& texture, gpu::Device* device, int32_t width, int32_t height, const uint8_t* pixels,
                           TextureContent content, const char* label = nullptr);
bool upload_texture_mips(Texture& texture, gpu::Device* device, const std::vector<MipLevel>& levels,
                         TextureContent content, const char* label = nullptr);

// The texture's GPU byte estimate; 0 for none.
uint64_t texture_resident_size(const Texture* texture);

}  // namespace game

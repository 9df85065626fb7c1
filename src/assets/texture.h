#pragma once
// The engine's sampled GPU image: one GPU texture with its size, level and
// layer counts, a byte estimate, what its texels mean, and its source name.
// Shared through shared pointers; the renderer reads it and never owns it.
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/types.h"

namespace game {
namespace gpu {
class Device;
}

// What the texels mean; it decides the GPU format.
enum class TextureContent : uint8_t { Color = 0, Data = 1, PremultipliedColor = 2 };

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
  std::string source;

  Texture() = default;
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  bool has_gpu_texture() const { return static_cast<bool>(texture); }
  void set_source(std::string name) { source = std::move(name); }
  // Frees the GPU objects and returns every field but the source to empty.
  void release();
};

std::shared_ptr<Texture> make_shared_texture();

}  // namespace game

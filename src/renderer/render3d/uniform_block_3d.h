#pragma once
// A uniform block addressed by byte offset, stored as it is pushed to the GPU.
#include <array>
#include <cstddef>
#include <cstdint>

namespace game {

template <size_t Bytes>
struct UniformBlock3D {
  std::array<float, Bytes / 4> f{};
  void set(uint32_t offset, float v) { f[offset / 4] = v; }
  void set4(uint32_t offset, float x, float y, float z, float w) {
    set(offset, x);
    set(offset + 4, y);
    set(offset + 8, z);
    set(offset + 12, w);
  }
  float at(uint32_t offset) const { return f[offset / 4]; }
  const void* data() const { return f.data(); }
  static constexpr uint32_t size() { return static_cast<uint32_t>(Bytes); }
};

}  // namespace game

#pragma once
// Colours of a read-back frame (tightly packed 4-byte texels, RGBA or BGRA
// by the target's format) and a per-channel comparison that says what it got.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/types.h"

namespace testkit {

using Rgb = std::array<int, 3>;

inline Rgb frame_rgb(const std::vector<uint8_t>& pixels, uint32_t width, game::gpu::TextureFormat format, uint32_t x,
                     uint32_t y) {
  namespace gpu = game::gpu;
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
  const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
  return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
}

inline ::testing::AssertionResult rgb_near(const Rgb& got, const Rgb& want, int tolerance) {
  for (size_t i = 0; i < 3; ++i) {
    if (std::abs(got[i] - want[i]) > tolerance) {
      return ::testing::AssertionFailure() << got[0] << "," << got[1] << "," << got[2];
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testkit

/*
 * Copies the caller's texels into a mapped upload buffer, records a copy into a new texture and
 * submits it, then returns the texture with its device and size filled in. The texel array must
 * hold width * height * 4 bytes, so 32 for a 4 x 2 texture.
 */
#pragma once
// A small sRGB RGBA8 texture uploaded straight through the GPU layer, for
// tests that draw with known texels (no loader, no decoder).
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"

namespace testkit {

inline std::unique_ptr<game::Texture> upload_rgba8_texture(game::gpu::Device& device, uint32_t width,
                                                           uint32_t height, const uint8_t* texels) {
  namespace gpu = game::gpu;
  auto texture = std::make_unique<game::Texture>();
  gpu::TextureCreateInfo info;
  info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
  info.width = width;
  info.height = height;
  // A plain pointer, so the device must outlive the texture.
  texture->device = &device;
  texture->texture = device.create_texture(info);
  texture->width = static_cast<int32_t>(width);
  texture->height = static_cast<int32_t>(height);
  const uint32_t bytes = width * height * 4;
  gpu::TransferBuffer tb = device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, bytes});
  std::memcpy(device.map_transfer_buffer(tb, false), texels, bytes);
  device.unmap_transfer_buffer(tb);
  gpu::CommandBuffer* cb = device.acquire_command_buffer();
  gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
  gpu::TextureRegion region;
  region.texture = texture->texture;
  region.w = width;
  region.h = height;
  gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
  gpu::end_copy_pass(cp);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value: a failed
  // submit fails the test, yet the texture is still returned.
  EXPECT_TRUE(device.submit(cb)) << device.error();
  device.release_transfer_buffer(tb);
  return texture;
}

}  // namespace testkit

#pragma once
// A headless GPU device for the asset tests (skipped where no Vulkan 1.3
// device exists) and read-back of texture levels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"

namespace testkit {

inline std::unique_ptr<game::gpu::Device> make_test_device(std::string& error) {
  game::gpu::DeviceDesc desc;
  desc.headless_width = 16;
  desc.headless_height = 16;
  return game::gpu::Device::create(desc, &error);
}

// The bytes of one level and layer of a texture of `texel_bytes` a texel
// (4 unless told); waits for the GPU.
inline std::vector<uint8_t> read_level(game::gpu::Device& device, game::gpu::Texture texture, uint32_t w, uint32_t h,
                                       uint32_t mip = 0, uint32_t layer = 0, uint32_t texel_bytes = 4) {
  using namespace game::gpu;
  const uint32_t size = w * h * texel_bytes;
  TransferBuffer tb = device.create_transfer_buffer({TransferBufferUsage::Download, size});
  CommandBuffer* cb = device.acquire_command_buffer();
  CopyPass* pass = begin_copy_pass(cb);
  TextureRegion region;
  region.texture = texture;
  region.mip_level = mip;
  region.layer = layer;
  region.w = w;
  region.h = h;
  download_from_texture(pass, region, {tb, 0, 0, 0});
  end_copy_pass(pass);
  Fence fence = device.submit_and_acquire_fence(cb);
  EXPECT_TRUE(device.wait_for_fences(true, &fence, 1));
  device.release_fence(fence);
  std::vector<uint8_t> out(size);
  std::memcpy(out.data(), device.map_transfer_buffer(tb, false), size);
  device.unmap_transfer_buffer(tb);
  device.release_transfer_buffer(tb);
  return out;
}

}  // namespace testkit

// The decal atlas of 32 images of 512 x 512 (16 colour, 16 data): packing,
// six levels on the CPU and the upload, against the mip chains of the same
// 32 images built and uploaded as 32 separate textures (what the images
// would cost without an atlas). Target: the atlas at most 1.5 times that.
// Each iteration waits for the GPU, so both sides include the copies.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/image_decode.h"
#include "assets/mip_chain.h"
#include "assets/texture.h"
#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/render3d/effects/decals_3d.h"

namespace game {
namespace {

constexpr int kImages = 32;
constexpr int kSide = 512;

std::vector<std::shared_ptr<const DecalImage3D>> bench_images() {
  std::vector<std::shared_ptr<const DecalImage3D>> images;
  for (int i = 0; i < kImages; ++i) {
    auto image = std::make_shared<DecalImage3D>();
    image->path = "decals/image_" + std::to_string(i) + ".png";
    image->data = i % 2 == 1;
    image->width = image->height = kSide;
    image->pixels.resize(static_cast<size_t>(kSide) * kSide * 4);
    uint32_t seed = 2654435761u * static_cast<uint32_t>(i + 1);
    for (uint8_t& b : image->pixels) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    images.push_back(std::move(image));
  }
  return images;
}

void BM_DecalAtlasBuildAndUpload(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = post_bench::headless_device(state, 16, 16);
  if (!device) return;
  const auto images = bench_images();
  Decals3D decals;
  decals.configure(device.get());
  for (size_t i = 0; i < images.size(); i += 4) {
    DecalRecord3D d;
    d.images = {images[i], images[i + 1], images[i + 2], images[i + 3]};
    decals.submit_decal(d);
  }
  for (auto _ : state) {
    decals.release_atlas();
    if (!decals.build_atlas(false)) {
      state.SkipWithError("atlas build failed");
      break;
    }
    device->wait_for_idle();
  }
  state.counters["atlas_w"] = decals.atlas_packing().width;
  state.counters["atlas_h"] = decals.atlas_packing().height;
  state.counters["atlas_ms"] = decals.atlas_ms();
  decals.release();
  device->wait_for_idle();
}
BENCHMARK(BM_DecalAtlasBuildAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU share of the build: packing and the six levels, no GPU.
void BM_DecalAtlasLevelsOnly(benchmark::State& state) {
  const auto images = bench_images();
  std::vector<DecalAtlasSize> sizes;
  for (const auto& image : images) sizes.push_back({image->width, image->height});
  for (auto _ : state) {
    const DecalAtlasPacking packing = pack_decal_atlas(sizes);
    std::vector<DecalAtlasLevel> levels = build_atlas_levels(packing, images);
    benchmark::DoNotOptimize(levels.data());
  }
}
BENCHMARK(BM_DecalAtlasLevelsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU share of the separate textures: their 32 mip chains.
void BM_SeparateMipChainsOnly(benchmark::State& state) {
  const auto images = bench_images();
  for (auto _ : state) {
    for (const auto& image : images) {
      std::vector<MipLevel> chain = image->data
                                        ? generate_mip_chain(image->pixels.data(), image->width, image->height)
                                        : generate_mip_chain_srgb(image->pixels.data(), image->width, image->height);
      benchmark::DoNotOptimize(chain.data());
    }
  }
}
BENCHMARK(BM_SeparateMipChainsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeparateMipChainTextures(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = post_bench::headless_device(state, 16, 16);
  if (!device) return;
  const auto images = bench_images();
  for (auto _ : state) {
    std::vector<Texture> textures(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      const DecalImage3D& image = *images[i];
      DecodedTexture decoded;
      decoded.content = image.data ? TextureContent::Data : TextureContent::Color;
      decoded.width = image.width;
      decoded.height = image.height;
      decoded.levels = image.data ? generate_mip_chain(image.pixels.data(), image.width, image.height)
                                  : generate_mip_chain_srgb(image.pixels.data(), image.width, image.height);
      if (!textures[i].upload(device.get(), decoded, "bench image")) {
        state.SkipWithError("texture upload failed");
        return;
      }
    }
    device->wait_for_idle();
  }
  device->wait_for_idle();
}
BENCHMARK(BM_SeparateMipChainTextures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace game

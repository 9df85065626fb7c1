#pragma once
// A terrain's height data on the GPU: five sampled textures under one
// handle however many regions it has (the regions' heights as layers of one
// array, the region map that finds a coordinate's layer, the far map's
// heights and colour, and the hole masks), and the record the clipmap
// drawing reads. Distances count cells (height samples), region
// coordinates count regions.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/terrain/terrain_slopes_3d.h"

namespace game {

namespace gpu {
class Device;
}

// −1e30 marks a missing height sample in every height texture.
inline constexpr float kTerrainNoHeight = -1e30f;
// The far level of a terrain without a far map.
inline constexpr int32_t kTerrainNoFarLevel = 1048576;

struct TerrainRegionUpload3D {
  int32_t x = 0;
  int32_t z = 0;
  // (region_size + 1)^2 samples, sample (x, z) at z * (region_size + 1) + x.
  const float* heights = nullptr;
  // Same layout, non-zero = hole; null when the region has no holes.
  const uint8_t* holes = nullptr;
};

// What a terrain node hands the renderer; read only during the call.
struct TerrainUploadDesc3D {
  int32_t region_size = 0;
  std::vector<TerrainRegionUpload3D> regions;
  bool far_present = false;
  int64_t far_origin_x = 0;
  int64_t far_origin_z = 0;
  int32_t far_step = 1;
  int32_t far_width = 0;
  int32_t far_height = 0;
  const float* far_heights = nullptr;  // far_width * far_height samples
  const uint8_t* far_color = nullptr;  // far_width * far_height RGBA8 pixels, or null
  int32_t far_level = kTerrainNoFarLevel;
  float min_height = 0.0f;
  float max_height = 0.0f;
  // min x, min z, max x, max z.
  std::array<int64_t, 4> data_bounds{0, 0, -1, -1};
  std::array<int64_t, 4> extent{0, 0, 1, 1};
};

// The record kept per handle; it owns its five textures.
struct TerrainGpu3D {
  gpu::Texture heights{};     // R32F array, one layer per region
  gpu::Texture region_map{};  // R32F, a region's layer index, −1 where none
  gpu::Texture far_heights{};
  gpu::Texture color{};  // RGBA8 unorm
  gpu::Texture holes{};  // R8 array, 255 = hole
  int32_t region_size = 0;
  int64_t map_origin_x = 0;
  int64_t map_origin_z = 0;
  int32_t map_width = 1;
  int32_t map_height = 1;
  bool far_present = false;
  int64_t far_origin_x = 0;
  int64_t far_origin_z = 0;
  int32_t far_step = 1;
  int32_t far_width = 1;
  int32_t far_height = 1;
  bool color_present = false;
  bool holes_present = false;
  int32_t far_level = kTerrainNoFarLevel;
  std::array<int64_t, 4> extent{0, 0, 1, 1};
  float min_height = 0.0f;
  float max_height = 0.0f;
  std::array<int64_t, 4> data_bounds{0, 0, 0, 0};
  int64_t region_count = 0;
  int64_t gpu_bytes = 0;
  // How steep the data can be under a piece (kept on the CPU).
  TerrainSlopes3D slopes;
};

struct TerrainRegionMap3D {
  int64_t origin_x = 0;
  int64_t origin_z = 0;
  int64_t width = 1;
  int64_t height = 1;
  std::vector<float> texels;
};

// The region map of a description: origin at the smallest region x and z,
// each texel the index of the last region at that coordinate. The size is
// counted in 64 bits; a side above `max_side` fills no texels and returns
// false with `error` naming the size.
bool build_region_map(const TerrainUploadDesc3D& desc, uint32_t max_side, TerrainRegionMap3D& out,
                      std::string& error);

// One sampled texture of `layers` layers filled from one tightly packed
// block; null when the texture cannot be made or filled (the device's error
// text tells why a creation failed).
gpu::Texture upload_texture_layers(gpu::Device& device, gpu::TextureType type, gpu::TextureFormat format,
                                   uint32_t width, uint32_t height, uint32_t layers, uint32_t bytes_per_texel,
                                   const void* data);

// Builds the five textures and the record. False with `error` set and
// nothing left alive when any texture cannot be made; sizes beyond the
// device's limits fail before anything of that size is allocated.
bool upload_terrain(gpu::Device& device, const TerrainUploadDesc3D& desc, TerrainGpu3D& out, std::string& error);

// Releases each texture that exists and clears the handles.
void release_terrain_textures(gpu::Device& device, TerrainGpu3D& record);

}  // namespace game

// Terrain height textures. Region coordinates and sizes are any 32-bit
// values a data file can hold, so every size and byte count is formed in 64
// bits and checked against the device before anything of it is allocated.
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/commands.h"
#include "gpu/device.h"

namespace game {
namespace {

// Turns a terrain's CPU height data into five sampled textures and the record the clipmap drawing
// reads. upload_terrain first builds the region map on the CPU, then fills heights, holes, region
// map, far heights and colour in turn, each through upload_texture_layers. Region i of the
// description becomes array layer i, and the region map stores that same i, so the two orders must
// stay in step. Data that is absent gets a 1 x 1 placeholder, so a successful record has all five
// textures. The limit below exists because transfer buffer sizes and offsets are 32-bit.
constexpr uint64_t kMaxUploadBytes = std::numeric_limits<uint32_t>::max();

std::string size_text(uint64_t w, uint64_t h, uint64_t layers) {
  return std::to_string(w) + " x " + std::to_string(h) + " x " + std::to_string(layers);
}

// Whether a texture of this size can be made and filled in one upload;
// `error` names the texture and the size when not.
bool fits(const gpu::Device& device, const char* what, uint64_t w, uint64_t h, uint64_t layers,
          uint64_t bytes_per_texel, std::string& error) {
  // `layers` must be at least 1, because it is a divisor further down; upload_terrain clamps its
  // region count for this.
  const uint64_t side = device.max_texture_size_2d();
  if (w == 0 || h == 0 || w > side || h > side || layers > device.max_texture_array_layers()) {
    error = std::string("upload_terrain: the ") + what + " texture " + size_text(w, h, layers) +
            " exceeds the device's limits";
    return false;
  }
  // w, h <= 2^32 and layers <= 2^32: the product needs no more than 2^96,
  // so test it step by step.
  const uint64_t texels = w * h;
  // Dividing the limit avoids a product that could wrap. With 4-byte texels and 257 x 257 layers
  // (66049 texels), 16256 layers pass and 16257 fail.
  if (texels > kMaxUploadBytes / bytes_per_texel / layers) {
    error = std::string("upload_terrain: the ") + what + " texture " + size_text(w, h, layers) +
            " needs more than 4 GiB of upload";
    return false;
  }
  return true;
}

// Only NaN is replaced; infinities pass through unchanged.
float sanitize(float h) { return std::isnan(h) ? kTerrainNoHeight : h; }

}  // namespace

bool build_region_map(const TerrainUploadDesc3D& desc, uint32_t max_side, TerrainRegionMap3D& out,
                      std::string& error) {
  out = TerrainRegionMap3D{};
  // No regions still gives a valid 1 x 1 map whose single texel says "no region".
  if (desc.regions.empty()) {
    out.texels.assign(1, -1.0f);
    return true;
  }
  // The bounds are 64-bit so that the widest spread, -2^31 to 2^31 - 1, gives a width of 2^32
  // instead of overflowing.
  int64_t min_x = desc.regions[0].x, max_x = min_x, min_z = desc.regions[0].z, max_z = min_z;
  for (const TerrainRegionUpload3D& r : desc.regions) {
    min_x = std::min<int64_t>(min_x, r.x);
    max_x = std::max<int64_t>(max_x, r.x);
    min_z = std::min<int64_t>(min_z, r.z);
    max_z = std::max<int64_t>(max_z, r.z);
  }
  out.origin_x = min_x;
  out.origin_z = min_z;
  out.width = max_x - min_x + 1;
  out.height = max_z - min_z + 1;
  // Tested before the texels are allocated: two regions far apart are enough to ask for an
  // enormous map. On failure `out` keeps the origin and size but no texels.
  if (out.width > max_side || out.height > max_side) {
    error = "upload_terrain: the region map texture " + size_text(static_cast<uint64_t>(out.width),
                                                                  static_cast<uint64_t>(out.height), 1) +
            " exceeds the device's limits";
    return false;
  }
  out.texels.assign(static_cast<size_t>(out.width * out.height), -1.0f);
  for (size_t i = 0; i < desc.regions.size(); ++i) {
    const TerrainRegionUpload3D& r = desc.regions[i];
    // Regions at (-1, 0) and (1, 2) give a 3 x 3 map with origin (-1, 0); the second lands at
    // texel 2 * 3 + 2 = 8. When two regions share a coordinate the later index overwrites the
    // earlier one, whose layer is still uploaded but no longer found through the map.
    out.texels[static_cast<size_t>((r.z - min_z) * out.width + (r.x - min_x))] = static_cast<float>(i);
  }
  return true;
}

// Creates the texture, copies all layers into one staging buffer, then records one copy per layer
// in a single command buffer. `data` must hold width * height * layers * bytes_per_texel bytes,
// layer after layer without padding.
gpu::Texture upload_texture_layers(gpu::Device& device, gpu::TextureType type, gpu::TextureFormat format,
                                   uint32_t width, uint32_t height, uint32_t layers, uint32_t bytes_per_texel,
                                   const void* data) {
  gpu::TextureCreateInfo info;
  info.type = type;
  info.format = format;
  info.usage = gpu::TextureUsage::Sampler;
  info.width = width;
  info.height = height;
  info.layer_count_or_depth = layers;
  info.num_levels = 1;
  info.label = "terrain";
  gpu::Texture texture = device.create_texture(info);
  if (!texture) return {};
  const uint64_t layer_bytes = static_cast<uint64_t>(width) * height * bytes_per_texel;
  const uint64_t total = layer_bytes * layers;
  gpu::TransferBuffer tb{};
  void* mapped = nullptr;
  gpu::CommandBuffer* cb = nullptr;
  // This test also covers the region map, which upload_terrain checks only by side length: 32768 x
  // 32768 texels of 4 bytes is 4294967296 bytes, one more than fits.
  if (total <= kMaxUploadBytes) {
    tb = device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(total)});
    if (tb) mapped = device.map_transfer_buffer(tb, false);
    if (mapped != nullptr) cb = device.acquire_command_buffer();
  }
  // A null command buffer stands for a failure of any step since the texture was created. It is
  // acquired last, so no failure path has to dispose of one.
  if (cb == nullptr) {
    if (mapped != nullptr) device.unmap_transfer_buffer(tb);
    device.release_transfer_buffer(tb);
    device.release_texture(texture);
    return {};
  }
  std::memcpy(mapped, data, static_cast<size_t>(total));
  device.unmap_transfer_buffer(tb);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  for (uint32_t layer = 0; layer < layers; ++layer) {
    gpu::TextureRegion region;
    region.texture = texture;
    region.layer = layer;
    region.w = width;
    region.h = height;
    // The narrowing cannot lose bits, since each offset is below `total`, which was held to 32
    // bits. For 257 x 257 floats a layer is 264196 bytes, so layer 3 starts at 792588.
    gpu::upload_to_texture(copy, {tb, static_cast<uint32_t>(layer * layer_bytes), width, height}, region, false);
  }
  gpu::end_copy_pass(copy);
  // A failed submission is not detected here: the texture stays.
  (void)device.submit(cb);
  device.release_transfer_buffer(tb);
  return texture;
}

// Clearing each handle makes a second call do nothing. The other fields of the record are left as
// they are.
void release_terrain_textures(gpu::Device& device, TerrainGpu3D& record) {
  for (gpu::Texture* t : {&record.heights, &record.region_map, &record.far_heights, &record.color, &record.holes}) {
    if (*t) device.release_texture(*t);
    *t = gpu::Texture{};
  }
}

bool upload_terrain(gpu::Device& device, const TerrainUploadDesc3D& desc, TerrainGpu3D& out, std::string& error) {
  // Overwrites the handles without releasing them, so a record that still owns textures must go
  // through release_terrain_textures first.
  out = TerrainGpu3D{};
  if (desc.region_size < 2) {
    error = "upload_terrain: region_size " + std::to_string(desc.region_size) + " < 2";
    return false;
  }
  out.region_size = desc.region_size;
  // On any failure the textures made so far go with the record.
  auto fail = [&](std::string text) {
    error = std::move(text);
    release_terrain_textures(device, out);
    return false;
  };
  // The device's text is read before `fail` starts releasing textures. It can be empty, for
  // instance when the upload exceeds the byte limit, and then a general message takes its place.
  auto fail_device = [&](const char* what) {
    std::string text = device.error();
    if (text.empty()) text = std::string("upload_terrain: the ") + what + " texture could not be filled";
    return fail(std::move(text));
  };

  TerrainRegionMap3D map;
  std::string map_error;
  if (!build_region_map(desc, device.max_texture_size_2d(), map, map_error)) return fail(map_error);
  out.map_origin_x = map.origin_x;
  out.map_origin_z = map.origin_z;
  out.map_width = static_cast<int32_t>(map.width);
  out.map_height = static_cast<int32_t>(map.height);

  // Widened before adding 1, so the largest 32-bit region_size does not overflow. A region_size of
  // 256 gives 257 samples a side.
  const uint64_t side = static_cast<uint64_t>(desc.region_size) + 1;
  // A terrain without regions still gets one layer, filled entirely with the missing marker.
  const uint64_t layers = std::max<uint64_t>(desc.regions.size(), 1);
  std::string size_error;
  if (!fits(device, "heights", side, side, layers, 4, size_error)) return fail(size_error);
  const size_t per_layer = static_cast<size_t>(side * side);

  // Heights: every layer starts missing; NaN samples stay missing.
  {
    std::vector<float> heights(per_layer * layers, kTerrainNoHeight);
    for (size_t i = 0; i < desc.regions.size(); ++i) {
      const float* src = desc.regions[i].heights;
      // The layer is kept, not dropped, so that later regions keep their layer index.
      if (src == nullptr) continue;
      float* dst = heights.data() + i * per_layer;
      for (size_t k = 0; k < per_layer; ++k) dst[k] = sanitize(src[k]);
    }
    out.heights = upload_texture_layers(device, gpu::TextureType::Tex2DArray, gpu::TextureFormat::R32_FLOAT,
                                        static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                        static_cast<uint32_t>(layers), 4, heights.data());
    if (!out.heights) return fail_device("heights");
  }
  // Byte count of the placeholder, replaced when real masks are built.
  uint64_t hole_bytes = 1;
  {
    const bool any_holes = std::any_of(desc.regions.begin(), desc.regions.end(),
                                       [](const TerrainRegionUpload3D& r) { return r.holes != nullptr; });
    if (any_holes) {
      // No second size check is needed: the masks have the heights' dimensions at a quarter of the
      // bytes.
      std::vector<uint8_t> holes(per_layer * layers, 0);
      for (size_t i = 0; i < desc.regions.size(); ++i) {
        const uint8_t* src = desc.regions[i].holes;
        if (src == nullptr) continue;
        uint8_t* dst = holes.data() + i * per_layer;
        // Any non-zero input becomes 255, which an R8 unorm texture samples as exactly 1.0.
        for (size_t k = 0; k < per_layer; ++k) dst[k] = src[k] != 0 ? 255 : 0;
      }
      out.holes = upload_texture_layers(device, gpu::TextureType::Tex2DArray, gpu::TextureFormat::R8_UNORM,
                                        static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                        static_cast<uint32_t>(layers), 1, holes.data());
      hole_bytes = holes.size();
    } else {
      const uint8_t none = 0;
      out.holes = upload_texture_layers(device, gpu::TextureType::Tex2DArray, gpu::TextureFormat::R8_UNORM, 1, 1,
                                        1, 1, &none);
    }
    if (!out.holes) return fail_device("holes");
    out.holes_present = any_holes;
  }
  out.region_map = upload_texture_layers(device, gpu::TextureType::Tex2D, gpu::TextureFormat::R32_FLOAT,
                                         static_cast<uint32_t>(map.width), static_cast<uint32_t>(map.height), 1, 4,
                                         map.texels.data());
  if (!out.region_map) return fail_device("region map");

  uint64_t far_texels = 1;
  // A far map counts only when flag, samples and both sizes are there; otherwise the record keeps
  // its default far fields. The positive sizes also make the unsigned casts below valid.
  const bool far = desc.far_present && desc.far_heights != nullptr && desc.far_width > 0 && desc.far_height > 0;
  if (far) {
    const uint64_t w = static_cast<uint64_t>(desc.far_width), h = static_cast<uint64_t>(desc.far_height);
    if (!fits(device, "far map", w, h, 1, 4, size_error)) return fail(size_error);
    far_texels = w * h;
    std::vector<float> samples(static_cast<size_t>(far_texels));
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = sanitize(desc.far_heights[k]);
    out.far_heights = upload_texture_layers(device, gpu::TextureType::Tex2D, gpu::TextureFormat::R32_FLOAT,
                                            static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, 4, samples.data());
    out.far_present = true;
    out.far_origin_x = desc.far_origin_x;
    out.far_origin_z = desc.far_origin_z;
    out.far_step = desc.far_step;
    out.far_width = desc.far_width;
    out.far_height = desc.far_height;
  } else {
    const float missing = kTerrainNoHeight;
    out.far_heights = upload_texture_layers(device, gpu::TextureType::Tex2D, gpu::TextureFormat::R32_FLOAT, 1, 1, 1,
                                            4, &missing);
  }
  if (!out.far_heights) return fail_device("far heights");

  uint64_t color_pixels = 1;
  // Colour is tied to the far map and shares its size, so it is ignored without one. Its size was
  // already checked, as both use 4 bytes per texel.
  if (far && desc.far_color != nullptr) {
    color_pixels = far_texels;
    out.color = upload_texture_layers(device, gpu::TextureType::Tex2D, gpu::TextureFormat::R8G8B8A8_UNORM,
                                      static_cast<uint32_t>(desc.far_width), static_cast<uint32_t>(desc.far_height),
                                      1, 4, desc.far_color);
    out.color_present = true;
  } else {
    const uint8_t white[4] = {255, 255, 255, 255};
    out.color = upload_texture_layers(device, gpu::TextureType::Tex2D, gpu::TextureFormat::R8G8B8A8_UNORM, 1, 1, 1,
                                      4, white);
  }
  if (!out.color) return fail_device("colour");

  out.far_level = desc.far_level;
  out.extent = desc.extent;
  out.min_height = desc.min_height;
  out.max_height = desc.max_height;
  out.data_bounds = desc.data_bounds;
  out.region_count = static_cast<int64_t>(desc.regions.size());
  // Counts texel data only. Two neighbouring regions of size 256 without holes or a far map give
  // 528392 + 1 + 8 + 4 + 4 = 528409.
  out.gpu_bytes = static_cast<int64_t>(4 * per_layer * layers + hole_bytes + 4 * map.texels.size() + 4 * far_texels +
                                       4 * color_pixels);
  // Once every size has passed the device's limits.
  out.slopes = build_terrain_slopes(desc, map);
  return true;
}

}  // namespace game

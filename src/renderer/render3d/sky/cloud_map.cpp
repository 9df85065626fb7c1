/*
 * Turns the bytes of a PNG into a CloudMap. The header check runs before stb decodes the pixels to
 * RGBA8, and the decoded size passes the size rule again before the map is filled. From level 0
 * come the coverage grid and then the smaller mip levels, which are appended to the same pixel
 * vector. Both builders therefore expect level 0 at the start of `pixels`, and the mip builder
 * expects nothing after it.
 */
#include "renderer/render3d/sky/cloud_map.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "assets/sky_file_checks.h"

namespace game {
namespace {

// The deleter that hands stb's buffer back through stbi_image_free, so early returns release it
// too.
struct StbFree {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

std::string stb_reason() {
  const char* r = stbi_failure_reason();
  return r ? r : "unknown reason";
}

}  // namespace

void build_cloud_map_grid(CloudMap& map) {
  const int32_t w = map.width, h = map.height;
  // The block size rounds up so the grid stays within 1024 cells: a width of 3000 gives f = 3 and
  // 1000 cells, a width of 1025 gives f = 2 and 512 cells, leaving out the last column.
  const int32_t f = std::max(1, (w + kCloudMapGridMaxWidth - 1) / kCloudMapGridMaxWidth);
  map.grid_width = std::max(1, w / f);
  map.grid_height = std::max(1, h / f);
  map.grid.assign(static_cast<size_t>(map.grid_width) * map.grid_height, 0.0f);
  const uint8_t* px = map.pixels.data();
  for (int32_t gy = 0; gy < map.grid_height; ++gy) {
    for (int32_t gx = 0; gx < map.grid_width; ++gx) {
      uint64_t sum = 0, count = 0;
      for (int32_t y = gy * f; y < std::min((gy + 1) * f, h); ++y) {
        for (int32_t x = gx * f; x < std::min((gx + 1) * f, w); ++x) {
          const uint8_t* p = px + (static_cast<size_t>(y) * w + x) * 4;
          sum += static_cast<uint64_t>(p[0]) * p[3];
          ++count;
        }
      }
      // 65025 is 255 x 255, the largest red times alpha, so the mean lands in [0, 1]. An empty map
      // still gets one cell, whose count of 0 yields 0.
      map.grid[static_cast<size_t>(gy) * map.grid_width + gx] =
          count > 0 ? static_cast<float>(static_cast<double>(sum) / (static_cast<double>(count) * 65025.0)) : 0.0f;
    }
  }
}

void build_cloud_map_mips(CloudMap& map) {
  map.levels.assign(1, {map.width, map.height});
  size_t src_offset = 0;
  // An axis that has reached 1 stays there while the other keeps halving: 5 x 3, 2 x 1, 1 x 1.
  while (map.levels.back()[0] > 1 || map.levels.back()[1] > 1) {
    const int32_t w = map.levels.back()[0], h = map.levels.back()[1];
    const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    const size_t dst_offset = map.pixels.size();
    map.pixels.resize(dst_offset + static_cast<size_t>(nw) * nh * 4);
    // Both pointers are taken after the resize, which may move the storage; that is why offsets
    // are kept between levels.
    const uint8_t* src = map.pixels.data() + src_offset;
    uint8_t* dst = map.pixels.data() + dst_offset;
    for (int32_t y = 0; y < nh; ++y) {
      for (int32_t x = 0; x < nw; ++x) {
        uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
        // The bounds clip the block when an axis is one texel long, so `count` can be 2 instead of
        // 4. Adding half of it rounds to nearest: a sum of 7 over 4 gives 2.
        for (int32_t sy = 2 * y; sy < std::min(2 * y + 2, h); ++sy) {
          for (int32_t sx = 2 * x; sx < std::min(2 * x + 2, w); ++sx) {
            const uint8_t* p = src + (static_cast<size_t>(sy) * w + sx) * 4;
            for (int c = 0; c < 4; ++c) sum[c] += p[c];
            ++count;
          }
        }
        uint8_t* o = dst + (static_cast<size_t>(y) * nw + x) * 4;
        for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
      }
    }
    src_offset = dst_offset;
    map.levels.push_back({nw, nh});
  }
}

bool decode_cloud_map(const uint8_t* bytes, size_t size, CloudMap& map, std::string& message) {
  map = CloudMap{};
  // The header first: it carries the input checks and the size rule, so a
  // file swapped for a huge image after the scene was loaded is refused
  // before any pixel is decoded.
  int32_t w = 0, h = 0;
  if (!read_cloud_map_header(bytes, size, w, h, message)) {
    // A header stb cannot read is a file it cannot decode either.
    static const std::string kHeader = "the PNG header could not be read (";
    // Swaps the message's prefix and keeps the reason with its closing bracket; other refusals
    // pass through unchanged.
    if (message.compare(0, kHeader.size(), kHeader) == 0) {
      message = "the PNG could not be decoded (" + message.substr(kHeader.size());
    }
    return false;
  }
  int dw = 0, dh = 0, channels = 0;
  std::unique_ptr<unsigned char, StbFree> decoded(
      stbi_load_from_memory(bytes, static_cast<int>(size), &dw, &dh, &channels, 4));
  if (!decoded) {
    message = "the PNG could not be decoded (" + stb_reason() + ")";
    return false;
  }
  if (!check_cloud_map_size(dw, dh, message)) return false;
  map.width = dw;
  map.height = dh;
  const size_t level0 = static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4;
  map.pixels.assign(decoded.get(), decoded.get() + level0);
  // Frees stb's copy before the grid and mips allocate theirs.
  decoded.reset();
  build_cloud_map_grid(map);
  build_cloud_map_mips(map);
  return true;
}

}  // namespace game

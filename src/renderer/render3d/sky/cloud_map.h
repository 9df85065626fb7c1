#pragma once
// A PNG cloud map decoded for the sky: RGBA8 pixels with their full mip
// chain for the GPU, and a coverage grid (red x alpha, at most 1024 cells
// wide) for the CPU lookups of the lighting bake and the cloud shadows.
// Row 0 is the zenith, the last row the horizon; column 0 looks toward -Z
// and the columns turn toward +X across the width.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game {

inline constexpr int32_t kCloudMapGridMaxWidth = 1024;

struct CloudMap {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;                 // level 0, then every smaller level
  std::vector<std::array<int32_t, 2>> levels;  // (width, height) per level, down to 1 x 1
  int32_t grid_width = 0, grid_height = 0;
  std::vector<float> grid;  // mean coverage per cell, row-major

  bool empty() const { return width <= 0 || height <= 0; }
};

// The mip chain of the map's level 0: rounded means of 2 x 2 blocks, an odd
// last column or row dropped; every level is appended to `pixels`.
void build_cloud_map_mips(CloudMap& map);
// The coverage grid of the map's level 0.
void build_cloud_map_grid(CloudMap& map);

// Full decode; the map is emptied first, so a failure leaves it empty and
// `message` says why.
bool decode_cloud_map(const uint8_t* bytes, size_t size, CloudMap& map, std::string& message);

}  // namespace game

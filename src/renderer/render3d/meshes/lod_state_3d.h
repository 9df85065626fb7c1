#pragma once
// The 3D renderer's level-of-detail state: the frame's LOD view and the
// per-frame LOD statistics.
#include <array>
#include <cstdint>

#include "renderer/render3d/meshes/mesh_lod_3d.h"

namespace game {

struct LodCounters3D {
  std::array<uint64_t, 8> draws{};  // the last slot counts level 7 and above
  std::array<uint64_t, 8> triangles{};
  uint64_t ns = 0;  // time spent choosing levels
};

struct LodState3D {
  float threshold_pixels = 1.0f;
  LodView3D view{};
  std::array<float, 2> dither{};
  LodCounters3D counters{};
};

}  // namespace game

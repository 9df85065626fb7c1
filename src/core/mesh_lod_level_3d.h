#pragma once
// One generated level of detail of a mesh surface: a range of the surface's
// LOD index list and the geometric error the level introduces. Plain data
// shared by the mesh import (assets), the mesh asset and the renderer, and
// also the 12-byte record of the LOD cache file.
#include <cstdint>

namespace game {

struct MeshLodLevel3D {
  uint32_t first_index = 0;  // offset into the surface's LOD index list
  uint32_t index_count = 0;  // a multiple of 3
  float error = 0.0f;        // mesh units, at least 1e-10
};
static_assert(sizeof(MeshLodLevel3D) == 12, "a level is 12 bytes on disk");

}  // namespace game

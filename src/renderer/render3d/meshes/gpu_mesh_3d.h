#pragma once
// A mesh on the GPU, addressed by its id in the 3D renderer's mesh store.
#include <array>
#include <cstdint>
#include <vector>

#include "core/mesh_lod_level_3d.h"
#include "gpu/types.h"

namespace game {

struct GpuMesh3D {
  gpu::Buffer vertex_buffer{};  // MeshVertex3D stream, 36 bytes a vertex
  gpu::Buffer index_buffer{};   // 32-bit indices
  uint32_t index_count = 0;
  // Local bounding box: minimum corner, then size.
  std::array<double, 6> bounds{};
  uint8_t vertex_color = 0;  // some vertex colour is not opaque white
  gpu::Buffer skin_buffer{};
  uint64_t geometry_hash = 0;
  uint32_t vertex_count = 0;
  gpu::Buffer lod_index_buffer{};
  std::vector<MeshLodLevel3D> lod_levels;
};

}  // namespace game

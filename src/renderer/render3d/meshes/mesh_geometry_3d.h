#pragma once
// Binding a mesh-store mesh's vertices and the index range of a record's
// level of detail, as the colour pass and the prepass draw it.
#include <cstdint>

#include "gpu/commands.h"
#include "renderer/render3d/meshes/gpu_mesh_3d.h"
#include "renderer/render3d/meshes/mesh_lod_3d.h"

namespace game {

struct IndexRange3D {
  uint32_t first = 0;
  uint32_t count = 0;
};

inline IndexRange3D bind_mesh_geometry(gpu::RenderPass* pass, const GpuMesh3D& mesh, uint8_t lod_level) {
  const gpu::BufferBinding vertices{mesh.vertex_buffer, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  const LodIndexRange3D lod = lod_index_range(mesh, lod_level);
  gpu::bind_index_buffer(pass, {lod.buffer, 0}, gpu::IndexElementSize::Bits32);
  return {lod.first, lod.count};
}

}  // namespace game

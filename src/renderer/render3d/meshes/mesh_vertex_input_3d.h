#pragma once
// The vertex input of mesh-store pipelines: the 36-byte mesh stream at
// buffer slot 0 (locations 0 to 3) and, for skinned meshes, the 20-byte skin
// stream at slot 1 (joint bytes as unsigned integers at location 4, weights
// at location 5).
#include <array>

#include "core/mesh_vertex_3d.h"
#include "gpu/types.h"

namespace game {

struct MeshVertexInput3D {
  std::array<gpu::VertexBufferDescription, 2> buffers{};
  std::array<gpu::VertexAttribute, 6> attributes{};
  uint32_t buffer_count = 1;
  uint32_t attribute_count = 4;
  gpu::VertexInputState state() const { return {buffers.data(), buffer_count, attributes.data(), attribute_count}; }
};

inline void fill_mesh_vertex_input(bool skinned, MeshVertexInput3D& out) {
  out.buffers[0] = {0, sizeof(MeshVertex3D), gpu::VertexInputRate::Vertex, 0};
  out.attributes[0] = {0, 0, gpu::VertexElementFormat::Float3, 0};
  out.attributes[1] = {1, 0, gpu::VertexElementFormat::Float3, 12};
  out.attributes[2] = {2, 0, gpu::VertexElementFormat::Float2, 24};
  out.attributes[3] = {3, 0, gpu::VertexElementFormat::Ubyte4Norm, 32};
  out.buffer_count = 1;
  out.attribute_count = 4;
  if (!skinned) return;
  out.buffers[1] = {1, sizeof(SkinInfluence3D), gpu::VertexInputRate::Vertex, 0};
  out.attributes[4] = {4, 1, gpu::VertexElementFormat::Ubyte4, 0};
  out.attributes[5] = {5, 1, gpu::VertexElementFormat::Float4, 4};
  out.buffer_count = 2;
  out.attribute_count = 6;
}

}  // namespace game

#pragma once
// Instances of a multimesh grouped into square chunks of the node's x / z
// plane, each with the boxes the renderer culls a chunk by.
#include <cstdint>
#include <vector>

#include "core/math/aabb.h"
#include "renderer/renderer_records.h"

namespace game {

struct MultiMeshChunk3D {
  int32_t first = 0;  // the chunk's first instance
  int32_t count = 0;
  AABB bounds;   // the mesh box through every instance of the chunk
  AABB origins;  // the box of the instance origins; zero size for one instance
};

// Reorders `instances` by chunk (z key, then x key, ascending; instances of
// one chunk keep their order) and fills `chunks` over them. A chunk size
// not above 0 chunks at 16 m.
void build_multimesh_chunks(std::vector<MultiMeshInstanceData3D>& instances, float chunk_size, const AABB& mesh_bounds,
                            std::vector<MultiMeshChunk3D>& chunks);

}  // namespace game

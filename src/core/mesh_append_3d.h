#pragma once
// Appending one triangle list to a mesh surface under a transform: the step
// that flattens imported node trees and merges surfaces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/mesh_vertex_3d.h"

namespace game {

// The vertex and index lists and bounds of a surface under construction.
struct MeshGeometryTarget3D {
  std::vector<MeshVertex3D>& vertices;
  std::vector<uint32_t>& indices;
  AABB& bounds;
};

// Positions go through `t`; normals through the inverse-transpose of its
// basis and are normalised (a zero normal, or any under a singular basis,
// is zero); uv and colour are copied. Indices are offset by the target's
// vertex count before the append. A mirroring basis (negative determinant)
// swaps the second and third index of every triangle so that front faces
// stay front. An empty target's bounds start at the first new vertex; every
// new vertex grows them.
void append_transformed_3d(MeshGeometryTarget3D target, const MeshVertex3D* vertices, size_t vertex_count,
                           const uint32_t* indices, size_t index_count, const Transform3D& t);

}  // namespace game

/*
 * Appends in place: the source vertices are copied to the end of the target first, then each copy
 * is rewritten there, so the source arrays are never modified. The determinant of the basis steers
 * two choices, whether normals can be transformed at all and whether triangle winding must flip.
 * Bounds are taken from the rewritten positions, so that step has to follow the vertex loop.
 */
#include "core/mesh_append_3d.h"

#include <cmath>
#include <utility>

namespace game {

void append_transformed_3d(MeshGeometryTarget3D target, const MeshVertex3D* vertices, size_t vertex_count,
                           const uint32_t* indices, size_t index_count, const Transform3D& t) {
  const bool identity = t == Transform3D{};
  const double det = t.basis.determinant();
  // The negated comparison also catches a NaN determinant, which a test for equality with zero
  // would let through.
  const bool singular = !(std::fabs(det) > 0.0) || !std::isfinite(det);
  const Basis normal_basis = singular ? Basis{} : t.basis.inverse().transposed();
  // Both this offset and the emptiness flag must be read before the insert changes the size.
  const auto base = static_cast<uint32_t>(target.vertices.size());
  const bool first = target.vertices.empty();
  target.vertices.insert(target.vertices.end(), vertices, vertices + vertex_count);
  // Taken after the insert, which may move the array to new storage.
  MeshVertex3D* out = target.vertices.data() + base;
  // Normals come out unit length (or zero) under every transform, the
  // identity too: sources may carry unnormalised ones.
  for (size_t i = 0; i < vertex_count; ++i) {
    MeshVertex3D& v = out[i];
    Vec3d n{v.normal[0], v.normal[1], v.normal[2]};
    if (!identity) {
      const Vec3d p = t.xform({v.position[0], v.position[1], v.position[2]});
      v.position[0] = static_cast<float>(p.x);
      v.position[1] = static_cast<float>(p.y);
      v.position[2] = static_cast<float>(p.z);
      n = singular ? Vec3d{} : normal_basis * n;
    }
    const double len = n.length();
    // A normal of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    n = len > 0.0 && std::isfinite(len) ? n / len : Vec3d{};
    v.normal[0] = static_cast<float>(n.x);
    v.normal[1] = static_cast<float>(n.y);
    v.normal[2] = static_cast<float>(n.z);
  }
  if (vertex_count > 0) {
    float lo[3], hi[3];
    for (int c = 0; c < 3; ++c) lo[c] = hi[c] = out[0].position[c];
    for (size_t i = 1; i < vertex_count; ++i)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::fmin(lo[c], out[i].position[c]);
        hi[c] = std::fmax(hi[c], out[i].position[c]);
      }
    // The box is a corner and a size; widening to double before subtracting keeps the size from
    // being rounded to float.
    const AABB added{{lo[0], lo[1], lo[2]}, {double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]}};
    target.bounds = first ? added : target.bounds.merged(added);
  }
  const bool mirrored = det < 0.0;
  // resize grows the array geometrically; an exact reserve here would copy
  // the whole index array on every append and make many small parts quadratic.
  const size_t first_index = target.indices.size();
  target.indices.resize(first_index + index_count);
  for (size_t i = 0; i < index_count; ++i) target.indices[first_index + i] = indices[i] + base;
  if (mirrored) {
    // With 4 earlier vertices, indices 0, 1, 2 were stored as 4, 5, 6 and become 4, 6, 5. The
    // bound leaves an incomplete last triangle alone.
    for (size_t i = target.indices.size() - index_count; i + 2 < target.indices.size(); i += 3)
      std::swap(target.indices[i + 1], target.indices[i + 2]);
  }
}

}  // namespace game

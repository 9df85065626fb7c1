#include "core/mesh_append_3d.h"

#include <cmath>
#include <utility>

namespace game {

void append_transformed_3d(MeshGeometryTarget3D target, const MeshVertex3D* vertices, size_t vertex_count,
                           const uint32_t* indices, size_t index_count, const Transform3D& t) {
  const bool identity = t == Transform3D{};
  const double det = t.basis.determinant();
  const bool singular = !(std::fabs(det) > 0.0) || !std::isfinite(det);
  const Basis normal_basis = singular ? Basis{} : t.basis.inverse().transposed();
  const auto base = static_cast<uint32_t>(target.vertices.size());
  bool first = target.vertices.empty();
  target.vertices.reserve(target.vertices.size() + vertex_count);
  for (size_t i = 0; i < vertex_count; ++i) {
    MeshVertex3D v = vertices[i];
    if (!identity) {
      const Vec3d p = t.xform({v.position[0], v.position[1], v.position[2]});
      v.position[0] = static_cast<float>(p.x);
      v.position[1] = static_cast<float>(p.y);
      v.position[2] = static_cast<float>(p.z);
      Vec3d n{v.normal[0], v.normal[1], v.normal[2]};
      n = singular ? Vec3d{} : normal_basis * n;
      const double len = n.length();
      n = len > 0.0 && std::isfinite(len) ? n / len : Vec3d{};
      v.normal[0] = static_cast<float>(n.x);
      v.normal[1] = static_cast<float>(n.y);
      v.normal[2] = static_cast<float>(n.z);
    }
    const Vec3d p{v.position[0], v.position[1], v.position[2]};
    if (first) {
      target.bounds = AABB{p, {}};
      first = false;
    } else {
      target.bounds.expand_to(p);
    }
    target.vertices.push_back(v);
  }
  const bool mirrored = det < 0.0;
  target.indices.reserve(target.indices.size() + index_count);
  for (size_t i = 0; i < index_count; ++i) target.indices.push_back(indices[i] + base);
  if (mirrored) {
    for (size_t i = target.indices.size() - index_count; i + 2 < target.indices.size(); i += 3)
      std::swap(target.indices[i + 1], target.indices[i + 2]);
  }
}

}  // namespace game

#pragma once
// Small builders of 3D worlds for the query and motion tests.
#include <vector>

#include "physics/physics_server_3d.h"

namespace game::test3d {

using Kind = PhysicsServer3D::BodyKind;

inline Transform3D at(const Vec3d& origin) { return {Basis{}, origin}; }

inline uint32_t add_body(PhysicsServer3D& w, Kind kind, const BodyShape3D& shape, const Vec3d& origin,
                         const Transform3D& local = {}) {
  const uint32_t id = w.create_body(kind);
  w.add_body_shape(id, shape, local);
  w.set_body_transform(id, at(origin));
  return id;
}

// A 20 m slab whose top face is y = 0.
inline uint32_t add_floor(PhysicsServer3D& w) {
  return add_body(w, Kind::Static, BodyShape3D::box({20, 1, 20}), {0, -0.5, 0});
}

// A square of two triangles at height y, facing up, `half` wide each way.
inline BodyShape3D mesh_floor(double half, double y = 0.0) {
  const std::vector<Vec3d> v = {{-half, y, -half}, {half, y, -half}, {-half, y, half}, {half, y, half}};
  return BodyShape3D::triangle_mesh(make_trimesh_shape_3d(v, {0, 1, 2, 1, 3, 2}));
}

inline std::vector<Vec3d> cube_points(double half) {
  std::vector<Vec3d> out;
  for (int k = 0; k < 8; ++k) out.push_back({k & 1 ? half : -half, k & 2 ? half : -half, k & 4 ? half : -half});
  return out;
}

}  // namespace game::test3d

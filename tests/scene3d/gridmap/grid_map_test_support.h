#pragma once
// Mesh libraries built in code for the GridMap tests: box items of one
// surface (or several), each prepared as the loader would.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game::grid_test {

// A box mesh of `surfaces` identical surfaces, centred on the origin.
inline std::shared_ptr<MeshAsset3D> box_mesh(const Vec3d& size = {1, 1, 1}, int surfaces = 1) {
  PrimitiveSpec3D spec;
  spec.box_size[0] = size.x;
  spec.box_size[1] = size.y;
  spec.box_size[2] = size.z;
  const MeshData3D data = build_primitive_mesh(spec);
  auto mesh = std::make_shared<MeshAsset3D>();
  for (int i = 0; i < surfaces; ++i) {
    MeshSurface3D s;
    s.vertices = data.vertices;
    s.indices = data.indices;
    s.bounds = data.bounds;
    mesh->surfaces.push_back(std::move(s));
  }
  mesh->bounds = data.bounds;
  return mesh;
}

inline MeshLibrary3D::Item item(int32_t id, std::shared_ptr<const MeshAsset3D> mesh,
                                uint8_t collision = MeshLibrary3D::kCollisionBox) {
  MeshLibrary3D::Item it;
  it.id = id;
  it.name = "item" + std::to_string(id);
  it.mesh = std::move(mesh);
  it.collision = collision;
  return it;
}

// The items sorted by id, each prepared.
inline std::shared_ptr<MeshLibrary3D> library(std::vector<MeshLibrary3D::Item> items) {
  auto lib = std::make_shared<MeshLibrary3D>();
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  for (MeshLibrary3D::Item& it : items) MeshLibrary3D::prepare_item(it);
  lib->items = std::move(items);
  return lib;
}

}  // namespace game::grid_test

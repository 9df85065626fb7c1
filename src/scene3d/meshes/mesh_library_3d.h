#pragma once
// The palette of a GridMap: items named by integer ids, each a shared mesh
// with its material settings, its placement inside the cell, its collision
// mode and its shadow switch, plus the bounds and triangles the grid
// collides and ray-tests with (filled once by prepare_item). Built once,
// then only read; shared by every GridMap that uses it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"

namespace game {

struct MeshAsset3D;

class MeshLibrary3D {
 public:
  static constexpr uint8_t kCollisionBox = 0;
  static constexpr uint8_t kCollisionTrimesh = 1;
  static constexpr uint8_t kCollisionNone = 2;

  struct Item {
    int32_t id = 0;
    std::string name;
    std::shared_ptr<const MeshAsset3D> mesh;
    MeshMaterialSettings3D material;  // combined with each surface's own material
    Transform3D mesh_transform;
    uint8_t collision = kCollisionBox;
    uint8_t cast_shadow = 1;  // 1 "on"
    // Filled by prepare_item: the mesh under mesh_transform.
    AABB bounds;
    std::vector<Vec3d> collision_points;
    std::vector<uint32_t> collision_indices;  // three per triangle
    uint8_t has_bounds = 0;                   // 1 once any vertex was seen
  };

  std::string path;         // the project path the library was read from
  std::vector<Item> items;  // ascending ids, each once

  // Null when no item has `id` (items must be sorted).
  const Item* find_item(int32_t id) const;
  // Fills the bounds and collision triangles from the mesh and its
  // transform; run once both are set, before a GridMap uses the item.
  static void prepare_item(Item& item);
};

}  // namespace game

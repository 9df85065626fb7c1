/*
 * Finds palette items by binary search over ascending ids, and derives an item's bounds and
 * collision triangles from its mesh under its transform.
 */
#include "scene3d/meshes/mesh_library_3d.h"

#include <algorithm>

#include "scene3d/meshes/mesh_asset_3d.h"

namespace game {

const MeshLibrary3D::Item* MeshLibrary3D::find_item(int32_t id) const {
  const auto it = std::lower_bound(items.begin(), items.end(), id, [](const Item& a, int32_t v) { return a.id < v; });
  return it != items.end() && it->id == id ? &*it : nullptr;
}

void MeshLibrary3D::prepare_item(Item& item) {
  item.collision_points.clear();
  item.collision_indices.clear();
  item.has_bounds = 0;
  // Earlier results are already cleared, so an item without a mesh ends with no bounds and no
  // triangles.
  if (!item.mesh) return;
  bool seen = false;
  for (const MeshSurface3D& surface : item.mesh->surfaces) {
    for (const MeshVertex3D& v : surface.vertices) {
      const Vec3d p = item.mesh_transform.xform(
          {static_cast<double>(v.position[0]), static_cast<double>(v.position[1]), static_cast<double>(v.position[2])});
      if (!seen) {
        // Starting from the first vertex keeps the origin out of the bounds when the mesh lies
        // away from it.
        item.bounds = AABB{p, {}};
        seen = true;
      } else {
        item.bounds.expand_to(p);
      }
    }
    surface.append_world_triangles(item.mesh_transform, item.collision_points, item.collision_indices);
  }
  item.has_bounds = seen ? 1 : 0;
}

}  // namespace game

// What lower layers read of a GridMap through their hooks: the physics lint
// its layers, the navigation bake its cells (the item meshes as render
// geometry, the collision boxes and triangles as colliders).
#include "physics/navigation/navmesh_bake.h"
#include "scene/bodies/physics_lint_collect.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "scene3d/navigation/navmesh_source.h"

namespace game {

namespace {

bool read_grid_map_layers(const Node& node, uint32_t& layer, uint32_t& mask) {
  const auto* grid = dynamic_cast<const GridMap*>(&node);
  if (!grid) return false;
  layer = grid->collision_layer();
  mask = grid->collision_mask();
  return true;
}

// `with_meshes`: the item meshes are taken too, and a trimesh item's
// triangles are its mesh's, already there.
void append_item_collision(const MeshLibrary3D::Item& item, const Transform3D& cell, const Transform3D& to_region,
                           bool with_meshes, NavmeshSource& source) {
  if (item.collision == MeshLibrary3D::kCollisionBox && item.has_bounds) {
    const AABB box = item.bounds.transformed(cell);
    append_shape_triangles(BodyShape3D::box(box.size), to_region * Transform3D{Basis{}, box.center()}, source);
  } else if (item.collision == MeshLibrary3D::kCollisionTrimesh && !with_meshes) {
    append_world_triangles_3d(item.collision_points, item.collision_indices, to_region * cell, source.vertices,
                              source.indices);
  }
}

bool add_grid_map_source(Node& node, NavmeshSourceWalk& walk) {
  auto* grid = dynamic_cast<GridMap*>(&node);
  if (!grid) return false;
  const MeshLibrary3D* library = grid->mesh_library().get();
  if (!library) return true;
  const Transform3D global = grid->get_global_transform();
  const Transform3D to_region = walk.region_inverse * global;
  // The bodies take the position and rotation only; so do their triangles.
  const Transform3D body_to_region = walk.region_inverse * Transform3D{global.basis.orthonormalized(), global.origin};
  const bool meshes = walk.takes_meshes();
  const bool colliders = walk.takes_colliders(grid->collision_layer());
  for (const GridCellRecord3D& c : grid->used_cells()) {
    const MeshLibrary3D::Item* item = library->find_item(c.item);
    if (!item) continue;
    const Transform3D cell = grid->cell_transform({c.x, c.y, c.z}, static_cast<uint32_t>(c.orient));
    if (meshes && item->mesh) append_mesh_asset(*item->mesh, to_region * cell * item->mesh_transform, walk.source);
    if (colliders) append_item_collision(*item, cell, body_to_region, meshes, walk.source);
  }
  return true;
}

}  // namespace

void install_grid_map_hooks() {
  set_grid_map_lint_layers(read_grid_map_layers);
  set_navmesh_source_hook(NavmeshSourceSeam::GridMap, add_grid_map_source);
}

}  // namespace game

// GridMap octants: their static bodies, their batched meshes, the draws and
// the physics debug wireframes.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/mesh_append_3d.h"
#include "physics/physics_server_3d.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/renderer.h"
#include "renderer/rendering_settings.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"

namespace game {

namespace {

// Both values are narrowed to float before subtracting, so far from the origin the float spacing
// outweighs the tolerance. From 32768 up, neighbouring floats are about 0.0039 apart, so with a
// tolerance of 0.0001 the two must round to the same float.
bool within(double a, double b, float tolerance) {
  return std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= tolerance;
}

}  // namespace

// Sorting with x last puts the boxes of one run next to each other, so comparing each box with the
// last output box is enough. Unit boxes at x = 0, 1 and 3 in one row give two boxes: x 0 to 2 and
// x 3 to 4.
std::vector<AABB> merge_boxes_along_x(std::vector<AABB> boxes, float tolerance) {
  std::sort(boxes.begin(), boxes.end(), [](const AABB& a, const AABB& b) {
    return std::tie(a.position.y, a.position.z, a.size.y, a.size.z, a.position.x) <
           std::tie(b.position.y, b.position.z, b.size.y, b.size.z, b.position.x);
  });
  std::vector<AABB> out;
  out.reserve(boxes.size());
  for (const AABB& box : boxes) {
    if (!out.empty()) {
      AABB& prev = out.back();
      if (within(prev.position.y, box.position.y, tolerance) && within(prev.size.y, box.size.y, tolerance) &&
          within(prev.position.z, box.position.z, tolerance) && within(prev.size.z, box.size.z, tolerance) &&
          within(prev.position.x + prev.size.x, box.position.x, tolerance)) {
        // The width is measured to the far end of the new box rather than summed, so small gaps
        // within the tolerance do not add up along a run.
        prev.size.x = box.position.x + box.size.x - prev.position.x;
        continue;
      }
    }
    out.push_back(box);
  }
  return out;
}

// Empty octants are erased even without a physics server. Octants that still have cells then keep
// collision_dirty set, so their bodies are built by a later call that finds a server.
void GridMap::sync_octants() {
  PhysicsServer3D* w = physics();
  for (auto it = octants_.begin(); it != octants_.end();) {
    GridOctant3D& octant = it->second;
    if (octant.cells.empty()) {
      if (w && octant.body != 0) w->remove_body(octant.body);
      // The renderer may be out of reach (a physics tick): release at the next draw.
      for (const GridOctantMesh3D& m : octant.meshes) {
        if (m.mesh != 0) pending_releases_.push_back(m.mesh);
      }
      // erase returns the next iterator, which is why this branch must skip the ++it below.
      it = octants_.erase(it);
      continue;
    }
    if (octant.collision_dirty && w) {
      build_octant_body(octant);
      octant.collision_dirty = 0;
    }
    ++it;
  }
}

// The body is created once and kept; later calls only replace its shapes. Shapes are in the grid's
// local space, since the body itself carries the node's transform.
void GridMap::build_octant_body(GridOctant3D& octant) {
  PhysicsServer3D* w = physics();
  if (!w) return;
  if (octant.body == 0) {
    octant.body = w->create_body(PhysicsServer3D::Static);
    w->set_body_layers(octant.body, collision_layer_, collision_mask_);
    w->set_body_node(octant.body, this);
    w->set_body_transform(octant.body, get_global_transform());
  }
  // Clearing comes before the library test, so a grid that has lost its library keeps a body with
  // no shapes instead of the old ones.
  w->clear_body_shapes(octant.body);
  if (!library_) return;
  std::vector<AABB> boxes;
  std::vector<Vec3d> points;
  std::vector<uint32_t> indices;
  for (const auto& [c, v] : octant.cells) {
    const MeshLibrary3D::Item* item = library_->find_item(v.item);
    if (!item) continue;
    const Transform3D t = cell_transform(c, static_cast<uint32_t>(v.orient));
    if (item->collision == MeshLibrary3D::kCollisionBox) {
      // An orientation only swaps and flips axes, so the transformed bounds stay an exact fit: a 1
      // x 2 x 1 box under orientation 1 becomes 2 x 1 x 1.
      if (item->has_bounds) boxes.push_back(item->bounds.transformed(t));
    } else if (item->collision == MeshLibrary3D::kCollisionTrimesh) {
      // Must be read before this item's points are appended. With 4 points already stored, the
      // item's index 0 becomes 4.
      const uint32_t offset = static_cast<uint32_t>(points.size());
      for (const Vec3d& p : item->collision_points) points.push_back(t.xform(p));
      for (uint32_t i : item->collision_indices) indices.push_back(i + offset);
    }
  }
  for (const AABB& box : merge_boxes_along_x(std::move(boxes))) {
    // The box shape takes only a size, so its position travels in the shape transform as the
    // centre.
    w->add_body_shape(octant.body, BodyShape3D::box(box.size), Transform3D{Basis{}, box.center()});
  }
  if (indices.empty()) return;
  if (auto mesh = make_trimesh_shape_3d(points, indices)) {
    w->add_body_shape(octant.body, BodyShape3D::triangle_mesh(std::move(mesh)), Transform3D{});
  }
}

void GridMap::build_octant_meshes(GridOctant3D& octant, Renderer* renderer) {
  if (renderer) {
    for (const GridOctantMesh3D& m : octant.meshes) {
      if (m.mesh != 0) renderer->destroy_mesh_3d(static_cast<int>(m.mesh));
    }
  }
  octant.meshes.clear();
  // Cleared even when there is no library, so such a grid does not repeat the rebuild on each
  // draw.
  octant.meshes_dirty = 0;
  if (!library_ || !renderer) return;
  // The cells of each item, ascending by id, each group in cell order.
  struct Placed {
    GridKey3D cell;
    uint32_t orient;
  };
  // Cells naming items 5, 2, 5 form two groups; if item 5 has two surfaces, its two cells become
  // two meshes, each holding both cells.
  std::map<int32_t, std::vector<Placed>> groups;
  for (const auto& [c, v] : octant.cells) groups[v.item].push_back({c, static_cast<uint32_t>(v.orient)});
  std::vector<MeshVertex3D> vertices;
  std::vector<uint32_t> indices;
  for (const auto& [id, cells] : groups) {
    const MeshLibrary3D::Item* item = library_->find_item(id);
    if (!item || !item->mesh) continue;
    const std::vector<MeshSurface3D>& surfaces = item->mesh->surfaces;
    for (size_t i = 0; i < surfaces.size(); ++i) {
      const MeshSurface3D& surface = surfaces[i];
      vertices.clear();
      indices.clear();
      vertices.reserve(cells.size() * surface.vertices.size());
      indices.reserve(cells.size() * surface.indices.size());
      AABB bounds;
      for (const Placed& p : cells) {
        append_transformed_3d({vertices, indices, bounds}, surface.vertices.data(), surface.vertices.size(),
                              surface.indices.data(), surface.indices.size(),
                              cell_transform(p.cell, p.orient) * item->mesh_transform);
      }
      if (indices.empty()) continue;
      const int mesh = renderer->create_mesh_3d(vertices.data(), static_cast<uint32_t>(vertices.size()),
                                                indices.data(), static_cast<int>(indices.size()));
      // Only positive handles are stored, because 0 stands for no mesh. A surface whose creation
      // fails is skipped and the others go on.
      if (mesh > 0) octant.meshes.push_back({id, static_cast<int32_t>(i), static_cast<uint32_t>(mesh)});
    }
  }
}

// Geometry comes from the last build, but materials, shadow flag and UV scale are read from the
// library on each draw.
void GridMap::draw_octant(const GridOctant3D& octant, const Transform3D& global, Renderer& renderer) const {
  const ShadingModel model = project_shading_model();
  for (const GridOctantMesh3D& m : octant.meshes) {
    const MeshLibrary3D::Item* item = library_ ? library_->find_item(m.item) : nullptr;
    // The stored ids are checked against the current library, so a record whose item or surface it
    // does not have is skipped rather than indexed out of range.
    if (!item || !item->mesh || m.surface < 0 || static_cast<size_t>(m.surface) >= item->mesh->surfaces.size()) {
      continue;
    }
    DrawParams3D params =
        combine_surface_material(item->mesh->surfaces[static_cast<size_t>(m.surface)].material, item->material, model);
    params.casts_shadows = item->cast_shadow == 1 ? 1 : 0;
    params.render_layers = render_layers;
    apply_to_draw(params);
    UvTransform3D uv;
    uv.row0[0] = item->material.uv_scale.x;
    uv.row1[1] = item->material.uv_scale.y;
    renderer.draw_mesh_3d(global, m.mesh, params, uv, 0);
  }
}

// Lines are made from the shapes the physics server holds, so a merged run shows as one long box
// rather than one per cell.
void GridMap::draw_debug_lines(Renderer& renderer) {
  PhysicsServer3D* w = physics();
  if (!w || !tree()->physics_debug_draw()) return;
  std::vector<Vec3d> points;
  for (const auto& [key, octant] : octants_) {
    if (octant.body == 0) continue;
    const Transform3D b = w->body_transform(octant.body);
    const int n = w->body_shape_count(octant.body);
    for (int i = 0; i < n; ++i) {
      const BodyShapeEntry3D* entry = w->body_shape(octant.body, i);
      if (entry) CollisionShape3D::append_debug_lines(entry->shape, b * entry->transform, points);
    }
  }
  if (points.empty()) return;
  // Each line takes two points, so the count passed is half the number of points.
  renderer.draw_lines_3d(points.data(), static_cast<int>(points.size() / 2), Color{0.0f, 0.6f, 0.7f, 1.0f}, 0);
}

// The order matters: the renderer is remembered, queued meshes are released, bodies are synced,
// and only then is each octant rebuilt if dirty and drawn.
void GridMap::render_3d(Renderer& renderer) {
  renderer_ = &renderer;
  flush_mesh_releases();
  const bool collision_dirty = std::any_of(octants_.begin(), octants_.end(),
                                           [](const auto& entry) { return entry.second.collision_dirty != 0; });
  if (collision_dirty) {
    sync_octants();
    // sync_octants may have queued the meshes of octants it dropped; this second flush handles
    // them in the same draw.
    flush_mesh_releases();
  }
  const Transform3D g = get_global_transform();
  for (auto& [key, octant] : octants_) {
    if (octant.meshes_dirty) build_octant_meshes(octant, &renderer);
    draw_octant(octant, g, renderer);
  }
  draw_debug_lines(renderer);
}

}  // namespace game

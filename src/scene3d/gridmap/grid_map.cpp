// GridMap cells, queries, the transform the bodies follow, bounds, ray
// tests and the tree lifecycle. Octant building and drawing live in
// grid_map_octants.cpp.
#include "scene3d/gridmap/grid_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json_line.h"
#include "physics/physics_server_3d.h"
#include "platform/log.h"
#include "renderer/renderer.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_library_3d.h"

namespace game {

namespace {

// The single-precision tolerance the scale check and the ray boxes use.
constexpr double kScaleTolerance = static_cast<double>(0.0001f);
constexpr double kRayGrow = static_cast<double>(0.001f);
// The box's position moves back by kRayGrow, so its size must grow by twice that to reach as far
// past the opposite side.
constexpr double kRayGrowTwice = static_cast<double>(0.002f);

// Cells outside the limits are refused by the setter, the eraser and the getter alike, so no
// stored cell lies outside them.
bool in_range(const GridKey3D& c) {
  const auto ok = [](int32_t v) { return v >= GridMap::kMinCell && v <= GridMap::kMaxCell; };
  return ok(c.x) && ok(c.y) && ok(c.z);
}

// C++ division rounds toward zero, which would put cells on both sides of 0 into one octant. For d
// = 8, v = -1 gives q = 0 with a remainder, so -1; v = -8 divides evenly and stays -1. `d` must be
// positive.
int32_t floor_div(int32_t v, int32_t d) {
  const int32_t q = v / d;
  return (v % d != 0 && v < 0) ? q - 1 : q;
}

// A pure rotation keeps each basis column at length 1, so a length off by the tolerance or more
// means scale.
bool is_scaled(const Basis& b) {
  for (int c = 0; c < 3; ++c) {
    if (std::fabs(b.column(c).length() - 1.0) >= kScaleTolerance) return true;
  }
  return false;
}

void report_scale_ignored(const std::string& node_name) {
  JsonLine line;
  line.str("code", "gridmap.scale_ignored")
      .str("detail",
           "the GridMap (or an ancestor) is scaled; its collision uses the position and rotation only (the drawn "
           "cells are scaled)")
      .str("fix", "keep the GridMap at scale [1, 1, 1] and size the cells with cell_size")
      .str("node", node_name);
  log_json_line(platform::LogPriority::Warning, line);
}

}  // namespace

namespace {

// Called for nodes of other kinds too, hence the cast; false says this node is not a grid map.
bool sync_grid_map_physics(Node3D& node) {
  auto* grid = dynamic_cast<GridMap*>(&node);
  if (grid == nullptr) return false;
  grid->check_transform();
  return true;
}

}  // namespace

GridMap::GridMap(std::string name) : Node3D(std::move(name)) {
  // A moved grid map re-places its cell bodies through the scene layer's
  // physics sync, whoever moved it.
  static const bool hooked = (add_static_body_physics_sync(&sync_grid_map_physics), true);
  (void)hooked;
}

GridMap::~GridMap() {
  if (!renderer_) return;
  for (auto& [key, octant] : octants_) release_octant_meshes(octant);
  flush_mesh_releases();
}

// Null while the node is outside a tree, so callers test the result before using it.
PhysicsServer3D* GridMap::physics() const { return tree() ? &tree()->physics_server_3d() : nullptr; }

// ---- cells ----

GridKey3D GridMap::octant_of(const GridKey3D& cell) {
  return {floor_div(cell.x, kOctantSize), floor_div(cell.y, kOctantSize), floor_div(cell.z, kOctantSize)};
}

// Out-of-range input changes nothing and returns false. A valid call only stores the cell and
// marks its octant dirty; bodies and meshes are not touched here.
bool GridMap::set_cell_item(const GridKey3D& cell, uint32_t item, uint32_t orient) {
  if (!in_range(cell) || orient > kMaxOrient || item > kMaxItem) return false;
  GridOctant3D& octant = octants_[octant_of(cell)];
  const GridCellValue3D value{static_cast<int32_t>(item), static_cast<int32_t>(orient)};
  const auto [it, added] = octant.cells.insert_or_assign(cell, value);
  (void)it;
  // Replacing the item of an occupied cell leaves the count alone.
  if (added) ++cell_count_;
  octant.collision_dirty = 1;
  octant.meshes_dirty = 1;
  bounds_valid_ = false;
  return true;
}

bool GridMap::erase_cell(const GridKey3D& cell) {
  if (!in_range(cell)) return false;
  const auto found = octants_.find(octant_of(cell));
  if (found == octants_.end()) return false;
  GridOctant3D& octant = found->second;
  // The octant stays in the map even when its last cell goes, because it may still hold a body and
  // meshes that would be lost with it.
  if (octant.cells.erase(cell) == 0) return false;
  --cell_count_;
  octant.collision_dirty = 1;
  octant.meshes_dirty = 1;
  bounds_valid_ = false;
  return true;
}

std::optional<GridCellValue3D> GridMap::get_cell(const GridKey3D& cell) const {
  if (!in_range(cell)) return std::nullopt;
  // Uses find and not operator[], so asking about an empty region creates no octant.
  const auto octant = octants_.find(octant_of(cell));
  if (octant == octants_.end()) return std::nullopt;
  const auto it = octant->second.cells.find(cell);
  if (it == octant->second.cells.end()) return std::nullopt;
  return it->second;
}

std::vector<GridCellRecord3D> GridMap::used_cells() const {
  std::vector<GridCellRecord3D> out;
  out.reserve(cell_count_);
  for (const auto& [okey, octant] : octants_) {
    for (const auto& [c, v] : octant.cells) out.push_back({c.x, c.y, c.z, v.item, v.orient});
  }
  // Octant order is not cell order across octant borders.
  std::sort(out.begin(), out.end(), [](const GridCellRecord3D& a, const GridCellRecord3D& b) {
    return GridKey3D{a.x, a.y, a.z} < GridKey3D{b.x, b.y, b.z};
  });
  return out;
}

std::vector<int32_t> GridMap::missing_item_ids() const {
  std::vector<int32_t> out;
  for (const auto& [okey, octant] : octants_) {
    for (const auto& [c, v] : octant.cells) {
      // Without a library every item in use counts as missing.
      if (!library_ || !library_->find_item(v.item)) out.push_back(v.item);
    }
  }
  std::sort(out.begin(), out.end());
  // std::unique drops only equal neighbours, so the sort has to come first: 7, 3, 7 becomes 3, 7,
  // 7 and then 3, 7.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// floor(v) as an int32: a position beyond the integer range lands on the
// last cell index that way (the cast alone would be undefined), NaN on 0.
int32_t floor_to_cell(double v) {
  const double f = std::floor(v);
  if (!(f == f)) return 0;
  if (f <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (f >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

}  // namespace

// With a cell size of 2, x = -0.5 gives -0.25 and so cell -1. The result is not held to the
// kMinCell..kMaxCell range; the cell methods check that themselves.
GridKey3D GridMap::local_to_map(const Vec3d& position, const Vec3d& cell_size) {
  return {floor_to_cell(position.x / cell_size.x), floor_to_cell(position.y / cell_size.y),
          floor_to_cell(position.z / cell_size.z)};
}

// Returns the cell's centre: cell -1 of size 2 gives -2 + 1 = -1, which local_to_map turns back
// into -1.
Vec3d GridMap::map_to_local(const GridKey3D& cell, const Vec3d& cell_size) {
  return {cell.x * cell_size.x + cell_size.x * 0.5, cell.y * cell_size.y + cell_size.y * 0.5,
          cell.z * cell_size.z + cell_size.z * 0.5};
}

// The result is in the grid's own space, with the item turned about the cell's centre; world
// placement still needs the node's global transform.
Transform3D GridMap::cell_transform(const GridKey3D& cell, uint32_t orient) const {
  return {grid_orientation_basis(orient), map_to_local(cell, cell_size)};
}

void GridMap::set_mesh_library(std::shared_ptr<const MeshLibrary3D> library) {
  library_ = std::move(library);
  // Cells keep their item ids, but shapes, meshes and bounds came from the old library, so every
  // octant must be rebuilt.
  for (auto& [key, octant] : octants_) {
    octant.collision_dirty = 1;
    octant.meshes_dirty = 1;
  }
  bounds_valid_ = false;
}

// ---- physics ----

void GridMap::set_collision_layer(uint32_t layer) {
  // Stored even without a physics server; inside a tree, bodies that already exist are updated at
  // once.
  collision_layer_ = layer;
  if (PhysicsServer3D* w = physics()) {
    for (const auto& [key, octant] : octants_) {
      if (octant.body != 0) w->set_body_layers(octant.body, collision_layer_, collision_mask_);
    }
  }
}

void GridMap::set_collision_mask(uint32_t mask) {
  collision_mask_ = mask;
  if (PhysicsServer3D* w = physics()) {
    for (const auto& [key, octant] : octants_) {
      if (octant.body != 0) w->set_body_layers(octant.body, collision_layer_, collision_mask_);
    }
  }
}

void GridMap::check_transform() {
  PhysicsServer3D* w = physics();
  if (!w) return;
  const Transform3D g = get_global_transform();
  // Runs from several callers, so an unchanged transform returns early. The flag forces the first
  // push after entering a tree, when the remembered transform may be from an earlier stay.
  if (transform_pushed_ && g == pushed_transform_) return;
  // Warned once for each node, and not again after it leaves and re-enters a tree.
  if (!scale_warned_ && is_scaled(g.basis)) {
    scale_warned_ = true;
    report_scale_ignored(name());
  }
  pushed_transform_ = g;
  transform_pushed_ = true;
  for (const auto& [key, octant] : octants_) {
    if (octant.body != 0) w->set_body_transform(octant.body, g);
  }
}

void GridMap::process(float /*dt*/) { check_transform(); }

void GridMap::physics_process(float /*dt*/) {
  check_transform();
  sync_octants();
}

// ---- bounds and rays ----

void GridMap::rebuild_local_bounds() {
  // The flag makes the first box start the union; merging into a zero box instead would stretch
  // the bounds to the origin.
  bounds_empty_ = true;
  if (library_) {
    for (const auto& [okey, octant] : octants_) {
      for (const auto& [c, v] : octant.cells) {
        const MeshLibrary3D::Item* item = library_->find_item(v.item);
        if (!item || !item->has_bounds) continue;
        const AABB box = item->bounds.transformed(cell_transform(c, static_cast<uint32_t>(v.orient)));
        local_bounds_ = bounds_empty_ ? box : local_bounds_.merged(box);
        bounds_empty_ = false;
      }
    }
  }
  // Set even when no box was found, so an empty grid is not scanned again at each query.
  bounds_valid_ = true;
}

bool GridMap::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  if (!bounds_valid_) rebuild_local_bounds();
  if (bounds_empty_) return false;
  const Transform3D g = get_global_transform();
  Vec3d corners[8];
  // The bits of k choose the far side on x, y and z: k = 5 takes far x, near y and far z. Only
  // these corners depend on the node's transform, so a move needs no rescan of the cells.
  for (int k = 0; k < 8; ++k) {
    const Vec3d& p = local_bounds_.position;
    const Vec3d& s = local_bounds_.size;
    corners[k] = g.xform({p.x + ((k & 1) ? s.x : 0.0), p.y + ((k & 2) ? s.y : 0.0), p.z + ((k & 4) ? s.z : 0.0)});
  }
  out = AABB::from_points(corners, 8);
  return true;
}

int GridMap::intersect_ray(const Vec3d& from, const Vec3d& direction, double& distance) {
  if (!library_) return kRayMissed;
  const Transform3D inverse = get_global_transform().affine_inverse();
  const Vec3d origin = inverse.xform(from);
  // Left unnormalised, so a parameter t along it marks the same point as t along the world
  // direction, even under scale.
  const Vec3d dir = inverse.basis * direction;
  bool hit = false;
  double best = 0.0;
  for (const auto& [okey, octant] : octants_) {
    for (const auto& [c, v] : octant.cells) {
      const MeshLibrary3D::Item* item = library_->find_item(v.item);
      if (!item || !item->has_bounds) continue;
      // The test is against the item's bounds, not its triangles. Growing the box gives a flat
      // item some thickness: a height of 0 becomes 0.002.
      AABB box = item->bounds.transformed(cell_transform(c, static_cast<uint32_t>(v.orient)));
      box.position = box.position - Vec3d{kRayGrow, kRayGrow, kRayGrow};
      box.size = box.size + Vec3d{kRayGrowTwice, kRayGrowTwice, kRayGrowTwice};
      double t = 0.0;
      if (!ray_intersects_aabb(origin, dir, box, t)) continue;
      // Cells come in octant order, not in order along the ray, so each hit is compared to keep
      // the nearest.
      if (!hit || t < best) best = t;
      hit = true;
    }
  }
  if (!hit) return kRayMissed;
  distance = best;
  return kRayHit;
}

// ---- lifecycle ----

void GridMap::enter_tree_3d() {
  // Forgets the last push, so the transform is taken anew before the octants are synced.
  transform_pushed_ = false;
  check_transform();
  sync_octants();
}

void GridMap::exit_tree_3d() {
  PhysicsServer3D* w = physics();
  // Clearing the body id and setting both dirty flags lets a later enter_tree_3d start from the
  // stored cells, which are kept.
  for (auto& [key, octant] : octants_) {
    if (w && octant.body != 0) w->remove_body(octant.body);
    octant.body = 0;
    octant.collision_dirty = 1;
    release_octant_meshes(octant);
    octant.meshes_dirty = 1;
  }
  flush_mesh_releases();
  transform_pushed_ = false;
  // Cleared last, because both mesh release steps above need the renderer to destroy their ids.
  renderer_ = nullptr;
}

void GridMap::release_octant_meshes(GridOctant3D& octant) {
  if (renderer_) {
    for (const GridOctantMesh3D& m : octant.meshes) {
      if (m.mesh != 0) renderer_->destroy_mesh_3d(static_cast<int>(m.mesh));
    }
  }
  octant.meshes.clear();
}

void GridMap::flush_mesh_releases() {
  // Ids only come from a renderer, so without one the list is empty.
  if (renderer_) {
    for (uint32_t id : pending_releases_) renderer_->destroy_mesh_3d(static_cast<int>(id));
  }
  pending_releases_.clear();
}

}  // namespace game

#pragma once
// The node that paints a world from tiles: a sparse grid of cells, each
// naming an item of a mesh library in one of 24 orthogonal orientations.
// Cells live in octants of 8 x 8 x 8; each octant draws one batched mesh per
// (item, surface) and owns one static body (boxes merged into runs along x,
// one triangle mesh for trimesh items). An edit only marks its octant dirty:
// its meshes are rebuilt at the next draw, its body at the next tick, draw
// or tree entry.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class MeshLibrary3D;
class PhysicsServer3D;

// A cell or octant coordinate, ordered by y, then z, then x.
struct GridKey3D {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  constexpr bool operator==(const GridKey3D&) const = default;
  constexpr bool operator<(const GridKey3D& o) const {
    if (y != o.y) return y < o.y;
    if (z != o.z) return z < o.z;
    return x < o.x;
  }
};

struct GridCellValue3D {
  int32_t item = 0;    // 0..65535
  int32_t orient = 0;  // 0..23
  constexpr bool operator==(const GridCellValue3D&) const = default;
};

struct GridCellRecord3D {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  int32_t item = 0;
  int32_t orient = 0;
  constexpr bool operator==(const GridCellRecord3D&) const = default;
};

// One renderer mesh of an octant: every cell of `item`, surface `surface`.
struct GridOctantMesh3D {
  int32_t item = 0;
  int32_t surface = 0;
  uint32_t mesh = 0;
};

struct GridOctant3D {
  std::map<GridKey3D, GridCellValue3D> cells;  // the node's cell coordinates
  uint32_t body = 0;                           // 0: none
  std::vector<GridOctantMesh3D> meshes;
  uint8_t collision_dirty = 1;
  uint8_t meshes_dirty = 1;
};

// Where each local axis of an item goes under orientation `orient` (the
// columns of a proper rotation); above 23 reads row 0.
const Basis& grid_orientation_basis(uint32_t orient);

// Boxes of equal y / z extents that touch along x fold into one (within
// `tolerance`, compared in single precision); the result is in
// (y, z, size y, size z, x) order.
std::vector<AABB> merge_boxes_along_x(std::vector<AABB> boxes, float tolerance = 0.0001f);

class GridMap : public Node3D, public RenderLayers3D, public GeometryInstance3D {
 public:
  static constexpr int32_t kMinCell = -32768;
  static constexpr int32_t kMaxCell = 32767;
  static constexpr uint32_t kMaxItem = 65535;
  static constexpr uint32_t kMaxOrient = 23;
  static constexpr int32_t kOctantSize = 8;

  explicit GridMap(std::string name = {});
  ~GridMap() override;

  void process(float dt) override;
  void physics_process(float dt) override;
  void render_3d(Renderer& renderer) override;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  // False when no cell has drawable bounds.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  // kRayMissed without a library or a hit; kRayHit with the nearest t in
  // units of `direction`.
  int intersect_ray(const Vec3d& from, const Vec3d& direction, double& distance) override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  // False (nothing changes) for a coordinate outside [-32768, 32767], an
  // item above 65535 or an orientation above 23.
  bool set_cell_item(const GridKey3D& cell, uint32_t item, uint32_t orient = 0);
  // False when the cell is out of range or not set.
  bool erase_cell(const GridKey3D& cell);
  std::optional<GridCellValue3D> get_cell(const GridKey3D& cell) const;
  // Every set cell in (y, z, x) order.
  std::vector<GridCellRecord3D> used_cells() const;
  // Sorted distinct ids that cells name and the library lacks (all without one).
  std::vector<int32_t> missing_item_ids() const;
  uint64_t cell_count() const { return cell_count_; }

  static GridKey3D octant_of(const GridKey3D& cell);
  static GridKey3D local_to_map(const Vec3d& position, const Vec3d& cell_size);
  // The centre of the cell.
  static Vec3d map_to_local(const GridKey3D& cell, const Vec3d& cell_size);
  // The orientation's rotation (unscaled) at the cell's centre.
  Transform3D cell_transform(const GridKey3D& cell, uint32_t orient) const;

  void set_mesh_library(std::shared_ptr<const MeshLibrary3D> library);
  const std::shared_ptr<const MeshLibrary3D>& mesh_library() const { return library_; }

  // Pushed at once to every octant body while in a tree.
  void set_collision_layer(uint32_t layer);
  void set_collision_mask(uint32_t mask);
  uint32_t collision_layer() const { return collision_layer_; }
  uint32_t collision_mask() const { return collision_mask_; }

  // Moves the octant bodies to the node's global transform when it changed
  // (position and rotation only: a scaled grid warns once).
  void check_transform();
  // Drops empty octants (their meshes queued for release) and builds the
  // bodies of octants whose collision changed.
  void sync_octants();
  void build_octant_body(GridOctant3D& octant);
  void build_octant_meshes(GridOctant3D& octant, Renderer* renderer);

  const std::map<GridKey3D, GridOctant3D>& octants() const { return octants_; }
  const std::vector<uint32_t>& pending_releases() const { return pending_releases_; }

  Vec3d cell_size{1.0, 1.0, 1.0};
  std::string mesh_library_path;
  std::string cells_file;

 private:
  PhysicsServer3D* physics() const;
  void flush_mesh_releases();
  void release_octant_meshes(GridOctant3D& octant);
  void draw_octant(const GridOctant3D& octant, const Transform3D& global, Renderer& renderer) const;
  void draw_debug_lines(Renderer& renderer);
  void rebuild_local_bounds();

  std::shared_ptr<const MeshLibrary3D> library_;
  std::map<GridKey3D, GridOctant3D> octants_;
  uint64_t cell_count_ = 0;
  uint32_t collision_layer_ = 1;
  uint32_t collision_mask_ = 1;
  Renderer* renderer_ = nullptr;  // the last one drawn with (not owned)
  std::vector<uint32_t> pending_releases_;
  Transform3D pushed_transform_;
  bool transform_pushed_ = false;
  bool scale_warned_ = false;
  AABB local_bounds_;
  bool bounds_valid_ = false;
  bool bounds_empty_ = true;
};

// Lets the physics lint read a GridMap's layers and the navigation bake
// its cells; called once at start-up.
void install_grid_map_hooks();

}  // namespace game

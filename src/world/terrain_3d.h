#pragma once
// game::Terrain3D: the scene node of a height-field terrain. It holds the
// resident regions (TerrainHeights3D), the region reader they come from,
// one static height-field body per resident region in the tree's 3D
// physics world, and answers ray picks against those bodies (so holes let
// rays through). Which regions are resident is decided outside: the loader
// preloads all of them outside a streamed world, the world streaming asks
// for and evicts them around the focus. Each frame the node attaches the
// regions that finished reading.
//
// The grid is the world's x / z grid placed at the node's global origin:
// rotation and scale of the node or its ancestors are ignored (and reported
// once, "terrain.transform_ignored").
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/math/transform3d.h"
#include "physics/body_shape_3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene3d/materials/material_spec_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/terrain/terrain_heights_3d.h"
#include "scene3d/terrain/terrain_layer_set_3d.h"
#include "world/terrain_region_reader_3d.h"

namespace game {

class PhysicsServer3D;
class Renderer;
struct TerrainDraw3D;

// The renderer's upload record of the resident heights: regions in the
// heights' (z, x) order, the far map, its level, the height and sample
// bounds, and the data rectangle `bounds_min` / `bounds_max`. The record
// only points into `heights`.
void build_terrain_upload(const TerrainHeights3D& heights, const int64_t bounds_min[2], const int64_t bounds_max[2],
                          TerrainUploadDesc3D& out);

class Terrain3D : public Node3D, public RenderLayers3D {
 public:
  // One resident region: its collision height field and where that sits
  // relative to the node's origin (the field is centred on the region).
  struct AttachedRegion {
    TerrainRegionCoord3D coord;
    std::shared_ptr<const HeightfieldShape3D> field;
    double offset[3] = {0.0, 0.0, 0.0};
  };

  explicit Terrain3D(std::string name = {});
  ~Terrain3D() override;

  void process(float dt) override;
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  int intersect_ray(const Vec3d& from, const Vec3d& direction, double& distance) override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;
  // Uploads the heights when they changed, submits the clipmap draw, keeps
  // the probe-capture proxies and draws the collision shapes when physics
  // debug drawing is on.
  void render_3d(Renderer& renderer) override;
  // Frees the terrain and its proxies on the remembered renderer; the next
  // draw uploads again.
  void release_gpu();

  // Scene values, set by the loader.
  std::string data_directory;
  std::string heightmap;
  int32_t heightmap_bit_depth = 0;  // 0 without an inline heightmap
  bool heightmap_greyscale = true;
  float height_scale = 1.0f;
  float vertex_spacing = 1.0f;
  int32_t mesh_size = 48;
  int32_t mesh_lods = 7;
  MaterialSpec3D material;
  // The material as it draws (textures loaded), and the layer set of a
  // layered material (null without one).
  MeshMaterialSettings3D draw_material;
  std::shared_ptr<const TerrainLayerSet3D> layer_set;
  uint8_t cast_shadow = 1;

  // Store the value and push layer and mask to every region body.
  void set_collision_layer(uint32_t layer);
  void set_collision_mask(uint32_t mask);
  uint32_t collision_layer() const { return collision_layer_; }
  uint32_t collision_mask() const { return collision_mask_; }

  // Replaces the terrain's data: region size, far map, the sample rectangle
  // the data covers, the reader and every region coordinate the data lists.
  // With `preload` every listed region is requested and waited for; the
  // finished ones are attached before this returns.
  void set_data(int32_t region_size, std::shared_ptr<const TerrainFar3D> far, const int64_t bounds_min[2],
                const int64_t bounds_max[2], std::unique_ptr<TerrainRegionReader3D> reader,
                std::vector<TerrainRegionCoord3D> coords, bool preload);
  // Forwards the request unless the region is resident (or there is no reader).
  void request_region(TerrainRegionCoord3D coord);
  // Drops a resident region and its body; false when it is not resident.
  bool evict_region(TerrainRegionCoord3D coord);
  // Attaches every region the reader has finished; failures are recorded.
  // Returns how many regions were attached.
  int attach_finished();
  // Waits for every requested region, then attach_finished.
  int wait_and_attach();
  // Re-places the region bodies after the node (or an ancestor) moved, and
  // reports a rotated or scaled terrain once.
  void check_transform();

  const TerrainHeights3D& heights() const { return heights_; }
  const std::vector<TerrainRegionCoord3D>& data_regions() const { return data_regions_; }
  const std::unordered_set<uint64_t>& failed_regions() const { return failed_regions_; }
  // The region's read came back without data.
  bool region_failed(TerrainRegionCoord3D coord) const { return failed_regions_.contains(region_key(coord)); }
  const std::string& first_error_code() const { return first_error_code_; }
  const std::string& first_error_message() const { return first_error_message_; }
  const int64_t* bounds_min() const { return bounds_min_; }
  const int64_t* bounds_max() const { return bounds_max_; }
  const std::vector<AttachedRegion>& attached() const { return attached_; }
  // The physics body of a resident region, 0 when it has none.
  uint32_t region_body(TerrainRegionCoord3D coord) const;
  size_t body_count() const { return bodies_.size(); }
  const TerrainRegionReader3D* reader() const { return reader_.get(); }
  // The renderer's id of the uploaded terrain (0 = none), the proxy meshes
  // and how many uploads or updates succeeded.
  int32_t terrain_id() const { return terrain_id_; }
  const std::vector<uint32_t>& proxy_ids() const { return proxy_ids_; }
  uint64_t upload_count() const { return upload_count_; }
  // Set whenever the resident data changed; the drawing clears them.
  bool upload_dirty = true;
  bool meshes_dirty = true;

 private:
  PhysicsServer3D* physics() const;
  // The region's body and collision entry; the heights take the batch after.
  void attach_region(const TerrainRegionRef& region);
  void give_body(AttachedRegion& entry);
  void remove_bodies();
  // Identity basis: the grid stays the world's x / z.
  Transform3D body_transform(const AttachedRegion& entry);
  void upload(Renderer& renderer);
  void rebuild_proxies(Renderer& renderer);
  void draw_debug_shapes(Renderer& renderer);
  TerrainDraw3D draw_record();

  TerrainHeights3D heights_;
  std::unique_ptr<TerrainRegionReader3D> reader_;
  std::vector<TerrainRegionCoord3D> data_regions_;
  std::unordered_set<uint64_t> failed_regions_;
  int64_t bounds_min_[2] = {0, 0};
  int64_t bounds_max_[2] = {1, 1};
  std::vector<AttachedRegion> attached_;
  std::unordered_map<uint64_t, size_t> attached_index_;  // region key → slot in attached_
  std::unordered_map<uint64_t, uint32_t> bodies_;
  uint32_t collision_layer_ = 1;
  uint32_t collision_mask_ = 1;
  std::string first_error_code_;
  std::string first_error_message_;
  Transform3D seen_transform_;
  bool seen_valid_ = false;
  bool transform_reported_ = false;
  Renderer* renderer_ = nullptr;
  int32_t terrain_id_ = 0;
  std::vector<uint32_t> proxy_ids_;
  uint64_t upload_count_ = 0;
};

// Wires the terrain into the scene layer's hooks: the physics sync after a
// script or animation moved a node, the physics layer lint, the scatter
// rules' terrain view and the navmesh source gather.
void install_terrain_hooks();

}  // namespace game

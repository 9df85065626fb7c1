// The GPU side of a Terrain3D: its heights uploaded to the renderer's
// terrain store when they changed, one clipmap draw a frame, the coarse
// proxy meshes a probe capture draws instead of the clipmap, and the
// collision shapes as debug lines.
#include <algorithm>

#include "core/mesh_vertex_3d.h"
#include "physics/physics_server_3d.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/renderer.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/terrain/terrain_proxy_meshes.h"
#include "world/terrain_3d.h"

namespace game {

namespace {

// The proxies cover the whole terrain within this many cells a side, in
// tiles of this many cells.
constexpr int32_t kProxyCells = 512;
// 512 is a whole multiple of 64, so a terrain that fills the limit divides evenly into 8 tiles a
// side.
constexpr int32_t kProxyTileCells = 64;

}  // namespace

// Describes the terrain for the renderer's store without copying samples: the height, hole and
// color pointers in out point into heights, which must stay alive and unchanged for as long as out
// is read. Resetting out first keeps a reused descriptor from carrying old regions over.
void build_terrain_upload(const TerrainHeights3D& heights, const int64_t bounds_min[2], const int64_t bounds_max[2],
                          TerrainUploadDesc3D& out) {
  out = TerrainUploadDesc3D{};
  out.region_size = heights.region_size;
  out.regions.reserve(heights.regions.size());
  for (const TerrainRegionRef& r : heights.regions) {
    TerrainRegionUpload3D u;
    u.x = r->coord.x;
    u.z = r->coord.z;
    u.heights = r->heights.data();
    // No holes is passed as null, because data() of an empty vector need not be null.
    u.holes = r->holes.empty() ? nullptr : r->holes.data();
    out.regions.push_back(u);
  }
  if (const TerrainFar3D* far = heights.far.get()) {
    out.far_present = true;
    // A far field with zero width or height still counts as present, but its origin, step and
    // pointers keep their defaults.
    if (far->width > 0 && far->height > 0) {
      out.far_origin_x = far->origin_x;
      out.far_origin_z = far->origin_z;
      out.far_step = far->step;
      out.far_width = far->width;
      out.far_height = far->height;
      out.far_heights = far->heights.data();
      out.far_color = far->splat.empty() ? nullptr : far->splat.data();
    }
  }
  out.far_level = heights.far_level();
  float lo = 0.0f, hi = 0.0f;
  if (heights.height_bounds(lo, hi)) {
    out.min_height = lo;
    out.max_height = hi;
  }
  int64_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  // data_bounds keeps its default when there are no samples; extent below is filled from the
  // caller's bounds either way.
  if (heights.sample_bounds(x0, z0, x1, z1)) out.data_bounds = {x0, z0, x1, z1};
  out.extent = {bounds_min[0], bounds_min[1], bounds_max[0], bounds_max[1]};
}

// Frees the GPU objects through the renderer that made them and raises both dirty flags, so the
// next render_3d starts again from nothing. Without a recorded renderer the ids are only
// forgotten.
void Terrain3D::release_gpu() {
  if (renderer_ != nullptr) {
    if (terrain_id_ != 0) renderer_->destroy_terrain(terrain_id_);
    for (uint32_t id : proxy_ids_) {
      if (id != 0) renderer_->destroy_mesh_3d(static_cast<int>(id));
    }
  }
  terrain_id_ = 0;
  proxy_ids_.clear();
  upload_dirty = true;
  meshes_dirty = true;
}

void Terrain3D::upload(Renderer& renderer) {
  TerrainUploadDesc3D desc;
  build_terrain_upload(heights_, bounds_min_, bounds_max_, desc);
  // The in-place update keeps the handle. upload_count_ rises only when the store accepted the
  // data, by either path.
  if (terrain_id_ != 0 && renderer.update_terrain(terrain_id_, desc)) {
    ++upload_count_;
  } else {
    // A store that cannot update in place gets the terrain anew.
    if (terrain_id_ != 0) renderer.destroy_terrain(terrain_id_);
    // On failure this stores 0, and render_3d then stops before drawing.
    terrain_id_ = renderer.upload_terrain(desc);
    if (terrain_id_ != 0) ++upload_count_;
  }
  // Tried again only once the data changes: a failed upload says so itself.
  upload_dirty = false;
}

TerrainDraw3D Terrain3D::draw_record() {
  TerrainDraw3D draw = init_terrain_draw_params();
  draw.handle = terrain_id_;
  draw.transform = get_global_transform();
  draw.material = draw_params_from_settings(draw_material);
  // The setting may hold other nonzero values; the draw takes only 0 or 1.
  draw.material.casts_shadows = cast_shadow != 0 ? 1 : 0;
  draw.material.render_layers = render_layers;
  draw.material.terrain_layers = layer_set ? layer_set->view() : nullptr;
  draw.render_layers = render_layers;
  // The scale goes on the diagonal: u is scaled by row0[0], v by row1[1].
  draw.uv.row0[0] = draw_material.uv_scale.x;
  draw.uv.row1[1] = draw_material.uv_scale.y;
  draw.cell_size = vertex_spacing;
  draw.piece_size = mesh_size;
  draw.level_count = mesh_lods;
  return draw;
}

// Replaces the whole set of proxies. The old meshes go first, since their ids are lost once the
// list is cleared.
void Terrain3D::rebuild_proxies(Renderer& renderer) {
  for (uint32_t id : proxy_ids_) {
    if (id != 0) renderer.destroy_mesh_3d(static_cast<int>(id));
  }
  proxy_ids_.clear();
  std::vector<TerrainMeshTile> tiles;
  build_proxy_meshes(heights_, vertex_spacing, kProxyCells, kProxyTileCells, tiles);
  // uv spans the data rectangle, so a material reads the same texel as the clipmap.
  const double spacing = vertex_spacing;
  // At least one cell, so bounds of zero width do not divide by zero below.
  const double span_x = std::max<double>(static_cast<double>(bounds_max_[0] - bounds_min_[0]), 1.0);
  const double span_z = std::max<double>(static_cast<double>(bounds_max_[1] - bounds_min_[1]), 1.0);
  std::vector<MeshVertex3D> vertices;
  for (const TerrainMeshTile& tile : tiles) {
    const size_t n = tile.positions.size() / 3;
    vertices.assign(n, MeshVertex3D{});
    for (size_t v = 0; v < n; ++v) {
      MeshVertex3D& out = vertices[v];
      for (int k = 0; k < 3; ++k) {
        out.position[k] = tile.positions[3 * v + static_cast<size_t>(k)];
        out.normal[k] = tile.normals[3 * v + static_cast<size_t>(k)];
      }
      // Position to cell index, then to a fraction of the bounds. With spacing 2 and bounds -256
      // to 256, x = 0 gives (0 / 2 + 256) / 512 = 0.5.
      out.uv[0] = static_cast<float>((static_cast<double>(out.position[0]) / spacing -
                                      static_cast<double>(bounds_min_[0])) / span_x);
      out.uv[1] = static_cast<float>((static_cast<double>(out.position[2]) / spacing -
                                      static_cast<double>(bounds_min_[1])) / span_z);
    }
    const int id = renderer.create_mesh_3d(vertices.data(), static_cast<uint32_t>(n), tile.indices.data(),
                                           static_cast<int>(tile.indices.size()));
    // A tile whose mesh could not be created is left out, so the list holds no zero ids.
    if (id != 0) proxy_ids_.push_back(static_cast<uint32_t>(id));
  }
  meshes_dirty = false;
}

void Terrain3D::draw_debug_shapes(Renderer& renderer) {
  SceneTree* t = tree();
  if (t == nullptr || !t->physics_debug_draw()) return;
  PhysicsServer3D& w = t->physics_server_3d();
  std::vector<Vec3d> points;
  for (const auto& [key, body] : bodies_) {
    const Transform3D body_world = w.body_transform(body);
    const int shapes = w.body_shape_count(body);
    for (int i = 0; i < shapes; ++i) {
      const BodyShapeEntry3D* entry = w.body_shape(body, i);
      // The shape's own offset applies first, then the body's world transform.
      if (entry != nullptr) CollisionShape3D::append_debug_lines(entry->shape, body_world * entry->transform, points);
    }
  }
  if (points.empty()) return;
  // Two points make one line, hence the half.
  renderer.draw_lines_3d(points.data(), static_cast<int>(points.size() / 2), Color{0.0f, 0.6f, 0.7f, 1.0f}, 0);
}

void Terrain3D::render_3d(Renderer& renderer) {
  // Ids mean nothing to another renderer, so a change of renderer releases them through the old
  // one, which must still exist here.
  if (renderer_ != nullptr && renderer_ != &renderer) release_gpu();
  renderer_ = &renderer;
  // Leaves the dirty flags as they are, so data that arrives later is still uploaded.
  if (heights_.regions.empty() && !heights_.far) return;
  if (upload_dirty) upload(renderer);
  if (terrain_id_ == 0) return;
  TerrainDraw3D draw = draw_record();
  // Proxies are built lazily, in the first frame that can draw 3D after meshes_dirty was raised.
  if (renderer.can_draw_3d()) {
    if (meshes_dirty) rebuild_proxies(renderer);
    draw.capture_meshes = proxy_ids_;
  }
  renderer.draw_terrain(draw);
  draw_debug_shapes(renderer);
}

}  // namespace game

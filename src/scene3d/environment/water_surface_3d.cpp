/*
 * Draws a level water rectangle as flat grid tiles and reports the box its waves can fill. New
 * settings only mark the meshes dirty; the next draw frees the old tiles, lays out the grid from
 * size, spacing and waves, and uploads the new ones. Each draw then refreshes the world corner and
 * edges in the node's state and submits the tiles with a pointer to that state. Leaving the tree
 * or destroying the node frees the meshes through the renderer that made them.
 */
#include "scene3d/environment/water_surface_3d.h"

#include <algorithm>

#include "core/math/aabb.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/renderer.h"

namespace game {

namespace {

// The node's own bounds and grid do not depend on the wave direction: they
// pass the ground x axis, the renderer's shading passes the wind.
constexpr Vec2 kNodeWaveDirection{1.0f, 0.0f};

}  // namespace

WaterSurface3D::~WaterSurface3D() { release_meshes(); }

void WaterSurface3D::set_settings(const WaterSurfaceSettings& settings, const Texture* ripple_texture) {
  state_.settings = settings;
  state_.ripple_texture = ripple_texture;
  meshes_dirty_ = true;
}

void WaterSurface3D::release_meshes() {
  // Mesh ids belong to the renderer that issued them, so they go back to the remembered one.
  if (mesh_renderer_ != nullptr) {
    for (uint32_t id : mesh_ids_) {
      if (id != 0) mesh_renderer_->destroy_mesh_3d(static_cast<int>(id));
    }
  }
  mesh_ids_.clear();
}

void WaterSurface3D::exit_tree_3d() {
  release_meshes();
  mesh_renderer_ = nullptr;
  meshes_dirty_ = true;
}

void WaterSurface3D::render_3d(Renderer& renderer) {
  draws_last_frame_ = 0;
  const WaterSurfaceSettings& s = state_.settings;
  const std::vector<WaterWave> waves = build_water_waves(s, kNodeWaveDirection);
  if (meshes_dirty_) {
    release_meshes();
    mesh_renderer_ = &renderer;
    grid_ = water_grid_layout(s.size, s.vertex_spacing, waves);
    for (int32_t r = 0; r < grid_.tiles_z; ++r) {
      for (int32_t c = 0; c < grid_.tiles_x; ++c) {
        const WaterTileMesh tile = build_water_grid_chunk(s.size, grid_.cells_x, grid_.cells_z, c, r);
        if (tile.vertices.empty()) continue;
        const int id = renderer.create_mesh_3d(tile.vertices.data(), static_cast<uint32_t>(tile.vertices.size()),
                                               tile.indices.data(), static_cast<int>(tile.indices.size()));
        if (id > 0) mesh_ids_.push_back(static_cast<uint32_t>(id));
      }
    }
    meshes_dirty_ = false;
  }
  const Transform3D t = get_global_transform();
  const double hx = s.size.x * 0.5;
  const double hz = s.size.y * 0.5;
  state_.world_corner = t.xform(Vec3d{-hx, 0.0, -hz});
  state_.world_edge_x = t.basis * Vec3d{static_cast<double>(s.size.x), 0.0, 0.0};
  state_.world_edge_z = t.basis * Vec3d{0.0, 0.0, static_cast<double>(s.size.y)};

  DrawParams3D params;
  params.render_layers = render_layers;
  apply_to_draw(params);
  params.roughness = s.roughness;
  params.water_surface = &state_;
  const Vec2 extent = water_wave_extent(waves);
  // The uploaded tiles are flat, so their bounds are widened by the larger wave extent to cover
  // the moved surface.
  params.bounds_margin = std::max(extent.x, extent.y);
  const UvTransform3D uv{};
  const uint64_t node = node_id();
  for (size_t k = 0; k < mesh_ids_.size(); ++k) {
    // Tiles of one node get separate keys: node 3, tile 2 gives 3 * 256 + 2 = 770. A node id of 0
    // gives key 0 for every tile.
    const uint64_t key = node == 0 ? 0 : node * 256 + (k % 256);
    renderer.draw_mesh_3d(t, mesh_ids_[k], params, uv, key);
    ++draws_last_frame_;
  }
}

bool WaterSurface3D::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  const WaterSurfaceSettings& s = state_.settings;
  const Vec2 e = water_wave_extent(build_water_waves(s, kNodeWaveDirection));
  // With size [12, 8], e.x = 0.5 and e.y = 0.3 the half sizes become 6.5, 4.5 and 0.3.
  const double hx = s.size.x * 0.5 + e.x;
  const double hz = s.size.y * 0.5 + e.x;
  const double v = e.y;
  const Transform3D t = get_global_transform();
  Vec3d corners[8];
  for (int i = 0; i < 8; ++i) {
    corners[i] = t.xform(Vec3d{(i & 1) ? hx : -hx, (i & 2) ? v : -v, (i & 4) ? hz : -hz});
  }
  out = AABB::from_points(corners, 8);
  return true;
}

}  // namespace game

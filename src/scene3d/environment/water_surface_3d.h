#pragma once
// A WaterSurface3D is a level, animated water rectangle centred on the node:
// its settings record (read from the scene by parse_water_surface), a flat
// grid built once and cut into tiles of at most 64 x 64 cells, one renderer
// mesh a tile, and one draw a tile each frame pointing the renderer's water
// shading at the node's state. The waves move the grid on the GPU.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "renderer/render3d/water/water_waves_3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class Renderer;
struct Texture;

// Resets `out` to its defaults, then reads the node's water keys. A project
// whose shading model is not PBR (1) is refused before any key is read.
// False at the first problem, with `diag` filled.
bool parse_water_surface(const nlohmann::json& object, WaterSurfaceSettings& out, Scene3DDiag& diag,
                         int shading_model);
// A number key over [min, max] (`exclusive_min`: above min); absent writes
// nothing and is true.
bool read_water_number(const nlohmann::json& object, const char* key, float min, float max, const char* help,
                       float& out, Scene3DDiag& diag, bool exclusive_min);
bool read_water_color(const nlohmann::json& object, const char* key, Color& out, const char* help, Scene3DDiag& diag);
// [x, z], not [0, 0], stored normalised with `was_set` raised; `message_key`
// names the key in the diagnostic.
bool read_water_direction(const nlohmann::json& object, const char* key, Vec2& out, bool& was_set, Scene3DDiag& diag,
                          const std::string& message_key);
// One element of "waves" into `out` (preset by the caller).
bool parse_water_wave(const nlohmann::json& element, int index, WaterWave& out, Scene3DDiag& diag);
bool water_wave_number_diag(Scene3DDiag& diag, const nlohmann::json& element, const std::string& prefix,
                            const char* key, const char* range, const char* help);

class WaterSurface3D : public Node3D, public RenderLayers3D, public GeometryInstance3D {
 public:
  explicit WaterSurface3D(std::string name = {}) : Node3D(std::move(name)) {}
  ~WaterSurface3D() override;

  // Takes a copy of the record and the ripple map (or none); the meshes are
  // rebuilt at the next draw.
  void set_settings(const WaterSurfaceSettings& settings, const Texture* ripple_texture);
  void render_3d(Renderer& renderer) override;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  // The surface's box grown by how far the waves move it.
  bool get_world_aabb(const WorldAabbContext* context, AABB& out) override;
  void exit_tree_3d() override;
  void release_meshes();

  const WaterSurfaceState& state() const { return state_; }
  const WaterGridLayout& grid() const { return grid_; }
  const std::vector<uint32_t>& mesh_ids() const { return mesh_ids_; }
  uint32_t draws_last_frame() const { return draws_last_frame_; }

 private:
  WaterSurfaceState state_;
  Renderer* mesh_renderer_ = nullptr;
  std::vector<uint32_t> mesh_ids_;
  bool meshes_dirty_ = true;
  WaterGridLayout grid_{1, 1, 1.0f, 1.0f, 1, 1};
  uint32_t draws_last_frame_ = 0;
};

}  // namespace game

#pragma once
// Shadow casters and shadow draws: a submitted draw's world bounds and
// rows, computed once, and the draw it becomes in each shadow view it
// reaches (view 0 to 3 a cascade, 4 + n tile n of the positional atlas).
#include <array>
#include <cstdint>

#include "core/math/aabb.h"
#include "core/math/mat4.h"
#include "core/math/plane.h"
#include "core/math/transform3d.h"
#include "renderer/render3d/uniform_block_3d.h"

namespace game {

struct Texture;

struct ShadowDraw3D;

struct ShadowCaster3D {
  const Texture* albedo_texture = nullptr;
  uint32_t layer_mask = 1;
  uint8_t nearest = 0;
  uint8_t clamp = 0;
  uint8_t cull = 0;
  Transform3D transform{};
  AABB bounds{};  // world
  Vec3d sway{};
  uint8_t has_sway = 0;
  std::array<float, 4> uv_row0{1.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> uv_row1{0.0f, 1.0f, 0.0f, 0.0f};
  std::array<float, 4> sway_weight{};
  std::array<float, 4> alpha_row{};  // alpha-test flag, threshold, alpha, vertex coloured
  std::array<float, 4> scroll_row0{};
  std::array<float, 4> scroll_row1{};

  // False when the bounds lie outside the view; else fills the draw's
  // textures, cull kind and uniform data for the view-projection.
  bool draw_for_view(const Mat4d& view_projection, const std::array<Plane, 6>& planes,
                     ShadowDraw3D& draw) const;
};

struct ShadowDraw3D {
  uint8_t quad = 0;
  uint32_t mesh_id = 0;
  const Texture* albedo_texture = nullptr;  // null: the white texture
  uint8_t nearest = 0;
  uint8_t clamp = 0;
  uint8_t cull = 0;
  int32_t view = 0;
  int32_t palette_index = -1;
  int32_t instance_buffer = -1;
  uint16_t surface_shader = 0;
  int32_t surface_params_index = -1;
  int32_t terrain_vertex_record = -1;
  const void* terrain_vertex_textures = nullptr;
  uint8_t lod_level = 0;
  UniformBlock3D<128> vertex{};
  UniformBlock3D<48> fragment{};
};

// True when even the box's corner nearest along some plane's normal lies over it.
bool box_outside_planes(const AABB& box, const std::array<Plane, 6>& planes);

// A draw's world bounds: the local box through the transform, grown on
// both sides of each axis by |sway| and |extra|, then by the margin.
AABB draw_world_bounds(const Transform3D& transform, const AABB& local, const Vec3d& sway, const Vec3d& extra,
                       float margin);

}  // namespace game

namespace game {

// What the shadow views did this frame; cleared at its begin.
struct ShadowCounters3D {
  uint64_t casters = 0;  // draws of the pass "shadow"
  uint64_t culled = 0;   // cascade tests that culled a caster
  uint64_t masked = 0;   // draws masked from the sun
  std::array<uint64_t, 4> cascade_casters{};
  uint64_t positional_casters = 0;
  uint64_t positional_culled = 0;  // faces
  uint64_t positional_masked = 0;  // slot tests
  std::array<uint64_t, 8> slot_casters{};
  std::array<uint64_t, 8> lod_draws{};
  uint64_t draws = 0;  // every shadow draw recorded
  uint64_t no_receivers = 0;  // shadow draws left out: their view had nothing visible to cast onto
  double cpu_ms = 0.0;
  bool directional_ran = false;
  bool positional_ran = false;
};

}  // namespace game

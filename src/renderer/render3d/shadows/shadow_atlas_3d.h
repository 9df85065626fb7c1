#pragma once
// The positional shadow atlas: one square depth texture cut into a grid of
// equal tiles. Each omni or spot light that casts a shadow this frame gets
// a slot of six consecutive tiles (six cube faces, or one cone for a spot).
#include <array>
#include <cstdint>

#include "core/math/mat4.h"
#include "core/math/plane.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/rendering_config.h"

namespace game {

inline constexpr int32_t kMaxShadowSlots3D = 8;
// Texels each tile keeps as a border around the area its view fills.
inline constexpr int32_t kShadowTileBorder3D = 6;

struct ShadowAtlasHeader3D {
  int32_t atlas_size = 0;
  int32_t max_lights = 0;  // the setting clamped to [1, 8]
  int32_t grid = 0;        // tiles per row and per column
  int32_t tile_size = 0;   // texels
};

// A positional light that casts its shadow into the atlas this frame.
struct ShadowSlot3D {
  uint8_t valid = 0;
  int32_t light = -1;  // index into the frame's positional lights
  uint8_t kind = 0;    // 0 omni, 1 spot
  int32_t slot_index = 0;
  int32_t first_tile = 0;
  int32_t faces = 0;  // 6 omni, 1 spot
  int32_t tile_size = 0;
  std::array<Mat4d, 6> view_projection{};
  std::array<Mat4d, 6> atlas_matrix{};  // the tile's atlas matrix times the face's view-projection
  std::array<std::array<Plane, 6>, 6> planes{};
  std::array<ShadowRect3D, 6> rects{};
  float near_distance = 0.0f;
  float far_distance = 0.0f;
  float tangent = 0.0f;  // of the widened half angle
  float texel_per_m = 0.0f;
  float depth_bias = 0.0f;  // metres
  float normal_bias = 0.0f;
  float blur = 1.0f;
  uint32_t caster_mask = 0xFFFFFFFFu;

  ShadowSlot3D() {
    for (auto& face : planes) {
      for (Plane& p : face) p = Plane{{0.0, 1.0, 0.0}, 0.0};
    }
  }
};

// The frame's slots with their counters and the light-to-slot table.
struct PositionalShadows3D {
  ShadowAtlasHeader3D header{};
  std::array<ShadowSlot3D, kMaxShadowSlots3D> slots{};
  int32_t used = 0;
  int32_t requested = 0;
  int32_t dropped = 0;   // every slot was taken
  int32_t too_wide = 0;  // spot cones of 90 degrees or more
  std::array<int32_t, kMaxForwardLights3D> light_slot{-1, -1, -1, -1, -1, -1, -1, -1};
};

// Header of the atlas for the settings: grid = the smallest g with g * g >= 6 * lights.
ShadowAtlasHeader3D positional_atlas_header(const Render3DSettings& settings);

// Rectangle of tile (view - 4) of the atlas.
ShadowRect3D positional_tile_rect(const ShadowAtlasHeader3D& header, int32_t view_index);

// Fills the slot for the light; false when the light cannot cast here (too
// wide a cone, tiles too small for their border, a bad range).
bool fit_positional_shadow(const LightRecord3D& light, const Render3DSettings& settings,
                           const ShadowAtlasHeader3D& header, int32_t slot_index, ShadowSlot3D& slot);

// The slots of the frame's positional lights (nearest first), in list order.
void assign_positional_shadows(const std::array<LightRecord3D, kMaxForwardLights3D>& lights, int32_t light_count,
                               const Render3DSettings& settings, PositionalShadows3D& out);

// Sum of the face counts of the slots in use.
int32_t count_positional_tiles(const PositionalShadows3D& shadows);

}  // namespace game

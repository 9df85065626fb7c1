#pragma once
// What a terrain node hands the renderer each frame (TerrainDraw3D), and the
// view of a layered terrain material that its draws carry to the colour pass
// (TerrainLayers3D). A terrain is drawn as camera-centred clipmap pieces,
// each an ordinary draw of the 3D draw list.
#include <array>
#include <cstdint>
#include <vector>

#include "core/math/transform3d.h"
#include "renderer/render3d/draw_record_3d.h"

namespace game {

struct Texture;

// Floats of the layer block behind the three texture pointers.
inline constexpr size_t kTerrainLayerFloats = 92;
// The fragment block of a layered draw: the 192-byte PBR block, then the layer block.
inline constexpr uint32_t kTerrainLayerFragmentBytes = 192 + kTerrainLayerFloats * 4;

// The layer view of a layered terrain material: the two texture arrays
// (albedo + height, normal + roughness + occlusion), the splat map (null
// without one) and the 368-byte block the terrain fragment shader reads.
struct TerrainLayers3D {
  const Texture* albedo_height_array = nullptr;
  const Texture* normal_array = nullptr;
  const Texture* splat_texture = nullptr;
  std::array<float, kTerrainLayerFloats> params{};
};
static_assert(sizeof(TerrainLayers3D::params) == 368, "the layer block is 368 bytes");

struct TerrainDraw3D {
  int32_t handle = 0;  // from Render3D::create_terrain; 0 = none
  Transform3D transform{};
  // Reads cast-shadow, the cull mode and the terrain layer view.
  DrawParams3D material{};
  uint32_t render_layers = 1;
  // The material's texture-coordinate scale (the capture meshes' uv spans the data).
  UvTransform3D uv{};
  float cell_size = 1.0f;  // metres between height samples
  int32_t piece_size = 48;
  int32_t level_count = 7;
  // Coarse meshes drawn instead of the clipmap while a probe capture is recorded.
  std::vector<uint32_t> capture_meshes;
};

// The node's defaults: identity transform, cell size 1, piece size 48, seven levels.
inline TerrainDraw3D init_terrain_draw_params() { return TerrainDraw3D{}; }

// The frame's terrain counters; cleared when a frame begins.
struct TerrainCounters3D {
  uint64_t draws = 0;
  uint64_t pieces = 0;
  uint64_t outside = 0;
  uint64_t culled = 0;
  uint64_t drawn = 0;
  uint64_t vertices = 0;
  uint64_t vertices_drawn = 0;
  uint64_t shadow_draws = 0;
  // Colour draws whose slope keeps them off the triplanar sides, and those
  // it keeps off their last layers (not in the statistics).
  uint64_t flat_draws = 0;
  uint64_t fewer_layer_draws = 0;
};

}  // namespace game

#pragma once
// What a layered terrain keeps of its material once the textures are on the
// GPU: two RGBA8 2D texture arrays with one layer per terrain layer (albedo
// + height in an sRGB array, normal + roughness + occlusion in a linear
// one), the splat map, and the 92-float block the terrain fragment shader
// reads. Arrays are shared between terrains with the same textures and
// filter; the set is per node and immutable once built.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "scene3d/terrain/terrain_layered_material.h"

namespace game {

struct Texture;

inline constexpr int32_t kTerrainLayerMaxSide = 2048;

struct TerrainLayerArrays3D {
  std::shared_ptr<Texture> albedo_height;        // sRGB: RGB albedo, A height
  std::shared_ptr<Texture> normal_roughness_ao;  // linear: RG normal, B roughness, A occlusion
  int32_t width = 0;
  int32_t height = 0;
  int32_t mip_levels = 1;
};

// The texture pointers, the splat map and the parameter block sit in the
// TerrainLayers3D base, so the draw material carries the set itself as the
// renderer's layer view.
struct TerrainLayerSet3D : TerrainLayers3D {
  TerrainLayeredMaterial3D material;
  std::shared_ptr<const TerrainLayerArrays3D> arrays;
  int32_t splat_width = 0;
  int32_t splat_height = 0;

  const TerrainLayers3D* view() const { return this; }
};

// Float 77 (noise[0].y): the far map carries a splat.
inline constexpr size_t kTerrainFarSplatFloat = 77;

// The parameter block without the far-splat flag. `size_x` and `size_z` are
// the terrain's metres along x and z; the splat size is 0 without a map.
std::array<float, kTerrainLayerFloats> pack_terrain_layer_params(const TerrainLayeredMaterial3D& material,
                                                                  float size_x, float size_z, int32_t splat_width,
                                                                  int32_t splat_height);

// The cache key of the arrays: the filter ("nearest" / "linear"), then for
// each layer "|" + each of its five texture paths as written and ";".
std::string terrain_layer_cache_key(const TerrainLayeredMaterial3D& material, bool nearest);

// The five texture kinds of a layer, in slot order.
inline constexpr const char* kTerrainLayerTextureKinds[5] = {"albedo_texture", "height_texture", "normal_texture",
                                                              "metallic_roughness_texture", "ao_texture"};
const std::string& terrain_layer_texture_path(const TerrainLayerSpec3D& layer, int kind);

}  // namespace game

#pragma once
// A layered terrain material made drawable: every layer texture loaded and
// checked against one reference size, packed into the two texture arrays
// (cached by the loader under their texture list and filter), the splat map
// loaded as a data texture pinned to the scene, and the parameter block.
// Main thread only, during scene building.
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/mip_chain.h"
#include "core/scene3d_diag.h"
#include "scene3d/terrain/terrain_layer_set_3d.h"

namespace game {

class SceneLoader;
struct DecodedImage;

// The decoded textures of one layer by kind (slot order of
// kTerrainLayerTextureKinds); null where the layer has none. Every image is
// the same width x height.
struct TerrainLayerPixels3D {
  const DecodedImage* textures[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
};

// One layer's two images (level 0) and, with `mips`, their chains: albedo
// + height averaged in linear light with the height as data, normal +
// roughness + occlusion as plain bytes.
struct TerrainLayerImages3D {
  std::vector<MipLevel> albedo_height;
  std::vector<MipLevel> normal_roughness_ao;
};
TerrainLayerImages3D pack_terrain_layer_images(const TerrainLayerPixels3D& layer, int32_t width, int32_t height,
                                               bool mips);

// `size_x` / `size_z`: the terrain's metres once its data is set; `nearest`:
// the material's filter (no mips); `far_has_splat`: the far map carries a
// splat. True with `out` replaced; false with one diagnostic and `out` left.
bool build_terrain_layers(SceneLoader& loader, const TerrainLayeredMaterial3D& material, float size_x, float size_z,
                          bool nearest, bool far_has_splat, std::shared_ptr<const TerrainLayerSet3D>& out,
                          Scene3DDiag& diag);

}  // namespace game

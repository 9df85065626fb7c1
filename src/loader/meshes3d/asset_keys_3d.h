#pragma once
// The walk of the asset pre-pass: every file a node descriptor (and its
// descendants) names, with the kind of load it needs, each once. It only
// looks at key names and value shapes; a value of the wrong form is simply
// not listed, and the node reader reports it later.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

enum class AssetPrefetchKind : uint8_t { Texture = 0, Pixels = 1, Mesh = 2, Heightmap = 3, TerrainData = 4, DensityMap = 5 };

struct AssetPrefetchKey {
  AssetPrefetchKind kind = AssetPrefetchKind::Texture;
  std::string path;      // as written in the scene
  uint8_t encoding = 0;  // textures only: 0 colour, 1 data (linear values)
  bool mipmaps = false;  // textures only

  bool operator==(const AssetPrefetchKey&) const = default;
};

// Appends the keys of `descriptor` and its descendants in the order they are
// first met (members in ascending name order, children depth first where
// "children" stands). Anything but an object yields nothing.
void collect_asset_keys_3d(const nlohmann::json& descriptor, std::vector<AssetPrefetchKey>& keys);
// The texture keys of one material block (nothing unless an object).
void collect_material_asset_keys(const nlohmann::json& material, std::vector<AssetPrefetchKey>& keys);
// Appends one entry unless an equal one is listed; encoding and mipmaps only
// count for textures.
void add_asset_key(std::vector<AssetPrefetchKey>& keys, AssetPrefetchKind kind, const std::string& path,
                   uint8_t encoding, bool mipmaps);
// A string ending in .glb / .gltf (ASCII case ignored).
bool is_gltf_path(const nlohmann::json& value);
// A string ending in .png / .jpg / .jpeg (ASCII case ignored).
bool is_image_path(const nlohmann::json& value);
// False only for "texture_filter": "nearest".
bool material_wants_mipmaps(const nlohmann::json& material);

}  // namespace game

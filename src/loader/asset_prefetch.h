#pragma once
// The asset pre-pass: every asset a descriptor tree names is queued with the
// asset source before any node exists, with the same request (key and
// version) the blocking load will make later.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/texture_content.h"

namespace game {

class SceneLoader;

enum class AssetRefKind : uint8_t { Texture = 0, Pixels = 1, Mesh = 2, Heightmap = 3, TerrainDirectory = 4, DensityMap = 5 };

struct AssetRef {
  AssetRefKind kind = AssetRefKind::Texture;
  std::string path;
  TextureContent texture_kind = TextureContent::Color;
  bool mipmaps = false;
};

// The references of a descriptor and its descendants, in walk order.
std::vector<AssetRef> collect_asset_refs(const nlohmann::json& descriptor);
void prefetch_assets(SceneLoader& loader, const nlohmann::json& descriptor, int priority,
                     std::vector<uint64_t>& handles);

}  // namespace game

/*
 * Turns the asset keys collected from a descriptor into requests on the asset loader, in list
 * order. Each kind of key goes through the loader's own spec builder, so a later blocking load
 * that builds the same spec meets the same request. Handles are appended to the caller's list and
 * none is released here.
 */
#include "loader/asset_prefetch.h"

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_loader.h"
#include "assets/asset_error.h"
#include "assets/decode_jobs.h"
#include "loader/meshes3d/asset_keys_3d.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader.h"
#include "renderer/renderer.h"

namespace game {

using Json = nlohmann::json;

void prefetch_assets(SceneLoader& loader, const Json& descriptor, int priority,
                     std::vector<uint64_t>& handles) {
  std::vector<AssetPrefetchKey> keys;
  collect_asset_keys_3d(descriptor, keys);
  if (keys.empty()) return;
  AssetLoader& assets = loader.asset_loader();
  for (const AssetPrefetchKey& key : keys) {
    // A mesh is asked exactly as the blocking load asks for it, so the file
    // decodes once.
    if (key.kind == AssetPrefetchKind::Mesh) {
      std::string path;
      // A path that cannot be normalised adds no handle, so handles cannot be matched to keys by
      // index.
      if (normalize_relative_path(key.path, path)) handles.push_back(assets.request(loader.mesh_spec(path), priority));
      continue;
    }
    // A directory is expanded by the loader, which appends to the same list itself.
    if (key.kind == AssetPrefetchKind::TerrainData) {
      loader.prefetch_terrain_directory(key.path, priority, handles);
      continue;
    }
    // Paths outside the project are never read; the blocking load reports them.
    if (!is_project_relative_path(key.path)) continue;
    switch (key.kind) {
      case AssetPrefetchKind::Texture: {
        // The collector stores encoding 0 for colour textures and 1 for data textures such as
        // normal_texture; the cast relies on TextureContent keeping those values.
        const TextureRequest request =
            loader.build_texture_request(key.path, static_cast<TextureContent>(key.encoding), key.mipmaps);
        handles.push_back(assets.request(loader.texture_spec(request), priority));
        break;
      }
      case AssetPrefetchKind::Pixels:
        handles.push_back(assets.request(loader.image_spec(SceneLoader::ImageKind::Pixels, key.path), priority));
        break;
      case AssetPrefetchKind::Heightmap:
        handles.push_back(assets.request(loader.image_spec(SceneLoader::ImageKind::Heightmap, key.path), priority));
        break;
      case AssetPrefetchKind::DensityMap:
        handles.push_back(assets.request(loader.image_spec(SceneLoader::ImageKind::DensityMap, key.path), priority));
        break;
      default:
        break;
    }
  }
}

}  // namespace game

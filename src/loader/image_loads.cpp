// Blocking loads of decoded images ("pixels:", "heightmap:", "density:").
#include "assets/asset_error.h"
#include "assets/asset_loader.h"
#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "assets/typed_requests.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader.h"

namespace game {

namespace {

// The canonical project-relative form ("./a/../b.png" is "b.png"), so every
// spelling of one file is one request; unchanged when it has none.
std::string image_request_path(const std::string& path) {
  std::string p = normalize_pak_path(path);
  return p.empty() ? path : p;
}

// T must be the type that the kind decodes to, since the result is fetched by that type: the
// callers below pair Pixels with DecodedImage, and both Heightmap and DensityMap with
// HeightmapImage.
template <typename T>
std::shared_ptr<T> load_image(SceneLoader& loader, SceneLoader::ImageKind kind, const std::string& path,
                              AssetError& error) {
  // Refused before anything is acquired, so this return has no handle to give back.
  if (!is_project_relative_path(path)) {
    error = {"scene.asset_path.unsafe", "'" + path + "' is absolute or climbs out of the project; it is not read"};
    return nullptr;
  }
  const uint64_t h = loader.acquire(loader.image_spec(kind, path));
  // The result and the error are both looked up through the handle, so both are taken before the
  // release. The returned pointer shares ownership of the image and stays valid afterwards.
  std::shared_ptr<T> result = loader.asset_loader().get_result<T>(h);
  if (!result) error = loader.asset_loader().error(h);
  loader.asset_loader().release(h);
  return result;
}

}  // namespace

// The prefetch pass and the blocking loads both build their specs here, which keeps their requests
// alike. The stamp comes from the resolved file, while the spec names the project-relative path.
AssetSpec SceneLoader::image_spec(ImageKind kind, const std::string& path) {
  const std::string p = image_request_path(path);
  const uint64_t stamp = asset_stamp(resolve_project_path(p));
  switch (kind) {
    case ImageKind::Heightmap:
      return make_heightmap_spec(p, stamp, asset_snapshot());
    case ImageKind::DensityMap:
      return make_density_map_spec(p, stamp, asset_snapshot());
    case ImageKind::Pixels:
    default:
      return make_pixels_spec(p, stamp, asset_snapshot());
  }
}

std::shared_ptr<DecodedImage> SceneLoader::load_pixels(const std::string& path, AssetError& error) {
  return load_image<DecodedImage>(*this, ImageKind::Pixels, path, error);
}

std::shared_ptr<HeightmapImage> SceneLoader::load_heightmap(const std::string& path, AssetError& error) {
  return load_image<HeightmapImage>(*this, ImageKind::Heightmap, path, error);
}

std::shared_ptr<HeightmapImage> SceneLoader::load_density_map(const std::string& path, AssetError& error) {
  return load_image<HeightmapImage>(*this, ImageKind::DensityMap, path, error);
}

}  // namespace game

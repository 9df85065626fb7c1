/*
 * Fills a decal's image slots in order and stops at the first one that fails. Each path is
 * checked, resolved and stamped, and the stamp becomes part of the cache key, so an edited file
 * misses its old entry and is decoded again. The cache does not own the images: one lives as long
 * as something, such as a decal's settings, holds a shared handle to it.
 */
#include "loader/meshes3d/decal_image_set.h"

#include "assets/asset_error.h"
#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "loader/scene_loader.h"
#include "scene3d/lighting/decal.h"

namespace game {

namespace {

bool is_data_slot(DecalTextureSlot slot) { return slot == kDecalNormal || slot == kDecalOrm; }

bool fail(Scene3DDiag& diag, const char* code, DecalTextureSlot slot, const std::string& detail, const char* fix) {
  make_scene3d_diag(diag, code, decal_slot_key(slot), detail, fix);
  return false;
}

constexpr const char* kMissingFix = "check the path (a project-root-relative PNG / JPEG)";

// One slot's image; false with `diag` filled.
bool build_slot(SceneLoader& loader, DecalSettings& settings, DecalTextureSlot slot, Scene3DDiag& diag) {
  // Dropped before the path is looked at, so an emptied or failing path does not keep the image of
  // an earlier build.
  settings.images[slot].reset();
  const std::string& written = settings.texture_path(slot);
  if (written.empty()) return true;
  // A path that leaves the project (absolute, or climbing above its root) is
  // refused before anything is resolved, stamped, watched or read.
  std::string path;
  if (is_absolute_path(written) || !normalize_relative_path(written, path)) {
    return fail(diag, "scene3d.decal.texture_missing", slot,
                "'" + written + "' is not a path inside the project", kMissingFix);
  }
  const std::string absolute = resolve_project_path(path);
  const uint64_t stamp = asset_stamp(absolute);
  const bool data = is_data_slot(slot);
  // The normal map decals/a.png with stamp 17 gets the key "decals/a.png|data|17". The same file
  // used as albedo gets an entry of its own, because the image stores the flag.
  const std::string key = path + (data ? "|data|" : "|colour|") + std::to_string(stamp);
  auto& cache = decal_image_cache();
  const auto cached = cache.find(key);
  if (cached != cache.end()) {
    // The lock gives null once the last holder is gone; the code then falls through to a fresh
    // decode.
    if (std::shared_ptr<const DecalImage3D> image = cached->second.lock()) {
      // A hit returns before the watch further down, so the file has to be watched here too.
      loader.watch_path(absolute);
      settings.images[slot] = std::move(image);
      return true;
    }
  }
  AssetError error;
  const std::shared_ptr<DecodedImage> pixels = loader.load_pixels(path, error);
  if (!pixels && error.code == "pixels.file.missing") {
    return fail(diag, "scene3d.decal.texture_missing", slot, "'" + path + "' could not be read", kMissingFix);
  }
  // From here on an edit of the file reloads the scene, even when it does
  // not decode now.
  loader.watch_path(absolute);
  if (!pixels) {
    return fail(diag, "scene3d.decal.texture_missing", slot, "'" + path + "': " + error.message,
                "save the texture as a PNG (or JPEG)");
  }
  // The limit itself passes: 4096 x 4096 is accepted, 4097 x 16 is not.
  if (pixels->width > kDecalImageMaxSide || pixels->height > kDecalImageMaxSide) {
    return fail(diag, "scene3d.decal.texture_too_large", slot,
                "'" + path + "' is " + std::to_string(pixels->width) + " x " + std::to_string(pixels->height) +
                    " (a decal texture takes at most " + std::to_string(kDecalImageMaxSide) +
                    " a side: every decal texture shares one atlas)",
                "resample it (512 or 1024 a side is plenty for a decal)");
  }
  auto image = std::make_shared<DecalImage3D>();
  image->path = path;
  image->data = data;
  image->width = pixels->width;
  image->height = pixels->height;
  image->pixels = pixels->pixels;
  std::shared_ptr<const DecalImage3D> shared = std::move(image);
  // Assigned, not inserted: an expired handle may still sit under this key, and an insert would
  // leave it there.
  cache[key] = shared;
  settings.images[slot] = std::move(shared);
  return true;
}

}  // namespace

std::unordered_map<std::string, std::weak_ptr<const DecalImage3D>>& decal_image_cache() {
  static std::unordered_map<std::string, std::weak_ptr<const DecalImage3D>> cache;
  return cache;
}

bool build_decal_image(SceneLoader& loader, DecalSettings& settings, Scene3DDiag& diag) {
  for (int s = 0; s < kDecalSlotCount; ++s) {
    if (!build_slot(loader, settings, static_cast<DecalTextureSlot>(s), diag)) return false;
  }
  return true;
}

}  // namespace game

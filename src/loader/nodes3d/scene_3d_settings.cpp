// The scene's "environment" block: read, its sky files checked, then
// installed in the tree as the scene's environment. Any failure keeps the
// environment the tree had, and the scene still loads.
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/scene3d_diag_print.h"
#include "loader/scene_loader.h"
#include "renderer/render3d/environment_settings.h"
#include "scene/scene_tree.h"
#include "scene3d/environment/atmosphere_block.h"
#include "scene3d/environment/environment_block.h"
#include "scene3d/environment/sky_block.h"

namespace game {

namespace {

using Json = nlohmann::json;
using SkyFileLoader = bool (*)(const std::vector<uint8_t>*, const std::string&, Scene3DDiag&);

// One sky file as the block names it: where it sits in the block and how a
// path outside the project is explained.
struct SkyFile {
  const char* key;
  const char* fix;
  SkyFileLoader load;
};

// Normalises `path`, reads and checks the file; on success `path` becomes
// the normalised project path and `stamp` the file's change stamp.
bool load_sky_file(SceneLoader& loader, const std::string& scene_path, const SkyFile& file, std::string& path,
                   uint64_t& stamp) {
  std::string normalized;
  if (!normalize_relative_path(path, normalized)) {
    Scene3DDiag diag;
    make_scene3d_diag(diag, "scene3d.environment.sky.missing", file.key,
                      "'" + path + "' is not a path inside the project", file.fix);
    print_scene3d_diag(platform::LogPriority::Error, diag, scene_path);
    return false;
  }
  const std::string resolved = resolve_project_path(normalized);
  std::vector<uint8_t> bytes;
  const bool read = read_asset_bytes(resolved, bytes);
  // Only a file that was read is watched: a missing one has nothing to reload.
  const uint64_t read_stamp = read ? loader.watch_path(resolved) : 0;
  Scene3DDiag diag;
  if (!file.load(read ? &bytes : nullptr, normalized, diag)) {
    print_scene3d_diag(platform::LogPriority::Error, diag, scene_path);
    return false;
  }
  path = normalized;
  stamp = read_stamp;
  return true;
}

}  // namespace

bool SceneLoader::load_environment_sky_files(const Json& settings, const std::string& scene_path,
                                             EnvironmentSettings& environment) {
  SkySettings& sky = environment.sky;
  if (sky.type == SkyType::Panorama) {
    const SkyFile panorama{"environment.sky.path",
                           "name the .hdr by its project-root-relative path (assets/sky/x.hdr)", load_sky_panorama};
    if (!load_sky_file(*this, scene_path, panorama, sky.path, sky.panorama_stamp)) return false;
  }
  CloudLayerSettings& clouds = sky.atmosphere.cloud_layer;
  // An empty texture asks for procedural clouds: no file.
  if (sky.type == SkyType::Atmosphere && clouds.declared && !clouds.texture.empty()) {
    const SkyFile cloud_map{"environment.sky.cloud_layer.texture",
                            "name the PNG by its project-root-relative path (assets/sky/clouds.png)",
                            load_sky_cloud_layer};
    if (!load_sky_file(*this, scene_path, cloud_map, clouds.texture, clouds.texture_stamp)) return false;
  }
  for (const Scene3DDiag& warning : check_environment_unused_keys(settings, environment)) {
    print_scene3d_diag(platform::LogPriority::Warning, warning, scene_path);
  }
  return true;
}

bool SceneLoader::load_scene_3d_settings(const Json& settings, const std::string& scene_path, SceneTree& tree) {
  EnvironmentSettings environment;
  std::vector<Scene3DDiag> diags;
  if (!parse_environment(settings, environment, diags)) {
    for (const Scene3DDiag& d : diags) print_scene3d_diag(platform::LogPriority::Error, d, scene_path);
    return false;
  }
  if (!load_environment_sky_files(settings, scene_path, environment)) return false;
  // The one way a scene's environment reaches the tree: baseline and live
  // copy together, the environment's tweens stopped.
  tree.set_environment(environment);
  return true;
}

}  // namespace game

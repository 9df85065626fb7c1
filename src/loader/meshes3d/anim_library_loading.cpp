/*
 * Loads the clip libraries an animation player lists and the bone map beside a model. For each
 * listed path the loader's cache is tried first; on a miss the glTF is read and parsed, the files
 * it references come through read_library_resource, and the bone map is attached before the
 * library is cached. A failed load is not cached, so the next call tries again. Failures that stop
 * a load are returned in the diag, while importer warnings and bone map problems are only printed.
 */
#include "loader/meshes3d/anim_library_loading.h"

#include "anim3d/anim_library_3d.h"
#include "anim3d/animation_player_3d.h"
#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/gltf/gltf_decode.h"
#include "core/json_line.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "platform/log.h"
#include "scene3d/skeleton/bone_map_3d.h"

namespace game {

namespace {

constexpr const char* kLibrariesKey = "libraries";

}  // namespace

void print_bone_map_diags(const std::string& bone_map_path, const std::vector<Scene3DDiag>& diags) {
  for (const Scene3DDiag& d : diags) {
    const std::string line = JsonLine()
                                 .str("code", d.code)
                                 .str("detail", d.detail)
                                 .str("fix", d.fix)
                                 .str("key", d.key)
                                 .str("path", bone_map_path)
                                 .build();
    platform::log_error("%s", line.c_str());
  }
}

std::shared_ptr<const BoneMap3D> load_bone_map_3d(SceneLoader& loader, const std::string& model_path,
                                                  const SkinData3D& skin) {
  const std::string path = bone_map_path(std::string_view(model_path));
  const std::string resolved = resolve_project_path(path);
  if (resolved.empty()) return nullptr;
  // Watched before reading: a map written later is noticed by hot reload.
  loader.watch_path(resolved);
  std::string text;
  if (!read_asset_text(resolved, text)) return nullptr;
  auto map = std::make_shared<BoneMap3D>();
  std::vector<Scene3DDiag> diags;
  // The check against the skin runs only on a map that could be read. The map is returned whatever
  // the diags say, so a caller must not take a non-null result as a valid map.
  if (read_bone_map(text, path, *map, diags)) validate_bone_map(*map, skin, diags);
  print_bone_map_diags(path, diags);
  return map;
}

bool read_library_resource(SceneLoader& loader, const std::string& path, std::vector<uint8_t>& bytes) {
  std::string normalized;
  if (!normalize_relative_path(path, normalized)) return false;
  const std::string resolved = resolve_project_path(normalized);
  if (resolved.empty() || !read_asset_bytes(resolved, bytes)) return false;
  // Watched only after a successful read, unlike the bone map, so a referenced file that is
  // missing is not watched here.
  loader.watch_path(resolved);
  return true;
}

std::shared_ptr<const AnimLibrary3D> load_clip_libraries(SceneLoader& loader, const std::string& path,
                                                         Scene3DDiag& diag) {
  std::string normalized;
  if (!normalize_relative_path(path, normalized)) {
    make_scene3d_diag(diag, "anim.libraries.missing", kLibrariesKey, "'" + path + "' is not a path inside the project",
                      "name the glTF by its project-root-relative path (assets/anim/ual1.glb)");
    return nullptr;
  }
  // Spellings that normalise to the same path share one entry. A hit skips reading and watching
  // and hands out the same object to each player, so a library must not be changed once it is
  // cached.
  auto& cache = loader.state().anim_libraries;
  if (const auto hit = cache.find(normalized); hit != cache.end()) return hit->second;

  const std::string resolved = resolve_project_path(normalized);
  std::vector<uint8_t> bytes;
  if (resolved.empty() || !read_asset_bytes(resolved, bytes)) {
    make_scene3d_diag(diag, "anim.libraries.missing", kLibrariesKey, "'" + normalized + "' could not be read",
                      "check the path (project-root relative .glb / .gltf) and that the file is committed (Git LFS: "
                      "`git lfs pull`)");
    return nullptr;
  }
  // Watched before parsing, so a file that reads but does not parse is watched too, and a
  // corrected version can be noticed.
  loader.watch_path(resolved);

  auto skin = std::make_shared<SkinData3D>();
  std::vector<GltfWarning3D> warnings;
  AssetError error;
  // Sends the files a .gltf refers to through the same project check and watch list as the library
  // itself.
  const GltfFileReader reader = [&loader](const std::string& p, std::vector<uint8_t>& out) {
    return read_library_resource(loader, p, out);
  };
  if (!parse_gltf_clip_library(bytes.data(), bytes.size(), normalized, reader, *skin, warnings, error)) {
    // The parser may fail without setting a code; the general one then stands in, and it also
    // selects the re-export advice below.
    const std::string code = error.code.empty() ? "gltf.parse.failed" : error.code;
    make_scene3d_diag(diag, code.c_str(), kLibrariesKey, "'" + normalized + "': " + error.message,
                      code == "gltf.skeleton.none"
                          ? "a clip library is a glTF with a skeleton and animations"
                          : "re-export the file as glTF 2.0 (.glb, or .gltf with its .bin next to it)");
    return nullptr;
  }
  for (const GltfWarning3D& w : warnings) {
    const std::string line = JsonLine()
                                 .str("code", w.code)
                                 .str("detail", w.message)
                                 .str("fix", "docs/gltf-support.md lists what the importer reads")
                                 .str("path", normalized)
                                 .build();
    platform::log_warning("%s", line.c_str());
  }
  auto library = std::make_shared<AnimLibrary3D>();
  library->path = normalized;
  library->name = asset_name_from_path(normalized);
  // Must come before the skin is moved on the next line, since skin is null after that and could
  // not be dereferenced.
  library->bone_map = load_bone_map_3d(loader, normalized, *skin);
  library->skin = std::move(skin);
  cache.emplace(normalized, library);
  return library;
}

bool load_animation_libraries(SceneLoader& loader, Node& node, Scene3DDiag& diag) {
  auto* player = dynamic_cast<AnimationPlayer3D*>(&node);
  if (!player) return true;
  // Cleared first, so a failure leaves only the libraries before it: if the third of three paths
  // fails, the list holds two. On success it matches library_paths index for index, and a path
  // listed twice appears twice.
  player->libraries.clear();
  for (const std::string& path : player->library_paths) {
    std::shared_ptr<const AnimLibrary3D> library = load_clip_libraries(loader, path, diag);
    if (!library) return false;
    player->libraries.push_back(std::move(library));
  }
  return true;
}

}  // namespace game

/*
 * Turns a scene's `world` key into a parsed manifest held on the loader. The previous world is
 * cleared first; then the path is normalised, watched and read, and the text is parsed and
 * checked. The first step that fails prints its finding and returns false. `world_pending` is set
 * only after the manifest is accepted, so a failure leaves the loader with no world.
 */
#include "loader/terrain/world_scene_key.h"

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_depth.h"
#include "core/scene3d_diag.h"
#include "loader/scene_loader.h"
#include "world/world_cell_source.h"
#include "world/world_manifest.h"
#include "world/world_streaming.h"

namespace game {
namespace {

void print_one(const char* code, const char* key, const std::string& message, const char* fix,
               const std::string& file) {
  print_world_diags({WorldDiag{code, key, message, fix, false}}, file);
}

}  // namespace

// Clearing the flag along with the objects keeps a manifest that was read but not yet built from
// outliving its scene.
void SceneLoader::reset_world_streaming() {
  world_streaming.reset();
  world_source.reset();
  world_manifest.reset();
  world_pending = false;
}

bool read_world_scene_key(SceneLoader& loader, const nlohmann::ordered_json& scene, const std::string& scene_path) {
  loader.reset_world_streaming();
  if (!scene.is_object()) return true;
  auto key = scene.find("world");
  if (key == scene.end()) return true;
  std::string path;
  // The type test comes first because `get<std::string>()` throws on a value that is not a string.
  if (!key->is_string() || !normalize_relative_path(key->get<std::string>(), path)) {
    print_one("world.scene_key.invalid", "world",
              "the scene's `world` must name a manifest inside the project, got " +
                  diag_value_text(nlohmann::json(*key)),
              "\"world\": \"worlds/<name>.world.json\" (docs/open-world.md「WORLD」)", scene_path);
    return false;
  }
  // Watched before it is read, so writing a missing manifest reloads the scene.
  loader.watch_path(resolve_project_path(path));
  std::string text;
  if (!read_asset_text(path, text)) {
    print_one("world.file.missing", "world", "the world manifest '" + path + "' cannot be read",
              "check the path in the scene's `world` (project-relative), or write the manifest "
              "(docs/open-world.md「WORLD」)",
              scene_path);
    return false;
  }
  // Strict JSON: no comments, no trailing commas.
  const nlohmann::json document = parse_project_json<nlohmann::json>(text, false);
  if (document.is_discarded()) {
    // Reported against the manifest, not the scene: the key was fine and the text is at fault.
    print_one("world.file.invalid", "", "'" + path + "' is not JSON", "fix the JSON (schemas/world.json)", path);
    return false;
  }
  auto manifest = std::make_unique<WorldManifest>();
  std::vector<WorldDiag> diags;
  const bool ok = parse_world_manifest(document, path, *manifest, diags);
  // Printed before `ok` is tested, so findings that accompany an accepted manifest are shown too.
  print_world_diags(diags, path);
  if (!ok) return false;
  loader.world_manifest = std::move(manifest);
  loader.world_pending = true;
  return true;
}

}  // namespace game

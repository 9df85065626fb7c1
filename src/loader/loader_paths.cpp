/*
 * Works out the key form of asset paths and decides whether a path stays inside the project. Root
 * lookups share the one AssetResolver, which is refreshed here only while it is not configured.
 */
#include "loader/loader_paths.h"

#include <filesystem>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "core/json_line.h"
#include "loader/loader_log.h"

namespace game {

std::string asset_key_path(const std::string& path) {
  // The roots are those of the last refresh (every load refreshes first).
  AssetResolver& resolver = AssetResolver::instance();
  if (!resolver.configured()) resolver.refresh();
  std::string key = normalize_asset_path(path, resolver.override_roots(), resolver.loose_roots());
  return key.empty() ? path : key;
}


bool is_resolved_path_inside_project(const std::string& path) {
  if (is_project_relative_path(path)) return true;
  // Folded before the root test, because "root/../x" starts with the root as text but folds to
  // "x", outside it. The folding is purely textual and does not follow links on disk.
  const std::string folded = std::filesystem::path(path).lexically_normal().generic_string();
  AssetResolver& resolver = AssetResolver::instance();
  if (!resolver.configured()) resolver.refresh();
  return is_under_known_root(folded);
}

// True means the path may be read, although the name suggests the opposite.
bool report_unsafe_asset_path(const std::string& path) {
  if (is_project_relative_path(path)) return true;
  JsonLine line;
  line.str("code", "scene.asset_path.unsafe")
      .str("detail", "'" + path + "' is absolute or climbs out of the project; it is not read")
      .str("file", path)
      .str("fix", "name the file by its project-relative path (assets/sprites/x.png): no leading '/', drive or '..'");
  log_json_error(line);
  return false;
}

}  // namespace game

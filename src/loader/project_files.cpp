// Files that block readers reach through the loader: material files, read
// as text and watched for hot reload, and whole assets as bytes.
#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "loader/scene_loader.h"

namespace game {

bool SceneLoader::read_material_file(const std::string& path, std::string& normalized, std::string& text,
                                     std::string& error) {
  normalized.clear();
  text.clear();
  // Backslashes are separators too; absolute paths and paths that climb
  // above the project root normalise to nothing.
  if (!is_absolute_path(path)) normalized = normalize_pak_path(path);
  if (normalized.empty()) {
    error = "is not a path inside the project";
    return false;
  }
  const std::string resolved = resolve_project_path(normalized);
  if (!read_asset_text(resolved, text)) {
    text.clear();
    error = "could not be read";
    return false;
  }
  watch_path(resolved);
  return true;
}

MaterialReadCallback SceneLoader::material_file_reader() {
  return [this](const std::string& path, std::string& normalized, std::string& text, std::string& error) {
    return read_material_file(path, normalized, text, error);
  };
}

}  // namespace game

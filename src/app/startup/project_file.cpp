/*
 * Reads the project file for start-up, as display settings and as a feature check, each with its
 * own asset read.
 */
#include "app/startup/project_file.h"

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/display_config.h"
#include "core/feature_manifest.h"

namespace game {

std::string project_file_path() { return resolve_project_path("project.json"); }

AppConfig read_display_config(const std::string& path, const char* default_title, bool hidden) {
  std::string text;
  const bool readable = read_asset_text(path, text);
  // A null text tells the parser that the read failed, which keeps that case apart from an empty
  // file.
  return display_config_from_text(readable ? &text : nullptr, path, default_title, hidden);
}

bool check_project_features() {
  const std::string path = project_file_path();
  std::string text;
  const bool readable = read_asset_text(path, text);
  return check_required_features(readable ? &text : nullptr, path, project_root());
}

}  // namespace game

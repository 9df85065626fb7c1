/*
 * Picks the scene path for a run and always returns one: each failure to get it from project.json
 * is logged and falls back to the default.
 */
#include "app/startup/startup_scene.h"

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/command_line.h"
#include "platform/log.h"
#include "core/json_depth.h"

namespace game {

std::string resolve_startup_scene(int argc, char** argv) {
  std::string scene = option_value(argc, argv, "--scene");
  // Returns before project.json is touched, so a broken project file does not matter when a scene
  // is named.
  if (!scene.empty()) return scene;
  std::string text;
  if (!read_asset_text(resolve_project_path("project.json"), text)) {
    platform::log_info("project.json not found; using %s", kDefaultStartupScene);
    return kDefaultStartupScene;
  }
  nlohmann::json root;
  try {
    root = parse_project_json<nlohmann::json>(text);
  } catch (const nlohmann::json::exception& e) {
    platform::log_warning("project.json parse failed: %s; using %s", e.what(), kDefaultStartupScene);
    return kDefaultStartupScene;
  }
  if (root.is_object()) {
    auto it = root.find("main_scene");
    // The type is tested before get_ref, which throws on a value that is not a string.
    if (it != root.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  platform::log_warning("project.json missing string main_scene; using %s", kDefaultStartupScene);
  return kDefaultStartupScene;
}

}  // namespace game

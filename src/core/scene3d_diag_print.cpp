/*
 * Turns a diagnostic into one JSON log line: each function fills a JsonLine and passes the built
 * text to the platform log. They share no state; the node line has a fixed priority, the scene
 * line takes its priority from the caller.
 */
#include "core/scene3d_diag_print.h"

#include "core/json_line.h"

namespace game {

void print_node3d_diag(const Scene3DDiag& diag, const std::string& scene_path, const std::string& node_name) {
  JsonLine line;
  line.str("code", diag.code)
      .str("path", scene_path)
      .str("node", node_name)
      .str("key", diag.key)
      .str("detail", diag.detail)
      .str("fix", diag.fix);
  // Through "%s": a percent sign in a key or value is printed as written.
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.build().c_str());
}

void print_scene3d_diag(platform::LogPriority priority, const Scene3DDiag& diag, const std::string& scene_path) {
  JsonLine line;
  line.str("code", diag.code)
      .str("file", scene_path)
      .str("key", diag.key)
      .str("detail", diag.detail)
      .str("fix", diag.fix);
  platform::log(platform::LogCategory::Application, priority, "%s", line.build().c_str());
}

}  // namespace game

/*
 * Loads the scenes below the project's scenes folder one by one and collects what goes wrong.
 * Candidates are listed, sorted, read and parsed, and only documents with a "nodes" array reach
 * the loader. Results go three ways: failures of the sweep into one list, lint findings into
 * another, and messages logged during a load stay in the shared capture, where they are tagged
 * with their scene afterwards. The capture is touched only under its mutex.
 */
#include "tools/scene_sweep.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "assets/asset_read.h"
#include "core/json_depth.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "tools/scene_diagnostics.h"
#include "tools/validate_capture.h"

namespace game {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSmokeSuffix = ".smoke.json";

bool is_candidate_name(const std::string& name) {
  // Only the last suffix counts as the extension, so "x.smoke.json" passes this test and needs the
  // one below.
  if (fs::path(name).extension() != ".json") return false;
  // "x.smoke.json" belongs to the smoke-test tool; ".smoke.json" alone is a scene.
  return !(name.size() > kSmokeSuffix.size() && name.ends_with(kSmokeSuffix));
}

nlohmann::json sweep_error(const std::string& code, const std::string& message) {
  return {{"code", code}, {"severity", "error"}, {"message", message}};
}

nlohmann::json scene_error(const std::string& code, const std::string& key, const std::string& message) {
  nlohmann::json d = sweep_error(code, message);
  d["scene"] = key;
  return d;
}

// The candidates below `dir`, depth first; `error` is set when listing
// stopped early (what was listed before it is kept).
std::vector<std::string> list_candidates(const fs::path& dir, std::error_code& error) {
  std::vector<std::string> out;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    const bool regular = it->is_regular_file(status_error);
    // An entry whose target does not exist, such as a dangling link, is passed over. Any other
    // status error stops the listing and is handed to the caller.
    if (status_error && status_error != std::errc::no_such_file_or_directory) {
      error = status_error;
      break;
    }
    if (regular && is_candidate_name(it->path().filename().string())) out.push_back(it->path().string());
  }
  return out;
}

// The scene's path relative to the project root with "/" between its
// parts; empty when either cannot be made canonical.
std::string scene_key(const std::string& path, const std::string& project_root) {
  std::error_code ec;
  const fs::path file = fs::canonical(path, ec);
  if (ec) return {};
  const fs::path root = fs::canonical(project_root, ec);
  if (ec) return {};
  return file.lexically_relative(root).generic_string();
}

// Tags the diagnostics from index first onward. Without overwrite, one that already names a scene
// keeps it.
void tag_from(ValidateLogCapture& capture, size_t first, const std::string& scene, bool overwrite) {
  std::lock_guard<std::mutex> lock(capture.mutex);
  for (size_t i = first; i < capture.diagnostics.size(); ++i) {
    nlohmann::json& d = capture.diagnostics[i];
    if (d.is_object() && (overwrite || !d.contains("scene"))) d["scene"] = scene;
  }
}

size_t captured_count(ValidateLogCapture& capture) {
  std::lock_guard<std::mutex> lock(capture.mutex);
  return capture.diagnostics.size();
}

}  // namespace

bool validate_all_scenes(SceneLoader& loader, const std::string& project_root, const std::string& startup_scene,
                         ValidateLogCapture& capture, std::vector<nlohmann::json>& sweep,
                         std::vector<nlohmann::json>& scene_lint) {
  // Must run before the first load: whatever is in the capture now came from the start-up run, and
  // later messages would be mixed in with it.
  tag_from(capture, 0, startup_scene, /*overwrite=*/false);

  const fs::path dir = fs::path(project_root) / "scenes";
  std::error_code error;
  const bool is_dir = fs::is_directory(dir, error);
  // A missing folder is not an error here; it falls through to the test below and counts as
  // success.
  if (error && error != std::errc::no_such_file_or_directory) {
    sweep.push_back(sweep_error("scene.scan_error", "failed to enumerate scenes/: " + error.message()));
    return false;
  }
  if (!is_dir) {
    platform::log_info("--all-scenes: no scenes/ directory under %s (nothing to sweep)", project_root.c_str());
    return true;
  }

  bool ok = true;
  std::vector<std::string> candidates = list_candidates(dir, error);
  // Directory order depends on the file system, so sorting keeps the report the same between runs.
  // After a listing error the scenes found so far are still checked, though the result is already
  // false.
  std::sort(candidates.begin(), candidates.end());
  if (error) {
    ok = false;
    sweep.push_back(sweep_error("scene.scan_error", "failed to enumerate scenes/: " + error.message()));
  }

  for (const std::string& path : candidates) {
    const std::string key = scene_key(path, project_root);
    // The comparison is textual, so startup_scene matches only when written relative to the root
    // with "/", as in scenes/main.json.
    if (key == startup_scene) continue;  // loaded and linted by the start-up run
    std::string text;
    if (!read_asset_text(path, text)) {
      ok = false;
      sweep.push_back(scene_error("scene.unreadable", key, "scene file could not be read"));
      continue;
    }
    const nlohmann::json document = parse_project_json<nlohmann::json>(text, false);
    if (document.is_discarded()) {
      ok = false;
      sweep.push_back(scene_error("scene.parse_error", key, "scene file is not valid JSON"));
      continue;
    }
    // A data file kept beside the scenes is not a scene.
    if (!document.is_object() || !document.contains("nodes") || !document["nodes"].is_array()) continue;

    // A fresh tree for each scene keeps the nodes of one out of the lint of the next.
    SceneTree tree;
    // Marks where this scene's messages begin: with 3 captured before and 2 added by the load,
    // indices 3 and 4 get the tag. The lock is not held across the load, which may log into the
    // same capture.
    const size_t before = captured_count(capture);
    const bool loaded = loader.load_scene(path, tree);
    tag_from(capture, before, key, /*overwrite=*/true);
    if (loaded) {
      // Findings are only collected here and do not lower ok, so the caller has to judge them.
      append_scene_diagnostics(tree, key, scene_lint);
    } else {
      ok = false;
      sweep.push_back(scene_error("scene.load_failed", key, "scene failed to load"));
    }
  }
  return ok;
}

}  // namespace game

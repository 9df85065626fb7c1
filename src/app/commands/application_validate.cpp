// The --validate branch: collects what the run found (logged diagnostics,
// the scene sweep, the scene lint, post-settings warnings, the type check)
// and prints one JSON report line on standard output.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/startup/project_file.h"
#include "app/startup/startup_seams.h"
#include "assets/asset_read.h"
#include "assets/project_roots.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "platform/exe_path.h"
#include "tools/scene_diagnostics.h"
#include "tools/scene_sweep.h"
#include "tools/type_check_gate.h"

namespace game {
namespace {

// The post block's findings as warning diagnostics of project.json.
void append_post_settings_warnings(std::vector<nlohmann::json>& diagnostics) {
  const std::string file = project_file_path();
  std::string text;
  if (!read_asset_text(file, text)) return;
  const nlohmann::json root = parse_project_json<nlohmann::json>(text, false);
  if (!root.is_object()) return;
  for (const ConfigDiagnostic& d : seam_validate_post_settings(root)) {
    diagnostics.push_back({{"code", d.code},
                           {"severity", "warning"},
                           {"message", d.message},
                           {"file", file},
                           {"key", d.key},
                           {"fix", d.fix}});
  }
}

// Scene files under scenes/, for the fix of a start-up scene that is not there.
std::string scene_files_hint() {
  std::vector<std::string> names;
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::path(project_root()) / "scenes";
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->path().extension() == ".json" && name.find(".smoke.json") == std::string::npos) {
      names.push_back("scenes/" + it->path().lexically_relative(dir).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) return "the project has no scene under scenes/";
  std::string out = "scenes here: ";
  for (size_t i = 0; i < names.size() && i < 8; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > 8) out += ", ...";
  return out;
}

// Why the start-up scene did not load, when nothing captured says it.
void append_startup_scene_failure(const std::string& scene, const std::vector<nlohmann::json>& captured,
                                  std::vector<nlohmann::json>& diagnostics) {
  std::string text;
  if (!read_asset_text(scene, text)) {
    diagnostics.push_back({{"code", "scene.unreadable"},
                           {"severity", "error"},
                           {"message", "scene file could not be read"},
                           {"scene", scene},
                           {"file", scene},
                           {"fix", "create " + scene + ", or point project.json's main_scene (or --scene) at a "
                                   "scene file (" + scene_files_hint() + ")"}});
    return;
  }
  if (!captured.empty()) return;  // the loader's own findings say why
  if (parse_project_json<nlohmann::json>(text, false).is_discarded()) {
    diagnostics.push_back({{"code", "scene.parse_error"},
                           {"severity", "error"},
                           {"message", "scene file is not valid JSON"},
                           {"scene", scene},
                           {"file", scene},
                           {"fix", "fix the JSON syntax of " + scene + " (a JSON object with a \"nodes\" array)"}});
    return;
  }
  diagnostics.push_back({{"code", "scene.load_failed"},
                         {"severity", "error"},
                         {"message", "scene failed to load"},
                         {"scene", scene},
                         {"file", scene},
                         {"fix", "the lines above on standard error name the failing node or key"}});
}

std::string diagnostics_array(const std::vector<nlohmann::json>& diagnostics) {
  std::string out = "[";
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    if (i > 0) out += ',';
    // Replacement characters for invalid UTF-8 rather than an exception.
    out += diagnostics[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  out += ']';
  return out;
}

}  // namespace

int32_t Application::run_validate_branch() {
  std::vector<nlohmann::json> sweep;
  std::vector<nlohmann::json> scene_lint;
  bool all_scenes_ok = true;
  if (startup_scene_loaded_) append_scene_diagnostics(scene_tree_, startup_scene_, scene_lint);
  if (all_scenes) {
    all_scenes_ok =
        validate_all_scenes(scene_loader_, project_root(), startup_scene_, validate_capture, sweep, scene_lint);
  }

  std::vector<nlohmann::json> captured = validate_capture.snapshot();
  // A broken utility theme logs only its text line and loads the defaults:
  // its finding is added here so that the verdict counts it.
  for (const auto& [file, message] : seam_take_tailwind_theme_failures()) {
    captured.push_back({{"code", "ui.tailwind.parse_error"},
                        {"severity", "error"},
                        {"message", "Tailwind: parse error: " + message},
                        {"file", file},
                        {"fix", "fix the JSON of " + file + " (an object of theme sections such as \"colors\" and "
                                "\"spacing\"); until then the documents use the default theme"}});
  }
  std::vector<nlohmann::json> diagnostics = captured;
  if (!startup_scene_loaded_) append_startup_scene_failure(startup_scene_, captured, diagnostics);
  diagnostics.insert(diagnostics.end(), sweep.begin(), sweep.end());
  diagnostics.insert(diagnostics.end(), scene_lint.begin(), scene_lint.end());
  append_post_settings_warnings(diagnostics);

  bool typechecked = false;
  bool gate_passed = false;
  if (!engine_defs_error.empty()) {
    diagnostics.push_back(
        {{"code", "type.engine_defs.write"},
         {"severity", "error"},
         {"kind", "Codegen"},
         {"file", engine_defs_path},
         {"message", "failed to generate engine definitions from the current binding registry: " + engine_defs_error},
         {"fix", "make the project generated/luau directory writable and run --validate again"}});
  } else {
    std::string skip_reason;
    gate_passed = run_type_check_gate(project_root(), script_vm_.list_global_names(), diagnostics, skip_reason);
    typechecked = skip_reason.empty();
    // A check that could not be carried out is named in a warning, not
    // failed: the gate's own result decides the verdict.
    if (!typechecked) {
      diagnostics.push_back({{"code", "type.tool"},
                             {"severity", "warning"},
                             {"message", "type check did NOT run (gate skipped): " + skip_reason}});
    }
  }

  // Only the captured lines are judged by severity; the sweep and the gate
  // decide through their own results.
  const bool ok = startup_scene_loaded_ && !any_error_diagnostic(captured.begin(), captured.end()) && all_scenes_ok &&
                  gate_passed;
  remove_validate_log_capture(validate_capture);
  std::cout << JsonLine()
                   .str("project", project_root())
                   .str("scene", startup_scene_)
                   .boolean("all_scenes", all_scenes)
                   .boolean("loaded", startup_scene_loaded_)
                   .raw("diagnostics", diagnostics_array(diagnostics))
                   .boolean("ok", ok)
                   .boolean("typechecked", typechecked)
                   .build()
            << '\n';
  std::cout.flush();
  return ok ? 0 : 1;
}

}  // namespace game

// The --validate branch: collects what the run found (logged diagnostics,
// scene diagnostics, post-settings warnings, the type check) and prints one
// JSON report line on standard output.
#include <SDL.h>

#include <iostream>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/application_seams.h"
#include "app/startup_seams.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/json_line.h"
#include "platform/exe_path.h"

namespace game {
namespace {

// Each item must already be serialized JSON, since it is pasted in unescaped: {"a":1} and {"b":2}
// give [{"a":1},{"b":2}], and an empty list gives [].
std::string join_array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  out += ']';
  return out;
}

// The post block's findings as warning diagnostics of project.json.
void append_post_settings_warnings(std::vector<std::string>& diagnostics) {
  const std::string file = resolve_project_path("project.json");
  std::string text;
  if (!read_asset_text("project.json", text)) return;
  // The flags turn exceptions off and leave comments a syntax error. Bad text then yields a
  // discarded value, which is_object() rejects, so a malformed file adds no warning here.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false, false);
  if (!root.is_object()) return;
  for (const ConfigDiagnostic& d : seam_validate_post_settings(root)) {
    diagnostics.push_back(JsonLine()
                              .str("code", d.code)
                              .str("severity", "warning")
                              .str("message", d.message)
                              .str("file", file)
                              .str("key", d.key)
                              .str("fix", d.fix)
                              .build());
  }
}

}  // namespace

int32_t Application::run_validate_branch() {
  // Starts from a copy of the logged diagnostics; each later step appends, so the report lists
  // findings in the order of the steps below.
  std::vector<std::string> diagnostics = validate_diagnostics;
  bool all_scenes_ok = true;
  if (all_scenes) {
    // An empty optional means the sweep did not run, which differs from false, a sweep that ran
    // and failed.
    const std::optional<bool> verdict = seam_validate_all_scenes(diagnostics);
    if (!verdict) {
      // Nothing was checked, so the run cannot count as passed.
      diagnostics.push_back(JsonLine()
                                .str("code", "validate.all_scenes")
                                .str("severity", "warning")
                                .str("message", "--all-scenes did NOT run: scene validation is not available in this build")
                                .build());
      // The entry above is only a warning, so this flag is what fails the run.
      all_scenes_ok = false;
    } else {
      all_scenes_ok = *verdict;
    }
  }
  if (startup_scene_loaded_) seam_append_scene_diagnostics(diagnostics);
  append_post_settings_warnings(diagnostics);

  // Both stay false unless the gate really runs. A failed definitions write or a skipped gate
  // therefore ends with status 1, even where the diagnostic is only a warning.
  bool typechecked = false;
  bool gate_passed = false;
  if (!engine_defs_error.empty()) {
    diagnostics.push_back(
        JsonLine()
            .str("code", "type.engine_defs.write")
            .str("severity", "error")
            .str("kind", "Codegen")
            .str("file", engine_defs_path)
            .str("message", "failed to generate engine definitions from the current binding registry: " +
                                engine_defs_error)
            .str("fix", "make the project generated/luau directory writable and run --validate again")
            .build());
  } else {
    const TypeCheckGate gate = seam_run_type_check_gate(platform::executable_path(), project_root(), diagnostics);
    if (!gate.skip_reason.empty()) {
      diagnostics.push_back(JsonLine()
                                .str("code", "type.tool")
                                .str("severity", "warning")
                                .str("message", "type check did NOT run (gate skipped): " + gate.skip_reason)
                                .build());
    } else {
      // Records that the check ran, not that it passed: a run with type errors reports typechecked
      // true and ok false.
      typechecked = true;
      gate_passed = gate.passed;
    }
  }

  // Must follow every append above, because errors from any step count towards the verdict.
  const bool ok = startup_scene_loaded_ && !any_error_diagnostic(diagnostics) && all_scenes_ok && gate_passed;
  // Hands SDL logging back to the saved output function before the report is printed. Clearing the
  // slot keeps a later restore from repeating it.
  if (previous_log_output.saved) {
    SDL_LogSetOutputFunction(reinterpret_cast<SDL_LogOutputFunction>(previous_log_output.function),
                             previous_log_output.userdata);
    previous_log_output = LogOutputSlot{};
  }
  // The diagnostics go in raw because join_array has already made them JSON text.
  std::cout << JsonLine()
                   .str("project", project_root())
                   .str("scene", startup_scene_)
                   .boolean("all_scenes", all_scenes)
                   .boolean("loaded", startup_scene_loaded_)
                   .raw("diagnostics", join_array(diagnostics))
                   .boolean("ok", ok)
                   .boolean("typechecked", typechecked)
                   .build()
            << '\n';
  std::cout.flush();
  return ok ? 0 : 1;
}

}  // namespace game

/*
 * Runs the program from its raw arguments to its exit status. tavric_main() calls the steps in a
 * fixed order, and a step ends the run by returning a status. StartupState carries the results
 * forward: options are read first, then the project's settings, then the overrides on top, and
 * run_application() copies or moves the lot into the Application. The project root is process-wide
 * instead, so steps that use project paths must come after choose_project_root().
 */
#include "app/startup/startup.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup/boot_error.h"
#include "app/commands/immediate_commands.h"
#include "app/startup/project_file.h"
#include "app/startup/run_overrides.h"
#include "app/startup/section_readers.h"
#include "app/startup/startup_seams.h"
#include "assets/project_roots.h"
#include "core/command_line.h"
#include "core/json_line.h"
#include "gpu/device.h"
#include "platform/console.h"
#include "platform/crash_handlers.h"
#include "platform/install_path.h"
#include "platform/log.h"
#include "tools/tool_commands.h"
#include "tools/validate_capture.h"

namespace game {

void prepare_process(int argc, char** argv) {
  platform::install_log_output();
  platform::attach_parent_console();
  platform::install_crash_handlers();
  // SIGTERM and SIGINT are the engine's own (app/termination.h): SDL's
  // handlers would only queue a quit that a stalled frame never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Runs before check_install_path(), the first step that can report a boot error.
  gate_boot_dialog(argc, argv);
}

std::optional<int> check_install_path() {
  if (!platform::exe_path_too_long()) return std::nullopt;
  report_boot_error("install_path_too_long", kInstallPathTooLongMessage);
  return 1;
}

// "--project" wins over a positional argument. The environment's value is passed separately, so
// discover_project_root() can tell the two sources apart.
std::optional<int> choose_project_root(int argc, char** argv) {
  std::string command_line = option_value(argc, argv, "--project");
  if (command_line.empty()) command_line = positional_project_arg(argc, argv);
  const std::optional<std::string> chosen =
      discover_project_root(command_line, env_value("TAVRIC_PROJECT").value_or(std::string()));
  // Only nullopt is a failure; an empty string is a valid choice and goes on to
  // set_project_roots().
  if (!chosen) {
    report_boot_error("project_root_missing", kProjectRootMissingMessage);
    return 1;
  }
  // The base root is the executable's folder in its normalised form; the
  // project root found beside the executable stays as reported (empty choice).
  set_project_roots(ProjectRootChoice{*chosen, base_path()});
  platform::log_info("project root: %s", project_root().c_str());
  platform::log_info("engine resource root: %s", base_root().c_str());
  return std::nullopt;
}

// Needs the project root already set, because the path of the definitions file is built from it.
// Fills the state from the options alone; flags that depend on each other are combined later, in
// decide_headless() and hand_over_run_state().
std::optional<int> read_run_options(int argc, char** argv, StartupState& state) {
  state.validate = has_flag(argc, argv, "--validate");
  state.bake_navmesh_run = has_flag(argc, argv, "--bake-navmesh");
  state.save_check_fixtures = has_flag(argc, argv, "--save-check-fixtures");

  // Every "--save-dir" must carry a directory; the last one wins.
  bool save_dir_given = false;
  // Walks all arguments instead of asking for one value, so each occurrence is checked:
  // "--save-dir a --save-dir b" ends with b, while "--save-dir a --save-dir" fails although the
  // first was good.
  for (int i = 1; i < argc; ++i) {
    const OptionAt at = option_at(i, argc, argv, "--save-dir");
    if (!at.matched) continue;
    // A value starting with '-' is taken for the next option, as in "--save-dir --validate", and
    // refused. The order of the tests matters: the first character is read only once the value is
    // known to exist and not be empty.
    if (!at.value || at.value->empty() || (*at.value)[0] == '-') {
      const std::string got = (!at.value || at.value->empty()) ? std::string("no value") : *at.value;
      platform::log_error("--save-dir requires a directory (got %s)", got.c_str());
      return 1;
    }
    state.save_dir = *at.value;
    save_dir_given = true;
  }
  // The variable is consulted only when no flag was given; without either, save_dir stays empty.
  if (!save_dir_given) state.save_dir = env_value("TAVRIC_SAVE_DIR").value_or(std::string());
  if (!state.save_dir.empty()) {
    platform::log_info("[save] save dir override '%s' (--save-dir / TAVRIC_SAVE_DIR) replaces the OS pref path",
                       state.save_dir.c_str());
  }

  state.all_scenes = has_flag(argc, argv, "--all-scenes");

  // Shared by both calls below, so both options are examined before the run ends.
  bool missing_output = false;
  state.dump_script_globals_path = output_path_option(argc, argv, "--dump-script-globals", missing_output);
  state.dump_typed_defs_path = output_path_option(argc, argv, "--dump-typed-defs", missing_output);
  if (missing_output) return 1;

  state.engine_defs_path =
      (std::filesystem::path(project_root()) / "generated" / "luau" / "engine_defs.d.luau").string();
  return std::nullopt;
}

namespace {

// A --validate run that stops before the Application still answers with its
// report: what the project file's checks logged, nothing loaded, not ok.
struct EarlyValidateReport {
  ValidateLogCapture capture;
  // True while the capture is installed. It keeps print() and the destructor from both removing
  // it, and makes the whole object inert outside a --validate run.
  bool active = false;

  // Must be constructed before the checks it reports on, since only lines logged after the
  // installation are captured.
  explicit EarlyValidateReport(const StartupState& state) : active(state.validate) {
    if (active) install_validate_log_capture(capture);
  }
  ~EarlyValidateReport() {
    if (active) remove_validate_log_capture(capture);
  }
  // A copy would carry `active` as well, and its destructor would remove a capture that was never
  // installed.
  EarlyValidateReport(const EarlyValidateReport&) = delete;
  EarlyValidateReport& operator=(const EarlyValidateReport&) = delete;

  void print(const StartupState& state) {
    if (!active) return;
    // The capture ends before the snapshot is read, and clearing `active` leaves the destructor
    // nothing to do.
    remove_validate_log_capture(capture);
    active = false;
    std::string diagnostics = "[";
    for (const nlohmann::json& d : capture.snapshot()) {
      // The text starts as "[" with size 1, so the comma is added before every element but the
      // first.
      if (diagnostics.size() > 1) diagnostics += ',';
      // With the replace handler, invalid UTF-8 in a logged line becomes the replacement
      // character; the default handler would throw and lose the report.
      diagnostics += d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    diagnostics += ']';
    std::cout << JsonLine()
                     .str("project", project_root())
                     .str("scene", std::string())
                     .boolean("all_scenes", state.all_scenes)
                     .boolean("loaded", false)
                     .raw("diagnostics", diagnostics)
                     .boolean("ok", false)
                     .boolean("typechecked", false)
                     .build()
              << '\n';
    std::cout.flush();
  }
};

}  // namespace

// On success the report is never printed; its destructor just removes the capture, so
// read_strict_settings() can install its own.
std::optional<int> check_features(const StartupState& state) {
  EarlyValidateReport report(state);
  if (check_project_features()) return std::nullopt;
  // One boot code for every refusal, a missing or malformed project.json
  // included: the diagnostic line printed just before it names the cause.
  report_boot_error("project_features_unavailable", kProjectFeaturesUnavailableMessage);
  report.print(state);
  return 1;
}

// Runs after read_run_options(), whose flags and dump paths it tests, and before
// read_lenient_settings(), which passes the result to read_display_config(). Any tool run listed
// here is headless without "--headless".
void decide_headless(int argc, char** argv, StartupState& state) {
  state.headless = has_flag(argc, argv, "--headless") || state.validate || state.save_check_fixtures ||
                   state.bake_navmesh_run || !state.dump_script_globals_path.empty() ||
                   !state.dump_typed_defs_path.empty();
  if (state.headless) {
    // Headless runs suppress opening URLs in any case; the separate flag only matters for runs
    // with a window.
    seam_set_open_url_suppressed(true);
  } else if (has_flag(argc, argv, "--suppress-open-url")) {
    seam_set_open_url_suppressed(true);
  }
}

void read_lenient_settings(StartupState& state) {
  state.config = read_display_config(project_file_path(), "game-engine", state.headless);
  set_boot_dialog_title(state.config.title);
  // Defaults are set here, ahead of the strict phase. They are what the run uses when that phase
  // is skipped because project.json is unreadable or no object.
  state.loader = LoaderSettings{};
  state.world_streaming_attach_budget_ms = 2.0;
}

std::optional<int> read_strict_settings(StartupState& state) {
  EarlyValidateReport report(state);
  if (run_strict_phase(project_file_path(), state)) return std::nullopt;
  report.print(state);
  return 1;
}

// Render overrides are only collected here and merged in run_application(). Window overrides
// change state.config at once, so read_lenient_settings() must have filled it.
std::optional<int> apply_overrides(int argc, char** argv, StartupState& state) {
  if (!apply_render_overrides(argc, argv, state.render_overrides)) return 1;
  if (!apply_window_overrides(argc, argv, state.config)) return 1;
  return std::nullopt;
}

// "--check" qualifies whichever bake is requested: with "--bake-navmesh" it sets
// bake_navmesh_check, with "--bake-gi" probe_bake_check. Without a bake it sets nothing here, and
// "--force" counts only with "--bake-gi".
void hand_over_run_state(int argc, char** argv, StartupState& state) {
  const bool editor = has_flag(argc, argv, "--editor");
  const bool check = has_flag(argc, argv, "--check");
  state.editor_mode = editor;
  state.editor_hidden = editor && has_flag(argc, argv, "--hidden-window");
  state.bake_navmesh_check = state.bake_navmesh_run && check;
  state.bake_gi = has_flag(argc, argv, "--bake-gi");
  state.probe_bake_check = state.bake_gi && check;
  state.probe_bake_force = state.bake_gi && has_flag(argc, argv, "--force");
}

int run_application(int argc, char** argv, StartupState& state) {
  // The project's rendering section with the command line's overrides.
  RenderingConfig rendering = state.rendering;
  // Works on the copy, so state.rendering keeps the project's own values.
  apply_render_overrides_to(state.render_overrides, rendering);
  // state.config is moved from here and must not be read afterwards.
  auto app = std::make_unique<Application>(argc, argv, std::move(state.config), rendering);
  // The project's loader settings replace the default asset loader before any load.
  app->scene_loader().create_asset_loader(state.loader);
  app->scene_loader().attach_budget_ms = state.world_streaming_attach_budget_ms;
  // The run flags are plain fields set after construction, so all of them have to be assigned
  // before initialize() below.
  app->scene_loader().validate_mode = state.validate;
  app->editor_mode = state.editor_mode;
  app->editor_hidden = state.editor_hidden;
  app->validate = state.validate;
  app->save_check_fixtures = state.save_check_fixtures;
  app->bake_navmesh_run = state.bake_navmesh_run;
  app->bake_navmesh_check = state.bake_navmesh_check;
  app->bake_gi = state.bake_gi;
  app->probe_bake.check = state.probe_bake_check;
  app->probe_bake.force = state.probe_bake_force;
  app->all_scenes = state.all_scenes;
  app->save_dir = state.save_dir;
  app->dump_script_globals_path = state.dump_script_globals_path;
  app->dump_typed_defs_path = state.dump_typed_defs_path;
  app->engine_defs_path = state.engine_defs_path;
  if (state.validate) {
    // Lines logged from here on reach the report; it restores SDL's log
    // output when it is printed.
    install_validate_log_capture(app->validate_capture);
  }
  const int status = app->initialize();
  // Destroys the Application before returning, so tavric_main() asks about the GPU device only
  // after the teardown.
  app.reset();
  return status;
}

int tavric_main(int argc, char** argv) {
  // `tavric validate ...`, `tavric navmesh bake ...`, `tavric gi bake ...`
  // are the run options they name.
  std::vector<std::string> expanded;
  // Holds pointers into the strings of `expanded`. Both vectors live until the function returns,
  // and `expanded` must not change once the pointers are taken.
  std::vector<char*> expanded_argv;
  if (expand_word_command(argc, argv, expanded)) {
    for (std::string& a : expanded) expanded_argv.push_back(a.data());
    // Keeps the convention that argv[argc] is null; argc is taken from `expanded` and does not
    // count this entry.
    expanded_argv.push_back(nullptr);
    argc = static_cast<int>(expanded.size());
    argv = expanded_argv.data();
  }
  prepare_process(argc, argv);
  if (is_shaders_build_command(argc, argv)) return run_shaders_build(argc, argv);
  if (auto status = check_install_path()) return *status;
  seam_set_default_log_priorities();
  // These commands run before a project root is chosen, so they work without a project;
  // run_project_ui_command() comes after it.
  if (auto status = run_first_immediate_command(argc, argv)) return *status;
  if (auto status = run_catalogue_dump(argc, argv)) return *status;
  if (auto status = choose_project_root(argc, argv)) return *status;
  if (auto status = run_project_ui_command(argc, argv)) return *status;

  StartupState state;
  if (auto status = read_run_options(argc, argv, state)) return *status;
  if (auto status = check_features(state)) return *status;
  decide_headless(argc, argv, state);
  read_lenient_settings(state);
  if (auto status = read_strict_settings(state)) return *status;
  if (auto status = apply_overrides(argc, argv, state)) return *status;
  hand_over_run_state(argc, argv, state);
  const int status = run_application(argc, argv, state);
  // _Exit runs no exit handlers and need not flush the C streams, hence the fflush before it. The
  // normal return keeps the usual teardown.
  if (gpu::device_left_to_exit()) {
    // The driver may still be working on its own threads: the libraries'
    // exit handlers must not tear it down under them.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace game

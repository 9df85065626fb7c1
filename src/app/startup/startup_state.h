#pragma once
// What main gathers before the Application exists, handed over to it whole:
// the start-up record, the section settings other subsystems take, and the
// run flags and paths of tool runs.
#include <string>

#include "app/startup/run_overrides.h"
#include "assets/loader_settings.h"
#include "core/app_config.h"
#include "renderer/rendering_config.h"

namespace game {

struct StartupState {
  AppConfig config;
  RenderOverrides render_overrides;
  // project.json's `rendering` section (the renderer's record, which the
  // core-level AppConfig cannot hold); the overrides apply at run time.
  RenderingConfig rendering;
  LoaderSettings loader;
  double world_streaming_attach_budget_ms = 2.0;

  bool headless = false;
  bool validate = false;
  bool save_check_fixtures = false;
  bool bake_navmesh_run = false;
  bool bake_navmesh_check = false;
  bool all_scenes = false;
  bool bake_gi = false;
  bool probe_bake_check = false;
  bool probe_bake_force = false;
  bool editor_mode = false;
  bool editor_hidden = false;
  std::string save_dir;
  std::string dump_script_globals_path;
  std::string dump_typed_defs_path;
  std::string engine_defs_path;
};

}  // namespace game

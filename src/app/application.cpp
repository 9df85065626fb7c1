// Application construction, start-up in its fixed order, the exit callable
// and the tear-down.
#include "app/application.h"

#include <SDL.h>

#include <exception>
#include <iostream>

#include "anim/tree_tweens.h"
#include "anim/tween_hooks.h"
#include "anim/tween_manager.h"
#include "anim3d/animation_pass.h"
#include "ui/input/ui_input.h"
#include "app/ui_services_app.h"
#include "app/window/engine_window_host.h"
#include "app/termination.h"
#include "app/window/window_host_services.h"
#include "app/startup/boot_error.h"
#include "app/startup/startup_scene.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "core/command_line.h"
#include "core/input/gamepads.h"
#include "physics/physics_settings.h"
#include "platform/log.h"
#include "save/save_bootstrap.h"
#include "save/save_fixture_check.h"
#include "save/save_system.h"
#include "script/api/modules/engine_module.h"
#include "script/api/modules/render_post_module.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/save/lua_save_script_layer.h"
#include "script/save/save_module.h"
#include "scene/bodies/physics_lint_collect.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/navigation/navigation_keys.h"
#include "scene3d/scene3d_tween_hooks.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"
#include "scene3d/boards/trail_3d.h"
#include "script/save/state_binding.h"
#include "tools/navmesh_bake_command.h"
#include "tools/typed_defs.h"
#include "ui/document/ui_l10n.h"
#include "ui/animation/ui_tween_access.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

WindowHost* g_active_window_host = nullptr;

// Any argument after the program path equal to `name` (the path itself is
// never compared).
bool has_argument(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == name) return true;
  }
  return false;
}

// The save bootstrap reads project files through the asset layer (override
// folder, packs, loose files).
save::SaveFileReader asset_file_reader() {
  save::SaveFileReader reader;
  reader.exists = [](const std::string& path) { return asset_exists(path); };
  reader.read_text = [](const std::string& path, std::string& text) { return read_asset_text(path, text); };
  return reader;
}

}  // namespace

WindowHost* active_window_host() { return g_active_window_host; }

Application::Application(int argc, char** argv, AppConfig&& config, RenderingConfig rendering)
    : argc_(argc),
      argv_(argv),
      config_(std::move(config)),
      window_host_(config_, rendering),
      scene_loader_(&window_host_.renderer()),
      engine_window_(std::make_unique<WindowHostEngineWindow>(window_host_)) {
  // Every scene tree runs its own tweens; this one exists already.
  attach_tween_managers_to_new_trees();
  attach_tween_manager(scene_tree_);
  wire_scene_loader();
}

Application::~Application() {
  // Reverse order of the members: the editor and studio link first, then the
  // hooks, the save system, the scene, and the window host (SDL_Quit) last.
  stop_termination_target();
  close_studio_link(studio_link_);
  scene_tree_.set_editor_view(nullptr);
  editor_context_ = {};
  inject_key_ = nullptr;
  inject_mouse_wheel_ = nullptr;
  inject_mouse_motion_ = nullptr;
  inject_mouse_button_ = nullptr;
  // Scripts hold the save system: it goes before the VM, with its layer.
  save_system_.reset();
  save_sections_.clear();
  save_script_layer_.reset();
  // Nodes leave the tree while the script host still hears them and the
  // loader still pins their textures; then the host lets go of the VM.
  scene_tree_.clear_scene_nodes();
  scene_loader_.drop_scene_pins();
  if (script_globals_registered_) forget_script_globals_tree(&scene_tree_);
  if (script_host_installed_) uninstall_script_host(script_vm_);
  // The locale registry and its Engine side go after the VM (declared first);
  // the UI must not keep reading a registry that goes with this object.
  bind_locale_registry(nullptr);
  if (ui_locale_registry() == &locale_registry_) set_ui_locale_registry(nullptr);
  // SDL_Quit closes controllers behind our back: release them first.
  if (gamepads_started_) shutdown_gamepads();
  if (g_active_window_host == &window_host_) g_active_window_host = nullptr;
  // RenderPost tweens and closures reach the stack through this pointer.
  if (engine_window_ && render_post_host() == engine_window_->render_post()) set_render_post_host(nullptr);
  if (active_audio_server == &audio_) active_audio_server = nullptr;
}

bool Application::draws_nothing() const {
  return validate || save_check_fixtures || !dump_typed_defs_path.empty() || !dump_script_globals_path.empty();
}

bool Application::initialize_window() {
  // Tool runs that draw nothing skip the window, the GPU device and the
  // renderer (most of such a run's start-up time), yet stop as any run does
  // on a machine whose display or GPU cannot start.
  if (draws_nothing() && window_host_.display_and_gpu_available()) {
    window_host_.initialize_without_gpu();
    watch_termination(&script_vm_);
    return true;
  }
  if (!draws_nothing() && window_host_.initialize()) {
    // SDL's own handlers are off (see prepare_process): from here a
    // termination signal becomes the quit event.
    watch_termination(&script_vm_);
    return true;
  }
  switch (window_host_.init_error()) {
    case kInitSdlVideo:
    case kInitWindow:
    case kInitClaimWindow:
      report_boot_error("display_init_failed", "Application::initialize failed (SDL video / window / swapchain)");
      break;
    case kInitGpuDevice:
      report_boot_error("gpu_unsupported", "no GPU device this build can use (SDL_CreateGPUDevice failed)");
      break;
    default:
      report_boot_error("app_init_failed", "Application::initialize failed (renderer: shaders / pipelines)");
      break;
  }
  return false;
}

void Application::initialize_services() {
  // Step 2: the renderer's command trace.
  if (has_argument(argc_, argv_, "--enable-render-command-trace")) window_host_.renderer().set_command_trace_enabled(true);
  // Step 3: gamepads, except in runs that never read input.
  if (!validate && !bake_navmesh_run && dump_script_globals_path.empty() && dump_typed_defs_path.empty()) {
    init_gamepads(window_host_.window());
    gamepads_started_ = true;
  }
  // Step 4: the process-wide window host and the tweens' post hooks (they
  // reach the stack through the post host the script registration stores);
  // the physics layer lint --validate runs on every scene.
  g_active_window_host = &window_host_;
  set_tween_render_post_hooks(render_setting_get_callback, render_setting_set_callback);
  set_ui_tween_property_hooks();
  install_scene3d_tween_hooks();
  install_physics_layer_lint();
  install_terrain_hooks();
  install_grid_map_hooks();
  install_multimesh_hooks();
  // Step 5: the start-up scene.
  startup_scene_ = resolve_startup_scene(argc_, argv_);
  platform::log_info("startup scene: %s", startup_scene_.c_str());
  // Steps 6 and 7: audio; its failure never stops the run.
  offline_audio_ = has_argument(argc_, argv_, "--offline-audio");
  const AudioConfig audio_config = read_audio_config(resolve_project_path("project.json"));
  audio_.initialize(audio_config, audio_config.ducking, audio_config.max_voices, offline_audio_);
  active_audio_server = &audio_;
}

bool Application::initialize_scripts() {
  if (!script_vm_.initialize()) return false;
  if (!install_script_host(script_vm_)) {
    platform::log_error("[script] the script host could not be installed into the VM");
    return false;
  }
  script_host_installed_ = true;
  // Before the Save module exists, so that it carries the watcher functions.
  script_save::install_state_binding();
  save_script_layer_ = std::make_unique<script_save::LuaSaveScriptLayer>(script_vm_);
  return true;
}

void Application::wire_scene_loader() {
  // Each scene load replaces the post stack's scene layer.
  scene_loader_.set_post_stack(&window_host_.post_stack());
  SceneLoaderHooks& hooks = scene_loader_.hooks();
  hooks.get_script = [this](const std::string& path) -> const ScriptClass* { return script_vm_.get_script(path); };
  hooks.set_script_prop = [this](ScriptInstance& instance, const std::string& member, const std::string& json) {
    set_script_instance_prop(script_vm_, instance, member, json);
  };
  hooks.pause_auto_save = [this] { script_save::pause_auto_save_from_registry(script_vm_.state()); };
  hooks.resume_auto_save = [this] { script_save::resume_auto_save_from_registry(script_vm_.state()); };
  hooks.kill_render_post_tweens = [](SceneTree& tree) {
    if (TweenManager* tweens = tween_manager_of(tree)) tweens->kill_render_post_tweens();
  };
  install_ui_services(scene_loader_, &window_host_);
}

bool Application::initialize_save() {
  // Step 12: the save bootstrap. Any exception is a boot failure: a save
  // system half read could overwrite the player's file later.
  try {
    save::SaveInitResult result =
        save::save_init(save_script_layer_.get(), project_root(), save_dir, asset_file_reader());
    save_system_ = std::move(result.system);
    save_sections_ = std::move(result.sections);
  } catch (const std::exception& e) {
    report_boot_error("save_bootstrap_failed", std::string("save_init: bootstrap failed: ") + e.what() +
                                                   " — engine aborts (corrupted_error 規律)");
    return false;
  } catch (...) {
    report_boot_error("save_bootstrap_failed", "save_init: bootstrap failed; engine aborts (corrupted_error 規律)");
    return false;
  }
  return true;
}

std::optional<int32_t> Application::run_tool_steps() {
  // Step 14: the save fixture check; the script layer compiles the migrators.
  if (save_check_fixtures) {
    std::cout.flush();
    const int status = save::run_save_fixture_check(project_root(), save_script_layer_.get(), std::cout,
                                                    asset_file_reader());
    std::cout.flush();
    return status;
  }
  // Step 15: the engine definitions of a validate run.
  if (validate) {
    bool changed = false;
    std::string error;
    if (write_engine_defs(engine_defs_path, error, &changed)) {
      platform::log_info("--validate: engine defs %s: %s", changed ? "wrote" : "unchanged", engine_defs_path.c_str());
    } else {
      engine_defs_error = error;
      platform::log_error("--validate: engine defs: %s", error.c_str());
    }
  }
  // Step 16: typed definitions.
  if (!dump_typed_defs_path.empty()) {
    std::string error;
    if (!write_engine_defs(dump_typed_defs_path, error)) {
      platform::log_error("--dump-typed-defs: %s", error.c_str());
      return 1;
    }
    platform::log_info("--dump-typed-defs: wrote %s", dump_typed_defs_path.c_str());
  }
  // Step 17: script globals.
  if (!dump_script_globals_path.empty()) {
    std::string error;
    if (!write_script_globals_defs(dump_script_globals_path, script_vm_.list_global_names(),
                                   collect_declared_types(project_root()), error)) {
      platform::log_error("--dump-script-globals: %s", error.c_str());
      return 1;
    }
    platform::log_info("--dump-script-globals: wrote %s", dump_script_globals_path.c_str());
  }
  // Step 18: dump runs end here.
  if (!dump_typed_defs_path.empty() || !dump_script_globals_path.empty()) return 0;
  return std::nullopt;
}

std::optional<int32_t> Application::set_up_mode() {
  if (bake_navmesh_run) {
    // A tool run: no scripts, and a missing or stale .navmesh file must not
    // fail the load that is about to replace it.
    scene_loader_.scripts_disabled = true;
    set_navmesh_bake_mode(true);
    return std::nullopt;
  }
  if (bake_gi) {
    scene_loader_.scripts_disabled = true;
    scene_tree_.set_paused(true);
    probe_bake.scene = startup_scene_;
    // A forced bake ignores any cache; a plain one checks it as the tool
    // does (another platform's cache is stale here, not trusted).
    window_host_.renderer().set_probe_cache_mode(probe_bake.force ? 2 : 1);
    return std::nullopt;
  }
  if (editor_mode) {
    scene_loader_.scripts_disabled = true;
    scene_tree_.set_paused(true);
    editor_context_.tree = &scene_tree_;
    editor_context_.session = &editor_session_;
    editor_context_.window_to_canvas = [this](Vec2 p) { return window_host_.window_to_canvas(p); };
    scene_tree_.set_editor_view(&editor_session_);
    scene_tree_.set_light_debug_draw(true);
    editor_session_.frame_all_pending = true;
    platform::log_info("editor mode: scripts off, paused, editor camera (docs/hd2d.md「Studio と editor mode」)");
    return std::nullopt;
  }
  const char* hello = "scripts/hello.luau";
  if (asset_exists(hello)) {
    // A failing hello script never stops the start-up.
    script_vm_.run_file(hello);
  }
  return std::nullopt;
}

std::optional<int32_t> Application::load_startup_scene() {
  startup_scene_loaded_ = scene_loader_.load_scene(startup_scene_, scene_tree_);
  if (bake_navmesh_run) {
    return bake_navmesh_command(scene_tree_, startup_scene_, startup_scene_loaded_, bake_navmesh_check);
  }
  if (validate) return run_validate_branch();
  if (!startup_scene_loaded_ && !editor_mode) {
    report_boot_error("scene_load_failed", "startup scene failed to load: " + startup_scene_);
    return 1;
  }
  if (!startup_scene_loaded_) {
    platform::log_error(
        "editor mode: startup scene failed to load: %s (see the diagnostics above) — waiting for load-scene-json",
        startup_scene_.c_str());
  }
  return std::nullopt;
}

void Application::install_input_hooks() {
  inject_mouse_button_ = [this](float x, float y, bool down, uint8_t button) { inject_mouse_button(x, y, down, button); };
  inject_mouse_motion_ = [this](float x, float y, float dx, float dy) { inject_mouse_motion(x, y, dx, dy); };
  inject_mouse_wheel_ = [this](float x, float y, float wx, float wy) { inject_mouse_wheel(x, y, wx, wy); };
  inject_key_ = [this](const std::string& name, bool down) { return inject_key(name, down); };
}

std::optional<int32_t> Application::install_callbacks_and_ports() {
  window_host_.set_event_handler([this](const SDL_Event& event) { return handle_sdl_event(event); });
  install_input_hooks();
  agent_port_ = agent_port_option(argc_, argv_);
  if (agent_port_ > 0) platform::log_info("agent-attach: disabled in this build");
  studio_link_port_ = studio_link_port_option(argc_, argv_);
  // A port is refused only where the studio's frame sharing does not exist;
  // here the shared-memory frame surface stands in for it (studio_link.h),
  // so the link listens and the game runs.
  if (studio_link_port_ >= 1) {
    std::string message;
    if (start_studio_link(studio_link_, studio_link_port_, message) != StudioLinkStart::Listening) {
      platform::log_error("%s", message.c_str());
      return 1;
    }
    platform::log_info("%s", message.c_str());
  }
  return std::nullopt;
}

int32_t Application::initialize() {
  // Step 1: window, GPU device, renderer.
  if (!initialize_window()) return 1;
  initialize_services();  // steps 2 to 7
  // Step 8: the script VM.
  if (!initialize_scripts()) {
    report_boot_error("script_vm_init_failed", "Luau VM initialization failed");
    return 1;
  }
  // Step 9: physics settings into the scene tree.
  const Physics3DConfig& physics3d = physics3d_settings();
  scene_tree_.set_gravity_3d(physics3d.gravity);
  scene_tree_.physics_server_3d().set_default_damping(physics3d.default_linear_damp, physics3d.default_angular_damp);
  scene_tree_.services().physics_3d_step = [this](float tick, Vec3d gravity) {
    scene_tree_.physics_server_3d().step(tick, gravity);
  };
  scene_tree_.physics_clock().configure(physics_settings());
  scene_tree_.set_physics_interpolation(physics_settings().interpolation);
  install_animation_services(scene_tree_);
  // A teleport (reset_physics_interpolation): each subsystem that carries
  // state across ticks drops what would streak across the jump.
  scene_tree_.services().on_interpolation_reset = [this](Node3D& node) {
    break_trails_for(scene_tree_, node);
    reset_spring_bones_for(scene_tree_, node);
  };
  // Step 10: UI input hooks and Master data.
  register_ui_input_hooks();
  master_data_.attach_vm(&script_vm_);
  // Step 11: localisation.
  locale_registry_.initialize(read_locale_block(resolve_project_path("project.json")),
                              option_value(argc_, argv_, "--locale"));
  // Published in every run: Engine.locale reads "" while the registry is disabled.
  // The UI's data-l10n-id texts read it from here on, document loads included.
  set_ui_locale_registry(&locale_registry_);
  bind_locale_registry(&engine_locale_);
  if (locale_registry_.enabled()) bind_luau(locale_registry_, &script_vm_);
  // Step 12: the save bootstrap.
  if (!initialize_save()) return 1;
  // Step 13: script globals and the Save module.
  set_reduced_motion_query(&prefers_reduced_motion);
  register_script_globals(script_vm_, &scene_loader_, &scene_tree_, engine_window_.get());
  script_globals_registered_ = true;
  if (save_system_) save_script_layer_->attach(*save_system_);
  // Steps 14 to 18: tool runs that end before the scene.
  if (auto status = run_tool_steps()) return *status;
  // Step 19: the run's mode.
  if (auto status = set_up_mode()) return *status;
  // Step 20: the start-up scene; navmesh-bake and validate runs end here.
  if (auto status = load_startup_scene()) return *status;
  // Step 21: callbacks and ports.
  if (auto status = install_callbacks_and_ports()) return *status;
  // Step 22: the main loop.
  return window_host_.run([this](float dt) { tick(dt); }, [this] { return on_exit(); });
}

int32_t Application::on_exit() {
  // A run that never loaded or started a save has nothing of its own to
  // write; saving would only be refused (the file on disk is kept either way).
  if (save_system_ && save_system_->loaded()) save_system_->save();
  active_audio_server = nullptr;
  audio_.shutdown();
  if (window_host_.device_lost()) return 1;
  if (bake_gi && probe_bake_exit != 0) return 1;
  return 0;
}

}  // namespace game

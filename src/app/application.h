#pragma once
// game::Application: the engine's spine. One is made by the program entry,
// handed the command line and the start-up record, and initialize() brings
// every subsystem up in a fixed order, carries out the tool runs that end
// before the game, loads the start-up scene and runs the window host's main
// loop. The destructor takes the subsystems down in reverse order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/gi_bake_command.h"
#include "app/studio/studio_link.h"
#include "app/window/window_host.h"
#include "audio/audio_server.h"
#include "core/app_config.h"
#include "editor/editor_event_hook.h"
#include "editor/editor_session.h"
#include "loader/scene_loader.h"
#include "renderer/rendering_config.h"
#include "save/save_manifest.h"
#include "scene/scene_tree.h"
#include "script/host/master_data.h"
#include "script/host/script_vm.h"
#include "script/l10n/l10n_module.h"
#include "text/l10n/locale_registry.h"
#include "tools/validate_capture.h"

union SDL_Event;

namespace game {

namespace save {
class SaveSystem;
}
namespace script_save {
class LuaSaveScriptLayer;
}
class WindowHostEngineWindow;


class Application {
 public:
  Application(int argc, char** argv, AppConfig&& config, RenderingConfig rendering = {});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Everything from the window to the end of the main loop; the exit status.
  // Called once.
  int32_t initialize();

  // One frame (the update callable of the main loop).
  void tick(float dt);
  // True when the event was consumed (the window host then skips its quit
  // checks for it).
  bool handle_sdl_event(const SDL_Event& event);
  // The exit callable: saves, stops audio, decides the exit status.
  int32_t on_exit();

  // Synthetic input from the studio link; positions are window points.
  void inject_mouse_motion(float x, float y, float dx, float dy);
  void inject_mouse_button(float x, float y, bool down, uint8_t button);
  void inject_mouse_wheel(float x, float y, float wheel_x, float wheel_y);
  // False for a key name SDL does not know (nothing is dispatched).
  bool inject_key(const std::string& key_name, bool down);

  // Fills the four synthetic-input hooks (start-up does this before the loop).
  void install_input_hooks();

  // Studio-link step of the tick: state changes, then every pending message.
  void process_studio_link();
  // One studio-link message (compact JSON text or any text; bad input is
  // answered with an error reply, never thrown).
  void handle_studio_link_message(const std::string& text);
  void handle_studio_link_message(const nlohmann::json& message);
  // After a frame is drawn: its pixels into the open frame surface.
  void publish_studio_frame();

  // ---- run state, set by the program entry before initialize() ------------
  bool validate = false;
  bool save_check_fixtures = false;
  bool bake_navmesh_run = false;
  bool bake_navmesh_check = false;
  bool bake_gi = false;
  GiBakeTool probe_bake;
  int32_t probe_bake_exit = -1;  // -1 while the run goes on, then 0 or 1
  bool all_scenes = false;
  std::string save_dir;
  std::string dump_script_globals_path;
  std::string dump_typed_defs_path;
  std::string engine_defs_path;
  std::string engine_defs_error;
  // The diagnostics a --validate run's log capture collects, in the order
  // they were logged (installed by the program entry before initialize()).
  ValidateLogCapture validate_capture;
  bool editor_mode = false;
  bool editor_hidden = false;

  // ---- access for the program entry, tools and tests -----------------------
  WindowHost& window_host() { return window_host_; }
  SceneTree& scene_tree() { return scene_tree_; }
  SceneLoader& scene_loader() { return scene_loader_; }
  ScriptVM& script_vm() { return script_vm_; }
  AudioServer& audio() { return audio_; }
  StudioLinkState& studio_link() { return studio_link_; }
  const std::string& startup_scene() const { return startup_scene_; }
  save::SaveSystem* save_system() const { return save_system_.get(); }
  EditorSession& editor_session() { return editor_session_; }
  bool gamepads_started() const { return gamepads_started_; }

 private:
  // A tool run that ends without drawing a frame (validate, the dumps, the
  // save fixture check).
  bool draws_nothing() const;
  bool initialize_window();
  void initialize_services();
  bool initialize_scripts();
  void wire_scene_loader();
  bool initialize_save();
  std::optional<int32_t> run_tool_steps();
  std::optional<int32_t> set_up_mode();
  std::optional<int32_t> load_startup_scene();
  int32_t run_validate_branch();
  std::optional<int32_t> install_callbacks_and_ports();
  void send_link_error(const std::string& message);
  void handle_link_input(const nlohmann::json& message);
  // The link opened by a hello, or closed with its connection.
  void set_link_open(bool open);

  int argc_;
  char** argv_;
  AppConfig config_;
  WindowHost window_host_;
  std::string startup_scene_;
  bool offline_audio_ = false;
  AudioServer audio_;
  // The project's locales; disabled when project.json has no usable locale
  // block. Script closures (Text, L10n, Engine.locale) hold its address and
  // ExitTree hooks may call them while the tree is cleared, so it is declared
  // before the VM and the tree and goes after both.
  LocaleRegistry locale_registry_;
  RegistryEngineLocale engine_locale_{locale_registry_};
  ScriptVM script_vm_;
  SceneTree scene_tree_;
  // Owns the asset loader and its job pool; draws through the window host's renderer.
  SceneLoader scene_loader_;
  MasterData master_data_;
  // What scripts reach of the window host (the Engine window group).
  std::unique_ptr<WindowHostEngineWindow> engine_window_;
  // The Save module's side of the save bootstrap, on the VM's state.
  std::unique_ptr<script_save::LuaSaveScriptLayer> save_script_layer_;
  std::unique_ptr<save::SaveSystem> save_system_;
  std::vector<save::SaveSectionInfo> save_sections_;  // the save system's companion: its section list
  bool startup_scene_loaded_ = false;
  std::function<void(float, float, bool, uint8_t)> inject_mouse_button_;
  std::function<void(float, float, float, float)> inject_mouse_motion_;
  std::function<void(float, float, float, float)> inject_mouse_wheel_;
  std::function<bool(const std::string&, bool)> inject_key_;
  int32_t agent_port_ = 0;
  int32_t studio_link_port_ = 0;
  StudioLinkState studio_link_;
  std::vector<uint8_t> studio_frame_pixels_;  // the read-back buffer, kept between frames
  bool studio_link_exit_logged_ = false;
  bool studio_frame_error_logged_ = false;
  // Built always, used only with --editor; the scene tree and the context
  // hold plain pointers to the session.
  EditorSession editor_session_;
  EditorLinkContext editor_context_;

  bool gamepads_started_ = false;
  bool script_host_installed_ = false;
  bool script_globals_registered_ = false;
  // Game time of the previous tick, for the renderer's frame delta.
  double previous_game_time_ = 0.0;
};

// The window host of the running Application (post-parameter hooks and
// script bindings reach it here); null outside initialize()'s lifetime.
WindowHost* active_window_host();

}  // namespace game

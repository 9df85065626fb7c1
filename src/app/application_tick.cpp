// One frame of the Application, the SDL event handler and the synthetic
// input of the studio link.
#include <SDL.h>

#include <cmath>

#include "app/application.h"
#include "app/termination.h"
#include "core/input/input_events.h"
#include "save/save_system.h"
#include "script/api/modules/input_module.h"
#include "script/api/modules/ui_layers_module.h"
#include "script/save/save_module.h"
#include "script/save/state_binding.h"
#include "ui/ui_field_keys.h"
#include "ui/layers/ui_layers.h"
#include "ui/ui_node.h"

namespace game {
namespace {

bool is_mouse_event(uint32_t type) {
  return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP ||
         type == SDL_MOUSEWHEEL;
}

// SDL2 events carry whole window points; injected positions are rounded once
// here, and SDL2 stamps them in milliseconds (input_event_hook turns that
// into nanoseconds as for real events).
int32_t to_point(float v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::nearbyint(static_cast<double>(v));
  if (r > 2147483647.0) return INT32_MAX;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

SDL_Event blank_event(uint32_t type) {
  SDL_Event event;
  SDL_zero(event);
  event.type = type;
  event.common.timestamp = SDL_GetTicks();
  return event;
}

}  // namespace

void Application::tick(float dt) {
  note_frame_for_termination();
  SDLGpuRenderer& renderer = window_host_.renderer();
  // 1. Probe bake: the last frame once the bake reports completion.
  if (bake_gi && probe_bake_exit < 0) {
    if (bake_probes_command(probe_bake, renderer, probe_bake_exit)) window_host_.stop();
  }
  // 2. The editor measures rays and the gizmo against canvas layer 0.
  if (editor_mode) {
    const Vec2 size = renderer.layer_logical_size(0);
    editor_session_.viewport_width = size.x;
    editor_session_.viewport_height = size.y;
  }
  // 3. Studio-link messages.
  if (studio_link_port_ > 0) process_studio_link();
  // 4. The editor's outgoing messages: sent while a studio client is
  //    connected, dropped otherwise.
  if (editor_mode) {
    editor_session_.studio_connected = studio_link_.connected;
    for (const nlohmann::json& message : editor_session_.take_outgoing()) {
      if (studio_link_.connected) studio_link_send(studio_link_, message);
    }
  }
  // 5. Audio.
  audio_.update(dt);
  // 6, 7. Scene changes at the frame boundary, then asset finalisation.
  scene_loader_.change_scene();
  scene_loader_.pump();
  // 8. The tree sees the design size of canvas layer 0.
  scene_tree_.set_viewport_size_2d(renderer.layer_logical_size(0));
  // 9. The tree and the UI animations, unless paused.
  if (!scene_tree_.paused()) {
    scene_tree_.update(dt);
    tick_ui_animations(&scene_tree_, dt);
  }
  // 10 to 12. World streaming, locale changes, state bindings.
  scene_loader_.update_world_streaming();
  // Several switches in one frame give one refresh and one callback pass:
  // the UI first, then the scripts, both seeing the last locale.
  if (locale_registry_.take_locale_changed()) {
    if (Node* root = scene_tree_.root()) UINode::apply_l10n(*root);
    locale_registry_.dispatch_locale_changed(script_vm_.state());
  }
  script_save::StateBinding::dispatch_changes(script_vm_.state());
  // 13. Auto-save.
  if (save_system_) save_system_->tick(dt);
  // 14. Shader time follows the tree's game time; it never runs backwards.
  const double total = scene_tree_.elapsed_time();
  const double delta = total < previous_game_time_ ? total : total - previous_game_time_;
  renderer.set_frame_time(total, delta);
  previous_game_time_ = total;
  // 15. Draw and present.
  if (window_host_.gpu_device() != nullptr) scene_tree_.render(renderer);
  // 16. The studio sees the frame just presented.
  if (studio_link_port_ > 0) publish_studio_frame();
}

bool Application::handle_sdl_event(const SDL_Event& event) {
  // In editor mode the editor takes every event and nothing else sees it.
  if (editor_mode) return editor_event_hook(event, editor_context_);
  if (is_mouse_event(event.type)) script_input_clear_mouse();
  // A key a focused text field types or edits with is the field's alone:
  // the game's input actions never see it (the UI keeps it from the scene).
  const bool field_key = focused_text_field_takes_key(scene_tree_.root(), event);
  if (!field_key && input_event_hook(event)) return true;
  if (!is_passed_event(event)) return false;
  if (handle_modal_escape_key(scene_tree_, event)) return true;
  scene_tree_.dispatch_input(event);
  // Leaving for the background may be the last chance to write the save.
  if (event.type == SDL_APP_DIDENTERBACKGROUND) script_save::force_save_from_registry(script_vm_.state());
  return false;
}

void Application::inject_mouse_motion(float x, float y, float dx, float dy) {
  script_input_set_mouse(x, y);
  window_host_.note_mouse_position(Vec2{x, y});
  SDL_Event event = blank_event(SDL_MOUSEMOTION);
  event.motion.x = to_point(x);
  event.motion.y = to_point(y);
  event.motion.xrel = to_point(dx);
  event.motion.yrel = to_point(dy);
  input_event_hook(event);
  scene_tree_.dispatch_input(event);
}

void Application::inject_mouse_button(float x, float y, bool down, uint8_t button) {
  SDL_Event event = blank_event(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
  event.button.button = button;
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = to_point(x);
  event.button.y = to_point(y);
  input_event_hook(event);
  scene_tree_.dispatch_input(event);
}

void Application::inject_mouse_wheel(float x, float y, float wheel_x, float wheel_y) {
  SDL_Event event = blank_event(SDL_MOUSEWHEEL);
  event.wheel.x = to_point(wheel_x);
  event.wheel.y = to_point(wheel_y);
  event.wheel.preciseX = std::isfinite(wheel_x) ? wheel_x : 0.0f;
  event.wheel.preciseY = std::isfinite(wheel_y) ? wheel_y : 0.0f;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouseX = to_point(x);
  event.wheel.mouseY = to_point(y);
  // Only the scene sees injected wheels; Input keeps no wheel state.
  scene_tree_.dispatch_input(event);
}

bool Application::inject_key(const std::string& key_name, bool down) {
  const SDL_Keycode key = SDL_GetKeyFromName(key_name.c_str());
  if (key == SDLK_UNKNOWN) return false;
  SDL_Scancode scancode = SDL_GetScancodeFromKey(key);
  // The key map is filled by SDL's video start; before it (and for names of
  // keys the current layout lacks) the name still names the physical key.
  if (scancode == SDL_SCANCODE_UNKNOWN) scancode = SDL_GetScancodeFromName(key_name.c_str());
  SDL_Event event = blank_event(down ? SDL_KEYDOWN : SDL_KEYUP);
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = key;
  // SDL2 does not say which modifiers produce a key: none are claimed.
  event.key.keysym.mod = KMOD_NONE;
  const bool field_key = focused_text_field_takes_key(scene_tree_.root(), event);
  if (!field_key && input_event_hook(event)) return true;
  if (handle_modal_escape_key(scene_tree_, event)) return true;
  scene_tree_.dispatch_input(event);
  if (!field_key) script_input_set_key(static_cast<int>(scancode), down);
  return true;
}

}  // namespace game

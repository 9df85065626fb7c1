/*
 * Feeds SDL events into the shared Input state and switches the mouse mode through a replaceable
 * pair of calls. input_event_hook routes an event by its type to a setter; key events go through
 * two helpers that can swallow Escape, and pad ids are turned into player slots on the way.
 * apply_mouse_mode keeps SDL, the stored mode and the listener in step. The window, listener,
 * backend and Escape flag live in one static record, and the window must be set before a mode can
 * be applied.
 */
#include "core/input/input_events.h"

#include <SDL.h>

#include "core/input/gamepads.h"
#include "core/input/input_window.h"
#include "platform/log.h"

namespace game {
namespace {

constexpr int kEscapeScancode = SDL_SCANCODE_ESCAPE;  // 41

bool sdl_set_relative(SDL_Window*, bool enabled, std::string& error) {
  // SDL2's relative mode applies to the window with keyboard focus, which is
  // the main window: the engine has only one.
  if (SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void sdl_show_cursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

constexpr MouseModeBackend kSdlBackend{&sdl_set_relative, &sdl_show_cursor};

// The window and the backend are borrowed pointers, so both have to stay valid for as long as they
// are set here.
struct EventState {
  SDL_Window* window = nullptr;
  bool escape_swallowed = false;
  MouseModeListener listener = nullptr;
  const MouseModeBackend* backend = &kSdlBackend;
};

EventState& state() {
  static EventState s;
  return s;
}

bool take_key_down(const SDL_KeyboardEvent& key) {
  Input& input = Input::instance();
  const int scancode = static_cast<int>(key.keysym.scancode);
  // Repeats of a swallowed Escape go with it: recorded, they would press a
  // key whose key-up is swallowed, and Escape would stay held.
  if (scancode == kEscapeScancode && key.repeat != 0 && state().escape_swallowed) return true;
  // Only a fresh press releases the mouse. An Escape already held when the mouse is captured
  // arrives as repeats and leaves the capture alone.
  if (scancode == kEscapeScancode && key.repeat == 0 && input.mouse_mode() == MouseMode::Captured) {
    std::string ignored;
    apply_mouse_mode(MouseMode::Visible, ignored, MouseModeReason::Escape);
    state().escape_swallowed = true;
    platform::log_info("[input] Escape released the captured mouse (mouse mode -> visible)");
    return true;
  }
  input.set_key(scancode, true);
  return false;
}

// Input never saw the swallowed press, so it must not see the matching release either. Clearing
// the flag here lets the next Escape be handled afresh.
bool take_key_up(const SDL_KeyboardEvent& key) {
  const int scancode = static_cast<int>(key.keysym.scancode);
  if (state().escape_swallowed && scancode == kEscapeScancode) {
    state().escape_swallowed = false;
    return true;
  }
  Input::instance().set_key(scancode, false);
  return false;
}

}  // namespace

void set_input_window(SDL_Window* window) { state().window = window; }
SDL_Window* input_window() { return state().window; }

bool input_event_hook(const SDL_Event& event) {
  Input& input = Input::instance();
  switch (event.type) {
    case SDL_KEYDOWN:
      return take_key_down(event.key);
    case SDL_KEYUP:
      return take_key_up(event.key);
    case SDL_MOUSEMOTION:
      // SDL2 reports whole pixels; the engine's motion is float from here on.
      input.add_mouse_motion(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      input.set_mouse_button(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      return false;
    // The pad's instance id is first turned into a player slot. A raw value of 32767 becomes
    // exactly 1.0, and 16384 about 0.5.
    case SDL_CONTROLLERAXISMOTION: {
      const int player = input.player_of_gamepad(static_cast<uint32_t>(event.caxis.which));
      input.set_gamepad_axis(player, gamepad_axis_from_sdl(event.caxis.axis),
                             static_cast<float>(event.caxis.value) / 32767.0f);
      return false;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int player = input.player_of_gamepad(static_cast<uint32_t>(event.cbutton.which));
      input.set_gamepad_button(player, gamepad_button_from_sdl(event.cbutton.button),
                               event.type == SDL_CONTROLLERBUTTONDOWN);
      return false;
    }
    // In SDL2 the "which" field is a device index when a pad is added but an instance id when it
    // is removed, so the two calls take different kinds of number.
    case SDL_CONTROLLERDEVICEADDED:
      open_gamepad(event.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      on_gamepad_disconnected(static_cast<uint32_t>(event.cdevice.which));
      return false;
    default:
      return false;
  }
}

uint64_t event_time_ns(const SDL_Event& event) {
  // The product is formed in 64 bits: 5000 ms gives 5,000,000,000 ns, which 32 bits could not
  // hold.
  return static_cast<uint64_t>(event.common.timestamp) * 1000000ull;
}

bool is_passed_event(const SDL_Event& event) {
  const uint32_t type = event.type;
  // These two types lie inside the range refused below, so they have to be let through first.
  if (type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP) return true;
  return type < 0x600 || type > 0x6FF;
}

bool apply_mouse_mode(MouseMode mode, std::string& error, MouseModeReason reason) {
  EventState& s = state();
  if (!s.window) {
    error = "no window (web --headless has no mouse)";
    return false;
  }
  std::string sdl_error;
  // Relative mode is switched first because it is the step that can fail: returning here leaves
  // the cursor, the stored mode and the listener untouched.
  if (!s.backend->set_relative(s.window, mode == MouseMode::Captured, sdl_error)) {
    error = "SDL_SetWindowRelativeMouseMode failed: " + sdl_error;
    return false;
  }
  if (mode == MouseMode::Hidden) {
    s.backend->show_cursor(false);
  } else {
    s.backend->show_cursor(true);
  }
  Input& input = Input::instance();
  const MouseMode previous = input.mouse_mode();
  // Stored before the listener runs, so a listener that asks Input for the mode gets the new one.
  // Applying the current mode again repeats the SDL calls but notifies nobody.
  input.store_mouse_mode(mode);
  if (mode != previous && s.listener) s.listener(static_cast<uint8_t>(mode), static_cast<uint8_t>(reason));
  return true;
}

// The match is exact and case-sensitive; on false, mode keeps the value it had.
bool parse_mouse_mode(std::string_view text, MouseMode& mode) {
  if (text == "visible") {
    mode = MouseMode::Visible;
  } else if (text == "hidden") {
    mode = MouseMode::Hidden;
  } else if (text == "captured") {
    mode = MouseMode::Captured;
  } else {
    return false;
  }
  return true;
}

// Takes the raw byte that the listener receives. The numbers follow MouseMode, and a value outside
// it reads as "visible".
const char* mouse_mode_name(uint8_t mode) {
  switch (mode) {
    case 1: return "hidden";
    case 2: return "captured";
    default: return "visible";
  }
}

const char* mouse_mode_reason_name(uint8_t reason) {
  switch (reason) {
    case 1: return "agent";
    case 2: return "escape";
    case 3: return "pointer_lock_lost";
    case 4: return "reset";
    default: return "script";
  }
}

void set_mouse_mode_listener(MouseModeListener listener) { state().listener = listener; }

void set_mouse_mode_backend(const MouseModeBackend* backend) { state().backend = backend ? backend : &kSdlBackend; }

// The window and the backend stay installed, so a mode can still be applied afterwards.
void reset_input_event_state() {
  state().escape_swallowed = false;
  state().listener = nullptr;
}

}  // namespace game

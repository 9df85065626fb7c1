#pragma once
// Where SDL events enter Input, and the mouse mode (visible, hidden,
// captured) with its SDL calls.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/input/input.h"

union SDL_Event;
struct SDL_Window;

namespace game {

// Feeds one SDL event into Input::instance(). True means the event was
// consumed (the Escape that released a captured mouse, and its key-up) and
// must not be passed on.
bool input_event_hook(const SDL_Event& event);

// The filter after the hook declined an event: joystick and controller
// events stop here, except controller button down / up.
bool is_passed_event(const SDL_Event& event);

// SDL2 stamps events in milliseconds; the engine's event times are
// nanoseconds since SDL's start, converted here once.
uint64_t event_time_ns(const SDL_Event& event);

// Applies a mouse mode to the main window. On failure answers false with
// the reason in `error` and changes nothing.
bool apply_mouse_mode(MouseMode mode, std::string& error, MouseModeReason reason);

bool parse_mouse_mode(std::string_view text, MouseMode& mode);
const char* mouse_mode_name(uint8_t mode);
const char* mouse_mode_reason_name(uint8_t reason);

// Hears every change of the mouse mode (new mode, reason); null removes it.
using MouseModeListener = void (*)(uint8_t mode, uint8_t reason);
void set_mouse_mode_listener(MouseModeListener listener);

// The SDL side of the mouse mode. Tests install a recording double; null
// restores SDL's calls.
struct MouseModeBackend {
  // Answers false with SDL's error text on failure.
  bool (*set_relative)(SDL_Window* window, bool enabled, std::string& error);
  void (*show_cursor)(bool shown);
};
void set_mouse_mode_backend(const MouseModeBackend* backend);

// Forgets the Escape-swallow flag and the listener (tests, project reload).
void reset_input_event_state();

}  // namespace game

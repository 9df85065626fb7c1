#pragma once
// Small services of the window host that need no WindowHost object: engine
// resource paths, the reduced-motion preference, SDL's default log levels and
// UI text input.
#include <optional>
#include <string>

#include "renderer/render_types.h"

struct SDL_Window;

namespace game {

// The engine resource root (base_root) followed by `relative`; SDL's base
// path when that root is empty. The shader folder is engine_resource_path("shaders/").
std::string engine_resource_path(const std::string& relative);

// TAVRIC_PREFERS_REDUCED_MOTION, ASCII case-insensitive: "reduce", "1",
// "true" -> true; "no-preference", "0", "false" -> false; anything else
// (the empty text too) or unset -> nullopt.
std::optional<bool> read_reduced_motion_env();
// The variable's value when set, else false (no OS setting is consulted).
bool prefers_reduced_motion();

// Unless SDL_LOGGING is set: every SDL log category shows warnings and up,
// and categories that were already more talkative keep their level. False
// (nothing changed) when SDL_LOGGING is set.
bool set_default_log_priorities();

// UI text fields: start and stop SDL text input, place the IME candidate
// window. Each does nothing without a window.
void start_text_input(SDL_Window* window);
void stop_text_input(SDL_Window* window);
void set_text_input_area(SDL_Window* window, const Rect2& rect);

}  // namespace game

#pragma once
// Gamepads through SDL2's game-controller API: each pad SDL announces is
// opened, given a player slot of Input, fed into it, and released when it
// goes away. Engine button and axis ids keep their own numbering (0..25 and
// 0..5); SDL2's controller buttons and axes are mapped onto them here.
#include <cstdint>
#include <string_view>

struct SDL_Window;

namespace game {

// Stores the main window (shared with the mouse mode) and starts SDL's
// game-controller subsystem. A null window means the run has no gamepads.
// SDL then announces the pads already plugged in as added events.
void init_gamepads(SDL_Window* window);

// For SDL's controller-added event, whose `which` is the device index.
void open_gamepad(int device_index);
// For SDL's controller-removed event, whose `which` is the instance id.
void on_gamepad_disconnected(uint32_t instance_id);

// Empties the slots of every open pad and closes their handles. SDL_Quit
// closes controllers behind our back, so the application calls this first.
void shutdown_gamepads();

bool is_gamepad_open(uint32_t instance_id);
// Rumble on the open pad with this id; false without one or when SDL refuses.
// Intensities 0 stop the rumble.
bool rumble_gamepad(uint32_t instance_id, uint16_t low_frequency, uint16_t high_frequency, uint32_t duration_ms);

// The duration a rumble of `seconds` asks SDL for: milliseconds rounded
// half away from zero; the largest 32-bit value (until stopped) for 0, a
// negative value or NaN.
uint32_t rumble_duration_ms(float seconds);

// SDL2 controller button / axis number -> engine id; -1 when it has none.
int gamepad_button_from_sdl(int sdl_button);
int gamepad_axis_from_sdl(int sdl_axis);

// One JSON warning line {"code","fix","message"} in the input log category.
void report_input_warning(std::string_view code, std::string_view message, std::string_view fix);

}  // namespace game

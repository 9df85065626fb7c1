#include "core/input/gamepads.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "core/input/input.h"
#include "core/input/input_window.h"
#include "core/json_line.h"
#include "platform/log.h"

namespace game {
namespace {

// SDL2's controller buttons in their order, as engine ids (the SDL3 gamepad
// numbering). SDL2's paddles 1..4 are the Elite's P1, P3, P2, P4: right and
// left upper, then right and left lower, which is the engine's order 16..19.
// SDL2 has no misc2..misc6 (21..25); those ids never arrive from a device.
constexpr std::array<int, SDL_CONTROLLER_BUTTON_MAX> kButtonIds{
    0,   // A -> south
    1,   // B -> east
    2,   // X -> west
    3,   // Y -> north
    4,   // back
    5,   // guide
    6,   // start
    7,   // left_stick
    8,   // right_stick
    9,   // left_shoulder
    10,  // right_shoulder
    11,  // dpad_up
    12,  // dpad_down
    13,  // dpad_left
    14,  // dpad_right
    15,  // misc1
    16,  // paddle1 -> right_paddle1
    17,  // paddle2 -> left_paddle1
    18,  // paddle3 -> right_paddle2
    19,  // paddle4 -> left_paddle2
    20,  // touchpad
};

// left_x, left_y, right_x, right_y, left_trigger, right_trigger: same order.
constexpr std::array<int, SDL_CONTROLLER_AXIS_MAX> kAxisIds{0, 1, 2, 3, 4, 5};

// Open pads by joystick instance id; an entry exists exactly while open.
std::unordered_map<uint32_t, SDL_GameController*>& open_gamepads() {
  static std::unordered_map<uint32_t, SDL_GameController*> pads;
  return pads;
}

void close_handle(SDL_GameController* handle) {
  if (handle) SDL_GameControllerClose(handle);
}

}  // namespace

int gamepad_button_from_sdl(int sdl_button) {
  if (sdl_button < 0 || sdl_button >= SDL_CONTROLLER_BUTTON_MAX) return -1;
  return kButtonIds[static_cast<size_t>(sdl_button)];
}

int gamepad_axis_from_sdl(int sdl_axis) {
  if (sdl_axis < 0 || sdl_axis >= SDL_CONTROLLER_AXIS_MAX) return -1;
  return kAxisIds[static_cast<size_t>(sdl_axis)];
}

void report_input_warning(std::string_view code, std::string_view message, std::string_view fix) {
  const std::string line = JsonLine().str("code", code).str("message", message).str("fix", fix).build();
  platform::log(platform::LogCategory::Input, platform::LogPriority::Warning, "%s", line.c_str());
}

void init_gamepads(SDL_Window* window) {
  set_input_window(window);
  if (!window) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    report_input_warning("input.gamepad.init_failed",
                         std::string("SDL_InitSubSystem(GAMEPAD) failed: ") + SDL_GetError(),
                         "gamepads are unavailable this run; keyboard / mouse and agent-attach virtual pads still work");
  }
}

void open_gamepad(int device_index) {
  // SDL2's added event names a device index; the pad is known by its
  // instance id from here on.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id >= 0 && open_gamepads().count(static_cast<uint32_t>(id))) return;
  SDL_GameController* handle = SDL_GameControllerOpen(device_index);
  if (!handle) {
    report_input_warning("input.gamepad.open_failed", std::string("SDL_OpenGamepad failed: ") + SDL_GetError(),
                         "the pad stays unusable until it is reconnected");
    return;
  }
  const uint32_t instance_id =
      static_cast<uint32_t>(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle)));
  if (open_gamepads().count(instance_id)) {
    // Opened twice through another index: SDL counts references, so give ours back.
    SDL_GameControllerClose(handle);
    return;
  }
  const char* sdl_name = SDL_GameControllerName(handle);
  const std::string name = sdl_name && *sdl_name ? sdl_name : "gamepad";
  const int slot = Input::instance().assign_gamepad_slot(instance_id, name);
  if (slot < 0) {
    report_input_warning("input.gamepad.slots_full",
                         "a gamepad connected but all " + std::to_string(kGamepadPlayerSlots) +
                             " player slots are taken",
                         "disconnect a pad (agent: disconnect-gamepad for a virtual one)");
    SDL_GameControllerClose(handle);
    return;
  }
  open_gamepads()[instance_id] = handle;
  SDL_GameControllerSetPlayerIndex(handle, slot);
  platform::log_info("[input] gamepad connected: player %d \"%s\"", slot, name.c_str());
}

void on_gamepad_disconnected(uint32_t instance_id) {
  Input& input = Input::instance();
  const int slot = input.player_of_gamepad(instance_id);
  if (slot >= 0) {
    input.clear_gamepad(slot);
    platform::log_info("[input] gamepad disconnected: player %d", slot);
  }
  auto& pads = open_gamepads();
  if (auto it = pads.find(instance_id); it != pads.end()) {
    close_handle(it->second);
    pads.erase(it);
  }
}

void shutdown_gamepads() {
  Input& input = Input::instance();
  for (auto& [id, handle] : open_gamepads()) {
    const int slot = input.player_of_gamepad(id);
    if (slot >= 0) input.clear_gamepad(slot);
    close_handle(handle);
  }
  open_gamepads().clear();
}

bool is_gamepad_open(uint32_t instance_id) { return open_gamepads().count(instance_id) != 0; }

uint32_t rumble_duration_ms(float seconds) {
  constexpr uint32_t kForever = std::numeric_limits<uint32_t>::max();
  if (!(seconds > 0.0f)) return kForever;
  const double ms = std::round(static_cast<double>(seconds) * 1000.0);
  // A duration past the 32-bit range would wrap to a short one: it means "until stopped".
  if (ms >= static_cast<double>(kForever)) return kForever;
  return static_cast<uint32_t>(ms);
}

bool rumble_gamepad(uint32_t instance_id, uint16_t low_frequency, uint16_t high_frequency, uint32_t duration_ms) {
  const auto it = open_gamepads().find(instance_id);
  if (it == open_gamepads().end()) return false;
  return SDL_GameControllerRumble(it->second, low_frequency, high_frequency, duration_ms) == 0;
}

}  // namespace game

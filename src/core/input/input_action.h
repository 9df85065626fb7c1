#pragma once
// The input actions of a project: a named action bound to keys, mouse
// buttons, gamepad buttons or one direction of a gamepad axis.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

enum class InputBindingKind : uint8_t { Key = 0, MouseButton = 1, GamepadButton = 2, GamepadAxis = 3 };

struct InputBinding {
  InputBindingKind kind = InputBindingKind::Key;
  // key: SDL scancode; mouse_button: 1..5; gamepad_button: engine button id
  // 0..25; gamepad_axis: engine axis id 0..5.
  int32_t code = 0;
  // gamepad_axis: -1 negative, +1 positive; 0 for the other kinds.
  int32_t direction = 0;
  // -1 listens to every connected pad, else the player slot 0..7.
  int32_t player = -1;
};

inline constexpr float kDefaultActionDeadzone = 0.2f;

struct InputAction {
  std::string name;
  float deadzone = kDefaultActionDeadzone;
  std::vector<InputBinding> events;
};

}  // namespace game

#pragma once
// The process-wide input state: keys, mouse buttons, gamepad slots and the
// installed actions derived from them. Edges are stamped twice, per rendered
// frame and per fixed physics tick, so per-frame code and fixed-step code
// each see every press exactly once. Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/input/input_action.h"
#include "core/input/input_names.h"

namespace game {

enum class MouseMode : uint8_t { Visible = 0, Hidden = 1, Captured = 2 };

// Why the mouse mode changed, as the mode listener hears it.
enum class MouseModeReason : uint8_t { Script = 0, Agent = 1, Escape = 2, PointerLockLost = 3, Reset = 4 };

struct GamepadSlot {
  bool connected = false;
  // Not an SDL device: vibration only goes into the record.
  bool is_virtual = false;
  uint32_t instance_id = 0;
  std::string name;
  std::array<bool, kGamepadButtonCount> buttons{};
  // Sticks in [-1, 1] (up and left negative), triggers in [0, 1].
  std::array<float, kGamepadAxisCount> axes{};
  // The last vibration request (weak = high-frequency motor).
  float vibration_weak = 0.0f;
  float vibration_strong = 0.0f;
  float vibration_seconds = 0.0f;
  int32_t vibration_requests = 0;
};

struct ActionState {
  bool pressed = false;
  float strength = 0.0f;      // deadzone applied
  float raw_strength = 0.0f;  // no deadzone
  int64_t press_frame = -1;
  int64_t release_frame = -1;
  // The physics tick an edge belongs to: the first tick begun after it.
  int64_t press_tick = -1;
  int64_t release_tick = -1;
};

struct BindingValue {
  bool pressed = false;
  float strength = 0.0f;
  float raw = 0.0f;
};

struct InputVector {
  float x = 0.0f;
  float y = 0.0f;
};

inline constexpr int kKeyStates = 512;  // SDL scancodes 1..511
inline constexpr int kMouseButtonStates = 8;  // SDL buttons 1..5

class Input {
 public:
  static Input& instance();

  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Installs the action map. Controls already held count at once, but
  // produce no just-pressed edge.
  void set_actions(std::vector<InputAction> map);
  // Index of the action with exactly this name, -1 when none.
  int find_action(std::string_view name) const;
  std::vector<std::string> action_names() const;
  // Null for an index outside the map.
  const ActionState* action_state(int index) const;

  // Every query tolerates any index: a bad one answers false or 0.
  bool is_action_pressed(int index) const;
  // Inside a physics tick: the edge belongs to this tick; outside: to this frame.
  bool is_action_just_pressed(int index) const;
  bool is_action_just_released(int index) const;
  float action_strength(int index) const;
  float get_axis(int negative, int positive) const;
  // A negative deadzone means the mean of the four actions' deadzones.
  InputVector get_vector(int negative_x, int positive_x, int negative_y, int positive_y, float deadzone) const;

  void set_key(int scancode, bool down);
  bool key_down(int scancode) const;
  void set_mouse_button(int button, bool down);
  bool mouse_button_down(int button) const;
  // Relative motion, summed until end_frame; non-finite pairs are ignored.
  void add_mouse_motion(float dx, float dy);
  InputVector mouse_delta() const { return mouse_delta_; }

  void begin_physics_tick();
  void end_physics_tick();
  void end_frame();
  bool in_tick() const { return in_tick_; }

  MouseMode mouse_mode() const { return mouse_mode_; }
  // Stores the mode only; apply_mouse_mode (input_events.h) makes the SDL calls.
  void store_mouse_mode(MouseMode mode) { mouse_mode_ = mode; }

  // Gamepad slots. The slot of a pad stays put while it is connected.
  // Answers the slot now holding the pad, -1 when all are taken.
  int assign_gamepad_slot(uint32_t instance_id, std::string name);
  void clear_gamepad(int slot);
  int player_of_gamepad(uint32_t instance_id) const;
  const GamepadSlot* gamepad_slot(int player) const;
  std::vector<int> connected_gamepads() const;
  void set_gamepad_button(int player, int button, bool down);
  void set_gamepad_axis(int player, int axis, float value);
  // Records the request and starts the rumble on the pad's device; false
  // for an empty slot or when the device refuses.
  bool set_gamepad_vibration(int player, float weak, float strong, float seconds);
  void record_vibration(int player, float weak, float strong, float seconds);

  BindingValue evaluate_binding(const InputBinding& binding, float deadzone) const;
  // Recomputes every action from the devices; runs after each control change.
  void update_actions();
  // How many times the actions were recomputed (a change costs one, a
  // repeated value none).
  uint64_t recompute_count() const { return recompute_count_; }

  // Back to the state of a fresh process: no actions, nothing held, no pads.
  // SDL's pad handles stay open: shutdown_gamepads (gamepads.h) closes them.
  void reset();

 private:
  GamepadSlot* filled_slot(int player);

  std::vector<InputAction> actions_;
  std::vector<ActionState> states_;
  std::array<bool, kKeyStates> keys_{};
  std::array<bool, kMouseButtonStates> mouse_buttons_{};
  std::array<GamepadSlot, kGamepadPlayerSlots> gamepads_{};
  InputVector mouse_delta_{};
  MouseMode mouse_mode_ = MouseMode::Visible;
  uint64_t frame_counter_ = 0;
  uint64_t tick_counter_ = 0;
  bool in_tick_ = false;
  uint64_t recompute_count_ = 0;
};

}  // namespace game

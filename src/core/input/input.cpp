/*
 * Keeps the state of keys, mouse and gamepad slots and turns it into actions with a pressed flag,
 * a strength and press or release edges. A changed key, button or axis is stored and at once
 * triggers a recompute of every action, so queries only read stored results. Edges are stamps
 * compared with a counter: the tick counter inside a physics tick, the frame counter elsewhere.
 * The caller brackets each tick with begin_physics_tick and end_physics_tick, and calls end_frame
 * after the frame's readers are done.
 */
#include "core/input/input.h"

#include <algorithm>
#include <cmath>

#include "core/input/gamepads.h"

namespace game {
namespace {

bool valid_player(int player) { return player >= 0 && player < kGamepadPlayerSlots; }

// Clamped to [0, 1]; NaN counts as 0.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Reads one half of an axis as a magnitude. With direction -1, value -0.6 and deadzone 0.2, raw is
// 0.6 and strength (0.6 - 0.2) / 0.8 = 0.5; a value of 0.6 gives 0 for both. Raw is kept even
// below the deadzone, because get_vector applies its own.
BindingValue evaluate_axis(const InputBinding& b, float value, float deadzone) {
  const bool negative_side = b.direction < 0;
  const bool on_side = negative_side ? value < 0.0f : value >= 0.0f;
  const float m = on_side ? std::fabs(value) : 0.0f;
  BindingValue out;
  out.raw = m;
  // The second test keeps an axis at rest unpressed when the deadzone is 0.
  out.pressed = m >= deadzone && m > 0.0f;
  if (out.pressed) {
    // A deadzone of 1 would divide by zero, so a press there counts as full strength.
    out.strength = deadzone >= 1.0f ? 1.0f : std::clamp((m - deadzone) / (1.0f - deadzone), 0.0f, 1.0f);
  }
  return out;
}

uint16_t rumble_intensity(float v) { return static_cast<uint16_t>(std::lround(unit(v) * 65535.0f)); }

}  // namespace

Input& Input::instance() {
  static Input input;
  return input;
}

// Replaces the states together with the actions, since both vectors share one index. Indices from
// find_action and pointers from action_state do not carry over to the new map.
void Input::set_actions(std::vector<InputAction> map) {
  actions_ = std::move(map);
  states_.assign(actions_.size(), ActionState{});
  update_actions();
  // Controls held while the map arrives are pressed, but produce no edge.
  for (ActionState& s : states_) {
    // The counters start at 0 and only count up, so -1 never matches one.
    s.press_frame = s.release_frame = s.press_tick = s.release_tick = -1;
  }
}

int Input::find_action(std::string_view name) const {
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (actions_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> Input::action_names() const {
  std::vector<std::string> names;
  names.reserve(actions_.size());
  for (const InputAction& a : actions_) names.push_back(a.name);
  return names;
}

const ActionState* Input::action_state(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= states_.size()) return nullptr;
  return &states_[static_cast<size_t>(index)];
}

bool Input::is_action_pressed(int index) const {
  const ActionState* s = action_state(index);
  return s && s->pressed;
}

// True for the whole frame of the press, or for one tick when asked inside a tick. A tap that
// starts and ends within one frame reports both edges in it.
bool Input::is_action_just_pressed(int index) const {
  const ActionState* s = action_state(index);
  if (!s) return false;
  return in_tick_ ? s->press_tick == static_cast<int64_t>(tick_counter_)
                  : s->press_frame == static_cast<int64_t>(frame_counter_);
}

bool Input::is_action_just_released(int index) const {
  const ActionState* s = action_state(index);
  if (!s) return false;
  return in_tick_ ? s->release_tick == static_cast<int64_t>(tick_counter_)
                  : s->release_frame == static_cast<int64_t>(frame_counter_);
}

float Input::action_strength(int index) const {
  const ActionState* s = action_state(index);
  return s ? s->strength : 0.0f;
}

float Input::get_axis(int negative, int positive) const {
  return action_strength(positive) - action_strength(negative);
}

// Combines raw strengths, so the deadzone acts once on the stick's length and not on each action
// first. With x 0.6, y 0 and deadzone 0.2 the result is x 0.5; with x and y both 1 it is about
// 0.707 each.
InputVector Input::get_vector(int negative_x, int positive_x, int negative_y, int positive_y, float deadzone) const {
  auto raw = [this](int i) {
    const ActionState* s = action_state(i);
    return s ? s->raw_strength : 0.0f;
  };
  auto configured = [this](int i) {
    return i >= 0 && static_cast<size_t>(i) < actions_.size() ? actions_[static_cast<size_t>(i)].deadzone : 0.0f;
  };
  const float x = raw(positive_x) - raw(negative_x);
  const float y = raw(positive_y) - raw(negative_y);
  // A negative deadzone asks for the mean of the four actions' own; an invalid index adds 0 but
  // still counts in the division by 4.
  if (deadzone < 0.0f) {
    deadzone = (configured(negative_x) + configured(positive_x) + configured(negative_y) + configured(positive_y)) / 4.0f;
  }
  const float length = std::sqrt(x * x + y * y);
  // Also catches length 0 with deadzone 0, which would divide by zero below.
  if (length <= deadzone) return {};
  if (length > 1.0f) return {x / length, y / length};
  // Here deadzone < length <= 1, so the divisor is positive.
  const float scale = ((length - deadzone) / (1.0f - deadzone)) / length;
  return {x * scale, y * scale};
}

void Input::set_key(int scancode, bool down) {
  if (scancode < 1 || scancode >= kKeyStates) return;
  bool& slot = keys_[static_cast<size_t>(scancode)];
  // Repeated events for a held key stop here, without a recompute.
  if (slot == down) return;
  slot = down;
  update_actions();
}

bool Input::key_down(int scancode) const {
  return scancode >= 1 && scancode < kKeyStates && keys_[static_cast<size_t>(scancode)];
}

void Input::set_mouse_button(int button, bool down) {
  if (button < 1 || button > 5) return;
  bool& slot = mouse_buttons_[static_cast<size_t>(button)];
  if (slot == down) return;
  slot = down;
  update_actions();
}

bool Input::mouse_button_down(int button) const {
  return button >= 1 && button <= 5 && mouse_buttons_[static_cast<size_t>(button)];
}

void Input::add_mouse_motion(float dx, float dy) {
  // One NaN or infinity would spoil the sum for the rest of the frame.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  mouse_delta_.x += dx;
  mouse_delta_.y += dy;
}

// The counter goes up before readers run, so it reaches the "+ 1" stamp that update_actions gave
// to earlier changes.
void Input::begin_physics_tick() {
  ++tick_counter_;
  in_tick_ = true;
}

void Input::end_physics_tick() { in_tick_ = false; }

void Input::end_frame() {
  ++frame_counter_;
  mouse_delta_ = {};
}

// Common gate for slot access by player number: null for a number out of range as well as for an
// empty slot.
GamepadSlot* Input::filled_slot(int player) {
  if (!valid_player(player)) return nullptr;
  GamepadSlot& slot = gamepads_[static_cast<size_t>(player)];
  return slot.connected ? &slot : nullptr;
}

// Takes the lowest free slot. An id that already holds one gets the same slot back with its state
// and name untouched; -1 means all are taken.
int Input::assign_gamepad_slot(uint32_t instance_id, std::string name) {
  const int held = player_of_gamepad(instance_id);
  if (held >= 0) return held;
  for (int i = 0; i < kGamepadPlayerSlots; ++i) {
    GamepadSlot& slot = gamepads_[static_cast<size_t>(i)];
    if (slot.connected) continue;
    slot = GamepadSlot{};
    slot.connected = true;
    slot.is_virtual = false;
    slot.instance_id = instance_id;
    slot.name = std::move(name);
    return i;
  }
  return -1;
}

void Input::clear_gamepad(int slot) {
  GamepadSlot* s = filled_slot(slot);
  if (!s) return;
  *s = GamepadSlot{};
  // Actions held only by this pad are released now, with a release edge.
  update_actions();
}

int Input::player_of_gamepad(uint32_t instance_id) const {
  for (int i = 0; i < kGamepadPlayerSlots; ++i) {
    const GamepadSlot& slot = gamepads_[static_cast<size_t>(i)];
    if (slot.connected && slot.instance_id == instance_id) return i;
  }
  return -1;
}

const GamepadSlot* Input::gamepad_slot(int player) const {
  return const_cast<Input*>(this)->filled_slot(player);
}

std::vector<int> Input::connected_gamepads() const {
  std::vector<int> out;
  for (int i = 0; i < kGamepadPlayerSlots; ++i) {
    if (gamepads_[static_cast<size_t>(i)].connected) out.push_back(i);
  }
  return out;
}

void Input::set_gamepad_button(int player, int button, bool down) {
  GamepadSlot* s = filled_slot(player);
  if (!s || button < 0 || button >= kGamepadButtonCount) return;
  bool& stored = s->buttons[static_cast<size_t>(button)];
  if (stored == down) return;
  stored = down;
  update_actions();
}

void Input::set_gamepad_axis(int player, int axis, float value) {
  GamepadSlot* s = filled_slot(player);
  // A non-finite value is dropped and the last good one stays.
  if (!s || axis < 0 || axis >= kGamepadAxisCount || !std::isfinite(value)) return;
  value = is_trigger_axis(axis) ? std::clamp(value, 0.0f, 1.0f) : std::clamp(value, -1.0f, 1.0f);
  float& stored = s->axes[static_cast<size_t>(axis)];
  if (stored == value) return;
  stored = value;
  update_actions();
}

void Input::record_vibration(int player, float weak, float strong, float seconds) {
  GamepadSlot* s = filled_slot(player);
  if (!s) return;
  s->vibration_weak = unit(weak);
  s->vibration_strong = unit(strong);
  s->vibration_seconds = seconds > 0.0f ? seconds : 0.0f;
  s->vibration_requests += 1;
}

bool Input::set_gamepad_vibration(int player, float weak, float strong, float seconds) {
  GamepadSlot* s = filled_slot(player);
  if (!s) return false;
  // Recorded before the device is tried, so the request shows in the slot even when the rumble
  // fails. A virtual pad has no device: recording is all it needs.
  record_vibration(player, weak, strong, seconds);
  if (s->is_virtual) return true;
  if (!is_gamepad_open(s->instance_id)) return false;
  // Strong comes first because SDL takes the low-frequency motor before the high-frequency one.
  return rumble_gamepad(s->instance_id, rumble_intensity(strong), rumble_intensity(weak), rumble_duration_ms(seconds));
}

BindingValue Input::evaluate_binding(const InputBinding& b, float deadzone) const {
  BindingValue out;
  switch (b.kind) {
    case InputBindingKind::Key:
      out.pressed = key_down(b.code);
      break;
    case InputBindingKind::MouseButton:
      out.pressed = mouse_button_down(b.code);
      break;
    case InputBindingKind::GamepadButton:
      if (b.code < 0 || b.code >= kGamepadButtonCount) break;
      for (int p = 0; p < kGamepadPlayerSlots; ++p) {
        const GamepadSlot& slot = gamepads_[static_cast<size_t>(p)];
        // A negative player in the binding accepts every connected pad.
        if (!slot.connected || (b.player >= 0 && b.player != p)) continue;
        if (slot.buttons[static_cast<size_t>(b.code)]) out.pressed = true;
      }
      break;
    case InputBindingKind::GamepadAxis:
      if (b.code < 0 || b.code >= kGamepadAxisCount) return out;
      for (int p = 0; p < kGamepadPlayerSlots; ++p) {
        const GamepadSlot& slot = gamepads_[static_cast<size_t>(p)];
        if (!slot.connected || (b.player >= 0 && b.player != p)) continue;
        const BindingValue v = evaluate_axis(b, slot.axes[static_cast<size_t>(b.code)], deadzone);
        out.pressed = out.pressed || v.pressed;
        out.strength = std::max(out.strength, v.strength);
        out.raw = std::max(out.raw, v.raw);
      }
      // Returns directly, as the shared ending would flatten the analog strength to 0 or 1.
      return out;
  }
  out.strength = out.raw = out.pressed ? 1.0f : 0.0f;
  return out;
}

// The strongest binding wins and any pressed one holds the action, so letting go of one of two
// held keys makes no release edge.
void Input::update_actions() {
  ++recompute_count_;
  const size_t n = std::min(actions_.size(), states_.size());
  for (size_t i = 0; i < n; ++i) {
    const InputAction& action = actions_[i];
    BindingValue total;
    for (const InputBinding& b : action.events) {
      const BindingValue v = evaluate_binding(b, action.deadzone);
      total.pressed = total.pressed || v.pressed;
      total.strength = std::max(total.strength, v.strength);
      total.raw = std::max(total.raw, v.raw);
    }
    ActionState& s = states_[i];
    if (total.pressed && !s.pressed) {
      s.press_frame = static_cast<int64_t>(frame_counter_);
      // Names the next tick to begin: a press while the counter is 7 is stamped 8 and seen in tick
      // 8 only. It waits if no tick runs this frame, and a second tick in the same frame does not
      // see it again.
      s.press_tick = static_cast<int64_t>(tick_counter_) + 1;
    } else if (!total.pressed && s.pressed) {
      s.release_frame = static_cast<int64_t>(frame_counter_);
      s.release_tick = static_cast<int64_t>(tick_counter_) + 1;
    }
    s.pressed = total.pressed;
    s.strength = total.strength;
    s.raw_strength = total.raw;
  }
}

// States must go along with the counters: old stamps could match again once counting restarts at
// 0.
void Input::reset() {
  actions_.clear();
  states_.clear();
  keys_.fill(false);
  mouse_buttons_.fill(false);
  gamepads_.fill(GamepadSlot{});
  mouse_delta_ = {};
  mouse_mode_ = MouseMode::Visible;
  frame_counter_ = 0;
  tick_counter_ = 0;
  in_tick_ = false;
  recompute_count_ = 0;
}

}  // namespace game

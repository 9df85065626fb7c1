/*
 * Lets scripts ask about actions, keys, mouse and gamepads, and turns SDL events into Lua tables.
 * The Input functions turn names into indices, raising an error for an unknown one, and then ask
 * the one shared Input object. The two plain globals read SDL directly, combined with key and
 * mouse state that the script_input functions set from C++. Registering with a scene tree keeps a
 * pointer to it, through which the mouse-mode signal is found and sent on the root node;
 * forget_input_scene_tree has to drop that pointer before the tree is destroyed.
 */
#include "script/api/modules/input_module.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/input/input.h"
#include "core/input/input_events.h"
#include "core/input/input_names.h"
#include "core/input/input_suggest.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"

namespace game {

using namespace game::luau;

namespace {

// Indexed by scancode, 1 for down. These keys are held apart from SDL's own keyboard state, and a
// key stays down until it is set up again.
uint8_t g_keys[512] = {};
float g_mouse_x = 0.0f;
float g_mouse_y = 0.0f;
// Tells whether the stored position counts. A flag is needed because (0, 0) is a valid mouse
// position.
bool g_mouse_known = false;
// Not owned. It stays null until the table is registered with a tree, so its users test it first.
SceneTree* g_tree = nullptr;

// The same name is used to hand out the signal and to emit it; if the two differed, connected
// scripts would hear nothing.
const char* const kMouseSignal = "#input.mouse_mode_changed";

// Joins names for an error text: "jump" and "fire" give "jump, fire", and an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

// Gives a piece to put straight after the quoted name. No suggestion gives an empty string, so the
// message reads on without a gap.
std::string hint_for(const std::string& suggestion) {
  return suggestion.empty() ? std::string() : " \xE2\x80\x94 did you mean \"" + suggestion + "\"?";
}

// Turns an action name into the index Input works with. It returns only for a known action;
// otherwise it raises, so callers use the result without testing it.
int check_action(lua_State* L, int index) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, index, &len);
  const std::string name(s, len);
  const Input& input = Input::instance();
  const int found = input.find_action(name);
  if (found >= 0) return found;
  const std::vector<std::string> names = input.action_names();
  // With no actions declared there is nothing to suggest or list, so the message points to the
  // project file instead.
  if (names.empty()) {
    raise_script_error(L,
                       "Input: unknown action \"%s\" \xE2\x80\x94 project.json declares no input.actions "
                       "(docs/3d-general.md\xE3\x80\x8C" "CTRL\xE3\x80\x8D)",
                       name.c_str());
  }
  const std::string hint = hint_for(closest_name(name, names, 2));
  raise_script_error(L, "Input: unknown action \"%s\"%s (project.json input.actions: %s)", name.c_str(), hint.c_str(),
                     joined(names).c_str());
}

// Handles both buttons and axes; `axis` selects the lookup, the suggestion and the list in the
// message. The result is never negative, which lets callers use it as an array index.
int check_gamepad_name(lua_State* L, int index, bool axis) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, index, &len);
  const std::string name(s, len);
  const int found = axis ? gamepad_axis_from_name(name) : gamepad_button_from_name(name);
  if (found >= 0) return found;
  std::string suggestion = axis ? suggest_gamepad_axis_name(name) : suggest_gamepad_button_name(name);
  const std::vector<std::string> names = axis ? gamepad_axis_names() : gamepad_button_names();
  // A trigger suggested for a button is an axis: it does not name a button.
  bool listed = false;
  for (const auto& n : names) listed = listed || n == suggestion;
  if (!listed) suggestion.clear();
  raise_script_error(L, axis ? "Input: unknown gamepad axis \"%s\"%s (%s)" : "Input: unknown gamepad button \"%s\"%s (%s)",
                     name.c_str(), hint_for(suggestion).c_str(), joined(names).c_str());
}

int check_player(lua_State* L, int index) {
  const double v = luau::luaL_checknumber(L, index);
  // The tests run before the cast because converting NaN or an out-of-range double to int is
  // undefined. A value of 1.5 fails the whole-number test, and -1 fails the lower bound.
  if (!std::isfinite(v) || v != std::floor(v) || v < 0 || v > kGamepadPlayerSlots - 1) {
    raise_script_error(L,
                       "Input: player must be an integer 0..%d (the pad's slot, 0 = the first connected; "
                       "Input.get_connected_gamepads() lists them), got %f",
                       kGamepadPlayerSlots - 1, v);
  }
  return static_cast<int>(v);
}

// Used for strength and duration alike, so there is no upper limit here; 0 is allowed.
double check_vibration(lua_State* L, int index) {
  const double v = luau::luaL_checknumber(L, index);
  if (!std::isfinite(v) || v < 0) raise_script_error(L, "Input: vibration values must be finite numbers >= 0 (got %f)", v);
  return v;
}

int input_is_action_pressed(lua_State* L) {
  check_max_args(L, 1);
  lua_pushboolean(L, Input::instance().is_action_pressed(check_action(L, 1)));
  return 1;
}
int input_is_action_just_pressed(lua_State* L) {
  check_max_args(L, 1);
  lua_pushboolean(L, Input::instance().is_action_just_pressed(check_action(L, 1)));
  return 1;
}
int input_is_action_just_released(lua_State* L) {
  check_max_args(L, 1);
  lua_pushboolean(L, Input::instance().is_action_just_released(check_action(L, 1)));
  return 1;
}
int input_get_action_strength(lua_State* L) {
  check_max_args(L, 1);
  lua_pushnumber(L, Input::instance().action_strength(check_action(L, 1)));
  return 1;
}
// Both names are resolved before the axis is read, the second one first, so two unknown names
// raise an error about the positive action.
int input_get_axis(lua_State* L) {
  check_max_args(L, 2);
  const int positive = check_action(L, 2);
  const int negative = check_action(L, 1);
  lua_pushnumber(L, Input::instance().get_axis(negative, positive));
  return 1;
}
int input_get_vector(lua_State* L) {
  check_max_args(L, 5);
  // -1 stands for no deadzone given, a value that no accepted argument can have.
  float deadzone = -1.0f;
  if (!is_absent(L, 5)) {
    const double d = luau::luaL_checknumber(L, 5);
    // A number outside 0..1 or a non-finite one is treated as if it were absent: 1.5 leaves -1 in
    // place. An argument that is not a number still raises.
    if (std::isfinite(d) && d >= 0.0 && d <= 1.0) deadzone = static_cast<float>(d);
  }
  const int py = check_action(L, 4);
  const int ny = check_action(L, 3);
  const int px = check_action(L, 2);
  const int nx = check_action(L, 1);
  // Input takes the actions in the script's own order, negative before positive and x before y;
  // only the checks above run backwards.
  const InputVector v = Input::instance().get_vector(nx, px, ny, py, deadzone);
  return push_vec2_table(L, v.x, v.y);
}
int input_get_mouse_delta(lua_State* L) {
  check_max_args(L, 0);
  const InputVector d = Input::instance().mouse_delta();
  return push_vec2_table(L, d.x, d.y);
}
// An unknown mode name is a script error, but a known mode that cannot be applied returns false
// and logs a warning, so the script can carry on.
int input_set_mouse_mode(lua_State* L) {
  check_max_args(L, 1);
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 1, &len);
  const std::string name(s, len);
  MouseMode mode = MouseMode::Visible;
  if (!parse_mouse_mode(name, mode)) {
    raise_script_error(L, "Input.set_mouse_mode: unknown mode \"%s\" (expected \"visible\", \"hidden\" or \"captured\")",
                       name.c_str());
  }
  std::string error;
  // The reason given here reaches mouse_mode_listener and is passed on to scripts, which can then
  // tell their own change from others.
  if (!apply_mouse_mode(mode, error, MouseModeReason::Script)) {
    platform::log(platform::LogCategory::Input, platform::LogPriority::Warning, "%s",
                  JsonLine()
                      .str("code", "input.mouse_mode.failed")
                      .str("fix", "Input.set_mouse_mode returned false and the mode is unchanged; read Input.get_mouse_mode()")
                      .str("message", error)
                      .str("mode", name)
                      .build()
                      .c_str());
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushboolean(L, 1);
  return 1;
}
int input_get_mouse_mode(lua_State* L) {
  check_max_args(L, 0);
  lua_pushstring(L, mouse_mode_name(static_cast<uint8_t>(Input::instance().mouse_mode())));
  return 1;
}
// Returns an array of slot numbers. The numbers themselves count from 0 while the array starts at
// 1, so a lone first pad gives { 0 }.
int input_get_connected_gamepads(lua_State* L) {
  check_max_args(L, 0);
  const std::vector<int> slots = Input::instance().connected_gamepads();
  lua_createtable(L, static_cast<int>(slots.size()), 0);
  for (size_t i = 0; i < slots.size(); ++i) {
    lua_pushinteger(L, slots[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}
int input_get_gamepad_name(lua_State* L) {
  check_max_args(L, 1);
  const GamepadSlot* slot = Input::instance().gamepad_slot(check_player(L, 1));
  // A slot can exist with no pad in it, so both cases give nil. A player number out of range has
  // already raised in check_player.
  if (!slot || !slot->connected) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, slot->name.data(), slot->name.size());
  }
  return 1;
}
int input_is_gamepad_button_pressed(lua_State* L) {
  check_max_args(L, 2);
  const int button = check_gamepad_name(L, 2, false);
  const GamepadSlot* slot = Input::instance().gamepad_slot(check_player(L, 1));
  // The slot is tested before its buttons are read, so an empty slot answers false and a script
  // can poll without asking first whether a pad is there.
  lua_pushboolean(L, slot && slot->connected && slot->buttons[static_cast<size_t>(button)]);
  return 1;
}
int input_get_gamepad_axis(lua_State* L) {
  check_max_args(L, 2);
  const int axis = check_gamepad_name(L, 2, true);
  const GamepadSlot* slot = Input::instance().gamepad_slot(check_player(L, 1));
  // A missing pad reads as 0, the same as a stick at rest.
  lua_pushnumber(L, slot && slot->connected ? slot->axes[static_cast<size_t>(axis)] : 0.0f);
  return 1;
}
// The script's order is player, weak, strong, duration. All four are checked before the pad is
// touched, and the boolean returned is what Input reports for the request.
int input_start_gamepad_vibration(lua_State* L) {
  check_max_args(L, 4);
  const double duration = check_vibration(L, 4);
  const double strong = check_vibration(L, 3);
  const double weak = check_vibration(L, 2);
  const int player = check_player(L, 1);
  lua_pushboolean(L, Input::instance().set_gamepad_vibration(player, static_cast<float>(weak),
                                                             static_cast<float>(strong), static_cast<float>(duration)));
  return 1;
}
int input_stop_gamepad_vibration(lua_State* L) {
  check_max_args(L, 1);
  // Stopping is a vibration request with zero strengths and zero duration; its result is dropped,
  // so a script gets no answer.
  Input::instance().set_gamepad_vibration(check_player(L, 1), 0.0f, 0.0f, 0.0f);
  return 0;
}

// Runs whenever a script reads a field of Input.signals, because that table itself stays empty.
// Looking up the root at that moment, and not at registration, means the signal belongs to the
// root the tree has now.
int input_signals_index(lua_State* L) {
  size_t len = 0;
  const char* key = luau::luaL_checklstring(L, 2, &len);
  if (std::strcmp(key, "mouse_mode_changed") != 0) {
    raise_script_error(L, "Input.signals.%s: not an Input signal (Input.signals has mouse_mode_changed)", key);
  }
  if (!g_tree || !g_tree->root()) raise_script_error(L, "Input.signals.%s: no scene tree", key);
  // Signals are addressed by node id, so the root is given one here if it has none yet.
  const uint64_t id = g_tree->ensure_node_id(g_tree->root());
  push_signal(L, id, g_tree, kMouseSignal);
  return 1;
}

// Passes a change of mouse mode on to scripts as a signal with two strings, the mode and the
// reason. It is called from outside any script call, so it finds the VM itself and leaves the
// stack as it was.
void mouse_mode_listener(uint8_t mode, uint8_t reason) {
  // A reset is not announced to scripts.
  if (reason == static_cast<uint8_t>(MouseModeReason::Reset)) return;
  ScriptVM* vm = installed_script_vm();
  lua_State* L = vm ? vm->state() : nullptr;
  // input_signals_index gives the root an id before handing out the signal, so a root whose id is
  // still 0 has had no signal taken from it there.
  if (!L || !g_tree || !g_tree->root() || g_tree->root()->node_id() == 0) return;
  const int top = lua_gettop(L);
  lua_pushstring(L, mouse_mode_name(mode));
  lua_pushstring(L, mouse_mode_reason_name(reason));
  // The two strings lie at top + 1 and top + 2, which is why the first index and the count are
  // passed.
  emit_node_signal(L, g_tree, g_tree->root()->node_id(), kMouseSignal, top + 1, 2);
  // Restoring the saved height removes the arguments whatever the emit left above them.
  lua_settop(L, top);
}

int is_key_down_impl(lua_State* L) {
  check_max_args(L, 1);
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 1, &len);
  const int code = key_code_from_name(std::string_view(s, len));
  bool down = false;
  // A name with no positive code answers false instead of raising, unlike an unknown action name.
  if (code > 0) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // A key is down if either source says so, so setting it up through script_input_set_key does
    // not hide a key held on the real keyboard. The count keeps the code inside SDL's array.
    down = (state && code < count && state[code]) || script_input_key_down(code);
  }
  lua_pushboolean(L, down);
  return 1;
}

int mouse_position_impl(lua_State* L) {
  float x = 0.0f;
  float y = 0.0f;
  // A position set from C++ wins over the real mouse until it is cleared. SDL reports whole
  // pixels, so only a set position can have a fraction.
  if (!script_input_mouse_position(&x, &y)) {
    int ix = 0;
    int iy = 0;
    SDL_GetMouseState(&ix, &iy);
    x = static_cast<float>(ix);
    y = static_cast<float>(iy);
  }
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  return 2;
}

// This and the two helpers after it expect the table on top of the stack; once the value is pushed
// the table is at -2, and setting the field removes the value again.
void set_bool(lua_State* L, const char* key, bool v) {
  lua_pushboolean(L, v);
  lua_setfield(L, -2, key);
}
void set_int(lua_State* L, const char* key, int64_t v) {
  lua_pushinteger(L, static_cast<lua_Integer>(v));
  lua_setfield(L, -2, key);
}
void set_num(lua_State* L, const char* key, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, key);
}

}  // namespace

void script_input_set_key(int scancode, bool down) {
  // A scancode outside the array is ignored, and script_input_key_down reports it as up.
  if (scancode >= 0 && scancode < 512) g_keys[scancode] = down ? 1 : 0;
}
bool script_input_key_down(int scancode) { return scancode >= 0 && scancode < 512 && g_keys[scancode] != 0; }
void script_input_set_mouse(float x, float y) {
  g_mouse_x = x;
  g_mouse_y = y;
  g_mouse_known = true;
}
// Only the flag changes; the old coordinates stay but are not read until a new position is set.
void script_input_clear_mouse() { g_mouse_known = false; }
// Returns false and leaves both outputs untouched when no position is set. Either pointer may be
// null if the caller wants just one coordinate.
bool script_input_mouse_position(float* x, float* y) {
  if (!g_mouse_known) return false;
  if (x) *x = g_mouse_x;
  if (y) *y = g_mouse_y;
  return true;
}

// Returns null for a code without a name. A letter or digit comes back in a small buffer kept for
// each thread, so the next letter or digit looked up there overwrites it; copy the text to keep
// it.
const char* key_name_from_code(int scancode) {
  thread_local char letter[2] = {0, 0};
  thread_local char digit[2] = {0, 0};
  // SDL numbers a to z as 4 to 29, so code 7 gives 'a' + 3, which is "d".
  if (scancode >= 4 && scancode <= 29) {
    letter[0] = static_cast<char>('a' + (scancode - 4));
    return letter;
  }
  // The digit row runs from 1 to 9 and then 0, so code 34 gives "5" and 0 needs its own case at
  // 39.
  if (scancode >= 30 && scancode <= 38) {
    digit[0] = static_cast<char>('1' + (scancode - 30));
    return digit;
  }
  if (scancode == 39) {
    digit[0] = '0';
    return digit;
  }
  if (scancode <= 0) return nullptr;
  // The named keys follow a..z and 0..9 in the list, in table order.
  for (const std::string& name : list_key_names()) {
    // Names of one character were dealt with above. When several names share a code, the first in
    // the list is returned.
    if (name.size() > 1 && key_code_from_name(name) == scancode) return name.c_str();
  }
  return nullptr;
}

void register_input_globals(FreeBinder& globals) {
  globals.raw_recorded<bool(std::string)>("is_key_down", {"key"}, is_key_down_impl);
  // The signature is written by hand because the function returns two separate numbers, not a
  // table.
  globals.raw("mouse_position", mouse_position_impl, "() -> (number, number)");
}

// The functions are added with no upvalues, as they reach the shared Input object themselves. The
// tree may be null: the table is then published without `signals`, and no mouse-mode listener is
// set.
void register_input_table(lua_State* L, SceneTree* tree) {
  BindTable t(L, "Input");
  t.add_function("is_action_pressed", input_is_action_pressed, 0, "(action: InputAction) -> boolean");
  t.add_function("is_action_just_pressed", input_is_action_just_pressed, 0, "(action: InputAction) -> boolean");
  t.add_function("is_action_just_released", input_is_action_just_released, 0, "(action: InputAction) -> boolean");
  t.add_function("get_action_strength", input_get_action_strength, 0, "(action: InputAction) -> number");
  t.add_function("get_axis", input_get_axis, 0, "(negative_action: InputAction, positive_action: InputAction) -> number");
  t.add_function("get_vector", input_get_vector, 0,
                 "(negative_x: InputAction, positive_x: InputAction, negative_y: InputAction, positive_y: "
                 "InputAction, deadzone: number?) -> { x: number, y: number }");
  t.add_function("get_mouse_delta", input_get_mouse_delta, 0, "() -> { x: number, y: number }");
  t.add_function("set_mouse_mode", input_set_mouse_mode, 0, "(mode: MouseMode) -> boolean");
  t.add_function("get_mouse_mode", input_get_mouse_mode, 0, "() -> MouseMode");
  t.add_function("get_connected_gamepads", input_get_connected_gamepads, 0, "() -> { number }");
  t.add_function("get_gamepad_name", input_get_gamepad_name, 0, "(player: number) -> string?");
  t.add_function("is_gamepad_button_pressed", input_is_gamepad_button_pressed, 0,
                 "(player: number, button: GamepadButton) -> boolean");
  t.add_function("get_gamepad_axis", input_get_gamepad_axis, 0, "(player: number, axis: GamepadAxis) -> number");
  t.add_function("start_gamepad_vibration", input_start_gamepad_vibration, 0,
                 "(player: number, weak: number, strong: number, duration: number) -> boolean");
  t.add_recorded<void(int32_t)>("stop_gamepad_vibration", {"player"}, input_stop_gamepad_vibration, 0);
  if (tree) {
    g_tree = tree;
    // An empty table whose metatable holds the __index function. Nothing is ever stored in it
    // here, so each read of a field goes through input_signals_index.
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushcclosurek(L, input_signals_index, "Input.signals.__index", 0, nullptr);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    // The finished table is on top of the stack at this point, as the value of the constant.
    t.constant("signals", "{ mouse_mode_changed: EngineSignal }");
    set_mouse_mode_listener(mouse_mode_listener);
  }
  t.publish();
}

void forget_input_scene_tree(SceneTree* tree) {
  // The comparison protects a newer tree: if B was registered after A, forgetting A leaves B in
  // place.
  if (g_tree == tree) g_tree = nullptr;
}

// Leaves one table on the stack for the caller. It always has `type` and `timestamp_ms`; the other
// fields depend on the kind of event, and a kind not listed gets "other".
void push_input_event(lua_State* L, const SDL_Event& e) {
  // The 14 is room reserved, not a limit; a key event, the fullest kind, sets at most ten fields.
  lua_createtable(L, 0, 14);
  const char* type = "other";
  switch (e.type) {
    case SDL_KEYDOWN: type = "key_pressed"; break;
    case SDL_KEYUP: type = "key_released"; break;
    case SDL_MOUSEMOTION: type = "mouse_moved"; break;
    case SDL_MOUSEBUTTONDOWN: type = "mouse_pressed"; break;
    case SDL_MOUSEBUTTONUP: type = "mouse_released"; break;
    case SDL_CONTROLLERBUTTONDOWN: type = "gamepad_pressed"; break;
    case SDL_CONTROLLERBUTTONUP: type = "gamepad_released"; break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_ENTER: type = "window_mouse_enter"; break;
        case SDL_WINDOWEVENT_LEAVE: type = "window_mouse_leave"; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: type = "window_focus_gained"; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: type = "window_focus_lost"; break;
        default: break;
      }
      break;
    default: break;
  }
  lua_pushstring(L, type);
  lua_setfield(L, -2, "type");
  // Nanoseconds become milliseconds with the fraction kept, so 2500000 gives 2.5.
  set_num(L, "timestamp_ms", static_cast<double>(event_time_ns(e)) / 1000000.0);
  if (std::strcmp(type, "key_pressed") == 0 || std::strcmp(type, "key_released") == 0) {
    const int code = static_cast<int>(e.key.keysym.scancode);
    // A key without a name leaves `key` out, so scripts read nil and can still use `scancode`.
    if (const char* name = key_name_from_code(code)) {
      lua_pushstring(L, name);
      lua_setfield(L, -2, "key");
    }
    set_int(L, "scancode", code);
    set_bool(L, "repeated", e.key.repeat != 0);
    const uint16_t mod = e.key.keysym.mod;
    // Each mask covers the left and the right key together. Left shift with right ctrl is 0x0001 |
    // 0x0080 = 0x0081, which sets `shift` and `ctrl` and leaves `alt` and `meta` false.
    set_bool(L, "shift", (mod & 0x0003) != 0);
    set_bool(L, "ctrl", (mod & 0x00C0) != 0);
    set_bool(L, "alt", (mod & 0x0300) != 0);
    set_bool(L, "meta", (mod & 0x0C00) != 0);
    // The whole modifier value is passed as well, for states such as caps lock that have no field
    // of their own.
    set_int(L, "mod", mod);
  } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    set_int(L, "button", e.button.button);
    set_int(L, "clicks", e.button.clicks);
    set_int(L, "window_id", e.button.windowID);
    set_num(L, "x", e.button.x);
    set_num(L, "y", e.button.y);
  } else if (e.type == SDL_MOUSEMOTION) {
    set_int(L, "window_id", e.motion.windowID);
    set_num(L, "x", e.motion.x);
    set_num(L, "y", e.motion.y);
    // The movement since the last motion event is a table of its own, next to the absolute x and
    // y.
    push_vec2_table(L, static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
    lua_setfield(L, -2, "relative");
  } else if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
    if (const char* name = gamepad_button_name(e.cbutton.button)) {
      lua_pushstring(L, name);
      lua_setfield(L, -2, "button");
    }
    // SDL identifies the pad by its instance id, so it is turned into the slot number that the
    // Input functions take as `player`.
    set_int(L, "player", Input::instance().player_of_gamepad(static_cast<uint32_t>(e.cbutton.which)));
  } else if (e.type == SDL_WINDOWEVENT && std::strcmp(type, "other") != 0) {
    // Only the four window events named above get here; others, such as a resize, carry just the
    // type "other" and the time.
    set_int(L, "window_id", e.window.windowID);
  }
}

}  // namespace game

// Input: actions and their unknown-name errors, the order arguments are
// checked in, gamepad arguments, mouse mode without a window, the key-name
// table, the script input state and the event table of input hooks.
#include <SDL.h>

#include <algorithm>

#include "api_fixture.h"
#include "core/input/input_events.h"
#include "core/input/input_window.h"
#include "luau/runtime/luau_state.h"
#include "script/api/modules/input_module.h"

namespace api_test {
namespace {

// Input is a singleton that outlives each test's script VM, so tests declare the actions they need
// and feed key events in directly, with no window or device.
class InputModuleTest : public ScriptApiTest {
 protected:
  // Binds the names to consecutive keys starting at A: declare({"left", "right"}) puts "left" on A
  // and "right" on B. Calling it again replaces the earlier set.
  void declare(std::initializer_list<const char*> names) {
    std::vector<game::InputAction> actions;
    int code = SDL_SCANCODE_A;
    for (const char* n : names) {
      game::InputAction a;
      a.name = n;
      a.events.push_back({game::InputBindingKind::Key, code++, 0, -1});
      actions.push_back(a);
    }
    game::Input::instance().set_actions(std::move(actions));
  }
  // Releases the key and mouse state that tests here set through free functions, since it is not
  // part of the VM and would be seen by the next test.
  void TearDown() override {
    game::script_input_set_key(SDL_SCANCODE_F, false);
    game::script_input_clear_mouse();
    ScriptApiTest::TearDown();
  }
};

TEST_F(InputModuleTest, UnknownActionsRaiseWithSuggestions) {
  // The literal is split before CTRL because a hex escape takes every hex digit that follows it:
  // the C would otherwise be read as part of \x8C.
  EXPECT_EQ(error_of("Input.is_action_pressed('jump')"),
            "Input: unknown action \"jump\" \xE2\x80\x94 project.json declares no input.actions "
            "(docs/3d-general.md\xE3\x80\x8C" "CTRL\xE3\x80\x8D)");
  declare({"jump", "run"});
  // A close name gets a suggestion ("jmp" to "jump"); "teleport" is near neither action and gets
  // only the list.
  EXPECT_EQ(error_of("Input.is_action_pressed('jmp')"),
            "Input: unknown action \"jmp\" \xE2\x80\x94 did you mean \"jump\"? (project.json input.actions: jump, run)");
  EXPECT_EQ(error_of("Input.get_action_strength('teleport')"),
            "Input: unknown action \"teleport\" (project.json input.actions: jump, run)");
  // Arguments are read from the last to the first.
  EXPECT_NE(error_of("Input.get_axis('nope1', 'nope2')").find("\"nope2\""), std::string::npos);
  // Here the names are unknown as well, but the deadzone is the last argument, so its type error
  // comes first.
  EXPECT_NE(error_of("Input.get_vector('a', 'b', 'c', 'd', 'x')").find("number expected"), std::string::npos);
  EXPECT_EQ(eval("Input.is_action_pressed('jump'), Input.get_axis('jump', 'run')"), "false\t0");
  EXPECT_EQ(eval("Input.get_vector('jump', 'run', 'jump', 'run', 2).x"), "0");
}

TEST_F(InputModuleTest, ActionsFollowInjectedKeys) {
  declare({"left", "right"});
  // Scancode B is the second key handed out by declare, so this presses "right". The axis is then
  // right minus left, 1 - 0 = 1.
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.scancode = SDL_SCANCODE_B;
  down.key.state = SDL_PRESSED;
  game::input_event_hook(down);
  EXPECT_EQ(eval("Input.is_action_pressed('right'), Input.is_action_just_pressed('right'), Input.get_axis('left', 'right')"),
            "true\ttrue\t1");
  // A deadzone in [0, 1] is used as given (1 swallows a full press); one
  // outside it, or none, falls back to the actions' own.
  EXPECT_EQ(eval("Input.get_vector('left', 'right', 'left', 'left', 1).x, Input.get_vector('left', 'right', 'left', "
                 "'left', 2).x, Input.get_vector('left', 'right', 'left', 'left').x"),
            "0\t1\t1");
  // Ends the frame without a release: the key stays pressed, but "just pressed" holds only for the
  // frame in which it went down.
  game::Input::instance().end_frame();
  EXPECT_EQ(eval("Input.is_action_pressed('right'), Input.is_action_just_pressed('right')"), "true\tfalse");
}

TEST_F(InputModuleTest, GamepadArguments) {
  // The player is read as a number and then checked to be whole and within 0..7, which is why 8 is
  // reported as 8.000000 and 0.5 is refused and not rounded down.
  EXPECT_EQ(error_of("Input.get_gamepad_name(8)"),
            "Input: player must be an integer 0..7 (the pad's slot, 0 = the first connected; "
            "Input.get_connected_gamepads() lists them), got 8.000000");
  EXPECT_NE(error_of("Input.get_gamepad_name(0.5)").find("got 0.500000"), std::string::npos);
  EXPECT_EQ(eval("Input.get_gamepad_name(3), #Input.get_connected_gamepads()"), "nil\t0");
  // 7 is the last slot: an empty one reads as no pad, not as a bad player.
  EXPECT_EQ(eval("Input.get_gamepad_name(7), Input.get_gamepad_axis(7, 'left_x'), Input.start_gamepad_vibration(7, 0, 0, 0)"),
            "nil\t0\tfalse");
  EXPECT_NE(error_of("Input.is_gamepad_button_pressed(0, 'South')")
                .find("Input: unknown gamepad button \"South\" \xE2\x80\x94 did you mean \"south\"? (south, east,"),
            std::string::npos);
  EXPECT_NE(error_of("Input.get_gamepad_axis(9, 'lx')").find("unknown gamepad axis \"lx\" \xE2\x80\x94 did you mean \"left_x\"?"),
            std::string::npos);  // the name is checked before the player
  EXPECT_EQ(error_of("Input.start_gamepad_vibration(0, 0.5, 0.5, -1)"),
            "Input: vibration values must be finite numbers >= 0 (got -1.000000)");
  // With valid arguments and no pad connected, both calls return false and raise nothing.
  EXPECT_EQ(eval("Input.start_gamepad_vibration(0, 0.5, 0.5, 1), Input.is_gamepad_button_pressed(0, 'south')"),
            "false\tfalse");
}

TEST_F(InputModuleTest, MouseModeWithoutAWindow) {
  EXPECT_EQ(error_of("Input.set_mouse_mode('Captured')"),
            "Input.set_mouse_mode: unknown mode \"Captured\" (expected \"visible\", \"hidden\" or \"captured\")");
  // A mode that cannot be applied is not a script error: the call returns false, the old mode
  // stays, and the reason goes to the log.
  EXPECT_EQ(eval("Input.set_mouse_mode('captured'), Input.get_mouse_mode()"), "false\tvisible");
  EXPECT_TRUE(log_.contains(
      "{\"code\":\"input.mouse_mode.failed\",\"fix\":\"Input.set_mouse_mode returned false and the mode is unchanged; "
      "read Input.get_mouse_mode()\",\"message\":\"no window (web --headless has no mouse)\",\"mode\":\"captured\"}"));
  EXPECT_EQ(eval("typeof(Input.signals.mouse_mode_changed)"), "userdata");
  EXPECT_EQ(error_of("return Input.signals.moused"),
            "Input.signals.moused: not an Input signal (Input.signals has mouse_mode_changed)");
}

TEST_F(InputModuleTest, MouseModeChangesReachConnectedHandlers) {
  // Static because it is handed over by address and must still exist whenever the backend is
  // called. The plus sign turns each captureless lambda into a plain function pointer.
  static const game::MouseModeBackend backend{
      +[](SDL_Window*, bool, std::string&) { return true; }, +[](bool) {}};
  game::set_mouse_mode_backend(&backend);
  // Never dereferenced: the recording backend stands in for SDL.
  alignas(16) static char fake_window[16];
  game::set_input_window(reinterpret_cast<SDL_Window*>(fake_window));
  EXPECT_EQ(eval("(function() Input.signals.mouse_mode_changed:connect_unmanaged(function(mode, reason) print('mode', mode, "
                 "reason) end) return Input.set_mouse_mode('captured'), Input.set_mouse_mode('captured') end)()"),
            "true\ttrue");
  // Both pointers are cleared before the checks so that later tests are back to having no window
  // and no recording backend.
  game::set_input_window(nullptr);
  game::set_mouse_mode_backend(nullptr);
  const std::vector<std::string> lines = printed();
  // Setting the mode the script already has emits nothing.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "mode\tcaptured\tscript"), 1);
  EXPECT_EQ(game::Input::instance().mouse_mode(), game::MouseMode::Captured);
}

TEST_F(InputModuleTest, KeyNamesAndScriptInputState) {
  // The codes are SDL scancodes, where the digit row runs from 1 to 9 and ends with 0, so "1" is
  // 30 and "0" is 39. The keypad's Enter (88) and the main Return key (40) keep separate names.
  EXPECT_STREQ(game::key_name_from_code(39), "0");
  EXPECT_STREQ(game::key_name_from_code(30), "1");
  EXPECT_STREQ(game::key_name_from_code(4), "a");
  EXPECT_STREQ(game::key_name_from_code(88), "enter");
  EXPECT_STREQ(game::key_name_from_code(40), "return");
  EXPECT_EQ(game::key_name_from_code(0), nullptr);
  EXPECT_EQ(eval("is_key_down('A'), is_key_down(''), is_key_down('f')"), "false\tfalse\tfalse");
  game::script_input_set_key(SDL_SCANCODE_F, true);
  // 600 lies beyond SDL's 512 scancodes, so it has to be dropped and not used as an index.
  game::script_input_set_key(600, true);  // ignored
  EXPECT_EQ(eval("is_key_down('f')"), "true");
  EXPECT_EQ(error_of("is_key_down('f', 1)"), "too many arguments (expected at most 1)");
  game::script_input_set_mouse(12.5f, 7.0f);
  EXPECT_EQ(eval("mouse_position()"), "12.5\t7");
  game::script_input_clear_mouse();
  float x = 0;
  // After the clear there is no position to report, and the caller may pass null for a coordinate
  // it does not want.
  EXPECT_FALSE(game::script_input_mouse_position(&x, nullptr));
}

TEST_F(InputModuleTest, EventTableOfInputHooks) {
  lua_State* L = vm_.state();
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = static_cast<SDL_Scancode>(500);  // no name
  key.key.keysym.mod = 0x0040;
  key.key.repeat = 1;
  // Leaves the event table on top of the stack. Each lua_getfield below pushes one more value, so
  // the table's relative index moves from -1 to -2 and on to -5.
  game::push_input_event(L, key);
  lua_getfield(L, -1, "type");
  EXPECT_STREQ(lua_tostring(L, -1), "key_pressed");
  lua_getfield(L, -2, "key");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_getfield(L, -3, "scancode");
  EXPECT_EQ(lua_tointeger(L, -1), 500);
  lua_getfield(L, -4, "ctrl");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_getfield(L, -5, "repeated");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);
  // Each side of each modifier sets its own flag and no other.
  const struct {
    uint16_t mod;
    const char* set;
  } sides[] = {{0x0001, "shift"}, {0x0002, "shift"}, {0x0040, "ctrl"}, {0x0080, "ctrl"},
               {0x0100, "alt"},   {0x0200, "alt"},   {0x0400, "meta"}, {0x0800, "meta"}};
  for (const auto& side : sides) {
    key.key.keysym.mod = side.mod;
    game::push_input_event(L, key);
    for (const char* flag : {"shift", "ctrl", "alt", "meta"}) {
      // Index 1 is the event table itself, since the stack was emptied before the push. An
      // absolute index stays right however many values lie above it.
      lua_getfield(L, 1, flag);
      EXPECT_EQ(lua_toboolean(L, -1) != 0, std::string(flag) == side.set) << flag << " of mod " << side.mod;
      lua_pop(L, 1);
    }
    lua_settop(L, 0);
  }
  // An event type without a name of its own still gives a table, with type "other", so a hook can
  // read event.type without a nil check.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  game::push_input_event(L, wheel);
  lua_getfield(L, -1, "type");
  EXPECT_STREQ(lua_tostring(L, -1), "other");
  lua_settop(L, 0);
}

}  // namespace
}  // namespace api_test

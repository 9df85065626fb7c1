/*
 * Feeds hand-built SDL events to input_event_hook and checks how they change the shared Input
 * instance and the mouse mode. The hook's result tells whether it swallowed the event. Mouse mode
 * changes go through a replaceable backend, and here a recording one notes the requested SDL
 * calls, while a listener notes each mode and reason it is told. The fixture installs both before
 * each test and resets the shared state afterwards. Plain tests cover the mode names, event
 * timestamps and the filter for passed events.
 */
#include "core/input/input_events.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "core/input/input_window.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Only the scancode is filled in and the keycode stays zero, which suffices because the bindings
// below use scancodes. The pressed or released state follows from the event type.
SDL_Event key_event(uint32_t type, SDL_Scancode scancode, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = scancode;
  e.key.repeat = repeat ? 1 : 0;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

SDL_Event button_event(uint32_t type, uint8_t button) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  return e;
}

// Sets the relative motion only; the absolute position stays at 0.
SDL_Event motion_event(int xrel, int yrel) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  return e;
}

// Records what the mouse mode asks of SDL instead of calling it.
struct Recorder {
  std::vector<std::string> calls;
  // Makes the relative mode call fail, to test what a refusal leaves behind.
  bool fail_relative = false;
  // Holds (mode, reason) as raw numbers, in the order the listener was called.
  std::vector<std::pair<uint8_t, uint8_t>> heard;
};
// The backend and listener are plain function pointers with no user data, so they reach the
// current test's Recorder through this global.
Recorder* recorder = nullptr;

// A refused call returns before it is noted, so the list holds just the calls that succeeded.
bool record_relative(SDL_Window*, bool enabled, std::string& error) {
  if (recorder->fail_relative) {
    error = "relative mode refused";
    return false;
  }
  recorder->calls.push_back(enabled ? "relative on" : "relative off");
  return true;
}
void record_cursor(bool shown) { recorder->calls.push_back(shown ? "show" : "hide"); }
void record_listener(uint8_t mode, uint8_t reason) { recorder->heard.emplace_back(mode, reason); }
constexpr MouseModeBackend kRecordingBackend{&record_relative, &record_cursor};

// The process-wide Input with a stand-in window, the recording backend and
// the action map "jump" (Space) / "pause" (Escape) / "fire" (left button).
class InputEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set first, because the record functions dereference it as soon as the backend or listener is
    // called.
    recorder = &rec;
    Input::instance().reset();
    reset_input_event_state();
    set_mouse_mode_backend(&kRecordingBackend);
    // The address serves merely as a non-null window handle. It points to an int, so it must not
    // reach a real SDL call; the recording backend ignores it.
    set_input_window(reinterpret_cast<SDL_Window*>(&fake_window));
    set_mouse_mode_listener(&record_listener);
    // The order gives the ids used below: 0 "jump", 1 "pause" and 2 "fire".
    Input::instance().set_actions({InputAction{"jump", 0.2f, {{InputBindingKind::Key, SDL_SCANCODE_SPACE, 0, -1}}},
                                   InputAction{"pause", 0.2f, {{InputBindingKind::Key, SDL_SCANCODE_ESCAPE, 0, -1}}},
                                   InputAction{"fire", 0.2f, {{InputBindingKind::MouseButton, 1, 0, -1}}}});
  }
  void TearDown() override {
    set_mouse_mode_backend(nullptr);
    set_input_window(nullptr);
    reset_input_event_state();
    Input::instance().reset();
    // Cleared last, so a record function called by the steps above would still find its Recorder.
    recorder = nullptr;
  }
  bool capture_mouse() {
    std::string error;
    return apply_mouse_mode(MouseMode::Captured, error, MouseModeReason::Script);
  }

  Recorder rec;
  int fake_window = 0;
  Input& input = Input::instance();
};

TEST_F(InputEvents, KeyboardAndMouseEventsDriveActions) {
  // False means the event was not swallowed, even though it changed the input state.
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_SPACE)));
  EXPECT_TRUE(input.is_action_just_pressed(0));
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true)));  // a repeat changes nothing
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYUP, SDL_SCANCODE_SPACE)));
  EXPECT_TRUE(input.is_action_just_released(0));
  EXPECT_FALSE(input_event_hook(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT)));
  EXPECT_TRUE(input.is_action_pressed(2));
  EXPECT_FALSE(input_event_hook(button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)));
  EXPECT_FALSE(input.is_action_pressed(2));
  EXPECT_FALSE(input_event_hook(motion_event(3, -2)));
  EXPECT_FALSE(input_event_hook(motion_event(-1, 7)));
  // Motion adds up over the frame: 3 - 1 = 2 and -2 + 7 = 5. Ending the frame sets it back to
  // zero.
  EXPECT_EQ(input.mouse_delta().x, 2.0f);
  EXPECT_EQ(input.mouse_delta().y, 5.0f);
  input.end_frame();
  EXPECT_EQ(input.mouse_delta().x, 0.0f);
}

TEST_F(InputEvents, EscapeWhileCapturedReleasesTheMouseAndIsSwallowed) {
  ASSERT_TRUE(capture_mouse());
  // Capturing the mouse has already told the listener, so that entry is dropped to leave just the
  // one caused by Escape.
  rec.heard.clear();
  testkit::LogCapture log;
  EXPECT_TRUE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
  EXPECT_EQ(input.mouse_mode(), MouseMode::Visible);
  EXPECT_EQ(rec.heard, (std::vector<std::pair<uint8_t, uint8_t>>{{0, 2}}));  // (visible, escape)
  EXPECT_FALSE(input.is_action_pressed(1));
  // The raw key state has to stay up as well, not just the action bound to the key.
  EXPECT_FALSE(input.key_down(SDL_SCANCODE_ESCAPE));
  EXPECT_TRUE(log.contains("[input] Escape released the captured mouse (mouse mode -> visible)"));
  // The key-up belongs to the swallowed press. Letting it through would deliver a release for a
  // key Input never saw go down.
  EXPECT_TRUE(input_event_hook(key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(input.is_action_just_released(1));
  // Visible now: Escape is an ordinary key.
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
  EXPECT_TRUE(input.is_action_just_pressed(1));
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(input.is_action_pressed(1));
}

// Holding Escape after it released the mouse: the key repeats belong to the
// swallowed press, so they must not press the key whose key-up is swallowed
// too (that would leave Escape, and "pause", held down for good).
TEST_F(InputEvents, RepeatsOfASwallowedEscapeAreSwallowedWithIt) {
  ASSERT_TRUE(capture_mouse());
  EXPECT_TRUE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
  EXPECT_TRUE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, true)));
  EXPECT_TRUE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, true)));
  EXPECT_FALSE(input.key_down(SDL_SCANCODE_ESCAPE));
  EXPECT_FALSE(input.is_action_pressed(1));
  EXPECT_TRUE(input_event_hook(key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(input.key_down(SDL_SCANCODE_ESCAPE));
  EXPECT_FALSE(input.is_action_pressed(1));
  // The next press is an ordinary one again.
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
  EXPECT_TRUE(input.is_action_just_pressed(1));
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
  EXPECT_FALSE(input.is_action_pressed(1));
}

// A repeat means the key was already held when the mouse was captured. It therefore does not count
// as a new Escape press and the mouse stays captured, but it still marks the key as down.
TEST_F(InputEvents, EscapeRepeatWhileCapturedIsAnOrdinaryKey) {
  ASSERT_TRUE(capture_mouse());
  EXPECT_FALSE(input_event_hook(key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, true)));
  EXPECT_EQ(input.mouse_mode(), MouseMode::Captured);
  EXPECT_TRUE(input.is_action_pressed(1));
}

TEST_F(InputEvents, MouseModeMakesTheSdlCallsAndTellsTheListenerOfChangesOnly) {
  std::string error;
  ASSERT_TRUE(apply_mouse_mode(MouseMode::Hidden, error, MouseModeReason::Script));
  ASSERT_TRUE(apply_mouse_mode(MouseMode::Hidden, error, MouseModeReason::Script));
  ASSERT_TRUE(apply_mouse_mode(MouseMode::Captured, error, MouseModeReason::Agent));
  ASSERT_TRUE(apply_mouse_mode(MouseMode::Visible, error, MouseModeReason::Reset));
  // Each apply makes two calls, relative mode first and then the cursor. The second Hidden request
  // repeats its calls although the mode is unchanged. Captured asks for "show", so the cursor is
  // not left hidden by the earlier mode.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"relative off", "hide", "relative off", "hide", "relative on", "show",
                                                 "relative off", "show"}));
  // Four requests give three entries, because the repeated Hidden one is no change. They read
  // Hidden by Script (1, 0), Captured by Agent (2, 1) and Visible by Reset (0, 4).
  EXPECT_EQ(rec.heard, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 0}, {2, 1}, {0, 4}}));
}

TEST_F(InputEvents, MouseModeFailuresChangeNothing) {
  std::string error;
  rec.fail_relative = true;
  EXPECT_FALSE(apply_mouse_mode(MouseMode::Captured, error, MouseModeReason::Script));
  EXPECT_EQ(error, "SDL_SetWindowRelativeMouseMode failed: relative mode refused");
  EXPECT_EQ(input.mouse_mode(), MouseMode::Visible);
  // Relative mode is tried before the cursor, so a refusal leaves the cursor, the stored mode and
  // the listener untouched.
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(rec.heard.empty());
  set_input_window(nullptr);
  // Without a window even Hidden fails, although it does not capture the mouse.
  EXPECT_FALSE(apply_mouse_mode(MouseMode::Hidden, error, MouseModeReason::Script));
  EXPECT_EQ(error, "no window (web --headless has no mouse)");
  EXPECT_EQ(input.mouse_mode(), MouseMode::Visible);
}

TEST(MouseModeNames, ParseAndName) {
  MouseMode mode = MouseMode::Visible;
  EXPECT_TRUE(parse_mouse_mode("captured", mode));
  EXPECT_EQ(mode, MouseMode::Captured);
  EXPECT_TRUE(parse_mouse_mode("hidden", mode));
  EXPECT_EQ(mode, MouseMode::Hidden);
  EXPECT_FALSE(parse_mouse_mode("Captured", mode));
  EXPECT_FALSE(parse_mouse_mode("", mode));
  // Names are case-sensitive, and a failed parse leaves the output at its earlier value.
  EXPECT_EQ(mode, MouseMode::Hidden);
  EXPECT_STREQ(mouse_mode_name(0), "visible");
  EXPECT_STREQ(mouse_mode_name(2), "captured");
  // Unknown numbers fall back to the name of value 0, here and for the reasons below.
  EXPECT_STREQ(mouse_mode_name(9), "visible");
  EXPECT_STREQ(mouse_mode_reason_name(3), "pointer_lock_lost");
  EXPECT_STREQ(mouse_mode_reason_name(0), "script");
  EXPECT_STREQ(mouse_mode_reason_name(77), "script");
}

TEST(EventTime, MillisecondStampsBecomeNanoseconds) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.common.timestamp = 4294967295u;  // the largest SDL2 stamp does not wrap
  // The stamp is 32 bits wide and the product is not: 4294967295 ms times 1000000 needs 64 bits,
  // so the value must be widened before it is multiplied.
  EXPECT_EQ(event_time_ns(e), 4294967295000000ull);
}

TEST(PassedEvents, JoystickAndControllerEventsStopExceptControllerButtons) {
  struct Case {
    uint32_t type;
    bool passed;
  };
  // SDL numbers joystick and controller events from 0x600, so 0x6FF and 0x700 pin the upper edge
  // of the blocked range. Controller button down and up are the exceptions inside it.
  const Case cases[] = {
      {SDL_KEYDOWN, true},           {SDL_MOUSEMOTION, true},           {SDL_WINDOWEVENT, true},
      {SDL_JOYAXISMOTION, false},    {SDL_JOYBUTTONDOWN, false},        {SDL_JOYDEVICEADDED, false},
      {SDL_CONTROLLERAXISMOTION, false}, {SDL_CONTROLLERBUTTONDOWN, true}, {SDL_CONTROLLERBUTTONUP, true},
      {SDL_CONTROLLERDEVICEADDED, false}, {SDL_CONTROLLERDEVICEREMOVED, false},
      {SDL_CONTROLLERSENSORUPDATE, false}, {0x6FF, false}, {0x700, true},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    // Prints the type in hex on failure, the way the SDL header writes these values.
    EXPECT_EQ(is_passed_event(e), c.passed) << std::hex << c.type;
  }
}

}  // namespace
}  // namespace game

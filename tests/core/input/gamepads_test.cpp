/*
 * Drives the gamepad code through SDL virtual joysticks, so no hardware is needed. The fixture
 * attaches pads, changes their state and pumps the SDL queue through input_event_hook, after which
 * the tests read slots, actions and log lines from the shared Input instance. Rumble travels the
 * other way, from Input through SDL to a callback that records it on the pad. SDL and the hidden
 * window last for the whole suite, while the controller subsystem and Input are set up and torn
 * down around each test. Plain tests at the end cover the number conversions and the case without
 * a window.
 */
#include "core/input/gamepads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/input/input.h"
#include "core/input/input_events.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A virtual SDL pad with the standard controller layout, recording every
// rumble SDL forwards to it.
struct VirtualPad {
  std::vector<std::pair<uint16_t, uint16_t>> rumbles;  // (low, high frequency)
  int device_index = -1;
  SDL_JoystickID instance_id = -1;
};

// SDL passes back the userdata pointer given at attach time, which leads to the right pad.
// Returning 0 reports success to SDL.
int SDLCALL record_rumble(void* userdata, Uint16 low, Uint16 high) {
  static_cast<VirtualPad*>(userdata)->rumbles.emplace_back(low, high);
  return 0;
}

class Gamepads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The dummy drivers have to be chosen before SDL_Init, which reads these variables when it
    // picks a driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The hidden test window never has focus, and SDL drops pad presses for
    // unfocused windows unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The controller subsystem is left out here because init_gamepads starts it for each test and
    // TearDown stops it.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    window = SDL_CreateWindow("pads", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
  }
  static void TearDownTestSuite() {
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  void SetUp() override {
    Input::instance().reset();
    init_gamepads(window);
    // Positions in this list are the action ids used below: 0 is "jump", 1 is "right" and 2 is
    // "p1_start". The last binding field is the player, where -1 accepts any pad. The 1 in the
    // axis binding selects its positive direction.
    Input::instance().set_actions(
        {InputAction{"jump", 0.2f, {{InputBindingKind::GamepadButton, 0, 0, -1}}},
         InputAction{"right", 0.2f, {{InputBindingKind::GamepadAxis, 0, 1, -1}}},
         InputAction{"p1_start", 0.2f, {{InputBindingKind::GamepadButton, 6, 0, 1}}}});
  }
  void TearDown() override {
    shutdown_gamepads();
    for (auto& pad : pads) {
      // Pads a test has already detached carry -1 and are skipped.
      if (pad->instance_id >= 0) detach(*pad);
    }
    // Drains the removal events before the subsystem stops, so that they do not reach the next
    // test.
    pump();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    Input::instance().reset();
  }

  VirtualPad& attach(const char* name = "Test Pad") {
    // Each pad has its own heap allocation because SDL keeps its address as userdata and tests
    // hold references to it. Both would dangle if the vector stored pads by value and grew.
    pads.push_back(std::make_unique<VirtualPad>());
    VirtualPad& pad = *pads.back();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    desc.userdata = &pad;
    desc.Rumble = &record_rumble;
    pad.device_index = SDL_JoystickAttachVirtualEx(&desc);
    // An ASSERT cannot be used here, since it needs a function that returns void.
    EXPECT_GE(pad.device_index, 0) << SDL_GetError();
    // Device indices shift as pads come and go, so the instance id is what identifies the pad from
    // here on.
    pad.instance_id = SDL_JoystickGetDeviceInstanceID(pad.device_index);
    pump();
    return pad;
  }
  void detach(VirtualPad& pad) {
    // Looks up the current index by instance id, because the stored device_index may be stale once
    // another pad has left.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == pad.instance_id) SDL_JoystickDetachVirtual(i);
    }
    // Marks the pad as gone for TearDown. A test that needs the id after this call has to copy it
    // first.
    pad.instance_id = -1;
    pump();
  }
  // The main loop's event handling: everything through the hook.
  void pump() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) input_event_hook(e);
  }
  void set_button(const VirtualPad& pad, SDL_GameControllerButton button, bool down) {
    // SDL finds a joystick by instance id only while it is open, so this relies on the hook having
    // opened the pad. The new state becomes an event when the pump updates the joysticks.
    SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(pad.instance_id), button, down ? 1 : 0);
    pump();
  }
  void set_axis(const VirtualPad& pad, SDL_GameControllerAxis axis, int16_t value) {
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(pad.instance_id), axis, value);
    pump();
  }
  int sdl_player_index(const VirtualPad& pad) {
    return SDL_GameControllerGetPlayerIndex(SDL_GameControllerFromInstanceID(pad.instance_id));
  }

  static SDL_Window* window;
  std::vector<std::unique_ptr<VirtualPad>> pads;
  Input& input = Input::instance();
};

SDL_Window* Gamepads::window = nullptr;

TEST_F(Gamepads, VirtualPadFillsSlotZeroDrivesActionsAndRumbles) {
  testkit::LogCapture log;
  VirtualPad& pad = attach();
  EXPECT_EQ(input.connected_gamepads(), std::vector<int>{0});
  const GamepadSlot* slot = input.gamepad_slot(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->instance_id, static_cast<uint32_t>(pad.instance_id));
  EXPECT_FALSE(slot->is_virtual);
  EXPECT_EQ(sdl_player_index(pad), 0);
  EXPECT_TRUE(log.contains("[input] gamepad connected: player 0 \"" + slot->name + "\""));

  set_button(pad, SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(input.is_action_pressed(0));
  EXPECT_TRUE(input.is_action_just_pressed(0));
  input.begin_physics_tick();
  // The press edge has to be visible both outside and inside a physics tick, until the frame ends.
  EXPECT_TRUE(input.is_action_just_pressed(0));
  input.end_physics_tick();
  input.end_frame();
  set_button(pad, SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_TRUE(input.is_action_just_released(0));

  set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_TRUE(input.is_action_pressed(1));
  EXPECT_FLOAT_EQ(input.action_strength(1), 1.0f);
  set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  // The range is uneven: 32767 gives 1.0, but -32768 divided by 32767 would be about -1.00003, so
  // the lower end has to land exactly on -1.
  EXPECT_EQ(input.gamepad_slot(0)->axes[0], -1.0f);
  EXPECT_FALSE(input.is_action_pressed(1));

  // weak drives the high-frequency motor, strong the low-frequency one.
  EXPECT_TRUE(input.set_gamepad_vibration(0, 0.25f, 1.0f, 0.5f));
  ASSERT_EQ(pad.rumbles.size(), 1u);
  // The pair is (low, high): strong 1.0 gives 65535, and weak 0.25 gives 16383.75, which rounds to
  // 16384.
  EXPECT_EQ(pad.rumbles[0], (std::pair<uint16_t, uint16_t>{65535, 16384}));
  EXPECT_EQ(input.gamepad_slot(0)->vibration_requests, 1);
  EXPECT_FLOAT_EQ(input.gamepad_slot(0)->vibration_seconds, 0.5f);
  // Stopping is a request with zero intensities.
  EXPECT_TRUE(input.set_gamepad_vibration(0, 0.0f, 0.0f, 0.0f));
  ASSERT_EQ(pad.rumbles.size(), 2u);
  EXPECT_EQ(pad.rumbles[1], (std::pair<uint16_t, uint16_t>{0, 0}));
  EXPECT_EQ(input.gamepad_slot(0)->vibration_requests, 2);
  // No pad occupies player slot 3, so the request is refused.
  EXPECT_FALSE(input.set_gamepad_vibration(3, 1.0f, 1.0f, 1.0f));
}

TEST_F(Gamepads, SlotsSurviveOtherPadsLeavingAndRemovalReleasesActions) {
  VirtualPad& first = attach("First");
  VirtualPad& second = attach("Second");
  EXPECT_EQ(input.connected_gamepads(), (std::vector<int>{0, 1}));
  EXPECT_EQ(sdl_player_index(first), 0);
  EXPECT_EQ(sdl_player_index(second), 1);

  set_button(second, SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_TRUE(input.is_action_pressed(2));  // bound to player 1 only
  set_button(first, SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(input.is_action_pressed(0));
  input.end_frame();

  testkit::LogCapture log;
  // Copied first because detach overwrites the field with -1.
  const SDL_JoystickID first_id = first.instance_id;
  detach(first);
  EXPECT_TRUE(log.contains("[input] gamepad disconnected: player 0"));
  EXPECT_FALSE(is_gamepad_open(static_cast<uint32_t>(first_id)));
  EXPECT_EQ(input.connected_gamepads(), std::vector<int>{1});
  // A pad that has left can send no button-up, so its removal has to release the held action and
  // produce the release edge itself.
  EXPECT_FALSE(input.is_action_pressed(0));
  EXPECT_TRUE(input.is_action_just_released(0));
  input.begin_physics_tick();
  EXPECT_TRUE(input.is_action_just_released(0));
  input.end_physics_tick();
  // The second pad still holds START, and losing the first pad must not disturb it.
  EXPECT_TRUE(input.is_action_pressed(2));

  VirtualPad& third = attach("Third");
  // The new pad takes the freed slot 0, while the second pad keeps slot 1 instead of moving down.
  EXPECT_EQ(input.player_of_gamepad(static_cast<uint32_t>(third.instance_id)), 0);
  EXPECT_EQ(input.player_of_gamepad(static_cast<uint32_t>(second.instance_id)), 1);
  EXPECT_EQ(sdl_player_index(third), 0);
}

TEST_F(Gamepads, SecondAddedEventForAnOpenPadChangesNothing) {
  VirtualPad& pad = attach();
  SDL_Event again{};
  again.type = SDL_CONTROLLERDEVICEADDED;
  // For an added event SDL puts the device index in this field, not the instance id.
  again.cdevice.which = pad.device_index;
  testkit::LogCapture log;
  EXPECT_FALSE(input_event_hook(again));
  EXPECT_EQ(input.connected_gamepads(), std::vector<int>{0});
  EXPECT_EQ(log.count("gamepad connected"), 0);
  // One close releases it: the handle was not opened twice.
  const SDL_JoystickID id = pad.instance_id;
  // SDL counts opens per controller, so after a double open a single close would leave the handle
  // findable by its id.
  detach(pad);
  EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr);
}

TEST_F(Gamepads, NinthPadIsRefusedWithAWarningAndItsHandleClosed) {
  for (int i = 0; i < kGamepadPlayerSlots; ++i) attach();
  ASSERT_EQ(input.connected_gamepads().size(), 8u);
  testkit::LogCapture log;
  VirtualPad& ninth = attach("Ninth");
  EXPECT_EQ(input.player_of_gamepad(static_cast<uint32_t>(ninth.instance_id)), -1);
  EXPECT_EQ(input.connected_gamepads().size(), 8u);
  EXPECT_FALSE(is_gamepad_open(static_cast<uint32_t>(ninth.instance_id)));
  // The hook has to open a pad before it can be used, so a refused one must be closed again or its
  // handle would leak.
  EXPECT_EQ(SDL_GameControllerFromInstanceID(ninth.instance_id), nullptr);
  bool found = false;
  for (const auto& r : log.records()) {
    // The raw string needs the x delimiter because the message contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    if (r.message == R"x({"code":"input.gamepad.slots_full","fix":"disconnect a pad (agent: disconnect-gamepad for a )x"
                     R"x(virtual one)","message":"a gamepad connected but all 8 player slots are taken"})x") {
      found = true;
      EXPECT_EQ(r.category, platform::LogCategory::Input);
      EXPECT_EQ(r.priority, platform::LogPriority::Warning);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(Gamepads, RumbleDurationsAndTheDeviceRefusingIt) {
  VirtualPad& pad = attach();
  // Zero and negative durations rumble until stopped; both are still recorded.
  EXPECT_TRUE(input.set_gamepad_vibration(0, 0.5f, 0.5f, 0.0f));
  EXPECT_TRUE(input.set_gamepad_vibration(0, 1.0f, 0.0f, -2.0f));
  // The negative duration is stored as 0, not as -2.
  EXPECT_EQ(input.gamepad_slot(0)->vibration_seconds, 0.0f);
  EXPECT_EQ(input.gamepad_slot(0)->vibration_requests, 2);
  ASSERT_EQ(pad.rumbles.size(), 2u);
  // Half intensity is 32767.5, which rounds up to 32768.
  EXPECT_EQ(pad.rumbles[0], (std::pair<uint16_t, uint16_t>{32768, 32768}));
  EXPECT_EQ(pad.rumbles[1], (std::pair<uint16_t, uint16_t>{0, 65535}));
  // NaN and out-of-range intensities are clamped, never passed through.
  EXPECT_TRUE(input.set_gamepad_vibration(0, NAN, 7.0f, 1e30f));
  // The NaN weak value becomes 0 and the strong value 7.0 is cut to 1.0, giving (65535, 0).
  EXPECT_EQ(pad.rumbles.back(), (std::pair<uint16_t, uint16_t>{65535, 0}));
}

TEST(GamepadRumble, DurationsAreMillisecondsRoundedHalfAwayFromZero) {
  const struct {
    float seconds;
    uint32_t ms;
  } cases[] = {
      {0.5f, 500u},       {1.0f, 1000u},      {0.0015f, 2u},         {0.0004f, 0u},
      {2.25f, 2250u},     {0.0f, 4294967295u}, {-2.0f, 4294967295u}, {NAN, 4294967295u},
      {1e30f, 4294967295u},
  };
  // 0.0015 s is 1.5 ms and rounds to 2, while 0.0004 s rounds to 0. A tiny positive duration
  // therefore stays 0 and does not turn into the maximum, which is kept for zero, negative, NaN
  // and oversized input.
  for (const auto& c : cases) EXPECT_EQ(rumble_duration_ms(c.seconds), c.ms) << c.seconds;
}

TEST(GamepadMapping, SdlControllerNumbersBecomeEngineIds) {
  EXPECT_EQ(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_A), 0);
  EXPECT_EQ(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_Y), 3);
  EXPECT_EQ(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), 14);
  EXPECT_EQ(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_PADDLE2), 17);  // Elite P3: left upper
  EXPECT_EQ(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_TOUCHPAD), 20);
  // Numbers outside the SDL enum, on either side, map to -1.
  EXPECT_EQ(gamepad_button_from_sdl(SDL_CONTROLLER_BUTTON_MAX), -1);
  EXPECT_EQ(gamepad_button_from_sdl(-1), -1);
  EXPECT_EQ(gamepad_axis_from_sdl(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 5);
  EXPECT_EQ(gamepad_axis_from_sdl(SDL_CONTROLLER_AXIS_MAX), -1);
}

// Runs without the fixture, so the subsystem is expected to be stopped here; the fixture's
// TearDown takes care of that after its own tests.
TEST(GamepadInit, NoWindowMeansNoGamepads) {
  init_gamepads(nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
}

}  // namespace
}  // namespace game

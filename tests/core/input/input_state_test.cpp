/*
 * Checks how Input turns raw key, mouse and gamepad changes into action states that are asked for
 * by index in the list given to set_actions. A press or release is kept as an edge in two scopes:
 * code outside the ticks sees it until end_frame, and code between begin_physics_tick and
 * end_physics_tick sees it in one tick only. The tests feed device values, move through frames and
 * ticks by hand and compare the answers. Strengths, vectors, mouse motion and the assignment of
 * gamepads to slots are covered as well.
 */
#include "core/input/input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// Codes as a key binding stores them. 44 is also what the input map parser yields for "space".
constexpr int kSpace = 44;
constexpr int kW = 26;
constexpr int kUp = 82;

// Direction 0 and player -1 are the values for bindings that use neither.
InputBinding key(int scancode) { return {InputBindingKind::Key, scancode, 0, -1}; }
InputBinding mouse(int button) { return {InputBindingKind::MouseButton, button, 0, -1}; }
// With player -1 the binding listens to every slot, otherwise to the given slot alone.
InputBinding pad_button(int button, int player = -1) { return {InputBindingKind::GamepadButton, button, 0, player}; }
// direction is 1 or -1 and picks the side of the axis that counts.
InputBinding pad_axis(int axis, int direction, int player = -1) {
  return {InputBindingKind::GamepadAxis, axis, direction, player};
}

// The default deadzone equals the one the parser uses when a project gives none.
InputAction action(const char* name, std::vector<InputBinding> events, float deadzone = 0.2f) {
  return InputAction{name, deadzone, std::move(events)};
}

// One frame of the main loop as the scene tree runs it: events first, then
// `ticks` physics ticks, each asking `during_tick`, then the frame's end.
struct Frame {
  // A reference, so that a temporary Frame drives the test's own Input.
  Input& input;
  // Runs only the ticks. end_frame is left to the test, which can therefore still look at the
  // frame's edges afterwards.
  template <typename F>
  void ticks(int n, F during_tick) {
    for (int i = 0; i < n; ++i) {
      input.begin_physics_tick();
      during_tick(i);
      input.end_physics_tick();
    }
  }
};

// Press and release both arrive before anyone asks, so the current state is already up again. Only
// remembered edges can show that the tap happened.
TEST(InputActions, QuickTapIsSeenOnceByTheFrameAndOnceByTheNextTick) {
  Input input;
  input.set_actions({action("jump", {key(kSpace)})});
  input.set_key(kSpace, true);
  input.set_key(kSpace, false);
  // Per-frame code of this frame.
  EXPECT_TRUE(input.is_action_just_pressed(0));
  EXPECT_TRUE(input.is_action_just_released(0));
  EXPECT_FALSE(input.is_action_pressed(0));
  std::vector<bool> pressed_in_tick, released_in_tick;
  Frame{input}.ticks(2, [&](int) {
    pressed_in_tick.push_back(input.is_action_just_pressed(0));
    released_in_tick.push_back(input.is_action_just_released(0));
    EXPECT_FALSE(input.is_action_pressed(0));
  });
  EXPECT_EQ(pressed_in_tick, (std::vector<bool>{true, false}));  // the second tick of the frame no longer sees it
  EXPECT_EQ(released_in_tick, (std::vector<bool>{true, false}));
  EXPECT_TRUE(input.is_action_just_pressed(0));  // still this frame outside the ticks
  input.end_frame();
  EXPECT_FALSE(input.is_action_just_pressed(0));
  EXPECT_FALSE(input.is_action_just_released(0));
}

// The two scopes end separately: end_frame drops the edge for per-frame code, but the first tick
// still gets it two frames later. Without this, a fast display would swallow presses.
TEST(InputActions, AFrameWithoutTicksLeavesTheEdgeForTheFirstTickOfALaterFrame) {
  Input input;
  input.set_actions({action("jump", {key(kSpace)})});
  input.set_key(kSpace, true);
  input.end_frame();  // rendering ran faster than physics: no tick this frame
  EXPECT_FALSE(input.is_action_just_pressed(0));
  EXPECT_TRUE(input.is_action_pressed(0));
  input.end_frame();
  Frame{input}.ticks(2, [&](int i) { EXPECT_EQ(input.is_action_just_pressed(0), i == 0) << "tick " << i; });
}

// Edges belong to the action as a whole, not to its single bindings. It is held while at least one
// binding is.
TEST(InputActions, TwoKeysOnOneActionReleaseOnlyWhenBothAreUp) {
  Input input;
  input.set_actions({action("up", {key(kW), key(kUp)})});
  input.set_key(kW, true);
  input.end_frame();
  input.set_key(kUp, true);
  EXPECT_FALSE(input.is_action_just_pressed(0));  // already held through W
  input.set_key(kW, false);
  EXPECT_TRUE(input.is_action_pressed(0));
  EXPECT_FALSE(input.is_action_just_released(0));
  input.end_frame();
  input.set_key(kUp, false);
  EXPECT_FALSE(input.is_action_pressed(0));
  EXPECT_TRUE(input.is_action_just_released(0));
}

// set_actions reads controls that are already down, so the action is held at once. It reports no
// edge, since nothing was pressed while the map was in place.
TEST(InputActions, ControlHeldWhileTheMapArrivesIsPressedWithoutAnEdge) {
  Input input;
  // Device state is recorded even without a map.
  input.set_mouse_button(1, true);
  input.set_actions({action("fire", {mouse(1)})});
  EXPECT_TRUE(input.is_action_pressed(0));
  EXPECT_FALSE(input.is_action_just_pressed(0));
  Frame{input}.ticks(1, [&](int) { EXPECT_FALSE(input.is_action_just_pressed(0)); });
  const ActionState* s = input.action_state(0);
  ASSERT_NE(s, nullptr);
  // -1 means that no press has been recorded, in frames or in ticks.
  EXPECT_EQ(s->press_frame, -1);
  EXPECT_EQ(s->press_tick, -1);
}

TEST(InputActions, BadIndicesAndBadDeviceValuesAreIgnored) {
  Input input;
  EXPECT_FALSE(input.is_action_pressed(0));  // no map yet
  // Bindings may carry codes out of range too. They never match and do not disturb the valid ones
  // beside them.
  input.set_actions({action("a", {key(kSpace), mouse(5), key(0), key(600), mouse(6)})});
  for (int bad : {-1, 1, 1000}) {
    EXPECT_FALSE(input.is_action_pressed(bad));
    EXPECT_FALSE(input.is_action_just_pressed(bad));
    EXPECT_FALSE(input.is_action_just_released(bad));
    EXPECT_EQ(input.action_strength(bad), 0.0f);
    EXPECT_EQ(input.action_state(bad), nullptr);
  }
  // Valid keys here run up to 511 and mouse buttons from 1 to 5. An unchanged count shows that the
  // bad calls were dropped before any action was worked out again.
  const uint64_t before = input.recompute_count();
  input.set_key(0, true);
  input.set_key(512, true);
  input.set_key(-3, true);
  input.set_mouse_button(0, true);
  input.set_mouse_button(6, true);
  EXPECT_EQ(input.recompute_count(), before);
  EXPECT_FALSE(input.is_action_pressed(0));
  input.set_key(511, true);
  EXPECT_TRUE(input.key_down(511));
  input.set_mouse_button(5, true);
  EXPECT_TRUE(input.is_action_pressed(0));
  EXPECT_EQ(input.find_action("a"), 0);
  // The lookup is case-sensitive and gives -1 for an unknown name.
  EXPECT_EQ(input.find_action("A"), -1);
  EXPECT_EQ(input.action_names(), std::vector<std::string>{"a"});
}

// Actions are worked out again only when a device value changes, so a repeated key-down is
// dropped. Mouse motion drives no action.
TEST(InputActions, RepeatedKeyDownCostsNothing) {
  Input input;
  input.set_actions({action("jump", {key(kSpace)})});
  input.set_key(kSpace, true);
  const uint64_t after_press = input.recompute_count();
  input.set_key(kSpace, true);
  input.set_key(kSpace, true);
  EXPECT_EQ(input.recompute_count(), after_press);
  input.add_mouse_motion(3.0f, 4.0f);
  EXPECT_EQ(input.recompute_count(), after_press);
}

// A pair with one bad half is dropped whole, so neither 100 nor 1 is added: x is 3 + 2.5 = 5.5 and
// y is -1 + 4 = 3.
TEST(InputMouse, MotionSumsOverTheFrameAndIgnoresNonFinitePairs) {
  Input input;
  input.add_mouse_motion(3.0f, -1.0f);
  input.add_mouse_motion(2.5f, 4.0f);
  input.add_mouse_motion(NAN, 100.0f);
  input.add_mouse_motion(1.0f, INFINITY);
  EXPECT_FLOAT_EQ(input.mouse_delta().x, 5.5f);
  EXPECT_FLOAT_EQ(input.mouse_delta().y, 3.0f);
  input.end_frame();
  EXPECT_EQ(input.mouse_delta().x, 0.0f);
  EXPECT_EQ(input.mouse_delta().y, 0.0f);
}

// A test pad in slot 0 whose left stick x drives the actions.
class AxisActions : public ::testing::Test {
 protected:
  // 7 is the device's id, 0 the slot it gets. The later calls use the slot. If this fails, the
  // test body is skipped.
  void SetUp() override { ASSERT_EQ(input.assign_gamepad_slot(7, "pad"), 0); }
  Input input;
};

// Strength is (value - deadzone) / (1 - deadzone): 0.6 at 0.2 gives 0.4 / 0.8 = 0.5. A value equal
// to the deadzone counts as pressed with strength 0, except that 0 is never pressed. At deadzone 1
// the formula would be 0 / 0, and a full push must give 1.
TEST_F(AxisActions, DeadzoneSidesAndStrength) {
  struct Case {
    float deadzone, value;
    bool pressed;
    float strength, raw;
  };
  const Case cases[] = {
      {0.2f, 0.1f, false, 0.0f, 0.1f}, {0.2f, 0.6f, true, 0.5f, 0.6f},  {0.2f, -0.6f, false, 0.0f, 0.0f},
      {0.2f, 0.2f, true, 0.0f, 0.2f},  {0.2f, 1.0f, true, 1.0f, 1.0f},  {0.0f, 0.0f, false, 0.0f, 0.0f},
      {0.0f, 0.3f, true, 0.3f, 0.3f},  {1.0f, 0.99f, false, 0.0f, 0.99f}, {1.0f, 1.0f, true, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "deadzone " << c.deadzone << " value " << c.value);
    input.set_actions({action("right", {pad_axis(0, 1)}, c.deadzone)});
    input.set_gamepad_axis(0, 0, c.value);
    EXPECT_EQ(input.is_action_pressed(0), c.pressed);
    EXPECT_NEAR(input.action_strength(0), c.strength, 1e-6);
    EXPECT_NEAR(input.action_state(0)->raw_strength, c.raw, 1e-6);
    // Back to rest, so that the next case does not start from this value.
    input.set_gamepad_axis(0, 0, 0.0f);
  }
}

// Sticks are clamped to -1..1 and triggers, such as axis 4, to 0..1. A binding to the negative
// side of a trigger can therefore never be pressed.
TEST_F(AxisActions, NegativeSideMirrorsAndTriggersNeverGoNegative) {
  input.set_actions({action("left", {pad_axis(0, -1)}), action("trigger_back", {pad_axis(4, -1)}),
                     action("trigger", {pad_axis(4, 1)})});
  input.set_gamepad_axis(0, 0, -0.6f);
  EXPECT_TRUE(input.is_action_pressed(0));
  EXPECT_NEAR(input.action_strength(0), 0.5f, 1e-6);
  input.set_gamepad_axis(0, 4, -1.0f);  // clamped to 0
  EXPECT_EQ(input.gamepad_slot(0)->axes[4], 0.0f);
  EXPECT_FALSE(input.is_action_pressed(1));
  input.set_gamepad_axis(0, 4, 1.0f);
  EXPECT_FALSE(input.is_action_pressed(1));
  EXPECT_TRUE(input.is_action_pressed(2));
  input.set_gamepad_axis(0, 1, -2.0f);
  EXPECT_EQ(input.gamepad_slot(0)->axes[1], -1.0f);
}

// Besides the repeated value, NaN, axis 6 and a slot without a pad are ignored.
TEST_F(AxisActions, RepeatedAxisValueDoesNotRecompute) {
  input.set_actions({action("right", {pad_axis(0, 1)})});
  input.set_gamepad_axis(0, 0, 0.5f);
  const uint64_t n = input.recompute_count();
  input.set_gamepad_axis(0, 0, 0.5f);
  input.set_gamepad_axis(0, 0, NAN);
  input.set_gamepad_axis(0, 6, 0.1f);
  input.set_gamepad_axis(3, 0, 0.1f);  // empty slot
  EXPECT_EQ(input.recompute_count(), n);
}

// "any" answers to each pad, "p1" only to slot 1. The full push on slot 1 must not reach the
// action bound to slot 0.
TEST_F(AxisActions, PlayerBindingsListenToTheirSlotOnly) {
  ASSERT_EQ(input.assign_gamepad_slot(9, "second"), 1);
  input.set_actions({action("any", {pad_button(0)}), action("p1", {pad_button(0, 1)}),
                     action("p0_axis", {pad_axis(2, 1, 0)})});
  input.set_gamepad_button(0, 0, true);
  EXPECT_TRUE(input.is_action_pressed(0));
  EXPECT_FALSE(input.is_action_pressed(1));
  input.set_gamepad_button(1, 0, true);
  EXPECT_TRUE(input.is_action_pressed(1));
  input.set_gamepad_axis(1, 2, 1.0f);
  EXPECT_FALSE(input.is_action_pressed(2));
  input.set_gamepad_axis(0, 2, 0.9f);
  EXPECT_TRUE(input.is_action_pressed(2));
}

TEST_F(AxisActions, GetAxisAndGetVector) {
  input.set_actions({action("left", {pad_axis(0, -1)}), action("right", {pad_axis(0, 1)}),
                     action("up", {pad_axis(1, -1)}, 0.4f), action("down", {pad_axis(1, 1)}, 0.4f)});
  input.set_gamepad_axis(0, 0, 1.0f);
  input.set_gamepad_axis(0, 1, 1.0f);
  // The first index pulls towards -1 and the second towards 1, so swapping them flips the sign. A
  // bad index counts as 0.
  EXPECT_NEAR(input.get_axis(0, 1), 1.0f, 1e-6);
  EXPECT_NEAR(input.get_axis(1, 0), -1.0f, 1e-6);
  EXPECT_NEAR(input.get_axis(-1, 1), 1.0f, 1e-6);
  for (float deadzone : {0.0f, 0.2f, 0.9f}) {
    // The corner (1, 1) is longer than 1 and is shortened to length 1, which gives 0.7071 on both
    // axes whatever the deadzone.
    const InputVector v = input.get_vector(0, 1, 2, 3, deadzone);
    EXPECT_NEAR(v.x, 0.70710677f, 1e-5) << deadzone;
    EXPECT_NEAR(v.y, 0.70710677f, 1e-5) << deadzone;
  }
  // A length equal to the deadzone is inside it: (0, 0), also at deadzone 1.
  input.set_gamepad_axis(0, 1, 0.0f);
  for (float deadzone : {1.0f, 0.5f}) {
    input.set_gamepad_axis(0, 0, deadzone);
    const InputVector at = input.get_vector(0, 1, 2, 3, deadzone);
    EXPECT_EQ(at.x, 0.0f) << deadzone;
    EXPECT_EQ(at.y, 0.0f) << deadzone;
  }
  input.set_gamepad_axis(0, 0, 0.5f);
  InputVector v = input.get_vector(0, 1, 2, 3, 0.2f);
  // The raw value is used: (0.5 - 0.2) / 0.8 = 0.375. Starting from the action's strength would
  // take the deadzone off twice.
  EXPECT_NEAR(v.x, 0.375f, 1e-6);
  EXPECT_NEAR(v.y, 0.0f, 1e-6);
  // -1: the mean of 0.2, 0.2, 0.4, 0.4 is 0.3, so x = 0.5 gives (0.5 - 0.3) / 0.7.
  v = input.get_vector(0, 1, 2, 3, -1.0f);
  EXPECT_NEAR(v.x, 0.2f / 0.7f, 1e-6);
  // Beyond the action's own deadzone of 0.2 but inside the mean of 0.3, so the vector is still
  // zero.
  input.set_gamepad_axis(0, 0, 0.25f);
  v = input.get_vector(0, 1, 2, 3, -1.0f);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  // Bad indices count 0 and still divide by four: mean (0.2 + 0.2) / 4 = 0.1.
  input.set_gamepad_axis(0, 0, 0.55f);
  v = input.get_vector(0, 1, -1, 99, -1.0f);
  EXPECT_NEAR(v.x, (0.55f - 0.1f) / 0.9f, 1e-6);
}

// A slot belongs to a device id until it is cleared. Assigning a known id again returns its slot
// and keeps the first name, and removing one pad does not move the others.
TEST(InputGamepadSlots, SlotsStayPutAndTheNextPadTakesTheLowestFreeOne) {
  Input input;
  EXPECT_EQ(input.assign_gamepad_slot(100, "a"), 0);
  EXPECT_EQ(input.assign_gamepad_slot(101, "b"), 1);
  EXPECT_EQ(input.assign_gamepad_slot(100, "a again"), 0);
  EXPECT_EQ(input.gamepad_slot(0)->name, "a");
  input.clear_gamepad(0);
  EXPECT_EQ(input.gamepad_slot(0), nullptr);
  EXPECT_EQ(input.player_of_gamepad(101), 1);
  EXPECT_EQ(input.player_of_gamepad(100), -1);
  EXPECT_EQ(input.assign_gamepad_slot(102, "c"), 0);
  EXPECT_EQ(input.connected_gamepads(), (std::vector<int>{0, 1}));
  // Six more pads fill slots 2 to 7. With all eight taken, the ninth gets -1.
  for (uint32_t id = 200; id < 206; ++id) EXPECT_GE(input.assign_gamepad_slot(id, "more"), 2);
  EXPECT_EQ(input.assign_gamepad_slot(300, "ninth"), -1);
  EXPECT_EQ(input.gamepad_slot(8), nullptr);
  EXPECT_EQ(input.gamepad_slot(-1), nullptr);
  input.clear_gamepad(8);
  input.clear_gamepad(-1);
  EXPECT_EQ(input.connected_gamepads().size(), 8u);
}

// Pulling out a pad acts like letting go of its buttons, so no action stays stuck.
TEST(InputGamepadSlots, RemovingAPadReleasesItsActionsWithEdges) {
  Input input;
  input.set_actions({action("jump", {pad_button(0)})});
  ASSERT_EQ(input.assign_gamepad_slot(5, "pad"), 0);
  input.set_gamepad_button(0, 0, true);
  input.set_gamepad_button(0, 30, true);  // out of range
  input.end_frame();
  // Uses up the press edge first, leaving the release as the only news.
  Frame{input}.ticks(1, [](int) {});
  input.clear_gamepad(0);
  EXPECT_FALSE(input.is_action_pressed(0));
  EXPECT_TRUE(input.is_action_just_released(0));
  Frame{input}.ticks(1, [&](int) { EXPECT_TRUE(input.is_action_just_released(0)); });
  // A new pad in the slot starts from nothing held.
  ASSERT_EQ(input.assign_gamepad_slot(6, "new"), 0);
  EXPECT_FALSE(input.gamepad_slot(0)->buttons[0]);
}

// Strengths are clamped to 0..1 and a negative duration becomes 0: 2, -1 and -4 are stored as 1, 0
// and 0.
TEST(InputGamepadSlots, VibrationOnEmptySlotIsRefusedAndRecordsNothing) {
  Input input;
  EXPECT_FALSE(input.set_gamepad_vibration(3, 1.0f, 1.0f, 1.0f));
  ASSERT_EQ(input.assign_gamepad_slot(5, "pad"), 0);
  input.record_vibration(0, 2.0f, -1.0f, -4.0f);
  // Points at the live slot, so the checks after the next request see its new values.
  const GamepadSlot* s = input.gamepad_slot(0);
  EXPECT_EQ(s->vibration_weak, 1.0f);
  EXPECT_EQ(s->vibration_strong, 0.0f);
  EXPECT_EQ(s->vibration_seconds, 0.0f);
  EXPECT_EQ(s->vibration_requests, 1);
  // Not an open SDL pad: recorded, but the device side answers false.
  EXPECT_FALSE(input.set_gamepad_vibration(0, 0.5f, 0.5f, 0.5f));
  // The request is counted and stored even though the call answered false.
  EXPECT_EQ(s->vibration_requests, 2);
  EXPECT_EQ(s->vibration_seconds, 0.5f);
}

}  // namespace
}  // namespace game

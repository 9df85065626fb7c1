/*
 * Checks how parse_input_map turns the input section of a project's JSON into a list of
 * InputAction plus a list of diagnostics. The mistake tests go through read_and_print, which
 * parses a project text, prints the findings while a log capture is active and hands back the
 * captured lines for comparison with strings built by line(). The remaining tests call the parser
 * directly and look at the return value, the parsed actions and the diagnostics. The printed text
 * is compared character by character, so a changed wording, name list or order of findings in the
 * parser must be repeated here.
 */
#include "core/input/input_map.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/log_capture.h"

namespace game {
namespace {

// Every key name, in the order fix texts list them.
const std::string kKeyNames =
    "a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z, "
    "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, left, right, up, down, space, return, enter, escape, tab, backspace, "
    "delete, insert, home, end, page_up, page_down, slash, backslash, period, comma, minus, equals, "
    "semicolon, apostrophe, grave, left_bracket, right_bracket, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, "
    "f11, f12, left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt, left_meta, right_meta";
// The backslashes before the quotes are real characters of this raw string. It is compared with
// text inside a printed JSON string, where a quote appears as backslash and quote.
const std::string kKeyFixTail = R"( (\"enter\" is the keypad Enter; the main Enter key is \"return\"))";
// The fix for an unknown button is an optional suggestion, then this list, then kButtonFixTail.
// 'Button A' gets "did you mean south" in front, while 'zzzzzz' resembles no name and gets the
// list alone.
const std::string kButtonNames =
    "south, east, west, north, back, guide, start, left_stick, right_stick, left_shoulder, right_shoulder, "
    "dpad_up, dpad_down, dpad_left, dpad_right, misc1, right_paddle1, left_paddle1, right_paddle2, "
    "left_paddle2, touchpad, misc2, misc3, misc4, misc5, misc6";
// Goes only with the general button fix. The name 'LT' gets a text of its own that points to the
// left_trigger axis, because a trigger is not a button here.
const std::string kButtonFixTail =
    " (positional SDL names: Xbox A / PlayStation cross = south, B / circle = east, X / square = west, "
    "Y / triangle = north)";
// Axis names have no explaining tail, so the fix for 'LeftStickX' ends right after this list.
const std::string kAxisNames = "left_x, left_y, right_x, right_y, left_trigger, right_trigger";
// Shared by a missing direction and by values other than the two words, such as "up" or -1. A
// trigger with "negative" is a valid word on the wrong axis and gets a shorter fix instead.
const std::string kDirectionFix =
    R"(stick up / left = \"negative\", down / right = \"positive\"; a trigger only moves \"positive\")";
// Used for pad events whose player is out of range or not an integer: 8, -1, 1.0 and "1" all end
// here. Key and mouse events with a player are told to remove it, even when the number itself
// would be in range.
const std::string kPlayerRangeFix =
    "the player slot of the pad (0 = first connected); omit it to listen to every pad";

// One expected error line as the program entry prints it.
std::string line(const std::string& code, const std::string& key, const std::string& message,
                 const std::string& fix) {
  // The members stand in alphabetical order: code, file, fix, key, message. The arguments are
  // pasted in without escaping, so a caller must pass quotes and control characters already
  // escaped as they appear in the printed JSON.
  return R"({"code":")" + code + R"(","file":"project.json","fix":")" + fix + R"(","key":")" + key +
         R"(","message":")" + message + R"("})";
}

// Result of one read: ok is the parser's return value, actions is what it filled in, and lines
// holds the captured log messages in the order they were printed.
struct Printed {
  bool ok = false;
  std::vector<InputAction> actions;
  std::vector<std::string> lines;
};

// The text must be well-formed JSON, because nlohmann::json::parse throws on a syntax error before
// the input section is looked at. The mistakes tested here are therefore wrong shapes and values,
// not broken syntax.
Printed read_and_print(const std::string& project_json) {
  Printed out;
  ConfigDiagnostics diagnostics;
  out.ok = parse_input_map(nlohmann::json::parse(project_json), out.actions, diagnostics);
  // Created after parsing and just before printing, so that lines is about the output of the
  // printing step.
  testkit::LogCapture capture;
  print_config_diagnostics(diagnostics, "project.json", DiagnosticSeverity::Error);
  out.lines = capture.messages();
  return out;
}

// One row of the table: name only labels a failure, project_json is the whole project text, and
// lines must match the output in number, order and content.
struct MistakeCase {
  const char* name;
  std::string project_json;
  std::vector<std::string> lines;
};

// Each mistake of the input section, with the exact line it prints.
TEST(InputMap, EveryMistakePrintsItsDiagnosticWithItsFix) {
  // Path prefix for the cases whose only action is called n. An entry adds the zero-based index
  // and, if one member is at fault, its name, as in input.actions.n.events[3].hold.
  const std::string events = "input.actions.n.events";
  // Objects are walked in sorted key order, not in the order written: the names '', '2jump',
  // '_jump2', 'fire', 'jump-2' are visited in that order, and '_jump2' is valid and prints
  // nothing. On each level unknown members come first. In the last case alpha and zeta precede the
  // actions, action a precedes b, and b reports zz, then deadzone, then its events. A finding does
  // not stop the parser, so one case can expect many lines.
  const MistakeCase cases[] = {
      {"section not an object",
       R"({"input": 3})",
       {line("project.input.parse.error", "input", "'input' must be an object, got 3",
             R"(write \"input\": { \"actions\": { \"jump\": { \"events\": [ { \"key\": \"space\" } ] } } })")}},
      {"unknown section member",
       R"({"input": {"actions": {}, "bindings": 1}})",
       {line("project.input.unknown_key", "input.bindings", "'input.bindings' is not an input setting",
             "remove it, or use: actions")}},
      {"actions not an object",
       R"({"input": {"actions": [1, "a"]}})",
       {line("project.input.actions.parse.error", "input.actions",
             R"('input.actions' must be an object (action name -> action), got [1,\"a\"])",
             R"(write \"actions\": { \"jump\": { \"events\": [ { \"key\": \"space\" } ] } })")}},
      {"action names and action type",
       R"({"input": {"actions": {"jump-2": {}, "2jump": {}, "": {}, "_jump2": {}, "fire": "space"}}})",
       {line("project.input.action.name.invalid", "input.actions.", "action name '' is not an identifier",
             "use letters, digits and _ (not starting with a digit), e.g. move_left"),
        line("project.input.action.name.invalid", "input.actions.2jump", "action name '2jump' is not an identifier",
             "use letters, digits and _ (not starting with a digit), e.g. move_left"),
        line("project.input.action.parse.error", "input.actions.fire", R"(an action must be an object, got \"space\")",
             R"(write { \"events\": [ { \"key\": \"space\" } ] })"),
        line("project.input.action.name.invalid", "input.actions.jump-2", "action name 'jump-2' is not an identifier",
             "use letters, digits and _ (not starting with a digit), e.g. move_left")}},
      {"action members",
       R"({"input": {"actions": {"jump": {"events": {"key": "space"}, "deadzone": 1.5, "bind": [], "axis": 0}}}})",
       {line("project.input.action.unknown_key", "input.actions.jump.axis", "'axis' is not an action key",
             "an action has: deadzone, events"),
        line("project.input.action.unknown_key", "input.actions.jump.bind", "'bind' is not an action key",
             "an action has: deadzone, events"),
        line("project.input.action.deadzone.invalid", "input.actions.jump.deadzone",
             "deadzone must be a number in [0, 1], got 1.5",
             "how far an axis must move before the action counts as pressed (Godot's default 0.2)"),
        line("project.input.action.events.invalid", "input.actions.jump.events",
             R"(events must be an array, got {\"key\":\"space\"})", R"(write \"events\": [ { \"key\": \"space\" } ])")}},
      {"event shapes",
       R"({"input": {"actions": {"n": {"events": [5, {"mouse_button": "left", "key": "space"}, {},
           {"key": "space", "hold": true}, {"key": 7}, {"gamepad_axis": ["left_x"]}]}}}})",
       {line("project.input.event.invalid", events + "[0]", "an input event must be an object, got 5",
             R"(write { \"key\": \"space\" }, { \"mouse_button\": \"left\" }, { \"gamepad_button\": \"south\" } or )"
             R"({ \"gamepad_axis\": \"left_x\", \"direction\": \"negative\" })"),
        line("project.input.event.invalid", events + "[1]",
             R"(the event names several inputs ({\"key\":\"space\",\"mouse_button\":\"left\"}))",
             "one event = one input: split it into several events of the action"),
        line("project.input.event.invalid", events + "[2]", "the event names no input ({})",
             "one event = one input: split it into several events of the action"),
        line("project.input.event.unknown_key", events + "[3].hold", "'hold' is not an input event key",
             "an event has one of key / mouse_button / gamepad_button / gamepad_axis, plus direction (axis) and "
             "player (gamepad)"),
        line("project.input.event.key.unknown", events + "[4].key", "'key' must be a name string, got 7",
             R"(write the name, e.g. { \"key\": \"space\" })"),
        line("project.input.event.gamepad_axis.unknown", events + "[5].gamepad_axis",
             R"('gamepad_axis' must be a name string, got [\"left_x\"])",
             R"(write the name, e.g. { \"gamepad_axis\": \"left_x\" })")}},
      {"unknown names with suggestions",
       R"({"input": {"actions": {"n": {"events": [{"key": "Space"}, {"key": "KeyQ"}, {"key": "Esc"},
           {"mouse_button": "rigth"}, {"mouse_button": "mouse_left"}, {"gamepad_button": "LT"},
           {"gamepad_button": "Button A"}, {"gamepad_button": "zzzzzz"},
           {"gamepad_axis": "LeftStickX", "direction": "positive"}]}}}})",
       {line("project.input.event.key.unknown", events + "[0].key", "unknown key name 'Space'",
             R"(did you mean \"space\"? key names: )" + kKeyNames + kKeyFixTail),
        line("project.input.event.key.unknown", events + "[1].key", "unknown key name 'KeyQ'",
             R"(did you mean \"q\"? key names: )" + kKeyNames + kKeyFixTail),
        line("project.input.event.key.unknown", events + "[2].key", "unknown key name 'Esc'",
             R"(did you mean \"escape\"? key names: )" + kKeyNames + kKeyFixTail),
        line("project.input.event.mouse_button.unknown", events + "[3].mouse_button", "unknown mouse button 'rigth'",
             R"(did you mean \"right\"? mouse button names: left, middle, right, x1, x2)"),
        line("project.input.event.mouse_button.unknown", events + "[4].mouse_button",
             "unknown mouse button 'mouse_left'",
             R"(did you mean \"left\"? mouse button names: left, middle, right, x1, x2)"),
        line("project.input.event.gamepad_button.unknown", events + "[5].gamepad_button",
             "unknown gamepad button 'LT'",
             R"(a trigger is an axis (0..1) in SDL: write { \"gamepad_axis\": \"left_trigger\", \"direction\": \"positive\" })"),
        line("project.input.event.gamepad_button.unknown", events + "[6].gamepad_button",
             "unknown gamepad button 'Button A'",
             R"(did you mean \"south\"? gamepad button names: )" + kButtonNames + kButtonFixTail),
        line("project.input.event.gamepad_button.unknown", events + "[7].gamepad_button",
             "unknown gamepad button 'zzzzzz'", "gamepad button names: " + kButtonNames + kButtonFixTail),
        line("project.input.event.gamepad_axis.unknown", events + "[8].gamepad_axis",
             "unknown gamepad axis 'LeftStickX'",
             R"(did you mean \"left_x\"? gamepad axis names: )" + kAxisNames)}},
      {"direction and player",
       R"({"input": {"actions": {"n": {"events": [{"gamepad_axis": "left_trigger"},
           {"gamepad_axis": "left_trigger", "direction": "negative"}, {"gamepad_axis": "left_x", "direction": "up"},
           {"gamepad_axis": "left_x", "direction": -1}, {"key": "a", "direction": "positive"},
           {"key": "a", "player": 0}, {"mouse_button": "left", "player": 0},
           {"gamepad_button": "south", "player": 8}, {"gamepad_button": "south", "player": -1},
           {"gamepad_button": "south", "player": 1.0}, {"gamepad_axis": "right_x", "direction": "positive", "player": "1"}
           ]}}}})",
       {line("project.input.event.direction.invalid", events + "[0].direction", "a gamepad_axis event needs a direction",
             kDirectionFix),
        line("project.input.event.direction.invalid", events + "[1].direction",
             R"('left_trigger' is a trigger (0..1): it never moves \"negative\")", R"(write \"direction\": \"positive\")"),
        line("project.input.event.direction.invalid", events + "[2].direction",
             R"(direction must be \"negative\" or \"positive\", got \"up\")", kDirectionFix),
        line("project.input.event.direction.invalid", events + "[3].direction",
             R"(direction must be \"negative\" or \"positive\", got -1)", kDirectionFix),
        line("project.input.event.direction.invalid", events + "[4].direction",
             "direction only applies to a gamepad_axis event", R"(remove \"direction\")"),
        line("project.input.event.player.invalid", events + "[5].player", "player only applies to gamepad events",
             R"(remove \"player\")"),
        line("project.input.event.player.invalid", events + "[6].player", "player only applies to gamepad events",
             R"(remove \"player\")"),
        line("project.input.event.player.invalid", events + "[7].player", "player must be an integer 0..7, got 8",
             kPlayerRangeFix),
        line("project.input.event.player.invalid", events + "[8].player", "player must be an integer 0..7, got -1",
             kPlayerRangeFix),
        line("project.input.event.player.invalid", events + "[9].player", "player must be an integer 0..7, got 1.0",
             kPlayerRangeFix),
        line("project.input.event.player.invalid", events + "[10].player",
             R"(player must be an integer 0..7, got \"1\")", kPlayerRangeFix)}},
      {"order of findings across the section",
       R"({"input": {"zeta": 1, "actions": {"b": {"zz": 0, "events": [{"player": 0, "extra": 1, "key": "q"}],
           "deadzone": "x"}, "a": {"events": [{"key": "nope"}]}}, "alpha": 2}})",
       {line("project.input.unknown_key", "input.alpha", "'input.alpha' is not an input setting",
             "remove it, or use: actions"),
        line("project.input.unknown_key", "input.zeta", "'input.zeta' is not an input setting",
             "remove it, or use: actions"),
        line("project.input.event.key.unknown", "input.actions.a.events[0].key", "unknown key name 'nope'",
             R"(did you mean \"home\"? key names: )" + kKeyNames + kKeyFixTail),
        line("project.input.action.unknown_key", "input.actions.b.zz", "'zz' is not an action key",
             "an action has: deadzone, events"),
        line("project.input.action.deadzone.invalid", "input.actions.b.deadzone",
             R"(deadzone must be a number in [0, 1], got \"x\")",
             "how far an axis must move before the action counts as pressed (Godot's default 0.2)"),
        line("project.input.event.unknown_key", "input.actions.b.events[0].extra", "'extra' is not an input event key",
             "an event has one of key / mouse_button / gamepad_button / gamepad_axis, plus direction (axis) and "
             "player (gamepad)"),
        line("project.input.event.player.invalid", "input.actions.b.events[0].player",
             "player only applies to gamepad events", R"(remove \"player\")")}},
  };
  // Every row contains at least one mistake, so ok must be false even where valid entries stand
  // beside the wrong ones.
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Printed p = read_and_print(c.project_json);
    EXPECT_FALSE(p.ok);
    // Has to be fatal, since the loop below indexes p.lines by the expected count. A mismatch ends
    // the whole test, so the later rows are not run.
    ASSERT_EQ(p.lines.size(), c.lines.size());
    // Not fatal, so that all differing lines of one case are reported together.
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(p.lines[i], c.lines[i]) << "line " << i;
  }
}

// A missing section is no mistake, and neither is a root that is not an object: the array and null
// count as a project without input settings. This differs from an "input" member of the wrong
// type, which is an error.
TEST(InputMap, AbsentOrEmptySectionGivesNoActions) {
  for (const char* text : {R"({})", R"([1, 2])", R"({"input": {}})", R"({"input": {"actions": {}}})", R"(null)"}) {
    SCOPED_TRACE(text);
    // Starts with two entries, so the check for an empty list also proves that the parser clears
    // what the caller passed in.
    std::vector<InputAction> actions(2);
    ConfigDiagnostics diagnostics;
    EXPECT_TRUE(parse_input_map(nlohmann::json::parse(text), actions, diagnostics));
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(diagnostics.empty());
  }
}

// Position in the list follows the sorted names, so move_left is written first but lands at index
// 3. Within an action the events keep their written order.
TEST(InputMap, ReadsBindingsInNameOrderAndClearsTheList) {
  const auto root = nlohmann::json::parse(R"({"input": {"actions": {
      "move_left": {"deadzone": 0.25, "events": [{"key": "a"}, {"gamepad_axis": "left_x", "direction": "negative"}]},
      "jump": {"events": [{"key": "space"}, {"gamepad_button": "south", "player": 0}]},
      "idle": {},
      "aim": {"events": [{"mouse_button": "x2"}, {"gamepad_axis": "right_trigger", "direction": "positive", "player": 7},
                         {"key": "return"}, {"key": "enter"}, {"key": "0"}, {"key": "right_meta"}]}}}})");
  // Three old entries, one of them named, must all vanish. Appending would give 3 + 4 = 7 actions
  // instead of the 4 expected below.
  std::vector<InputAction> actions(3);
  actions[0].name = "stale";
  ConfigDiagnostics diagnostics;
  ASSERT_TRUE(parse_input_map(root, actions, diagnostics));
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].name, "aim");
  EXPECT_EQ(actions[1].name, "idle");
  EXPECT_EQ(actions[2].name, "jump");
  EXPECT_EQ(actions[3].name, "move_left");

  // The fields a binding does not use hold fixed values: direction is 0 for anything but an axis,
  // and player is -1 when the event names none.
  struct Expected {
    InputBindingKind kind;
    int code, direction, player;
  };
  // The fatal size check protects the indexing below it. It leaves only this lambda, so the other
  // actions are still checked after a mismatch.
  auto check = [](const InputAction& a, std::vector<Expected> want) {
    SCOPED_TRACE(a.name);
    ASSERT_EQ(a.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(a.events[i].kind, want[i].kind) << i;
      EXPECT_EQ(a.events[i].code, want[i].code) << i;
      EXPECT_EQ(a.events[i].direction, want[i].direction) << i;
      EXPECT_EQ(a.events[i].player, want[i].player) << i;
    }
  };
  using K = InputBindingKind;
  // "return" and "enter" are two different keys, 40 and 88, matching the hint in kKeyFixTail. The
  // key "0" is a name like the others and becomes code 39, not the number 0.
  check(actions[0], {{K::MouseButton, 5, 0, -1}, {K::GamepadAxis, 5, 1, 7}, {K::Key, 40, 0, -1},
                     {K::Key, 88, 0, -1}, {K::Key, 39, 0, -1}, {K::Key, 231, 0, -1}});
  // An action without an events member is valid and simply has no bindings.
  check(actions[1], {});
  // An explicit player 0 stays 0 and is not mixed up with -1, the value for an event that names no
  // player.
  check(actions[2], {{K::Key, 44, 0, -1}, {K::GamepadButton, 0, 0, 0}});
  // The word "negative" is stored as -1, just as "positive" became 1 for the trigger above.
  check(actions[3], {{K::Key, 4, 0, -1}, {K::GamepadAxis, 0, -1, -1}});
  // jump gives no deadzone and gets the default 0.2, while move_left keeps its own 0.25.
  EXPECT_FLOAT_EQ(actions[2].deadzone, 0.2f);
  EXPECT_FLOAT_EQ(actions[3].deadzone, 0.25f);
}

// Both ends of the range are allowed, and integers are as good as decimals. A refused value is not
// clamped: 1.5 leaves the default 0.2 rather than 1. A null is refused too and does not count as
// an absent member.
TEST(InputMap, DeadzoneAcceptsOnlyFiniteNumbersWithinZeroToOne) {
  // stored is the deadzone found in the action afterwards, which is the default whenever ok is
  // false.
  struct Case {
    const char* value;
    bool ok;
    float stored;
  };
  const Case cases[] = {{"0", true, 0.0f},     {"1", true, 1.0f},        {"0.0", true, 0.0f},
                        {"1.0", true, 1.0f},   {"0.5", true, 0.5f},      {"1.5", false, 0.2f},
                        {"-0.1", false, 0.2f}, {"\"0.2\"", false, 0.2f}, {"true", false, 0.2f},
                        {"null", false, 0.2f}, {"[0.3]", false, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is pasted in as JSON text, so the row with inner quotes is a string and not the
    // number 0.2.
    const auto root = nlohmann::json::parse(std::string(R"({"input":{"actions":{"a":{"deadzone":)") + c.value + "}}}}");
    std::vector<InputAction> actions;
    ConfigDiagnostics diagnostics;
    EXPECT_EQ(parse_input_map(root, actions, diagnostics), c.ok);
    ASSERT_EQ(actions.size(), 1u);  // the action is kept either way
    EXPECT_FLOAT_EQ(actions[0].deadzone, c.stored);
    if (!c.ok) {
      // Exactly one finding per bad value, checked before the first one is read.
      ASSERT_EQ(diagnostics.size(), 1u);
      EXPECT_EQ(diagnostics[0].code, "project.input.action.deadzone.invalid");
    }
  }
}

// The caller may collect the findings of several readers in one list. The return value must then
// depend on what this call adds, not on whether the list is empty.
TEST(InputMap, KeepsFindingsAlreadyInTheCallersListAndJudgesOnlyItsOwn) {
  ConfigDiagnostics diagnostics;
  push_config_diagnostic(diagnostics, "earlier.reader", "", "m", "f");
  std::vector<InputAction> actions;
  // Returns true although the list already holds an error from someone else.
  EXPECT_TRUE(parse_input_map(nlohmann::json::parse(R"({"input":{"actions":{"a":{}}}})"), actions, diagnostics));
  EXPECT_EQ(diagnostics.size(), 1u);
  // Adds one finding of its own, so the list grows from 1 to 2 and the result is false. The
  // earlier entry stays in front.
  EXPECT_FALSE(parse_input_map(nlohmann::json::parse(R"({"input":{"x":1}})"), actions, diagnostics));
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].code, "earlier.reader");
}

// A line break in an action name must not split the diagnostic into two log lines.
TEST(InputMap, NonAsciiAndControlCharactersStayOnOneEscapedLine) {
  // The doubled backslashes pass the escapes on to the JSON parser, which decodes them to é and a
  // real line break. A raw line break inside a JSON string would make the parse throw.
  const Printed p = read_and_print("{\"input\":{\"actions\":{\"s\\u00e9\\n\":{}}}}");
  ASSERT_EQ(p.lines.size(), 1u);
  // The é comes out as its two UTF-8 bytes, unescaped, while the line break is printed as a
  // backslash and the letter n.
  EXPECT_EQ(p.lines[0], line("project.input.action.name.invalid", "input.actions.s\xc3\xa9\\n",
                             "action name 's\xc3\xa9\\n' is not an identifier",
                             "use letters, digits and _ (not starting with a digit), e.g. move_left"));
}

}  // namespace
}  // namespace game

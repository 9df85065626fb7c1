/*
 * Checks the two layers of input naming: the exact lookups between names and codes, and the
 * forgiving suggestions offered when a lookup misses. The tests go from the tables through the
 * text helpers (normalising, edit distance, closest name) to the four suggest functions and the
 * final message text. A suggestion has to be a name the exact lookup accepts, so the alias tables
 * are checked against the same name lists that the lookups cover.
 */
#include "core/input/input_suggest.h"

#include <gtest/gtest.h>

#include <set>

#include "core/input/input_names.h"

namespace game {
namespace {

// The value for an unknown name differs by device. Keys and mouse buttons use 0, but gamepad
// buttons need -1 because 0 is a real button, "south".
TEST(InputNames, LookupsAreExactAndCoverTheTables) {
  EXPECT_EQ(key_code_from_name("a"), 4);
  EXPECT_EQ(key_code_from_name("z"), 29);
  EXPECT_EQ(key_code_from_name("1"), 30);
  EXPECT_EQ(key_code_from_name("9"), 38);
  // The digits run 1 to 9 and then 0, so "0" is 39 and not 29, which belongs to "z".
  EXPECT_EQ(key_code_from_name("0"), 39);
  EXPECT_EQ(key_code_from_name("f12"), 69);
  EXPECT_EQ(key_code_from_name("Space"), 0);
  EXPECT_EQ(key_code_from_name(""), 0);
  // The total is 83, so adding or removing a key name means changing this sum. The loop below then
  // catches a listed name that has no code.
  EXPECT_EQ(list_key_names().size(), 26u + 10u + 47u);
  for (const std::string& name : list_key_names()) EXPECT_NE(key_code_from_name(name), 0) << name;

  EXPECT_EQ(mouse_button_from_name("left"), 1);
  EXPECT_EQ(mouse_button_from_name("x2"), 5);
  EXPECT_EQ(mouse_button_from_name("Left"), 0);
  EXPECT_EQ(gamepad_button_from_name("south"), 0);
  EXPECT_EQ(gamepad_button_from_name("misc6"), 25);
  EXPECT_EQ(gamepad_button_from_name("a"), -1);
  EXPECT_STREQ(gamepad_button_name(16), "right_paddle1");
  // The 26 names fill indices 0 to 25, so 26 is the first index past the end and gives null, as a
  // negative index does.
  EXPECT_EQ(gamepad_button_name(26), nullptr);
  EXPECT_EQ(gamepad_button_name(-1), nullptr);
  EXPECT_EQ(gamepad_axis_from_name("right_trigger"), 5);
  EXPECT_EQ(gamepad_axis_from_name("left-x"), -1);
  EXPECT_TRUE(is_trigger_axis(4));
  EXPECT_FALSE(is_trigger_axis(3));
  EXPECT_EQ(gamepad_button_names().size(), 26u);
  EXPECT_EQ(gamepad_axis_names().size(), 6u);
}

TEST(InputSuggest, AliasTablesAreUniqueNormalisedAndPointAtRealNames) {
  struct Table {
    const char* name;
    std::span<const InputNameAlias> aliases;
    // The expected number of aliases, pinned so that an entry cannot be added or lost unnoticed.
    size_t size;
    std::vector<std::string> canonical;
  };
  std::vector<std::string> buttons_and_triggers = gamepad_button_names();
  const Table tables[] = {
      {"keys", key_name_aliases(), 46, list_key_names()},
      {"mouse", mouse_button_aliases(), 15, mouse_button_names()},
      {"buttons", gamepad_button_aliases(), 50, gamepad_button_names()},
      {"triggers", gamepad_trigger_aliases(), 10, {"left_trigger", "right_trigger"}},
      {"axes", gamepad_axis_aliases(), 26, gamepad_axis_names()},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.aliases.size(), t.size);
    std::set<std::string> seen;
    for (const InputNameAlias& a : t.aliases) {
      // insert().second is false for a repeated alias, which could otherwise point at two
      // different names.
      EXPECT_TRUE(seen.insert(a.alias).second) << "twice: " << a.alias;
      // An alias must already be in normal form. One written "L-Shift" would fail here, since
      // normalising turns it into "lshift".
      EXPECT_EQ(normalize_input_name(a.alias), a.alias);
      EXPECT_NE(std::find(t.canonical.begin(), t.canonical.end(), a.canonical), t.canonical.end()) << a.canonical;
    }
  }
}

TEST(InputSuggest, NormaliseEditDistanceAndClosestName) {
  EXPECT_EQ(normalize_input_name("Left-Shift_.X \tY"), "leftshiftxy");
  EXPECT_EQ(normalize_input_name("\xc3\x89t\xc3\xa9"), "\xc3\x89t\xc3\xa9");  // only ASCII is lowered

  struct Case {
    const char *a, *b;
    int distance;
  };
  // A swap of neighbouring letters costs two edits, not one, as "rigth" shows. Each pair is also
  // measured in reverse, because the distance must be symmetric.
  for (const Case& c : {Case{"", "", 0}, Case{"", "abc", 3}, Case{"abc", "", 3}, Case{"kitten", "sitting", 3},
                        Case{"rigth", "right", 2}, Case{"flaw", "lawn", 2}, Case{"same", "same", 0}}) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
  const std::vector<std::string> names{"jump", "dump", "run"};
  EXPECT_EQ(closest_name("xump", names, 2), "jump");  // equal distances: the earliest entry
  // "jump" comes first and is only one edit away, so the search must not stop at the first name
  // within the limit.
  EXPECT_EQ(closest_name("dump", names, 2), "dump");
  // One insertion with a limit of 1: the limit itself is still accepted.
  EXPECT_EQ(closest_name("rn", names, 1), "run");
  EXPECT_EQ(closest_name("walking", names, 2), "");
  EXPECT_EQ(closest_name("x", {}, 2), "");
}

TEST(InputSuggest, SuggestionsForMisspeltNames) {
  struct Case {
    // A function pointer lets one table drive all four suggest functions.
    std::string (*suggest)(std::string_view);
    const char* written;
    const char* expected;
  };
  // An empty expected string means no suggestion. "rigthx" reaches "right" in two edits (drop the
  // t, turn x into t), while "rigthxx" needs a third and gets nothing.
  const Case cases[] = {
      {suggest_key_name, "Space", "space"},         {suggest_key_name, "F5", "f5"},
      {suggest_key_name, "ArrowUp", "up"},          {suggest_key_name, "Page Down", "page_down"},
      {suggest_key_name, "KeyW", "w"},              {suggest_key_name, "Digit7", "7"},
      {suggest_key_name, "Back_Space", "backspace"}, {suggest_key_name, "escpe", "escape"},
      {suggest_key_name, "Ctrl", "left_ctrl"},      {suggest_key_name, "keyboard", ""},
      {suggest_mouse_button_name, "LMB", "left"},   {suggest_mouse_button_name, "Mouse Right", "right"},
      {suggest_mouse_button_name, "mouse_back", "x1"}, {suggest_mouse_button_name, "midle", "middle"},
      {suggest_mouse_button_name, "Button X2", "x2"}, {suggest_mouse_button_name, "touch", ""},
      {suggest_gamepad_button_name, "A", "south"},  {suggest_gamepad_button_name, "Button A", "south"},
      {suggest_gamepad_button_name, "JoyButtonY", "north"}, {suggest_gamepad_button_name, "RT", "right_trigger"},
      {suggest_gamepad_button_name, "gamepad_button_l2", "left_trigger"},
      {suggest_gamepad_button_name, "Left Shoulder", "left_shoulder"},
      {suggest_gamepad_button_name, "DPad-Up", "dpad_up"}, {suggest_gamepad_button_name, "sout", "south"},
      {suggest_gamepad_button_name, "qqqq", ""},
      {suggest_gamepad_axis_name, "LeftX", "left_x"}, {suggest_gamepad_axis_name, "Axis RY", "right_y"},
      {suggest_gamepad_axis_name, "joyaxis_lt", "left_trigger"}, {suggest_gamepad_axis_name, "Right-Trigger", "right_trigger"},
      {suggest_gamepad_axis_name, "left_z", "left_x"}, {suggest_gamepad_axis_name, "wheel", ""},
      // Three edits away is too far; a prefix is stripped only before exactly one character.
      {suggest_mouse_button_name, "rigthxx", ""},   {suggest_mouse_button_name, "rigthx", "right"},
      {suggest_key_name, "KeyUp", ""},              {suggest_key_name, "Digit10", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.suggest(c.written), c.expected) << c.written;
}

TEST(InputSuggest, DidYouMeanFormsTheFixText) {
  EXPECT_EQ(did_you_mean("right", mouse_button_names(), "mouse button"),
            "did you mean \"right\"? mouse button names: left, middle, right, x1, x2");
  // With no suggestion the question is left out and only the list of names remains.
  EXPECT_EQ(did_you_mean("", {"a", "b"}, "thing"), "thing names: a, b");
}

}  // namespace
}  // namespace game

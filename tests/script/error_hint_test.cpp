// Script error hints: the rules over the message and its source line, the
// source scanners, and which files the hint may read.
#include "core/vocab/vocab_hint.h"
#include "script/host/error_hint.h"
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::build_runtime_hint;

// The property lookup handed to build_runtime_hint: the property's type, or empty for a name it
// does not know. It knows only is_on_floor, so the `number` in the hint for `speedy` comes from
// the error message.
std::string props(std::string_view name) { return name == "is_on_floor" ? "boolean" : ""; }

TEST(ErrorHint, RulesOverTheMessageAndTheLine) {
  struct Case {
    const char* message;
    const char* line;
    std::string expected_prefix;  // "" = no hint
  };
  // The two `speedy` cases differ in one thing. Alone on the line, the call must be the one that
  // failed; beside `other.quick()` either could be, and the lookup knows neither, so there is no
  // hint.
  const Case cases[] = {
      {"scripts/player.luau:12: attempt to index nil with 'connect'", "self.node.signals.hit:connect(self.on.damage)",
       "`self.node.signals.hit` is nil: 'hit' is not a signal of that node"},
      {"scripts/player.luau:12: attempt to index nil with 'connect'", "self.node.hit:connect(self.on.damage)",
       "`self.node.hit` is nil: a node's signals live under `.signals` \xE2\x80\x94 write "
       "`self.node.signals.hit:connect(self.on.<method>)`"},
      {"x.luau:3: attempt to index nil with 'x'", "self.a.b.x = 1", game::vocab_hint("luau", "b")},
      {"x.luau:3: attempt to index nil with 'GetService'", "game:GetService(\"Players\")",
       game::lookup_luau_global_hint("game")},
      {"x.luau:3: attempt to call a boolean value", "if body:is_on_floor() then",
       "`is_on_floor` is a property (boolean) in Tavric, not a method: read `body.is_on_floor` without `()`"},
      {"x.luau:3: attempt to call a number value", "local v = thing.speedy()",
       "`speedy` is a property (number) in Tavric, not a method: read `thing.speedy`"},
      {"x.luau:3: attempt to call a number value", "local v = thing.speedy() + other.quick()", ""},
      {"x.luau:3: attempt to call a nil value", "Engine.get_time()", game::vocab_hint_for_member({"Engine"}, "get_time")},
      {"attempt to call a number value", "", ""},
      {"x.luau:1: NodeHandle: cannot read 'x': not a property or method of Node (node 'N')", "n.x", ""},
      {"x.luau:1: NodeHandle: cannot read 'body_entered': it is a signal of Area3D (node 'A') \xE2\x80\x94 ...",
       "area.body_entered:connect(f)",
       "`area.body_entered` is a signal: write `area.signals.body_entered:connect(self.on.<method>)`"},
      {"x.luau:1: something else", "anything()", ""},
  };
  for (const Case& c : cases) {
    const std::string hint = build_runtime_hint(c.message, c.line, &props);
    if (c.expected_prefix.empty()) {
      EXPECT_EQ(hint, "") << c.message << " | " << c.line;
    } else {
      // Only the start is compared, so a hint may go on after the expected text.
      EXPECT_EQ(hint.substr(0, c.expected_prefix.size()), c.expected_prefix) << c.message << " | " << c.line;
    }
  }
}

TEST(ErrorHint, Scanners) {
  // The colon after the drive letter is not followed by a line number, so the path runs on to
  // `:12:`. The later `: 3:` stays in the message because the first match wins.
  const game::ErrorLocation loc = game::parse_error_location("C:/game/scripts/a.luau:12: boom: 3: x");
  EXPECT_EQ(loc.path, "C:/game/scripts/a.luau");
  EXPECT_EQ(loc.line, 12);
  EXPECT_EQ(loc.message, "boom: 3: x");
  EXPECT_EQ(game::parse_error_location("no location here").line, 0);
  // Offset 7, counted from 0, is the `a` inside the quotes: what looks like a call in a string is
  // not one, and the next check says the same of comments.
  EXPECT_FALSE(game::find_member_call_at("print(\"a.b(\")", 7).has_value());
  EXPECT_TRUE(game::member_calls_in_line("x = 1 -- a:b()").empty());
  const auto calls = game::member_calls_in_line("if body:is_on_floor() then");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].receiver, "body");
  EXPECT_EQ(calls[0].separator, ':');
  // `bar (2)` counts despite the space, and `y` does not, since it is called through `x`.
  EXPECT_EQ(game::free_call_names("if foo(1) and bar (2) then return x.y(3) end"),
            (std::vector<std::string>{"foo", "bar"}));
  // Searching for the key `x` splits off the name just before it: b is the part that was nil, and
  // self.a is what it was read from.
  const auto chain = game::find_member_chain("self.a.b.x = 1", "x");
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(chain->prefix, "self.a");
  EXPECT_EQ(chain->ident, "b");
}

class ErrorHintFileTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
  }
};

TEST_F(ErrorHintFileTest, ReadsOnlyProjectScriptsAndEachTimeAfresh) {
  write("scripts/a.luau", "local x = 1\nif body:is_on_floor() then end\n");
  const std::string msg = "scripts/a.luau:2: attempt to call a boolean value";
  const std::string hint = game::script_error_hint(msg.c_str());
  // The hint brings its own line break and indent, so it can be appended to the error text as it
  // is.
  EXPECT_EQ(hint.rfind("\n  hint: `is_on_floor` is a property (boolean)", 0), 0u) << hint;
  // The file is read for every error: an edited script is hinted from what
  // it says now (here nothing on line 2, so no hint).
  write("scripts/a.luau", "\n\n");
  EXPECT_EQ(game::script_error_hint(msg.c_str()), "");
  write("scripts/a.luau", "local x = 1\nif body:is_on_floor() then end\n");
  // Getting the same hint back after the empty answer shows that neither result was kept from an
  // earlier call.
  EXPECT_EQ(game::script_error_hint(msg.c_str()), hint);
  // Line 0 and lines past the end give no source line.
  EXPECT_EQ(game::read_source_line({"scripts/a.luau", 0, ""}), "");
  // The file has two lines, each ending in a line break, so 3 is the empty rest after the last
  // break and 4 is past the end.
  EXPECT_EQ(game::read_source_line({"scripts/a.luau", 3, ""}), "");
  EXPECT_EQ(game::read_source_line({"scripts/a.luau", 4, ""}), "");
  EXPECT_EQ(game::read_source_line({"scripts/a.luau", 1, ""}), "local x = 1");
  // The absolute form of a project script is a project script too.
  write("scripts/b.luau", "local v = thing.speedy()\n");
  EXPECT_NE(game::script_error_hint((project_ + "scripts/b.luau:1: attempt to call a number value").c_str()), "");
  // Paths out of an error text that are not project scripts are never opened.
  const std::string outside = write("notes.txt", "local v = thing.speedy()\n");
  // The source line and the error are those of b.luau above, so only the file's place and name
  // make the difference.
  EXPECT_EQ(game::script_error_hint((outside + ":1: attempt to call a number value").c_str()), "");
  // Starting with scripts/ is not enough: the `..` leads back out of it.
  EXPECT_EQ(game::script_error_hint("scripts/../notes.luau:1: attempt to call a number value"), "");
  EXPECT_EQ(game::script_error_hint(nullptr), "");
  EXPECT_EQ(game::script_error_hint(""), "");
}

}  // namespace
}  // namespace script_test

/*
 * Checks the code that turns Luau type checker messages into hints for script authors. Message
 * parsers take a fixed wording apart and signal a miss with `found == false` or an empty string;
 * sentence builders turn the parsed names into the advice text. Another group reads one source
 * line at a column to find the receiver of a member. The tables put valid inputs beside near
 * misses, so a looser match shows up as a failing row.
 */
#include "script/host/type_check_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::HintPair;

// One row for the parsers that return a HintPair. `first` and `second` are compared only when
// `found` is true, so they have no effect in a rejected row.
struct PairCase {
  const char* message;
  const char* first;
  const char* second;
  bool found;
};

// The form must match from the first character to the last quote: a leading space, an unclosed
// type name or the word `table` gives no pair. An empty key or type is a miss as well.
TEST(TypeCheckHint, ExternalTypeKeyParser) {
  const PairCase cases[] = {
      {"Key 'hit' not found in external type 'PlayerScript'", "hit", "PlayerScript", true},
      {"Key '' not found in external type 'PlayerScript'", "", "PlayerScript", false},
      {"Key 'hit' not found in external type ''", "", "", false},
      {"Key 'hit' not found in external type 'PlayerScript", "", "", false},
      {"Key 'hit' not found in table 'PlayerScript'", "", "", false},
      {" Key 'hit' not found in external type 'X'", "", "", false},
  };
  for (const PairCase& c : cases) {
    const HintPair p = game::hint_external_type_key(c.message);
    EXPECT_EQ(p.found, c.found) << c.message;
    if (c.found) {
      EXPECT_EQ(p.first, c.first) << c.message;
      EXPECT_EQ(p.second, c.second) << c.message;
    }
  }
}

// The pair is the class name and the path after the second `from`. Both quoted class names must be
// equal in full: `Player` against `Playerx` is rejected although one is a prefix of the other, and
// two empty names do not count as equal.
TEST(TypeCheckHint, ExpectedEngineTypeParser) {
  const PairCase cases[] = {
      {"Expected this to be 'Player' from '@tavric', but got 'Player' from 'scripts/nodes/player'", "Player",
       "scripts/nodes/player", true},
      {"Expected this to be 'Player' from '@tavric', but got 'Enemy' from 'scripts/nodes/enemy'", "", "", false},
      {"Expected this to be 'Player' from '@tavric', but got 'Playerx' from 'scripts/nodes/player'", "", "", false},
      {"Expected this to be 'Player' from '@tavric', but got 'Player' from ''", "", "", false},
      {"Expected this to be '' from '@tavric', but got '' from 'm'", "", "", false},
      {"Expected this to be 'Player' from '@tavric', but got 'Player' from 'open", "", "", false},
  };
  for (const PairCase& c : cases) {
    const HintPair p = game::hint_expected_engine_type(c.message);
    EXPECT_EQ(p.found, c.found) << c.message;
    if (c.found) {
      EXPECT_EQ(p.first, c.first);
      EXPECT_EQ(p.second, c.second);
    }
  }
}

TEST(TypeCheckHint, ReadOnlyPropertyParserAndSentence) {
  const PairCase cases[] = {
      {"Property 'global_position' of 'Node3D' is read-only", "global_position", "Node3D", true},
      {"Property '' of 'Node3D' is read-only", "", "", false},
      {"Property 'x' of '' is read-only", "", "", false},
      {"Property 'x' of 'Node3D' is writable", "", "", false},
  };
  for (const PairCase& c : cases) {
    const HintPair p = game::hint_read_only_property(c.message);
    EXPECT_EQ(p.found, c.found) << c.message;
    if (c.found) {
      EXPECT_EQ(p.first, c.first);
      EXPECT_EQ(p.second, c.second);
    }
  }
  const std::string base =
      "'global_position' of Node3D is read only (the engine computes or owns it; the write is an error at run "
      "time, every frame it runs): write `position` (relative to the parent = the world position when the parent "
      "sits at the origin)";
  EXPECT_EQ(game::hint_read_only_property_detail("global_position", "Node3D"),
            base + ", or turn a world point p into the parent's space: `node.position = "
                   "node:get_node(\"..\"):to_local(p)`");
  // The ending depends on the class as well as the property: Node2D keeps the `position` advice
  // but gets no to_local conversion, which Node3D has above.
  const std::string two_d = game::hint_read_only_property_detail("global_position", "Node2D");
  EXPECT_NE(two_d.find("write `position`"), std::string::npos);
  EXPECT_EQ(two_d.find("to_local"), std::string::npos);
  EXPECT_NE(game::hint_read_only_property_detail("signals", "Node").find(
                ": connect to a signal under it, `node.signals.<name>:connect(self.on.<method>)`"),
            std::string::npos);
  EXPECT_EQ(game::hint_read_only_property_detail("is_on_floor", "CharacterBody3D"),
            "'is_on_floor' of CharacterBody3D is read only (the engine computes or owns it; the write is an error "
            "at run time, every frame it runs): read it; change it through the node's methods or the property it "
            "derives from (the class in schemas/luau/engine_defs.d.luau)");
}

// These parsers return a plain string with empty as the miss value, so an empty quoted name and a
// message of another form look alike to the caller.
TEST(TypeCheckHint, SmallParsers) {
  EXPECT_EQ(game::hint_cannot_call("Cannot call a value of type   number  "), "number");
  EXPECT_EQ(game::hint_cannot_call("Cannot call a value of type boolean"), "boolean");
  EXPECT_EQ(game::hint_cannot_call("cannot call a value of type boolean"), "");
  EXPECT_EQ(game::hint_table_key_not_found("Key 'spd' not found in table 'Engine'"), "spd");
  EXPECT_EQ(game::hint_table_key_not_found("Key '' not found in table 'Engine'"), "");
  EXPECT_EQ(game::hint_table_key_not_found("Key 'spd' not found in external type 'X'"), "");
  // The prefix passed in includes the opening quote, so the name runs from the end of the prefix
  // to the next quote. Without a closing quote the result is empty, not the rest of the message.
  EXPECT_EQ(game::extract_quoted_name("Unknown global 'task'", "Unknown global '"), "task");
  EXPECT_EQ(game::extract_quoted_name("Unknown global ''", "Unknown global '"), "");
  EXPECT_EQ(game::extract_quoted_name("Unknown global 'task", "Unknown global '"), "");
  EXPECT_EQ(game::extract_quoted_name("Unknown type 'Vec3'", "Unknown global '"), "");
  EXPECT_EQ(game::extract_quoted_name("Unknown type 'Vec3'", "Unknown type '"), "Vec3");
  EXPECT_NE(game::lookup_luau_type_hint("vec3"), "");  // the table matches ignoring case
  EXPECT_EQ(game::lookup_luau_type_hint("NoSuchTypeAnywhere"), "");
}

// The column counts from 1 and must point at the `s` of a whole `self`. The result is 0 for no
// match, 1 for the named member without a call and 2 when parentheses follow it, after `.` as well
// as `:`.
TEST(TypeCheckHint, IsSelfTokenAt) {
  struct Case {
    const char* line;
    int column;
    const char* name;
    int expected;
  };
  // Column 3 of `myself.speed` does land on the letters `self`, but the `y` before them makes them
  // part of a longer word. `speed2` fails the same way at the other end. Columns 0 and 11 lie
  // outside the ten characters of `self.speed`.
  const Case cases[] = {
      {"  self:jump()", 3, "jump", 2},
      {"self . speed = 3", 1, "speed", 1},
      {"self.speed", 1, "speed", 1},
      {"self.jump ()", 1, "jump", 2},
      {"myself.speed", 3, "speed", 0},
      {"self.speed2", 1, "speed", 0},
      {"self.speed", 2, "speed", 0},
      {"self.speed", 0, "speed", 0},
      {"self.speed", 11, "speed", 0},
      {"self", 1, "speed", 0},
      {"self = 1", 1, "speed", 0},
      {"sel", 1, "speed", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::is_self_token_at(c.line, c.column, c.name), c.expected) << c.line << " @" << c.column;
  }
}

// Returns the text from the column up to the separator before the name. In `self.body.spd`, column
// 1 gives `self.body` and column 6 gives `body`.
TEST(TypeCheckHint, HintIdentifierAt) {
  struct Case {
    const char* line;
    int column;
    const char* name;
    const char* expected;
  };
  // The column must sit on an identifier: column 4 of `a.b:spd()` is the `:` and column 2 of `x =
  // a.b:spd()` is a space, so both rows expect an empty string.
  const Case cases[] = {
      {"a.b:spd()", 1, "spd", "a.b"},
      {"a.b:spd()", 4, "spd", ""},
      {"x = a.b:spd()", 2, "spd", ""},
      {"self.body.spd = 1", 1, "spd", "self.body"},
      {"self.body.spd = 1", 6, "spd", "body"},
      {"Engine.get_tree()", 1, "get_tree", "Engine"},
      {"Engine.get_treex()", 1, "get_tree", ""},
      {"a.spd", 1, "", ""},
      {"a.spd", 0, "spd", ""},
      {"a.spd", 6, "spd", ""},
      {".spd", 1, "spd", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::hint_identifier_at(c.line, c.column, c.name), c.expected) << c.line << " @" << c.column;
  }
}

TEST(TypeCheckHint, LayerSelfSentences) {
  const std::string base =
      "`self` in a `--@layer nodes` script is the script class 'Player' (its own fields and methods), not the node "
      "it is bound to";
  const std::vector<std::string> four = {"CharacterBody3D", "CharacterBody2D", "RigidBody3D", "Area3D"};
  EXPECT_EQ(game::hint_layer_self("Player", "velocity", four, 1),
            base + ": 'velocity' is a CharacterBody3D / CharacterBody2D / RigidBody3D member \xE2\x80\x94 reach it "
                   "through a typed local, `local body: CharacterBody3D = self :: any` (the `body_of(self)` helper "
                   "of help/3d.md), then `body.velocity`");
  const std::string call = game::hint_layer_self("Player", "move_and_slide", {"CharacterBody3D"}, 2);
  EXPECT_NE(call.find("'move_and_slide' is a CharacterBody3D member"), std::string::npos);
  EXPECT_NE(call.find("then `body:move_and_slide(...)`"), std::string::npos);
  // `get_node` is passed the same four owners as `velocity` and still gets the refs advice, so
  // here the name outweighs the owner list.
  EXPECT_EQ(game::hint_layer_self("Player", "get_node", four, 2),
            base + ": declare the nodes you need as `Player.refs = { name = \"Type\" }` and read `self.refs.name` "
                   "(typed, checked at load; the scene JSON's \"refs\": { \"name\": \"Child/Path\" } wires them). "
                   "The node's own API is on a typed local: `local node: Node3D = self :: any`");
  // With no owner class to name, the last argument picks the sentence: 2 treats the name as an
  // undefined method, 1 as an undeclared field or scene prop.
  EXPECT_EQ(game::hint_layer_self("Player", "jmp", {}, 2),
            base + ": 'jmp' is neither a method of 'Player' nor an engine node method \xE2\x80\x94 a typo, or a "
                   "method this script has not defined (`function Player.jmp(self: Player, ...)`)");
  // A hex escape in C++ takes in every hex digit after it, so the text behind an escaped byte must
  // start with some other character or in a new literal.
  EXPECT_EQ(game::hint_layer_self("Player", "hp", {}, 1),
            base + ": 'hp' is no field this script assigns. A scene JSON prop (\"props\": { \"hp\": ... }) arrives "
                   "as `self.hp` at run time \xE2\x80\x94 declare it in `type PlayerState = { hp: <type>? }` "
                   "(docs/scripting.md\xE3\x80\x8C\xE7\x94\x9F\xE6\x88\x90\xE3\x81\x95\xE3\x82\x8C\xE3\x82\x8B\xE5\x9E"
                   "\x8B\xE3\x80\x8D); otherwise it is a typo");
}

// The pair has the shape hint_expected_engine_type returns. The flag says whether the error sits
// in the module's own file: true advises a call on self, false a typed `return` at the end of the
// module.
TEST(TypeCheckHint, ModuleTableSentences) {
  const HintPair pair{"Player", "scripts/nodes/player", true};
  EXPECT_EQ(game::hint_module_table_self(pair, "scripts/nodes/player.luau", true),
            "inside scripts/nodes/player.luau the local 'Player' is the module table, not the `declare class Player` "
            "that `self: Player` expects: call the method on self (`self:<method>(...)`); scripts that require the "
            "file get 'Player' from its `return ((Player :: any) :: Player)`");
  EXPECT_EQ(game::hint_module_table_self(pair, "scripts/nodes/player.luau", false),
            "'Player' here is the module table scripts/nodes/player.luau returns, not the `declare class Player` its "
            "methods' `self: Player` expects: end scripts/nodes/player.luau with `return ((Player :: any) :: "
            "Player)` (a singleton under scripts/nodes/ that other scripts require; "
            "docs/scripting.md\xE3\x80\x8C\xE6\x96\xB0\xE5\xBD\xA2\xE5\xBC\x8F authoring\xE3\x80\x8D)");
}

// Column 4, counted from 1, is the `b` of `body`. In the last check column 5 is the opening quote
// of a string literal, and the call-like text inside it must not be reported.
TEST(TypeCheckHint, CallFinderIsTheRuntimeOne) {
  auto call = game::suggest_similar_name("if body:is_on_floor() then", 4);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->receiver, "body");
  EXPECT_EQ(call->method, "is_on_floor");
  EXPECT_EQ(call->separator, ':');
  EXPECT_FALSE(game::suggest_similar_name("x = \"a.b(\"", 5).has_value());
}

}  // namespace

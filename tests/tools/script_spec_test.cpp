// What tavric-script-spec reads from one script's syntax: the class, the
// fields, the methods of the returned table, the signals and their uses,
// and the requires.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/script_spec/script_spec.h"

namespace {

using game::tools::describe_script;
using game::tools::ScriptDescription;

// Joins name and line as "a@2", so one vector comparison checks names, order and line numbers
// together.
std::vector<std::string> method_names(const ScriptDescription& d) {
  std::vector<std::string> out;
  for (const auto& m : d.methods) out.push_back(m.name + "@" + std::to_string(m.line));
  return out;
}

TEST(ScriptSpec, ClassNameFromALiteralOrFromTheReturnedExportedType) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // The first four sources share the same exported type and returned table and differ in the layer
  // line or the class literal, so each shows the effect of one change.
  const Case cases[] = {
      {"--@layer nodes\nexport type Player = {}\nlocal Player = {}\nreturn Player\n", "Player"},
      // the literal wins over the derived name
      {"--@layer nodes\nexport type Player = {}\nlocal Player = {}\nPlayer.class = \"Hero\"\nreturn Player\n", "Hero"},
      // a derived name is for "nodes" scripts only
      {"--@layer domain\nexport type Player = {}\nlocal Player = {}\nreturn Player\n", ""},
      {"export type Player = {}\nlocal Player = {}\nreturn Player\n", ""},
      // not a literal: derived for nodes, else nothing
      {"--@layer nodes\nexport type P = {}\nlocal P = {}\nP.class = 'X' .. 'Y'\nreturn P\n", "P"},
      {"local M = { class = \"Box\" }\nreturn M\n", "Box"},
      {"return { class = \"Inline\" }\n", "Inline"},
      // the class of another table is not the script's
      {"local M = {}\nlocal Other = {}\nOther.class = \"Nope\"\nreturn M\n", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_script("scripts/x.luau", c.source).class_name, c.expected) << c.source;
  }
}

TEST(ScriptSpec, MethodsAreTheFunctionsStoredInTheReturnedTable) {
  const char* source =
      "local M = { init = function() end, size = 3 }\n"   // 1
      "function M.a() end\n"                              // 2
      "function M:b() end\n"                              // 3
      "M.c = function(self) end\n"                        // 4
      "M.d = 5\n"                                         // 5
      "local function helper()\n"                         // 6
      "  local M = {}\n"                                  // 7: another table of the same name
      "  function M.hidden() end\n"                       // 8
      "end\n"                                             // 9
      "do function M.e() end end\n"                       // 10
      "function M.a() end\n"                              // 11: listed once
      "return M\n";
  const ScriptDescription d = describe_script("scripts/x.luau", source);
  EXPECT_EQ(method_names(d), (std::vector<std::string>{"init@1", "a@2", "b@3", "c@4", "e@10"}));

  const ScriptDescription inline_table =
      describe_script("scripts/y.luau", "return {\n  Ready = function(self) end,\n  [\"Process\"] = function() end,\n}\n");
  EXPECT_EQ(method_names(inline_table), (std::vector<std::string>{"Ready@2", "Process@3"}));

  // nothing is returned: no methods table
  EXPECT_TRUE(describe_script("scripts/z.luau", "local M = {}\nfunction M.a() end\n").methods.empty());
}

TEST(ScriptSpec, FieldsAreSelfAssignmentsInOrderOfFirstAppearance) {
  const char* source =
      "local M = {}\n"
      "function M:Ready()\n"
      "  self.b, self.a = 1, 2\n"
      "  self.b += 1\n"
      "  local t = {}\n"
      "  t.not_a_field = 1\n"
      "  self.c.deep = 1\n"   // assigns a field of c, not of self
      "  local f = function() self.d = true end\n"
      "end\n"
      "function M.Process(self) self.e -= 1 end\n"
      "return M\n";
  // The double assignment gives b before a, from left to right, and the later += on b adds no
  // second entry. The closure inside Ready still assigns to the method's self, which gives d.
  // Process is declared with a dot but names its first parameter self, so e counts as well.
  EXPECT_EQ(describe_script("scripts/x.luau", source).fields, (std::vector<std::string>{"b", "a", "d", "e"}));
}

TEST(ScriptSpec, SignalsAreReadAsTheHostReadsThem) {
  // array entries first, then names mapped to a payload table; built-in and
  // node-method names and non-table payloads are not declared
  const char* source =
      "local M = {}\n"
      "M.signals = { \"died\", hit = { \"number\" }, spawned = 5, \"tree_exited\", emit = {}, 7, [\"healed\"] = {} }\n"
      "return M\n";
  // The array entries give "died", with "tree_exited" and the number 7 dropped. The named entries
  // then give hit and healed, the latter from a bracketed key; spawned fails for its payload 5 and
  // emit for its name.
  EXPECT_EQ(describe_script("scripts/x.luau", source).signals, (std::vector<std::string>{"died", "hit", "healed"}));
}

TEST(ScriptSpec, SignalUsesNeedALiteralNameOnSelf) {
  const char* source =
      "local M = {}\n"
      "function M:Ready(other)\n"
      "  self:emit(\"died\", 1)\n"                // 3
      "  self:connect(\"hit\", self, \"on\")\n"   // 4
      "  self.signals.spawned:emit()\n"          // 5
      "  self.signals.spawned:connect(f)\n"      // 6
      "  local name = \"x\"\n"
      "  self:emit(name)\n"                      // not literal
      "  other:emit(\"theirs\")\n"               // not self
      "  self.signals.spawned:disconnect(f)\n"   // neither emit nor connect
      "end\n"
      "return M\n";
  // Both spellings are expected to give the same kind of record: self:emit("died") has the signal
  // as its argument, and self.signals.spawned:emit() has it as a field name. The numbers in the
  // source comments are the lines checked below.
  const ScriptDescription d = describe_script("scripts/x.luau", source);
  std::vector<std::string> uses;
  for (const auto& u : d.signal_uses) uses.push_back(u.op + " " + u.signal + "@" + std::to_string(u.line));
  EXPECT_EQ(uses, (std::vector<std::string>{"emit died@3", "connect hit@4", "emit spawned@5", "connect spawned@6"}));
}

TEST(ScriptSpec, RequiresResolveTheLayerAliasOnly) {
  struct Case {
    const char* written;
    const char* module;
  };
  // The leading @ is dropped for domain, nodes and app when a slash follows, so
  // "@domain/Inventory" becomes "domain/Inventory". Other names come back unchanged, which keeps
  // an unknown alias visible in the output.
  const Case cases[] = {
      {"@domain/Inventory", "domain/Inventory"}, {"@nodes/Enemy", "nodes/Enemy"}, {"@app/Game", "app/Game"},
      {"util/Math", "util/Math"},                // already project-relative
      {"@ui/Menu", "@ui/Menu"},                  // unknown alias: as written
      {"@domain", "@domain"},                    // no slash
      {"@/x", "@/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(game::tools::resolve_require_name(c.written), c.module) << c.written;

  // Four calls are written but two are recorded. The call without parentheses counts.
  // require(name) has no literal to read, and inside f the name require is a parameter and no
  // longer the global function.
  const ScriptDescription d = describe_script(
      "scripts/x.luau",
      "local A = require(\"@domain/A\")\nlocal B = require 'b/B'\nlocal name = 'c'\nlocal C = require(name)\n"
      "local function f(require) return require('not/global') end\nreturn {}\n");
  ASSERT_EQ(d.requires_.size(), 2u);
  EXPECT_EQ(d.requires_[0].module, "domain/A");
  EXPECT_EQ(d.requires_[0].line, 1);
  EXPECT_EQ(d.requires_[1].module, "b/B");
  EXPECT_EQ(d.requires_[1].line, 2);
}

TEST(ScriptSpec, ASyntaxErrorGivesOnlyThePathAndTheError) {
  const ScriptDescription d = describe_script("scripts/bad.luau", "--@layer nodes\nlocal x = \nreturn {}\n");
  // A search backwards from position 0 can match only at the start, so this is a prefix test; the
  // parser's own wording after "3: " stays open.
  EXPECT_EQ(d.parse_error.rfind("3: ", 0), 0u) << d.parse_error;
  // The layer line comes before the error and is valid, yet it is not reported: a script that
  // fails to parse gives no partial description.
  EXPECT_TRUE(d.layer.empty());
  const std::string json = game::tools::script_spec_json({d});
  // The JSON follows the same rule: the error key is there and the key for fields is absent
  // altogether, not written as an empty list.
  EXPECT_NE(json.find("\"parse_error\""), std::string::npos);
  EXPECT_EQ(json.find("\"fields\""), std::string::npos);
}

}  // namespace

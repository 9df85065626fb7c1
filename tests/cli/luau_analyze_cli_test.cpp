// build/tavric-luau-analyze as the validate command runs it over a project's
// scripts: the gate's command line, the finding lines and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

std::string analyzer() { return std::string(TAVRIC_BINARY_DIR) + "/tavric-luau-analyze"; }

TEST(LuauAnalyzeCli, ChecksAProjectsScriptsAgainstItsDeclarationFiles) {
  const std::string root = cli::fixture("analyze_scripts");
  testkit::ProcessResult r = testkit::run_process(
      analyzer(), {"--defs=" + root + "/defs/engine_globals.d.luau", "--defs=" + root + "/defs/engine_defs.d.luau",
                   root + "/scripts"});
  const std::string s = root + "/scripts";
  EXPECT_EQ(r.out_lines(), (std::vector<std::string>{
                               s + "/nodes/enemy.lua(3,26): TypeError: Unknown type 'Node3D'",
                               s + "/nodes/enemy.lua(4,5): TypeError: Unknown global 'Inptu'; consider assigning to it first",
                               s + "/ui/broken.luau(3,2): SyntaxError: Expected ',' after table constructor element",
                           }));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(LuauAnalyzeCli, ACleanScriptExitsZeroAndBadUsageExitsTwo) {
  const std::string root = cli::fixture("analyze_scripts");
  testkit::ProcessResult clean = testkit::run_process(
      analyzer(), {"--defs=" + root + "/defs/engine_globals.d.luau", "--defs=" + root + "/defs/engine_defs.d.luau",
                   root + "/scripts/nodes/player.luau"});
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.exit_code, 0);

  // without the engine's declarations the same script reads unknown names
  testkit::ProcessResult bare = testkit::run_process(analyzer(), {root + "/scripts/nodes/player.luau"});
  EXPECT_EQ(bare.exit_code, 1);
  EXPECT_FALSE(bare.out_lines().empty());

  testkit::ProcessResult missing = testkit::run_process(analyzer(), {"--defs=" + root + "/defs/none.d.luau", root + "/scripts"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err_lines(), (std::vector<std::string>{"tavric-luau-analyze: cannot read definitions file " + root +
                                                           "/defs/none.d.luau: No such file or directory"}));
  EXPECT_EQ(missing.out, "");
}

// A strict script against the committed engine declarations: a property
// called like a method, a write to a read-only property, a missing method.
TEST(LuauAnalyzeCli, StrictScriptsAreCheckedAgainstTheEngineDeclarations) {
  const std::string root = cli::fixture("analyze_strict");
  const std::string defs = std::string(TAVRIC_SOURCE_DIR) + "/schemas/luau/engine_defs.d.luau";
  testkit::ProcessResult r = testkit::run_process(analyzer(), {"--defs=" + defs, root + "/scripts"});
  const std::string s = root + "/scripts/nodes/look.luau";
  EXPECT_EQ(r.out_lines(), (std::vector<std::string>{
                               s + "(7,5): TypeError: Cannot call a value of type boolean",
                               s + "(10,2): TypeError: Property 'is_on_floor' of 'CharacterBody2D' is read-only",
                               s + "(11,2): TypeError: Key 'nope' not found in external type 'Sprite2D'",
                           }));
  EXPECT_EQ(r.exit_code, 1);
}

// Modules required by the project's rules: a domain module's function
// checked in the two scripts that require it (by alias and by path), an
// optional result of it used untested, unresolvable requires and a cycle
// that give no line, and the module table passed where `self: Player` is
// expected.
TEST(LuauAnalyzeCli, TypesReachAcrossRequiredModules) {
  const std::string root = cli::fixture("analyze_modules");
  testkit::ProcessResult r =
      testkit::run_process(analyzer(), {"--defs=" + root + "/player_class.d.luau", root + "/scripts"});
  const std::string s = root + "/scripts";
  EXPECT_EQ(r.out_lines(),
            (std::vector<std::string>{
                s + "/app/hud.luau(6,32): TypeError: Expected this to be 'number', but got 'string'",
                s + "/app/hud.luau(8,7): TypeError: Value of type 'Entry?' could be nil",
                s + "/app/summary.luau(9,31): TypeError: Expected this to be 'number', but got 'boolean'",
                s + "/nodes/player.luau(11,2): TypeError: Expected this to be 'Player' from '@tavric', but got 'Player' from '" +
                    s + "/nodes/player.luau'",
            }));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace

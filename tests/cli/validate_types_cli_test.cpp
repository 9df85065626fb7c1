// The strict type checks as a game author meets them in --validate, on copies
// of the example project: the analyser's line at its column, and the fix the
// lints then give it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

// Overwrites scripts in a copy of the hello example, runs --validate on it and compares the type
// errors in the report by line, column, message and fix. The helper hands the finished process
// back through run, so a test can print its output on failure and still check its exit code. It
// keeps the report's order, and the tests index into that order, so a finding that moves fails
// them just as a missing one does.
std::vector<json> type_errors(const cli::ProjectCopy& project, testkit::ProcessResult& run) {
  run = cli::run({"--project", project.root(), "--validate"});
  const std::vector<std::string> out = run.out_lines();
  EXPECT_EQ(out.size(), 1u) << run.out << run.err;
  std::vector<json> errors;
  // EXPECT lets the function go on after a wrong line count (ASSERT needs a void function), so the
  // empty case must leave here before out[0] is read.
  if (out.empty()) return errors;
  json report = json::parse(out[0], nullptr, false);
  EXPECT_EQ(report["ok"], false) << out[0];
  for (const json& d : report["diagnostics"])
    if (d.value("code", "") == "type.error") errors.push_back(d);
  return errors;
}

TEST(ValidateTypesCli, APropertyCalledLikeAMethodAndAMissingEngineMember) {
  cli::ProjectCopy hello(cli::example("hello"));
  hello.write("scripts/probe.luau",
              "--!strict\nlocal M = {}\nfunction M._ready(self)\n\tlocal sprite: Sprite2D = self:get_node(\"Sprite\")\n"
              "\tsprite:flip_h()\n\tEngine.nope()\n\tlocal hud = Engine.find_ui(\"hud\")\n\thud:queue_free()\nend\nreturn M\n");
  testkit::ProcessResult run;
  std::vector<json> errors = type_errors(hello, run);
  ASSERT_EQ(errors.size(), 3u) << run.out;
  EXPECT_EQ(errors[0]["line"], 5);
  EXPECT_EQ(errors[0]["col"], 2);
  EXPECT_EQ(errors[0]["message"], "Cannot call a value of type boolean");
  EXPECT_EQ(errors[0]["member"], "flip_h");
  EXPECT_NE(errors[0].value("fix", "").find("read `sprite.flip_h` without `()`"), std::string::npos) << errors[0].dump();

  EXPECT_EQ(errors[1]["line"], 6);
  EXPECT_EQ(errors[1]["col"], 2);
  EXPECT_EQ(errors[1]["message"], "Key 'nope' not found in table 'Engine'");
  EXPECT_EQ(errors[1]["member"], "nope");
  EXPECT_NE(errors[1].value("fix", "").find("'Engine' has no member 'nope'"), std::string::npos) << errors[1].dump();

  EXPECT_EQ(errors[2]["line"], 8);
  EXPECT_EQ(errors[2]["col"], 2);
  EXPECT_EQ(errors[2]["message"], "Value of type 'UINode?' could be nil");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(ValidateTypesCli, TheModuleTableUsedAsItsDeclaredClassGetsTheModuleTableFix) {
  cli::ProjectCopy hello(cli::example("hello"));
  hello.write("scripts/nodes/player.luau",
              "--!strict\n--@layer nodes\nlocal Player = {}\nPlayer.class = \"Player\"\n"
              "function Player.jump(self: Player, height: number)\n\tprint(height)\nend\n"
              "function Player.Ready(self: Player)\n\tPlayer:jump(2)\nend\nreturn Player\n");
  hello.write("scripts/app/coach.luau",
              "--!strict\n--@layer app\nlocal P = require(\"@nodes/player\")\n"
              "local function train(p: Player)\n\tp:jump(1)\nend\ntrain(P)\nreturn {}\n");
  testkit::ProcessResult run;
  std::vector<json> errors = type_errors(hello, run);
  ASSERT_EQ(errors.size(), 2u) << run.out;
  const std::string module = hello.root() + "/scripts/nodes/player.luau";
  const std::string message =
      "Expected this to be 'Player' from '@tavric', but got 'Player' from '" + module + "'";
  // the requiring script first (the analyser's byte order of paths)
  EXPECT_EQ(errors[0]["line"], 7);
  // Column 7 is the argument P, after the six characters of "train(", not the start of the call.
  EXPECT_EQ(errors[0]["col"], 7);
  EXPECT_EQ(errors[0]["message"], message);
  // Both errors carry the same message, so the fix is what tells them apart: outside the module it
  // changes what player.luau returns, inside it speaks of the local table.
  EXPECT_NE(errors[0].value("fix", "").find("end scripts/nodes/player.luau with `return ((Player :: any) :: Player)`"),
            std::string::npos)
      << errors[0].dump();
  EXPECT_EQ(errors[1]["line"], 9);
  EXPECT_EQ(errors[1]["col"], 2);
  EXPECT_EQ(errors[1]["message"], message);
  EXPECT_NE(errors[1].value("fix", "").find("inside scripts/nodes/player.luau the local 'Player' is the module table"),
            std::string::npos)
      << errors[1].dump();
}

}  // namespace

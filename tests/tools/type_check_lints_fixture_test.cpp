// The type-check lints as the gate runs them: a recorded analyser output and
// script spec file of tests/fixtures/lint_project, the project's own scripts
// and scenes, the lints in the gate's order.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "script/api/node_classes.h"
#include "script/host/error_hint.h"
#include "tools/analyzer_lints.h"
#include "tools/script_lints.h"

namespace {

using nlohmann::json;

// Replays one recorded analyser run through the lint functions and checks the JSON findings that
// come out. recorded_findings turns the text output into JSON objects, the per-finding lint then
// rewrites them in place, and the signal and manifest checks add their own findings to the same
// vector. The asserts address findings by index, so the order of these calls is part of what is
// tested.
const std::string kRoot = std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/lint_project";

// "<path>(<line>,<col>): <Kind>: <message>" as the analyser prints it; the
// recording writes the project root as "<root>".
std::vector<json> recorded_findings() {
  std::ifstream in(kRoot + "/recorded/analyzer_output.txt");
  // The path group is greedy, so a path may itself hold parentheses. "<root>/a.luau(3,7):
  // TypeError: x" splits into "/a.luau", 3, 7, "TypeError" and "x".
  const std::regex shape(R"(^<root>(.*)\((\d+),(\d+)\): (\w+): (.*)$)");
  std::vector<json> out;
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    // Lines of another shape are dropped without a word, and a recording that cannot be opened
    // gives an empty vector. The size assertion in the test catches both before report[0] is read.
    if (!std::regex_match(line, m, shape)) continue;
    out.push_back({{"code", "type.check"},
                   {"kind", m[4].str()},
                   {"file", kRoot + m[1].str()},
                   {"line", std::stoi(m[2].str())},
                   {"col", std::stoi(m[3].str())},
                   {"message", m[5].str()},
                   {"severity", "error"}});
  }
  return out;
}

TEST(TypeCheckLintsFixture, RecordedRunGainsFixesAndScriptDiagnostics) {
  game::register_node_classes();
  const std::string spec = kRoot + "/recorded/script_spec.json";
  game::AnalyzerLintContext ctx = game::make_analyzer_lint_context(spec, kRoot);
  EXPECT_EQ(ctx.node_types.at("scripts/nodes/enemy.luau"), (std::vector<std::string>{"CharacterBody3D"}));
  EXPECT_EQ(ctx.layer_classes.size(), 3u);

  std::vector<json> report = recorded_findings();
  ASSERT_EQ(report.size(), 1u);
  for (json& d : report) game::lint_analyzer_diagnostic(d, ctx);
  EXPECT_EQ(report[0]["file"], kRoot + "/scripts/nodes/spawner.luau");
  EXPECT_EQ(report[0]["member"], "task");
  EXPECT_EQ(report[0]["fix"], game::lookup_luau_global_hint("task"));
  EXPECT_EQ(report[0]["message"], "Unknown global 'task'; consider assigning to it first");

  const bool signals_ok = game::check_signal_uses(spec, kRoot, report);
  game::check_script_manifests(spec, kRoot, report);
  EXPECT_FALSE(signals_ok);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[1]["code"], "signal.unknown_emit");
  EXPECT_EQ(report[1]["file"], kRoot + "/scripts/nodes/enemy.luau");
  EXPECT_EQ(report[1]["line"], 14);
  EXPECT_EQ(report[1]["signal"], "died");
  EXPECT_EQ(report[2]["code"], "shadow.field");
  EXPECT_EQ(report[2]["severity"], "warning");
  EXPECT_EQ(report[2]["member"], "world");
  EXPECT_EQ(report[2]["file"], kRoot + "/scripts/nodes/player.luau");
}

}  // namespace

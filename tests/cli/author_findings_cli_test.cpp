// What a new author's first mistakes look like in the engine's answers: each
// is a finding of the validate report (code, file, fix), a boot line that
// names the cause, or one line instead of one a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

const char* kProject = R"({"application": {"name": "first"}, "main_scene": "scenes/main.json",
  "input": {"actions": {"move_left": {"events": [{"key": "a"}]}, "jump": {"events": [{"key": "space"}]}}}})";

struct EmptyProject {
  testkit::TempDir dir;
  std::string root() const { return dir.path().string(); }
  void write(const std::string& relative, const std::string& text) const { dir.write(relative, text); }
};

// A one-node project whose node runs `script` (scripts/a.luau).
void write_project(const EmptyProject& p, const std::string& script) {
  p.write("project.json", kProject);
  p.write("scenes/main.json",
          R"({"nodes": [{"type": "Node2D", "name": "Hero", "script": "scripts/a.luau"}]})");
  p.write("scripts/a.luau", script);
}

// A lifecycle hook that the script's form never calls is a warning of the
// report naming the file, the line and the fix, in both directions.
TEST(AuthorFindings, LifecycleHooksOfTheOtherFormAreReportFindings) {
  struct Case {
    const char* name;
    std::string script;
    const char* code;
    const char* hooks;
    int line;
  };
  const Case cases[] = {
      {"PascalCase hooks without --@layer",
       "local M = {}\nM.class = \"Hero\"\n\nfunction M:Ready()\nend\n\nfunction M:Process(dt)\nend\n\nreturn M\n",
       "layer.pascal_lifecycle", "Ready, Process", 4},
      {"underscore hooks under --@layer",
       "--@layer nodes\nlocal M = {}\n\nfunction M:_ready()\nend\n\nreturn M\n", "layer.snake_lifecycle", "_ready", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyProject p;
    write_project(p, c.script);
    const auto r = cli::run({"--project", p.root(), "--validate", "--all-scenes"});
    const json report = cli::report_of(r);
    const std::vector<json> found = cli::with_code(report, c.code);
    ASSERT_EQ(found.size(), 1u) << r.out << r.err;
    EXPECT_EQ(found[0]["severity"], "warning");
    EXPECT_EQ(found[0]["line"], c.line);
    EXPECT_EQ(std::filesystem::path(found[0].value("file", "")).filename(), "a.luau");
    EXPECT_EQ(found[0].value("message", "").rfind(c.hooks, 0), 0u) << found[0];
    EXPECT_FALSE(found[0].value("fix", "").empty());
  }
  // The right form of each says nothing.
  for (const std::string& script :
       {std::string("--@layer nodes\nlocal M = {}\nfunction M:Ready()\nend\nreturn M\n"),
        std::string("local M = {}\nfunction M:_ready()\nend\nreturn M\n")}) {
    EmptyProject p;
    write_project(p, script);
    const json report = cli::report_of(cli::run({"--project", p.root(), "--validate"}));
    EXPECT_TRUE(cli::with_code(report, "layer.pascal_lifecycle").empty()) << report;
    EXPECT_TRUE(cli::with_code(report, "layer.snake_lifecycle").empty()) << report;
    EXPECT_EQ(report["ok"], true) << report;
  }
}

// A start-up scene that is not there (a --scene or main_scene typo) is a
// diagnostic naming the path, with the project's scenes in its fix.
TEST(AuthorFindings, AMissingStartUpSceneIsAReportFinding) {
  EmptyProject p;
  write_project(p, "--@layer nodes\nlocal M = {}\nreturn M\n");
  const auto r = cli::run({"--project", p.root(), "--scene", "scenes/mian.json", "--validate"});
  EXPECT_EQ(r.exit_code, 1);
  const json report = cli::report_of(r);
  EXPECT_EQ(report["loaded"], false);
  EXPECT_EQ(report["ok"], false);
  const std::vector<json> found = cli::with_code(report, "scene.unreadable");
  ASSERT_EQ(found.size(), 1u) << r.out;
  EXPECT_EQ(found[0]["scene"], "scenes/mian.json");
  EXPECT_EQ(found[0]["severity"], "error");
  EXPECT_NE(found[0].value("fix", "").find("scenes/main.json"), std::string::npos) << found[0];

  // A scene that is there but is not JSON says so instead.
  p.write("scenes/broken.json", "{\"nodes\": [");
  const json broken = cli::report_of(cli::run({"--project", p.root(), "--scene", "scenes/broken.json", "--validate"}));
  ASSERT_EQ(cli::with_code(broken, "scene.parse_error").size(), 1u) << broken;
  EXPECT_TRUE(cli::with_code(broken, "scene.unreadable").empty());
}

// A missing project.json or one with a syntax error: the diagnostic line
// names the cause, the boot line is the feature refusal's, and --validate
// still prints its report with the finding.
TEST(AuthorFindings, AnUnreadableProjectFileIsNamedAndReported) {
  struct Case {
    const char* name;
    const char* project_json;  // null: no file
    const char* code;
  };
  const Case cases[] = {
      {"no project.json", nullptr, "project.manifest.missing"},
      {"a trailing comma", "{\"main_scene\": \"scenes/main.json\",}", "project.manifest.invalid_json"},
      {"not an object", "[1, 2]", "project.manifest.invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyProject p;
    p.write("scenes/main.json", R"({"nodes": []})");
    if (c.project_json) p.write("project.json", c.project_json);
    const auto run = cli::run({"--project", p.root()});
    EXPECT_EQ(run.exit_code, 1);
    const auto lines = run.err_lines();
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines.back(),
              "[boot] project_features_unavailable: project.json requires engine features this build lacks "
              "(diagnostics above)")
        << run.err;
    const json cause = json::parse(lines[lines.size() - 2], nullptr, false);
    EXPECT_EQ(cause.value("code", ""), c.code) << run.err;

    const auto validate = cli::run({"--project", p.root(), "--validate"});
    EXPECT_EQ(validate.exit_code, 1);
    const json report = cli::report_of(validate);
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["loaded"], false);
    EXPECT_EQ(report["typechecked"], false);
    EXPECT_EQ(cli::with_code(report, c.code).size(), 1u) << validate.out;
  }
}

// An unknown action raises a script error that names its call site; a hook
// that fails every frame logs every frame (the instance stays attached), and
// a pcall'd call never reaches the log.
TEST(AuthorFindings, AnUnknownActionIsAScriptErrorAtItsCallSiteEachFrameItRuns) {
  EmptyProject p;
  write_project(p,
                "--@layer nodes\nlocal M = {}\nlocal frames = 0\n"
                "function M:Process(dt)\n"
                "  frames += 1\n"
                "  if frames == 30 then print(\"thirty frames\") end\n"
                "  pcall(function() return Input.is_action_pressed(\"move_lft\") end)\n"
                "  if frames % 2 == 0 then Input.is_action_pressed(\"jmp\") end\n"
                "  Input.is_action_pressed(\"move_lft\")\n"
                "end\nreturn M\n");
  testkit::ProcessOptions options;
  options.signal_after = "thirty frames";
  const auto r = cli::run({"--project", p.root(), "--headless"}, options);
  const std::vector<std::string> lines = r.err_lines();
  ASSERT_TRUE(cli::has_line(lines, "[luau] thirty frames")) << r.err;
  auto count = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // The first unguarded call site stops the hook on even frames before the
  // second runs; on odd frames the second raises.
  EXPECT_EQ(count("a.luau:7:"), 0) << r.err;
  EXPECT_GE(count("a.luau:8: Input: unknown action \"jmp\" \xE2\x80\x94 did you mean \"jump\"?"), 15) << r.err;
  EXPECT_GE(count("a.luau:9: Input: unknown action \"move_lft\" \xE2\x80\x94 did you mean \"move_left\"?"), 15) << r.err;
}

// A run that never loaded or started a save says nothing about saving when
// it ends; one that did still saves.
TEST(AuthorFindings, QuittingWithoutASaveSaysNothingAboutSaving) {
  EmptyProject p;
  write_project(p,
                "--@layer nodes\nlocal M = {}\nlocal frames = 0\n"
                "function M:Process(dt)\n  frames += 1\n  if frames == 5 then print(\"five frames\") end\nend\n"
                "return M\n");
  testkit::ProcessOptions options;
  options.signal_after = "five frames";
  const auto r = cli::run({"--project", p.root(), "--headless"}, options);
  ASSERT_TRUE(cli::has_line(r.err_lines(), "[luau] five frames")) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("save:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("save refused"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// Every executable answers --help with its usage on standard output and
// status 0 (tavric-flex used to read "--help" as a layout file).
TEST(AuthorFindings, EveryToolAnswersHelp) {
  const std::filesystem::path dir = std::filesystem::path(testkit::tavric_executable()).parent_path();
  for (const char* tool : {"tavric", "tavric-flex", "tavric-css", "tavric-luau", "tavric-luau-analyze",
                           "tavric-script-spec"}) {
    SCOPED_TRACE(tool);
    if (!std::filesystem::exists(dir / tool)) {
      ADD_FAILURE() << "not built: " << (dir / tool);
      continue;
    }
    const auto r = testkit::run_process((dir / tool).string(), {"--help"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace

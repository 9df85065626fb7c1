// --validate as a game author runs it before a commit: temporary copies of a
// small project, the one-line report compared as parsed JSON, and the exit
// status that follows its "ok".
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A sprite that names an atlas id no atlas holds: the loader logs
// "sprite.reference.unknown" and still builds the node.
const std::string kUnknownSpriteScene =
    R"({"nodes": [{"type": "Sprite2D", "name": "Ghost", "sprite": "no_such_sprite"}]})";

struct Project : cli::ProjectCopy {
  Project() : cli::ProjectCopy(cli::fixture("validate_project")) {}
};

struct Report {
  testkit::ProcessResult run;
  json report;
};

Report validate(const cli::ProjectCopy& project, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--project", project.root(), "--validate"};
  args.insert(args.end(), extra.begin(), extra.end());
  Report r{cli::run(args), json()};
  const std::vector<std::string> out = r.run.out_lines();
  EXPECT_EQ(out.size(), 1u) << r.run.out << r.run.err;
  if (!out.empty()) r.report = json::parse(out[0], nullptr, false);
  return r;
}

std::vector<std::string> codes_of(const json& report) {
  std::vector<std::string> codes;
  for (const json& d : report["diagnostics"]) codes.push_back(d.value("code", ""));
  return codes;
}

TEST(ValidateCli, TheVerdictFollowsWhatTheRunFound) {
  struct Case {
    const char* name;
    std::string main_scene;  // empty: the fixture's own
    std::vector<std::string> extra;
    bool loaded;
    bool ok;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      // Only the skipped type check's warning: the project passes.
      // No scripts: the type check passes with nothing to check.
      {"clean project", "", {}, true, true, {}},
      {"unknown atlas sprite", kUnknownSpriteScene, {}, true, false, {"sprite.reference.unknown"}},
      // A start-up scene that is not there is the report's finding, not silence.
      {"missing start-up scene", "", {"--scene", "scenes/missing.json"}, false, false, {"scene.unreadable"}},
  };
  for (const Case& c : cases) {
    Project project;
    if (!c.main_scene.empty()) project.write("scenes/main.json", c.main_scene);
    const Report r = validate(project, c.extra);
    ASSERT_TRUE(r.report.is_object()) << c.name;
    EXPECT_EQ(r.report["loaded"], c.loaded) << c.name;
    EXPECT_EQ(r.report["ok"], c.ok) << c.name << r.run.out;
    EXPECT_EQ(r.report["typechecked"], true) << c.name;
    EXPECT_EQ(codes_of(r.report), c.codes) << c.name << r.run.out;
    EXPECT_EQ(r.run.exit_code, c.ok ? 0 : 1) << c.name;
    EXPECT_EQ(r.report["project"], fs::canonical(project.root()).string() + "/") << c.name;
  }
}

TEST(ValidateCli, ReportKeysComeInByteOrderAndErrorsKeepWhatTheirWriterWrote) {
  Project project;
  project.write("scenes/main.json", kUnknownSpriteScene);
  const Report r = validate(project);
  const std::string line = r.run.out_lines().at(0);
  std::vector<size_t> at;
  for (const char* key : {"all_scenes", "diagnostics", "loaded", "ok", "project", "scene", "typechecked"}) {
    at.push_back(line.find(std::string("\"") + key + "\":"));
    ASSERT_NE(at.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << line;
  const std::vector<json> found = cli::with_code(r.report, "sprite.reference.unknown");
  ASSERT_EQ(found.size(), 1u);
  // Logged at error level: no severity added, and it counts as an error.
  EXPECT_FALSE(found[0].contains("severity"));
  EXPECT_EQ(found[0]["sprite"], "no_such_sprite");
  // Without --all-scenes nothing is tagged with a scene.
  EXPECT_FALSE(found[0].contains("scene"));
}

TEST(ValidateCli, AllScenesSweepsEveryOtherSceneFile) {
  Project project;
  project.write("scenes/broken.json", R"({"nodes": [)");
  // nested deeper than any project file may be: not JSON either
  project.write("scenes/deep.json", R"({"nodes": [], "x": )" + std::string(300, '[') + std::string(300, ']') + "}");
  project.write("scenes/x.smoke.json", R"({"nodes": [)");     // the smoke tool's file, not a scene
  project.write("scenes/.smoke.json", R"({"nodes": [)");      // the ending alone names a scene
  project.write("scenes/LOUD.JSON", R"({"nodes": [)");        // not a candidate: upper-case extension
  project.write("scenes/table.json", "[]");                   // a data file: skipped silently
  project.write("scenes/settings.json", R"({"nodes": 3})");   // no node array: not a scene
  project.write("scenes/sub/level.json", kUnknownSpriteScene);
  project.write("scenes/z_other.json", kUnknownSpriteScene);
  const Report r = validate(project, {"--all-scenes"});
  ASSERT_TRUE(r.report.is_object());
  EXPECT_EQ(r.report["all_scenes"], true);
  EXPECT_EQ(r.report["ok"], false);
  EXPECT_EQ(r.run.exit_code, 1);
  // Captured lines first (tagged by the scene that logged them), then the sweep's own.
  EXPECT_EQ(codes_of(r.report), (std::vector<std::string>{"sprite.reference.unknown", "sprite.reference.unknown",
                                                          "scene.parse_error", "scene.parse_error",
                                                          "scene.parse_error"}))
      << r.run.out;
  const std::vector<json> sprites = cli::with_code(r.report, "sprite.reference.unknown");
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[0]["scene"], "scenes/sub/level.json");
  EXPECT_EQ(sprites[1]["scene"], "scenes/z_other.json");
  const std::vector<json> parse = cli::with_code(r.report, "scene.parse_error");
  ASSERT_EQ(parse.size(), 3u);
  std::vector<std::string> broken;
  for (const json& p : parse) broken.push_back(p.value("scene", ""));
  std::sort(broken.begin(), broken.end());
  EXPECT_EQ(broken, (std::vector<std::string>{"scenes/.smoke.json", "scenes/broken.json", "scenes/deep.json"}));
  for (const json& p : parse) {
    if (p["scene"] == "scenes/.smoke.json") continue;
    EXPECT_EQ(p, json({{"code", "scene.parse_error"},
                       {"severity", "error"},
                       {"scene", p["scene"]},
                       {"message", "scene file is not valid JSON"}}));
  }
}

TEST(ValidateCli, AllScenesLoadsTheStartupSceneOnceAndTagsItsLines) {
  Project project;
  project.write("scenes/main.json", kUnknownSpriteScene);
  const Report r = validate(project, {"--all-scenes"});
  const std::vector<json> sprites = cli::with_code(r.report, "sprite.reference.unknown");
  ASSERT_EQ(sprites.size(), 1u) << r.run.out;
  EXPECT_EQ(sprites[0]["scene"], "scenes/main.json");
}

TEST(ValidateCli, AllScenesWithoutAScenesFolderPasses) {
  Project project;
  fs::remove_all(project.dir.path() / "scenes");
  project.write("levels/start.json", R"({"nodes": [{"type": "Node2D", "name": "Empty"}]})");
  project.write("project.json", R"({"main_scene": "levels/start.json"})");
  const Report r = validate(project, {"--all-scenes"});
  EXPECT_EQ(r.report["ok"], true) << r.run.out << r.run.err;
  EXPECT_EQ(r.run.exit_code, 0);
  EXPECT_TRUE(cli::has_line(r.run.err_lines(), "--all-scenes: no scenes/ directory under " +
                                                     fs::canonical(project.root()).string() +
                                                     "/ (nothing to sweep)"))
      << r.run.err;
}

// Tool runs that draw nothing start without a window, a GPU device or a
// renderer: no device line, no headless swapchain notice, and the sprite's
// texture still loads (no texture failure) so the report is the one a
// drawing run would give.
TEST(ValidateCli, ToolRunsCreateNoGpuDevice) {
  Project project;
  const std::string defs = (project.dir.path() / "out" / "engine_defs.d.luau").string();
  const std::vector<std::vector<std::string>> runs = {
      {"--project", project.root(), "--validate"},
      {"--project", project.root(), "--validate", "--all-scenes"},
      {"--project", project.root(), "--dump-typed-defs", defs},
  };
  for (const std::vector<std::string>& args : runs) {
    const testkit::ProcessResult run = cli::run(args);
    EXPECT_EQ(run.exit_code, 0) << args.back() << run.out << run.err;
    EXPECT_EQ(run.err.find("GPU driver:"), std::string::npos) << args.back() << run.err;
    EXPECT_EQ(run.err.find("no swapchain"), std::string::npos) << args.back() << run.err;
    EXPECT_EQ(run.err.find("texture"), std::string::npos) << args.back() << run.err;
  }
  const Report r = validate(project);
  EXPECT_EQ(r.run.out_lines().at(0),
            R"({"all_scenes":false,"diagnostics":[],"loaded":true,"ok":true,"project":")" +
                fs::canonical(project.root()).string() + R"(/","scene":"scenes/main.json","typechecked":true})");
}

// The type check inside --validate, on copies of the example project.
TEST(ValidateCli, TheExampleTypeChecksCleanAndASyntaxErrorFailsAtItsPosition) {
  cli::ProjectCopy hello(cli::example("hello"));
  Report clean = validate(hello);
  EXPECT_EQ(clean.report["ok"], true) << clean.run.out << clean.run.err;
  EXPECT_EQ(clean.report["typechecked"], true);
  EXPECT_EQ(clean.run.exit_code, 0);

  hello.write("scripts/broken.luau", "local M = {}\nfunction M.Ready(self)\n  local x = = 1\nend\nreturn M\n");
  Report broken = validate(hello);
  EXPECT_EQ(broken.report["ok"], false);
  EXPECT_EQ(broken.run.exit_code, 1);
  std::vector<json> errors = cli::with_code(broken.report, "type.error");
  ASSERT_EQ(errors.size(), 1u) << broken.run.out;
  EXPECT_EQ(errors[0]["kind"], "SyntaxError");
  EXPECT_EQ(errors[0]["line"], 3);
  EXPECT_EQ(errors[0]["col"], 13);
  EXPECT_NE(errors[0]["file"].get<std::string>().find("broken.luau"), std::string::npos);
}

TEST(ValidateCli, ASignalEmittedButNeverDeclaredFailsTheTypeCheck) {
  cli::ProjectCopy hello(cli::example("hello"));
  hello.write("scripts/nodes/enemy.luau",
              "--@layer nodes\nlocal Enemy = {}\nEnemy.signals = { \"hit\" }\n"
              "function Enemy:take_damage()\n\tself:emit(\"hit\")\n\tself:emit(\"died\")\nend\nreturn Enemy\n");
  Report r = validate(hello);
  EXPECT_EQ(r.report["ok"], false) << r.run.out;
  EXPECT_EQ(r.report["typechecked"], true);
  EXPECT_EQ(r.run.exit_code, 1);
  const std::vector<json> unknown = cli::with_code(r.report, "signal.unknown_emit");
  ASSERT_EQ(unknown.size(), 1u) << r.run.out;
  EXPECT_NE(unknown[0].dump().find("died"), std::string::npos) << unknown[0].dump();
}

TEST(ValidateCli, AFailedSceneLoadIsReportedWithItsScene) {
  Project project;
  // A removed key refuses the whole scene.
  project.write("scenes/bad_root.json", R"({"nodes": [{"type": "Sprite2D", "name": "A", "z_index": 3}]})");
  const Report r = validate(project, {"--all-scenes"});
  const std::vector<json> failed = cli::with_code(r.report, "scene.load_failed");
  ASSERT_EQ(failed.size(), 1u) << r.run.out << r.run.err;
  EXPECT_EQ(failed[0]["scene"], "scenes/bad_root.json");
  EXPECT_EQ(r.report["ok"], false);
}

}  // namespace

namespace {

// Post blocks as an author meets them in --validate: a project block's
// unused tone-map key is a warning and the project still passes; a scene's
// bad block names each wrong key with its fix and fails the run.
TEST(ValidateCli, PostBlocksAreCheckedKeyByKey) {
  Project project;
  project.write("project.json", R"({"main_scene": "scenes/main.json",
    "rendering": {"post": {"tonemap": {"operator": "aces", "white": 8}}}})");
  Report good = validate(project);
  EXPECT_EQ(good.report["ok"], true) << good.run.out;
  const std::vector<json> unused = cli::with_code(good.report, "project.rendering.unused");
  ASSERT_EQ(unused.size(), 1u) << good.run.out;
  EXPECT_EQ(unused[0]["key"], "rendering.post.tonemap.white");
  EXPECT_EQ(unused[0]["severity"], "warning");
  // The project file by its resolved path, as the start-up's own lines name it.
  EXPECT_EQ(unused[0]["file"], good.report["project"].get<std::string>() + "project.json");
  EXPECT_EQ(good.run.exit_code, 0);

  project.write("scenes/main.json", R"({"post": {"bloom": {"intensity": 9, "strenght": 1}}, "nodes": []})");
  Report bad = validate(project);
  EXPECT_EQ(bad.report["ok"], false) << bad.run.out;
  const std::vector<json> unknown = cli::with_code(bad.report, "scene.post.unknown_key");
  ASSERT_EQ(unknown.size(), 1u) << bad.run.out;
  EXPECT_EQ(unknown[0]["key"], "post.bloom.strenght");
  EXPECT_EQ(unknown[0]["fix"], "remove it, or use one of: enabled, threshold, soft_knee, intensity, radius, levels");
  const std::vector<json> range = cli::with_code(bad.report, "scene.post.range");
  ASSERT_EQ(range.size(), 1u) << bad.run.out;
  EXPECT_EQ(range[0]["key"], "post.bloom.intensity");
  EXPECT_EQ(bad.run.exit_code, 1);
}

}  // namespace

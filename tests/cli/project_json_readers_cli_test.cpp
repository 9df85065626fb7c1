// Project files with values their readers cannot take, as a game author meets
// them in `--validate` and `--validate-ui`: the run goes on with the defaults,
// and the report names the file and fails instead of saying "ok".
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

size_t lines_starting(const std::vector<std::string>& lines, const std::string& start) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
  return n;
}

// A broken utility theme (empty, or a number no reader type holds) is one
// parse-error line, the default theme, and a failed report in both commands.
TEST(ProjectJsonReaders, ABrokenUtilityThemeFailsBothReports) {
  {
    cli::ProjectCopy p(cli::fixture("ui_components_game"));
    const json good = cli::report_of(cli::run({p.root(), "--validate"}));
    ASSERT_TRUE(good.value("ok", false)) << good.dump();  // the fixture as committed passes
  }
  for (const char* text : {"", R"({"spacing": {"huge": 1e999}})"}) {
    SCOPED_TRACE(text);
    cli::ProjectCopy p(cli::fixture("ui_components_game"));
    p.write("ui/tailwind.config.json", text);

    const testkit::ProcessResult run = cli::run({p.root(), "--validate"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(lines_starting(run.err_lines(), "Tailwind: parse error in '"), 1u) << run.err;
    const json report = cli::report_of(run);
    EXPECT_FALSE(report.value("ok", true));
    EXPECT_TRUE(report.value("loaded", false));
    const std::vector<json> found = cli::with_code(report, "ui.tailwind.parse_error");
    ASSERT_EQ(found.size(), 1u) << report.dump();
    EXPECT_EQ(found[0]["severity"], "error");
    EXPECT_NE(found[0]["file"].get<std::string>().find("ui/tailwind.config.json"), std::string::npos);

    const testkit::ProcessResult scan = cli::run({p.root(), "--validate-ui"});
    EXPECT_EQ(scan.exit_code, 1) << scan.out;
    const json ui = json::parse(scan.out, nullptr, false);
    EXPECT_FALSE(ui.value("ok", true));
    const std::vector<json> ui_found = cli::with_code(ui, "ui.tailwind.parse_error");
    ASSERT_EQ(ui_found.size(), 1u) << scan.out;
    EXPECT_EQ(ui_found[0]["path"], "ui/tailwind.config.json");
  }
}

// A design size no int32 holds is the display block's failed read, naming the
// key; the window keeps its default size instead of a clamped one.
TEST(ProjectJsonReaders, ADesignSizeBeyondAnyIntegerIsNamed) {
  for (const char* key : {"viewport_width", "viewport_height"}) {
    SCOPED_TRACE(key);
    cli::ProjectCopy p(cli::fixture("ui_components_game"));
    p.write("project.json", std::string(R"({"main_scene": "scenes/main.json", "display": {"window": {"size": {")") +
                                key + R"(": 123456789012345678901234567890}}}})");
    const testkit::ProcessResult run = cli::run({p.root(), "--validate"});
    EXPECT_TRUE(cli::has_line(run.err_lines(), std::string("display config parse failed: "
                                                           "[json.exception.out_of_range.406] '") +
                                                   key +
                                                   "' is 1.2345678901234568e+29, outside the 32-bit integer range "
                                                   "(defaults applied)"))
        << run.err;
    EXPECT_TRUE(cli::report_of(run).value("loaded", false));
  }
}

// 1e39 where a 2D node or its frames file reads a float: each is a finding
// naming the key, the node is built on that key's default, the report fails.
TEST(ProjectJsonReaders, NumbersBeyondTheFloatRangeIn2DKeysAreFindings) {
  cli::ProjectCopy p(cli::fixture("scene_demo"));
  p.write("frames/hero.frames.json", R"({"texture": "assets/hero_sheet.png", "animations": {
      "walk": {"frames": [[0, 0, 16, 16], [16, 0, 16, 16]], "fps": 1e39},
      "run": {"frames": [[0, 0, 16, 16], [16, 0, 1e39, 16]], "durations": [1e39, 100]}}})");
  p.write("scenes/main.json", R"({"nodes": [
      {"type": "Node2D", "name": "World", "position": [1e39, 0], "rotation": -1e39, "children": [
        {"type": "AnimatedSprite2D", "name": "Hero", "frames": "frames/hero.frames.json", "default_animation": "walk",
         "animations": {"idle": {"frames": [[0, 0, 16, 16]], "fps": 2e39}}},
        {"type": "Camera2D", "name": "Eye", "zoom": {"x": 1e39}, "limit_left": 1e39}]}]})");
  const testkit::ProcessResult run = cli::run({p.root(), "--validate"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const json report = cli::report_of(run);
  EXPECT_TRUE(report.value("loaded", false)) << run.err;
  EXPECT_FALSE(report.value("ok", true));
  struct Want {
    const char* code;
    const char* node;
    const char* key;
  };
  const Want wants[] = {
      {"scene.position.out_of_range", "World", "position[0]"},
      {"scene.rotation.out_of_range", "World", "rotation"},
      {"scene.animations.out_of_range", "Hero", "animations.idle.fps"},
      {"sprite_frames.file.out_of_range", "Hero", "animations.walk.fps"},
      {"sprite_frames.file.out_of_range", "Hero", "animations.run.frames[1][2]"},
      {"scene.zoom.out_of_range", "Eye", "zoom.x"},
      {"scene.limit_left.out_of_range", "Eye", "limit_left"},
  };
  for (const Want& w : wants) {
    std::vector<json> found;
    for (const json& f : cli::with_code(report, w.code)) {
      if (f["key"] == w.key) found.push_back(f);
    }
    ASSERT_EQ(found.size(), 1u) << w.code << " " << w.key << ": " << report.dump();
    EXPECT_EQ(found[0]["node"], w.node) << w.code;
  }
  // milliseconds that fit once read as seconds are no finding
  EXPECT_EQ(cli::with_code(report, "sprite_frames.file.out_of_range").size(), 2u) << report.dump();

  // A loop mode beyond the float range is the animation's refusal, not a default.
  p.write("scenes/main.json", R"({"nodes": [{"type": "AnimatedSprite2D", "name": "Hero",
      "animations": {"idle": {"frames": [[0, 0, 16, 16]], "loop": 1e39}}}]})");
  const json refused = cli::report_of(cli::run({p.root(), "--validate"}));
  EXPECT_FALSE(refused.value("loaded", true)) << refused.dump();
  EXPECT_EQ(cli::with_code(refused, "sprite_frames.loop.invalid").size(), 1u) << refused.dump();
  EXPECT_TRUE(cli::with_code(refused, "scene.animations.out_of_range").empty()) << refused.dump();
}

// A frames file that parses but is no object fails the load as a broken one does.
TEST(ProjectJsonReaders, AFramesFileThatIsNoObjectIsAFinding) {
  cli::ProjectCopy p(cli::fixture("scene_demo"));
  p.write("frames/hero.frames.json", "[]");
  const json report = cli::report_of(cli::run({p.root(), "--validate"}));
  const std::vector<json> found = cli::with_code(report, "sprite_frames.file.load_failed");
  ASSERT_EQ(found.size(), 1u) << report.dump();
  EXPECT_EQ(found[0]["message"], "the frames file is JSON array, not an object");
  EXPECT_FALSE(report.value("ok", true));
}

}  // namespace

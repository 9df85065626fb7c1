// Open-world scenes as an author runs them headless: a scene's "world" key
// and its manifest, and project.json's world_streaming section at start-up.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

// Runs scenes of the world_scene fixture headless or through --validate and compares exit codes,
// JSON findings and script output. Some tests first write a project.json, scene or manifest into
// their copy, which must happen before the run that reads it. Headless findings come from stderr
// and --validate findings from the report on stdout, and one bad manifest is checked both ways.
// This string ends many of the expected fix texts, which are compared in full, so it has to match
// the program's wording exactly.
const std::string kDocs = " (docs/open-world.md「WORLD」)";

testkit::ProcessResult run_scene(const cli::ProjectCopy& project, const std::string& scene) {
  return cli::run({"--project", project.root(), "--headless", "--scene", scene});
}

// Drops the lines that announce a built pipeline, since they are no findings; an empty result then
// means that no other JSON line was printed. Plain lines such as the [luau] ones are not part of
// the list.
std::vector<json> findings(const testkit::ProcessResult& r) {
  std::vector<json> lines = cli::json_lines(r.err_lines());
  std::erase_if(lines, [](const json& l) { return l.value("code", "") == "render3d.pipeline.created"; });
  return lines;
}

TEST(WorldCli, AStreamedSceneStartsSettledAroundItsFocus) {
  cli::ProjectCopy project(cli::fixture("world_scene"));
  for (const std::string scene : {"scenes/good.json", "scenes/backslash.json"}) {
    const auto r = run_scene(project, scene);
    EXPECT_EQ(r.exit_code, 0) << scene << "\n" << r.err;
    EXPECT_TRUE(findings(r).empty()) << r.err;
    EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] world: first frame")) << r.err;
  }
}

TEST(WorldCli, TheCellsFollowAMovingFocus) {
  cli::ProjectCopy project(cli::fixture("world_scene"));
  // A margin of a quarter cell is 16 m, so a cell is 64 m wide and 2_0 spans 128 to 192. With the
  // focus at 32 the collision range ends at 128: 1_0 is inside it, while 2_0 begins exactly 96 m
  // away and is not read.
  const auto r = run_scene(project, "scenes/walk.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(findings(r).empty()) << r.err;
  // Collision is read to 96 m and kept to 112 m, visual to 256 m and kept to
  // 272 m (margins of a quarter cell); each frame's script sees what the
  // previous frame streamed.
  const std::vector<std::string> expected = {
      "[luau] world: frame 1 at 32 collision [0_0 1_0] visual [0_0 1_0 2_0 3_0 4_0] under the hero true",
      "[luau] world: frame 2 at 160 collision [0_0 1_0 2_0 3_0] visual [0_0 1_0 2_0 3_0 4_0 5_0 6_0] under the "
      "hero true",
      "[luau] world: frame 3 at 288 collision [2_0 3_0 4_0 5_0] visual [0_0 1_0 2_0 3_0 4_0 5_0 6_0 7_0] under the "
      "hero true",
      "[luau] world: frame 6 at 416 collision [4_0 5_0 6_0 7_0] visual [2_0 3_0 4_0 5_0 6_0 7_0] under the hero "
      "true",
  };
  // At 160 cell 0_0 ends 96 m behind the focus: too far to be read anew, but within the 112 m that
  // keep it, so it stays. At 288 its edge is 224 m away, so it has left the collision list while
  // the visual list still holds it. Frames 4 and 5 are not checked, and further lines do not fail
  // the test.
  for (const std::string& line : expected) EXPECT_TRUE(cli::has_line(r.err_lines(), line)) << line << "\n" << r.err;
}

TEST(WorldCli, AListedCellWithoutAFileStopsTheScene) {
  cli::ProjectCopy project(cli::fixture("world_scene"));
  const auto r = run_scene(project, "scenes/holes.json");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const json expected = {{"code", "world.cell.missing"},
                         {"file", "worlds/holes.world.json"},
                         {"fix", "write the cell files (one prefab = one root node each) or drop them from the list" +
                                     kDocs},
                         {"key", "layers.collision.cells"},
                         {"message", "listed cells have no file: worlds/field/collision/9_9.json"}};
  // The list must hold this one object and nothing more. The boot line checked below is plain
  // text, so it does not count here.
  EXPECT_EQ(findings(r), std::vector<json>{expected}) << r.err;
  const std::vector<std::string> err = r.err_lines();
  // back() on an empty vector is undefined, so the test has to stop here when nothing was printed.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "[boot] scene_load_failed: startup scene failed to load: scenes/holes.json");
}

TEST(WorldCli, ValidateBuildsEveryCellAndReportsEachBrokenOne) {
  cli::ProjectCopy project(cli::fixture("world_scene"));
  // --validate is given no scene, so the broken one is made the main scene for the check to reach
  // it.
  project.write("project.json", R"({"main_scene": "scenes/broken.json"})");
  const auto r = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const json report = json::parse(r.out, nullptr, false);
  // Text that is not JSON parses to a discarded value instead of throwing; this stops the test
  // before such a value is indexed.
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(report["ok"], false);
  std::vector<std::string> seen;
  for (const json& d : report["diagnostics"]) {
    if (d.value("code", "") != "world.cell.load_failed") continue;
    // A finding about the cell file carries a layer and one about the manifest carries a key. The
    // absent field reads as empty, so the joined text tells the two kinds apart.
    seen.push_back(d.value("file", "") + " " + d.value("key", "") + d.value("layer", ""));
  }
  // The settle met cell (1, 0) in range; the check built (1, 0) and the
  // out-of-range (5, 0) again.
  EXPECT_EQ(seen, (std::vector<std::string>{"worlds/broken/visual/1_0.json visual",
                                            "worlds/broken.world.json layers.visual.cells",
                                            "worlds/broken.world.json layers.visual.cells"}))
      << r.out;
  // The two manifest entries look alike in seen, so the cell out of range is looked for by its
  // name in the raw report.
  EXPECT_NE(r.out.find("'worlds/broken/visual/5_0.json' did not build"), std::string::npos) << r.out;
}

TEST(WorldCli, BadKeysAndManifestsFailTheSceneWithTheirFiles) {
  cli::ProjectCopy project(cli::fixture("world_scene"));
  struct Case {
    std::string scene;
    std::vector<json> lines;
  };
  const std::string key_fix = "\"world\": \"worlds/<name>.world.json\"" + kDocs;
  project.write("scenes/deep.json", R"({"world": "worlds/deep.world.json", "nodes": []})");
  // The brackets balance, so this is well-formed JSON that is refused for its 300 nested arrays
  // alone, with the same wording as a file that does not parse.
  project.write("worlds/deep.world.json", "{\"x\": " + std::string(300, '[') + std::string(300, ']') + "}");
  // The file field follows the mistake: it is the scene for a bad world key or a manifest that
  // cannot be read, and the named file itself once the trouble lies in its content or its name.
  // Each row lists the complete JSON output of its run.
  const std::vector<Case> cases = {
      {"scenes/number.json",
       {{{"code", "world.scene_key.invalid"}, {"file", "scenes/number.json"}, {"fix", key_fix}, {"key", "world"},
         {"message", "the scene's `world` must name a manifest inside the project, got 5"}}}},
      {"scenes/outside.json",
       {{{"code", "world.scene_key.invalid"}, {"file", "scenes/outside.json"}, {"fix", key_fix}, {"key", "world"},
         {"message", "the scene's `world` must name a manifest inside the project, got \"../outside.world.json\""}}}},
      {"scenes/missing.json",
       {{{"code", "world.file.missing"},
         {"file", "scenes/missing.json"},
         {"fix", "check the path in the scene's `world` (project-relative), or write the manifest" + kDocs},
         {"key", "world"},
         {"message", "the world manifest 'worlds/nowhere.world.json' cannot be read"}}}},
      {"scenes/trailing.json",
       {{{"code", "world.file.invalid"},
         {"file", "worlds/trailing.world.json"},
         {"fix", "fix the JSON (schemas/world.json)"},
         {"message", "'worlds/trailing.world.json' is not JSON"}}}},
      // nested deeper than any project file may be
      {"scenes/deep.json",
       {{{"code", "world.file.invalid"},
         {"file", "worlds/deep.world.json"},
         {"fix", "fix the JSON (schemas/world.json)"},
         {"message", "'worlds/deep.world.json' is not JSON"}}}},
      {"scenes/not_world.json",
       {{{"code", "world.path.invalid"},
         {"file", "worlds/field.json"},
         {"fix", "name the file <name>.world.json (worlds/field.world.json): the suffix tells a world from a scene" +
                     kDocs},
         {"message", "'worlds/field.json' is not a world manifest (the name must end in .world.json)"}}}},
  };
  for (const Case& c : cases) {
    const auto r = run_scene(project, c.scene);
    EXPECT_EQ(r.exit_code, 1) << c.scene << "\n" << r.err;
    const std::vector<std::string> err = r.err_lines();
    // These lines are not passed through findings, so a pipeline built before the refusal would
    // fail the comparison too.
    EXPECT_EQ(cli::json_lines(err), c.lines) << r.err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "[boot] scene_load_failed: startup scene failed to load: " + c.scene);
  }
  // A manifest's own findings all come in one run, each with the manifest as file.
  const auto r = run_scene(project, "scenes/findings.json");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::vector<json> lines = cli::json_lines(r.err_lines());
  EXPECT_EQ(cli::codes(lines), (std::vector<std::string>{"world.key.unknown", "world.range.invalid",
                                                         "world.cells.missing"}))
      << r.err;
  for (const json& line : lines) EXPECT_EQ(line["file"], "worlds/bad.world.json");
}

TEST(WorldCli, ValidateReportsTheManifestsFindings) {
  cli::ProjectCopy project(cli::fixture("world_scene"));
  // The same scene as in the headless run above, now as main scene so that --validate picks it up.
  project.write("project.json", R"({"main_scene": "scenes/findings.json"})");
  const auto r = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const json report = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(report["ok"], false);
  std::vector<std::string> world_codes;
  for (const json& d : report["diagnostics"]) {
    const std::string code = d.value("code", "");
    // Diagnostics with other codes are passed over, so they neither fail the test nor disturb the
    // order compared below.
    if (!code.starts_with("world.")) continue;
    world_codes.push_back(code);
    EXPECT_EQ(d.value("file", ""), "worlds/bad.world.json") << d.dump();
  }
  // The codes and their order are those of the headless run, so both ways of checking a manifest
  // have to stay in step.
  EXPECT_EQ(world_codes, (std::vector<std::string>{"world.key.unknown", "world.range.invalid", "world.cells.missing"}));
}

TEST(WorldCli, StreamingBudgetIsCheckedAtStartup) {
  struct Case {
    std::string section;
    std::string code;
    std::string message;
  };
  const std::string invalid = "project.world_streaming.attach_budget_ms.invalid";
  // An empty code marks the case that must start. The range is open at 0 and closed at 1000, so
  // 1000 passes while 0 and 1000.5 do not. The string "2" is refused although the number in it
  // would fit, and the message shows each value as JSON, quotes included.
  const std::vector<Case> cases = {
      {R"({"attach_budget_ms": 1000})", "", ""},
      {R"({"attach_budget_ms": 0})", invalid, "attach_budget_ms must be a number in (0, 1000], got 0"},
      {R"({"attach_budget_ms": -1})", invalid, "attach_budget_ms must be a number in (0, 1000], got -1"},
      {R"({"attach_budget_ms": 1000.5})", invalid, "attach_budget_ms must be a number in (0, 1000], got 1000.5"},
      {R"({"attach_budget_ms": "2"})", invalid, "attach_budget_ms must be a number in (0, 1000], got \"2\""},
      {R"({"attach_budget_ms": null})", invalid, "attach_budget_ms must be a number in (0, 1000], got null"},
      {R"({"attach_budget": 2})", "project.world_streaming.unknown_key",
       "'world_streaming.attach_budget' is not a world streaming setting"},
      {R"([])", "project.world_streaming.parse.error", "'world_streaming' must be an object, got []"},
  };
  for (const Case& c : cases) {
    cli::ProjectCopy project(cli::fixture("world_scene"));
    // The section is pasted in as raw JSON, which lets a case give the whole section a wrong type,
    // such as []. The copy is new for each case, so no setting carries over.
    project.write("project.json", R"({"main_scene": "scenes/plain.json", "world_streaming": )" + c.section + "}");
    const auto r = cli::run({"--project", project.root(), "--headless"});
    const std::vector<json> lines = cli::json_lines(r.err_lines());
    if (c.code.empty()) {
      EXPECT_EQ(r.exit_code, 0) << c.section << "\n" << r.err;
      // This list is unfiltered as well: the plain scene must print no JSON at all, not even a
      // pipeline line.
      EXPECT_TRUE(lines.empty()) << r.err;
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << c.section << "\n" << r.err;
    // One mistake gives one line, and lines[0] may be read only after this check.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0]["code"], c.code);
    EXPECT_EQ(lines[0]["message"], c.message);
    EXPECT_TRUE(lines[0].contains("file"));
    // The start-up stops before any scene runs.
    EXPECT_EQ(r.err.find("first frame"), std::string::npos) << r.err;
  }
}

}  // namespace

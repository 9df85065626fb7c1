// The executable's start-up on fixture projects: exit statuses, standard
// output and the JSON lines on standard error.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_helpers.h"
#include "core/feature_manifest.h"

namespace {

using nlohmann::json;

// The full text is compared, so a change of wording in the engine has to be made here too.
const char* kProjectMissingBoot =
    "[boot] project_root_missing: no project root configured. Pass <project-root> as the first argument (or --project "
    "<dir>), or set TAVRIC_PROJECT (examples/hello is one: tavric --project examples/hello). Exported builds need "
    "game.pak next to the binary (python3 tools/game_pak.py --project <dir> --out game.pak writes it).";
// The closing line of every failed feature check below, after the JSON lines it calls "above".
const char* kFeaturesBoot =
    "[boot] project_features_unavailable: project.json requires engine features this build lacks (diagnostics above)";

// The executable reports resolved paths, so symbolic links and ".." are resolved here as well.
// Only the folder goes through canonical(), which throws for a path that doesn't exist: the file
// itself is absent in the no_manifest fixture.
std::string project_file(const std::string& name) {
  return std::filesystem::canonical(cli::fixture(name)).string() + "/project.json";
}

// The test links the same manifest function, so the output is compared byte for byte, and standard
// error has to stay empty for tools that read the JSON.
TEST(StartupCli, FeaturesJsonPrintsTheManifestVerbatimWithoutAProject) {
  const auto r = cli::run({"--features", "--json"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, game::feature_manifest_json());
  EXPECT_EQ(r.err, "");
  // Without --json the option is refused, with nothing on standard output that could be taken for
  // a manifest.
  const auto without = cli::run({"--features"});
  EXPECT_EQ(without.exit_code, 1);
  EXPECT_EQ(without.err, "--features currently requires --json\n");
  EXPECT_EQ(without.out, "");
}

TEST(StartupCli, CatalogueDumpsNeedNoProject) {
  const auto gltf = cli::run({"--dump-gltf-support"});
  EXPECT_EQ(gltf.exit_code, 0);
  const json g = json::parse(gltf.out);
  EXPECT_EQ(g["version"], 1);
  // Ends the test on a wrong row count, since rows 27 and 48 are read by index below. Adding a row
  // means changing this number, the loop's 49 and perhaps those indices.
  ASSERT_EQ(g["gltf"].size(), 49u);
  EXPECT_EQ(g["gltf"][0], json::parse(R"({"name":"mesh.triangles","kind":"feature","status":"supported","lost":""})"));
  EXPECT_EQ(g["gltf"][27]["name"], "KHR_texture_transform");
  EXPECT_EQ(g["gltf"][27]["status"], "partial");
  EXPECT_EQ(g["gltf"][48]["name"], "MSFT_lod");
  EXPECT_EQ(gltf.out.substr(0, 4), "{\n  ");  // indented by two
  EXPECT_EQ(gltf.out.back(), '\n');
  // Members in the table's order, every row's too: read from the text, as a
  // parsed object would sort them.
  const std::string head =
      "{\n  \"version\": 1,\n  \"gltf\": [\n    {\n      \"name\": \"mesh.triangles\",\n      \"kind\": \"feature\",\n"
      "      \"status\": \"supported\",\n      \"lost\": \"\"\n    },\n";
  EXPECT_EQ(gltf.out.substr(0, head.size()), head);
  std::vector<std::string> row_members;
  // Four names for each of the 49 rows, 196 in all, in the order they must have in the text.
  for (size_t row = 0; row < 49; ++row) row_members.insert(row_members.end(), {"name", "kind", "status", "lost"});
  // The 6 is the indentation of a row's members, as in the expected head above; the outer members
  // sit at 2.
  EXPECT_EQ(cli::member_names_at(gltf.out, 6), row_members);
  const auto humanoid = cli::run({"--dump-humanoid-profile"});
  EXPECT_EQ(humanoid.exit_code, 0);
  const json h = json::parse(humanoid.out);
  EXPECT_EQ(h["version"], 1);
  EXPECT_EQ(h["profile"], "humanoid");
  EXPECT_EQ(h["root"], "Root");
  EXPECT_EQ(h["scale_base"], "Hips");
  EXPECT_TRUE(h["bones"].is_array());
}

// Each command line holds two commands, and the outcome shows which one ran: the first fails on
// its missing file without the second printing its manifest.
TEST(StartupCli, OnlyTheFirstImmediateCommandRuns) {
  const auto r = cli::run({"--validate-tweens", "spec.json", "--features", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "{\"ok\":false,\"error\":\"missing spec.json\"}\n");
  // A command later in the vector than another loses, whatever its kind.
  const auto features_first = cli::run({"--features", "--json", "--render-caps"});
  EXPECT_EQ(features_first.exit_code, 0);
  EXPECT_EQ(features_first.out, game::feature_manifest_json());
}

TEST(StartupCli, NoProjectIsABootError) {
  const auto r = cli::run({});
  EXPECT_EQ(r.exit_code, 1);
  // Compares the whole list, so the boot error must be the only line.
  EXPECT_EQ(r.err_lines(), std::vector<std::string>{kProjectMissingBoot});
  // An empty TAVRIC_PROJECT counts as unset.
  testkit::ProcessOptions empty_env;
  // Set but empty, which is not the same as absent for the process that reads it.
  empty_env.env["TAVRIC_PROJECT"] = "";
  EXPECT_EQ(cli::run({}, empty_env).exit_code, 1);
}

TEST(StartupCli, ProjectRootSources) {
  const std::string hello = cli::example("hello");
  // The engine reports the root with a slash at the end, while canonical() gives none.
  const std::string root_line = "project root: " + std::filesystem::canonical(hello).string() + "/";
  testkit::ProcessOptions env;
  env.env["TAVRIC_PROJECT"] = hello;
  struct Case {
    std::vector<std::string> args;
    testkit::ProcessOptions options;
  };
  // Every row has to lead to the same hello project. The last one gives a second, unusable folder,
  // so it would fail if the positional argument won.
  const std::vector<Case> cases = {
      {{"--project", hello}, {}},
      {{"--project=" + hello}, {}},
      {{"--max-fps", "60", hello}, {}},          // the value of a valued option is skipped
      {{"--project=", hello}, {}},               // an empty --project falls back to the positional one
      {{}, env},
      {{"--project", hello, cli::fixture("no_manifest")}, {}},  // --project wins over the positional one
  };
  for (const Case& c : cases) {
    // The start-up is only followed as far as the application, which proves that the root was
    // accepted; no scene is needed for that.
    const auto r = cli::run(cli::with_no_scene(c.args), c.options);
    EXPECT_TRUE(cli::reached_application(r)) << r.err;
    EXPECT_TRUE(cli::has_line(r.err_lines(), root_line)) << r.err;
  }
}

// With no option and no TAVRIC_PROJECT, a project.json or a game.pak beside
// the executable makes its folder the project, named as reported (already
// ending in a separator); a folder with neither is no project.
TEST(StartupCli, AProjectBesideTheExecutableIsFound) {
  namespace fs = std::filesystem;
  struct Case {
    const char* file;  // written beside the copied executable; empty: nothing
    bool found;
  };
  // The flag decides which way all the checks below go, so each line is tested both for being
  // there and for being absent.
  for (const Case& c : {Case{"project.json", true}, Case{"game.pak", true}, Case{"", false}}) {
    testkit::TempDir dir;
    // Resolved before it is used, because the expected lines contain the path as the engine
    // reports it.
    const std::string folder = fs::canonical(dir.path()).string() + "/";
    const std::string program = folder + "tavric";
    // The executable is copied because its own folder is what is searched; each case gets a fresh
    // one that holds only the file named.
    fs::copy_file(testkit::tavric_executable(), program);
    // The pak is a single "x", not a real archive, so its presence alone has to settle the root.
    if (*c.file != '\0') dir.write(c.file, std::string(c.file) == "project.json" ? "{\"main_scene\": \"x.json\"}" : "x");
    testkit::ProcessOptions options;
    options.cwd = cli::example("hello");  // a project in the working folder is not looked at
    // Either variable could supply a folder from the environment of whoever runs the tests, which
    // would hide what is tested.
    options.unset_env = {"TAVRIC_PROJECT", "GAME_ENGINE_ASSET_OVERRIDE_DIR"};
    options.env["TAVRIC_NO_BOOT_DIALOG"] = "1";
    const auto r = testkit::run_process(program, cli::with_no_scene({}), options);
    SCOPED_TRACE(c.file);
    EXPECT_EQ(cli::has_line(r.err_lines(), "project root: " + folder), c.found) << r.err;
    EXPECT_EQ(cli::has_line(r.err_lines(), "engine resource root: " + folder), c.found) << r.err;
    EXPECT_EQ(cli::has_line(r.err_lines(), kProjectMissingBoot), !c.found) << r.err;
    // The exit status is checked only without a project. A found one goes on to content that is
    // just a stub, and how that ends is not the subject here.
    if (!c.found) {
      EXPECT_EQ(r.exit_code, 1);
    }
  }
}

// The plain good case: no JSON line at all may appear, so a reader that warned about a valid
// project would fail here.
TEST(StartupCli, HelloPassesItsChecksAndReachesTheApplication) {
  const auto r = cli::run(cli::with_no_scene({"--project", cli::example("hello")}));
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  EXPECT_TRUE(cli::json_lines(r.err_lines()).empty()) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "application: window title 'Tavric: hello' (project.json application.name)"));
}

TEST(StartupCli, FeatureCheckFailures) {
  struct Case {
    std::string fixture;
    std::vector<std::string> codes;
    std::string boot;
  };
  // features_missing lists three codes, as the check gathers all problems of the list before it
  // stops. A manifest that is absent or can't be parsed gives just one.
  const std::vector<Case> cases = {
      {"no_manifest", {"project.manifest.missing"}, kFeaturesBoot},
      {"manifest_trailing_comma", {"project.manifest.invalid_json"}, kFeaturesBoot},
      {"features_missing",
       {"project.required_features.invalid_item", "engine.feature.missing", "engine.feature.missing"}, kFeaturesBoot},
      {"feature_spine_only", {"engine.feature.missing"}, kFeaturesBoot},
  };
  for (const Case& c : cases) {
    const auto r = cli::run({cli::fixture(c.fixture)});
    EXPECT_EQ(r.exit_code, 1) << c.fixture;
    const auto lines = cli::json_lines(r.err_lines());
    EXPECT_EQ(cli::codes(lines), c.codes) << r.err;
    // Each diagnostic names the resolved project.json, even where that file doesn't exist.
    for (const json& j : lines) EXPECT_EQ(j["file"], project_file(c.fixture));
    ASSERT_FALSE(r.err_lines().empty());
    EXPECT_EQ(r.err_lines().back(), c.boot);
  }
  // Run once more to look at one record in full; the loop above compares only codes and files.
  const auto r = cli::run({cli::fixture("features_missing")});
  const auto lines = cli::json_lines(r.err_lines());
  // The second line, after the one for the invalid item. at() throws if it isn't there. "project"
  // is the folder with its slash, while "file" is the path of the manifest.
  EXPECT_EQ(lines.at(1), json({{"code", "engine.feature.missing"},
                               {"feature", "spine"},
                               {"file", project_file("features_missing")},
                               {"fix", "rebuild engine with -DGAME_ENGINE_ENABLE_SPINE=ON, OR remove this feature "
                                       "from project.json required_features"},
                               {"key", "required_features"},
                               {"project", std::filesystem::canonical(cli::fixture("features_missing")).string() + "/"}}));
}

// The readers run in a fixed order, and the start-up ends after the first that finds a problem.
// That reader reports everything wrong in its section, so an author can mend it in one go.
TEST(StartupCli, TheFirstFailingReaderStopsTheStartUpWithEveryProblemOfItsSection) {
  struct Case {
    std::string fixture;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      // sorting_layers, subpixel_scroll, world_3d and loader are all wrong: only the first reader speaks.
      {"several_bad_sections",
       {"project.sorting_layers.reserved_name", "project.sorting_layers.invalid_name",
        "project.sorting_layers.no_default"}},
      // Both always run and share one list; world_3d after them is not read.
      {"subpixel_and_rendering", {"display.stretch.subpixel_scroll.requires_viewport", "project.rendering.type"}},
      {"rendering_problem", {"project.rendering.type"}},
      {"world_3d_problems",
       {"project.world_3d.unknown_key", "project.world_3d.unknown_key", "project.world_3d.pixels_per_unit.invalid"}},
      {"physics_problems", {"project.physics_3d.gravity.invalid"}},
      {"loader_problems", {"project.loader.unknown_key", "project.loader.workers.invalid"}},
  };
  for (const Case& c : cases) {
    const auto r = cli::run({cli::fixture(c.fixture)});
    EXPECT_EQ(r.exit_code, 1) << c.fixture;
    const auto lines = cli::json_lines(r.err_lines());
    EXPECT_EQ(cli::codes(lines), c.codes) << r.err;
    for (const json& j : lines) {
      EXPECT_EQ(j["file"], project_file(c.fixture));
      // Errors carry no severity; only warnings do, as the post settings test shows.
      EXPECT_FALSE(j.contains("severity"));
      EXPECT_TRUE(j["fix"].is_string());
    }
    EXPECT_EQ(r.err.find("[boot]"), std::string::npos) << "section errors are not boot errors";
  }
  // The sorting-layer record has no key; the others carry theirs.
  const auto sorting = cli::json_lines(cli::run({cli::fixture("several_bad_sections")}).err_lines());
  // Index 0 is the reserved name, the first code expected for this fixture above.
  EXPECT_FALSE(sorting.at(0).contains("key"));
  EXPECT_EQ(sorting.at(0)["message"], "sorting_layers[0] name 'end' is a Luau reserved word");
  const auto world = cli::json_lines(cli::run({cli::fixture("world_3d_problems")}).err_lines());
  EXPECT_EQ(world.at(0)["key"], "world_3d.fov");
}

// The counterpart of the failing fixtures: with no JSON line allowed, none of the readers may
// complain about a correct section.
TEST(StartupCli, ValidSectionsPassEveryReader) {
  const auto r = cli::run(cli::with_no_scene({cli::fixture("valid_sections")}));
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  EXPECT_TRUE(cli::json_lines(r.err_lines()).empty()) << r.err;
}

// The post block's findings are warnings: printed as JSON lines with their
// severity, and the start-up goes on through the later readers.
TEST(StartupCli, PostSettingsWarningsDoNotStopTheStartUp) {
  const std::string project = cli::fixture("post_settings_warning");
  const auto r = cli::run(cli::with_no_scene({project}));
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  const auto lines = cli::json_lines(r.err_lines());
  // Exactly one line, and a guard for the indexing that follows.
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0]["code"], "project.rendering.unused");
  EXPECT_EQ(lines[0]["key"], "rendering.post.tonemap.knee");
  EXPECT_EQ(lines[0]["severity"], "warning");
  EXPECT_EQ(lines[0]["file"], std::filesystem::canonical(project).string() + "/project.json");
}

// Each run gives a valid project, so the option is the only reason to stop. The message quotes the
// value as it was typed.
TEST(StartupCli, RunOptionFailures) {
  const std::string hello = cli::example("hello");
  struct Case {
    std::vector<std::string> args;
    std::string last_line;
  };
  // A bad --save-dir fails even with a good one beside it, before or after, and a following option
  // such as --headless is not taken for its value. Numbers lie just outside their range (16.5 past
  // 16, 1001 past 1000), and words must match in case: "ON" and "Auto" are refused.
  const std::vector<Case> cases = {
      {{hello, "--save-dir", "a", "--save-dir"}, "--save-dir requires a directory (got no value)"},
      {{hello, "--save-dir=", "--save-dir", "b"}, "--save-dir requires a directory (got no value)"},
      {{hello, "--save-dir", "--headless"}, "--save-dir requires a directory (got --headless)"},
      {{hello, "--dump-typed-defs"}, "--dump-typed-defs requires an output path (got no value)"},
      {{hello, "--render-hdr", "ON"}, "--render-hdr: expected on or off, got 'ON'"},
      {{hello, "--render-exposure", "16.5"}, "--render-exposure: expected stops in [-16, 16], got '16.5'"},
      {{hello, "--render-tonemap=filmic"}, "--render-tonemap: expected clamp, knee, aces, agx or neutral, got 'filmic'"},
      {{hello, "--render-msaa-3d", "16x"}, "--render-msaa-3d: expected disabled, 2x, 4x or 8x, got '16x'"},
      {{hello, "--render-hdr-output", "Auto"}, "--render-hdr-output: expected off or auto, got 'Auto'"},
      {{hello, "--render-taa", "yes"}, "--render-taa: expected on or off, got 'yes'"},
      {{hello, "--render-screen-space-aa", "smaa"}, "--render-screen-space-aa: expected disabled or fxaa, got 'smaa'"},
      {{hello, "--max-fps", "1001"}, "--max-fps: expected 0 (unlimited) or an integer in [1, 1000], got '1001'"},
  };
  for (const Case& c : cases) {
    const auto r = cli::run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.last_line;
    ASSERT_FALSE(r.err_lines().empty());
    EXPECT_EQ(r.err_lines().back(), c.last_line);
  }
}

TEST(StartupCli, SaveDirChoiceIsLogged) {
  const std::string hello = cli::example("hello");
  // Given twice, in both spellings: the last one counts. The message is the same for the option
  // and the variable, so the quoted folder is what tells them apart.
  const auto two = cli::run(cli::with_no_scene({hello, "--save-dir", "first", "--save-dir=second"}));
  EXPECT_TRUE(cli::reached_application(two)) << two.err;
  EXPECT_TRUE(cli::has_line(two.err_lines(),
                            "[save] save dir override 'second' (--save-dir / TAVRIC_SAVE_DIR) replaces the OS pref path"));
  testkit::ProcessOptions env;
  env.env["TAVRIC_SAVE_DIR"] = "from-env";
  const auto from_env = cli::run(cli::with_no_scene({hello}), env);
  EXPECT_TRUE(cli::has_line(from_env.err_lines(),
                            "[save] save dir override 'from-env' (--save-dir / TAVRIC_SAVE_DIR) replaces the OS pref path"));
}

// The variables are tried with a good value, a bad one and an empty one, then every option with
// every value it accepts.
TEST(StartupCli, RenderEnvironmentOverrides) {
  const std::string hello = cli::example("hello");
  testkit::ProcessOptions on;
  on.env["TAVRIC_RENDER_HDR"] = "on";
  // The option says off while the variable says on; the line about the variable has to be logged
  // even so.
  const auto r = cli::run(cli::with_no_scene({hello, "--render-hdr", "off"}), on);
  EXPECT_TRUE(cli::reached_application(r)) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[render] TAVRIC_RENDER_HDR=on overrides project.json rendering.hdr"));
  testkit::ProcessOptions bad;
  bad.env["TAVRIC_RENDER_HDR_OUTPUT"] = "hdr10";
  // Needs no scene handling, as the bad value ends the run before the application.
  const auto b = cli::run({hello}, bad);
  EXPECT_EQ(b.exit_code, 1);
  EXPECT_EQ(b.err_lines().back(), "TAVRIC_RENDER_HDR_OUTPUT: expected off or auto, got 'hdr10'");
  testkit::ProcessOptions empty;
  // An empty value is not an error here, unlike "hdr10" above.
  empty.env["TAVRIC_RENDER_HDR"] = "";
  EXPECT_TRUE(cli::reached_application(cli::run(cli::with_no_scene({hello}), empty)));
  // Each override at each of its spellings gets through to the application:
  // run k gives every option its k-th spelling (the first of an option counts).
  const std::vector<std::pair<std::string, std::vector<std::string>>> spellings = {
      {"--render-hdr", {"on", "off"}},
      {"--render-hdr-output", {"off", "auto"}},
      {"--render-tonemap", {"clamp", "knee", "aces", "agx", "neutral"}},
      {"--render-exposure", {"-16", "16", "0.5"}},
      {"--render-msaa-3d", {"disabled", "2x", "4x", "8x"}},
      {"--render-taa", {"on", "off"}},
      {"--render-screen-space-aa", {"disabled", "fxaa"}}};
  const std::vector<std::string> hdr_env = {"on", "off"}, hdr_output_env = {"off", "auto"};
  // Five runs, as --render-tonemap has the longest list. This takes far fewer runs than one for
  // each spelling.
  for (size_t k = 0; k < 5; ++k) {
    std::vector<std::string> args = {hello};
    for (const auto& [option, values] : spellings) {
      // An option whose list is used up is left out. Run 2 passes aces, 0.5 and 4x; run 4 passes
      // only neutral.
      if (k < values.size()) args.insert(args.end(), {option, values[k]});
    }
    testkit::ProcessOptions env;
    // The two variables have two spellings each, so only runs 0 and 1 set them; in later runs the
    // indices would be out of range.
    if (k < 2) {
      env.env["TAVRIC_RENDER_HDR"] = hdr_env[k];
      env.env["TAVRIC_RENDER_HDR_OUTPUT"] = hdr_output_env[k];
    }
    const auto result = cli::run(cli::with_no_scene(args), env);
    EXPECT_TRUE(cli::reached_application(result)) << "run " << k << ": " << result.err;
    if (k < 2) {
      EXPECT_TRUE(cli::has_line(result.err_lines(), "[render] TAVRIC_RENDER_HDR_OUTPUT=" + hdr_output_env[k] +
                                                        " overrides project.json rendering.hdr_output"))
          << result.err;
    }
  }
}

TEST(StartupCli, ToolRunsReadProjectJsonFirst) {
  // A tool run still reads project.json first: a bad section fails with its diagnostics.
  const auto bad = cli::run({cli::fixture("world_3d_problems"), "--validate"});
  // Three codes, the same number the fixture gives in an ordinary start: --validate doesn't get
  // past the section readers.
  EXPECT_EQ(cli::codes(cli::json_lines(bad.err_lines())).size(), 3u);
}

}  // namespace

namespace {

// Exact last lines again, with standard output empty so that a caller waiting for JSON gets none.
TEST(StartupCli, CommandsOfUnbuiltSubsystemsSaySo) {
  struct Case {
    std::vector<std::string> args;
    std::string last_line;
  };
  const std::vector<Case> cases = {
      {{"--render-caps"}, "--render-caps currently requires --json"},
  };
  for (const Case& c : cases) {
    const auto r = cli::run(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.last_line;
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err_lines().empty());
    EXPECT_EQ(r.err_lines().back(), c.last_line);
  }
  // The UI commands need the project root, found after the catalogue dumps.
  EXPECT_EQ(cli::run({"--validate-ui"}).err_lines().back().rfind("[boot] project_root_missing: ", 0), 0u);
}

}  // namespace

// A value nested 100,000 levels deep used to overflow the stack while it was
// printed or copied; it is now the file's parse error and the process ends
// with its diagnostics.
TEST(StartupCli, DeeplyNestedJsonIsTheFilesParseError) {
  // The brackets balance, so the text is valid JSON and only its depth can be the reason for
  // refusing it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  {
    cli::ProjectCopy project(cli::example("hello"));
    // First the manifest: the nesting sits in an ordinary section, where parsing meets it before
    // any reader looks at the value.
    project.write("project.json", "{\"main_scene\": \"scenes/main.json\", \"display\": " + deep + "}");
    const auto r = cli::run({project.root()});
    // A stack overflow would end the process by a signal, so 0 here is the point of the test. The
    // output is cut in the message because it might hold the whole nested value.
    EXPECT_EQ(r.term_signal, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = cli::json_lines(r.err_lines());
    // Only this one code: no reader may go on with a manifest that failed to parse.
    ASSERT_EQ(cli::codes(lines), std::vector<std::string>{"project.manifest.invalid_json"}) << r.err.substr(0, 2000);
    EXPECT_NE(lines[0]["error"].get<std::string>().find("nesting deeper than 256 levels"), std::string::npos);
  }
  {
    cli::ProjectCopy project(cli::example("hello"));
    // Then a scene file, reached through --validate, where the same depth limit must hold.
    project.write("scenes/main.json", "{\"root\": {\"type\": \"Node2D\", \"name\": \"Root\", \"deep\": " + deep + "}}");
    const auto r = cli::run({"--project", project.root(), "--validate"});
    EXPECT_EQ(r.term_signal, 0) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("nesting deeper than 256 levels"), std::string::npos) << r.err.substr(0, 2000);
  }
}

// A value of any size in a project file reaches its diagnostic cut to a few
// hundred characters, and the run goes on as for any other bad value.
TEST(StartupCli, HugeValuesAreCutInTheirDiagnostics) {
  // A million characters, far beyond the line limits below, so a value passed on uncut can't slip
  // through.
  const std::string huge(1000000, 'x');
  struct Case {
    const char* name;
    std::string project_json;
    const char* code;
  };
  // The first text ends inside the string, without a quote or brace, and fails in the parser. The
  // second parses, but gives a string as world_3d. Its code is null, which skips the check for a
  // code.
  const Case cases[] = {
      {"an unclosed string", "{\"main_scene\": \"scenes/main.json\", \"display\": \"" + huge,
       "project.manifest.invalid_json"},
      {"a huge value of the wrong type", "{\"main_scene\": \"scenes/main.json\", \"world_3d\": \"" + huge + "\"}",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cli::ProjectCopy project(cli::example("hello"));
    project.write("project.json", c.project_json);
    const auto r = cli::run({"--project", project.root(), "--validate"});
    EXPECT_EQ(r.term_signal, 0);
    // The limits count the whole line, with the path, the advice and the rest around the shortened
    // value. Standard output gets more room, 4000 against 2000.
    for (const std::string& line : r.err_lines()) EXPECT_LT(line.size(), 2000u) << line.substr(0, 300);
    for (const std::string& line : r.out_lines()) EXPECT_LT(line.size(), 4000u) << line.substr(0, 300);
    // The cut has to be marked by an ellipsis and the start of a count. "(100" fits a size of a
    // million or slightly more, such as 1000000. Either stream may carry it.
    EXPECT_NE((r.out + r.err).find("... (100"), std::string::npos) << r.err.substr(0, 2000);
    if (c.code != nullptr) {
      EXPECT_NE(r.err.find(c.code), std::string::npos) << r.err.substr(0, 2000);
    }
  }
}

// A parse error quotes the bytes it stopped at; a byte that is not UTF-8 (a
// Latin-1 file, a damaged one) used to reach the diagnostic raw, so the line
// was no longer JSON and tools reading the output lost it. Such bytes are now
// U+FFFD and the line parses.
TEST(StartupCli, StrayBytesKeepDiagnosticLinesJson) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    std::vector<std::string> args;
    const char* code;
  };
  // The first stray byte stands outside any string, the second inside one, where a lone 0xE9 is é
  // in Latin-1 but broken UTF-8. Both must end as parse errors, so the number reader never sees
  // "caf". A hex escape takes in every hex digit after it, so it must be followed by something
  // else, here a brace or a quote.
  const Case cases[] = {
      {"project.json parse error", "project.json", "{\"main_scene\": \"scenes/main.json\",\n  \"display\": \xb7}",
       {}, "project.manifest.invalid_json"},
      {"a Latin-1 string in project.json", "project.json",
       "{\"main_scene\": \"scenes/main.json\", \"world_3d\": {\"pixels_per_unit\": \"caf\xe9\"}}", {"--validate"},
       "project.manifest.invalid_json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cli::ProjectCopy project(cli::example("hello"));
    project.write(c.file, c.text);
    std::vector<std::string> args = {"--project", project.root()};
    // The case's own arguments follow the project; the first case has none and is an ordinary
    // start.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cli::run(args);
    EXPECT_EQ(r.term_signal, 0) << r.err.substr(0, 2000);
    int json_lines = 0;
    for (const std::string& line : r.err_lines()) {
      // A line that opens with a brace is meant to be JSON, so it has to parse. Plain lines such
      // as the boot error are passed over.
      if (line.empty() || line[0] != '{') continue;
      ++json_lines;
      EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 400);
    }
    // Without this the test would pass when no diagnostic was printed at all, as the loop would
    // have checked nothing.
    EXPECT_GT(json_lines, 0) << r.err.substr(0, 2000);
    if (c.code != nullptr) {
      EXPECT_NE(r.err.find(c.code), std::string::npos) << r.err.substr(0, 2000);
    }
  }
}

// The save fixture check: PASS/FAIL lines, the summary and the exit status.
#include "save/save_fixture_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fixture_migrators.h"

using savetest::FixtureScriptLayer;

namespace {

// What a caller of the check would see: the exit status and the whole printed text.
struct CheckRun {
  int status;
  std::string out;
};

// Builds a new script layer for each run, so migrators loaded by one run are unknown to the next.
// The check prints to the stream it is given, which is how the text is caught here.
CheckRun run_check(const std::string& root) {
  FixtureScriptLayer layer;
  std::ostringstream out;
  const int status = game::save::run_save_fixture_check(root, &layer, out);
  return {status, out.str()};
}

}  // namespace

TEST(SaveFixtureCheck, FixtureProjectPassesWithMigratorsAndDefaults) {
  const CheckRun r = run_check(savetest::fixture_project());
  EXPECT_EQ(r.status, 0);
  // Comparing the full text also fixes the order of the lines. The player files take two steps,
  // one step and none; the v3 file runs no migrator but is still compared with its expected
  // result.
  EXPECT_EQ(r.out,
            "PASS tests/save_fixtures/player_v1.json (player v1 -> v3)\n"
            "PASS tests/save_fixtures/player_v2.json (player v2 -> v3)\n"
            "PASS tests/save_fixtures/player_v3.json (player v3 -> v3)\n"
            "PASS tests/save_fixtures/settings_v1.json (settings v1 -> v1)\n"
            "save-check-fixtures: 4 case(s), 0 failure(s)\n");
}

TEST(SaveFixtureCheck, EachFaultyFixtureGetsItsLineAndTheRunFails) {
  testkit::TempDir dir;
  // Works on a copy, so the faulty files never reach the shared project. The four good fixtures
  // come along and count in the summary.
  savetest::copy_fixture_project(dir);
  struct Case {
    const char* file;
    const char* content;
    const char* line;
  };
  // A field that is left out reads as empty or zero: without "section" the name is '', and without
  // "from_version" it is 0, below the lowest version 1. In the last row the input {"coins":1}
  // gains level 1 and an empty name from the defaults, so it differs from an expected value that
  // lists coins alone.
  const std::vector<Case> cases = {
      {"a_bad.json", "{nope", "FAIL tests/save_fixtures/a_bad.json: invalid JSON"},
      {"a_array.json", "[1]", "FAIL tests/save_fixtures/a_array.json: invalid JSON"},
      {"b_unknown.json", R"({"section":"ghost","from_version":1,"input":{},"expected":{}})",
       "FAIL tests/save_fixtures/b_unknown.json: unknown section 'ghost' (use an "
       "x-save-section.name)"},
      {"b_nosection.json", R"({"from_version":1,"input":{},"expected":{}})",
       "FAIL tests/save_fixtures/b_nosection.json: unknown section '' (use an "
       "x-save-section.name)"},
      {"c_fields.json", R"({"section":"player","from_version":1,"input":[]})",
       "FAIL tests/save_fixtures/c_fields.json: must have object fields 'input' and 'expected'"},
      {"d_range.json", R"({"section":"player","input":{},"expected":{}})",
       "FAIL tests/save_fixtures/d_range.json: from_version 0 out of range [1, 3]"},
      {"d_high.json", R"({"section":"settings","from_version":2,"input":{},"expected":{}})",
       "FAIL tests/save_fixtures/d_high.json: from_version 2 out of range [1, 1]"},
      {"d_type.json", R"({"section":"player","from_version":"1","input":{},"expected":{}})",
       "FAIL tests/save_fixtures/d_type.json: 'from_version' must be an integer"},
      {"e_mismatch.json",
       R"({"section":"player","from_version":3,"input":{"coins":1},"expected":{"coins":1}})",
       "FAIL tests/save_fixtures/e_mismatch.json: result != expected\n"
       "  got:      {\"coins\":1,\"level\":1,\"name\":\"\"}\n"
       "  expected: {\"coins\":1}"},
  };
  // All faulty files go into one folder for a single run, which shows that a bad fixture does not
  // end the check early.
  for (const Case& c : cases) dir.write(std::string("tests/save_fixtures/") + c.file, c.content);
  const CheckRun r = run_check(dir.path().string());
  EXPECT_EQ(r.status, 1);
  for (const Case& c : cases) {
    // The added line break makes the message end where the row ends, so extra text after it would
    // fail the test.
    EXPECT_NE(r.out.find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n---\n"
                                                                         << r.out;
  }
  // A good fixture still passes among the faulty ones, although the status of the run is 1.
  EXPECT_NE(r.out.find("PASS tests/save_fixtures/player_v1.json"), std::string::npos);
  // 9 faulty files and the 4 copied ones make 13 cases. The summary has to be the last thing
  // printed.
  EXPECT_TRUE(r.out.ends_with("save-check-fixtures: 13 case(s), 9 failure(s)\n")) << r.out;
}

TEST(SaveFixtureCheck, MissingStepAndRaisingMigrator) {
  testkit::TempDir dir;
  // Copied first: the manifest written next replaces the copied one, while the player scripts and
  // the fixtures stay in use.
  savetest::copy_fixture_project(dir);
  // Section "player" goes to v4 without a 3 → 4 step; a settings migrator raises.
  dir.write("generated/save_manifest.json", R"({
    "schema_manifest_hash": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
    "sections": [{"name": "player", "index": 0, "version": 4},
                 {"name": "settings", "index": 1, "version": 2}],
    "migrators": [
      {"name": "player", "index": 0, "from_version": 1, "path": "scripts/save_migrators/player_v1_to_v2.luau"},
      {"name": "player", "index": 0, "from_version": 2, "path": "scripts/save_migrators/player_v2_to_v3.luau"},
      {"name": "settings", "index": 1, "from_version": 1, "path": "scripts/save_migrators/raises.luau"}]})");
  dir.write("scripts/save_migrators/raises.luau", "return function(old) error('boom') end\n");
  const CheckRun r = run_check(dir.path().string());
  EXPECT_EQ(r.status, 1);
  // The steps 1 → 2 and 2 → 3 are registered, so the chain from v1 breaks at v3. The message names
  // that gap, not the version of the fixture.
  EXPECT_NE(r.out.find("FAIL tests/save_fixtures/player_v1.json: chain_missing: migration step v3 "
                       "-> v4 is not registered (hint: add "
                       "scripts/save_migrators/<section>_v3_to_v4.luau and re-run codegen "
                       "(gen_save_data.py))\n"),
            std::string::npos)
      << r.out;
  // An error raised inside a script becomes a FAIL line for that fixture and does not escape from
  // the check. The hint names v2, the version the failed step should have produced.
  EXPECT_NE(r.out.find("FAIL tests/save_fixtures/settings_v1.json: migrator_failed: raises.luau:2: "
                       "boom (hint: fix the migrator (must return the full v2 table); original "
                       "save files are untouched)\n"),
            std::string::npos)
      << r.out;
}

TEST(SaveFixtureCheck, NothingToCheckAndManifestProblems) {
  // setup fills an empty folder, and out is the complete output, not a part of it.
  struct Case {
    const char* name;
    std::function<void(testkit::TempDir&)> setup;
    int status;
    std::string out;  // "{root}" stands for the project root
  };
  const std::string hash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  // Two outcomes are kept apart: having nothing to check gives status 0, even when fixtures lie
  // there without a manifest, whereas a manifest that cannot be used gives status 1 before any
  // fixture is looked at.
  const std::vector<Case> cases = {
      {"no manifest, fixtures exist",
       [](testkit::TempDir& d) { d.write("tests/save_fixtures/x.json", "{}"); }, 0,
       "save-check-fixtures: no generated/save_manifest.json — nothing to check\n"},
      {"no fixture folder",
       [&](testkit::TempDir& d) { d.write("generated/save_manifest.json", R"({"sections":[]})"); },
       0, "save-check-fixtures: no tests/save_fixtures/ — nothing to check\n"},
      {"only a draft and a text file",
       [](testkit::TempDir& d) {
         // There is no schema_manifest_hash here. The check does without it, while save_init
         // refuses such a manifest.
         d.write("generated/save_manifest.json", R"({"sections":[]})");
         // None of these three is a case: a leading underscore, another extension and a subfolder
         // each keep a file out. An "{}" that was picked up would name no section and count as a
         // failure.
         d.write("tests/save_fixtures/_draft.json", "{}");
         d.write("tests/save_fixtures/notes.txt", "x");
         d.write("tests/save_fixtures/sub/deep.json", "{}");
       },
       0, "save-check-fixtures: 0 case(s), 0 failure(s)\n"},
      {"manifest not JSON",
       [](testkit::TempDir& d) { d.write("generated/save_manifest.json", "{"); }, 1,
       "FAIL: {root}generated/save_manifest.json is not valid JSON (re-run gen_save_data.py)\n"},
      {"invalid migrator entry",
       [](testkit::TempDir& d) {
         d.write(
             "generated/save_manifest.json",
             R"({"sections":[],"migrators":[{"name":"p","index":0,"from_version":0,"path":"x"}]})");
       },
       1, "FAIL: save_manifest.migrators[]: invalid entry (re-run gen_save_data.py)\n"},
      {"migrator that does not compile",
       [](testkit::TempDir& d) {
         // The script ends in the middle of a function, so it is found and read but does not
         // compile. The message starts with the path from the manifest.
         d.write(
             "generated/save_manifest.json",
             R"({"sections":[],"migrators":[{"name":"p","index":0,"from_version":1,"path":"m/bad.luau"}]})");
         d.write("m/bad.luau", "return function(");
       },
       1, "FAIL: migrator load: m/bad.luau: compile failed: bad.luau:1: syntax error\n"},
      {"duplicate migrators",
       [](testkit::TempDir& d) {
         // Two entries clash when section index and from_version are both the same, here 0 and 1.
         d.write(
             "generated/save_manifest.json",
             R"({"sections":[],"migrators":[{"name":"p","index":0,"from_version":1,"path":"m/p_v1_to_v2.luau"},
                                                {"name":"p","index":0,"from_version":1,"path":"m/p_v1_to_v2.luau"}]})");
         // The script has to be there, or loading it would fail before the duplicate is noticed.
         d.write("m/p_v1_to_v2.luau", "");
       },
       1, "FAIL: MigrationRunner: duplicate migrator for section 0 from_version 1\n"},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir;
    c.setup(dir);
    // Ends in a slash because the expected text has "{root}" directly before "generated/".
    const std::string root = dir.path().string() + "/";
    const CheckRun r = run_check(dir.path().string());
    std::string want = c.out;
    // 6 is the length of "{root}". One replacement is enough, as no row uses it twice; rows
    // without it are compared as they stand.
    if (auto at = want.find("{root}"); at != std::string::npos) want.replace(at, 6, root);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, want) << c.name;
  }
}

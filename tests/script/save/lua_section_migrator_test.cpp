// Migrator scripts: loading failures, what a migrator function may return,
// the Luau stack after a failure, and the fixture check running the .luau
// migrators of the save fixture project.
#include "script/save/lua_section_migrator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "save/save_fixture_check.h"
#include "script/host/script_vm.h"
#include "script/save/lua_save_script_layer.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using game::save::MigratorEntry;

// Both helpers copy by iterator range, so the length comes from the container and a zero byte
// inside a payload does not cut it short.
std::string payload(const game::save::Bytes& b) { return {b.begin(), b.end()}; }
game::save::Bytes bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gives each test its own VM and temp directory. load() writes scripts into that directory and
// runs the real loader on them; migrate() builds on load() and runs the single migrator it gets
// back.
class LuaMigrators : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vm_.initialize()); }
  lua_State* L() const { return vm_.state(); }
  // The position in `files` sets the version step: the first script migrates player from version
  // 1, the second from version 2, and so on. The loader's result and its error text go back
  // unchecked, so a test can look at failures.
  std::vector<std::unique_ptr<game::save::ISectionMigrator>> load(const std::vector<std::pair<std::string, std::string>>& files,
                                                                 std::string& error) {
    std::vector<MigratorEntry> entries;
    int from = 1;
    for (const auto& [path, source] : files) {
      // An empty source writes no file, but its entry is still listed below; that is how a case
      // asks for a missing script.
      if (!source.empty()) dir_.write(path, source);
      entries.push_back({"player", 0, from++, path});
    }
    return game::script_save::load_lua_section_migrator(L(), dir_.path().string(), entries, error,
                                                        game::save::plain_file_reader());
  }
  // One migrator from `body` (a whole script); throws what Migrate throws.
  std::string migrate(const std::string& body, const std::string& input) {
    std::string error;
    auto migrators = load({{"m.luau", body}}, error);
    EXPECT_EQ(error, "");
    // EXPECT_EQ does not stop the function, so a failed load still gets here; without this return
    // the next lines would index an empty vector.
    if (migrators.empty()) return "<not loaded>";
    game::save::Bytes out;
    migrators[0]->Migrate(bytes(input), out);
    return payload(out);
  }
  testkit::TempDir dir_;
  game::ScriptVM vm_;
};

TEST_F(LuaMigrators, LoadingStopsAtTheFirstBadScriptWithItsReason) {
  struct Case {
    const char* source;  // empty: the file does not exist
    const char* error;
  };
  const Case cases[] = {
      {"", "bad.luau: cannot read migrator file"},
      {"return function(", "bad.luau: compile failed: bad.luau:1:"},
      {"error('at load', 0)", "bad.luau: chunk errored: at load"},
      {"error({})", "bad.luau: chunk errored: (no message)"},
      {"return {}", "bad.luau: migrator must `return function(old) ... end`"},
  };
  // The good script comes first in each round, so one migrator has already loaded when the bad one
  // fails. The empty result then shows that a failed load hands back no partial list, and the
  // stack height shows that the first function was not left behind.
  for (const Case& c : cases) {
    // The old text proves that the loader overwrites the error instead of leaving or extending
    // what it was given.
    std::string error = "stale";
    const int top = lua_gettop(L());
    auto migrators = load({{"good.luau", "return function(old) return old end"}, {"bad.luau", c.source}}, error);
    EXPECT_TRUE(migrators.empty()) << c.error;
    // rfind with position 0 matches just at the start, so this is a prefix test. It leaves the
    // wording after "bad.luau:1:" to the Luau compiler.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(lua_gettop(L()), top);
    // Clears the path for the next round. For the missing-file case there is nothing to delete,
    // and fs::remove then returns false without throwing.
    fs::remove(dir_.path() / "bad.luau");
  }
  // With no entries an empty result is a success, so the error is what tells it from a failed
  // load: it must be reset to "".
  std::string error = "stale";
  EXPECT_TRUE(game::script_save::load_lua_section_migrator(L(), dir_.path().string(), {}, error,
                                                           game::save::plain_file_reader())
                  .empty());
  EXPECT_EQ(error, "");
}

TEST_F(LuaMigrators, ResultsAndFailuresOfAMigratorFunction) {
  // Assigning nil removes gold, so the key is gone from the output instead of being null. The
  // untouched array keeps its shape, with 1 still written as an integer next to 2.5.
  EXPECT_EQ(migrate("return function(old) old.coins = old.gold old.gold = nil return old end", R"({"gold":5,"xs":[1,2.5]})"),
            R"({"coins":5,"xs":[1,2.5]})");
  // An empty table counts as an empty object, unlike {1, 2} below, which is refused as an array.
  EXPECT_EQ(migrate("return function(old) return {} end", R"({"a":1})"), "{}");
  // Keys 2 and 5 are no run from 1, so the table becomes an object with the keys as strings. n is
  // 3 because the JSON array arrives as a sequence that # can measure.
  EXPECT_EQ(migrate("return function(old) return {[2] = 'b', [5] = 'e', n = #old.seq} end", R"({"seq":[7,8,9]})"),
            R"({"2":"b","5":"e","n":3})");
  struct Case {
    const char* body;
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"return function(old) end", "{}", "migrator must return a table"},
      {"return function(old) return {1, 2} end", "{}", "migrator returned an array; sections must be objects"},
      {"return function(old) error('boom', 0) end", "{}", "boom"},
      {"return function(old) error({}) end", "{}", "(non-string error)"},
      {"return function(old) error('', 0) end", "{}", ""},
      {"return function(old) local t = {} t.t = t return t end", "{}", "contains itself"},
      {"return function(old) return old end", "[1]", "section payload is not a JSON object"},
  };
  for (const Case& c : cases) {
    // Taken before the script is loaded, so the comparison after the catch covers loading, the
    // call and the error path together.
    const int top = lua_gettop(L());
    try {
      migrate(c.body, c.input);
      // Reached when migrate() returns normally, which would mean that the bad migrator was
      // accepted.
      ADD_FAILURE() << c.body;
    } catch (const std::exception& e) {
      // A substring test, because the message may carry more text around the reason. For the case
      // with the empty message it holds for whatever text arrives, so that case comes down to the
      // throw itself.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(lua_gettop(L()), top);
  }
  // Zero bytes are not even a JSON document, unlike "[1]" above, which parses but has the wrong
  // type. The exception type is left open here.
  EXPECT_ANY_THROW(migrate("return function(old) return old end", ""));
}

TEST(LuaMigratorFixtureCheck, TheFixtureProjectRunsItsLuauMigrators) {
  game::ScriptVM vm;
  ASSERT_TRUE(vm.initialize());
  game::script_save::LuaSaveScriptLayer layer(vm.state(), game::save::plain_file_reader());
  std::ostringstream out;
  const int status =
      game::save::run_save_fixture_check(std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/save_project", &layer, out);
  EXPECT_EQ(status, 0);
  // The whole report is compared, so the order of the cases counts too. The player files take two
  // steps, one step and none to reach version 3; settings is already current at version 1.
  EXPECT_EQ(out.str(),
            "PASS tests/save_fixtures/player_v1.json (player v1 -> v3)\n"
            "PASS tests/save_fixtures/player_v2.json (player v2 -> v3)\n"
            "PASS tests/save_fixtures/player_v3.json (player v3 -> v3)\n"
            "PASS tests/save_fixtures/settings_v1.json (settings v1 -> v1)\n"
            "save-check-fixtures: 4 case(s), 0 failure(s)\n");
}

TEST(LuaMigratorFixtureCheck, ARaisingOrBrokenMigratorFailsTheRun) {
  testkit::TempDir dir;
  // Works on a copy, because the manifest and a script are rewritten below and the fixture in the
  // source tree has to stay as it is.
  fs::copy(std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/save_project", dir.path(), fs::copy_options::recursive);
  // Raises settings to version 2 and gives it a migrator from version 1. The settings_v1 case,
  // which needed no step in the test above, now has to run raises.luau, while the player chain
  // stays at version 3.
  dir.write("generated/save_manifest.json", R"({
    "schema_manifest_hash": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
    "sections": [{"name": "player", "index": 0, "version": 3}, {"name": "settings", "index": 1, "version": 2}],
    "migrators": [
      {"name": "player", "index": 0, "from_version": 1, "path": "scripts/save_migrators/player_v1_to_v2.luau"},
      {"name": "player", "index": 0, "from_version": 2, "path": "scripts/save_migrators/player_v2_to_v3.luau"},
      {"name": "settings", "index": 1, "from_version": 1, "path": "scripts/save_migrators/raises.luau"}]})");
  // error() is on the second line of the script, which is where the ":2:" in the expected message
  // comes from.
  dir.write("scripts/save_migrators/raises.luau", "return function(old)\n\terror('boom')\nend\n");
  game::ScriptVM vm;
  ASSERT_TRUE(vm.initialize());
  game::script_save::LuaSaveScriptLayer layer(vm.state(), game::save::plain_file_reader());
  {
    std::ostringstream out;
    // A raising migrator fails its own case and the run's status, but the other cases still run:
    // the summary counts 4 cases and 1 failure.
    EXPECT_EQ(game::save::run_save_fixture_check(dir.path().string(), &layer, out), 1);
    EXPECT_NE(out.str().find("PASS tests/save_fixtures/player_v1.json (player v1 -> v3)\n"), std::string::npos);
    EXPECT_NE(out.str().find("FAIL tests/save_fixtures/settings_v1.json: migrator_failed: "
                             "scripts/save_migrators/raises.luau:2: boom (hint: "),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("save-check-fixtures: 4 case(s), 1 failure(s)\n"), std::string::npos) << out.str();
  }
  // The parameter list is never closed, so this script fails to compile instead of raising when
  // called. The same layer is used again, which also shows that a new run picks up the changed
  // file.
  dir.write("scripts/save_migrators/raises.luau", "return function(old\n");
  std::ostringstream out;
  EXPECT_EQ(game::save::run_save_fixture_check(dir.path().string(), &layer, out), 1);
  // The report has to begin with this line: a script that does not load stops the run before a
  // case prints its PASS.
  EXPECT_EQ(out.str().rfind("FAIL: migrator load: scripts/save_migrators/raises.luau: compile failed: "
                            "scripts/save_migrators/raises.luau:",
                            0),
            0u)
      << out.str();
}

}  // namespace

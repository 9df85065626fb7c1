// A fixture game across runs: its script loads the save, changes sections
// and saves; the next run reads the change back; a run that quits before
// Save.load leaves the files exactly as they were.
#include <filesystem>

#include "save_script_harness.h"

namespace savescript_test {
namespace {

namespace fs = std::filesystem;

// A missing file gets a marker text, so one string comparison covers both content and existence,
// and a test can assert that a file was there to begin with.
std::string file_bytes(const fs::path& p) { return fs::exists(p) ? testkit::read_file(p) : std::string("<none>"); }

// Each run sits in its own block, so it is destroyed before the next one opens the same save
// directory. The values can then pass from run to run through the files alone. Coins go 0, 10, 20,
// so the second run added to what it had loaded.
TEST(SaveGameRun, SecondRunReadsTheFirstRunsChangesBack) {
  testkit::TempDir saves;
  const std::string project = source_fixture("save_script_game");
  {
    GameRun run(project, saves.path().string());
    run.run_script("scripts/game.luau");
    // On a new save the name is empty, hence the two tabs in a row, and the volume is the starting
    // 0.8. The next run sees 10, Ada and 0.25, the values this one saved.
    EXPECT_EQ(run.printed(), (std::vector<std::string>{"loaded\tnew_user\t0\t\t0.8", "saved\ttrue"}));
    // The save at exit is allowed because the script has called Save.load; compare the run that
    // quits early in the next test.
    EXPECT_TRUE(run.exit_save());
  }
  ASSERT_TRUE(fs::exists(saves.path() / "slot1.save"));
  {
    GameRun run(project, saves.path().string());
    run.run_script("scripts/game.luau");
    EXPECT_EQ(run.printed(), (std::vector<std::string>{"loaded\tsuccess\t10\tAda\t0.25", "saved\ttrue"}));
  }
  {
    GameRun run(project, saves.path().string());
    run.run_script("scripts/game.luau");
    EXPECT_EQ(run.printed().at(0), "loaded\tsuccess\t20\tAda\t0.25");
  }
}

TEST(SaveGameRun, QuittingBeforeLoadLeavesTheFilesByteForByte) {
  testkit::TempDir saves;
  const std::string project = source_fixture("save_script_game");
  {
    // The script saves once and exit_save writes a second time. The second write turns the first
    // file into the backup, so there are two files to compare later.
    GameRun run(project, saves.path().string());
    run.run_script("scripts/game.luau");
    ASSERT_TRUE(run.exit_save());  // second write: a backup exists too
  }
  const fs::path save = saves.path() / "slot1.save";
  const fs::path bak = saves.path() / "slot1.save.bak";
  // Read after the first run has ended, so no later write of that run can change the files behind
  // these copies.
  const std::string save_before = file_bytes(save);
  const std::string bak_before = file_bytes(bak);
  // Without these two checks the comparisons at the end would also hold for files that never
  // existed.
  ASSERT_NE(save_before, "<none>");
  ASSERT_NE(bak_before, "<none>");
  {
    GameRun run(project, saves.path().string());
    run.run_script("scripts/early_quit.luau");
    // Save.save finds a dirty section and is refused like force_save.
    EXPECT_EQ(run.printed(), (std::vector<std::string>{"saved\tfalse\tfalse"}));
    // The exit path is refused for the same reason as the script's own calls: this run never
    // loaded, so its sections do not hold what is on disk.
    EXPECT_FALSE(run.exit_save());
    EXPECT_TRUE(run.log().contains("save refused"));
  }
  EXPECT_EQ(file_bytes(save), save_before);
  EXPECT_EQ(file_bytes(bak), bak_before);
  // The refusal must not leave a half-done write behind either.
  EXPECT_FALSE(fs::exists(saves.path() / "slot1.save.tmp"));
  {
    // And the player's data is still there for the next run.
    GameRun run(project, saves.path().string());
    run.run_script("scripts/game.luau");
    EXPECT_EQ(run.printed().at(0), "loaded\tsuccess\t10\tAda\t0.25");
  }
}

// Makes an old save by running the game under a manifest that declares player as version 1, then
// puts the real manifest back and loads. The file is written by the save system itself, so its
// format and header are right without being built by hand.
TEST(SaveGameRun, AnOldSectionIsMigratedByTheScriptOnLoad) {
  testkit::TempDir saves;
  testkit::TempDir project_dir;
  const std::string fixture = source_fixture("save_script_game");
  fs::copy(fixture, project_dir.path(), fs::copy_options::recursive);
  const std::string project = fs::canonical(project_dir.path()).string() + "/";
  // Write a save whose player section is v1 ({"gold": 7}) with a v1 manifest.
  std::string manifest = testkit::read_file(project_dir.path() / "generated/save_manifest.json");
  // The match is on text, so it depends on the exact spacing in the fixture's manifest. Index 0 is
  // the player section; settings is not touched.
  const std::string v2 = "\"index\": 0, \"version\": 2";
  // Checked first because std::string::replace throws out_of_range when it is given npos as its
  // position.
  ASSERT_NE(manifest.find(v2), std::string::npos);
  std::string v1_manifest = manifest;
  v1_manifest.replace(v1_manifest.find(v2), v2.size(), "\"index\": 0, \"version\": 1");
  project_dir.write("generated/save_manifest.json", v1_manifest);
  {
    GameRun run(project, saves.path().string());
    // Gives player the version 1 shape, with gold present and coins removed. force_save is
    // asserted inside the script, so a refused write fails the run here and not later as a
    // puzzling load result.
    ASSERT_TRUE(run.run("Save.load() Save.section.player.gold = 7 Save.section.player.coins = nil "
                        "assert(Save.force_save())"));
  }
  // From here on the project expects version 2 while the file still holds version 1, so the load
  // has exactly one step to run.
  project_dir.write("generated/save_manifest.json", manifest);
  {
    GameRun run(project, saves.path().string());
    ASSERT_TRUE(run.run(R"(
      print(Save.load(), Save.section.player.coins, Save.section.player.gold)
      local m = Save.last_load_migrations()
      print(#m, m[1].section, m[1].from_version, m[1].to_version)
    )"));
    // The 7 has moved from gold to coins, and the list of migrations holds one entry, from 1 to 2.
    EXPECT_EQ(run.printed(), (std::vector<std::string>{"success\t7\tnil", "1\tplayer\t1\t2"}));
  }
}

// Uses the same detour through a version 1 manifest, but then replaces the migrator with one that
// raises. The load must be rejected as a whole: sections in memory, file on disk and later saves
// are each checked.
TEST(SaveGameRun, AFailingMigratorRejectsTheLoadAndKeepsTheSectionsAndTheFile) {
  testkit::TempDir saves;
  testkit::TempDir project_dir;
  fs::copy(source_fixture("save_script_game"), project_dir.path(), fs::copy_options::recursive);
  const std::string project = fs::canonical(project_dir.path()).string() + "/";
  const std::string manifest = testkit::read_file(project_dir.path() / "generated/save_manifest.json");
  std::string v1_manifest = manifest;
  const std::string v2 = "\"index\": 0, \"version\": 2";
  v1_manifest.replace(v1_manifest.find(v2), v2.size(), "\"index\": 0, \"version\": 1");
  project_dir.write("generated/save_manifest.json", v1_manifest);
  {
    GameRun run(project, saves.path().string());
    ASSERT_TRUE(run.run("Save.load() Save.section.player.gold = 7 assert(Save.force_save())"));
  }
  // The state to keep: the file as the version 1 run left it, before the failing load comes near
  // it.
  const std::string before = testkit::read_file(saves.path() / "slot1.save");
  project_dir.write("generated/save_manifest.json", manifest);
  // Raises when gold is set, and the file holds 7, so the error comes from the real data in the
  // save.
  project_dir.write("scripts/save_migrators/player_v1_to_v2.luau",
                    "return function(old)\n\tif old.gold then error('gold is gone') end\n\treturn old\nend\n");
  {
    GameRun run(project, saves.path().string());
    // The volume is set before the load. Still reading 0.3 afterwards means that the failing
    // player section also kept settings from being replaced.
    ASSERT_TRUE(run.run(R"(
      Save.section.settings.volume = 0.3
      local top_marker = {}
      print(Save.load(), Save.section.settings.volume)
      local e = Save.last_load_error()
      print(e.code, e.section, e.section_index, e.from_version, e.to_version, e.script)
      print(string.find(e.message, 'gold is gone', 1, true) ~= nil)
      -- a second load runs the same way: nothing was left on the stack
      print(Save.load())
    )"));
    // The error names the section, its index, the version step and the script, so a game can
    // report which migrator failed without parsing the message.
    EXPECT_EQ(run.printed(), (std::vector<std::string>{
                                 "migration_error\t0.3",
                                 "migrator_failed\tplayer\t0\t1\t2\tscripts/save_migrators/player_v1_to_v2.luau",
                                 "true",
                                 "migration_error",
                             }));
    // A rejected load counts as no load for saving. Otherwise the exit save would write the
    // current sections over the file that could not be migrated.
    EXPECT_FALSE(run.exit_save());
  }
  EXPECT_EQ(testkit::read_file(saves.path() / "slot1.save"), before);
}

TEST(SaveGameRun, ABrokenSaveFileLoadsFromTheBackupAndSaysSo) {
  testkit::TempDir saves;
  const std::string project = source_fixture("save_script_game");
  {
    GameRun run(project, saves.path().string());
    // Two saves with different values: the first file, with coins = 1, becomes the backup when the
    // second is written. The value loaded later tells which of the two was used.
    ASSERT_TRUE(run.run("Save.load() Save.section.player.coins = 1 assert(Save.force_save()) "
                        "Save.section.player.coins = 2 assert(Save.force_save())"));
  }
  // The newest file loses its body; its backup holds the first save.
  const fs::path save = saves.path() / "slot1.save";
  std::string bytes = testkit::read_file(save);
  // Cutting the last five bytes leaves the start of the file intact, so the damage shows up as an
  // incomplete body and not as a missing file.
  bytes.resize(bytes.size() - 5);
  testkit::TempDir scratch;
  // overwrite_existing is needed because the save is already there; without it copy_file would
  // report an error.
  fs::copy_file(scratch.write("x", bytes), save, fs::copy_options::overwrite_existing);
  GameRun run(project, saves.path().string());
  // Arguments are evaluated from left to right, so Save.load has already run the callback when
  // `restored` is read.
  ASSERT_TRUE(run.run(R"(
    local restored = 0
    Save.on_backup_restored(function() restored += 1 end)
    print(Save.load(), restored, Save.section.player.coins)
  )"));
  // One callback and coins = 1: the value of the first save, not the 2 from the damaged file.
  EXPECT_EQ(run.printed(), (std::vector<std::string>{"restored_from_backup\t1\t1"}));
}

}  // namespace
}  // namespace savescript_test

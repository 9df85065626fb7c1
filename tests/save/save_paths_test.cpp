// Slot paths under an override folder or the user's preference folder.
#include "save/save_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "testkit/temp_dir.h"

using namespace game::save;

namespace {

// Leaves the slot at the default that SaveSettings gives it, which the tests below see as "player"
// in the file names.
SaveSettings named(std::string override_dir = "") {
  SaveSettings s;
  s.org_name = "Org";
  s.app_name = "App";
  s.save_dir_override = std::move(override_dir);
  return s;
}

// Turns a throw into its message so that a test can compare the whole text; a call that returns
// normally falls through to the last return.
std::string error_of(const SaveSettings& s) {
  try {
    resolve_paths(s);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(SavePaths, SiblingsOfTheSlotFile) {
  const SavePaths p = resolve_paths_under("saves/", "player");
  EXPECT_EQ(p.dir, "saves/");
  EXPECT_EQ(p.save, "saves/player.save");
  EXPECT_EQ(p.backup, "saves/player.save.bak");
  EXPECT_EQ(p.temp, "saves/player.save.tmp");
  EXPECT_EQ(p.deleted, "saves/player.save.deleted");
  EXPECT_EQ(p.before_import, "saves/player.save.before-import");
  EXPECT_EQ(resolve_paths_under("", "a").save, "a.save");
  // A folder without a closing separator gets "/", while one ending in a backslash, as below, is
  // taken as complete and gets nothing added.
  EXPECT_EQ(resolve_paths_under("d", "a").save, "d/a.save");
  EXPECT_EQ(resolve_paths_under("d\\", "a").save, "d\\a.save");
  EXPECT_THROW(resolve_paths_under("d", ""), std::invalid_argument);
}

TEST(SavePaths, OverrideFolderIsCreatedAndUsed) {
  testkit::TempDir dir;
  // Three nested levels, so resolve_paths has to create the parents as well as the last folder.
  const std::string deep = (dir.path() / "a/b/saves").string();
  const SavePaths p = resolve_paths(named(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_EQ(p.dir, deep + "/");
  EXPECT_EQ(p.save, deep + "/player.save");
  const std::string backslash = (dir.path() / "b").string() + "\\";
  EXPECT_EQ(resolve_paths(named(backslash)).save, backslash + "player.save");
}

TEST(SavePaths, Errors) {
  testkit::TempDir dir;
  const std::string file = dir.write("plain", "x").string();
  EXPECT_EQ(error_of(named(file)),
            "save::resolve_paths: save dir override '" + file + "' is not a usable directory");
  // A path below a plain file cannot be created. The system's own error text follows in
  // parentheses and varies, so only the start of the message is compared: rfind at position 0
  // returns 0 on a matching prefix.
  const std::string under_file = file + "/sub";
  const std::string msg = error_of(named(under_file));
  EXPECT_EQ(msg.rfind("save::resolve_paths: save dir override '" + under_file +
                          "' is not a usable directory (",
                      0),
            0u)
      << msg;
  // One cleared name is enough for a refusal, although org_name is still set.
  SaveSettings no_app = named();
  no_app.app_name.clear();
  EXPECT_EQ(error_of(no_app), "save::resolve_paths: org_name / app_name 必須");
  // Both names stay set here, so the check on them passes and the slot check is reached.
  SaveSettings no_slot = named();
  no_slot.slot.clear();
  EXPECT_EQ(error_of(no_slot), "save::resolve_paths: slot 必須");
}

TEST(SavePaths, PreferenceFolderWithoutOverride) {
  testkit::TempDir home;
  // Must come before resolve_paths, which takes the user's data folder from it; the 1 replaces a
  // value already in the environment.
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  const SavePaths p = resolve_paths(named());
  EXPECT_EQ(p.dir, home.path().string() + "/Org/App/");
  EXPECT_EQ(p.save, p.dir + "player.save");
  EXPECT_TRUE(std::filesystem::is_directory(p.dir));
}

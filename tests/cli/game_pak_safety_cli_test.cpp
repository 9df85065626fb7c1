// tools/game_pak.py against what a packing author can get wrong: an --out
// inside the project (the pack would overwrite the project's files, or pack
// itself into the next pack), an --out that cannot be written, and links that
// reach outside the project. Each is one JSON line and exit 1, with nothing
// under the project written and no temporary left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "assets/pack_reader.h"
#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kScript = fs::path(TAVRIC_SOURCE_DIR) / "tools/game_pak.py";
const fs::path kShaders = fs::path(TAVRIC_BINARY_DIR) / "shaders";

std::string text_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under `root` (links not followed) with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_symlink()) {
      out[fs::relative(e.path(), root).generic_string()] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      out[fs::relative(e.path(), root).generic_string()] = text_of(e.path());
    }
  }
  return out;
}

std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

testkit::ProcessResult pack_to(const std::string& project, const std::string& out) {
  return testkit::run_process("/usr/bin/python3", {kScript.string(), "--project", project, "--out", out,
                                                   "--engine-shaders", kShaders.string()});
}

TEST(GamePakSafety, AnOutputThatCannotBeThePackIsRefusedAndNothingIsWritten) {
  testkit::TempDir work;
  const fs::path project = work.path() / "game";
  fs::copy(fs::path(TAVRIC_SOURCE_DIR) / "docs/getting-started/2d", project, fs::copy_options::recursive);
  fs::create_directories(work.path() / "folder");
  const std::map<std::string, std::string> before = tree_of(project);
  const struct {
    std::string out;
    const char* code;
    const char* says;
  } cases[] = {
      {(project / "project.json").string(), "pak.out.inside_project", "inside the project"},
      {(project / "scenes/main.json").string(), "pak.out.inside_project", "inside the project"},
      {(project / "game2.pak").string(), "pak.out.inside_project", "inside the project"},
      {(project / "generated/new/game.pak").string(), "pak.out.inside_project", "inside the project"},
      {(work.path() / "folder").string(), "pak.out.invalid", "is a folder"},
      {(work.path() / "no-such/game.pak").string(), "pak.out.invalid", "does not exist"},
      {(work.path() / "bad\xff.pak").string(), "pak.out.invalid", "is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const auto r = pack_to(project.string(), c.out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<json> lines = cli::json_lines(r.err_lines());
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].value("code", ""), c.code) << r.err;
    EXPECT_NE(lines[0].value("message", "").find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(lines[0].value("fix", "").empty());
    EXPECT_EQ(tree_of(project), before);
    EXPECT_EQ(temporaries(work.path()), std::vector<std::string>{});
  }
  EXPECT_TRUE(fs::is_directory(work.path() / "folder"));
  EXPECT_TRUE(fs::is_empty(work.path() / "folder"));
}

// A write that fails part way (the file-size limit stands in for a full
// disk) says why, leaves the earlier pack whole and no temporary.
TEST(GamePakSafety, AFailedWriteKeepsTheOldPackAndLeavesNoTemporary) {
  testkit::TempDir work;
  const fs::path project = work.path() / "game";
  fs::copy(fs::path(TAVRIC_SOURCE_DIR) / "docs/getting-started/2d", project, fs::copy_options::recursive);
  const fs::path out = work.path() / "ship/game.pak";
  fs::create_directories(out.parent_path());
  ASSERT_EQ(pack_to(project.string(), out.string()).exit_code, 0);
  const std::string old = text_of(out);
  // 64 blocks of 512 bytes: much less than the pack, more than nothing.
  const auto r = testkit::run_process(
      "/bin/bash", {"-c", "trap '' XFSZ; ulimit -f 64; exec /usr/bin/python3 \"$@\"", "pak", kScript.string(),
                    "--project", project.string(), "--out", out.string(), "--engine-shaders", kShaders.string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::vector<json> lines = cli::lines_with(r.err_lines(), "pak.write.failed");
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_NE(lines[0].value("message", "").find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(text_of(out), old);
  EXPECT_EQ(temporaries(work.path()), std::vector<std::string>{});
}

// The pack is read by whoever starts the game: it gets the mode of a newly
// created file (0666 less the umask), not its temporary's 0600, also when it
// replaces an older pack of another mode.
TEST(GamePakSafety, ThePackHasTheModeOfANewFile) {
  testkit::TempDir work;
  const fs::path project = work.path() / "game";
  fs::copy(fs::path(TAVRIC_SOURCE_DIR) / "docs/getting-started/2d", project, fs::copy_options::recursive);
  const fs::path out = work.path() / "ship/game.pak";
  fs::create_directories(out.parent_path());
  const auto pack_under = [&](const char* umask) {
    return testkit::run_process("/bin/bash", {"-c", std::string("umask ") + umask + "; exec /usr/bin/python3 \"$@\"",
                                              "pak", kScript.string(), "--project", project.string(), "--out",
                                              out.string(), "--engine-shaders", kShaders.string()});
  };
  const auto mode = [&] { return fs::status(out).permissions() & fs::perms::mask; };
  using P = fs::perms;
  const P rw_all = P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read | P::others_write;
  struct Case {
    const char* umask;
    P before;  // the mode of the pack it replaces (none: a new pack)
    P expected;
  };
  const Case cases[] = {
      {"022", P::none, rw_all & ~(P::group_write | P::others_write)},
      {"027", P::owner_read | P::owner_write, rw_all & ~(P::group_write | P::others_read | P::others_write)},
      {"002", P::owner_read | P::owner_write | P::owner_exec | P::others_exec, rw_all & ~P::others_write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    if (c.before == P::none) {
      fs::remove(out);
    } else {
      fs::permissions(out, c.before);
    }
    const auto r = pack_under(c.umask);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(static_cast<int>(mode()), static_cast<int>(c.expected));
    EXPECT_TRUE(game::GamePak().open(out.string())) << "the pack reads back";
  }
  EXPECT_EQ(temporaries(work.path()), std::vector<std::string>{});
}

// A link goes in only when it names a file of the project; one that leaves
// the project, a linked folder and a dangling link are each left out with a
// warning that names them, and the pack carries none of their bytes.
TEST(GamePakSafety, LinksThatLeaveTheProjectAreLeftOutWithAWarning) {
  testkit::TempDir work;
  const fs::path project = work.path() / "game";
  fs::copy(fs::path(TAVRIC_SOURCE_DIR) / "docs/getting-started/2d", project, fs::copy_options::recursive);
  fs::create_directories(work.path() / "outside/sub");
  std::ofstream(work.path() / "outside/secret.txt") << "not for shipping";
  std::ofstream(work.path() / "outside/sub/more.txt") << "nor this";
  fs::create_symlink("../../outside/secret.txt", project / "scripts/link.txt");
  fs::create_symlink("/etc/hostname", project / "abs_link");
  fs::create_symlink("../outside/sub", project / "linked_dir");
  fs::create_symlink("missing.png", project / "dangling.png");
  fs::create_symlink("player.luau", project / "scripts/alias.luau");
  const fs::path out = work.path() / "game.pak";
  const auto r = pack_to(project.string(), out.string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> warned;
  for (const json& line : cli::lines_with(r.err_lines(), "pak.link.skipped")) {
    warned[line.value("path", "")] = line.value("message", "");
  }
  EXPECT_EQ(warned.size(), 4u) << r.err;
  EXPECT_NE(warned["scripts/link.txt"].find("outside the project"), std::string::npos);
  EXPECT_NE(warned["abs_link"].find("outside the project"), std::string::npos);
  EXPECT_NE(warned["linked_dir"].find("link to a folder"), std::string::npos);
  EXPECT_NE(warned["dangling.png"].find("link to nothing"), std::string::npos);
  game::GamePak pak;
  ASSERT_TRUE(pak.open(out.string())) << pak.error();
  const std::vector<std::string> paths = pak.list_paths();
  const std::set<std::string> listed(paths.begin(), paths.end());
  for (const char* left_out : {"scripts/link.txt", "abs_link", "linked_dir/more.txt", "dangling.png"}) {
    EXPECT_EQ(listed.count(left_out), 0u) << left_out;
  }
  std::vector<uint8_t> alias, player;
  ASSERT_TRUE(pak.read_entry("scripts/alias.luau", alias));
  ASSERT_TRUE(pak.read_entry("scripts/player.luau", player));
  EXPECT_EQ(alias, player);
  const std::string bytes = text_of(out);
  EXPECT_EQ(bytes.find("not for shipping"), std::string::npos);
  EXPECT_EQ(bytes.find("nor this"), std::string::npos);
}

}  // namespace

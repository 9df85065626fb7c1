// The analyser's command line in-process: files found, lines printed, exit
// statuses, bad input (the executable itself: tests/cli).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "luau/analyze/analyzer_cli.h"

namespace game::luau {
namespace {

namespace fs = std::filesystem;

// Calls run_analyzer inside the test process with temporary files in place of the output and error
// streams, then compares the exit status and the full text of both. The fixture gives each test a
// directory of its own, the write helper fills it with scripts and definitions, and the analyze
// helper captures one run. The tests pin three statuses: 0 for a run without findings, 1 when
// findings are printed, and 2 for bad usage or input that cannot be read.
struct RunResult {
  // Differs from the three statuses the tests expect, so a result that was never filled in cannot
  // pass for a real one.
  int status = -1;
  std::string out, err;
};

// Whoever wrote to the stream left its position at the end, so without the rewind the first read
// would return nothing. Only the n bytes actually read are appended, as the last block is usually
// shorter than the buffer.
std::string slurp(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

RunResult analyze(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  RunResult r;
  r.status = run_analyzer(args, out, err);
  r.out = slurp(out);
  r.err = slurp(err);
  // Closing a tmpfile also deletes it, so both streams must be read before this point.
  std::fclose(out);
  std::fclose(err);
  return r;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the analyser opens it. Binary mode keeps line ends as written.
  std::ofstream(p, std::ios::binary) << text;
}

class AnalyzerCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests running in parallel out of each other's files.
    root_ = fs::temp_directory_path() / ("tavric_analyze_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a directory left by a run that died could otherwise add scripts
    // to this one.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  fs::path root_;
};

// Byte order puts Z (0x5A) before a (0x61), hence Z/z.luau comes first, and the folder nodes sorts
// among the files beside it. The text file and the clean script must add no line.
TEST_F(AnalyzerCli, WalksADirectoryInByteOrderAndPrintsEachFindingUnderTheArgumentPath) {
  write(root_ / "scripts/b.luau", "print(b_missing)\n");
  write(root_ / "scripts/a.lua", "print(a_missing)\n");
  write(root_ / "scripts/Z/z.luau", "print(z_missing)\n");
  write(root_ / "scripts/nodes/bad.luau", "local = 1\n");
  write(root_ / "scripts/notes.txt", "print(not_a_script)\n");
  write(root_ / "scripts/clean.luau", "--!strict\nlocal x: number = 1\nprint(x)\n");
  // If the walk followed this link, z_missing would be printed a second time under zlink.
  fs::create_directory_symlink(root_ / "scripts/Z", root_ / "scripts/zlink");
  RunResult r = analyze({path("scripts")});
  std::string s = path("scripts");
  EXPECT_EQ(r.out, s + "/Z/z.luau(1,7): TypeError: Unknown global 'z_missing'; consider assigning to it first\n" + s +
                       "/a.lua(1,7): TypeError: Unknown global 'a_missing'; consider assigning to it first\n" + s +
                       "/b.luau(1,7): TypeError: Unknown global 'b_missing'; consider assigning to it first\n" + s +
                       "/nodes/bad.luau(1,7): SyntaxError: Expected identifier when parsing variable name, got '='\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// The script needs a name from each definitions file, so losing either one would print an unknown
// global or type.
TEST_F(AnalyzerCli, DefinitionsLoadInOrderAndACleanRunExitsZero) {
  write(root_ / "first.d.luau", "declare Game: number\n");
  write(root_ / "second.d.luau", "declare class Player\n\tname: string\nend\ndeclare spawn_player: () -> Player\n");
  write(root_ / "scripts/main.luau", "local p: Player = spawn_player()\nprint(Game, p.name)\n");
  RunResult r = analyze({"--defs=" + path("first.d.luau"), "--defs=" + path("second.d.luau"), path("scripts/main.luau")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

// The mistake is in the input, but it can be read, so it counts as a finding: it goes to the
// output stream with status 1, not to the error stream with status 2.
TEST_F(AnalyzerCli, ASyntaxErrorInADefinitionsFileIsThatFilesLine) {
  write(root_ / "bad.d.luau", "declare class Player\n\tname string\nend\n");
  write(root_ / "main.luau", "print(1)\n");
  RunResult r = analyze({"--defs=" + path("bad.d.luau"), path("main.luau")});
  EXPECT_EQ(r.out, path("bad.d.luau") + "(2,7): SyntaxError: Expected ':' when parsing property type annotation, got 'string'\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(AnalyzerCli, BadUsageAndUnreadableInputExitTwoWithOneLine) {
  write(root_ / "main.luau", "print(1)\n");
  struct Bad {
    std::vector<std::string> args;
    std::string err;
  };
  // A definitions option without a script path is still bad usage. The directory case needs its
  // own message, since opening a directory can succeed and only reading it fail.
  std::vector<Bad> cases = {
      {{"--defs=" + path("missing.d.luau"), path("main.luau")},
       "tavric-luau-analyze: cannot read definitions file " + path("missing.d.luau") + ": No such file or directory\n"},
      {{"--defs=" + root_.string(), path("main.luau")},
       "tavric-luau-analyze: cannot read definitions file " + root_.string() + ": Is a directory\n"},
      {{path("nowhere")}, "tavric-luau-analyze: cannot read " + path("nowhere") + ": No such file or directory\n"},
      {{}, "usage: tavric-luau-analyze [--defs=FILE]... PATH...\n"},
      {{"--defs=" + path("main.luau")}, "usage: tavric-luau-analyze [--defs=FILE]... PATH...\n"},
      {{"--strict", path("main.luau")}, "tavric-luau-analyze: unknown option --strict\n"},
  };
  for (const Bad& b : cases) {
    RunResult r = analyze(b.args);
    EXPECT_EQ(r.status, 2) << b.err;
    EXPECT_EQ(r.err, b.err);
    // Several rows also name a valid script; nothing may be printed for it once the run is
    // refused.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace game::luau

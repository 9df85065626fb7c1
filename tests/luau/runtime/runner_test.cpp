// build/tavric-luau: the corpus prints what Luau prints; errors and exit codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/run_process.h"
#include "testkit/temp_dir.h"

namespace {

const std::string kRunner = std::string(TAVRIC_BINARY_DIR) + "/tavric-luau";
const std::filesystem::path kCorpus = std::filesystem::path(TAVRIC_SOURCE_DIR) / "tests/luau/runtime/corpus";

testkit::ProcessResult run_in(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  testkit::ProcessOptions options;
  options.cwd = dir.string();
  return testkit::run_process(kRunner, args, options);
}

TEST(TavricLuau, CorpusPrintsWhatLuauPrints) {
  for (const char* name : {"strings", "tables", "vectors", "base_args", "fenv", "sort_move", "utf8_positions", "vector_keys"}) {
    testkit::ProcessResult r = run_in(kCorpus, {std::string(name) + ".luau"});
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, testkit::read_file(kCorpus / (std::string(name) + ".out"))) << name;
  }
}

TEST(TavricLuau, FrontEndCorpusRunsTheSameOnTheRuntime) {
  // the front end's own corpus, run with exactly the libraries game scripts see
  const std::filesystem::path dir = std::filesystem::path(TAVRIC_SOURCE_DIR) / "tests/luau/corpus/valid";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".luau") continue;
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".out");
    if (!std::filesystem::exists(expected)) continue;
    ++seen;
    std::string name = entry.path().filename().string();
    testkit::ProcessResult r = run_in(dir, {name});
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, testkit::read_file(expected)) << name;
  }
  EXPECT_GT(seen, 0);
}

TEST(TavricLuau, ErrorsAndExitCodes) {
  testkit::TempDir dir;
  dir.write("fails.luau", "print('before')\nerror('boom')\n");
  dir.write("ok.luau", "print('ok')\n");
  dir.write("noreturn.luau", "require('empty')\n");
  dir.write("empty.luau", "local x = 1\n");
  dir.write("missing_module.luau", "require('nowhere')\n");
  dir.write("loop.luau", "require('loop')\n");
  dir.write("syntax.luau", "local = 1\n");
  dir.write("own_globals.luau", "leaked = 1\n");
  dir.write("reads_globals.luau", "print(leaked)\n");

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err_prefix;
  };
  const Case cases[] = {
      {{"ok.luau"}, 0, "ok\n", ""},
      {{"fails.luau", "ok.luau"}, 1, "before\nok\n", "fails.luau:2: boom"},
      {{"noreturn.luau"}, 1, "", "noreturn.luau:1: module 'empty' must return a single value"},
      {{"missing_module.luau"}, 1, "", "missing_module.luau:1: module 'nowhere' not found"},
      {{"loop.luau"}, 1, "", "loop.luau:1: module 'loop' requires itself (require loop)"},
      {{"syntax.luau"}, 1, "", "syntax.luau:1:"},
      {{"absent.luau"}, 1, "", "cannot open absent.luau"},
      {{"own_globals.luau", "reads_globals.luau"}, 0, "nil\n", ""},
      {{}, 2, "", "usage: tavric-luau FILE..."},
  };
  for (const Case& c : cases) {
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    testkit::ProcessResult r = run_in(dir.path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << label << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << label << ": " << r.err;
  }
}

}  // namespace

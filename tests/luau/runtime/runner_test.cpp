// build/tavric-luau: the corpus prints what Luau prints; errors and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_process.h"
#include "testkit/temp_dir.h"

namespace {

const std::string kRunner = std::string(TAVRIC_BINARY_DIR) + "/tavric-luau";
const std::filesystem::path kCorpus = std::filesystem::path(TAVRIC_SOURCE_DIR) / "tests/luau/runtime/corpus";

// The child starts inside dir, so scripts are passed as bare file names and the messages it prints
// begin with "fails.luau:2:" instead of a full path.
testkit::ProcessResult run_in(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  testkit::ProcessOptions options;
  options.cwd = dir.string();
  return testkit::run_process(kRunner, args, options);
}

// Every script of the corpus that has its expected output beside it.
std::vector<std::string> corpus_scripts() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    std::filesystem::path expected = entry.path();
    expected.replace_extension(".out");
    // A script without a .out file is passed over silently, so a new one is tested only once its
    // expected output exists.
    if (entry.path().extension() == ".luau" && std::filesystem::exists(expected))
      names.push_back(entry.path().stem().string());
  }
  // directory_iterator promises no order; sorting keeps runs and failure reports in the same
  // sequence everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TavricLuau, CorpusPrintsWhatLuauPrints) {
  const std::vector<std::string> names = corpus_scripts();
  // Without this floor an empty corpus would pass, because the loop below would have nothing to
  // compare.
  EXPECT_GE(names.size(), 15u);
  for (const std::string& name : names) {
    testkit::ProcessResult r = run_in(kCorpus, {name + ".luau"});
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, testkit::read_file(kCorpus / (name + ".out"))) << name;
  }
}

// The reference runner beside the checkout (shared/peers/luau/luau in a folder
// above the source tree); empty when there is none.
std::filesystem::path find_reference() {
  // Normalising first removes ".." parts, which parent_path would otherwise treat as ordinary
  // names: the parent of /a/b/.. is /a/b, not a step up.
  std::filesystem::path dir = std::filesystem::path(TAVRIC_SOURCE_DIR).lexically_normal();
  // Climbs before it looks: from /work/game it tries /work/shared/peers/luau/luau, then
  // /shared/peers/luau/luau, and ends at the root, which has no relative part. The nearest match
  // wins.
  while (dir.has_relative_path()) {
    dir = dir.parent_path();
    std::filesystem::path candidate = dir / "shared" / "peers" / "luau" / "luau";
    std::error_code ec;
    // The error_code overload answers false where the other would throw, so a folder that can't be
    // read doesn't end the climb.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

// The expected outputs are what Luau itself prints: the reference runner
// gives each of them (it names a script "./name.luau" where we name it
// "name.luau").
TEST(TavricLuau, CorpusOutputsAreWhatTheReferencePrints) {
  const std::filesystem::path reference = find_reference();
  if (reference.empty()) {
    // A missing reference skips the test on a developer's machine but fails it where CI is set, so
    // a CI run can't go green without the comparison. An empty CI variable counts as unset.
    const char* ci = std::getenv("CI");
    if (ci == nullptr || *ci == '\0') GTEST_SKIP() << "no reference Luau runner at shared/peers/luau/luau";
    FAIL() << "no reference Luau runner at shared/peers/luau/luau above " << TAVRIC_SOURCE_DIR;
  }
  for (const std::string& name : corpus_scripts()) {
    // the reference finds modules by its own path rules, not the engine's
    if (testkit::read_file(kCorpus / (name + ".luau")).find("require(") != std::string::npos) continue;
    testkit::ProcessOptions options;
    options.cwd = kCorpus.string();
    testkit::ProcessResult r = testkit::run_process(reference.string(), {name + ".luau"}, options);
    std::string out = r.out;
    const std::string dotted = "./" + name + ".luau";
    // Erasing two characters turns "./sort.luau:3:" into "sort.luau:3:" and leaves at on the start
    // of the name. The search can go on from there, and it ends because each pass removes one
    // match.
    for (size_t at = out.find(dotted); at != std::string::npos; at = out.find(dotted, at))
      out.erase(at, 2);
    // These are the same .out files that CorpusPrintsWhatLuauPrints uses, so both runners are held
    // to one text.
    EXPECT_EQ(out, testkit::read_file(kCorpus / (name + ".out"))) << name;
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
    // Counts just the scripts that have an expected output, so the check after the loop fails if
    // the folder holds no such pair.
    ++seen;
    std::string name = entry.path().filename().string();
    testkit::ProcessResult r = run_in(dir, {name});
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, testkit::read_file(expected)) << name;
  }
  EXPECT_GT(seen, 0);
}

// All scripts are written before the first run and stay in one directory, which lets require find
// its neighbours and lets a row name several files.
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
  // In the second row fails.luau raises, yet ok.luau still prints and the exit code stays 1: a
  // failed script doesn't stop the ones after it. The own_globals row runs both files in one
  // process and expects nil, so globals don't pass between them. Calling with no file gives 2,
  // apart from the 1 of a failed script.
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
    // args is empty in the usage row, where args[0] would be out of bounds.
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    testkit::ProcessResult r = run_in(dir.path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << label << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << label;
    // rfind with position 0 tries the start of the text alone, so it gives 0 on a match and npos
    // otherwise. An empty prefix matches whatever was written, so rows with "" make no demand on
    // stderr.
    EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << label << ": " << r.err;
  }
}

}  // namespace

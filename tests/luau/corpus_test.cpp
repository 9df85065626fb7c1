// The corpus: every valid program translates, runs on LuaJIT and prints what
// its .out file holds; every invalid one fails with the text of its .err file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lua_run.h"

namespace game::luau {
namespace {

namespace fs = std::filesystem;

// Walks the valid and invalid program directories in sorted order and pairs each .luau file with a
// sibling of the same stem that holds the wanted text. Valid programs go through run_luau and
// their output is compared byte for byte; invalid ones go through compile alone, whose error and
// line are checked. Files are read in binary mode, so line endings reach the comparison unchanged.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Directory iteration has no set order, so the sort keeps runs comparable. Subdirectories are not
// entered.
std::vector<fs::path> corpus(const char* kind) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(TAVRIC_SOURCE_DIR) / "tests/luau/corpus" / kind))
    if (e.path().extension() == ".luau") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string trim_newline(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(LuauCorpus, ValidProgramsRunAndPrintTheExpectedOutput) {
  auto files = corpus("valid");
  // The lower bound keeps an empty or partly copied corpus from passing without any work done.
  ASSERT_GE(files.size(), 8u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    fs::path expected = file;
    expected.replace_extension(".out");
    ASSERT_TRUE(fs::exists(expected));
    testing::RunResult r = testing::run_luau(read_file(file), file.filename().string());
    EXPECT_TRUE(r.ran) << r.error << "\n--- translation ---\n" << r.lua;
    EXPECT_EQ(r.output, read_file(expected));
  }
}

TEST(LuauCorpus, InvalidProgramsFailWithLuauMessageAndLine) {
  auto files = corpus("invalid");
  ASSERT_GE(files.size(), 20u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    fs::path expected = file;
    expected.replace_extension(".err");
    ASSERT_TRUE(fs::exists(expected));
    // A text file may end in a newline that the error string does not have.
    std::string want = trim_newline(read_file(expected));
    CompileResult c = compile(read_file(file), file.filename().string());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, want);
    // the line field agrees with the text
    std::string prefix = file.filename().string() + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(c.error.rfind(prefix, 0), 0u) << c.error;
  }
}

TEST(LuauCorpus, ChunkNameMarkersAreDroppedFromMessages) {
  EXPECT_EQ(compile("x", "=scripts/a.luau").error,
            "scripts/a.luau:1: Incomplete statement: expected assignment or a function call");
  EXPECT_EQ(compile("x", "@scripts/a.luau").error,
            "scripts/a.luau:1: Incomplete statement: expected assignment or a function call");
}

}  // namespace
}  // namespace game::luau

// The analyser over whole programs: valid scripts get no line about a name
// that Luau or the script itself defines; damaged scripts and declaration
// files never bring it down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "luau/analyze/checker.h"
#include "luau/analyze/environment.h"
#include "testkit/run_process.h"
#include "testkit/source_copies.h"

namespace game::luau {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const fs::path kSource = TAVRIC_SOURCE_DIR;

std::vector<fs::path> scripts_under(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && (e.path().extension() == ".luau" || e.path().extension() == ".lua")) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The Luau conformance scripts shared beside the worktrees, when present.
fs::path conformance_dir() {
  for (const char* rel : {"../shared/luau-conformance", "../../shared/luau-conformance"}) {
    fs::path p = kSource / rel;
    if (fs::is_directory(p)) return p;
  }
  return {};
}

const std::set<std::string>& builtin_names() {
  static const std::set<std::string> names = {
      "_G", "_VERSION", "assert", "error", "gcinfo", "getfenv", "getmetatable", "ipairs", "loadstring", "newproxy",
      "next", "pairs", "pcall", "print", "rawequal", "rawget", "rawlen", "rawset", "select", "setfenv",
      "setmetatable", "tonumber", "tostring", "type", "typeof", "unpack", "xpcall", "collectgarbage", "bit32",
      "buffer", "coroutine", "debug", "integer", "math", "os", "string", "table", "utf8", "vector", "require"};
  return names;
}

// `own_corpus`: our valid programs, where a global assignment always begins
// a line and no local of the same name shadows it, so a text search finds it.
void expect_no_false_names(const fs::path& file, bool own_corpus) {
  SCOPED_TRACE(file.string());
  std::string src = read_file(file);
  Environment env;
  static const std::regex global_re("Unknown global '([^']*)'.*"), type_re("Unknown type '([^']*)'");
  for (const Finding& f : check_script(src, env)) {
    if (f.kind == "SyntaxError") {
      EXPECT_FALSE(own_corpus) << f.line << ":" << f.col << ": " << f.message;
      continue;
    }
    std::smatch m;
    if (std::regex_match(f.message, m, global_re)) {
      std::string name = m[1];
      EXPECT_EQ(builtin_names().count(name), 0u) << name;
      // a name the script assigns as a global anywhere (a statement that
      // begins a line) is defined
      std::regex assign("(^|\\n)[ \\t]*(\\w+[ \\t]*,[ \\t]*)*" + name + "[ \\t]*(,|=[^=])");
      std::regex fn("function\\s+" + name + "\\s*\\(");
      if (own_corpus) {
        EXPECT_FALSE(std::regex_search(src, assign) || std::regex_search(src, fn)) << name << " at line " << f.line;
      }
    } else if (std::regex_match(f.message, m, type_re)) {
      std::string name = m[1];
      EXPECT_FALSE(Environment().has_type(name)) << name;
      std::regex alias("type\\s+" + name + "\\b");
      EXPECT_FALSE(std::regex_search(src, alias)) << name << " at line " << f.line;
    } else {
      ADD_FAILURE() << "unexpected finding: " << f.message;
    }
  }
}

TEST(LuauAnalyzerSweep, ValidProgramsNameNoDefinedGlobalOrType) {
  std::vector<fs::path> files = scripts_under(kSource / "tests/luau/corpus/valid");
  for (const fs::path& p : scripts_under(kSource / "tests/luau/runtime/corpus")) files.push_back(p);
  ASSERT_FALSE(files.empty());
  for (const fs::path& p : files) expect_no_false_names(p, true);
}

TEST(LuauAnalyzerSweep, ConformanceScriptsNameNoDefinedGlobalOrType) {
  fs::path dir = conformance_dir();
  if (dir.empty()) GTEST_SKIP() << "no shared Luau conformance scripts here";
  for (const fs::path& p : scripts_under(dir)) expect_no_false_names(p, false);
}

// The engine's own declaration files for a project, written by the engine
// when this build has the writers; the stand-ins in fixtures/ otherwise.
std::string engine_declarations(const char* option, const char* fixture) {
  // on a copy of the project: nothing the engine writes lands in the checkout
  fs::path dir = fs::temp_directory_path() / ("tavric_analyze_" + std::to_string(::getpid()) + "_" + fixture);
  fs::remove_all(dir);
  fs::create_directories(dir);
  // (as committed: what a --validate run wrote into the example stays behind)
  fs::copy(testkit::example_copy("hello"), dir / "hello", fs::copy_options::recursive);
  fs::path out = dir / "out.d.luau";
  testkit::ProcessResult r = testkit::run_tavric({"--project", (dir / "hello").string(), option, out.string()});
  std::string text;
  if (r.exit_code == 0 && fs::exists(out)) text = read_file(out);
  fs::remove_all(dir);
  if (!text.empty()) return text;
  return read_file(kSource / "tests/luau/analyze/fixtures" / fixture);
}

// The engine's declaration files load without a finding, and the example
// project checks clean with them.
TEST(LuauAnalyzerSweep, EngineDefinitionsLoadCleanAndTheExampleChecksClean) {
  Environment env;
  struct Defs {
    const char* name;
    std::string text;
  };
  Defs defs[] = {
      {"engine_globals.d.luau", engine_declarations("--dump-script-globals", "engine_globals.d.luau")},
      {"engine_defs.d.luau", engine_declarations("--dump-typed-defs", "engine_defs.d.luau")},
  };
  for (const Defs& d : defs) {
    Finding f;
    EXPECT_TRUE(env.load_definitions(d.text, &f)) << d.name << ":" << f.line << ":" << f.col << ": " << f.message;
  }
  std::vector<fs::path> files = scripts_under(kSource / "examples/hello/scripts");
  ASSERT_FALSE(files.empty());
  for (const fs::path& p : files) {
    std::vector<Finding> fs = check_script(read_file(p), env);
    for (const Finding& f : fs) ADD_FAILURE() << p << "(" << f.line << "," << f.col << "): " << f.message;
    // and every script read as a strict one, with the type checks on
    for (const Finding& f : check_script("--!strict\n" + read_file(p), env, p.string()))
      ADD_FAILURE() << "strict " << p << "(" << f.line << "," << f.col << "): " << f.message;
  }
}

// Cut and mutated programs and declaration files: a finding or none, never a
// crash; a syntax error always has a position.
TEST(LuauAnalyzerSweep, DamagedScriptsAndDefinitionsNeverBringTheAnalyserDown) {
  std::mt19937 rng(4242);
  const char noise[] = "()[]{}=.:;,'\"`\\-+*/%^#<>~!@&|?0aZ_ \n\t\xc3";
  Environment env;
  std::vector<std::string> sources;
  for (const fs::path& p : scripts_under(kSource / "tests/luau/corpus/valid")) sources.push_back(read_file(p));
  sources.push_back(read_file(kSource / "tests/luau/analyze/fixtures/engine_defs.d.luau"));
  for (const fs::path& p : scripts_under(kSource / "tests/fixtures/analyze_strict")) sources.push_back(read_file(p));
  Environment typed;
  {
    Finding f;
    typed.load_definitions(read_file(kSource / "schemas/luau/engine_defs.d.luau"), &f);
  }
  for (const std::string& src : sources) {
    auto check = [&](const std::string& text) {
      for (const Finding& f : check_script(text, env)) {
        EXPECT_GE(f.line, 1);
        EXPECT_GE(f.col, 1);
      }
      for (const Finding& f : check_script("--!strict\n" + text, typed, "m")) {
        EXPECT_GE(f.line, 1);
        EXPECT_GE(f.col, 1);
      }
      Environment defs;
      Finding f;
      if (!defs.load_definitions(text, &f)) {
        EXPECT_GE(f.line, 1);
        EXPECT_GE(f.col, 1);
      }
    };
    for (size_t cut = 0; cut < src.size(); cut += 11) check(src.substr(0, cut));
    for (int round = 0; round < 150; ++round) {
      std::string m = src;
      for (int k = 0; k < 3; ++k) m[rng() % m.size()] = noise[rng() % (sizeof noise - 1)];
      check(m);
    }
  }
}

}  // namespace
}  // namespace game::luau

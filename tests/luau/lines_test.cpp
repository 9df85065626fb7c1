// Line preservation: a script that raises on a chosen line reports that line,
// whatever multi-line constructs, erased types or rewritten statements come before.
#include <gtest/gtest.h>

#include <regex>

#include "lua_run.h"

namespace game::luau {
namespace {

// The line holding "--@here" (1-based).
int marked_line(const std::string& src) {
  int line = 1;
  size_t at = src.find("--@here");
  for (size_t i = 0; i < at; ++i)
    if (src[i] == '\n') ++line;
  return line;
}

int reported_line(const std::string& error, const std::string& chunk) {
  std::smatch m;
  std::regex re("^" + chunk + ":(\\d+): ");
  // Lines start at 1, so -1 can match no marked line: an error without a leading position fails
  // the comparison.
  if (!std::regex_search(error, m, re)) return -1;
  return std::stoi(m[1]);
}

struct Case {
  const char* name;
  const char* source;
};

// Each source must load and then raise on its marked line. In "call spanning lines" the error has
// level 2, which blames the caller, so the mark is on the line where the call to f opens and not
// on the one that closes it.
const Case kCases[] = {
    {"plain", "local a = 1\nlocal b = nil\nprint(b.x) --@here\n"},
    {"after types",
     "type A = {\n  x: number,\n  y: {\n    z: string\n  }\n}\nexport type B<T> =\n  | T\n  | nil\n"
     "local function f(a: number,\n  b: string): (number,\n  string)\n  return a, b\nend\nerror('boom') --@here\n"},
    {"after long string and comment", "local s = [[\nline\nline\n]]\n--[[\ncomment\n]]\nlocal t = nil\nt.x = 1 --@here\n"},
    {"after interpolation", "local n = 1\nlocal s = `a {n\n+\n1} b`\nlocal z = nil + 1 --@here\n"},
    {"after compound assignment", "local t = { a = { b = 1 } }\nt.a.b += 1\nt.a.b ..= 'x'\nt.a.c.d += 1 --@here\n"},
    {"inside if-expression branch",
     "local x = 2\nlocal v = if x > 1\n  then nil + 1 --@here\n  else 0\n"},
    {"multi-line if-expression before", "local v = if false\nthen 1\nelseif false\nthen 2\nelse\n3\nerror('e') --@here\n"},
    {"after continue", "for i = 1, 2 do\n  if i == 1 then\n    continue\n  end\n  error('loop') --@here\nend\n"},
    {"in repeat with continue",
     "local i = 0\nrepeat\n  i += 1\n  if i < 2 then continue end\n  local z = nil\n  z.q = 1 --@here\nuntil i > 5\n"},
    {"in nested function", "local function outer()\n  local function inner(x: number): number\n    return x.y --@here\n  end\n  return inner(1)\nend\nouter()\n"},
    {"call spanning lines", "local function f(a, b) error('in f', 2) end\nlocal x = 1\nf(1, --@here\n  2)\n"},
    {"floor division", "local a = {}\nlocal b = 1 // 2\nlocal c = a // 2 --@here\n"},
    {"after escaped newline in string", "local s = 'a\\\nb\\\nc'\nlocal t = nil\nprint(t[1]) --@here\n"},
    {"method on goto name", "local goto = nil\nlocal x = 1\ngoto:jump() --@here\n"},
    {"length of nil", "local t = nil\nlocal n = 1\nprint(#t) --@here\n"},
    {"goto method of nil", "local m = nil\nlocal n = 1\nm:goto() --@here\n"},
    {"missing goto method", "local m = {}\nlocal n = 1\nm:goto() --@here\n"},
    {"iterating over nil", "local t = nil\nlocal n = 1\nfor _ in t do end --@here\n"},
    {"generalised iteration", "local t = {1}\nfor _, v in t do\n  local q = v + {} --@here\nend\n"},
};

TEST(LuauLines, RuntimeErrorsReportTheSourceLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::RunResult r = testing::run_luau(c.source, "lines.luau");
    // A script that fails to translate also has loaded == false, so this one check covers both
    // stages and prints the error with the translation.
    ASSERT_TRUE(r.loaded) << r.error << "\n" << r.lua;
    // A script that runs to its end would leave no error to read a line from.
    ASSERT_FALSE(r.ran);
    EXPECT_EQ(reported_line(r.error, "lines.luau"), marked_line(c.source)) << r.error << "\n" << r.lua;
  }
}

// Runs over the same sources as the test above, but only translates them, so no Lua state is
// needed.
TEST(LuauLines, TranslationNeverHasMoreLinesThanTheSource) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CompileResult r = compile(c.source, "lines.luau");
    ASSERT_TRUE(r.ok) << r.error;
    auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
    // Fewer lines are accepted, more are not. The "plain" source has three newlines, so its
    // translation may have at most three.
    EXPECT_LE(lines(r.lua), lines(c.source));
  }
}

}  // namespace
}  // namespace game::luau

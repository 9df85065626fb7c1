// Luau allows 200 upvalues per function, LuaJIT 60: scripts between the two
// limits must still load and behave the same, and 201 is Luau's error.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lua_run.h"

namespace game::luau {
namespace {

// `count` locals spread over two nesting levels (a function may hold only 200
// locals of its own), then one function reading and writing all of them.
std::string many_upvalues(int count) {
  int outer = count / 2;
  std::string s;
  for (int i = 0; i < outer; ++i) s += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  s += "local function level()\n";
  for (int i = outer; i < count; ++i) s += "  local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  s += "  local function touch()\n    local sum = 0\n";
  for (int i = 0; i < count; ++i) s += "    sum += v" + std::to_string(i) + "\n    v" + std::to_string(i) + " += 1\n";
  s += "    return sum\n  end\n";
  s += "  local first = touch()\n  local second = touch()\n  print(first, second, v0, v" + std::to_string(count - 1) + ")\nend\nlevel()\n";
  return s;
}

TEST(LuauUpvalues, FunctionsWithUpToTwoHundredUpvaluesRunOnLuaJIT) {
  for (int n : {10, 59, 60, 61, 120, 200}) {
    SCOPED_TRACE(n);
    testing::RunResult r = testing::run_luau(many_upvalues(n));
    ASSERT_TRUE(r.ran) << r.error;
    long long sum = (long long)n * (n - 1) / 2;
    EXPECT_EQ(r.output, std::to_string(sum) + "\t" + std::to_string(sum + n) + "\t2\t" + std::to_string(n + 1) + "\n");
  }
}

TEST(LuauUpvalues, MoreThanTwoHundredIsLuauError) {
  CompileResult c = compile(many_upvalues(201), "up.luau");
  EXPECT_FALSE(c.ok);
  EXPECT_NE(c.error.find("Out of upvalue registers when trying to allocate v200: exceeded limit 200"), std::string::npos)
      << c.error;
}

// Boxed variables keep their meaning: one variable per loop iteration,
// parameters, recursion through a boxed local function, nested closures.
TEST(LuauUpvalues, BoxedVariablesKeepScopesAndIterations) {
  std::string s = "local results = {}\n";
  s += "local function outer(p)\n";
  for (int i = 0; i < 70; ++i) s += "  local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  s += "  local function rec(n) if n == 0 then return 0 end return n + rec(n - 1) end\n";
  s += "  for i = 1, 3 do\n    if i == 2 then continue end\n";
  s += "    results[#results + 1] = function()\n      local total = p + i + rec(3)\n";
  for (int i = 0; i < 70; ++i) s += "      total += u" + std::to_string(i) + "\n";
  s += "      local x = if total > 0 then nil else false\n";
  s += "      return total, x, total // 2\n    end\n  end\nend\n";
  s += "outer(100)\nprint(#results, results[1](), results[2]())\n";
  testing::RunResult r = testing::run_luau(s);
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  // 100 + i + 6 + (0 + ... + 69) = 2521 + i
  EXPECT_EQ(r.output, "2\t2522\t2524\tnil\t1262\n");  // a call inside an argument list gives one value
  EXPECT_NE(r.lua.find("__lt_b"), std::string::npos) << "expected a box table in the translation";
}

// Only as many locals as a function is over the limit move into a table; the
// rest stay plain locals.
TEST(LuauUpvalues, OnlyTheExcessIsBoxed) {
  std::string s;
  for (int i = 0; i < 70; ++i) s += "local w" + std::to_string(i) + " = 1\n";
  s += "local function f()\n  local t = 0\n";
  for (int i = 0; i < 70; ++i) s += "  t += w" + std::to_string(i) + "\n";
  s += "  return t\nend\nprint(f())\n";
  testing::RunResult r = testing::run_luau(s);
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "70\n");
  std::set<std::string> slots;
  for (size_t at = r.lua.find("__lt_b"); at != std::string::npos; at = r.lua.find("__lt_b", at + 1)) {
    size_t close = r.lua.find(']', at);
    if (r.lua[r.lua.find_first_not_of("__lt_b0123456789", at)] == '[') slots.insert(r.lua.substr(at, close - at));
  }
  EXPECT_GT(slots.size(), 0u);
  EXPECT_LE(slots.size(), 25u);
}

// An intermediate function that only passes captures on also counts them.
TEST(LuauUpvalues, CapturesPassedThroughNestedFunctionsCount) {
  std::string s;
  for (int i = 0; i < 90; ++i) s += "local w" + std::to_string(i) + " = 1\n";
  s += "local function mid()\n  return function()\n    local t = 0\n";
  for (int i = 0; i < 90; ++i) s += "    t += w" + std::to_string(i) + "\n";
  s += "    return t\n  end\nend\nprint(mid()())\n";
  testing::RunResult r = testing::run_luau(s);
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "90\n");
}

}  // namespace
}  // namespace game::luau

namespace game::luau {
namespace {

// LuaJIT and Luau both allow 200 locals: a script at the limit must not be
// pushed over it by the translator's helpers or temporaries.
TEST(LuauLocals, ScriptsAtTheLocalLimitStillLoad) {
  std::string top;
  for (int i = 0; i < 197; ++i) top += "local l" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  top += "local t = { a = { b = 1 } }\nlocal k = 'b'\n";
  top += "t.a[k] += 1\nt.a.b //= 1\nlocal s = `{t.a.b}`\nprint(s, if l0 == 0 then nil else 1, l196 // 2)\n";
  testing::RunResult r = testing::run_luau(top);
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "2\tnil\t98\n");

  std::string fn = "local function f()\n";
  for (int i = 0; i < 198; ++i) fn += "  local l" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  fn += "  local t = { a = { b = 1 } }\n  t.a.b += 1\n  t['a'].b *= 3\n  return t.a.b\nend\nprint(f())\n";
  r = testing::run_luau(fn);
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "6\n");
}

}  // namespace
}  // namespace game::luau

// Properties of the translation that the corpus does not show directly.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "lua_run.h"
#include "luau/translate.h"

namespace game::luau {
namespace {

// The translation of the source's lines after the first (the prelude sits on line 1).
std::string body_after_line1(const std::string& lua) { return lua.substr(lua.find('\n') + 1); }

TEST(LuauTranslate, RewrittenConstructsMakeNoClosuresOrTables) {
  const char* src =
      "local t, k, x = {}, 'a', 1\n"
      "x += 1; t.a = 0; t.a += 2; t[k] -= 1; t[x] = 0; t[x] //= 2; t.a ..= 'z'\n"
      "local v = if x > 0 then nil else x\n"
      "local w = if x > 0 then 1 elseif x < 0 then 2 else 3\n"
      "local s = `a{x}b{v}`\n"
      "for i = 1, 2 do if i == 1 then continue end end\n";
  CompileResult c = compile(src, "t.luau");
  ASSERT_TRUE(c.ok) << c.error;
  std::string body = body_after_line1(c.lua);
  EXPECT_EQ(body.find("function"), std::string::npos) << body;
  EXPECT_EQ(body.find("pcall"), std::string::npos) << body;
  EXPECT_EQ(body.find('{'), body.rfind('{')) << "only the source's own table constructor:\n" << body;
}

// The rewritten constructs keep a hot loop compilable: LuaJIT records traces
// for it and aborts none of them.
TEST(LuauTranslate, HotLoopsOfRewrittenConstructsCompileWithoutTraceAborts) {
  testing::RunResult r = testing::run_luau(R"(
if not jit.status() then print("nojit") return end
local stops, aborts, reasons = 0, 0, {}
-- made before the loops: a trace leaving a loop may run on into the code after it
local function detach() end
jit.attach(function(what, tr, func, pc, otr, oex)
  if what == "stop" then stops += 1 elseif what == "abort" then aborts += 1; table.insert(reasons, tostring(oex)) end
end, "trace")
local t = { n = 0, list = {} }
local acc = 0
for i = 1, 100000 do
  if i % 7 == 0 then continue end
  t.n += 1
  acc += i // 3
  local v = if i % 2 == 0 then nil else i
  t.list[#t.list + 1] = if v then v else 0
  local s = `n{i % 10}`
end
local k = 0
repeat k += 1; if k % 3 == 0 then continue end until k >= 100000
-- last: the trace from this loop's end runs on into what follows it
for _, x in t.list do acc += x end
jit.attach(detach)
print(stops > 0, aborts, table.concat(reasons, " "))
)");
  ASSERT_TRUE(r.ran) << r.error;
  if (r.output == "nojit\n") GTEST_SKIP() << "LuaJIT runs without its JIT here";
  EXPECT_EQ(r.output, "true\t0\t\n");
}

// `return f()` keeps the returning function's frame and passes every result
// on, whichever form the translation takes: a library call with one result,
// any other call, a function returning nothing, `for ... in next, t`, and a
// chunk that replaces the library name.
TEST(LuauTranslate, ReturnsOfCallsKeepTheirFrameAndResultCount) {
  testing::RunResult r = testing::run_luau(R"(local function two() return 1, 2 end
local function viaCall() return two() end
local function viaBuiltin() return tostring(5) end
local function none() end
local function viaNone() return none() end
print(select('#', viaCall()), select('#', viaBuiltin()), select('#', viaNone()), viaBuiltin())
local function five() return 1, nil, 3, nil, nil end
local function viaFive() return five() end
local function viaPcall() return pcall(two) end
print(select('#', viaFive()), viaFive())
print(viaPcall())
local function lvl() error("boom", 2) end
local function caller()
  return lvl()
end
print(pcall(caller))
local function deep(n) if n > 0 then return deep(n - 1) end return n end
print(deep(10000))
for k, v in next, {7} do print(k, v) end
)");
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  EXPECT_EQ(r.output,
            "2\t1\t0\t5\n5\t1\tnil\t3\tnil\tnil\ntrue\t1\t2\nfalse\ttest.luau:14: boom\n0\n1\t7\n");
  testing::RunResult replaced = testing::run_luau(
      "local function f() return tonumber(5) end\ntonumber = function() return 1, 2 end\nprint(select('#', f()))\n");
  ASSERT_TRUE(replaced.ran) << replaced.error;
  EXPECT_EQ(replaced.output, "2\n") << replaced.lua;
  // beside a function's full 200 locals the results need no locals of their own
  std::string full = "local function two() return 1, 2 end\n";
  for (const char* call : {"two()", "tostring(7)"}) {
    full += std::string("local function f") + (call[0] == 't' && call[1] == 'w' ? "a" : "b") + "()\n";
    for (int i = 0; i < 200; ++i) full += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    full += std::string("return ") + call + "\nend\n";
  }
  full += "print(select('#', fa()), fb())\n";
  testing::RunResult at_limit = testing::run_luau(full);
  ASSERT_TRUE(at_limit.ran) << at_limit.error;
  EXPECT_EQ(at_limit.output, "2\t7\n");
}

// A method that returns another method's result, called hot from code that
// stays interpreted (a loop making a closure each step), compiles as a trace
// of its own: the pass-through of the results keeps its fixed parameters.
TEST(LuauTranslate, FunctionsReturningCallsCompileOnTheirOwn) {
  testing::RunResult r = testing::run_luau(R"(
if not jit.status() then print("nojit") return end
local B = {}
B.__index = B
function B.new(v) return setmetatable({v = v}, B) end
function B:add(n) return B.new(self.v + n) end
function B:inc() return self:add(1) end
local own, aborts = 0, 0
jit.attach(function(what, tr, func, pc, otr, oex)
  if what == "stop" and func == B.inc then own += 1 end
  if what == "abort" and func == B.inc then aborts += 1 end
end, "trace")
local b = B.new(0)
for i = 1, 20000 do
  local f = function() return i end
  b = b:inc()
end
jit.attach(function() end)
print(b.v, own > 0, aborts)
)");
  ASSERT_TRUE(r.ran) << r.error;
  if (r.output == "nojit\n") GTEST_SKIP() << "LuaJIT runs without its JIT here";
  EXPECT_EQ(r.output, "20000\ttrue\t0\n") << r.lua;
}

// A table filled field by field right after `{}` is made with room for the
// fields; what the script sees is unchanged: no field before its assignment,
// a field assigned nil is absent, and a value that reads the table stops it.
// Outside the engine's runtime (plain LuaJIT here) nothing is a wrap function
// to the translation and no library member is read ahead: calls that could
// take the fixed-count resume and library reads run as they are written.
TEST(LuauTranslate, CallSitesAndLibraryReadsWithoutTheRuntime) {
  testing::RunResult r = testing::run_luau(R"(local g = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
local x = g(1) print(x) x = g(5) print(x)
local function f(a, b) return b, a end
local y = f(1, 2) print(y) f(3)
print(math.floor(2.5), select('#', string.byte('ab', 1, 2)))
)");
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "2\n10\n2\n2\t2\n");
}

// Outside the runtime a table filled by the loop after it is made as written;
// the loop's limit is still read once.
TEST(LuauTranslate, TablesFilledByTheLoopAfterThemWithoutTheRuntime) {
  testing::RunResult r = testing::run_luau(R"(local n = 0
local function lim() n += 1 return 3 end
local t = {}
for i = 1, lim() do t[i] = i * 2 end
print(n, #t, t[1], t[3])
)");
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  EXPECT_EQ(r.output, "1\t3\t2\t6\n");
  EXPECT_NE(r.lua.find("__lt_tsz"), std::string::npos) << r.lua;
}

TEST(LuauTranslate, TablesFilledAfterConstructionHoldExactlyTheirFields) {
  testing::RunResult r = testing::run_luau(R"(local function count(t) local n = 0 for _ in pairs(t) do n += 1 end return n end
local v = {}
v.a = 1
v.b = nil
v.c = "x"
v.d = v.a
print(count(v), v.a, v.b, v.c, v.d)
local w = {}
w.p = 1
local ok = pcall(function() w.q = error("stop") end)
print(ok, count(w), w.q)
local u = {}
u.x = rawget(u, "y")
u.y = 2
print(count(u), u.x, u.y)
)");
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  EXPECT_EQ(r.output, "3\t1\tnil\tx\t1\nfalse\t1\tnil\n1\tnil\t2\n");
}

// Numbers joined with `..`, `..=` or interpolation are written by the
// script environment's tostring (Luau's number format in the runtime), as in Luau.
TEST(LuauTranslate, ConcatenationWritesNumbersThroughTostring) {
  const char* setup = "local raw = tostring\ntostring = function(v) return type(v) == 'number' and '<' .. raw(v) .. '>' or raw(v) end";
  testing::RunResult r = testing::run_luau(
      "local n = 1.5\nlocal s = 'a' .. n .. 'b' .. 2\nlocal c = 3\nc ..= n\nlocal t = setmetatable({}, { __concat = function(a, b) return 'meta' end })\n"
      "print(s, c, `{n}`, 'x' .. 'y', t .. 'z', 'z' .. t)\n",
      "cat.luau", setup);
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  EXPECT_EQ(r.output, "a<1.5>b<2>\t<3><1.5>\t<1.5>\txy\tmeta\tmeta\n");
}

TEST(LuauTranslate, NamesLuaJITReservesOrTheTranslatorUsesAreRenamedApart) {
  std::set<std::string> seen;
  for (const char* n : {"goto", "__lt_ugoto", "__lt", "__lt_box", "__lt_u", "x", "__l", "_goto"}) {
    std::string mapped = lua_identifier(n);
    EXPECT_TRUE(seen.insert(mapped).second) << n << " collides as " << mapped;
    EXPECT_NE(mapped, "goto");
  }
  EXPECT_EQ(lua_identifier("plain"), "plain");
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ with a
// short literal (GCC bug 105329); off for this test only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
TEST(LuauTranslate, EveryByteSurvivesAStringLiteral) {
  std::string src = "local s = \"";
  for (int b = 0; b < 256; ++b) src += "\\" + std::to_string(b);
  src += "\"\nlocal ok = #s == 256\nfor i = 1, 256 do if s:byte(i) ~= i - 1 then ok = false end end\nprint(ok)\n";
  src += "print([[raw\r\n]] == 'raw\\n')\n";  // a CR LF inside a long string reads as LF
  testing::RunResult r = testing::run_luau(src);
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  EXPECT_EQ(r.output, "true\ntrue\n");
}
#pragma GCC diagnostic pop

// Luau's lexer takes a NUL byte for the end of the source.
TEST(LuauTranslate, NulByteEndsTheSource) {
  using namespace std::string_literals;
  testing::RunResult r = testing::run_luau("print('before')\0 this is never read ("s);
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "before\n");
  CompileResult c = compile("local s = [[open\0]]"s, "n.luau");
  EXPECT_EQ(c.error, "n.luau:1: Malformed string; did you forget to finish it?");
}

TEST(LuauTranslate, NumberLiteralsKeepTheirValues) {
  testing::RunResult r = testing::run_luau(
      "print(0xFFFFFFFFFFFFFFFFF == 2^64, 0b11111111 == 255, 1_0.5_0 == 10.5, 9007199254740993 == 2^53)\n"
      "print(0x8000000000000000 == 2^63, 1e308 * 10 == math.huge)\n");
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.output, "true\ttrue\ttrue\ttrue\ntrue\ttrue\n");
}

// The host may run under a locale whose decimal separator is a comma; number
// literals must neither fail to parse nor be written back as "10,5".
TEST(LuauTranslate, NumberLiteralsIgnoreTheDecimalSeparatorOfTheLocale) {
  struct NumericLocale {
    std::string saved;
    bool active = false;
    NumericLocale() {
      const char* current = std::setlocale(LC_NUMERIC, nullptr);
      saved = current ? current : "C";
      active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~NumericLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
  };
  testing::RunResult r;
  {
    NumericLocale comma;
    if (!comma.active) GTEST_SKIP() << "no comma locale installed";
    r = testing::run_luau(
        "print(1.5 * 2 == 3, 1_0.5_0 == 10.5, 0xFFFFFFFFFFFFFFFFF == 2^64, .25 + 1e-2 == 0.26)\n");
  }
  ASSERT_TRUE(r.ran) << r.error << "\n" << r.lua;
  EXPECT_EQ(r.output, "true\ttrue\ttrue\ttrue\n");
}

TEST(LuauTranslate, DeepNestingIsAnErrorNotACrash) {
  std::string deep = "local x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\n";
  CompileResult c = compile(deep, "d.luau");
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.error, "d.luau:1: Exceeded allowed recursion depth; simplify your expression to make the code compile");
  std::string blocks;
  for (int i = 0; i < 3000; ++i) blocks += "do ";
  c = compile(blocks, "d.luau");
  EXPECT_FALSE(c.ok);
  EXPECT_NE(c.error.find("Exceeded allowed recursion depth; simplify your block"), std::string::npos) << c.error;
}

// A chain of function types nests through return types alone; it must meet
// the same depth limit instead of exhausting the stack.
TEST(LuauTranslate, DeepFunctionTypeChainsAreAnErrorNotACrash) {
  auto chain = [](const std::string& link, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += link;
    return s;
  };
  struct Case {
    const char* name;
    std::string source;
  };
  const Case cases[] = {
      {"local annotation", "local x: " + chain("() -> ", 100000) + "number = 1\n"},
      {"typed parameters", "local x: " + chain("(number) -> ", 100000) + "number = 1\n"},
      {"return annotation", "local function f(): " + chain("() -> ", 100000) + "number end\n"},
      {"type alias", "type T = " + chain("() -> ", 100000) + "number\n"},
      {"cast", "local x = 1 :: " + chain("() -> ", 100000) + "number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompileResult r = compile(c.source, "d.luau");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "d.luau:1: Exceeded allowed recursion depth; simplify your type annotation to make the code compile");
  }
  // A chain well inside the limit still compiles.
  CompileResult ok = compile("local x: " + chain("() -> ", 200) + "number = nil\n", "d.luau");
  EXPECT_TRUE(ok.ok) << ok.error;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool loads_on_luajit(const std::string& lua) {
  lua_State* L = luaL_newstate();
  bool ok = luaL_loadbuffer(L, lua.data(), lua.size(), "=t") == 0;
  lua_close(L);
  return ok;
}

// Whatever the input, the front end either reports an error or produces Lua
// that LuaJIT accepts: cut every corpus program at many points and mutate bytes.
TEST(LuauTranslate, TruncatedAndMutatedProgramsNeverYieldInvalidLua) {
  std::mt19937 rng(12345);
  const char* noise = "()[]{}=.:;,'\"`\\-+*/%^#<>~!@&|?0aZ_ \n\t\xc3";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TAVRIC_SOURCE_DIR) / "tests/luau/corpus/valid")) {
    if (e.path().extension() != ".luau") continue;
    std::string src = read_file(e.path());
    SCOPED_TRACE(e.path().filename().string());
    for (size_t cut = 0; cut < src.size(); cut += 7) {
      CompileResult c = compile(std::string_view(src).substr(0, cut), "f.luau");
      if (c.ok) {
        EXPECT_TRUE(loads_on_luajit(c.lua)) << "cut at " << cut << "\n" << c.lua;
      } else {
        EXPECT_GE(c.line, 1);
      }
    }
    for (int round = 0; round < 200; ++round) {
      std::string m = src;
      for (int k = 0; k < 3; ++k) m[rng() % m.size()] = noise[rng() % (sizeof noise - 1)];
      CompileResult c = compile(m, "f.luau");
      if (c.ok) {
        EXPECT_TRUE(loads_on_luajit(c.lua)) << m << "\n---\n" << c.lua;
      }
    }
  }
}

}  // namespace
}  // namespace game::luau

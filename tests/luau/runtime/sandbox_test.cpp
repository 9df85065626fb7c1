// Read-only tables and the sandbox, from scripts and from C.
#include "runtime_fixture.h"

namespace {

using namespace game::luau;
using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

class SandboxTest : public RuntimeTest {};

// The rows run in order on one runner, so a write that got through would show later: the first row
// tries to clear math.sin, and a later one still calls it and expects 0.
TEST_F(SandboxTest, WritesToLibrariesAndGlobalsAreRefused) {
  // In the row on a script's own globals, x = 5 lands in the script's table and not in the shared
  // one, so x reads 5 while rawget(_G, 'x') and _G.x both give nil.
  const ScriptCase cases[] = {
      {"library field", "math.sin = nil", "error: test:1: attempt to modify a readonly table"},
      {"new library field", "string.foo = 1", "error: test:1: attempt to modify a readonly table"},
      {"global through _G", "_G.print = nil", "error: test:1: attempt to modify a readonly table"},
      // library functions refuse the write without naming a line, as in Luau
      {"rawset", "rawset(table, 'x', 1)", "error: attempt to modify a readonly table"},
      {"setmetatable", "setmetatable(math, {})", "error: attempt to modify a readonly table"},
      {"table.insert", "table.insert(os, 1)", "error: attempt to modify a readonly table"},
      {"table.clear", "table.clear(utf8)", "error: attempt to modify a readonly table"},
      {"table.move into", "table.move({1}, 1, 1, 1, bit32)", "error: attempt to modify a readonly table"},
      {"string metatable stand-in", "getmetatable('').__index = {}", "error: test:1: attempt to modify a readonly table"},
      // a library function answers with the thread's globals, never its own environment
      {"library functions' environment", "print(getfenv(table.find) == getfenv(0), getfenv(print) == getfenv(0))",
       "true\ttrue"},
      {"library environments stay out of reach", "print(pcall(setfenv, table.find, {}))",
       "false\t'setfenv' cannot change environment of given object"},
      {"libraries stay intact after refused writes",
       "pcall(function() math.sin = nil end) pcall(function() _G.print = nil end) print(math.sin(0), type(print))",
       "0\tfunction"},
      {"a script's globals are its own", "x = 5 print(x, rawget(_G, 'x'), _G.x)", "5\tnil\tnil"},
      // level 0 is the script's own globals: replacing them leaves the running chunk's environment
      {"setfenv of the running thread", "setfenv(0, {x = 1}) print(getfenv(0).x, x)", "1\tnil"},
      {"setfenv of a function level", "local function f() setfenv(1, {print = print, x = 3}) print(x) end f() print(x)",
       "3\nnil"},
      {"tables a script makes stay writable", "local t = {} t.x = 1 t[1] = 2 print(t.x, t[1])", "1\t2"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// The order matters: the first script sets the name and the second, on the same runner, must not
// see it.
TEST_F(SandboxTest, ScriptGlobalsDoNotLeakBetweenScripts) {
  EXPECT_EQ(run("shared_name = 1 print(shared_name)"), "1");
  EXPECT_EQ(run("print(shared_name)"), "nil");
}

TEST_F(SandboxTest, ReadOnlyTablesReadAsScriptsExpect) {
  // In the row on write paths, a call that isn't last in an argument list is cut to one value. The
  // first five pcalls therefore give just false, and the sixth gives false and its message: six
  // falses, one text. The second print then shows the elements and all three length measures
  // unchanged. The 44 in the first row is the number of entries in math, so adding or removing a
  // library function means changing it.
  const ScriptCase cases[] = {
      {"pairs over a library", "local n = 0 for k, v in pairs(math) do n = n + 1 end print(n, math.pi)",
       "44\t3.141592653589793"},
      {"next and rawget", "print(rawget(string, 'len') == string.len, next(table.freeze({a = 1})))", "true\ta\t1"},
      {"array part", "local t = table.freeze({10, 20, 30}) local s = 0 for _, v in ipairs(t) do s = s + v end "
                     "print(#t, s, t[2], select('#', unpack(t)), table.concat(t, ','))",
       "3\t60\t20\t3\t10,20,30"},
      {"mixed table", "local t = table.freeze({1, 2, a = 'x'}) local n = 0 for k in pairs(t) do n = n + 1 end "
                      "print(n, t.a, #t, table.find(t, 2))",
       "3\tx\t2\t2"},
      {"frozen table refuses", "local t = table.freeze({a = 1}) t.a = 2",
       "error: test:1: attempt to modify a readonly table"},
      {"frozen array refuses growth", "local t = table.freeze({1}) t[2] = 2",
       "error: test:1: attempt to modify a readonly table"},
      {"frozen array refuses an overwrite", "local f = table.freeze({1, 2}) f[1] = 5",
       "error: test:1: attempt to modify a readonly table"},
      {"every write path leaves a frozen array as it was",
       "local f = table.freeze({1, 2, 3}) "
       "print(pcall(function() f[1] = 5 end), pcall(rawset, f, 2, 5), pcall(table.insert, f, 1, 0), "
       "pcall(table.remove, f), pcall(table.sort, f, function(a, b) return a > b end), "
       "pcall(table.move, {9, 9}, 1, 2, 1, f)) print(f[1], f[2], f[3], #f, rawlen(f), table.maxn(f))",
       "false\tfalse\tfalse\tfalse\tfalse\tfalse\tattempt to modify a readonly table\n1\t2\t3\t3\t3\t3"},
      {"freeze twice", "table.freeze(table.freeze({}))",
       "error: test:1: invalid argument #1 to 'freeze' (table is already frozen)"},
      {"freeze a protected table", "table.freeze(setmetatable({}, {__metatable = 1}))",
       "error: test:1: invalid argument #1 to 'freeze' (table has a protected metatable)"},
      {"isfrozen", "print(table.isfrozen(math), table.isfrozen(_G), table.isfrozen({}), table.isfrozen(table.clone(math)))",
       "true\ttrue\tfalse\tfalse"},
      {"metamethods of a frozen table",
       "local t = table.freeze(setmetatable({}, {__add = function() return 7 end, __index = function(_, k) return k .. '!' end})) "
       "print(t + t, t.hi)",
       "7\thi!"},
      {"a frozen table's __index function gets the table as self",
       "local t t = table.freeze(setmetatable({a = 1}, {__index = function(self, k) return self == t and k end})) "
       "print(t.a, t.zz)",
       "1\tzz"},
      {"a frozen table's __index table", "local t = table.freeze(setmetatable({}, {__index = {b = 2}})) print(t.b)", "2"},
      {"getmetatable of a frozen table", "local mt = {} print(getmetatable(table.freeze(setmetatable({}, mt))) == mt)",
       "true"},
      {"frozen class as a metatable",
       "local C = {} C.__index = C function C.hi(self) return 'hi ' .. self.n end table.freeze(C) "
       "print(setmetatable({n = 1}, C):hi())",
       "hi 1"},
      {"clone of a frozen table is writable", "local c = table.clone(table.freeze({a = 1})) c.a = 2 print(c.a)", "2"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

TEST_F(SandboxTest, CSideReadOnlyFlag) {
  // this-> is needed because the new variable L already hides the method L() in its own
  // initialiser.
  lua_State* L = this->L();
  // the globals are read-only after the sandbox; lifting the flag lets the host
  // add a global and raw access sees the contents again
  EXPECT_TRUE(lua_getreadonly(L, LUA_GLOBALSINDEX));
  lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
  EXPECT_FALSE(lua_getreadonly(L, LUA_GLOBALSINDEX));
  // The flag belongs to one table and isn't inherited: opening the globals leaves math read-only.
  lua_getfield(L, LUA_GLOBALSINDEX, "math");
  EXPECT_TRUE(lua_getreadonly(L, -1));
  lua_pop(L, 1);
  lua_pushliteral(L, "print");
  // Takes the key from the top of the stack and puts the value in its place, so a single pop
  // restores the balance.
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
  lua_pop(L, 1);
  lua_pushinteger(L, 42);
  lua_setfield(L, LUA_GLOBALSINDEX, "Answer");
  // The flag has to go back on before scripts run, or the write to _G.Answer below would succeed.
  lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
  EXPECT_TRUE(lua_getreadonly(L, LUA_GLOBALSINDEX));
  // Answer is first read from the shared table as 42. The assignment then creates the script's own
  // Answer, so the bare name gives 1 while _G.Answer is still 42.
  EXPECT_EQ(run("print(Answer, pairs(_G) ~= nil) Answer = 1 print(Answer, _G.Answer)"), "42\ttrue\n1\t42");
  EXPECT_EQ(run("_G.Answer = 2"), "error: test:1: attempt to modify a readonly table");
  // Shows that the pushes and pops above balance and that run leaves nothing behind on the stack.
  EXPECT_EQ(lua_gettop(L), 0);
}

// The contents change but the table object stays the same, so a reference taken earlier would see
// the new fields without fetching Data again.
TEST_F(SandboxTest, TableRefilledInPlaceKeepsItsIdentity) {
  // the update pattern of a host that replaces a published table's contents
  lua_State* L = this->L();
  lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "one");
  lua_setfield(L, -2, "a");
  // The table is filled first and flagged while it is still on the stack, since the next
  // lua_setfield pops it.
  lua_setreadonly(L, -1, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, "Data");
  lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
  EXPECT_EQ(run("Keep = Data print(Data.a)"), "one");

  lua_getfield(L, LUA_GLOBALSINDEX, "Data");
  // Only Data is opened here. The globals can stay read-only because the table is fetched from
  // them and never stored again.
  lua_setreadonly(L, -1, 0);
  lua_pushliteral(L, "a");
  lua_pushnil(L);
  // With the table, "a" and nil on the stack, the table sits at -3. Storing nil removes the field,
  // and the call pops key and value, so the table is on top again.
  lua_rawset(L, -3);
  lua_pushliteral(L, "two");
  lua_setfield(L, -2, "b");
  lua_setreadonly(L, -1, 1);
  lua_pop(L, 1);
  // A fresh script finds a gone and b present, and table.isfrozen confirms that the flag set from
  // C is the one scripts see.
  EXPECT_EQ(run("print(Data.a, Data.b, table.isfrozen(Data))"), "nil\ttwo\ttrue");
}

TEST_F(SandboxTest, SetReadonlyOnANonTableRaises) {
  lua_State* L = this->L();
  // The failing call is wrapped in a C function so that lua_pcall can catch the error; raised
  // outside a protected call, it would reach Lua's panic handler and end the process.
  lua_pushcfunction(L, [](lua_State* S) {
    lua_pushinteger(S, 1);
    lua_setreadonly(S, -1, 1);
    return 0;
  });
  // ASSERT stops the test here on success, when there would be no message on the stack for the
  // next line to read.
  ASSERT_NE(::lua_pcall(L, 0, 0, 0), 0);
  // The message is compared before the pop, because the pointer from lua_tostring is only
  // guaranteed while the string is on the stack.
  EXPECT_STREQ(lua_tostring(L, -1), "lua_setreadonly: value is not a table");
  lua_pop(L, 1);
}

}  // namespace

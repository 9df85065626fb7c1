// The C API shapes the script host uses: tagged userdata, light userdata,
// references, thread data, resume, named closures and Luau's argument errors.
#include "runtime_fixture.h"

#include "luau/runtime/lua_clock.h"

namespace {

using namespace game::luau;
using testkit_luau::RuntimeTest;
using testkit_luau::ScriptCase;

// Adds the publishing of C functions to the runtime fixture. The tests either drive the C API on
// L() directly or publish functions here and compare the text that run() gives for a script.
class CApiTest : public RuntimeTest {
 protected:
  // Publishes a named closure as a global.
  void define(const char* global, lua_CFunction fn, const char* debugname, int nup = 0) {
    lua_State* L = this->L();
    // Takes the top nup stack values as the closure's upvalues, so a caller that passes nup must
    // push them first.
    lua_pushcclosurek(L, fn, debugname, nup, nullptr);
    // The globals are read-only, so they are unlocked for this one write and locked again
    // afterwards. Scripts then meet them in their usual state.
    lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, global);
    lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
  }
};

// The payload of the tagged userdata made here: tag 2 in the handle tests and tag 5 in the
// number-like one.
struct Handle {
  int id;
};

TEST_F(CApiTest, TaggedUserdata) {
  lua_State* L = this->L();
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "engine.NodeHandle");
  lua_setfield(L, -2, "__type");
  // The metatable has to be registered for tag 2 before the next call, which attaches it to the
  // new userdata.
  lua_setuserdatametatable(L, 2);

  auto* h = static_cast<Handle*>(lua_newuserdatataggedwithmetatable(L, sizeof(Handle), 2));
  h->id = 41;
  EXPECT_EQ(lua_userdatatag(L, -1), 2);
  EXPECT_EQ(lua_touserdatatagged(L, -1, 2), h);
  // Asking with another tag gives null instead of the pointer, which lets a C function tell its
  // own userdata from others.
  EXPECT_EQ(lua_touserdatatagged(L, -1, 1), nullptr);
  EXPECT_STREQ(luau_typename(L, -1), "engine.NodeHandle");
  lua_getuserdatametatable(L, 2);
  // The tag's metatable is on top and the userdata below it. This pushes the userdata's own
  // metatable, so the two can be compared for identity. The pop of two then leaves the userdata on
  // top.
  ASSERT_TRUE(lua_getmetatable(L, -2));
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pop(L, 2);

  // A payload of zero bytes still has an address, and 16 is accepted as a tag while 17 is refused
  // below. This call attaches no metatable.
  void* plain_tagged = lua_newuserdatatagged(L, 0, 16);
  EXPECT_NE(plain_tagged, nullptr);
  EXPECT_EQ(lua_userdatatag(L, -1), 16);
  EXPECT_FALSE(lua_getmetatable(L, -1));
  lua_newuserdata(L, 8);  // not made through the tagged shape
  EXPECT_EQ(lua_userdatatag(L, -1), -1);
  EXPECT_EQ(lua_touserdatatagged(L, -1, 0), nullptr);
  lua_pushinteger(L, 1);
  // A number gives the same -1 as an untagged userdata, so -1 means "no script tag" and not "some
  // other userdata".
  EXPECT_EQ(lua_userdatatag(L, -1), -1);
  // The bad tag raises a Lua error, so the call is wrapped in a function and run protected. Raised
  // outside a protected call, it would end in Lua's panic handler.
  lua_pushcfunction(L, [](lua_State* S) {
    lua_newuserdatatagged(S, 4, 17);
    return 0;
  });
  ASSERT_NE(::lua_pcall(L, 0, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "userdata tag 17 is out of range");
  lua_settop(L, 0);

  // the buffer type is not a script tag
  std::string blob = luau_compile("return buffer.create(8)");
  ASSERT_EQ(luau_load(L, "=t", blob.data(), blob.size(), 0), 0);
  ASSERT_EQ(game::luau::lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_userdatatag(L, -1), -1);
  EXPECT_STREQ(luau_typename(L, -1), "buffer");
  lua_settop(L, 0);
}

TEST_F(CApiTest, TagCheckInAMethodCall) {
  lua_State* L = this->L();
  // The outer table is the metatable and the inner one its method table. "add" goes into the inner
  // table, which then becomes the outer one's __index.
  lua_createtable(L, 0, 2);
  lua_createtable(L, 0, 1);
  lua_pushcclosurek(
      L,
      [](lua_State* S) {
        // With `h:add(5)` the receiver is argument 1 and the 5 is argument 2. The name given here
        // is the expected type shown in the error text.
        auto* h = static_cast<Handle*>(luaL_checkuserdatatagged(S, 1, 2, "NodeHandle"));
        // The integer check drops the fraction, so with id 10 the call h:add(2.9) gives 10 + 2 =
        // 12.
        lua_pushinteger(S, h->id + game::luau::luaL_checkinteger(S, 2));
        return 1;
      },
      "NodeHandle.add", 0, nullptr);
  lua_setfield(L, -2, "add");
  lua_setfield(L, -2, "__index");
  lua_pushliteral(L, "NodeHandle");
  lua_setfield(L, -2, "__type");
  lua_setuserdatametatable(L, 2);
  define(
      "make", [](lua_State* S) {
        static_cast<Handle*>(lua_newuserdatataggedwithmetatable(S, sizeof(Handle), 2))->id = 10;
        return 1;
      },
      "make");
  // The dot call in "wrong receiver" puts a table in the receiver's place, which is why the error
  // names argument 1. In h:add() the receiver fills that place and argument 2 is the missing one.
  const ScriptCase cases[] = {
      {"method call", "local h = make() print(h:add(5), h:add(2.9), typeof(h))", "15\t12\tNodeHandle"},
      {"wrong receiver", "local h = make() h.add({}, 1)",
       "error: test:1: invalid argument #1 to 'NodeHandle.add' (NodeHandle expected, got table)"},
      {"missing argument", "local h = make() h:add()",
       "error: test:1: missing argument #2 to 'NodeHandle.add' (number expected)"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

TEST_F(CApiTest, RegistryReferences) {
  lua_State* L = this->L();
  lua_createtable(L, 0, 0);
  // Unlike luaL_ref of the Lua auxiliary library, which pops the value, this leaves it on the
  // stack. Callers that no longer need the value pop it themselves.
  int ref = lua_ref(L, -1);
  EXPECT_GE(ref, 0);
  EXPECT_EQ(lua_gettop(L), 1);  // the value stays
  lua_getref(L, ref);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  lua_unref(L, ref);
  lua_getref(L, ref);
  // After the release the reference must no longer lead to the table. The test pins down nothing
  // else about what the slot gives.
  EXPECT_FALSE(lua_istable(L, -1));
  lua_settop(L, 0);
  lua_pushnil(L);
  // Nil takes no slot: its reference is -1, which differs from the references of real values,
  // checked above to be at least 0.
  EXPECT_EQ(lua_ref(L, -1), -1);
  lua_unref(L, -1);  // releasing "none" is harmless
  lua_settop(L, 0);
}

// Reads the running thread's data as a number.
int thread_data_of_caller(lua_State* L) {
  // L is the thread that makes the call, so a coroutine reads its own data and not that of the
  // thread that resumed it. Without data the answer is -1.
  auto* p = static_cast<int*>(lua_getthreaddata(L));
  lua_pushinteger(L, p ? *p : -1);
  return 1;
}

TEST_F(CApiTest, ThreadDataAcrossYieldsAndResumeFrom) {
  lua_State* L = this->L();
  define("owner", thread_data_of_caller, "owner");
  // The first resume passes a = 5 and yields owner() = 7 together with 5. The second passes 100 as
  // x, and owner() now reads 9, so the function returns 109.
  std::string blob = luau_compile("return function(a) local x = coroutine.yield(owner(), a) return owner() + x end");
  ASSERT_EQ(luau_load(L, "=co", blob.data(), blob.size(), 0), 0);
  ASSERT_EQ(game::luau::lua_pcall(L, 0, 1, 0), 0);

  lua_State* co = lua_newthread(L);
  // The reference keeps the coroutine from being collected once it is popped. The pop also brings
  // the script's function back to the top, where lua_xmove takes it from.
  int co_ref = lua_ref(L, -1);
  lua_pop(L, 1);
  int instance = 7;
  lua_setthreaddata(co, &instance);
  EXPECT_EQ(lua_getthreaddata(co), &instance);
  lua_xmove(L, co, 1);  // the function

  lua_pushinteger(co, 5);
  ASSERT_EQ(game::luau::lua_resume(co, L, 1), LUA_YIELD);
  ASSERT_EQ(lua_gettop(co), 2);
  EXPECT_EQ(lua_tointeger(co, 1), 7);
  EXPECT_EQ(lua_tointeger(co, 2), 5);
  // Clears the two yielded values, so that the 100 pushed next is the only thing the second resume
  // hands over.
  lua_settop(co, 0);
  // The thread holds a pointer to instance, so the new value is seen in the script without setting
  // the thread data again.
  instance = 9;
  lua_pushinteger(co, 100);
  ASSERT_EQ(game::luau::lua_resume(co, L, 1), LUA_OK);
  EXPECT_EQ(lua_tointeger(co, -1), 109);
  lua_unref(L, co_ref);
  lua_settop(L, 0);
}

TEST_F(CApiTest, ResumeReportsErrorsInLuauWording) {
  lua_State* L = this->L();
  // The faulty call comes after the yield, so the error arises in the second resume and its text
  // is read from the coroutine's own stack.
  std::string blob = luau_compile("coroutine.yield() local s = string.rep() ");
  ASSERT_EQ(luau_load(L, "=co", blob.data(), blob.size(), 0), 0);
  lua_State* co = lua_newthread(L);
  // The chunk lies below the new thread. A copy is moved over and the thread stays on L's stack,
  // which keeps it alive without a reference.
  lua_pushvalue(L, -2);
  lua_xmove(L, co, 1);
  ASSERT_EQ(game::luau::lua_resume(co, L, 0), LUA_YIELD);
  ASSERT_EQ(game::luau::lua_resume(co, L, 0), LUA_ERRRUN);
  // Stock Lua 5.1 would say "bad argument #1 to 'rep' (string expected, got no value)". The resume
  // has to deliver the reworded text, with the chunk name and line kept.
  EXPECT_STREQ(lua_tostring(co, -1), "co:1: missing argument #1 to 'rep' (string expected)");
  lua_settop(L, 0);
}

// Texts read off the faulting frame come out the same through the C calls
// the engine makes: a protected call, and a resume whose coroutine died.
TEST_F(CApiTest, CallsAndResumesFromCWordErrorsFromTheFaultingFrame) {
  lua_State* L = this->L();
  std::string blob = luau_compile("local s = 'x'\ns:nosuch()");
  ASSERT_EQ(luau_load(L, "=call", blob.data(), blob.size(), 0), 0);
  ASSERT_NE(game::luau::lua_pcall(L, 0, 0, 0), 0);
  // The message needs the method's name and the receiver's type, neither of which is in stock
  // Lua's "a nil value" text.
  EXPECT_STREQ(lua_tostring(L, -1), "call:2: attempt to call missing method 'nosuch' of string");
  lua_settop(L, 0);

  blob = luau_compile("coroutine.yield()\nlocal t = {}\nlocal _ = 1 < t");
  ASSERT_EQ(luau_load(L, "=co", blob.data(), blob.size(), 0), 0);
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, -2);
  lua_xmove(L, co, 1);
  ASSERT_EQ(game::luau::lua_resume(co, L, 0), LUA_YIELD);
  ASSERT_EQ(game::luau::lua_resume(co, L, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(co, -1), "co:3: attempt to compare number < table");
  lua_settop(L, 0);
}

// This function and those after it each put their arguments through one kind of check and return
// something a script can print. Doubling shows that the converted number is used: '1.5' gives 3.
int takes_number(lua_State* L) {
  lua_pushnumber(L, game::luau::luaL_checknumber(L, 1) * 2);
  return 1;
}
int takes_string(lua_State* L) {
  size_t len = 0;
  const char* s = game::luau::luaL_checklstring(L, 1, &len);
  // Pushing with the length that the check reported keeps strings whole even if they contain zero
  // bytes.
  lua_pushlstring(L, s, len);
  return 1;
}
int takes_boolean(lua_State* L) {
  // The result is negated, so `flag(false)` printing true shows that false was accepted as a
  // value.
  lua_pushboolean(L, !game::luau::luaL_checkboolean(L, 1));
  return 1;
}
int takes_integer(lua_State* L) {
  lua_pushinteger(L, game::luau::luaL_checkinteger(L, 1));
  return 1;
}
int takes_optional(lua_State* L) {
  // The defaults -1 and "none" stand in for an argument that is absent or nil. Any other wrong
  // type still raises, as `opt(false)` shows.
  lua_pushnumber(L, game::luau::luaL_optnumber(L, 1, -1));
  size_t len = 0;
  const char* s = game::luau::luaL_optlstring(L, 2, "none", &len);
  lua_pushlstring(L, s, len);
  return 2;
}
int takes_table(lua_State* L) {
  game::luau::luaL_checktype(L, 1, LUA_TTABLE);
  return 0;
}
// luaL_argerror raises and does not come back, so there is no result to return.
int argument_error(lua_State* L) { game::luau::luaL_argerror(L, 2, "must be positive"); }
int upvalues(lua_State* L) {
  // Indices 1 and 2 must mean the values the caller pushed, in that order, even though the closure
  // also carries a debug name.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, lua_upvalueindex(2));
  return 2;
}
int unnamed(lua_State* L) {
  // Published without a debug name, so the error has to take its name from the call site, here the
  // global `plain`.
  game::luau::luaL_checknumber(L, 1);
  return 0;
}

TEST_F(CApiTest, NamedClosuresAndArgumentChecks) {
  define("num", takes_number, "Engine.set_render_scale");
  define("str", takes_string, "Engine.log");
  define("flag", takes_boolean, "Engine.set_use_taa");
  define("int", takes_integer, "Engine.set_max_fps");
  define("opt", takes_optional, "UI.close_modal");
  define("tab", takes_table, "Shape2D.circle");
  define("argerr", argument_error, "Shape3D.sphere");
  // Pushed before define, which takes both as upvalues: "first" becomes index 1 and 2 becomes
  // index 2.
  lua_pushliteral(L(), "first");
  lua_pushinteger(L(), 2);
  define("ups", upvalues, "ups", 2);
  // Installed by hand because define gives its closures a debug name, and this case needs one
  // without.
  lua_pushcfunction(L(), unnamed);
  lua_setreadonly(L(), LUA_GLOBALSINDEX, 0);
  lua_setfield(L(), LUA_GLOBALSINDEX, "plain");
  lua_setreadonly(L(), LUA_GLOBALSINDEX, 1);

  // An absent argument and an explicit nil are worded differently: `num()` is "missing",
  // `num(nil)` is "invalid ... got nil". The sum 0.1 + 0.2 must print all its digits, where stock
  // Lua's 14-digit format would show 0.3. Under `pcall(num)` no script line makes the call, so the
  // message has no position.
  const ScriptCase cases[] = {
      {"number", "print(num(2), num('1.5'))", "4\t3"},
      {"number missing", "num()", "error: test:1: missing argument #1 to 'Engine.set_render_scale' (number expected)"},
      {"number of wrong type", "num(nil)",
       "error: test:1: invalid argument #1 to 'Engine.set_render_scale' (number expected, got nil)"},
      {"vector is named as such", "num(vector.one)",
       "error: test:1: invalid argument #1 to 'Engine.set_render_scale' (number expected, got vector)"},
      {"string accepts numbers in Luau's text", "print(str(0.1 + 0.2), str('x'), str(12))", "0.30000000000000004\tx\t12"},
      {"string of wrong type", "str({})", "error: test:1: invalid argument #1 to 'Engine.log' (string expected, got table)"},
      {"boolean only", "print(flag(false))", "true"},
      {"boolean refuses nil", "flag(nil)",
       "error: test:1: invalid argument #1 to 'Engine.set_use_taa' (boolean expected, got nil)"},
      {"boolean refuses numbers", "flag(1)",
       "error: test:1: invalid argument #1 to 'Engine.set_use_taa' (boolean expected, got number)"},
      {"integer drops the fraction toward zero", "print(int(2.9), int(-2.9))", "2\t-2"},
      {"optional arguments", "print(opt()) print(opt(nil, nil)) print(opt(3, 'x'))", "-1\tnone\n-1\tnone\n3\tx"},
      {"optional of wrong type", "opt(false)",
       "error: test:1: invalid argument #1 to 'UI.close_modal' (number expected, got boolean)"},
      {"checktype", "tab(1)", "error: test:1: invalid argument #1 to 'Shape2D.circle' (table expected, got number)"},
      {"argerror", "argerr(1, 2)", "error: test:1: invalid argument #2 to 'Shape3D.sphere' (must be positive)"},
      {"user upvalues keep their indices", "print(ups())", "first\t2"},
      {"a plain C function is named by its call site", "plain()",
       "error: test:1: missing argument #1 to 'plain' (number expected)"},
      {"the debug name also shows in pcall", "print(pcall(num))",
       "false\tmissing argument #1 to 'Engine.set_render_scale' (number expected)"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

TEST_F(CApiTest, ToLString) {
  lua_State* L = this->L();
  struct Case {
    const char* script;
    const char* text;
  };
  // Numbers and vectors must come out in Luau's text form, and a __tostring metamethod decides the
  // text of its table.
  const Case cases[] = {
      {"return 0.1", "0.1"},
      {"return 1e21", "1e+21"},
      {"return nil", "nil"},
      {"return false", "false"},
      {"return vector.create(1, 2, 3)", "1, 2, 3"},
      {"return setmetatable({}, {__tostring = function() return 'me' end})", "me"},
  };
  for (const Case& c : cases) {
    std::string blob = luau_compile(c.script);
    ASSERT_EQ(luau_load(L, "=t", blob.data(), blob.size(), 0), 0);
    ASSERT_EQ(game::luau::lua_pcall(L, 0, 1, 0), 0);
    size_t len = 0;
    // The text is compared before the stack is cleared, since the pointer is only good while its
    // string is still referenced.
    EXPECT_STREQ(game::luau::luaL_tolstring(L, -1, &len), c.text) << c.script;
    lua_settop(L, 0);
  }
}

TEST_F(CApiTest, CompileErrorsSurfaceAtLoad) {
  lua_State* L = this->L();
  std::string blob = luau_compile("local x = = 1");
  // Compiling reports no failure by itself: the result is a non-empty blob, and the syntax error
  // appears when that blob is loaded.
  ASSERT_FALSE(blob.empty());
  ASSERT_EQ(luau_load(L, "=scripts/broken.luau", blob.data(), blob.size(), 0), 1);
  std::string msg = lua_tostring(L, -1);
  // rfind with start 0 can only match at the beginning, so this checks that the message starts
  // with the chunk name, without its leading "=", and the line.
  EXPECT_EQ(msg.rfind("scripts/broken.luau:1:", 0), 0u) << msg;
  lua_settop(L, 0);
  // a chunk that begins like LuaJIT bytecode is refused, never run as bytecode
  std::string esc = luau_compile("\x1bLJ\x02");
  EXPECT_EQ(luau_load(L, "=x", esc.data(), esc.size(), 0), 1);
  lua_settop(L, 0);
}

TEST_F(CApiTest, LoadIntoAGivenEnvironment) {
  lua_State* L = this->L();
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, 3);
  lua_setfield(L, -2, "k");
  std::string blob = luau_compile("return k");
  // The last argument is the stack index of the environment table, here the one on top. The
  // chunk's global k is then read from that table and gives 3, where the other loads pass 0.
  ASSERT_EQ(luau_load(L, "=t", blob.data(), blob.size(), -1), 0);
  ASSERT_EQ(game::luau::lua_pcall(L, 0, 1, 0), 0);
  EXPECT_EQ(lua_tointeger(L, -1), 3);
  lua_settop(L, 0);
}

TEST(LuaClock, MonotonicAndOsClockStartsNearZero) {
  double a = lua_clock();
  double b = lua_clock();
  // Two readings may fall on the same tick, so equality is allowed.
  EXPECT_LE(a, b);
  EXPECT_LE(lua_clock_origin(), a);
  game::luau::ScriptRunner runner;
  std::vector<std::string> lines;
  set_print_sink(runner.state(), [](void* out, std::string_view line) {
    static_cast<std::vector<std::string>*>(out)->emplace_back(line);
  }, &lines);
  // The bound of 3600 shows that os.clock counts from a recent start: a clock counting from the
  // epoch would be far beyond it.
  ASSERT_TRUE(runner.run_source("t", "local a = os.clock() local b = os.clock() print(a >= 0, b >= a, a < 3600)"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "true\ttrue\ttrue");
}

}  // namespace

namespace {

using namespace game::luau;

class CApiMoreTest : public testkit_luau::RuntimeTest {};

TEST_F(CApiMoreTest, RawFieldsOfReadOnlyTablesAndMainThread) {
  lua_State* L = this->L();
  lua_getfield(L, LUA_GLOBALSINDEX, "math");
  // Returns the type of the value it pushes. A missing field still pushes nil, so both lookups
  // need their pop.
  EXPECT_EQ(lua_rawgetfield(L, -1, "floor"), LUA_TFUNCTION);
  lua_pop(L, 1);
  EXPECT_EQ(lua_rawgetfield(L, -1, "nothing"), LUA_TNIL);
  lua_pop(L, 1);
  // Writing to a read-only table raises even through the raw call, so it is done inside a function
  // that can be run protected.
  lua_pushcfunction(L, [](lua_State* S) {
    lua_pushinteger(S, 1);
    lua_rawsetfield(S, 1, "x");
    return 0;
  });
  // The math table lies just below the closure. Its copy becomes argument 1, the table the closure
  // tries to change.
  lua_pushvalue(L, -2);
  ASSERT_NE(::lua_pcall(L, 1, 0, 0), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "attempt to modify a readonly table");
  lua_settop(L, 0);

  lua_createtable(L, 0, 0);
  lua_pushinteger(L, 5);
  lua_rawsetfield(L, -2, "y");
  EXPECT_EQ(lua_rawgetfield(L, -1, "y"), LUA_TNUMBER);
  EXPECT_EQ(lua_tointeger(L, -1), 5);
  lua_settop(L, 0);

  // iterating the globals' contents after the sandbox
  lua_pushtablecontents(L, LUA_GLOBALSINDEX);
  int names = 0;
  bool saw_print = false;
  // A nil key starts the traversal. Each round pops the value and leaves the key, from which
  // lua_next finds the following entry.
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    ++names;
    // The type is checked first because lua_tostring turns a number key into a string in place,
    // which would confuse the next lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && std::string(lua_tostring(L, -2)) == "print") saw_print = true;
    lua_pop(L, 1);
  }
  // A lower bound instead of an exact count, so adding a global does not break the test.
  EXPECT_GT(names, 30);
  EXPECT_TRUE(saw_print);
  lua_settop(L, 0);
  lua_createtable(L, 0, 0);
  lua_pushtablecontents(L, -1);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));  // a writable table is its own contents
  lua_settop(L, 0);

  lua_State* co = lua_newthread(L);
  EXPECT_EQ(lua_mainthread(co), L);
  EXPECT_EQ(lua_mainthread(L), L);
  // Only the address matters here. It is set on the main thread before `later` is created, because
  // a new thread takes over its creator's data at creation.
  int data = 0;
  lua_setthreaddata(L, &data);
  lua_State* later = lua_newthread(L);
  EXPECT_EQ(lua_getthreaddata(later), &data);  // inherited from its creator
  lua_settop(L, 0);

  int p = 0;
  lua_pushlightuserdata(L, &p);
  EXPECT_EQ(lua_tolightuserdata(L, -1), &p);
  lua_pushinteger(L, 1);
  // A value of another type gives null, so the caller needs no type check of its own first.
  EXPECT_EQ(lua_tolightuserdata(L, -1), nullptr);
  lua_settop(L, 0);
}

TEST_F(CApiMoreTest, FrozenSelfReferringTablesAreCollected) {
  lua_State* L = this->L();
  // Each table refers to itself and is otherwise held only as a weak key, so neither the cycle nor
  // the freezing may keep it alive. After collection next(weak) must find nothing.
  EXPECT_EQ(run("local weak = setmetatable({}, {__mode = 'k'}) "
                "for i = 1, 50 do local t = {} t.self = t weak[table.freeze(t)] = true end "
                "collectgarbage('collect') collectgarbage('collect') print(next(weak))"),
            "nil");
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace

namespace {

TEST(LuauErrorText, RewordsOnlyWhatItRecognises) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "got no value" becomes "missing argument" and loses the received type, cdata is called vector,
  // and the name '?' is left out. The name is also dropped for a nil global but kept for a nil
  // method. Messages cut off midway, such as "bad argument #", come back unchanged.
  const Case cases[] = {
      {"a.luau:3: bad argument #1 to 'rep' (string expected, got no value)",
       "a.luau:3: missing argument #1 to 'rep' (string expected)"},
      {"a.luau:3: bad argument #2 to 'floor' (number expected, got cdata)",
       "a.luau:3: invalid argument #2 to 'floor' (number expected, got vector)"},
      {"bad argument #1 to '?' (table expected, got nil)", "invalid argument #1 (table expected, got nil)"},
      {"x:1: bad argument #1 to 'f' (oops)\nmore (text)", "x:1: invalid argument #1 to 'f' (oops)\nmore (text)"},
      {"x:2: attempt to call global 'go' (a nil value)", "x:2: attempt to call a nil value"},
      {"x:2: attempt to call method 'go' (a nil value)", "x:2: attempt to call method 'go' (a nil value)"},
      {"x:1: invalid value (table) at index 3 in table for 'concat'",
       "x:1: invalid value (at index 3) in table for 'concat'"},
      {"bad argument #", "bad argument #"},
      {"bad argument #1 to 'unterminated", "bad argument #1 to 'unterminated"},
      {"plain message", "plain message"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(game::luau::luau_error_text(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// A number-like userdata: its metamethods answer in plain numbers, so a case
// shows both that the metamethod ran and which operand came first.
double operand(lua_State* S, int i) {
  // Tag 5 marks the number-like userdata. Anything else goes through lua_tonumber, which gives 0
  // for text that is no number, so 'abc' + num(1) is 0 + 1 = 1.
  if (auto* h = static_cast<Handle*>(lua_touserdatatagged(S, i, 5))) return h->id;
  return lua_tonumber(S, i);
}

}  // namespace

TEST_F(CApiTest, UserdataMetamethodsOnTheRightOfNumbersAndStrings) {
  lua_State* L = this->L();
  lua_createtable(L, 0, 5);
  lua_pushcfunction(L, [](lua_State* S) {
    lua_pushnumber(S, operand(S, 1) + operand(S, 2));
    return 1;
  });
  lua_setfield(L, -2, "__add");
  lua_pushcfunction(L, [](lua_State* S) {
    // Subtraction shows the operand order: 3 - num(10) is -7 while num(10) - 3 is 7. Addition
    // alone could not tell a swapped call from a right one.
    lua_pushnumber(S, operand(S, 1) - operand(S, 2));
    return 1;
  });
  lua_setfield(L, -2, "__sub");
  lua_pushcfunction(L, [](lua_State* S) {
    // Answers with the operand types, so a case can see that '2' arrives as a string and was not
    // turned into a number on the way.
    lua_pushfstring(S, "%s*%s", lua_typename(S, lua_type(S, 1)), lua_typename(S, lua_type(S, 2)));
    return 1;
  });
  lua_setfield(L, -2, "__mul");
  lua_pushcfunction(L, [](lua_State* S) {
    // Also serves `>`, which Lua evaluates as `<` with the operands swapped: num(1) > num(0) asks
    // whether 0 < 1.
    lua_pushboolean(S, operand(S, 1) < operand(S, 2));
    return 1;
  });
  lua_setfield(L, -2, "__lt");
  lua_pushcfunction(L, [](lua_State* S) {
    lua_pushfstring(S, "%s..%s", lua_typename(S, lua_type(S, 1)), lua_typename(S, lua_type(S, 2)));
    return 1;
  });
  lua_setfield(L, -2, "__concat");
  lua_pushliteral(L, "Num");
  lua_setfield(L, -2, "__type");
  // Registered before any script calls num, which attaches the metatable of tag 5 to each userdata
  // it makes.
  lua_setuserdatametatable(L, 5);
  define(
      "num", [](lua_State* S) {
        auto id = static_cast<int>(game::luau::luaL_checkinteger(S, 1));
        static_cast<Handle*>(lua_newuserdatataggedwithmetatable(S, sizeof(Handle), 5))->id = id;
        return 1;
      },
      "num");
  // No __div or __mod is set, so 3 / num(1) and 'x' % num(1) must fail, with the userdata named
  // Num after its __type. The last case guards plain arithmetic: twice the sum of 1 to 100 is
  // 10100, and '3' + 4 still converts the string to give 7.
  const ScriptCase cases[] = {
      {"number on the left", "local u = num(10) print(3 + u, 3 - u)", "13\t-7"},
      {"number on the right", "local u = num(10) print(u + 3, u - 3)", "13\t7"},
      {"the string reaches the metamethod as it is", "print('2' * num(1), num(1) * '2')", "string*userdata\tuserdata*string"},
      {"text that is no number", "print('abc' + num(1), '1e30' + num(0) == 1e30)", "1\ttrue"},
      {"other left operands", "print(true * num(1), print * num(1))", "boolean*userdata\tfunction*userdata"},
      {"concatenation", "print('a' .. num(1), nil .. num(1), num(1) .. true)", "string..userdata\tnil..userdata\tuserdata..boolean"},
      {"order between two", "print(num(1) < num(2), num(2) < num(1), num(1) > num(0))", "true\tfalse\ttrue"},
      // Luau compares only values of one type; __lt is never asked for a number
      {"order against a number", "print(pcall(function() return 1 < num(2) end))",
       "false\ttest:1: attempt to compare number < Num"},
      {"equality against a number", "print(1 == num(1), num(1) ~= 1)", "false\ttrue"},
      {"no metamethod: a table", "local _ = 3 + {}", "error: test:1: attempt to perform arithmetic (add) on number and table"},
      {"no metamethod: the userdata's missing one", "local _ = 3 / num(1)",
       "error: test:1: attempt to perform arithmetic (div) on number and Num"},
      {"no metamethod: text", "local _ = 'x' % num(1)",
       "error: test:1: attempt to perform arithmetic (mod) on string and Num"},
      {"a table's own __add", "print(3 + setmetatable({}, {__add = function(a, b) return 'table add' end}))", "table add"},
      {"numbers still add", "local s = 0 for i = 1, 100 do s = s + i * 2 end print(s, '3' + 4)", "10100\t7"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;
}

// Save data between Luau and JSON: the array/object rule, numbers, vectors,
// BigIntegers, read-only tables, replacing in place, and the depth and cycle
// limits that keep a bad table from overflowing the stack.
#include "script/save/save_lua_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "save/json_bytes.h"
#include "script/host/script_vm.h"
#include "script/save/big_integer_module.h"

namespace {

using game::script_save::json_from_lua_table;
using game::script_save::json_from_lua_value;
using game::script_save::push_json_as_lua;
using game::script_save::replace_table_from_json;
using nlohmann::json;

// Runs Luau expressions in a VM and converts the results. eval() leaves one value for its caller
// to pop; to_json() pops it itself and checks that the conversion kept the stack level.
class SaveLuaJson : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vm_.initialize());
    // The BigInteger cases need this global, and it can be registered only once initialize() has
    // made the state.
    game::script_save::register_biginteger_module(L());
  }
  lua_State* L() const { return vm_.state(); }
  // Evaluates `expr` and leaves its value on the stack.
  void eval(const std::string& expr) {
    // The text goes behind "return", so it must be an expression; cases that need statements wrap
    // them in a function called on the spot. A failed ASSERT leaves eval() alone and not the test
    // that called it.
    ASSERT_EQ(vm_.compile_and_load(L(), "expr", "return " + expr), 0) << lua_tostring(L(), -1);
    ASSERT_EQ(game::luau::lua_pcall(L(), 0, 1, 0), 0) << lua_tostring(L(), -1);
  }
  json to_json(const std::string& expr) {
    eval(expr);
    // Measured after eval(), so the value itself is included and the conversion has to leave it in
    // place.
    const int top = lua_gettop(L());
    json j = json_from_lua_value(L(), -1);
    EXPECT_EQ(lua_gettop(L()), top);
    lua_pop(L(), 1);
    return j;
  }
  game::ScriptVM vm_;
};

TEST_F(SaveLuaJson, ValuesBecomeTheDocumentedJson) {
  struct Case {
    const char* lua;
    const char* json;
  };
  // Keys that run 1 to n with nothing else give an array; a gap or a named key turns the table
  // into an object with text keys, and an empty table is an object. The boolean key is dropped,
  // while 2.5, -1 and 0 become text. In the BigInteger pair the first number is the mantissa times
  // 1e17: 1.5e30 gives 150000000000000000 and 30.
  const Case cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{[1] = 'a', [3] = 'c'}", R"({"1":"a","3":"c"})"},
      {"{1, 2, x = 3}", R"({"1":1,"2":2,"x":3})"},
      {"{}", "{}"},
      {"{a = 3, b = 2.5, c = -0.5}", R"({"a":3,"b":2.5,"c":-0.5})"},
      {"{n = 0/0, i = math.huge}", R"({"i":null,"n":null})"},
      {"{[2.5] = 1, [true] = 2, [-1] = 3, [0] = 4}", R"({"-1":3,"0":4,"2.5":1})"},
      {"{v = vector.create(1, 2, 3)}", R"({"v":[1.0,2.0,3.0]})"},
      {"{f = print, b = true, s = 'h\\0i'}", R"({"b":true,"f":null,"s":"h\u0000i"})"},
      {"{big = BigInteger.from_string('1.5e30')}", R"({"big":[150000000000000000,30]})"},
      {"{{a = {1}}, {}}", R"([{"a":[1]},{}])"},
  };
  // nlohmann's json keeps object keys sorted, so the dumps do not depend on the order in which
  // Luau walks a table.
  for (const Case& c : cases) {
    // Dumps compare NaN as null, which equality of values would not.
    EXPECT_EQ(to_json(c.lua).dump(), json::parse(c.json).dump()) << c.lua;
  }
  EXPECT_TRUE(to_json("{a = 3}")["a"].is_number_integer());
  EXPECT_TRUE(to_json("{a = 2.5}")["a"].is_number_float());
  // 2^63 is one more than the largest int64_t and has to stay a float, while -2^63 is exactly
  // INT64_MIN and still fits.
  EXPECT_TRUE(to_json("{a = 2^63}")["a"].is_number_float());
  EXPECT_EQ(to_json("{a = -2^63}")["a"].get<int64_t>(), INT64_MIN);
  // 1000000 and 1000001 both print as 1e+06: one value survives.
  const json collide = to_json("{[1000000] = 'a', [1000001] = 'b', x = 1}");
  // The two entries are "1e+06" and "x". Which of 'a' and 'b' survives is left open.
  EXPECT_EQ(collide.size(), 2u);
  EXPECT_TRUE(collide.contains("1e+06"));
}

// A frozen table follows the same array and object rule as a writable one: mixed keys give an
// object, a plain sequence an array.
TEST_F(SaveLuaJson, FrozenTablesConvertWithAllTheirFields) {
  EXPECT_EQ(to_json("table.freeze({1, 2, name = 'x', inner = {k = true}})"),
            json::parse(R"({"1":1,"2":2,"inner":{"k":true},"name":"x"})"));
  EXPECT_EQ(to_json("table.freeze({4, 5})"), json::parse("[4,5]"));
}

TEST_F(SaveLuaJson, JsonComesBackAsTablesAndNumbers) {
  // The null inside the array becomes nil at position 2, yet 3 must stay at position 3 and not
  // move up.
  push_json_as_lua(L(), json::parse(R"({"seq":[1,null,3],"n":2.5,"i":7,"u":18446744073709551615,"s":"x","t":true,"z":null})"));
  lua_setfield(L(), LUA_GLOBALSINDEX, "doc");
  // A table with a hole has no single defined length: # may give 1 or 3. The check therefore asks
  // for at least 1.
  eval("(function() return string.format('%s %s %s %s %s %s %s %s', #doc.seq >= 1 and doc.seq[1], tostring(doc.seq[2]), "
       "doc.seq[3], doc.n, doc.i, doc.s, tostring(doc.t), tostring(doc.z)) end)()");
  EXPECT_STREQ(lua_tostring(L(), -1), "1 nil 3 2.5 7 x true nil");
  lua_pop(L(), 1);
  eval("doc.u");
  // 2^64 - 1 has no exact double and becomes 2^64; the literal on the right rounds the same way,
  // so the two are equal.
  EXPECT_DOUBLE_EQ(lua_tonumber(L(), -1), 18446744073709551615.0);
  lua_pop(L(), 1);
}

TEST_F(SaveLuaJson, ReplaceKeepsIdentityAndOtherKeyKinds) {
  // The table is also stored in a global, so the later read goes through a second reference and
  // would miss the changes if the replace had made a new table.
  eval("(function() local t = {a = 1, b = 2, [1] = 'x', [2.5] = 'frac', [true] = 'bool'} _G.keep = t return t end)()");
  replace_table_from_json(L(), -1, json::parse(R"({"b":20,"c":{"d":1}})"));
  lua_pop(L(), 1);
  eval("(function() local t = keep return string.format('%s %s %s %s %s %s', tostring(t.a), t.b, t.c.d, tostring(t[1]), "
       "t[2.5], t[true]) end)()");
  // a and [1] are gone because the JSON does not have them, b is updated and c is new. The
  // fractional and boolean keys stay, since they are outside what the replace removes.
  EXPECT_STREQ(lua_tostring(L(), -1), "nil 20 1 nil frac bool");
  lua_pop(L(), 1);
}

TEST_F(SaveLuaJson, DeepAndSelfContainingTablesAreRefusedNotOverflowed) {
  const int limit = game::save::kMaxSaveDataDepth;
  // Builds n tables in total: the root is the first and the loop from 2 to n adds the rest. A loop
  // instead of recursion lets it build 100000 levels without straining the stack itself.
  const std::string nest = "(function(n) local t = {} local root = t for i = 2, n do t.x = {} t = t.x end return root end)";
  eval(nest + "(" + std::to_string(limit) + ")");
  // Exactly at the limit is still accepted; the first case below goes one level further and is
  // refused.
  const json ok = json_from_lua_value(L(), -1);
  EXPECT_EQ(game::save::json_depth(ok), limit);
  lua_pop(L(), 1);

  struct Case {
    std::string lua;
    const char* message;
  };
  // The last case puts the cycle one level below the root, so comparing with the root alone would
  // not find it. Both cycles must be named as such, not reported as too deep.
  const Case cases[] = {
      {nest + "(" + std::to_string(limit + 1) + ")", "nests deeper than 256 levels"},
      {nest + "(100000)", "nests deeper than 256 levels"},
      {"(function() local t = {} t.self = t return t end)()", "contains itself"},
      {"(function() local a, b = {}, {} a[1] = b b[1] = a return {a} end)()", "contains itself"},
  };
  for (const Case& c : cases) {
    eval(c.lua);
    const int top = lua_gettop(L());
    try {
      (void)json_from_lua_table(L(), -1);
      ADD_FAILURE() << "no error for " << c.lua;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The throw must leave the stack as it was, with the tested value still on top for the pop.
    EXPECT_EQ(lua_gettop(L()), top);
    lua_pop(L(), 1);
  }
  // The same table twice side by side is no cycle.
  EXPECT_EQ(to_json("(function() local s = {1} return {s, s} end)()"), json::parse("[[1],[1]]"));

  // JSON deeper than the limit is refused before anything is pushed.
  json deep = json::array();
  // Starts from one array and wraps it `limit` times, which makes limit + 1 levels.
  for (int i = 0; i < limit; ++i) deep = json::array({deep});
  const int top = lua_gettop(L());
  EXPECT_THROW(push_json_as_lua(L(), deep), std::invalid_argument);
  EXPECT_EQ(lua_gettop(L()), top);
}

}  // namespace

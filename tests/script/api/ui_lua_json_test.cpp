// Luau values as the UI module's JSON: the array and object shapes, the
// skipped keys, and the refusal of self-containing and too deep tables.
#include <string>
#include <utility>

#include "api_fixture.h"
#include "script/api/modules/ui_lua_json.h"

namespace api_test {
namespace {

namespace lu = game::luau;

// Runs the conversion as a C function inside the VM, so an error raised by lua_to_json ends at the
// lua_pcall in json_of and can be read there as text.
int convert_arg(lua_State* L) {
  const std::string text = game::lua_to_json(L, 1).dump();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

class UiLuaJsonTest : public ScriptApiTest {
 protected:
  // The JSON text of what `source` returns, or "error: <message>".
  std::string json_of(const std::string& source) {
    lua_State* L = vm_.state();
    const int top = lua_gettop(L);
    const std::string blob = lu::luau_compile(source);
    lua_pushcfunction(L, convert_arg);
    // The loaded chunk lies above convert_arg. The first lua_pcall replaces it with exactly one
    // result, nil if the source returns nothing, which leaves function and argument in place for
    // the second call. Failures here get their own text, so a broken test source isn't mistaken
    // for a refused conversion.
    if (lu::luau_load(L, "=json", blob.data(), blob.size(), 0) != 0 || lu::lua_pcall(L, 0, 1, 0) != 0) {
      lua_settop(L, top);
      return "<source failed>";
    }
    std::string out;
    if (lu::lua_pcall(L, 1, 1, 0) != 0) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else {
      out = lua_tostring(L, -1);
    }
    // Drops the result or the message after out has copied it, so each call leaves the stack as
    // high as it found it.
    lua_settop(L, top);
    return out;
  }
};

// Numbers print as floats. A table with a hole counts as an object, and since its number keys are
// skipped, {[1], [3]} ends as {}. A function under a string key keeps the key and becomes null.
TEST_F(UiLuaJsonTest, ShapesOfValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"return {1, 2, 3}", "[1.0,2.0,3.0]"},
      {"return {}", "[]"},
      {"return {[1] = 'a', [3] = 'c'}", "{}"},
      {"return {name = 'x', [true] = 1}", "{\"name\":\"x\"}"},
      {"return {a = {b = {true, false}}, n = 0.5}", "{\"a\":{\"b\":[true,false]},\"n\":0.5}"},
      {"return {f = print, s = 'q\"'}", "{\"f\":null,\"s\":\"q\\\"\"}"},
      {"return Vec3(1, 2, 3)", "[1.0,2.0,3.0]"},
      {"return nil", "null"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(json_of(source), expected) << source;
}

TEST_F(UiLuaJsonTest, SelfContainingAndTooDeepTablesRaise) {
  EXPECT_EQ(json_of("local t = {} t.me = t return t"),
            "error: lua_to_json: a table contains itself (it has no JSON form)");
  EXPECT_EQ(json_of("local t = {} t[1] = {t} return t"),
            "error: lua_to_json: a table contains itself (it has no JSON form)");
  // The same table twice side by side is no cycle.
  EXPECT_EQ(json_of("local s = {1} return {s, s}"), "[[1.0],[1.0]]");
  // The loop adds tables below an outer one: 255 rounds make 256 levels, the deepest that
  // converts, and 256 rounds make 257.
  const char* nest = "local t = {} local cur = t for i = 1, %d do local n = {} cur.x = n cur = n end return t";
  char deep[200];
  std::snprintf(deep, sizeof deep, nest, 255);
  EXPECT_EQ(json_of(deep).rfind("{\"x\":", 0), 0u) << "256 levels convert";
  std::snprintf(deep, sizeof deep, nest, 256);
  EXPECT_EQ(json_of(deep), "error: lua_to_json: value nests deeper than 256 levels");
}

}  // namespace
}  // namespace api_test

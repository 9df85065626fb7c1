#include "script/api/members/plain_points.h"

#include <cstring>

namespace game {

namespace {

// Raw reads only, so it sees what the C reader's raw fast path sees, and an
// element it cannot vouch for (a metatable, a string number, a vector, a
// missing field) ends the run for the general reader. The float stores round
// as the C conversion does.
const char kReaderSource[] = R"LUA(
local rawget, type, getmetatable = rawget, type, getmetatable
local cast, FLOATS = ffi.cast, ffi.typeof("float*")
return function(list, first, last, out)
  local p = cast(FLOATS, out)
  for i = first, last do
    local e = rawget(list, i)
    if type(e) ~= "table" then return i end
    local x, y = rawget(e, "x"), rawget(e, "y")
    if type(x) ~= "number" or type(y) ~= "number" then
      if x ~= nil or y ~= nil or getmetatable(e) ~= nil then return i end
      x, y = rawget(e, 1), rawget(e, 2)
      if type(x) ~= "number" or type(y) ~= "number" then return i end
    end
    p[2 * i - 2] = x
    p[2 * i - 1] = y
  end
  return last + 1
end
)LUA";

// The registry key of the reader (false once building it failed).
char reader_key;

// Pushes the reader, or returns false (nothing pushed) when it cannot be had.
bool push_reader(lua_State* L) {
  lua_pushlightuserdata(L, &reader_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return true;
  const bool tried = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (tried) return false;
  bool ok = luau::load_engine_chunk(L, kReaderSource, sizeof kReaderSource - 1, "=[point reader]") == 0 &&
            ::lua_pcall(L, 0, 1, 0) == 0 && lua_isfunction(L, -1);
  if (!ok) {
    lua_pop(L, 1);  // the message or the odd result
    lua_pushboolean(L, 0);
  }
  lua_pushlightuserdata(L, &reader_key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  if (!ok) lua_pop(L, 1);
  return ok;
}

}  // namespace

int read_plain_points(lua_State* L, int list, int first, int last, Vec2* out) {
  static_assert(sizeof(Vec2) == 2 * sizeof(float), "points are read as float pairs");
  if (first > last) return first;
  if (list < 0 && list > LUA_REGISTRYINDEX) list = lua_gettop(L) + list + 1;
  if (!push_reader(L)) return first;
  lua_pushvalue(L, list);
  lua_pushinteger(L, first);
  lua_pushinteger(L, last);
  lua_pushlightuserdata(L, out);
  lua_call(L, 4, 1);
  const int stop = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return stop;
}

}  // namespace game

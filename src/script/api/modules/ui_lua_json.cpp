/*
 * Turns a Luau value into JSON by mutual recursion: convert handles vectors and scalars itself and
 * hands a table to convert_table, which calls convert for each element. Both share one path of the
 * tables still open, which bounds the depth and exposes cycles. Trouble travels as a C++ exception
 * up to lua_to_json, which alone turns it into a Luau error.
 */
#include "script/api/modules/ui_lua_json.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/bind/script_error.h"

namespace game {

using namespace game::luau;

namespace {

constexpr int kMaxDepth = 256;

// The tables from the root to the one being converted.
using Path = std::vector<const void*>;

nlohmann::json convert(lua_State* L, int index, Path& path);

nlohmann::json convert_table(lua_State* L, int index, Path& path) {
  if (static_cast<int>(path.size()) >= kMaxDepth) {
    throw std::invalid_argument("lua_to_json: value nests deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  const void* self = lua_topointer(L, index);
  // Only tables still being converted are on the path, so a table reached twice through sibling
  // fields is written out twice and not refused.
  for (const void* p : path) {
    if (p == self) throw std::invalid_argument("lua_to_json: a table contains itself (it has no JSON form)");
  }
  if (!lua_checkstack(L, 6)) throw std::invalid_argument("lua_to_json: value nests too deeply");
  path.push_back(self);
  // One walk: are the keys exactly 1..count?
  int64_t count = 0;
  int64_t largest = 0;
  bool all_numbers = true;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    ++count;
    if (lua_type(L, -2) == LUA_TNUMBER) {
      const double k = lua_tonumber(L, -2);
      const auto whole = static_cast<int64_t>(k);
      // A fraction fails the round trip: 1.5 truncates to 1, which is not 1.5, so the table
      // becomes an object.
      if (whole >= 1 && static_cast<double>(whole) == k) {
        if (whole > largest) largest = whole;
      } else {
        all_numbers = false;
      }
    } else {
      all_numbers = false;
    }
    lua_pop(L, 1);
  }
  nlohmann::json out;
  // Keys are distinct, so count whole keys from 1 up with largest equal to count must be 1..count.
  // Keys 1, 2, 4 give count 3 and largest 4, hence an object; an empty table becomes an empty
  // array.
  if (count == 0 || (all_numbers && largest == count)) {
    out = nlohmann::json::array();
    for (int64_t i = 1; i <= count; ++i) {
      lua_rawgeti(L, index, static_cast<int>(i));
      out.push_back(convert(L, lua_gettop(L), path));
      lua_pop(L, 1);
    }
  } else {
    out = nlohmann::json::object();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      // Non-string keys are dropped here, so {5, x = 1} yields only x. The type test must come
      // before lua_tolstring, which would turn a number key into a string in place and upset
      // lua_next.
      if (lua_type(L, -2) == LUA_TSTRING) {
        size_t n = 0;
        const char* key = lua_tolstring(L, -2, &n);
        out[std::string(key, n)] = convert(L, lua_gettop(L), path);
      }
      lua_pop(L, 1);
    }
  }
  path.pop_back();
  return out;
}

nlohmann::json convert(lua_State* L, int index, Path& path) {
  if (lua_isvector(L, index)) {
    const float* v = lua_tovector(L, index);
    return nlohmann::json::array({static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])});
  }
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return nullptr;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
      return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return std::string(s, n);
    }
    case LUA_TTABLE:
      return convert_table(L, index, path);
    default:
      return nullptr;
  }
}

}  // namespace

nlohmann::json lua_to_json(lua_State* L, int index) {
  // Made absolute because the walk pushes values and a relative index would drift: with 5 values
  // on the stack, -1 becomes 5. Pseudo-indices stay as they are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  const int top = lua_gettop(L);
  char message[160] = {0};
  {
    Path path;
    try {
      return convert(L, index, path);
    } catch (const std::invalid_argument& e) {
      std::snprintf(message, sizeof message, "%s", e.what());
    }
  }
  // Raised once every C++ value of the walk is gone.
  lua_settop(L, top);
  raise_script_error(L, "%s", message);
}

}  // namespace game

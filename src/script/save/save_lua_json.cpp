#include "script/save/save_lua_json.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "save/json_bytes.h"
#include "script/save/big_integer_module.h"

namespace game::script_save {

using namespace game::luau;

namespace {

// Slots one level of a walk needs: the table copy, a key, a value and a
// backing table of a read-only table.
constexpr int kStackPerLevel = 8;

[[noreturn]] void too_deep() {
  throw std::invalid_argument("save data nests deeper than " +
                              std::to_string(save::kMaxSaveDataDepth) + " levels");
}

// The tables on the path from the root to the one being converted: a table
// met again on its own path contains itself and has no JSON form.
struct Walk {
  std::vector<const void*> path;
};

void enter(lua_State* L, Walk& walk, int index) {
  if (static_cast<int>(walk.path.size()) >= save::kMaxSaveDataDepth) too_deep();
  const void* p = lua_topointer(L, index);
  for (const void* q : walk.path) {
    if (q == p) throw std::invalid_argument("save data: a table contains itself (it has no JSON form)");
  }
  if (!lua_checkstack(L, kStackPerLevel)) too_deep();
  walk.path.push_back(p);
}

// Calls fn(key index, value index) for every pair of the table at `index`.
// A read-only table keeps a complete copy of its fields in a backing table,
// which is walked instead. fn must leave the stack as it found it.
template <class Fn>
void for_each_pair(lua_State* L, int index, Fn&& fn) {
  const int top = lua_gettop(L);
  int source = index;
  if (lua_getreadonly(L, index)) {
    lua_pushtablecontents(L, index);
    source = lua_gettop(L);
  }
  lua_pushnil(L);
  while (lua_next(L, source) != 0) {
    fn(lua_gettop(L) - 1, lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_settop(L, top);
}

// The raw value of `key` in the table at `index`, read-only tables included.
void raw_get_index(lua_State* L, int index, int key) {
  if (!lua_getreadonly(L, index)) {
    lua_rawgeti(L, index, key);
    return;
  }
  lua_pushtablecontents(L, index);
  lua_rawgeti(L, -1, key);
  lua_remove(L, -2);
}

bool whole_int32(double d) {
  return std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0;
}

nlohmann::json value_to_json(lua_State* L, int index, Walk& walk);

nlohmann::json table_to_json(lua_State* L, int index, Walk& walk) {
  enter(L, walk, index);
  size_t pairs = 0;
  bool string_key = false;
  bool other_key = false;
  double largest = 0;
  for_each_pair(L, index, [&](int k, int) {
    ++pairs;
    const int type = lua_type(L, k);
    if (type == LUA_TSTRING) {
      string_key = true;
    } else if (type == LUA_TNUMBER) {
      const double d = lua_tonumber(L, k);
      if (d >= 1 && whole_int32(d)) {
        if (d > largest) largest = d;
      } else {
        other_key = true;
      }
    } else {
      other_key = true;
    }
  });

  nlohmann::json out;
  if (pairs > 0 && !string_key && !other_key && largest == static_cast<double>(pairs)) {
    out = nlohmann::json::array();
    for (size_t j = 1; j <= pairs; ++j) {
      raw_get_index(L, index, static_cast<int>(j));
      out.push_back(value_to_json(L, lua_gettop(L), walk));
      lua_pop(L, 1);
    }
  } else {
    out = nlohmann::json::object();
    for_each_pair(L, index, [&](int k, int v) {
      std::string key;
      const int type = lua_type(L, k);
      if (type == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, k, &n);
        key.assign(s, n);
      } else if (type == LUA_TNUMBER) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", lua_tonumber(L, k));
        key = buf;
      } else {
        return;
      }
      out[key] = value_to_json(L, v, walk);
    });
  }
  walk.path.pop_back();
  return out;
}

nlohmann::json value_to_json(lua_State* L, int index, Walk& walk) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER: {
      const double d = lua_tonumber(L, index);
      // 2^63 itself is not representable as int64: the upper bound is open.
      if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return static_cast<int64_t>(d);
      }
      return d;
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, index, &n);
      return std::string(s, n);
    }
    case LUA_TTABLE:
      return table_to_json(L, index, walk);
    default:
      break;
  }
  if (const float* v = lua_tovector(L, index)) {
    return nlohmann::json::array({static_cast<double>(v[0]), static_cast<double>(v[1]),
                                  static_cast<double>(v[2])});
  }
  if (const BigInteger* b = to_script_big_integer(L, index)) {
    return nlohmann::json::array({b->mantissa, static_cast<int64_t>(b->exponent)});
  }
  return nullptr;
}

void push_json(lua_State* L, const nlohmann::json& value, int depth) {
  if (value.is_structured()) {
    if (depth >= save::kMaxSaveDataDepth) too_deep();
    if (!lua_checkstack(L, kStackPerLevel)) too_deep();
  }
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(value.size()));
      for (auto it = value.begin(); it != value.end(); ++it) {
        // Keys may hold any bytes, NUL included.
        lua_pushlstring(L, it.key().data(), it.key().size());
        push_json(L, it.value(), depth + 1);
        lua_rawset(L, -3);
      }
      return;
    }
    case nlohmann::json::value_t::array: {
      lua_createtable(L, static_cast<int>(value.size()), 0);
      int i = 1;
      for (const auto& element : value) {
        push_json(L, element, depth + 1);
        lua_rawseti(L, -2, i++);
      }
      return;
    }
    case nlohmann::json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case nlohmann::json::value_t::boolean:
      lua_pushboolean(L, value.get<bool>() ? 1 : 0);
      return;
    case nlohmann::json::value_t::number_integer:
      lua_pushnumber(L, static_cast<double>(value.get<int64_t>()));
      return;
    case nlohmann::json::value_t::number_unsigned:
      lua_pushnumber(L, static_cast<double>(value.get<uint64_t>()));
      return;
    case nlohmann::json::value_t::number_float:
      lua_pushnumber(L, value.get<double>());
      return;
    default:
      lua_pushnil(L);
      return;
  }
}

}  // namespace

nlohmann::json json_from_lua_value(lua_State* L, int index) {
  const int top = lua_gettop(L);
  index = index < 0 && index > LUA_REGISTRYINDEX ? top + index + 1 : index;
  Walk walk;
  try {
    nlohmann::json out = value_to_json(L, index, walk);
    lua_settop(L, top);
    return out;
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

nlohmann::json json_from_lua_table(lua_State* L, int index) {
  const int top = lua_gettop(L);
  index = index < 0 && index > LUA_REGISTRYINDEX ? top + index + 1 : index;
  if (lua_type(L, index) != LUA_TTABLE) return nlohmann::json::object();
  Walk walk;
  try {
    nlohmann::json out = table_to_json(L, index, walk);
    lua_settop(L, top);
    return out;
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

void push_json_as_lua(lua_State* L, const nlohmann::json& value) {
  const int top = lua_gettop(L);
  try {
    push_json(L, value, 0);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
}

void replace_table_from_json(lua_State* L, int index, const nlohmann::json& value) {
  const int top = lua_gettop(L);
  index = index < 0 && index > LUA_REGISTRYINDEX ? top + index + 1 : index;
  if (lua_type(L, index) != LUA_TTABLE) return;
  // Build the new contents first: a value too deep to push leaves the table
  // as it was.
  push_json_as_lua(L, value);
  const int fresh = lua_gettop(L);

  // Collect first, clear afterwards: lua_next must not see its table change.
  lua_createtable(L, 0, 0);
  const int keys = lua_gettop(L);
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    lua_pop(L, 1);
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || (type == LUA_TNUMBER && whole_int32(lua_tonumber(L, -1)))) {
      lua_pushvalue(L, -1);
      lua_rawseti(L, keys, ++count);
    }
  }
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, keys, i);
    lua_pushnil(L);
    lua_rawset(L, index);
  }
  if (lua_istable(L, fresh)) {
    lua_pushnil(L);
    while (lua_next(L, fresh) != 0) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, index);
    }
  }
  lua_settop(L, top);
}

}  // namespace game::script_save

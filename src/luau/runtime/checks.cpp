// Named C closures, Luau's argument checks and their wording, tostring.
#include <cmath>
#include <cstring>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/number_text.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {
namespace {

// The last upvalue of a named closure is this address; the one before it the name.
char g_named_marker;

}  // namespace

using namespace detail;

void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup,
                       lua_Continuation cont) {
  if (cont) luaL_error(L, "continuations are not supported");
  lua_pushlightuserdata(L, const_cast<char*>(debugname ? debugname : ""));
  lua_pushlightuserdata(L, &g_named_marker);
  lua_pushcclosure(L, fn, nup + 2);
}

const char* current_function_name(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return nullptr;
  if (!lua_getinfo(L, "nf", &ar)) return nullptr;
  int fn = lua_gettop(L);
  const char* found = nullptr;
  if (lua_iscfunction(L, fn)) {
    int n = 0;
    while (lua_getupvalue(L, fn, n + 1)) {
      lua_pop(L, 1);
      ++n;
    }
    if (n >= 2 && lua_getupvalue(L, fn, n)) {
      bool named = lua_touserdata(L, -1) == &g_named_marker;
      lua_pop(L, 1);
      if (named && lua_getupvalue(L, fn, n - 1)) {
        found = static_cast<const char*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
      }
    }
  }
  lua_pop(L, 1);
  if (found && *found) return found;
  return ar.name;
}

const char* luau_typename(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TCDATA) return lua_tovector(L, idx) ? "vector" : "cdata";
  if (t == LUA_TUSERDATA) {
    if (block_tag(L, idx, nullptr) == kBufferTag) return "buffer";
    if (lua_getmetatable(L, idx)) {
      lua_getfield(L, -1, "__type");
      const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
      lua_pop(L, 2);  // the metatable keeps the string alive
      if (name) return name;
    }
  }
  return lua_typename(L, t);
}

void luaL_typeerror(lua_State* L, int narg, const char* tname) {
  const char* fname = current_function_name(L);
  if (lua_type(L, narg) == LUA_TNONE) {
    if (fname) luaL_error(L, "missing argument #%d to '%s' (%s expected)", narg, fname, tname);
    luaL_error(L, "missing argument #%d (%s expected)", narg, tname);
  }
  const char* got = game::luau::luau_typename(L, narg);
  if (fname) luaL_error(L, "invalid argument #%d to '%s' (%s expected, got %s)", narg, fname, tname, got);
  luaL_error(L, "invalid argument #%d (%s expected, got %s)", narg, tname, got);
  __builtin_unreachable();
}

void luaL_argerror(lua_State* L, int narg, const char* extramsg) {
  const char* fname = current_function_name(L);
  if (fname) luaL_error(L, "invalid argument #%d to '%s' (%s)", narg, fname, extramsg);
  luaL_error(L, "invalid argument #%d (%s)", narg, extramsg);
  __builtin_unreachable();
}

static const char* const kTypeNames[] = {"nil", "boolean", "userdata", "number", "string",
                                         "table", "function", "userdata", "thread"};

void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) luaL_typeerror(L, narg, t >= 0 && t <= 8 ? kTypeNames[t] : "?");
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_typeerror(L, narg, "value");
}

double luaL_checknumber(lua_State* L, int narg) {
  double d = lua_tonumber(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) luaL_typeerror(L, narg, "number");
  return d;
}

double luaL_optnumber(lua_State* L, int narg, double def) {
  return lua_isnoneornil(L, narg) ? def : game::luau::luaL_checknumber(L, narg);
}

int luaL_checkinteger(lua_State* L, int narg) {
  double d = game::luau::luaL_checknumber(L, narg);
  if (!(d > -2147483649.0 && d < 2147483648.0)) return d < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<int>(d);  // toward zero
}

unsigned luaL_checkunsigned(lua_State* L, int narg) {
  double d = game::luau::luaL_checknumber(L, narg);
  if (!std::isfinite(d)) return 0;
  return static_cast<unsigned>(static_cast<long long>(std::fmod(d, 4294967296.0)));
}

int luaL_checkboolean(lua_State* L, int narg) {
  if (lua_type(L, narg) != LUA_TBOOLEAN) luaL_typeerror(L, narg, "boolean");
  return lua_toboolean(L, narg);
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
  int t = lua_type(L, narg);
  if (t == LUA_TNUMBER) {
    // numbers turn into Luau's text of them, in place
    char buf[kNumberTextMax];
    int n = format_number(buf, lua_tonumber(L, narg));
    lua_pushlstring(L, buf, n);
    lua_replace(L, narg);
  } else if (t != LUA_TSTRING) {
    luaL_typeerror(L, narg, "string");
  }
  return lua_tolstring(L, narg, len);
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return game::luau::luaL_checklstring(L, narg, len);
}

const float* luaL_checkvector(lua_State* L, int narg) {
  const float* v = lua_tovector(L, narg);
  if (!v) luaL_typeerror(L, narg, "vector");
  return v;
}

void* luaL_checkuserdatatagged(lua_State* L, int narg, int tag, const char* tname) {
  void* p = lua_touserdatatagged(L, narg, tag);
  if (!p) luaL_typeerror(L, narg, tname);
  return p;
}

namespace detail {
namespace {
// Nesting of library calls back into scripts (a __tostring that calls
// tostring...). Luau refuses the 200th level with "C stack overflow" and,
// while a message handler runs past that point, gives it an eighth more
// before "error in error handling". LuaJIT would let such recursion run
// until the Lua stack gives out.
thread_local int g_nested_calls = 0;
constexpr int kMaxNestedCalls = 200;
}  // namespace

int nested_call_depth() { return g_nested_calls; }

NestedCall::NestedCall(lua_State* L) {
  // counted first: the level stays open (as Luau's does) while a message
  // handler runs on top of the refused call
  ++g_nested_calls;
  if (g_nested_calls == kMaxNestedCalls) {
    lua_pushliteral(L, "C stack overflow");
    throw_error(L);
  }
  if (g_nested_calls >= kMaxNestedCalls + (kMaxNestedCalls >> 3)) {
    lua_pushliteral(L, "error in error handling");
    throw_error(L);
  }
}

void NestedCall::throw_error(lua_State* L) {
  // the destructor will not run for an object whose constructor raised
  struct Undo {
    ~Undo() { --g_nested_calls; }
  } undo;
  lua_error(L);
  __builtin_unreachable();
}

NestedCall::~NestedCall() { --g_nested_calls; }

}  // namespace detail

const char* luaL_tolstring(lua_State* L, int idx, size_t* len) {
  idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
  // vectors are cdata: FFI's own __tostring must not answer for them
  if (lua_type(L, idx) != LUA_TCDATA && luaL_getmetafield(L, idx, "__tostring")) {
    detail::NestedCall nested(L);
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "'__tostring' must return a string");
    return lua_tolstring(L, -1, len);
  }
  char buf[kNumberTextMax * 3 + 8];
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER: {
      int n = format_number(buf, lua_tonumber(L, idx));
      lua_pushlstring(L, buf, n);
      break;
    }
    case LUA_TSTRING:
      lua_pushvalue(L, idx);
      break;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
      break;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      break;
    default: {
      if (const float* v = lua_tovector(L, idx)) {
        int n = format_number(buf, v[0]);
        n += std::snprintf(buf + n, 3, ", ");
        n += format_number(buf + n, v[1]);
        n += std::snprintf(buf + n, 3, ", ");
        n += format_number(buf + n, v[2]);
        lua_pushlstring(L, buf, n);
        break;
      }
      const char* kind = nullptr;
      if (luaL_getmetafield(L, idx, "__name")) {
        if (lua_type(L, -1) == LUA_TSTRING) kind = lua_tostring(L, -1);
        lua_pop(L, 1);  // still referenced by the metatable
      }
      if (!kind) kind = game::luau::luau_typename(L, idx);
      lua_pushfstring(L, "%s: %p", kind, lua_topointer(L, idx));
      break;
    }
  }
  return lua_tolstring(L, -1, len);
}

}  // namespace game::luau

// Read-only tables and the sandbox, on the Lua side's freeze machinery.
#include <vector>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {

using namespace detail;

namespace {

// Relative indices shift with each push, so they are fixed before the stack changes: with three
// values, -1 becomes 3. Pseudo-indices such as the registry are returned unchanged.
int absolute(lua_State* L, int idx) {
  return idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
}

void call_slot(lua_State* L, int slot, int idx) {
  idx = absolute(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot);
  lua_pushvalue(L, idx);
  lua_call(L, 1, 0);
}

}  // namespace

void lua_setreadonly(lua_State* L, int idx, int enabled) {
  if (lua_type(L, idx) != LUA_TTABLE) luaL_error(L, "lua_setreadonly: value is not a table");
  call_slot(L, enabled ? kSlotFreeze : kSlotUnfreeze, idx);
}

int lua_getreadonly(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return 0;
  idx = absolute(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotReadonlyMap);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  // Having an entry in the map is what makes a table read-only; the entry itself is not examined.
  int readonly = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return readonly;
}

int lua_rawgetfield(lua_State* L, int idx, const char* k) {
  idx = absolute(L, idx);
  // a read-only table keeps its fields in the backing table of the map
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotReadonlyMap);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  int source = lua_istable(L, -1) ? lua_gettop(L) : idx;
  lua_pushstring(L, k);
  lua_rawget(L, source);
  // The value overwrites the map and the pop drops the map entry, so the stack grows by just the
  // result.
  lua_replace(L, -3);
  lua_pop(L, 1);
  return lua_type(L, -1);
}

void lua_pushtablecontents(lua_State* L, int idx) {
  idx = absolute(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotReadonlyMap);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushvalue(L, idx);
  }
}

void lua_rawsetfield(lua_State* L, int idx, const char* k) {
  idx = absolute(L, idx);
  // A raw write to a read-only table would land in the shell, while lua_rawgetfield reads the
  // backing table and would not see it.
  if (lua_getreadonly(L, idx)) luaL_error(L, "attempt to modify a readonly table");
  lua_pushstring(L, k);
  // The caller's value is on top; the key has to go beneath it for lua_rawset.
  lua_insert(L, -2);
  lua_rawset(L, idx);
}

void luaL_sandbox(lua_State* L) {
  // Library and module tables first; the globals themselves last.
  int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  int globals = lua_gettop(L);
  bool globals_readonly = lua_getreadonly(L, globals);
  // The fields of read-only globals live in the backing table, so a walk over the shell would miss
  // them.
  if (globals_readonly) lua_setreadonly(L, globals, 0);
  std::vector<int> refs;
  lua_pushnil(L);
  while (lua_next(L, globals)) {
    // Globals often hold a reference to themselves; it is skipped so that they are frozen only at
    // the end.
    if (lua_type(L, -1) == LUA_TTABLE && !lua_rawequal(L, -1, globals)) {
      lua_pushvalue(L, -1);
      refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    }
    lua_pop(L, 1);
  }
  for (int ref : refs) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // A table stored under two names is in refs twice, and this test skips it the second time.
    if (!lua_getreadonly(L, -1)) lua_setreadonly(L, -1, 1);
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
  // Strings share one metatable, so any string serves to reach it.
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1)) {
    if (!lua_getreadonly(L, -1)) lua_setreadonly(L, -1, 1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_setreadonly(L, globals, 1);
  lua_settop(L, top);
}

}  // namespace game::luau

/*
 * Loads chunks under an environment kept in the registry, and records function pairs in a second
 * registry table.
 */
#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {

using namespace detail;

int load_engine_chunk(lua_State* L, const char* source, size_t size, const char* chunkname) {
  if (::luaL_loadbuffer(L, source, size, chunkname) != 0) return 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotEngineEnv);
  if (!lua_istable(L, -1)) {
    // Drops the non-table value and the loaded function, leaving only the message.
    lua_pop(L, 2);
    lua_pushliteral(L, "engine chunk: the runtime libraries are not open");
    return 1;
  }
  lua_setfenv(L, -2);
  return 0;
}

void set_stand_in(lua_State* L, int fn, int original) {
  // Made absolute before the pushes below move the top: with five values, -1 becomes 5.
  if (fn < 0) fn += lua_gettop(L) + 1;
  if (original < 0) original += lua_gettop(L) + 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotStandIns);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, fn);
    lua_pushvalue(L, original);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace game::luau

#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {

using namespace detail;

int load_engine_chunk(lua_State* L, const char* source, size_t size, const char* chunkname) {
  if (::luaL_loadbuffer(L, source, size, chunkname) != 0) return 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotEngineEnv);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    lua_pushliteral(L, "engine chunk: the runtime libraries are not open");
    return 1;
  }
  lua_setfenv(L, -2);
  return 0;
}

}  // namespace game::luau

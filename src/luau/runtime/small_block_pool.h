#pragma once
// A pool for a state's 32-byte blocks in front of LuaJIT's own allocator.
#include <lua.hpp>

namespace game::luau::detail {

// Puts the pool in front of L's allocator (LuaJIT's own, from luaL_newstate).
// False, with L unchanged, when the pool cannot be set up.
bool install_small_block_pool(lua_State* L);

// Closes L and then frees its pool; the same as lua_close for a state without one.
void close_with_small_block_pool(lua_State* L);

}  // namespace game::luau::detail

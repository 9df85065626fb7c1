#pragma once
// A compiled path for the hottest node members (Node2D position, scale,
// rotation through a node handle): the handle metatable's __index and
// __newindex become engine Lua functions the JIT compiles, reaching the node
// through FFI calls. Anything they cannot vouch for (another key, a freed
// node, a class that binds the key otherwise, a value of another shape, a
// non-finite component) goes to the C functions they replace, so results,
// checks and error texts stay those of the C path.
#include "luau/runtime/luau_state.h"

namespace game {

// Installs the path over the handle metatable's C functions; does nothing
// when it is already there or the state has no engine chunks (ffi).
// Returns whether the path is in place afterwards.
bool install_node_member_fast_path(lua_State* L);
// Puts the C functions back (tests compare both paths).
void remove_node_member_fast_path(lua_State* L);

}  // namespace game

#pragma once
// The metatable of a userdata handle whose members are methods only: its
// __index is a plain table of the methods, which the VM reads without a call.
#include <cstddef>

#include "luau/runtime/luau_state.h"

namespace game {

struct BoundMethod {
  const char* name;
  const char* debug_name;
  lua_CFunction fn;
};

// Creates the metatable `metatable` and makes it the one of userdata `tag`.
void register_method_metatable(lua_State* L, const char* metatable, int tag, const BoundMethod* methods,
                               size_t count);

template <size_t N>
void register_method_metatable(lua_State* L, const char* metatable, int tag, const BoundMethod (&methods)[N]) {
  register_method_metatable(L, metatable, tag, methods, N);
}

}  // namespace game

#pragma once
// The metatable of a userdata handle whose members are methods only: its
// __index is a plain table of the methods, which the VM reads without a call,
// or, given a debug name, a C function of that name reading the same table.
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
                               size_t count, const char* index_debug_name = nullptr);

template <size_t N>
void register_method_metatable(lua_State* L, const char* metatable, int tag, const BoundMethod (&methods)[N],
                               const char* index_debug_name = nullptr) {
  register_method_metatable(L, metatable, tag, methods, N, index_debug_name);
}

}  // namespace game

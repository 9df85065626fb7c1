#include "script/bind/method_metatable.h"

namespace game {

using namespace game::luau;

namespace {

// __index as a named C function over the method table (its upvalue), so
// errors and stack reports of a lookup name the handle class.
int method_table_index(lua_State* L) {
  luau::luaL_checkany(L, 2);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  return 1;
}

}  // namespace

void register_method_metatable(lua_State* L, const char* metatable, int tag, const BoundMethod* methods,
                               size_t count, const char* index_debug_name) {
  luaL_newmetatable(L, metatable);
  lua_createtable(L, 0, static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) {
    lua_pushcclosurek(L, methods[i].fn, methods[i].debug_name, 0, nullptr);
    lua_setfield(L, -2, methods[i].name);
  }
  if (index_debug_name != nullptr) lua_pushcclosurek(L, method_table_index, index_debug_name, 1, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, tag);
  lua_pop(L, 1);
}

}  // namespace game

#include "script/bind/method_metatable.h"

namespace game {

using namespace game::luau;

void register_method_metatable(lua_State* L, const char* metatable, int tag, const BoundMethod* methods,
                               size_t count) {
  luaL_newmetatable(L, metatable);
  lua_createtable(L, 0, static_cast<int>(count));
  for (size_t i = 0; i < count; ++i) {
    lua_pushcclosurek(L, methods[i].fn, methods[i].debug_name, 0, nullptr);
    lua_setfield(L, -2, methods[i].name);
  }
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, tag);
  lua_pop(L, 1);
}

}  // namespace game

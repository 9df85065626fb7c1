// Compile (through the Luau front end) and load, in the shape of Luau's
// luau_compile / luau_load: a syntax error travels inside the blob.
#include <cstring>

#include "luau/compile.h"
#include "luau/runtime/luau_state.h"

namespace game::luau {

std::string luau_compile(std::string_view source, const CompileOptions& options) {
  (void)options;
  CompileResult result = compile(source, "");
  std::string blob;
  if (!result.ok) {
    blob.push_back('\0');
    blob += result.error;  // ":<line>: <message>"
    return blob;
  }
  blob.push_back('\1');
  blob += result.lua;
  return blob;
}

int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int env) {
  if (env < 0 && env > LUA_REGISTRYINDEX) env = lua_gettop(L) + env + 1;
  const char* chunkid = chunkname ? chunkname : "?";
  if (*chunkid == '=' || *chunkid == '@') ++chunkid;
  if (size == 0 || !data) {
    lua_pushfstring(L, "%s: empty bytecode", chunkid);
    return 1;
  }
  if (data[0] == '\0') {
    lua_pushstring(L, chunkid);
    lua_pushlstring(L, data + 1, size - 1);
    lua_concat(L, 2);
    return 1;
  }
  // text only: LuaJIT would take a leading ESC byte as its bytecode
  if (luaL_loadbufferx(L, data + 1, size - 1, chunkname, "t") != 0) return 1;
  if (env != 0) {
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
  }
  return 0;
}

}  // namespace game::luau

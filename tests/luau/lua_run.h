#pragma once
// Test helper: translates Luau and runs it on a plain LuaJIT state with the
// Lua 5.1 libraries, collecting what the script prints.
#include <string>
#include <string_view>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "luau/compile.h"

namespace game::luau::testing {

struct RunResult {
  bool compiled = false;
  bool loaded = false;
  bool ran = false;
  std::string output;  // printed lines, each ending in '\n'
  std::string error;   // compile, load or run error text
  std::string lua;     // the translation
};

inline int capture_print(lua_State* L) {
  auto* out = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (i > 1) *out += '\t';
    if (s) out->append(s, len);
    lua_pop(L, 1);
  }
  *out += '\n';
  return 0;
}

// `setup`: plain Lua run on the state before the script (to stand in for a runtime's globals).
// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ with a
// short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
inline RunResult run_luau(std::string_view source, std::string_view chunkname = "test.luau", const char* setup = nullptr) {
  RunResult r;
  CompileResult c = compile(source, chunkname);
  if (!c.ok) {
    r.error = c.error;
    return r;
  }
  r.compiled = true;
  r.lua = c.lua;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushlightuserdata(L, &r.output);
  lua_pushcclosure(L, capture_print, 1);
  lua_setglobal(L, "print");
  if (setup && luaL_dostring(L, setup) != 0) {
    r.error = lua_tostring(L, -1);
    lua_close(L);
    return r;
  }
  std::string name = "=" + std::string(chunkname);
  if (luaL_loadbuffer(L, c.lua.data(), c.lua.size(), name.c_str()) != 0) {
    r.error = lua_tostring(L, -1);
  } else {
    r.loaded = true;
    if (lua_pcall(L, 0, 0, 0) != 0) {
      const char* e = lua_tostring(L, -1);
      r.error = e ? e : "(error object is not a string)";
    } else {
      r.ran = true;
    }
  }
  lua_close(L);
  return r;
}
#pragma GCC diagnostic pop

}  // namespace game::luau::testing

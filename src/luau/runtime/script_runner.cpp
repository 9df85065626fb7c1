/*
 * Compiles Luau source and runs it in protected mode on one Lua state that lives as long as the
 * runner. Scripts started from C++ and modules loaded through require take the same path: load
 * compiles the text and binds it to a new environment, then lua_pcall runs it. A module's non-nil
 * result is cached in the registry under its resolved path, where later requires find it. Failures
 * raise a Lua error inside require, while the runner returns false and keeps the message.
 */
#include "luau/runtime/script_runner.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "luau/runtime/luau_state.h"

namespace game::luau {
namespace {

constexpr const char* kModulesKey = "tavric.runner.modules";

bool read_file(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// Loads `source` under `path` into a fresh environment over the globals and
// leaves the function on L's stack; false with the message on the stack.
bool load(lua_State* L, const std::string& path, const std::string& source) {
  std::string blob = luau_compile(source);
  // The "=" makes Lua use the rest as the literal chunk name, and caller_dir relies on it to get
  // the script's path back.
  std::string chunkname = "=" + path;
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  // Only __index is set, so names not found are read from the globals while a script's own
  // assignments stay in its environment.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  int status = luau_load(L, chunkname.c_str(), blob.data(), blob.size(), -1);
  // The environment lies under the function or message that the load left, and is removed from
  // there.
  lua_remove(L, -2);
  return status == 0;
}

// The directory of the script that called the running C function.
std::filesystem::path caller_dir(lua_State* L) {
  lua_Debug ar;
  // Level 0 is the running C function itself, so the search starts at its caller and passes over
  // other C frames. A script named "lib/a.luau" yields "lib".
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "S", &ar);
    if (ar.source && ar.source[0] == '=' && std::string(ar.source) != "=[C]") {
      return std::filesystem::path(ar.source + 1).parent_path();
    }
  }
  return std::filesystem::current_path();
}

int require_file(lua_State* L) {
  size_t len = 0;
  const char* name = game::luau::luaL_checklstring(L, 1, &len);
  std::filesystem::path base = caller_dir(L) / std::string(name, len);
  std::string resolved;
  // The exact name is tried first, and += appends without a separator: "util" leads to "util.luau"
  // and later "util/init.luau". A directory named "util" does not match, since only regular files
  // count.
  for (const char* ext : {"", ".luau", ".lua", "/init.luau", "/init.lua"}) {
    std::filesystem::path candidate = base;
    candidate += ext;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      // Normalising gives "x/../b.luau" and "b.luau" the same cache key.
      resolved = candidate.lexically_normal().string();
      break;
    }
  }
  if (resolved.empty()) luaL_error(L, "module '%s' not found", name);

  lua_getfield(L, LUA_REGISTRYINDEX, kModulesKey);
  int cache = lua_gettop(L);
  lua_getfield(L, cache, resolved.c_str());
  // The cache holds false while a module loads, so two modules that require each other stop here
  // instead of recursing without end.
  if (lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1)) {
    luaL_error(L, "module '%s' requires itself (require loop)", name);
  }
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);

  std::string source;
  if (!read_file(resolved, &source)) luaL_error(L, "cannot read module '%s'", resolved.c_str());
  lua_pushboolean(L, 0);  // loading
  lua_setfield(L, cache, resolved.c_str());
  if (!load(L, resolved, source)) {
    // Clears the loading mark so a later require can try again. lua_setfield pops the nil, which
    // leaves the error message on top for lua_error.
    lua_pushnil(L);
    lua_setfield(L, cache, resolved.c_str());
    lua_error(L);
  }
  // One less for the function, which lua_pcall replaces with the results; what lies above base_top
  // afterwards is their count.
  int base_top = lua_gettop(L) - 1;
  if (game::luau::lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    lua_pushnil(L);
    lua_setfield(L, cache, resolved.c_str());
    lua_error(L);
  }
  if (lua_gettop(L) - base_top != 1) {
    lua_pushnil(L);
    lua_setfield(L, cache, resolved.c_str());
    luaL_error(L, "module '%s' must return a single value", name);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, cache, resolved.c_str());
  return 1;
}

}  // namespace

ScriptRunner::ScriptRunner() {
  L_ = new_luau_state();
  if (!L_) return;
  lua_newtable(L_);
  lua_setfield(L_, LUA_REGISTRYINDEX, kModulesKey);
  // require has to be set before luaL_sandbox makes the globals read-only. The module cache is in
  // the registry, which the sandbox does not freeze, so it can still be filled.
  lua_pushcclosurek(L_, require_file, "require", 0, nullptr);
  lua_setfield(L_, LUA_GLOBALSINDEX, "require");
  luaL_sandbox(L_);
}

ScriptRunner::~ScriptRunner() {
  close_luau_state(L_);
}

bool ScriptRunner::run_file(const std::string& path) {
  std::string source;
  if (!read_file(path, &source)) {
    last_error_ = "cannot open " + path;
    return false;
  }
  return run_source(path, source);
}

bool ScriptRunner::run_source(const std::string& path, const std::string& source) {
  last_error_.clear();
  if (!L_) {
    last_error_ = "no Luau state";
    return false;
  }
  int top = lua_gettop(L_);
  // A failed load and a failed call both leave their error on top of the stack, so one read below
  // serves both.
  bool ok = load(L_, path, source) && game::luau::lua_pcall(L_, 0, 0, 0) == 0;
  if (!ok) {
    const char* msg = lua_tostring(L_, -1);
    last_error_ = msg ? msg : "(error object is not a string)";
  }
  // The message belongs to Lua, so it is copied into last_error_ before this drops it from the
  // stack.
  lua_settop(L_, top);
  return ok;
}

}  // namespace game::luau

// State creation: LuaJIT's libraries are opened only to build Luau's from them;
// then the globals are replaced by exactly Luau's libraries.
#include <cstring>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "luau/runtime/runtime_internal.h"
#include "luau/runtime/small_block_pool.h"

namespace game::luau {
namespace {

using namespace detail;

// Builds a script state in stages: the stock libraries are opened, the bootstrap and prelude
// chunks run over them with one shared table, P, as argument, and what they leave in P becomes
// registry slots, globals and string methods. open_all does this and signals trouble by raising a
// Lua error, which open_luau_libs catches and turns into false. The order in open_all matters,
// since later stages read what earlier ones stored. Both new_luau_state overloads close a state
// whose libraries did not open and return null.
const char* const kPrelude[] = {
#include "luau/runtime/prelude_sources.inc"
};

// Gathers LuaJIT's originals for the Lua side; nothing here stays reachable
// from scripts once the globals are replaced.
const char kBootstrap[] = R"LUA(
local P = ...
local raw = {}
for k, v in pairs(_G) do raw[k] = v end
raw.table = {}
for k, v in pairs(table) do raw.table[k] = v end
raw.table.new = require("table.new")
raw.table.clear = require("table.clear")
P.raw = raw
P.ffi = require("ffi")
P.lib = { _G = {} }
P.jutil = require("jit.util")
-- opcode names, for reading the instruction an error stopped at (optional)
local ok, vmdef = pcall(require, "jit.vmdef")
if not ok then
  -- LUA_PATH may leave out LuaJIT's own folder: look where LuaJIT installs it
  local dir = "/usr/share/" .. jit.version:gsub("^LuaJIT ", "luajit-") .. "/jit/vmdef.lua"
  local chunk = loadfile(dir)
  if chunk then ok, vmdef = pcall(chunk) end
end
P.bcnames = ok and type(vmdef) == "table" and vmdef.bcnames or nil
-- the engine's own chunks see LuaJIT's originals and ffi, never the scripts' globals
P.engine_env = setmetatable({ ffi = P.ffi }, { __index = raw })
)LUA";

// Private environment of the library chunks: any global access is a bug there.
const char kStrictEnv[] = R"LUA(
return setmetatable({}, {
  __index = function(_, k) error("runtime library reads global " .. tostring(k), 2) end,
  __newindex = function(_, k) error("runtime library writes global " .. tostring(k), 2) end,
})
)LUA";

// Runs after the globals were replaced, so its setmetatable is the one the new globals hold. The
// metatable it installs takes the place of the strict one, and __metatable = false keeps scripts
// from fetching or swapping it.
const char kSealEnv[] = R"LUA(
local env, G = ...
setmetatable(env, {
  __index = G,
  __newindex = function() error("attempt to modify a readonly table", 2) end,
  __metatable = false,
})
)LUA";

const char* const kLibraries[] = {"coroutine", "table", "os",    "string", "math",  "debug",
                                  "utf8",      "bit32", "buffer", "vector"};

// Calls the loaded chunk with P as its single argument. env and p are absolute stack indexes,
// since the pushes here would shift relative ones; env 0 leaves the chunk on the globals. A load
// or run error travels up to the pcall in open_luau_libs.
void run_chunk(lua_State* L, const char* source, size_t len, const char* name, int env, int p) {
  if (luaL_loadbuffer(L, source, len, name) != 0) lua_error(L);
  if (env) {
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
  }
  lua_pushvalue(L, p);
  lua_call(L, 1, 0);
}

// Works in two passes: the keys are first held as registry references, then set to nil, so the
// table does not change while lua_next walks it. t must be an absolute or pseudo index.
void clear_table(lua_State* L, int t) {
  std::vector<int> keys;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    keys.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  for (int ref : keys) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnil(L);
    lua_rawset(L, t);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
}

void field_to_slot(lua_State* L, int p, const char* name, int slot) {
  lua_getfield(L, p, name);
  lua_rawseti(L, LUA_REGISTRYINDEX, slot);
}

int open_all(lua_State* L) {
  ::luaL_openlibs(L);
  lua_pushthread(L);
  lua_rawseti(L, LUA_REGISTRYINDEX, kSlotMainThread);

  lua_newtable(L);
  int p = lua_gettop(L);
  push_c_helpers(L);
  lua_setfield(L, p, "C");
  open_buffer_lib(L);
  lua_setfield(L, p, "buffer");
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotBufferMeta);
  lua_setfield(L, p, "buffer_meta");
  lua_pushnumber(L, kVectorTag);
  lua_setfield(L, p, "VECTOR_TAG");

  // Env 0, because the bootstrap copies the real globals, which the strict environment would
  // refuse to read. It must precede the prelude, whose chunks receive raw, ffi and lib through P.
  run_chunk(L, kBootstrap, sizeof kBootstrap - 1, "=[C]", 0, p);
  if (luaL_loadbuffer(L, kStrictEnv, sizeof kStrictEnv - 1, "=[C]") != 0) lua_error(L);
  lua_call(L, 0, 1);
  int env = lua_gettop(L);
  for (const char* text : kPrelude) {
    run_chunk(L, text, std::strlen(text), "=[C]", env, p);
  }

  field_to_slot(L, p, "vector_blank", kSlotVectorNew);
  field_to_slot(L, p, "ro", kSlotReadonlyMap);
  field_to_slot(L, p, "freeze", kSlotFreeze);
  field_to_slot(L, p, "unfreeze", kSlotUnfreeze);
  field_to_slot(L, p, "pcall_handler", kSlotPcallHandler);
  field_to_slot(L, p, "take_pending", kSlotTakePending);
  field_to_slot(L, p, "on_coroutine_error", kSlotCoroutineError);
  field_to_slot(L, p, "engine_env", kSlotEngineEnv);
  field_to_slot(L, p, "stand_ins", kSlotStandIns);

  // Replace the globals with exactly Luau's.
  lua_getfield(L, p, "lib");
  int lib = lua_gettop(L);
  lua_getfield(L, p, "buffer");
  lua_setfield(L, lib, "buffer");
  // Done only after the prelude has run. P.raw is a table of its own, so LuaJIT's originals stay
  // reachable through it for the engine.
  clear_table(L, LUA_GLOBALSINDEX);
  lua_getfield(L, lib, "_G");
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // The key is doubled because rawset consumes one together with the value and lua_next needs
    // the other.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  lua_pop(L, 1);
  for (const char* name : kLibraries) {
    lua_getfield(L, lib, name);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
  }
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_setfield(L, LUA_GLOBALSINDEX, "_G");

  // The library functions' environment now reads the globals and refuses writes
  // (scripts can reach it with getfenv).
  if (luaL_loadbuffer(L, kSealEnv, sizeof kSealEnv - 1, "=[C]") != 0) lua_error(L);
  lua_pushvalue(L, env);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_call(L, 2, 0);

  // Strings index Luau's string library.
  lua_pushliteral(L, "");
  // Strings share one metatable, so this single change redirects every method call such as
  // s:upper().
  lua_getmetatable(L, -1);
  lua_getfield(L, p, "string_methods");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 2);
  return 0;
}

}  // namespace

// Leaves the stack at the height it found, also on failure; the message has to be logged before
// settop drops it.
bool open_luau_libs(lua_State* L) {
  int top = lua_gettop(L);
  lua_pushcfunction(L, open_all);
  bool ok = ::lua_pcall(L, 0, 0, 0) == 0;
  if (!ok) {
    // A library that fails to build is a defect of the runtime itself.
    platform::log_error("luau runtime libraries failed to open: %s", lua_tostring(L, -1));
  }
  lua_settop(L, top);
  return ok;
}

lua_State* new_luau_state() {
  lua_State* L = luaL_newstate();
  if (!L) return nullptr;
  // Without the pool the state still works, only slower on short-lived vectors.
  install_small_block_pool(L);
  if (!open_luau_libs(L)) {
    close_luau_state(L);
    return nullptr;
  }
  return L;
}

// No pool is installed on this path, so a failed state goes straight to lua_close. A null alloc
// falls back to the pooled overload, and ud is then ignored.
lua_State* new_luau_state(lua_Alloc alloc, void* ud) {
  if (!alloc) return new_luau_state();
  lua_State* L = lua_newstate(alloc, ud);
  if (!L) return nullptr;
  if (!open_luau_libs(L)) {
    lua_close(L);
    return nullptr;
  }
  return L;
}

void close_luau_state(lua_State* L) {
  if (L) close_with_small_block_pool(L);
}

}  // namespace game::luau

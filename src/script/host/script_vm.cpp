#include "script/host/script_vm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_read.h"
#include "assets/project_roots.h"
#include "luau/runtime/luau_state.h"
#include "luau/runtime/script_interrupt.h"
#include "platform/log.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "script/host/script_class.h"
#include "script/nodes/node_view.h"

namespace game {

using namespace game::luau;

namespace {

int engine_print(lua_State* L) {
  const int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += '\t';
    size_t len = 0;
    const char* s = luau::luaL_tolstring(L, i, &len);
    line.append(s, len);
    lua_pop(L, 1);
  }
  platform::log_info("[luau] %s", line.c_str());
  return 0;
}

int engine_clock(lua_State* L) {
  lua_pushnumber(L, lua_clock() - lua_clock_origin());
  return 1;
}

// Whole seeds in the int range pass through; others are spread by the
// MurmurHash3 finaliser so fractional and huge seeds stay distinct.
int engine_randomseed(lua_State* L) {
  const double v = luau::luaL_checknumber(L, 1);
  int32_t seed = 0;
  if (v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0) {
    seed = static_cast<int32_t>(v);
  } else if (!std::isfinite(v)) {
    luaL_error(L, "math.randomseed: seed must be a finite number");
  } else {
    uint64_t h = 0;
    std::memcpy(&h, &v, sizeof h);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    seed = static_cast<int32_t>(static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h));
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushinteger(L, seed);
  lua_call(L, 1, 0);
  return 0;
}

bool identifier_shaped(const char* s, size_t n) {
  if (n == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (size_t i = 1; i < n; ++i) {
    if (!alpha(s[i]) && !(s[i] >= '0' && s[i] <= '9')) return false;
  }
  return true;
}

}  // namespace

// LuaJIT keeps at most 59 bytes of a chunk name in its messages, so a
// script under the project root is named by its project-relative path: the
// messages then begin with a path the hints can open.
std::string chunk_display_path(const std::string& path) {
  const std::string& root = project_root();
  if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0) {
    return path.substr(root.size());
  }
  return path;
}

ScriptVM::ScriptVM() = default;

ScriptVM::~ScriptVM() {
  std::lock_guard<std::mutex> lock(interrupt_mutex_);
  luau::close_luau_state(L);
  L = nullptr;
  loading_.clear();
  modules_.clear();
  // The classes' references died with the state; reset() sees vm->state() null.
  scripts_.clear();
}

void ScriptVM::request_interrupt() {
  // never waits: the caller's own time limit must still run out while the
  // state is being closed
  std::unique_lock<std::mutex> lock(interrupt_mutex_, std::try_to_lock);
  if (lock.owns_lock() && L) luau::request_script_interrupt(L);
}

bool ScriptVM::initialize() {
  if (L) return true;
  lua_State* state = new_luau_state();
  {
    std::lock_guard<std::mutex> lock(interrupt_mutex_);
    L = state;
  }
  if (!L) {
    platform::log_error("luaL_newstate failed");
    return false;
  }
  lua_pushcclosurek(L, engine_print, "print", 0, nullptr);
  lua_setfield(L, LUA_GLOBALSINDEX, "print");
  lua_getfield(L, LUA_GLOBALSINDEX, "os");
  lua_pushcclosurek(L, engine_clock, "clock", 0, nullptr);
  lua_setfield(L, -2, "clock");
  lua_pop(L, 1);
  lua_getfield(L, LUA_GLOBALSINDEX, "math");
  lua_getfield(L, -1, "randomseed");
  lua_pushcclosurek(L, engine_randomseed, "randomseed", 1, nullptr);
  lua_setfield(L, -2, "randomseed");
  lua_pop(L, 1);
  return true;
}

int ScriptVM::compile_and_load(lua_State* thread, const std::string& chunk_path, const std::string& source) const {
  static const char* const kMutableGlobals[] = {"Master", "Text", nullptr};
  CompileOptions options;
  options.optimization_level = 1;
  options.debug_level = 1;
  options.type_info_level = 0;
  options.coverage_level = 0;
  options.mutable_globals = kMutableGlobals;
  const std::string blob = luau_compile(source, options);
  std::string chunkname(1, '=');
  chunkname += chunk_display_path(chunk_path);
  return luau_load(thread, chunkname.c_str(), blob.data(), blob.size(), 0);
}

bool ScriptVM::run_file(const std::string& path) {
  std::string source;
  if (!read_asset_text(path, source)) {
    platform::log_error("ScriptVM::run_file: cannot open %s", path.c_str());
    return false;
  }
  return run_source(path, source);
}

bool ScriptVM::run_source(const std::string& path, const std::string& source) {
  if (!L) {
    platform::log_error("ScriptVM::run_source called before initialize()");
    return false;
  }
  if (compile_and_load(L, path, source) != 0) {
    platform::log_error("luau_load failed: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)");
    lua_pop(L, 1);
    return false;
  }
  if (luau::lua_pcall(L, 0, 0, 0) != 0) {
    platform::log_error("luau runtime error: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)");
    lua_pop(L, 1);
    return false;
  }
  return true;
}

ScriptClass* ScriptVM::get_script(const std::string& path) {
  auto it = scripts_.find(path);
  if (it != scripts_.end()) return it->second.get();
  auto script = std::make_unique<ScriptClass>();
  if (!script->load_from_file(*this, path)) return nullptr;
  ScriptClass* raw = script.get();
  scripts_.emplace(path, std::move(script));
  return raw;
}

bool ScriptVM::has_class_named(const std::string& name) const {
  if (name.empty()) return false;
  for (const auto& [path, script] : scripts_) {
    if (script->class_name == name) return true;
  }
  return false;
}

std::vector<std::string> ScriptVM::list_global_names() const {
  std::vector<std::string> names;
  if (!L) return names;
  const int top = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  // A read-only table hides its fields from raw walks: lift it meanwhile.
  const int was_readonly = lua_getreadonly(L, -1);
  if (was_readonly) lua_setreadonly(L, -1, 0);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      size_t n = 0;
      const char* s = lua_tolstring(L, -2, &n);
      if (identifier_shaped(s, n)) names.emplace_back(s, n);
    }
    lua_pop(L, 1);
  }
  if (was_readonly) lua_setreadonly(L, -1, 1);
  lua_settop(L, top);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void ScriptVM::create_script_self(Node& node, const ScriptClass& script) {
  lua_newtable(L);
  const int instance_ref = lua_ref(L, -1);
  lua_pop(L, 1);
  auto* self = static_cast<ScriptSelfData*>(lua_newuserdatatagged(L, sizeof(ScriptSelfData), kTagScriptSelf));
  new (self) ScriptSelfData();
  self->node_id = node.node_id();
  self->tree = node.id_owner() ? node.id_owner() : node.tree();
  self->node = &node;
  self->casts = compute_node_casts(&node);
  self->script = &script;
  self->instance_ref = instance_ref;
  self->freed = 0;
  luaL_getmetatable(L, "engine.ScriptSelf");
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
  } else {
    lua_pop(L, 1);
  }
}

}  // namespace game

/*
 * Turns a script file into a filled ScriptClass. load_from_file reads and compiles the text, runs
 * the chunk, and expects a methods table back. That table then goes through read_declarations in a
 * protected call, which picks the hook names and collects the declared refs, writable fields and
 * signals. Last, the table is pinned in the registry, so methods_ref is set once everything before
 * it has succeeded. reset opens a new read and also serves the destructor, which keeps the
 * process-wide count of physics scripts balanced.
 */
#include "script/host/script_class.h"

#include <unordered_set>

#include "assets/asset_read.h"
#include "luau/declarations.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/script_instance.h"
#include "script/host/script_vm.h"

namespace game {

using namespace game::luau;

namespace {

// ScriptClass keeps these pointers as its hook fields. They point at string literals, so nothing
// has to free them.
struct HookNames {
  const char* ready;
  const char* process;
  const char* physics_process;
  const char* exit_tree;
  const char* input;
};
constexpr HookNames kLayerHooks{"Ready", "Process", "PhysicsProcess", "ExitTree", "Input"};
constexpr HookNames kLegacyHooks{"_ready", "_process", "_physics_process", "_exit_tree", "_input"};

// Uses a lookup that honours __index, so an inherited function counts as well. Such a lookup can
// raise, which is why the callers run inside the protected call.
bool is_function_field(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  const bool fn = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return fn;
}

// Entries arrive in table traversal order, which Lua leaves unspecified, so `s.refs` need not
// follow the order written in the script.
void read_refs(ScriptClass& s, lua_State* L, int methods) {
  lua_getfield(L, methods, "refs");
  if (lua_istable(L, -1)) {
    const int t = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
      // lua_type is compared instead of calling lua_isstring because the latter also accepts
      // numbers, and lua_tostring would then rewrite a numeric key in place and confuse lua_next.
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
        ScriptRefDecl decl;
        decl.name = lua_tostring(L, -2);
        size_t n = 0;
        const char* v = lua_tolstring(L, -1, &n);
        decl.type.assign(v, n);
        // "Sprite2D?" becomes type "Sprite2D" with optional set; "Sprite2D" stays as it is and is
        // required.
        if (!decl.type.empty() && decl.type.back() == '?') {
          decl.optional = true;
          decl.type.pop_back();
        }
        s.refs.push_back(std::move(decl));
      } else {
        platform::log_error("Script %s: M.refs entries must be refName = \"TypeName\" (string = string)", s.path.c_str());
      }
      // Drops the value but leaves the key, which lua_next needs to find the following entry.
      lua_pop(L, 1);
    }
  } else if (!lua_isnil(L, -1)) {
    platform::log_error("Script %s: M.refs must be a table", s.path.c_str());
  }
  lua_pop(L, 1);
}

// Reads the array part by index, from 1 to its length. A non-string entry is logged and skipped,
// and the rest are still taken.
void read_writable(ScriptClass& s, lua_State* L, int methods) {
  lua_getfield(L, methods, "writable");
  if (lua_istable(L, -1)) {
    const int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_type(L, -1) == LUA_TSTRING) {
        s.writable.emplace_back(lua_tostring(L, -1));
      } else {
        platform::log_error("Script %s: M.writable entries must be field-name strings", s.path.c_str());
      }
      lua_pop(L, 1);
    }
  } else if (!lua_isnil(L, -1)) {
    platform::log_error("Script %s: M.writable must be a table (string array)", s.path.c_str());
  }
  lua_pop(L, 1);
}

// Accepts both forms in one table: `{ "hit", died = { Number } }` declares hit in the first pass
// and died in the second. The payload types are not stored, just the names.
void read_signals(ScriptClass& s, lua_State* L, int methods) {
  lua_getfield(L, methods, "signals");
  if (lua_istable(L, -1)) {
    const int t = lua_gettop(L);
    const int n = static_cast<int>(lua_objlen(L, t));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, t, i);
      if (lua_type(L, -1) == LUA_TSTRING) {
        declare_script_signal(s, lua_tostring(L, -1));
      } else {
        platform::log_error("Script %s: M.signals array entries must be signal-name strings", s.path.c_str());
      }
      lua_pop(L, 1);
    }
    lua_pushnil(L);
    while (lua_next(L, t) != 0) {
      // Integer keys belong to the array pass above, so they are passed over here without a
      // message.
      if (lua_type(L, -2) == LUA_TSTRING) {
        const std::string key = lua_tostring(L, -2);
        if (lua_istable(L, -1)) {
          declare_script_signal(s, key);
        } else {
          platform::log_error("Script %s: M.signals '%s' must map to a payload-type table (e.g. { Number } or {})",
                              s.path.c_str(), key.c_str());
        }
      }
      lua_pop(L, 1);
    }
  } else if (!lua_isnil(L, -1)) {
    platform::log_error("Script %s: M.signals must be a table (name array or name = payload-table map)",
                        s.path.c_str());
  }
  lua_pop(L, 1);
}

}  // namespace

ScriptClass::~ScriptClass() { reset(); }

// Leaves the record as if newly constructed, so a second call finds no reference and no hook and
// changes nothing.
void ScriptClass::reset() {
  // Must come before `vm` is cleared, since the registry slot is reached through it. A VM without
  // a state has no registry left to release from.
  if (methods_ref != -1 && vm && vm->state()) lua_unref(vm->state(), methods_ref);
  methods_ref = -1;
  vm = nullptr;
  layer = false;
  // Undoes the +1 made by read_declarations, so the hook pointer has to be tested before the next
  // statement nulls it.
  if (physics_process_hook) script_physics_users_add(-1);
  ready_hook = process_hook = physics_process_hook = exit_tree_hook = input_hook = nullptr;
  path.clear();
  class_name.clear();
  refs.clear();
  writable.clear();
  signals.clear();
}

// Borrowed pointers to the arguments of load_from_file. They stay valid because the protected call
// finishes before that function returns.
struct DeclarationRead {
  ScriptClass* script;
  ScriptVM* owner;
  const std::string* file;
  const std::string* source;
};

// Steps after the chunk ran, on the methods table at index 2 (argument 1 is
// the DeclarationRead): hooks and declarations. Called protected.
static int read_declarations(lua_State* L) {
  const DeclarationRead& args = *static_cast<const DeclarationRead*>(lua_touserdata(L, 1));
  ScriptClass& s = *args.script;
  ScriptVM& owner = *args.owner;
  const std::string& file = *args.file;
  const std::string& source = *args.source;
  const int m = 2;
  // Releases whatever an earlier load left in this record. The path is set right after it because
  // the messages below print it.
  s.reset();
  s.vm = &owner;
  s.path = file;
  // A layer name of any kind selects the PascalCase hooks; "nodes" additionally allows the class
  // name to be derived from the source further down.
  const std::string layer_name = game::scan_layer_annotation(source);
  s.layer = !layer_name.empty();

  const HookNames& mine = s.layer ? kLayerHooks : kLegacyHooks;
  const HookNames& other = s.layer ? kLegacyHooks : kLayerHooks;
  // A null hook means the script does not define it. With `--@layer nodes`, a table holding Ready
  // and _process gets ready_hook "Ready" and a null process_hook, and "_process" ends up in
  // `wrong`.
  s.ready_hook = is_function_field(L, m, mine.ready) ? mine.ready : nullptr;
  s.process_hook = is_function_field(L, m, mine.process) ? mine.process : nullptr;
  s.physics_process_hook = is_function_field(L, m, mine.physics_process) ? mine.physics_process : nullptr;
  if (s.physics_process_hook) script_physics_users_add(1);
  s.exit_tree_hook = is_function_field(L, m, mine.exit_tree) ? mine.exit_tree : nullptr;
  s.input_hook = is_function_field(L, m, mine.input) ? mine.input : nullptr;

  // Collects functions named after the other convention. They are reported together in one
  // message, and the load carries on.
  std::string wrong;
  for (const char* name : {other.ready, other.process, other.physics_process, other.exit_tree, other.input}) {
    if (!is_function_field(L, m, name)) continue;
    if (!wrong.empty()) wrong += ", ";
    wrong += name;
  }
  if (!wrong.empty()) {
    if (s.layer) {
      platform::log_error(
          "Script %s: %s never called \xE2\x80\x94 a `--@layer` script dispatches the PascalCase hooks (Ready / "
          "Process / PhysicsProcess / ExitTree / Input) [layer.snake_lifecycle]",
          s.path.c_str(), wrong.c_str());
    } else {
      platform::log_error(
          "Script %s: %s never called \xE2\x80\x94 the file has no `--@layer` line, so it is the legacy form (_ready "
          "/ _process / _physics_process / _exit_tree / _input). Fix: put `--@layer nodes` at the top "
          "[layer.pascal_lifecycle]",
          s.path.c_str(), wrong.c_str());
    }
  }

  lua_getfield(L, m, "class");
  // A number is accepted too: `class = 5` gives "5". The conversion changes the copy on the stack,
  // not the script's table.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    size_t n = 0;
    const char* c = lua_tolstring(L, -1, &n);
    s.class_name.assign(c, n);
  } else if (!lua_isnil(L, -1)) {
    platform::log_error("Script %s: M.class must be a string", s.path.c_str());
  }
  lua_pop(L, 1);
  // An explicit M.class wins over the derived name.
  if (s.class_name.empty() && layer_name == "nodes") s.class_name = game::derive_class_name(source);

  read_refs(s, L, m);
  read_writable(s, L, m);
  read_signals(s, L, m);

  return 0;
}

// The failures up to the table check return before read_declarations resets the record, so the
// previous contents survive them.
bool ScriptClass::load_from_file(ScriptVM& owner, const std::string& file) {
  std::string source;
  if (!read_asset_text(file, source)) {
    platform::log_error("Script::load_from_file: cannot open %s", file.c_str());
    return false;
  }
  lua_State* L = owner.state();
  if (!L) return false;
  if (owner.compile_and_load(L, file, source) != 0) {
    platform::log_error("luau_load(%s) failed: %s", file.c_str(), lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
  }
  // Asks for exactly one result, so a chunk that returns nothing yields nil and is caught by the
  // table check below.
  if (luau::lua_pcall(L, 0, 1, 0) != 0) {
    // An error value can be a table or nil, for which lua_tostring gives null; that must not reach
    // a %s format.
    const char* msg = lua_tostring(L, -1);
    platform::log_error("luau chunk error in %s: %s", file.c_str(), msg ? msg : "(non-string error)");
    lua_pop(L, 1);
    return false;
  }
  if (!lua_istable(L, -1)) {
    platform::log_error("Script %s did not return a table", file.c_str());
    lua_pop(L, 1);
    return false;
  }
  // The declarations are read through the methods table's metatable, whose
  // __index may raise: read them protected, so that a raise is this script's
  // load error instead of a panic of the whole VM.
  const int m = lua_gettop(L);
  DeclarationRead args{this, &owner, &file, &source};
  lua_pushcclosurek(L, read_declarations, "Script::load_from_file", 0, nullptr);
  lua_pushlightuserdata(L, &args);
  // Passes a copy, so the original table stays at `m` for lua_ref after the call has consumed its
  // arguments.
  lua_pushvalue(L, m);
  if (luau::lua_pcall(L, 2, 0, 0) != 0) {
    const char* msg = lua_tostring(L, -1);
    platform::log_error("luau chunk error in %s: %s", file.c_str(), msg ? msg : "(non-string error)");
    // Two values are left: the error and the methods table under it.
    lua_pop(L, 2);
    return false;
  }
  // Luau's lua_ref does not pop the value it references, hence the separate pop.
  methods_ref = lua_ref(L, m);
  lua_pop(L, 1);
  return true;
}

std::string scan_layer_annotation(std::string_view source) { return luau::scan_layer_annotation(source); }

std::string derive_class_name(std::string_view source) { return luau::derive_class_name(source); }

// A refused name is logged and dropped without failing the load. The path must already be set, as
// both messages print it.
void declare_script_signal(ScriptClass& script, const std::string& name) {
  if (name == "tree_entered" || name == "tree_exited") {
    platform::log_error(
        "Script %s: M.signals '%s' shadows a built-in lifecycle signal; remove it (it is provided for every node)",
        script.path.c_str(), name.c_str());
    return;
  }
  static const std::unordered_set<std::string> kMethods = {"emit",     "connect",          "disconnect",
                                                           "get_node", "get_node_or_null", "get_children",
                                                           "queue_free"};
  if (kMethods.count(name)) {
    platform::log_error("Script %s: M.signals '%s' collides with an engine-provided node method and is unreachable",
                        script.path.c_str(), name.c_str());
    return;
  }
  script.signals.push_back(name);
}

}  // namespace game

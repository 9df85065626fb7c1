// The functions of the `Save` table.
#include "script/save/save_module.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "save/json_bytes.h"
#include "save/save_system.h"
#include "script/bind/bind_table.h"
#include "script/save/save_change_notes.h"
#include "script/save/save_lua_json.h"
#include "script/save/save_module_state.h"

namespace game::script_save {

using namespace game::luau;

namespace {

// The reference can be returned without a further check because raise_plain does not return: with
// no system attached, the calling script gets `what` as its error and the caller's next line is
// not reached.
save::SaveSystem& require_system(lua_State* L, const char* what) {
  save::SaveSystem* system = attached_save_system(L);
  if (!system) raise_plain(L, std::string(what));
  return *system;
}

int save_load(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.load: SaveSystem not attached");
  save::SaveLoadResult result;
  {
    // While the scope is open, calling_thread(L) answers with this coroutine, so script code
    // started through run_protected or call_save_callback during the load runs on the thread that
    // called Save.load. The scope closes before the result is pushed.
    CallingThreadScope scope(L);
    result = s.load();
  }
  lua_pushstring(L, save::save_load_result_name(result));
  return 1;
}

int save_save(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.save: SaveSystem not attached");
  bool ok;
  {
    CallingThreadScope scope(L);
    // Unlike force_save below, this goes through the system's dirty check; the boolean is passed
    // on to the script as it comes.
    ok = s.save_if_dirty();
  }
  lua_pushboolean(L, ok);
  return 1;
}

int save_force_save(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.force_save: SaveSystem not attached");
  bool ok;
  {
    CallingThreadScope scope(L);
    ok = s.save();
  }
  lua_pushboolean(L, ok);
  return 1;
}

int save_tick(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.tick: SaveSystem not attached");
  // The argument is checked before the scope opens, so a call without a number raises while
  // g_calling_thread is still untouched.
  const float dt = static_cast<float>(luau::luaL_checknumber(L, 1));
  CallingThreadScope scope(L);
  s.tick(dt);
  return 0;
}

int save_mark_all_dirty(lua_State* L) {
  require_system(L, "Save.mark_all_dirty: SaveSystem not attached").mark_all_dirty();
  return 0;
}

int save_pause(lua_State* L) {
  require_system(L, "Save.pause_auto_save: not attached").pause_auto_save();
  return 0;
}

int save_resume(lua_State* L) {
  require_system(L, "Save.resume_auto_save: not attached").resume_auto_save();
  return 0;
}

// fn() under a protected call; false with the error's text (when it is a
// string) in `error`.
bool call_script_fn(lua_State* L, int fn_index, std::string& error, bool& has_text) {
  // The function is copied to the top because lua_pcall consumes what it calls; the original stays
  // at fn_index.
  lua_pushvalue(L, fn_index);
  if (luau::lua_pcall(L, 0, 0, 0) == 0) return true;
  // The type is tested first because lua_tostring would also accept a number and convert it in
  // place. After error({}) or error(5), has_text ends up false and the caller uses its own fixed
  // text. The text is copied before the pop, while the stack still keeps the string alive.
  has_text = lua_type(L, -1) == LUA_TSTRING;
  if (has_text) error = lua_tostring(L, -1);
  lua_pop(L, 1);
  return false;
}

// A script error crosses the system's C++ code as an exception: call_script_fn catches it, the
// lambda throws, and the catch below only sets a flag. The Luau error is raised after the try
// block, once the scope is closed. A callback failing with "a:3: boom" reaches the script as
// "Save.with_suppressed: a:3: boom".
int save_with_suppressed(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.with_suppressed: not attached");
  luau::luaL_checktype(L, 1, LUA_TFUNCTION);
  std::string error;
  bool has_text = false;
  bool failed = false;
  try {
    CallingThreadScope scope(L);
    s.with_suppressed([&] {
      if (!call_script_fn(L, 1, error, has_text)) throw std::runtime_error("Save.with_suppressed callback errored");
    });
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) raise_plain(L, "Save.with_suppressed: " + (has_text ? error : std::string("callback errored")));
  return 0;
}

// Runs the callback with the section tables guarded by JSON copies. The copies are taken first; on
// failure they are written back and the error is raised, on success all sections are marked dirty
// and reported as changed. The callback works directly on the live tables, so the copies are what
// undoes its edits.
int save_transaction(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.transaction: not attached");
  luau::luaL_checktype(L, 1, LUA_TFUNCTION);
  std::vector<LuaSectionRecord>* records = section_records(L);
  // `ref` is borrowed from the section record and is not released here; `data` is the copy of the
  // table's content before the callback ran.
  struct Snapshot {
    int ref;
    nlohmann::json data;
  };
  std::vector<Snapshot> snapshots;
  std::string message;
  bool failed = false;
  try {
    // No records exist until the section tables have been created; the callback then runs with
    // nothing to restore.
    if (records) {
      for (const LuaSectionRecord& r : *records) {
        lua_getref(L, r.data_ref);
        // The conversion throws for a table that contains itself or is nested too deeply. One such
        // section makes the whole transaction fail, even when the callback would not touch it.
        snapshots.push_back({r.data_ref, json_from_lua_value(L, -1)});
        lua_pop(L, 1);
      }
    }
  } catch (const std::exception& e) {
    // Without a snapshot the work could not be undone: refuse to start it.
    message = std::string("Save.transaction: ") + e.what();
    failed = true;
  }
  if (failed) raise_plain(L, message);

  std::string error;
  bool has_text = false;
  try {
    CallingThreadScope scope(L);
    // The exception thrown by the lambda tells the system's own transaction that the work failed;
    // its text is not shown to the script, which gets `error` or "rolled back" instead.
    s.transaction([&] {
      if (!call_script_fn(L, 1, error, has_text)) throw std::runtime_error("Save.transaction pcall errored");
    });
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) {
    for (const Snapshot& snap : snapshots) {
      lua_getref(L, snap.ref);
      if (lua_istable(L, -1)) {
        try {
          // The content is replaced inside the existing table, so scripts that hold a reference to
          // the section's data see the restored values and not an orphaned table.
          replace_table_from_json(L, -1, snap.data);
        } catch (const std::exception&) {
          // The snapshot was made by the same conversions within their limits.
        }
      }
      lua_pop(L, 1);
    }
    // raise_plain does not return, so the copies are released before it is called.
    snapshots.clear();
    raise_plain(L, "Save.transaction: " + (has_text ? error : std::string("rolled back")));
  }
  // Reached only on success. Nothing records which sections the callback edited, so all of them
  // count as changed, including those it left alone.
  s.mark_all_dirty();
  if (records) {
    for (const LuaSectionRecord& r : *records) note_section_changed(L, r.name);
  }
  return 0;
}

// Deletes only when the options table carries a true `confirm`. Without a table, or with confirm
// missing or false, the && stops before delete_save and the script gets false. Luau truth applies:
// anything except nil and false confirms, so 0 does too.
int save_delete(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.delete_save: not attached");
  bool confirm = false;
  if (lua_istable(L, 1)) {
    lua_getfield(L, 1, "confirm");
    confirm = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
  }
  lua_pushboolean(L, confirm && s.delete_save(true));
  return 1;
}

int save_undo_delete(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.undo_delete: not attached");
  bool ok;
  {
    CallingThreadScope scope(L);
    ok = s.undo_delete();
  }
  lua_pushboolean(L, ok);
  return 1;
}

int save_export(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.export_to_path: not attached");
  size_t n = 0;
  const char* path = luau::luaL_checklstring(L, 1, &n);
  // luaL_checklstring also takes a number and converts it to text. The path is copied with its
  // length before the export starts.
  const std::string target(path, n);
  bool ok;
  {
    CallingThreadScope scope(L);
    ok = s.export_to_path(target);
  }
  lua_pushboolean(L, ok);
  return 1;
}

// This getter and the next one do not raise when no system is attached, they return 0. The
// milliseconds travel as a double, which holds whole numbers exactly up to 2^53.
int save_last_saved(lua_State* L) {
  save::SaveSystem* s = attached_save_system(L);
  lua_pushnumber(L, s ? static_cast<double>(s->last_saved_at_ms()) : 0.0);
  return 1;
}

int save_created(lua_State* L) {
  save::SaveSystem* s = attached_save_system(L);
  lua_pushnumber(L, s ? static_cast<double>(s->save_created_at_ms()) : 0.0);
  return 1;
}

// Expects the table to fill on top of the stack: once the name is pushed, the table is at -2. When
// no record has this index the field stays unset and reads as nil, which is why the signatures
// declare `section: string?`.
void set_section_name(lua_State* L, int section_index) {
  if (const LuaSectionRecord* r = record_for_index(L, section_index)) {
    lua_pushlstring(L, r->name.data(), r->name.size());
    lua_setfield(L, -2, "section");
  }
}

// Returns nil when no error is stored, so a script can test the result directly.
int save_last_load_error(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.last_load_error: SaveSystem not attached");
  const auto& error = s.last_load_error();
  if (!error) {
    lua_pushnil(L);
    return 1;
  }
  // Eight is the number of fields set below, counting the optional `section`; it only presizes the
  // table.
  lua_createtable(L, 0, 8);
  auto field = [&](const char* key, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
  };
  auto number = [&](const char* key, double value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
  };
  field("code", error->code);
  set_section_name(L, error->section_index);
  number("section_index", error->section_index);
  number("from_version", error->from_version);
  number("to_version", error->to_version);
  field("script", error->script);
  field("message", error->message);
  field("hint", error->hint);
  return 1;
}

int save_last_load_migrations(lua_State* L) {
  save::SaveSystem& s = require_system(L, "Save.last_load_migrations: SaveSystem not attached");
  const auto& migrations = s.last_load_migrations();
  // With no migrations the script gets an empty table, not nil, and can loop over it without a
  // check.
  lua_createtable(L, static_cast<int>(migrations.size()), 0);
  int i = 1;
  for (const save::SaveLoadMigration& m : migrations) {
    lua_createtable(L, 0, 4);
    set_section_name(L, m.section_index);
    lua_pushnumber(L, m.section_index);
    lua_setfield(L, -2, "section_index");
    lua_pushnumber(L, m.from_version);
    lua_setfield(L, -2, "from_version");
    lua_pushnumber(L, m.to_version);
    lua_setfield(L, -2, "to_version");
    // Pops the finished entry and stores it at the next position, starting at 1, so the result is
    // a Luau array in the system's order.
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// The script-facing name and type signature of one callback setter.
struct CallbackSetter {
  const char* name;
  const char* signature;
};
// The position in this array is the slot in SaveScriptCallbacks::refs, so the order must match the
// slot constants passed to call_save_callback. For example "on_save_error" is entry 4 and stores
// its function in refs[4]. Reordering the lines would deliver events to the wrong callback.
constexpr CallbackSetter kSetters[SaveScriptCallbacks::kCount] = {
    {"on_save_completed", "(fn: ((total_bytes: number, elapsed_ms: number) -> ())?) -> ()"},
    {"on_load_completed", "(fn: ((result: string, elapsed_ms: number) -> ())?) -> ()"},
    {"on_section_serialized", "(fn: ((section_index: number, bytes: number, elapsed_ms: number) -> ())?) -> ()"},
    {"on_backup_restored", "(fn: (() -> ())?) -> ()"},
    {"on_save_error", "(fn: ((message: string) -> ())?) -> ()"},
    {"on_dangling_master_ref", "(fn: ((section: string, field_path: string, dangling_id: string) -> ())?) -> ()"},
};

// One C function serves all the setters; the slot registered as its upvalue tells them apart.
int save_set_callback(lua_State* L) {
  const int slot = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  SaveScriptCallbacks* callbacks = save_callbacks(L);
  if (!callbacks) raise_plain(L, std::string("Save.") + kSetters[slot].name + ": callbacks not initialised");
  // Makes a missing argument nil, so calling a setter with nothing clears the callback just as
  // passing nil does.
  lua_settop(L, 1);
  const int type = lua_type(L, 1);
  // Checked before the old reference is released: a wrong argument raises and leaves the present
  // callback in place.
  if (type != LUA_TNIL && type != LUA_TFUNCTION) raise_plain(L, "Save.on_*: expected function or nil");
  int32_t& ref = callbacks->refs[slot];
  // -1 marks an empty slot. The old function's reference is released before the slot is
  // overwritten, otherwise the registry would keep that function alive.
  if (ref != -1) lua_unref(L, ref);
  ref = type == LUA_TFUNCTION ? lua_ref(L, 1) : -1;
  return 0;
}

}  // namespace

void register_save_module(lua_State* L) {
  const int top = lua_gettop(L);
  BindTable table(L, "Save");
  table.add_typed_function("load", save_load, "() -> string");
  table.add_typed_function("save", save_save, "() -> boolean");
  table.add_typed_function("force_save", save_force_save, "() -> boolean");
  table.add_typed_function("tick", save_tick, "(dt: number) -> ()");
  table.add_typed_function("mark_all_dirty", save_mark_all_dirty, "() -> ()");
  table.add_typed_function("pause_auto_save", save_pause, "() -> ()");
  table.add_typed_function("resume_auto_save", save_resume, "() -> ()");
  table.add_typed_function("with_suppressed", save_with_suppressed, "(fn: () -> ()) -> ()");
  table.add_typed_function("transaction", save_transaction, "(fn: () -> ()) -> ()");
  table.add_typed_function("delete_save", save_delete, "(opts: { confirm: boolean }?) -> boolean");
  table.add_typed_function("undo_delete", save_undo_delete, "() -> boolean");
  table.add_typed_function("export_to_path", save_export, "(path: string) -> boolean");
  table.add_typed_function("last_saved_at_ms", save_last_saved, "() -> number");
  table.add_typed_function("save_created_at_ms", save_created, "() -> number");
  table.add_typed_function(
      "last_load_error", save_last_load_error,
      "() -> { code: string, section: string?, section_index: number, from_version: number, to_version: number, "
      "script: string, message: string, hint: string }?");
  table.add_typed_function(
      "last_load_migrations", save_last_load_migrations,
      "() -> { { section: string?, section_index: number, from_version: number, to_version: number } }");
  for (int slot = 0; slot < SaveScriptCallbacks::kCount; ++slot) {
    // The slot number becomes the single upvalue of the closure, read back by save_set_callback.
    lua_pushinteger(L, slot);
    table.add_function(kSetters[slot].name, save_set_callback, 1, kSetters[slot].signature);
  }
  // Both hooks are optional. They must leave the `Save` table on top of the stack: its index is
  // taken with lua_gettop after the first hook, and the `section` table below is stored through
  // -2.
  const SaveChangeHooks& hooks = save_change_hooks();
  if (hooks.ensure_binding) hooks.ensure_binding(L);
  if (hooks.add_watcher_functions) hooks.add_watcher_functions(L, lua_gettop(L));
  lua_createtable(L, 0, 0);
  lua_setfield(L, -2, "section");
  table.publish();
  // Keeps an existing record, so registering the module again does not drop callbacks that scripts
  // have set.
  ensure_save_callbacks(L);
  lua_settop(L, top);
}

// Scripts can index `SaveDefaults` without a nil check, since it ends up as a table for bad input
// too. The text [1,2] is valid JSON but no object, so it gives an empty table, as does text that
// fails the validity check.
void set_save_defaults_global(lua_State* L, const std::string& defaults_json) {
  const int top = lua_gettop(L);
  bool pushed = false;
  try {
    const auto* data = reinterpret_cast<const uint8_t*>(defaults_json.data());
    if (save::is_valid_json_bytes(data, defaults_json.size())) {
      nlohmann::json doc;
      save::deserialize_bytes_to_json(data, defaults_json.size(), doc);
      if (doc.is_object()) {
        push_json_as_lua(L, doc);
        pushed = true;
      }
    }
  } catch (const std::exception&) {
    // A conversion that throws may leave unfinished values behind; they are dropped so that the
    // fallback table is the one stored.
    lua_settop(L, top);
    pushed = false;
  }
  if (!pushed) lua_createtable(L, 0, 0);
  lua_setfield(L, LUA_GLOBALSINDEX, "SaveDefaults");
  lua_settop(L, top);
}

// Opens no CallingThreadScope, because no script coroutine made the call: script code then runs on
// the state it is handed, unless an outer scope is active. The result of the save is not reported.
void force_save_from_registry(lua_State* L) {
  if (!L) return;
  if (save::SaveSystem* s = attached_save_system(L)) s->save();
}

// The system is looked up in the registry at each call, so this acts on the one attached at that
// moment.
void pause_auto_save_from_registry(lua_State* L) {
  if (!L) return;
  if (save::SaveSystem* s = attached_save_system(L)) s->pause_auto_save();
}

void resume_auto_save_from_registry(lua_State* L) {
  if (!L) return;
  if (save::SaveSystem* s = attached_save_system(L)) s->resume_auto_save();
}

}  // namespace game::script_save

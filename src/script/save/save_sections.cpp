// The section data tables: their registration with the core (serializer,
// deserializer, rollback snapshot), the section objects of `Save.section`,
// and attaching the finished system with its hooks.
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "save/json_bytes.h"
#include "save/save_system.h"
#include "save/save_system_builder.h"
#include "script/save/save_change_notes.h"
#include "script/save/save_lua_json.h"
#include "script/save/save_module.h"
#include "script/save/save_module_state.h"

namespace game::script_save {

using namespace game::luau;

namespace {

// ---- the core's view of a section ------------------------------------------------

void serialize_section(lua_State* state, int ref, save::Bytes& out) {
  // The Lua table is turned into JSON completely before any bytes are written, so a value that
  // cannot be converted raises with `out` still untouched.
  run_protected(state, [&](lua_State* L) {
    lua_getref(L, ref);
    const nlohmann::json doc = json_from_lua_table(L, -1);
    lua_pop(L, 1);
    save::serialize_json_to_bytes(doc, out);
  });
}

void deserialize_section(lua_State* state, int ref, const uint8_t* data, size_t size) {
  // Parsing comes first and outside the protected run: if it throws, the section's table has not
  // been touched. The table is then refilled in place, because the records, the registered
  // closures and the section objects all refer to it by the same `ref`.
  nlohmann::json doc;
  save::deserialize_bytes_to_json(data, size, doc);
  run_protected(state, [&](lua_State* L) {
    lua_getref(L, ref);
    replace_table_from_json(L, -1, doc);
    lua_pop(L, 1);
  });
}

// A shallow copy of the table's pairs, held by reference until the holder
// goes: restoring it puts back the very values (nested tables included) a
// failed load replaced.
struct TableCopy {
  // The destructor unrefs through this state, so the last holder of the copy must go before the
  // state closes.
  lua_State* L;
  int ref = -1;
  ~TableCopy() {
    // `ref` is still -1 when taking the snapshot failed before `lua_ref`, and then there is
    // nothing to free.
    if (ref != -1) lua_unref(L, ref);
  }
};

// `from` and `to` must be absolute indexes, since the pushes below shift relative ones.
void copy_pairs(lua_State* L, int from, int to) {
  lua_pushnil(L);
  while (lua_next(L, from) != 0) {
    // The stack goes from key, value to key, key, value. The raw set takes the upper two and
    // leaves one key on top, which `lua_next` needs to continue.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, to);
  }
}

std::function<void()> snapshot_section(lua_State* state, int ref) {
  // Shared, because a std::function may be copied and each copy must refer to one TableCopy;
  // otherwise the same reference would be freed more than once.
  auto copy = std::make_shared<TableCopy>();
  copy->L = state;
  run_protected(state, [&](lua_State* L) {
    lua_getref(L, ref);
    const int data = lua_gettop(L);
    lua_createtable(L, 0, 0);
    copy_pairs(L, data, lua_gettop(L));
    copy->ref = lua_ref(L, -1);
    lua_pop(L, 2);
  });
  // Calling the returned function rolls the section back. Dropping it uncalled frees the copy and
  // leaves the table as the load filled it.
  return [state, ref, copy] {
    run_protected(state, [&](lua_State* L) {
      lua_getref(L, ref);
      const int data = lua_gettop(L);
      // Clearing while walking is allowed for existing keys.
      lua_pushnil(L);
      // Emptying the table first removes keys that only the load added. With a snapshot {a=1} and
      // loaded data {b=2}, copying alone would give {a=1, b=2}; clearing first gives {a=1}.
      while (lua_next(L, data) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, data);
      }
      lua_getref(L, copy->ref);
      copy_pairs(L, lua_gettop(L), data);
      lua_pop(L, 2);
    });
  };
}

// ---- section objects ----------------------------------------------------------------

struct SectionMeta {
  int index = -1;
  int ref = -1;
  std::string name;
};

// The fields of the object's metatable; ref -1 when there is none.
SectionMeta read_meta(lua_State* L, int object) {
  SectionMeta meta;
  // `lua_getmetatable` pushes nothing when there is no metatable, so this return leaves the stack
  // balanced.
  if (!lua_getmetatable(L, object)) return meta;
  // Each field read leaves one more value on the stack, so the metatable moves from -1 to -2 to
  // -3. The final pop of 4 removes the three fields and the metatable.
  lua_getfield(L, -1, "section_index");
  if (lua_isnumber(L, -1)) meta.index = static_cast<int>(lua_tointeger(L, -1));
  lua_getfield(L, -2, "data_ref");
  if (lua_isnumber(L, -1)) meta.ref = static_cast<int>(lua_tointeger(L, -1));
  lua_getfield(L, -3, "section_name");
  if (lua_type(L, -1) == LUA_TSTRING) meta.name = lua_tostring(L, -1);
  lua_pop(L, 4);
  return meta;
}

// Pushes the data table of `ref`; false (nothing pushed) when it is gone.
bool push_data(lua_State* L, int ref) {
  if (ref == -1) return false;
  lua_getref(L, ref);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

void mark_dirty_if_attached(lua_State* L, int index) {
  if (save::SaveSystem* s = attached_save_system(L)) s->mark_dirty(index);
}

// Methods read their section from upvalues copied out of the metatable.
int section_mark_dirty(lua_State* L) {
  // This only flags the section for the core. Unlike `write` and `update` it records no change
  // note, so watchers are not called for it.
  mark_dirty_if_attached(L, static_cast<int>(lua_tointeger(L, lua_upvalueindex(1))));
  return 0;
}

// Merges the argument into the section: keys it does not mention stay. With data {gold=5, hp=3},
// write({gold=9}) gives {gold=9, hp=3}. The upvalues are the index, the data reference and the
// name, in the order `section_index` pushes them.
int section_write(lua_State* L) {
  luau::luaL_checktype(L, 2, LUA_TTABLE);
  const int index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  const int ref = lua_isnumber(L, lua_upvalueindex(2)) ? static_cast<int>(lua_tointeger(L, lua_upvalueindex(2))) : -1;
  const std::string name = lua_type(L, lua_upvalueindex(3)) == LUA_TSTRING ? lua_tostring(L, lua_upvalueindex(3)) : "";
  if (!push_data(L, ref)) raise_plain(L, "Save.section:write: section not attached");
  const int data = lua_gettop(L);
  // A frozen table keeps its fields in a backing table.
  int source = 2;
  if (lua_getreadonly(L, 2)) {
    lua_pushtablecontents(L, 2);
    source = lua_gettop(L);
  }
  lua_pushnil(L);
  while (lua_next(L, source) != 0) {
    // Only string keys are read as strings. `lua_tostring` would convert a number key in place and
    // `lua_next` would then lose its position. Number keys get no field note; the section note
    // after the loop covers them.
    const bool string_key = lua_type(L, -2) == LUA_TSTRING;
    std::string key = string_key ? lua_tostring(L, -2) : "";
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, data);
    if (string_key) note_field_changed(L, name, key);
  }
  mark_dirty_if_attached(L, index);
  note_section_changed(L, name);
  return 0;
}

int section_update(lua_State* L) {
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  const int index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  const std::string name = lua_type(L, lua_upvalueindex(2)) == LUA_TSTRING ? lua_tostring(L, lua_upvalueindex(2)) : "";
  // The data reference comes from the object passed as `self`, while the index and the name come
  // from the upvalues.
  const SectionMeta meta = read_meta(L, 1);
  if (!push_data(L, meta.ref)) raise_plain(L, "Save.section:update: section not attached");
  std::string message;
  bool failed = false;
  // The JSON copy is deep, so edits that the function makes inside nested tables can be undone
  // too. If the section cannot be converted, the function is not run at all.
  nlohmann::json snapshot;
  try {
    snapshot = json_from_lua_value(L, -1);
  } catch (const std::exception& e) {
    message = std::string("Save.section:update: ") + e.what();
    failed = true;
  }
  // Raised after the handler has ended, so the caught exception is finished with before the script
  // error unwinds this frame.
  if (failed) raise_plain(L, message);
  const int data = lua_gettop(L);
  lua_pushvalue(L, 2);
  // The function gets the section object, not the raw table, so its direct assignments still pass
  // through `section_newindex`.
  lua_pushvalue(L, 1);
  if (luau::lua_pcall(L, 1, 0, 0) != 0) {
    message = "Save.section:update: ";
    message += lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "fn errored";
    lua_pop(L, 1);
    try {
      replace_table_from_json(L, data, snapshot);
    } catch (const std::exception&) {
      // The snapshot came from the same conversions within their limits.
    }
    // Frees the JSON copy before the raise leaves this function.
    snapshot = nullptr;
    raise_plain(L, message);
  }
  // Needed even though direct assignments already mark the section: an edit such as s.items[1] = 3
  // reads `items` through the object and then changes a plain table, which no handler sees.
  mark_dirty_if_attached(L, index);
  note_section_changed(L, name);
  return 0;
}

// The three method names win over data, so a field called "write" can be stored but not read
// through the object. Each method lookup builds a new closure, and its upvalue order must match
// what the method reads.
int section_index(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    const std::string key = lua_tostring(L, 2);
    const bool mark = key == "mark_dirty";
    const bool write = key == "write";
    const bool update = key == "update";
    if (mark || write || update) {
      const SectionMeta meta = read_meta(L, 1);
      lua_pushinteger(L, meta.index);
      if (mark) {
        lua_pushcclosurek(L, section_mark_dirty, "Save.section.mark_dirty", 1, nullptr);
      } else if (write) {
        lua_pushinteger(L, meta.ref);
        lua_pushlstring(L, meta.name.data(), meta.name.size());
        lua_pushcclosurek(L, section_write, "Save.section.write", 3, nullptr);
      } else {
        lua_pushlstring(L, meta.name.data(), meta.name.size());
        lua_pushcclosurek(L, section_update, "Save.section.update", 2, nullptr);
      }
      return 1;
    }
  }
  const SectionMeta meta = read_meta(L, 1);
  // Reading from a section without a table gives nil, whereas `section_newindex` raises an error
  // for it.
  if (!push_data(L, meta.ref)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

int section_newindex(lua_State* L) {
  const SectionMeta meta = read_meta(L, 1);
  if (!push_data(L, meta.ref)) raise_plain(L, "Save.section.<name>: section not attached");
  const int data = lua_gettop(L);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_settable(L, data);
  mark_dirty_if_attached(L, meta.index);
  // s.gold = 5 notes the field "gold"; s[1] = 5 can only be noted as a change of the whole
  // section.
  if (lua_type(L, 2) == LUA_TSTRING) {
    note_field_changed(L, meta.name, lua_tostring(L, 2));
  } else {
    note_section_changed(L, meta.name);
  }
  return 0;
}

void push_section_object(lua_State* L, const LuaSectionRecord& r) {
  // The object itself must stay empty: `__index` and `__newindex` run only for absent keys, so a
  // key stored raw in it would bypass the data table and the dirty mark.
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 6);
  // These field names are the ones `read_meta` looks up; rename them in both places.
  lua_pushinteger(L, r.index);
  lua_setfield(L, -2, "section_index");
  lua_pushinteger(L, r.version);
  lua_setfield(L, -2, "section_version");
  lua_pushinteger(L, r.data_ref);
  lua_setfield(L, -2, "data_ref");
  lua_pushlstring(L, r.name.data(), r.name.size());
  lua_setfield(L, -2, "section_name");
  lua_pushcclosurek(L, section_index, "Save.section.__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushcclosurek(L, section_newindex, "Save.section.__newindex", 0, nullptr);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
}

// ---- hooks in the core -------------------------------------------------------------------

CallbackArg num(double v) { return {true, v, {}}; }
CallbackArg text(const std::string& s) { return {false, 0, s}; }

// The lambdas keep the raw state pointer, so the system must not fire them once the state has
// closed.
void install_hooks(lua_State* L, save::SaveSystem& system) {
  system.set_on_save_completed([L](int bytes, float ms) {
    call_save_callback(L, SaveScriptCallbacks::kSaveCompleted, {num(bytes), num(ms)});
  });
  system.set_on_load_completed([L](save::SaveLoadResult result, float ms) {
    call_save_callback(L, SaveScriptCallbacks::kLoadCompleted, {text(save::save_load_result_name(result)), num(ms)});
    // The reference check runs only for results that left loaded data in the tables, and after the
    // script's own load callback. Its failure is logged here rather than thrown into the core.
    if (result == save::SaveLoadResult::success || result == save::SaveLoadResult::restored_from_backup) {
      try {
        run_protected(L, [](lua_State* thread) { scan_dangling_master_refs(thread); });
      } catch (const std::exception& e) {
        platform::log_error("[Save] master reference check failed: %s", e.what());
      }
    }
  });
  system.set_on_section_serialized([L](int index, int bytes, float ms) {
    call_save_callback(L, SaveScriptCallbacks::kSectionSerialized, {num(index), num(bytes), num(ms)});
  });
  system.set_on_backup_restored([L] { call_save_callback(L, SaveScriptCallbacks::kBackupRestored, {}); });
  system.set_on_save_error([L](const std::string& message) {
    call_save_callback(L, SaveScriptCallbacks::kSaveError, {text(message)});
  });
  system.set_on_dangling_master_ref([L](const std::string& section, const std::string& field, const std::string& id) {
    call_save_callback(L, SaveScriptCallbacks::kDanglingMasterRef, {text(section), text(field), text(id)});
  });
}

}  // namespace

std::vector<LuaSectionRecord>& create_save_section_tables(lua_State* L, save::SaveSystemBuilder& builder,
                                                          const std::vector<save::ManifestSection>& sections) {
  std::vector<LuaSectionRecord> records;
  records.reserve(sections.size());
  for (const save::ManifestSection& s : sections) {
    lua_createtable(L, 0, 0);
    // `lua_ref` keeps the table alive but does not pop it, hence the pop that follows.
    const int ref = lua_ref(L, -1);
    lua_pop(L, 1);
    records.push_back({s.name, s.index, s.version, ref, s.master_refs});
    // The closures capture the state and the reference by value, so they do not depend on
    // `records`, which is moved away below.
    builder.RegisterSection(
        s.index, s.version, [L, ref](save::Bytes& out) { serialize_section(L, ref, out); },
        [L, ref](const uint8_t* data, size_t size) { deserialize_section(L, ref, data, size); },
        [L, ref] { return snapshot_section(L, ref); });
  }
  return store_section_records(L, std::move(records));
}

void attach_save_system_to_lua(lua_State* L, save::SaveSystem& system) {
  const int top = lua_gettop(L);
  set_attached_save_system(L, &system);
  // Without a callbacks record no hooks are installed, so the record has to exist before the
  // system is attached.
  if (save_callbacks(L)) install_hooks(L, system);
  const int globals_readonly = lua_getreadonly(L, LUA_GLOBALSINDEX);
  if (globals_readonly) lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
  lua_getfield(L, LUA_GLOBALSINDEX, "Save");
  const std::vector<LuaSectionRecord>* records = section_records(L);
  if (lua_istable(L, -1) && records) {
    lua_getfield(L, -1, "section");
    if (lua_istable(L, -1)) {
      const int objects = lua_gettop(L);
      const int frozen = lua_getreadonly(L, objects);
      // A raw set on a read-only table raises an error, so the lock is lifted for the loop and put
      // back only if it was there.
      if (frozen) lua_setreadonly(L, objects, 0);
      for (const LuaSectionRecord& r : *records) {
        lua_pushlstring(L, r.name.data(), r.name.size());
        push_section_object(L, r);
        lua_rawset(L, objects);
      }
      if (frozen) lua_setreadonly(L, objects, 1);
    }
  }
  if (globals_readonly) lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
  // Drops whatever the branches above left, whether or not the Save and section tables were found.
  lua_settop(L, top);
}

}  // namespace game::script_save

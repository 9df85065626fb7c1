/*
 * Keeps what the Save functions share in the registry of the Luau state: a plain pointer to the
 * attached system, the callbacks record and the section records. It also decides where and how
 * script code runs on behalf of a save or load. A CallingThreadScope names the coroutine that
 * called in, calling_thread picks it, and run_protected and call_save_callback run there under
 * lua_pcall. The first turns failures into C++ exceptions, the second only logs them. The scan for
 * dangling master references reads the section records and reports through the same callback path.
 */
#include "script/save/save_module_state.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "core/log_once.h"
#include "platform/log.h"

namespace game::script_save {

using namespace game::luau;

namespace {

// Registry keys: compared by address, the text is the entry's name.
const char kSystemKey[] = "engine.Save.system";
const char kCallbacksKey[] = "engine.Save.callbacks_ptr";
const char kRecordsKey[] = "engine.Save.registry_ptr";

// The const_cast only satisfies the void* parameter; nothing writes through the key.
void push_key(lua_State* L, const char* key) { lua_pushlightuserdata(L, const_cast<char*>(key)); }

// Works for both kinds of entry, light userdata (the system) and full userdata (the two records).
// A missing entry reads as nil, for which lua_touserdata gives null. The pointer outlives the pop
// because the registry still holds the entry.
void* registry_pointer(lua_State* L, const char* key) {
  push_key(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  void* p = lua_touserdata(L, -1);
  lua_pop(L, 1);
  return p;
}

// The records and the callbacks are full userdata, so the state frees them
// when it closes; the registry entry is the block itself.
template <class T>
int destroy_block(lua_State* L) {
  if (void* p = lua_touserdata(L, 1)) static_cast<T*>(p)->~T();
  return 0;
}

// The key is pushed first so that key and block lie in the order lua_rawset needs at the end.
// Callers look for an existing entry before they come here: a second block under the same key
// would replace the first one and leave references to it dangling.
template <class T>
T& new_block(lua_State* L, const char* key, T&& value) {
  push_key(L, key);
  void* p = lua_newuserdata(L, sizeof(T));
  T* object = new (p) T(std::move(value));
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &destroy_block<T>);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return *object;
}

// Lives on the C++ stack of run_protected and is passed as a light userdata, so it is valid only
// while that lua_pcall runs.
struct ProtectedWork {
  const std::function<void(lua_State*)>* fn;
  std::string error;
  bool failed = false;
};

// Removes its own argument first, so `fn` starts with an empty stack. An exception from `fn` is
// noted in the work record rather than thrown on through lua_pcall; run_protected throws it again
// afterwards.
int protected_body(lua_State* L) {
  auto* work = static_cast<ProtectedWork*>(lua_touserdata(L, 1));
  lua_remove(L, 1);
  try {
    (*work->fn)(L);
  } catch (const std::exception& e) {
    work->failed = true;
    work->error = e.what();
  } catch (...) {
    work->failed = true;
    work->error = "non-standard exception";
  }
  return 0;
}

// Answers true when `Master` or the target table is missing: the id cannot be judged then, and a
// misspelt table name would otherwise report every id as dangling. That case is logged once per
// table name instead.
bool master_id_found(lua_State* L, const std::string& table, const std::string& id) {
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "Master");
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return true;
  }
  lua_getfield(L, -1, table.c_str());
  if (!lua_istable(L, -1)) {
    if (log_once("save.master_ref_target." + table)) {
      platform::log_warning(
          "[Save] WARN x-master-ref target table 'Master.%s' not found (check schema typo or data_manifest.json)",
          table.c_str());
    }
    lua_settop(L, top);
    return true;
  }
  lua_pushlstring(L, id.data(), id.size());
  // A normal lookup, not a raw one, so an __index on the master table takes part.
  lua_gettable(L, -2);
  const bool found = !lua_isnil(L, -1);
  lua_settop(L, top);
  return found;
}

// Numbers are refused by the type test, since lua_tolstring would convert them in place and alter
// the stack slot. `out` changes only when the result is true.
bool non_empty_string(lua_State* L, int index, std::string& out) {
  if (lua_type(L, index) != LUA_TSTRING) return false;
  size_t n = 0;
  const char* s = lua_tolstring(L, index, &n);
  if (n == 0) return false;
  out.assign(s, n);
  return true;
}

// The thread of the innermost open scope, null outside of any. A plain global, so it relies on all
// of this staying on one thread.
lua_State* g_calling_thread = nullptr;

}  // namespace

// The main threads are compared so that a scope opened for another VM is ignored; `L` itself is
// used then.
lua_State* calling_thread(lua_State* L) {
  if (g_calling_thread && lua_mainthread(g_calling_thread) == lua_mainthread(L)) return g_calling_thread;
  return L;
}

// Scopes nest: with A open, a call from B sets B, and closing it restores A. They must close in
// reverse order, which local variables guarantee.
CallingThreadScope::CallingThreadScope(lua_State* thread) : previous_(g_calling_thread) { g_calling_thread = thread; }
CallingThreadScope::~CallingThreadScope() { g_calling_thread = previous_; }

save::SaveSystem* attached_save_system(lua_State* L) {
  return static_cast<save::SaveSystem*>(registry_pointer(L, kSystemKey));
}

// Stores the bare address without taking ownership. Passing null removes the entry, after which
// attached_save_system returns null.
void set_attached_save_system(lua_State* L, save::SaveSystem* system) {
  push_key(L, kSystemKey);
  if (system) {
    lua_pushlightuserdata(L, system);
  } else {
    lua_pushnil(L);
  }
  lua_rawset(L, LUA_REGISTRYINDEX);
}

SaveScriptCallbacks* save_callbacks(lua_State* L) {
  return static_cast<SaveScriptCallbacks*>(registry_pointer(L, kCallbacksKey));
}

SaveScriptCallbacks& ensure_save_callbacks(lua_State* L) {
  if (SaveScriptCallbacks* existing = save_callbacks(L)) return *existing;
  return new_block(L, kCallbacksKey, SaveScriptCallbacks{});
}

std::vector<LuaSectionRecord>* section_records(lua_State* L) {
  return static_cast<std::vector<LuaSectionRecord>*>(registry_pointer(L, kRecordsKey));
}

// Existing records are replaced inside their block, so a reference to the vector stays valid,
// while pointers to single records, such as those from record_for_index, do not.
std::vector<LuaSectionRecord>& store_section_records(lua_State* L, std::vector<LuaSectionRecord> records) {
  if (std::vector<LuaSectionRecord>* existing = section_records(L)) {
    *existing = std::move(records);
    return *existing;
  }
  return new_block(L, kRecordsKey, std::move(records));
}

// Matches the record's `index` field, not its position in the vector.
const LuaSectionRecord* record_for_index(lua_State* L, int index) {
  const std::vector<LuaSectionRecord>* records = section_records(L);
  if (!records) return nullptr;
  for (const LuaSectionRecord& r : *records) {
    if (r.index == index) return &r;
  }
  return nullptr;
}

// Raises the message as given, without the script position that luaL_error would put in front.
// Callers depend on it not returning.
void raise_plain(lua_State* L, const std::string& message) {
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
  __builtin_unreachable();
}

void run_protected(lua_State* state, const std::function<void(lua_State*)>& fn) {
  lua_State* L = calling_thread(state);
  const int top = lua_gettop(L);
  // Two kinds of failure come back separately: a nonzero status for a Luau error, work.failed for
  // a C++ exception. Both leave here as std::runtime_error, so an std::invalid_argument thrown by
  // `fn` keeps its text but not its type.
  ProtectedWork work{&fn, {}, false};
  if (!lua_checkstack(L, 4)) throw std::runtime_error("Luau stack exhausted");
  lua_pushcfunction(L, protected_body);
  lua_pushlightuserdata(L, &work);
  const int status = luau::lua_pcall(L, 1, 0, 0);
  if (status != 0) {
    const char* s = lua_tostring(L, -1);
    // Copied before lua_settop, which drops the stack's hold on the string.
    const std::string text = s ? s : "(non-string error)";
    lua_settop(L, top);
    throw std::runtime_error(text);
  }
  lua_settop(L, top);
  if (work.failed) throw std::runtime_error(work.error);
}

void call_save_callback(lua_State* state, int slot, const std::vector<CallbackArg>& args) {
  lua_State* L = calling_thread(state);
  SaveScriptCallbacks* callbacks = save_callbacks(L);
  if (!callbacks || slot < 0 || slot >= SaveScriptCallbacks::kCount) return;
  const int ref = callbacks->refs[slot];
  if (ref == -1) return;
  const int top = lua_gettop(L);
  // Room for the function, its arguments and one spare slot: three arguments ask for five.
  if (!lua_checkstack(L, static_cast<int>(args.size()) + 2)) return;
  // The function is now on the stack, so the callback may clear or replace its own slot while it
  // runs.
  lua_getref(L, ref);
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_settop(L, top);
    return;
  }
  for (const CallbackArg& a : args) {
    if (a.is_number) {
      lua_pushnumber(L, a.number);
    } else {
      lua_pushlstring(L, a.text.data(), a.text.size());
    }
  }
  // An error in the callback ends here in the log, so it cannot abort the save or load that
  // reported the event.
  if (luau::lua_pcall(L, static_cast<int>(args.size()), 0, 0) != 0) {
    const char* s = lua_tostring(L, -1);
    platform::log_error("[Save] callback errored: %s", s ? s : "(non-string error)");
  }
  lua_settop(L, top);
}

// Does no work unless a script listens. For a section "party" whose list field "members" is {"a",
// "zz"}, with only "a" in the target table, the callback gets "party", "members[2]" and "zz".
// Empty strings and values that are not strings are skipped.
void scan_dangling_master_refs(lua_State* L) {
  SaveScriptCallbacks* callbacks = save_callbacks(L);
  const std::vector<LuaSectionRecord>* records = section_records(L);
  if (!callbacks || !records || callbacks->refs[SaveScriptCallbacks::kDanglingMasterRef] == -1) return;
  struct Dangling {
    std::string section, field, id;
  };
  // Findings are collected first and reported after the loops, because a callback may edit the
  // very tables and records being walked.
  std::vector<Dangling> found;
  for (const LuaSectionRecord& record : *records) {
    if (record.master_refs.empty() || record.data_ref == -1) continue;
    const int top = lua_gettop(L);
    lua_getref(L, record.data_ref);
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      continue;
    }
    // An absolute index, since the pushes below would shift a relative one.
    const int data = lua_gettop(L);
    for (const save::MasterRefSpec& spec : record.master_refs) {
      lua_getfield(L, data, spec.field_path.c_str());
      std::string id;
      if (spec.kind == "single") {
        if (non_empty_string(L, -1, id) && !master_id_found(L, spec.target_table, id)) {
          found.push_back({record.name, spec.field_path, id});
        }
      } else if (spec.kind == "list" && lua_istable(L, -1)) {
        const int list = lua_gettop(L);
        const int n = static_cast<int>(lua_objlen(L, list));
        for (int j = 1; j <= n; ++j) {
          lua_rawgeti(L, list, j);
          if (non_empty_string(L, -1, id) && !master_id_found(L, spec.target_table, id)) {
            std::string path = spec.field_path + "[" + std::to_string(j) + "]";
            if (path.size() > 255) path.resize(255);
            found.push_back({record.name, path, id});
          }
          // Dropped per element so that a long list does not grow the stack.
          lua_pop(L, 1);
        }
      }
      lua_settop(L, data);
    }
    lua_settop(L, top);
  }
  for (const Dangling& d : found) {
    // The slot is read again for each finding, so a callback that unregisters itself gets no
    // further ones.
    call_save_callback(L, SaveScriptCallbacks::kDanglingMasterRef,
                       {{false, 0, d.section}, {false, 0, d.field}, {false, 0, d.id}});
  }
}

}  // namespace game::script_save

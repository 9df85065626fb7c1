// The script side of the state binding: the four watcher functions of Save
// and the UI.state table.
#include <string>

#include "luau/runtime/luau_state.h"
#include "script/bind/bind_table.h"
#include "script/host/luau_script_instance.h"
#include "script/save/save_change_notes.h"
#include "script/save/save_module_state.h"
#include "script/save/state_binding.h"

namespace game::script_save {

using namespace game::luau;

namespace {

StateBinding& require_binding(lua_State* L, const char* error) {
  // Functions that add a watcher or set a value raise without a binding; the removers, `get` and
  // `reset` use `find` themselves and return quietly.
  StateBinding* b = StateBinding::find(L);
  if (!b) raise_plain(L, error);
  return *b;
}

std::string check_string(lua_State* L, int narg) {
  // Taking the length keeps embedded zero bytes. Numbers are accepted and converted to their text.
  size_t n = 0;
  const char* s = luau::luaL_checklstring(L, narg, &n);
  return std::string(s, n);
}

// Steps shared by the three adders once the kind's own checks are done: the
// owners, a reference to the function and the next handle.
template <class W>
int add_watcher(lua_State* L, StateBinding& b, std::vector<W>& watchers, W watcher, const char* context) {
  watcher.owners = collect_callback_owners(L, 2, context);
  watcher.fn_ref = lua_ref(L, 2);
  // Handles only grow and watchers are appended, which keeps each vector sorted for the binary
  // search in `find_watcher`. The counter is shared: with handles 1 and 3 for sections and 2 for
  // UI, unwatch(1) finds nothing instead of removing another kind's watcher.
  watcher.handle = b.next_handle++;
  const int32_t handle = watcher.handle;
  watchers.push_back(std::move(watcher));
  lua_pushnumber(L, handle);
  return 1;
}

template <class W>
void remove_watcher(lua_State* L, StateBinding& b, std::vector<W>& watchers, int32_t handle) {
  W* w = find_watcher(watchers, handle);
  // An unknown or already removed handle is ignored.
  if (!w) return;
  // A watcher may remove itself while it runs; during a dispatch `release_ref` therefore postpones
  // the unref.
  b.release_ref(L, w->fn_ref);
  // Erasing keeps the handle order; moving the last element into the gap would break the search.
  // It also invalidates watcher pointers, which is why the dispatch goes by handles and looks each
  // one up again.
  watchers.erase(watchers.begin() + (w - watchers.data()));
}

int save_on_section_changed(lua_State* L) {
  StateBinding& b = require_binding(L, "Save.on_section_changed: state binding not initialised");
  SectionWatcher w;
  // The name is not checked against the existing sections; a watcher for an unknown one simply
  // never matches.
  w.section = check_string(L, 1);
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  return add_watcher(L, b, b.section_watchers, std::move(w), "Save.on_section_changed");
}

int save_on_field_changed(lua_State* L) {
  StateBinding& b = require_binding(L, "Save.on_field_changed: state binding not initialised");
  const std::string path = check_string(L, 1);
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  // Splits at the first dot: "bag.slots.1" gives section "bag" and field "slots.1". That field
  // matches one key with this exact text, not a nested path.
  const size_t dot = path.find('.');
  if (dot == std::string::npos) {
    raise_plain(L, "Save.on_field_changed: path must be 'section.field' (got '" + path + "')");
  }
  FieldWatcher w;
  w.section = path.substr(0, dot);
  w.field = path.substr(dot + 1);  // further dots belong to the field
  return add_watcher(L, b, b.field_watchers, std::move(w), "Save.on_field_changed");
}

int save_off_section_changed(lua_State* L) {
  StateBinding* b = StateBinding::find(L);
  if (!b) return 0;
  remove_watcher(L, *b, b->section_watchers, luau::luaL_checkinteger(L, 1));
  return 0;
}

int save_off_field_changed(lua_State* L) {
  StateBinding* b = StateBinding::find(L);
  if (!b) return 0;
  remove_watcher(L, *b, b->field_watchers, luau::luaL_checkinteger(L, 1));
  return 0;
}

int ui_state_set(lua_State* L) {
  StateBinding& b = require_binding(L, "UI.state.set: state binding not initialised");
  const std::string path = check_string(L, 1);
  // Past this check there is at least one segment, which `segments.back()` below relies on.
  if (path.empty()) raise_plain(L, "UI.state.set: empty path");
  lua_settop(L, 2);  // a missing value is nil: the key is removed
  if (!b.ensure_ui_root(L)) raise_plain(L, "UI.state.set: root table missing");
  const std::vector<std::string> segments = split_dotted_path(path);
  // Walks all segments but the last, keeping just the current table on top. Missing levels are
  // created even when the value is nil: set("a.b", nil) leaves an empty table at `a`.
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    const std::string& seg = segments[i];
    lua_pushlstring(L, seg.data(), seg.size());
    lua_gettable(L, -2);
    if (!lua_istable(L, -1)) {
      // A value in the way is replaced by a table.
      lua_pop(L, 1);
      lua_createtable(L, 0, 0);
      lua_pushlstring(L, seg.data(), seg.size());
      lua_pushvalue(L, -2);
      // The stack is parent, new table, key, new table, so -4 is the parent; the new table stays
      // on top for the next step.
      lua_settable(L, -4);
    }
    lua_remove(L, -2);
  }
  const std::string& last = segments.back();
  // Segments are always string keys: "list.1" writes key "1", not the array slot 1.
  lua_pushlstring(L, last.data(), last.size());
  lua_pushvalue(L, 2);
  // Only the path is recorded afterwards; the value is read when the change is delivered. Setting
  // "hp" to 1 and then 2 before a dispatch gives one call with 2.
  lua_settable(L, -3);
  // Every call counts, changed value or not.
  b.pending_ui_paths.insert(path);
  return 0;
}

int ui_state_get(lua_State* L) {
  StateBinding* b = StateBinding::find(L);
  const std::string path = check_string(L, 1);
  if (!b) {
    lua_pushnil(L);
    return 1;
  }
  // Pushes one value whether or not it succeeds, hence the pop. A first read thus creates the
  // root, and an empty path returns that table itself; edits made directly to it record no change.
  b->ensure_ui_root(L);
  lua_pop(L, 1);
  b->push_ui_value(L, path);
  return 1;
}

int ui_state_watch(lua_State* L) {
  StateBinding& b = require_binding(L, "UI.state.watch: state binding not initialised");
  UiStateWatcher w;
  // "hud" matches "hud" and "hud.hp" but not "hudson"; an empty prefix matches every path.
  w.prefix = check_string(L, 1);
  luau::luaL_checktype(L, 2, LUA_TFUNCTION);
  return add_watcher(L, b, b.ui_watchers, std::move(w), "UI.state.watch");
}

int ui_state_unwatch(lua_State* L) {
  StateBinding* b = StateBinding::find(L);
  if (!b) return 0;
  remove_watcher(L, *b, b->ui_watchers, luau::luaL_checkinteger(L, 1));
  return 0;
}

int ui_state_reset(lua_State* L) {
  StateBinding* b = StateBinding::find(L);
  if (!b) return 0;
  // Nobody is told: the watchers stay and the next access starts empty.
  if (b->ui_root_ref != -1) lua_unref(L, b->ui_root_ref);
  // A script that still holds the old root keeps a detached table. If a dispatch is running, its
  // remaining UI calls get nil until a new root is created.
  b->ui_root_ref = -1;
  b->pending_ui_paths.clear();
  return 0;
}

struct SaveFunction {
  const char* name;
  lua_CFunction fn;
  const char* signature;
};
constexpr SaveFunction kSaveFunctions[] = {
    {"on_section_changed", save_on_section_changed,
     "(section: string, fn: (section: string, changed_fields: { string }?) -> ()) -> number"},
    {"off_section_changed", save_off_section_changed, "(handle: number) -> ()"},
    {"on_field_changed", save_on_field_changed, "(path: string, fn: (new_value: any) -> ()) -> number"},
    {"off_field_changed", save_off_field_changed, "(handle: number) -> ()"},
};

// Drops the returned reference so that the function fits the hook's type.
void ensure_binding(lua_State* L) { StateBinding::from_registry(L); }

}  // namespace

void register_state_binding_hooks(lua_State* L, int save_index) {
  // The closures pushed below would shift a relative index, so it is made absolute: with 5 values
  // on the stack, -2 becomes 4. Pseudo-indexes are left alone.
  if (save_index < 0 && save_index > LUA_REGISTRYINDEX) save_index = lua_gettop(L) + save_index + 1;
  for (const SaveFunction& f : kSaveFunctions) {
    // Luau stores the debug name as a pointer without copying it, so the returned text has to
    // outlive the closure.
    const char* debug = register_bind_decl("Save", f.name, f.signature);
    lua_pushcclosurek(L, f.fn, debug, 0, nullptr);
    lua_setfield(L, save_index, f.name);
  }
}

void register_ui_state_module(lua_State* L, int ui_index) {
  if (ui_index < 0 && ui_index > LUA_REGISTRYINDEX) ui_index = lua_gettop(L) + ui_index + 1;
  // Creating the binding here lets `set` and `watch` find it later, since they do not create one.
  StateBinding::from_registry(L);
  BindTable state(L, "UI.state");
  state.add_typed_function("set", ui_state_set, "(path: string, value: any) -> ()");
  state.add_typed_function("get", ui_state_get, "(path: string) -> any");
  state.add_typed_function("watch", ui_state_watch, "(prefix: string, fn: (path: string, value: any) -> ()) -> number");
  state.add_typed_function("unwatch", ui_state_unwatch, "(handle: number) -> ()");
  state.add_typed_function("reset", ui_state_reset, "() -> ()");
  lua_setfield(L, ui_index, "state");
}

void install_state_binding() {
  // The section code calls the functions of save_change_notes.h, and these pointers lead from
  // there to the binding, so it needs no direct dependency on StateBinding.
  SaveChangeHooks hooks;
  hooks.ensure_binding = &ensure_binding;
  hooks.add_watcher_functions = &register_state_binding_hooks;
  hooks.note_section_changed = &StateBinding::note_section_changed;
  hooks.note_field_changed = &StateBinding::note_field_changed;
  set_save_change_hooks(hooks);
}

}  // namespace game::script_save

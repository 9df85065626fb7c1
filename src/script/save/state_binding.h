#pragma once
// StateBinding: scripts react to data instead of polling it. Save sections
// (a watcher per section or per field) and UI.state, a tree of values that
// game and UI scripts share through dotted paths, record their changes as
// they happen; once per frame dispatch_changes delivers them, each watcher at
// most once per changed item, so a burst of writes costs one call. A watcher
// whose function captured a node's `self` goes away when that node's script
// instance is released. One binding per Luau state, kept in its registry
// under "engine.StateBinding"; main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace game {
struct ScriptSelfData;
}

namespace game::script_save {

using WatcherOwners = std::vector<ScriptSelfData*>;

struct UiStateWatcher {
  int32_t handle = 0;
  std::string prefix;
  int32_t fn_ref = -1;
  WatcherOwners owners;
};

struct SectionWatcher {
  int32_t handle = 0;
  std::string section;
  int32_t fn_ref = -1;
  WatcherOwners owners;
};

struct FieldWatcher {
  int32_t handle = 0;
  std::string section;
  std::string field;
  int32_t fn_ref = -1;
  WatcherOwners owners;
};

class StateBinding {
 public:
  // The state's binding, created (and its release hook registered) on first
  // need.
  static StateBinding& from_registry(lua_State* L);
  // The state's binding, or null when none was created.
  static StateBinding* find(lua_State* L);

  // Record a change for the next dispatch; nothing when no binding exists.
  static void note_section_changed(lua_State* L, const std::string& section);
  static void note_field_changed(lua_State* L, const std::string& section, const std::string& field);
  // Delivers what was recorded since the last dispatch. Never nests; changes
  // that watchers make go to the next dispatch.
  static void dispatch_changes(lua_State* L);
  // The script host's release hook (context: the binding).
  static void on_instance_released(void* binding, lua_State* L, ScriptSelfData* self);

  // Pushes the UI.state root, creating it when there is none; true when the
  // pushed value is a table.
  bool ensure_ui_root(lua_State* L);
  // Pushes the value at a dotted path by normal reads from the root: nil as
  // soon as a value on the way is not a table, nil when there is no root,
  // the root itself for the empty path.
  void push_ui_value(lua_State* L, std::string_view path);
  // Frees a function reference now, or after the running dispatch.
  void release_ref(lua_State* L, int32_t ref);

  int32_t ui_root_ref = -1;
  // Each vector is in registration order, which is also handle order.
  std::vector<UiStateWatcher> ui_watchers;
  std::vector<SectionWatcher> section_watchers;
  std::vector<FieldWatcher> field_watchers;
  int32_t next_handle = 1;  // one counter for the three kinds
  std::set<std::string> pending_sections;
  std::map<std::string, std::set<std::string>> pending_fields;
  std::set<std::string> pending_ui_paths;  // as passed to UI.state.set
  bool dispatching = false;
  std::vector<int32_t> deferred_unrefs;
};

// The watcher with `handle` in a vector kept in handle order, or null.
template <class W>
W* find_watcher(std::vector<W>& watchers, int32_t handle) {
  size_t lo = 0, hi = watchers.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (watchers[mid].handle < handle) lo = mid + 1; else hi = mid;
  }
  return lo < watchers.size() && watchers[lo].handle == handle ? &watchers[lo] : nullptr;
}

// "a.b" gives a, b; "a..b" a, "", b; "a." a; ".a" "", a; "." one empty
// segment; "" none.
std::vector<std::string> split_dotted_path(std::string_view path);

// Adds Save.on_section_changed, off_section_changed, on_field_changed and
// off_field_changed to the Save table at `save_index`.
void register_state_binding_hooks(lua_State* L, int save_index);

// Creates the UI.state table (set, get, watch, unwatch, reset) as the field
// `state` of the UI table at `ui_index`, and the binding if needed.
void register_ui_state_module(lua_State* L, int ui_index);

// Points the Save module's change hooks at the binding. Call once at start-up
// before the Save module is registered.
void install_state_binding();

}  // namespace game::script_save

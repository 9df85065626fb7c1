// The binding record, the recording of changes, the per-frame dispatch and
// the release hook.
#include "script/save/state_binding.h"

#include <new>
#include <utility>

#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "script/host/luau_script_instance.h"

namespace game::script_save {

using namespace game::luau;

namespace {

// Compared by address; the text is the entry's name.
const char kBindingKey[] = "engine.StateBinding";

int destroy_binding(lua_State* L) {
  if (auto* b = static_cast<StateBinding*>(lua_touserdata(L, 1))) {
    // The state is closing: later releases must not reach a freed record.
    remove_instance_release_hook(&StateBinding::on_instance_released, b);
    b->~StateBinding();
  }
  return 0;
}

// Replaces the value on top of the stack by the value at `path` below it,
// with normal reads; nil as soon as a value on the way is not a table.
void walk_path(lua_State* L, std::string_view path) {
  size_t pos = 0;
  while (pos < path.size()) {
    size_t dot = path.find('.', pos);
    if (dot == std::string_view::npos) dot = path.size();
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, path.data() + pos, dot - pos);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    pos = dot + 1;
  }
}

// Save.section.<section>.<field> by normal reads (so through the section
// object's index handler); nil when a step is not a table.
void push_field_value(lua_State* L, const std::string& section, const std::string& field) {
  lua_getfield(L, LUA_GLOBALSINDEX, "Save");
  const std::string* keys[] = {nullptr, &section, &field};
  for (const std::string* key : keys) {
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    if (key) {
      lua_pushlstring(L, key->data(), key->size());
    } else {
      lua_pushliteral(L, "section");
    }
    lua_gettable(L, -2);
    lua_remove(L, -2);
  }
}

// One watcher call. The arguments are computed inside the protected call, so
// a failing index handler on the way is reported like a failing watcher
// instead of escaping the frame.
struct Delivery {
  enum Kind { kSection, kField, kUi } kind;
  int32_t fn_ref;
  StateBinding* binding;
  const std::string* name;                  // section, or UI path
  const std::string* field;                 // field watchers
  const std::set<std::string>* changed;     // section watchers: changed fields or null
};

int deliver(lua_State* L) {
  const Delivery& d = *static_cast<const Delivery*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_getref(L, d.fn_ref);
  if (!lua_isfunction(L, -1)) return 0;
  switch (d.kind) {
    case Delivery::kSection: {
      lua_pushlstring(L, d.name->data(), d.name->size());
      if (d.changed) {
        lua_createtable(L, static_cast<int>(d.changed->size()), 0);
        int i = 1;
        for (const std::string& f : *d.changed) {
          lua_pushlstring(L, f.data(), f.size());
          lua_rawseti(L, -2, i++);
        }
      } else {
        lua_pushnil(L);
      }
      lua_call(L, 2, 0);
      break;
    }
    case Delivery::kField:
      push_field_value(L, *d.name, *d.field);
      lua_call(L, 1, 0);
      break;
    case Delivery::kUi:
      lua_pushlstring(L, d.name->data(), d.name->size());
      d.binding->push_ui_value(L, *d.name);
      lua_call(L, 2, 0);
      break;
  }
  return 0;
}

void call_watcher(lua_State* L, const Delivery& d) {
  if (d.fn_ref == -1) return;
  lua_pushcfunction(L, &deliver);
  lua_pushlightuserdata(L, const_cast<Delivery*>(&d));
  if (luau::lua_pcall(L, 1, 0, 0) != 0) {
    const char* s = lua_tostring(L, -1);
    platform::log_error("[StateBinding] callback errored: %s", s ? s : "(non-string error)");
    lua_pop(L, 1);
  }
}

template <class W>
std::vector<int32_t> handles_of(const std::vector<W>& watchers) {
  std::vector<int32_t> out;
  out.reserve(watchers.size());
  for (const W& w : watchers) out.push_back(w.handle);
  return out;
}

void deliver_sections(lua_State* L, StateBinding& b, const std::set<std::string>& sections,
                      const std::map<std::string, std::set<std::string>>& fields) {
  for (const int32_t handle : handles_of(b.section_watchers)) {
    const SectionWatcher* w = find_watcher(b.section_watchers, handle);
    if (!w) continue;  // removed by an earlier call
    auto name = sections.find(w->section);
    if (name == sections.end()) continue;
    auto changed = fields.find(w->section);
    const bool listed = changed != fields.end() && !changed->second.empty();
    call_watcher(L, {Delivery::kSection, w->fn_ref, &b, &*name, nullptr, listed ? &changed->second : nullptr});
  }
}

void deliver_fields(lua_State* L, StateBinding& b, const std::map<std::string, std::set<std::string>>& fields) {
  for (const int32_t handle : handles_of(b.field_watchers)) {
    const FieldWatcher* w = find_watcher(b.field_watchers, handle);
    if (!w) continue;
    auto section = fields.find(w->section);
    if (section == fields.end()) continue;
    auto field = section->second.find(w->field);
    if (field == section->second.end()) continue;
    call_watcher(L, {Delivery::kField, w->fn_ref, &b, &section->first, &*field, nullptr});
  }
}

void deliver_ui_paths(lua_State* L, StateBinding& b, const std::set<std::string>& paths) {
  for (const int32_t handle : handles_of(b.ui_watchers)) {
    const UiStateWatcher* w = find_watcher(b.ui_watchers, handle);
    if (!w) continue;  // removed by an earlier call
    // Looked up again before each path: a call may remove its own watcher.
    auto deliver_path = [&](const std::string& path) {
      const UiStateWatcher* live = find_watcher(b.ui_watchers, handle);
      if (!live) return false;
      call_watcher(L, {Delivery::kUi, live->fn_ref, &b, &path, nullptr, nullptr});
      return true;
    };
    const std::string prefix = w->prefix;
    if (prefix.empty()) {
      for (const std::string& path : paths) {
        if (!deliver_path(path)) break;
      }
      continue;
    }
    // What a prefix matches sits together in the ordered set: the prefix
    // itself, then the "prefix." range, in that order. Visiting only those
    // keeps a dispatch proportional to its matches.
    auto exact = paths.find(prefix);
    if (exact != paths.end() && !deliver_path(*exact)) continue;
    const std::string below = prefix + ".";
    for (auto it = paths.lower_bound(below); it != paths.end() && it->compare(0, below.size(), below) == 0; ++it) {
      if (!deliver_path(*it)) break;
    }
  }
}

template <class W>
void drop_owned(lua_State* L, StateBinding& b, std::vector<W>& watchers, ScriptSelfData* self) {
  size_t kept = 0;
  for (size_t i = 0; i < watchers.size(); ++i) {
    bool owned = false;
    for (ScriptSelfData* owner : watchers[i].owners) owned = owned || owner == self;
    if (owned) {
      b.release_ref(L, watchers[i].fn_ref);
      continue;
    }
    if (kept != i) watchers[kept] = std::move(watchers[i]);
    ++kept;
  }
  watchers.resize(kept);
}

}  // namespace

std::vector<std::string> split_dotted_path(std::string_view path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t dot = path.find('.', pos);
    if (dot == std::string_view::npos) dot = path.size();
    out.emplace_back(path.substr(pos, dot - pos));
    pos = dot + 1;
  }
  return out;
}

StateBinding* StateBinding::find(lua_State* L) {
  if (!L) return nullptr;
  lua_pushlightuserdata(L, const_cast<char*>(kBindingKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* b = static_cast<StateBinding*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return b;
}

StateBinding& StateBinding::from_registry(lua_State* L) {
  if (StateBinding* b = find(L)) return *b;
  lua_pushlightuserdata(L, const_cast<char*>(kBindingKey));
  auto* b = new (lua_newuserdata(L, sizeof(StateBinding))) StateBinding();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &destroy_binding);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  add_instance_release_hook(&StateBinding::on_instance_released, b);
  return *b;
}

void StateBinding::note_section_changed(lua_State* L, const std::string& section) {
  if (StateBinding* b = find(L)) b->pending_sections.insert(section);
}

void StateBinding::note_field_changed(lua_State* L, const std::string& section, const std::string& field) {
  StateBinding* b = find(L);
  if (!b) return;
  b->pending_sections.insert(section);
  b->pending_fields[section].insert(field);
}

void StateBinding::dispatch_changes(lua_State* L) {
  StateBinding* b = find(L);
  if (!b || b->dispatching) return;
  if (b->pending_sections.empty() && b->pending_fields.empty() && b->pending_ui_paths.empty()) return;
  // A call needs the thunk, its argument, the function and two values.
  if (!lua_checkstack(L, 8)) return;
  b->dispatching = true;
  std::set<std::string> sections;
  std::map<std::string, std::set<std::string>> fields;
  std::set<std::string> paths;
  sections.swap(b->pending_sections);
  fields.swap(b->pending_fields);
  paths.swap(b->pending_ui_paths);
  const int top = lua_gettop(L);
  if (!sections.empty()) deliver_sections(L, *b, sections, fields);
  if (!fields.empty()) deliver_fields(L, *b, fields);
  if (!paths.empty()) deliver_ui_paths(L, *b, paths);
  lua_settop(L, top);
  b->dispatching = false;
  std::vector<int32_t> deferred;
  deferred.swap(b->deferred_unrefs);
  for (const int32_t ref : deferred) lua_unref(L, ref);
}

void StateBinding::on_instance_released(void* binding, lua_State* L, ScriptSelfData* self) {
  auto* b = static_cast<StateBinding*>(binding);
  // Hooks are process-wide; another state's release is not ours.
  if (!b || find(L) != b) return;
  drop_owned(L, *b, b->ui_watchers, self);
  drop_owned(L, *b, b->section_watchers, self);
  drop_owned(L, *b, b->field_watchers, self);
}

bool StateBinding::ensure_ui_root(lua_State* L) {
  if (ui_root_ref == -1) {
    lua_createtable(L, 0, 0);
    ui_root_ref = lua_ref(L, -1);
    return true;
  }
  lua_getref(L, ui_root_ref);
  return lua_istable(L, -1);
}

void StateBinding::push_ui_value(lua_State* L, std::string_view path) {
  if (ui_root_ref == -1) {
    lua_pushnil(L);
    return;
  }
  lua_getref(L, ui_root_ref);
  walk_path(L, path);
}

void StateBinding::release_ref(lua_State* L, int32_t ref) {
  if (ref == -1) return;
  if (dispatching) {
    deferred_unrefs.push_back(ref);
  } else {
    lua_unref(L, ref);
  }
}

}  // namespace game::script_save

#pragma once
// Where the Save module reports changes for script watchers: the state
// binding (Save.on_section_changed and friends, UI.state) installs these
// functions when it is built. Until then every call does nothing, and the
// Save table carries no watcher functions.
#include <string>

struct lua_State;

namespace game::script_save {

struct SaveChangeHooks {
  // Creates the per-state binding when it does not exist yet.
  void (*ensure_binding)(lua_State* L) = nullptr;
  // Adds the watcher functions to the Save table at `save_index`.
  void (*add_watcher_functions)(lua_State* L, int save_index) = nullptr;
  void (*note_section_changed)(lua_State* L, const std::string& section) = nullptr;
  void (*note_field_changed)(lua_State* L, const std::string& section, const std::string& field) = nullptr;
};

// Process-wide; set once at start-up before register_save_module.
void set_save_change_hooks(const SaveChangeHooks& hooks);
const SaveChangeHooks& save_change_hooks();

// Both skip an empty section name, as the watchers never see one.
void note_section_changed(lua_State* L, const std::string& section);
void note_field_changed(lua_State* L, const std::string& section, const std::string& field);

}  // namespace game::script_save

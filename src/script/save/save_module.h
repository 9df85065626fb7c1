#pragma once
// The `Save` script module: the global table of save functions, the
// `SaveDefaults` global, one live data table per manifest section reached
// through `Save.section.<name>`, and the hooks that report the core's saves
// and loads to script callbacks. Everything runs on the main thread on the
// one Luau state. Script-layer header (Luau C API).
#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "save/save_manifest.h"

namespace game::save {
class SaveSystem;
class SaveSystemBuilder;
}  // namespace game::save

namespace game::script_save {

struct LuaSectionRecord;

// Publishes the global `Save` (its functions and an empty `Save.section`)
// and creates the callbacks record unless one exists. Before
// attach_save_system_to_lua the functions that need the system raise their
// "not attached" errors.
void register_save_module(lua_State* L);

// The global `SaveDefaults`: the document when `defaults_json` is the text
// of a JSON object, else an empty table.
void set_save_defaults_global(lua_State* L, const std::string& defaults_json);

// One empty data table per manifest section, registered with the builder
// with its serializer, deserializer and rollback snapshot. The records are
// kept in the state's registry (and returned).
std::vector<LuaSectionRecord>& create_save_section_tables(lua_State* L, save::SaveSystemBuilder& builder,
                                                          const std::vector<save::ManifestSection>& sections);

// Stores the system for the Save functions, installs the six hooks that
// forward to the script callbacks and creates the section objects in
// `Save.section`. The system must outlive its use by scripts (the
// application destroys it before the VM).
void attach_save_system_to_lua(lua_State* L, save::SaveSystem& system);

// Engine-side entry points (the background event, scene loads); each does
// nothing when L is null or no system is attached.
void force_save_from_registry(lua_State* L);
void pause_auto_save_from_registry(lua_State* L);
void resume_auto_save_from_registry(lua_State* L);

}  // namespace game::script_save

/*
 * Connects the save start-up steps to one Luau state by forwarding each step to the function that
 * does the work. The state pointer and the file reader given at construction are the only things
 * kept between calls.
 */
#include "script/save/lua_save_script_layer.h"

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "script/host/script_vm.h"
#include "script/save/lua_section_migrator.h"
#include "script/save/save_module.h"
#include "script/save/save_module_state.h"

namespace game::script_save {

// The reader holds no state of its own: both functions forward to the asset layer, so copies are
// interchangeable.
save::SaveFileReader asset_save_file_reader() {
  save::SaveFileReader reader;
  reader.exists = [](const std::string& path) { return asset_exists(path); };
  reader.read_text = [](const std::string& path, std::string& text) { return read_asset_text(path, text); };
  return reader;
}

LuaSaveScriptLayer::LuaSaveScriptLayer(lua_State* L, save::SaveFileReader reader)
    : L_(L), reader_(std::move(reader)) {}

// Takes the state pointer at once, so the VM must already have created it.
LuaSaveScriptLayer::LuaSaveScriptLayer(ScriptVM& vm) : LuaSaveScriptLayer(vm.state(), asset_save_file_reader()) {}

void LuaSaveScriptLayer::register_module(const std::string& defaults_json) {
  register_save_module(L_);
  set_save_defaults_global(L_, defaults_json);
}

std::vector<std::unique_ptr<save::ISectionMigrator>> LuaSaveScriptLayer::load_migrators(
    const std::string& project_root, const std::vector<save::MigratorEntry>& entries, std::string& error) {
  return load_lua_section_migrator(L_, project_root, entries, error, reader_);
}

// Copies each created record into the form the save bootstrap takes, in the same order. The data
// and master references are passed on as they are, not duplicated.
std::vector<save::SaveSectionInfo> LuaSaveScriptLayer::register_sections(
    save::SaveSystemBuilder& builder, const std::vector<save::ManifestSection>& sections) {
  std::vector<save::SaveSectionInfo> out;
  for (const LuaSectionRecord& r : create_save_section_tables(L_, builder, sections)) {
    out.push_back({r.name, r.index, r.version, r.data_ref, r.master_refs});
  }
  return out;
}

void LuaSaveScriptLayer::attach(save::SaveSystem& system) { attach_save_system_to_lua(L_, system); }

}  // namespace game::script_save

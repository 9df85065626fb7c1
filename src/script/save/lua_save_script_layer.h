#pragma once
// The script layer the save bootstrap and the fixture check are handed: it
// registers the `Save` module and `SaveDefaults`, compiles the migrator
// scripts and creates the sections' data tables, all on one Luau state; and
// attaches the finished SaveSystem to scripts afterwards.
//
// Start-up order: construct after ScriptVM::initialize; pass it to
// save::save_init; register the other script globals (BigInteger among
// them) and sandbox; then attach() the system save_init returned.
#include <string>

#include "save/save_manifest.h"

struct lua_State;

namespace game {
class ScriptVM;
}

namespace game::save {
class SaveSystem;
}

namespace game::script_save {

class LuaSaveScriptLayer : public save::SaveScriptLayer {
 public:
  // Migrator scripts are read through `reader` (the asset layer's functions
  // in the engine).
  LuaSaveScriptLayer(lua_State* L, save::SaveFileReader reader);
  // The VM's state, migrators read through the asset layer.
  explicit LuaSaveScriptLayer(ScriptVM& vm);

  void register_module(const std::string& defaults_json) override;
  std::vector<std::unique_ptr<save::ISectionMigrator>> load_migrators(
      const std::string& project_root, const std::vector<save::MigratorEntry>& entries,
      std::string& error) override;
  std::vector<save::SaveSectionInfo> register_sections(
      save::SaveSystemBuilder& builder, const std::vector<save::ManifestSection>& sections) override;

  // attach_save_system_to_lua for this state.
  void attach(save::SaveSystem& system);


 private:
  lua_State* L_;
  save::SaveFileReader reader_;
};

// The asset layer's readers (override folder, pack, loose files).
save::SaveFileReader asset_save_file_reader();

}  // namespace game::script_save

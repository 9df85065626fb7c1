#pragma once
// Section migrators written in Luau: each migrator script returns a
// function that takes the old section as a table and returns the new one.
// Script-layer header (Luau C API).
#include <memory>
#include <string>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "save/save_manifest.h"
#include "save/save_strategies.h"

namespace game::script_save {

class LuaSectionMigrator : public save::ISectionMigrator {
 public:
  // Takes over the registry reference `fn_ref` of the migrator function.
  LuaSectionMigrator(lua_State* L, int fn_ref, const save::MigratorEntry& entry);
  // Releases the reference: destroy migrators while the state exists.
  ~LuaSectionMigrator() override;
  LuaSectionMigrator(const LuaSectionMigrator&) = delete;
  LuaSectionMigrator& operator=(const LuaSectionMigrator&) = delete;

  int SectionIndex() const override { return section_index_; }
  int FromVersion() const override { return from_version_; }
  std::string ScriptPath() const override { return script_path_; }
  // Raises std::runtime_error (or the JSON reader's error) with the reason;
  // the Luau stack is left as it was.
  void Migrate(const save::Bytes& input, save::Bytes& output) override;

  const std::string& section_name() const { return section_name_; }

 private:
  lua_State* L_;
  int fn_ref_;
  std::string section_name_;
  int section_index_;
  int from_version_;
  std::string script_path_;
};

// Compiles and runs every entry's script (read through `reader`, at
// project_root + path) and makes one migrator per entry. On the first
// failure: an empty list and the reason in `error` (cleared first).
std::vector<std::unique_ptr<save::ISectionMigrator>> load_lua_section_migrator(
    lua_State* L, const std::string& project_root, const std::vector<save::MigratorEntry>& entries,
    std::string& error, const save::SaveFileReader& reader);

}  // namespace game::script_save

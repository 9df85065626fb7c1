#pragma once
// What the save bootstrap and the fixture check read from the generated save
// manifest, and the seams the script layer fills.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "save/save_strategies.h"

namespace game::save {

class SaveSystemBuilder;

// A section field that names a row of a `Master` data table.
struct MasterRefSpec {
  std::string field_path;
  std::string target_table;
  std::string kind = "single";  // "single" or "list"
};

struct ManifestSection {
  std::string name;
  int32_t index = -1;
  int32_t version = 1;
  std::vector<MasterRefSpec> master_refs;
};

// One migrator script: section `index` from `from_version` to the next.
struct MigratorEntry {
  std::string name;
  int32_t index = -1;
  int32_t from_version = 0;
  std::string path;  // relative to the project root
};

// One section as the application and the script module keep it.
struct SaveSectionInfo {
  std::string name;
  int32_t index = -1;
  int32_t version = 1;
  int32_t data_ref = -1;  // the script layer's reference to the section's table; -1: none
  std::vector<MasterRefSpec> master_refs;
};

// How project files are found and read. The shell passes the asset layer's
// functions (override folder, pack, loose files); the default reads plain files.
struct SaveFileReader {
  std::function<bool(const std::string& path)> exists;
  std::function<bool(const std::string& path, std::string& text)> read_text;
};
SaveFileReader plain_file_reader();

// Turns manifest migrator entries into migrators. The script host implements
// it by compiling the migrator scripts.
class SectionMigratorLoader {
 public:
  virtual ~SectionMigratorLoader() = default;
  // One migrator per entry, in order; on the first failure an empty list and
  // a non-empty `error`.
  virtual std::vector<std::unique_ptr<ISectionMigrator>> load_migrators(
      const std::string& project_root, const std::vector<MigratorEntry>& entries,
      std::string& error) = 0;
};

// What the save bootstrap asks of the script layer.
class SaveScriptLayer : public SectionMigratorLoader {
 public:
  // Registers the `Save` module and publishes `defaults_json` (the compact
  // text of the defaults document) as the global `SaveDefaults`.
  virtual void register_module(const std::string& defaults_json) = 0;
  // Registers every manifest section with the builder (its serialize and
  // deserialize functions) and returns the section list.
  virtual std::vector<SaveSectionInfo> register_sections(
      SaveSystemBuilder& builder, const std::vector<ManifestSection>& sections) = 0;
};

// The project root with a trailing "/" (empty stays empty).
std::string ensure_trailing_slash(const std::string& root);

}  // namespace game::save

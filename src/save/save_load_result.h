#pragma once
// What a load reports: its result, the sections it migrated and, for a
// rejected file, why.
#include <cstdint>
#include <string>

namespace game::save {

enum class SaveLoadResult : int {
  success = 0,
  new_user = 1,
  restored_from_backup = 2,
  corrupted_error = 3,
  decrypt_error = 4,  // reserved; never produced
  read_error = 5,
  unsupported_feature = 6,
  migration_error = 7,
};

// "success", "new_user", ...; any other value "unknown".
const char* save_load_result_name(SaveLoadResult result);
const char* save_load_result_name(int value);

struct SaveLoadMigration {
  int32_t section_index = 0;
  int32_t from_version = 0;
  int32_t to_version = 0;
};

struct SaveLoadError {
  std::string code;
  int32_t section_index = -1;
  int32_t from_version = 0;
  int32_t to_version = 0;
  std::string script;
  std::string message;
  std::string hint;
};

}  // namespace game::save

/*
 * Maps load results to fixed names; the enum overload forwards to the int one, which checks the
 * range before indexing.
 */
#include "save/save_load_result.h"

namespace game::save {

const char* save_load_result_name(int value) {
  // Order must match SaveLoadResult's values: 5 gives "read_error".
  static const char* const kNames[] = {
      "success",       "new_user",   "restored_from_backup", "corrupted_error",
      "decrypt_error", "read_error", "unsupported_feature",  "migration_error"};
  if (value < 0 || value > 7) return "unknown";
  return kNames[value];
}

const char* save_load_result_name(SaveLoadResult result) {
  return save_load_result_name(static_cast<int>(result));
}

}  // namespace game::save

#pragma once
// The "save" block of project.json plus the save-folder override.
#include <cstdint>
#include <string>

namespace game::save {

enum class AutoSaveMode : uint8_t { Interval = 0, Manual = 1, Off = 2 };
enum class IosStorage : uint8_t { Documents = 0, ApplicationSupport = 1, Caches = 2 };

struct SaveSettings {
  AutoSaveMode auto_save_mode = AutoSaveMode::Interval;
  float auto_save_interval_min = 5.0f;
  float auto_save_interval_max = 8.0f;
  std::string org_name;
  std::string app_name;
  std::string slot = "player";
  // From --save-dir or TAVRIC_SAVE_DIR (the shell finds it); empty: the
  // user's preference folder.
  std::string save_dir_override;
  IosStorage ios_storage = IosStorage::ApplicationSupport;  // stored, unused here
  bool ios_excluded_from_backup = true;                     // stored, unused here
  std::string project_id_uuid;
};

}  // namespace game::save

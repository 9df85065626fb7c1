#pragma once
// The files of one save slot: <slot>.save and its .bak, .tmp, .deleted and
// .before-import siblings, all in one folder.
#include <string>

#include "save/save_settings.h"

namespace game::save {

struct SavePaths {
  std::string dir;
  std::string save;
  std::string backup;
  std::string temp;
  std::string deleted;
  std::string before_import;  // reserved for imports; nothing reads or writes it
};

// The folder is the override (created with its parents) or the user's
// preference folder for org_name/app_name. Raises std::invalid_argument for a
// missing org, app or slot name and std::runtime_error for an unusable folder.
SavePaths resolve_paths(const SaveSettings& settings);

// The slot's files in `dir` as given. Raises std::invalid_argument for an
// empty slot.
SavePaths resolve_paths_under(const std::string& dir, const std::string& slot);

}  // namespace game::save

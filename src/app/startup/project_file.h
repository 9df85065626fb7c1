#pragma once
// The start-up's reads of the project file: the feature check and the
// lenient display read go through the asset layer (override folder, packs,
// loose files) like every other read.
#include <string>

#include "core/app_config.h"

namespace game {

// The resolved path of "project.json" (the "file" of every diagnostic).
std::string project_file_path();

// The lenient display and application read of `path`; never fails.
AppConfig read_display_config(const std::string& path, const char* default_title, bool hidden);

// The required-features check of the project file; prints its diagnostics
// (a missing or malformed file is one of them). True: the project may start.
bool check_project_features();

}  // namespace game

#pragma once
// Brings the save system up at start-up from the generated save manifest, the
// generated section defaults and the "save" block of project.json.
#include <memory>
#include <string>
#include <vector>

#include "save/save_manifest.h"
#include "save/save_settings.h"
#include "save/save_system.h"

namespace game::save {

struct SaveInitResult {
  std::unique_ptr<SaveSystem> system;  // null when the project has no manifest
  std::vector<SaveSectionInfo> sections;
  bool enabled() const { return system != nullptr; }
};

// Reads <root>/generated/save_manifest.json, generated/save_defaults.json and
// project.json through `reader`. Without a manifest it logs one line and
// returns no system. Every other problem raises an error with its message
// (the shell stops the start-up with save_bootstrap_failed); nothing is left
// half installed. `script` may be null (no script host): then the sections
// are registered without functions and migrators cannot be loaded.
// `save_dir_override` is --save-dir or TAVRIC_SAVE_DIR, empty when neither.
// It does not load the save: the game does that (Save.load).
SaveInitResult save_init(SaveScriptLayer* script, const std::string& project_root,
                         const std::string& save_dir_override,
                         const SaveFileReader& reader = plain_file_reader());

}  // namespace game::save

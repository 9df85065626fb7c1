// project.json: the lenient display read, the required-features check and
// the strict section readers, as the start-up runs them, then the readers of
// the sections other subsystems take (start scene, audio, locales, save).
#include <exception>

#include <nlohmann/json.hpp>

#include "app/startup/project_file.h"
#include "app/startup/section_readers.h"
#include "app/startup/startup_scene.h"
#include "app/startup/startup_state.h"
#include "audio/audio_config.h"
#include "fuzz_readers.h"
#include "save/save_manifest_json.h"
#include "text/l10n/locale_registry.h"

namespace fuzz {

void fuzz_project(const uint8_t* data, size_t size) {
  write_project_file("project.json", data, size);
  const std::string path = game::project_file_path();
  game::StartupState state;
  state.headless = true;
  state.config = game::read_display_config(path, "game-engine", true);
  game::check_project_features();
  game::run_strict_phase(path, state);

  char arg0[] = "tavric";
  char* argv[] = {arg0, nullptr};
  game::resolve_startup_scene(1, argv);
  game::read_audio_config(path);
  game::read_locale_block(path);
  // The save bootstrap raises for a bad "save" block; the shell reports it.
  try {
    const std::string text(reinterpret_cast<const char*>(data), size);
    game::save::read_save_config(game::save::parse_json_text(text));
  } catch (const std::exception&) {
  }
}

}  // namespace fuzz

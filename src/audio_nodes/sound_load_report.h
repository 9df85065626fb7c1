#pragma once
// A sound that a player node could not make, reported as a diagnostic of the
// stream's file (the audio server's own line before it says why).
#include <string>

namespace game {

void report_sound_load_failure(const std::string& node, const std::string& stream);

}  // namespace game

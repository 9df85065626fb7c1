#pragma once
// The scene-file readers of the audio players: the 2D placement keys, the
// pitch key, every key of an AudioPlayer3D, and the 3D factory entry. They
// report through their diagnostic argument and never throw or print.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"
#include "core/scene3d_diag.h"

namespace game {

class Node;

// "max_distance", "attenuation", "panning_strength", each optional; the
// first invalid one fills `diag` and returns false (earlier ones stored).
bool read_audio_player_2d_json(const nlohmann::json& object, float& max_distance, float& attenuation,
                               float& panning_strength, ConfigDiagnostic& diag);
// "pitch_scale": absent leaves `pitch` as it is; a finite number > 0 is
// stored; anything else fills `diag` (naming `type_name`) and returns false.
bool read_audio_pitch_json(const nlohmann::json& object, const char* type_name, float& pitch,
                           ConfigDiagnostic& diag);
// Every key of an AudioPlayer3D (true at once for any other node); the
// first invalid key, or an unsupported one, appends one record and returns
// false, keeping what was applied before it.
bool read_audio_player_3d_json(const nlohmann::json& object, Node& node, std::vector<Scene3DDiag>& diags);
// An AudioPlayer3D named `name` for the type "AudioPlayer3D", else null.
std::unique_ptr<Node> create_audio_player_3d(const std::string& type, const std::string& name);

}  // namespace game

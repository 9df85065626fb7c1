#pragma once
// The keys of the audio nodes the 2D scene factory builds: AudioPlayer,
// AudioPlayer2D and InteractiveMusic, and the VideoPlayer2D. A false result refuses the node (its
// line already printed).
#include <nlohmann/json.hpp>

namespace game {

class Node;
struct KeyTarget;

bool apply_audio_player_keys(Node& node, const nlohmann::json& d, const KeyTarget& t);
bool apply_interactive_music_keys(Node& node, const nlohmann::json& d, const KeyTarget& t);
// VideoPlayer2D: never refuses; autoplay without a video is reported.
bool apply_video_player_keys(Node& node, const nlohmann::json& d, const KeyTarget& t);

}  // namespace game

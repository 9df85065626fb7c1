#pragma once
// Reads an "animations" object (inline on a node, or from a frames file)
// into a sprite-frames player, checking it and printing one JSON line per
// problem.
#include <string>

#include <nlohmann/json.hpp>

namespace game {

class SceneLoader;
class SpriteFramesPlayer;

struct SpriteFramesReadContext {
  std::string node_name;
  std::string node_path;
  SceneLoader* loader = nullptr;
  SpriteFramesPlayer* player = nullptr;
};

// False when an error was printed; the caller then gives up the node.
// `source` names the object in the lines: the frames file as written, or
// the node's path for its own object.
bool read_sprite_frames(const SpriteFramesReadContext& context, const nlohmann::json& animations,
                        const std::string& source);

}  // namespace game

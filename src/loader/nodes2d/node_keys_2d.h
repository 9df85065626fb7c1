#pragma once
// The key sets of the 2D node families, applied by the node factory in its
// fixed order. A false result refuses the node (the line is printed and the
// build context flagged by the caller).
#include <string>

#include <nlohmann/json.hpp>

namespace game {

class Camera2D;
class Node2D;
class ParallaxLayer;
class SceneLoader;
class Sprite2D;
class SpriteFramesPlayer;
struct SceneBuildContext;
struct Texture;

struct KeyTarget {
  SceneLoader& loader;
  SceneBuildContext& build;
  const std::string& path;
  const std::string& name;
};

bool apply_node2d_keys(Node2D& node, const nlohmann::json& d, const KeyTarget& t);
void apply_sprite_keys(Sprite2D& sprite, const nlohmann::json& d, const KeyTarget& t);
void apply_parallax_keys(ParallaxLayer& layer, const nlohmann::json& d, const KeyTarget& t);
bool apply_sprite_frames_keys(SpriteFramesPlayer& player, const Texture*& texture_slot, const nlohmann::json& d,
                              const KeyTarget& t);
void apply_camera2d_keys(Camera2D& camera, const nlohmann::json& d, const KeyTarget& t);

}  // namespace game

#pragma once
// The keys of a Sprite3D or AnimatedSprite3D board in a scene file, read by
// the 3D node factory after the common Node3D keys; and the board check the
// scene loader runs once the whole board (frames included) is built.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class SceneLoader;
class Sprite3D;

// "material" refused; the texture source ("sprite" or "texture"); region,
// pivot, centered, offset, flips, modulate, pixel_size, alpha cut and
// threshold, transparent, billboard, double_sided, texture_filter,
// render_priority; shading; the draw keys; the lit keys and the normal map.
// `type` names the class in the diagnostics.
bool read_sprite3d_keys(SceneLoader& loader, const nlohmann::json& d, Sprite3D& sprite, const std::string& type,
                        const std::string& node_path, Scene3DDiag& diag);

// A board's normal map checked against its finished texture and frames:
// false after printing the line (the caller drops the node); true for any
// other node.
bool check_sprite3d_board(SceneLoader& loader, Node& node, const std::string& node_path, const std::string& node_name);

}  // namespace game

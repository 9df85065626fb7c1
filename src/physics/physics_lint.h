#pragma once
// The collision layer-and-mask lint of a loaded scene: pairs of 3D bodies,
// areas, grid maps or terrains where only one mask sees the other's layer.
// The physics nodes that carry layers install the lint; until then a scene
// has nothing it could find.
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class Node;

// (scene root) -> its "physics3d.layer_mask.one_sided" warnings, in order.
using PhysicsLayerLint = std::function<std::vector<nlohmann::json>(const Node& root)>;

void set_physics_layer_lint(PhysicsLayerLint lint);
// The installed lint over the tree below `root`; empty without a lint or a root.
std::vector<nlohmann::json> run_physics_layer_lint(const Node* root);

}  // namespace game

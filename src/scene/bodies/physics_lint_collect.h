#pragma once
// Collects the layer-lint records of a scene's 3D physics nodes and installs
// the lint that --validate and the all-scenes sweep run on every scene.
#include <cstdint>
#include <vector>

#include "physics/physics_lint.h"

namespace game {

class Node;

// Answers whether `node` is a grid map (or a terrain) and, when it is, its
// collision layer and mask. Those classes carry layers without being physics
// collision objects; each installs its reader once it exists.
using LintLayersReader = bool (*)(const Node& node, uint32_t& layer, uint32_t& mask);
void set_grid_map_lint_layers(LintLayersReader reader);
void set_terrain_lint_layers(LintLayersReader reader);

// The records of `root` and all its descendants, in pre-order.
std::vector<LintPhysicsObject> physics_lint_collect(const Node& root);

// physics_lint_collect + lint_physics_layers as the process's layer lint.
void install_physics_layer_lint();

}  // namespace game

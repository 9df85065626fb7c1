#pragma once
// The collision layer-and-mask lint of a loaded scene: pairs of 3D bodies,
// areas, grid maps or terrains where only one mask sees the other's layer.
// The records and the pair test live here; the scene layer collects the
// records from its node classes and installs the lint at start-up.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class Node;

// (scene root) -> its "physics3d.layer_mask.one_sided" warnings, in order.
using PhysicsLayerLint = std::function<std::vector<nlohmann::json>(const Node& root)>;

// One physics-relevant node of a scene, as the lint sees it.
struct LintPhysicsObject {
  enum Kind : int32_t { StaticLike = 0, Moving = 1, Area = 2 };
  std::string path;  // "/" + names from the root's child down; the root is "/"
  std::string type;  // the class name used in messages
  uint32_t layer = 0;
  uint32_t mask = 0;
  int32_t kind = StaticLike;
};

// The one-sided pairs among `objects` (in collection order): one warning per
// distinct (first, second) layer configuration, sorted by it.
std::vector<nlohmann::json> lint_physics_layers(const std::vector<LintPhysicsObject>& objects);
// Set bit numbers (1-32) ascending, joined by ", "; "none" for 0.
std::string layer_bit_list(uint32_t bits);
// type + " " + path + " (collision_layer L, collision_mask M)".
std::string describe_lint_object(const LintPhysicsObject& object);

void set_physics_layer_lint(PhysicsLayerLint lint);
// The installed lint over the tree below `root`; empty without a lint or a root.
std::vector<nlohmann::json> run_physics_layer_lint(const Node* root);

}  // namespace game

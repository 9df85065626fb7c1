#pragma once
// The path of a node from the scene root, as the "node" member of the 3D
// nodes' diagnostics shows it.
#include <string>

namespace game {

class Node;

// Each ancestor's name below the root and the node's own, each after a "/";
// "/" for the root itself.
std::string node_path_from_root(const Node& node);

}  // namespace game

#pragma once
// The scene side of the navigation nodes: which types they are, their
// construction with defaults, and their scene keys. A region's keys also
// load its baked .navmesh file; an agent's keys refuse godot's avoidance.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class Node3D;
class NavigationRegion3D;

// What the key readers need of the loader: the project file reader and the
// names the fix texts quote.
struct NavigationReadContext {
  // Reads a project-relative file whole; null or false: not readable.
  std::function<bool(const std::string& path, std::vector<uint8_t>& out)> read_bytes;
  std::string project;
  std::string scene;
};

// "NavigationRegion3D" and "NavigationAgent3D", exactly.
bool is_navigation_node_type(std::string_view type);
// A node of either type with its defaults, null for any other type.
std::unique_ptr<Node3D> create_navigation_node(std::string_view type, const std::string& name);

// True when every key read well (nodes of other classes pass at once). On
// false `diag` holds the first problem; values read before it stay set.
bool read_navigation_keys(const nlohmann::json& d, Node& node, const NavigationReadContext& context,
                          Scene3DDiag& diag);
// The value of "navigation_mesh": into the region's settings and file path.
bool read_navigation_mesh_block(const nlohmann::json& block, NavigationRegion3D& region, Scene3DDiag& diag);

// Set once before a --bake-navmesh run loads its scene: a region whose
// .navmesh file is missing or unreadable then loads without a mesh and
// without a diagnostic.
void set_navmesh_bake_mode(bool on);

}  // namespace game

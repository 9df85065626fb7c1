#pragma once
// tavric --bake-navmesh: bakes every NavigationRegion3D of the loaded scene,
// writes each region's .navmesh file when its bytes change (or, with
// --check, only tells whether they would) and prints one JSON report line.
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace game {

class Node;
class NavigationRegion3D;
class SceneTree;

// Every region of the subtree, a node before its children, children in
// order; regions nested in regions included.
void collect_navigation_regions(Node* node, std::vector<NavigationRegion3D*>& out);
// "/Level/Nav" for a region Nav under the top-level node Level; "/" for the root.
std::string node_path_of(const Node* node);

// The exit code: 0 when every region baked and is (or now is) on disk as
// baked, else 1. Files are replaced through a temporary sibling, so a failed
// write leaves the old file whole.
int bake_navmesh_command(SceneTree& tree, const std::string& scene, bool loaded, bool check,
                         platform::FileOps& ops = platform::posix_file_ops());

}  // namespace game

#pragma once
// Each scene tree's one navigation map: made empty on first use, destroyed
// with the tree (after every node has left it).
namespace game {

class NavigationMap;
class SceneTree;

NavigationMap& navigation_map_of(SceneTree& tree);
// The tree's map when one was made, else null (nothing is created).
NavigationMap* find_navigation_map(const SceneTree& tree);
void destroy_navigation_map(SceneTree& tree);

}  // namespace game

/*
 * Keeps one navigation map per scene tree in a process-wide table keyed by the tree's address, and
 * erases the entry when that tree is torn down.
 */
#include "scene3d/navigation/navigation_map_tree.h"

#include <memory>
#include <unordered_map>

#include "physics/navigation/navigation_map.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

using MapRegistry = std::unordered_map<const SceneTree*, std::unique_ptr<NavigationMap>>;

// The first use builds the table and registers the teardown listener, once. The table is never
// freed, so lookups during program exit still find it.
MapRegistry& registry() {
  static MapRegistry* maps = [] {
    SceneTree::add_teardown_listener([](SceneTree& tree) { destroy_navigation_map(tree); });
    return new MapRegistry();
  }();
  return *maps;
}

}  // namespace

// operator[] adds a null entry for a new tree, which is filled at once.
NavigationMap& navigation_map_of(SceneTree& tree) {
  std::unique_ptr<NavigationMap>& map = registry()[&tree];
  if (!map) map = std::make_unique<NavigationMap>();
  return *map;
}

NavigationMap* find_navigation_map(const SceneTree& tree) {
  const auto it = registry().find(&tree);
  return it == registry().end() ? nullptr : it->second.get();
}

void destroy_navigation_map(SceneTree& tree) { registry().erase(&tree); }

}  // namespace game

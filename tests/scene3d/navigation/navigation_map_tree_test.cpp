/*
 * Checks that each scene tree gets one navigation map of its own, made on first use and released
 * with the tree.
 */
#include "scene3d/navigation/navigation_map_tree.h"

#include <gtest/gtest.h>

#include <memory>

#include "physics/navigation/navigation_map.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

TEST(NavigationMapTreeTest, OneMapPerTreeReleasedWithIt) {
  auto tree = std::make_unique<SceneTree>();
  SceneTree other;
  EXPECT_EQ(find_navigation_map(*tree), nullptr) << "made on first use only";
  NavigationMap& map = navigation_map_of(*tree);
  EXPECT_EQ(&navigation_map_of(*tree), &map);
  EXPECT_NE(&navigation_map_of(other), &map);
  EXPECT_EQ(find_navigation_map(*tree), &map);
  // Both values differ from those of a new map, so a map left over from the old tree would show up
  // below.
  map.empty_warned = true;
  map.generation = 40;
  tree.reset();

  // A tree made afterwards (perhaps at the same address) starts afresh.
  auto next = std::make_unique<SceneTree>();
  // Asked before navigation_map_of, which would create the map.
  EXPECT_EQ(find_navigation_map(*next), nullptr);
  const NavigationMap& fresh = navigation_map_of(*next);
  EXPECT_FALSE(fresh.empty_warned);
  EXPECT_EQ(fresh.generation, 1u);
}

}  // namespace
}  // namespace game

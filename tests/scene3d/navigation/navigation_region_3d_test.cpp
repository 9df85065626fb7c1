/*
 * Checks how a navigation region joins its tree's map, bakes a mesh from its children and draws it
 * for debugging. Region and map are tied together by the map's generation number, which moves when
 * a region changes. An agent can then tell that its path is out of date. The tests read that
 * number before and after each change.
 */
#include "scene3d/navigation/navigation_region_3d.h"

#include <gtest/gtest.h>

#include <memory>

#include "physics/navigation/navigation_map.h"
#include "physics/navigation/navmesh_3d.h"
#include "scene/scene_tree.h"
#include "navigation_test_support.h"
#include "scene3d/navigation/navigation_map_tree.h"

namespace game {
namespace {

using navtest::add_floor;
using navtest::LineRecorder;

class NavigationRegionTest : public ::testing::Test {
 protected:
  NavigationRegion3D* add_region() {
    return static_cast<NavigationRegion3D*>(tree.root()->add_child(std::make_unique<NavigationRegion3D>("Nav")));
  }
  NavigationMap& map() { return navigation_map_of(tree); }
  SceneTree tree;
};

TEST_F(NavigationRegionTest, JoinsAndLeavesTheMapAndMovesItsGenerationOnChange) {
  NavigationRegion3D* region = add_region();
  ASSERT_EQ(map().regions.size(), 1u);
  EXPECT_EQ(map().regions[0], region);
  // A copy that is stepped along with the map. Each ++g below demands exactly one step for one
  // change, so both a missed step and a double one fail.
  uint64_t g = map().generation;
  region->set_enabled(true);
  EXPECT_EQ(map().generation, g) << "the same value is no change";
  region->set_enabled(false);
  EXPECT_EQ(map().generation, ++g);
  region->set_enabled(true);
  EXPECT_EQ(map().generation, ++g);
  // Clearing the mesh counts as a change even though the region had none to lose.
  region->set_navmesh(nullptr, 0, 0, 0);
  EXPECT_EQ(map().generation, ++g);
  EXPECT_EQ(region->navmesh_origin, NavigationRegion3D::kNoMesh);

  // The returned pointer keeps the region alive outside the tree, so its setter can be called once
  // more below.
  std::unique_ptr<Node> taken = tree.root()->remove_child(region);
  EXPECT_TRUE(map().regions.empty());
  EXPECT_EQ(map().generation, ++g);
  // Outside a tree nothing is counted.
  static_cast<NavigationRegion3D*>(taken.get())->set_enabled(false);
  EXPECT_EQ(map().generation, g);
}

TEST_F(NavigationRegionTest, RuntimeBakeReplacesTheMeshOnlyWhenItSucceeds) {
  NavigationRegion3D* region = add_region();
  // The region has no children yet, so the bake finds no geometry and reports that without making
  // a mesh.
  NavmeshBakeResult empty = region->bake_navigation_mesh();
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.code, "navmesh.bake.no_source");
  EXPECT_EQ(region->polygon_count(), 0);

  add_floor(*region);
  const uint64_t g = map().generation;
  const NavmeshBakeResult baked = region->bake_navigation_mesh();
  ASSERT_TRUE(baked.ok) << baked.code << " " << baked.detail;
  EXPECT_GT(region->polygon_count(), 0);
  EXPECT_EQ(region->polygon_count(), baked.polygons);
  EXPECT_EQ(region->navmesh_origin, NavigationRegion3D::kBakedMesh);
  EXPECT_EQ(region->header_word, 2u);
  // A box has six faces of two triangles each.
  EXPECT_EQ(region->source_triangles, 12u) << "the box's twelve triangles";
  EXPECT_NE(region->source_hash, 0u);
  // A successful bake must move the generation, or agents would go on using paths from the old
  // mesh.
  EXPECT_GT(map().generation, g);
  Vec3d nearest;
  // The query point hovers above the floor, within its 20 m square, and still finds a point on the
  // mesh.
  EXPECT_TRUE(map().closest_point({3, 5, 3}, nearest));

  // A failing bake (the floor gone) keeps the mesh it had.
  const NavMesh3D* before = region->navmesh().get();
  tree.root()->get_node("Nav")->remove_child(region->get_node("Floor"));
  EXPECT_EQ(region->bake_navigation_mesh().code, "navmesh.bake.no_source");
  // Comparing addresses shows that the very same mesh is kept, not an equal one built again.
  EXPECT_EQ(region->navmesh().get(), before);
  EXPECT_EQ(region->navmesh_origin, NavigationRegion3D::kBakedMesh);
}

TEST_F(NavigationRegionTest, DebugLinesFollowTheSwitchAndTheRegionTransform) {
  NavigationRegion3D* region = add_region();
  add_floor(*region);
  ASSERT_TRUE(region->bake_navigation_mesh().ok);
  // Moved after the bake, so the stored mesh does not contain the shift. The lines must get it
  // from the region's transform when they are drawn.
  region->set_position({100, 0, 0});
  LineRecorder renderer;
  region->render_3d(renderer);
  EXPECT_TRUE(renderer.lines_3d.empty()) << "debug drawing is off by default";
  map().debug_draw = true;
  region->render_3d(renderer);
  ASSERT_EQ(renderer.lines_3d.size(), 1u);
  const auto& batch = renderer.lines_3d[0];
  EXPECT_EQ(batch.depth_tested, 0);
  EXPECT_EQ(batch.color.g, 1.0f);
  EXPECT_EQ(batch.color.r, 0.5f);
  ASSERT_FALSE(batch.segments.empty());
  // The floor reaches 10 m to each side of x = 100, so the points lie between 90 and 110.
  for (const Vec3d& p : batch.segments) EXPECT_NEAR(p.x, 100, 10.01);
  region->set_enabled(false);
  region->render_3d(renderer);
  // The recorder adds to its list and is never cleared, so one batch still means that nothing new
  // was drawn.
  EXPECT_EQ(renderer.lines_3d.size(), 1u) << "a disabled region draws nothing";
}

}  // namespace
}  // namespace game

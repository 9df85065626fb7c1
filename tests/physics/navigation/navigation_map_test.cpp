/*
 * Checks how a NavigationMap picks one region among several and answers from that region's mesh. A
 * fake region supplies a mesh pointer and a transform the test can change, and one baked strip
 * serves the whole suite. Regions enter through add_region, moves are noticed by
 * refresh_moved_regions, and find_path and closest_point answer in world space. Expected positions
 * come from the strip's half extents, 5 m by 2 m, less 0.5 m of erosion by the agent radius.
 */
#include "physics/navigation/navigation_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json_line.h"
#include "navmesh_fixtures.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A region as the node layer would present it.
class FakeRegion : public NavigationMapRegion {
 public:
  // Borrows the mesh without copying or deleting it, so the mesh has to outlive the region. Null
  // stands for a region without a navmesh.
  explicit FakeRegion(const NavMesh3D* mesh, Transform3D transform = {}) : mesh_(mesh), transform_(transform) {}
  bool navigation_enabled() const override { return enabled; }
  const NavMesh3D* navigation_mesh() const override { return mesh_; }
  Transform3D navigation_global_transform() override { return transform_; }

  // The map is not told of the move; it finds out when refresh_moved_regions reads the transform
  // again.
  void move_to(const Transform3D& t) { transform_ = t; }
  bool enabled = true;

 private:
  const NavMesh3D* mesh_;
  Transform3D transform_;
};

Transform3D at(double x, double y, double z) { return Transform3D{Basis(), {x, y, z}}; }

class NavigationMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    NavmeshSource strip;
    navtest::add_quad(strip, -5, -2, 5, 2, 0);
    // release() hands ownership to the static pointer, which TearDownTestSuite deletes. A null
    // mesh is caught by the ASSERT_TRUE(strip_) in the tests that query it.
    strip_ = navtest::bake_mesh(strip).release();
  }
  static void TearDownTestSuite() {
    delete strip_;
    strip_ = nullptr;
  }
  static NavMesh3D* strip_;  // a 10 x 4 m strip along x
};
NavMesh3D* NavigationMapTest::strip_ = nullptr;

TEST_F(NavigationMapTest, RegistrationCountsGenerations) {
  ASSERT_TRUE(strip_);
  NavigationMap map;
  EXPECT_EQ(map.generation, 1u);
  FakeRegion a(strip_, at(1, 2, 3));
  FakeRegion b(strip_);
  map.add_region(&a);
  map.add_region(&b);
  map.add_region(&a);  // already listed
  // Counting starts at 1, so two additions give 3; the repeated one leaves the count alone.
  EXPECT_EQ(map.generation, 3u);
  ASSERT_EQ(map.regions.size(), 2u);
  EXPECT_EQ(map.region_transforms[0].origin, (Vec3d{1, 2, 3}));

  EXPECT_FALSE(map.refresh_moved_regions());
  a.move_to(at(1, 2, 4));
  EXPECT_TRUE(map.refresh_moved_regions());
  EXPECT_EQ(map.generation, 4u);
  EXPECT_EQ(map.region_transforms[0].origin.z, 4.0);
  a.move_to(at(std::nan(""), 0, 0));
  EXPECT_TRUE(map.refresh_moved_regions());
  EXPECT_TRUE(map.refresh_moved_regions()) << "a NaN never equals what was seen";

  const uint64_t before = map.generation;
  map.remove_region(&a);
  map.remove_region(&a);  // not listed any more
  EXPECT_EQ(map.generation, before + 1);
  ASSERT_EQ(map.regions.size(), 1u);
  EXPECT_EQ(map.regions[0], &b);
  // regions and region_transforms run parallel by index, so a removal has to shorten both.
  EXPECT_EQ(map.region_transforms.size(), 1u);
}

TEST_F(NavigationMapTest, EqualNearRegionsGoToTheFirstThatEntered) {
  ASSERT_TRUE(strip_);
  // Two regions over the same strip: every distance ties exactly.
  FakeRegion first(strip_, at(0, 0, 10));
  FakeRegion second(strip_, at(0, 0, 10));
  NavigationMap map;
  map.add_region(&first);
  map.add_region(&second);
  Vec3d nearest;
  EXPECT_EQ(map.nearest_region({0, 0, 0}, nearest), &first);
  // The strip's near edge: 10 - 2 + 0.5 = 8.5.
  EXPECT_NEAR(nearest.z, 8.5, 0.3);
  // A disabled region stays listed but is passed over at query time, so the tie goes to the next
  // one.
  first.enabled = false;
  EXPECT_EQ(map.nearest_region({0, 0, 0}, nearest), &second);
}

TEST_F(NavigationMapTest, APathStaysOnTheRegionNearestItsStart) {
  ASSERT_TRUE(strip_);
  // Two strips 20 m apart along z, the start a little nearer the north one.
  FakeRegion south(strip_, at(0, 0, -10));
  FakeRegion north(strip_, at(0, 0, 10));
  NavigationMap map;
  map.add_region(&south);
  map.add_region(&north);
  std::vector<Vec3d> path;
  bool reached = true;
  // The near edges lie at z = -8.5 and z = 8.5, so the start at 0.5 is 9 m from the south strip
  // and 8 m from the north one. The start alone decides, although the target sits on the south
  // strip.
  ASSERT_TRUE(map.find_path({0, 0, 0.5}, {0, 0, -10}, path, reached));
  EXPECT_FALSE(reached) << "the target lies on the other region's mesh";
  ASSERT_FALSE(path.empty());
  for (const Vec3d& p : path) EXPECT_GT(p.z, 7.0);
}

TEST_F(NavigationMapTest, ARotatedRegionAnswersOnItsRotatedMesh) {
  ASSERT_TRUE(strip_);
  // Turned 90 degrees about y and moved: the strip now runs along z at x = 30.
  Transform3D t{Basis::from_axis_angle({0, 1, 0}, M_PI / 2), {30, 1, 0}};
  FakeRegion region(strip_, t);
  NavigationMap map;
  map.add_region(&region);
  std::vector<Vec3d> path;
  bool reached = false;
  // After erosion the strip spans z = -4.5 to 4.5, so both ends lie on the mesh.
  ASSERT_TRUE(map.find_path({30, 1, -4}, {30, 1, 4}, path, reached));
  EXPECT_TRUE(reached);
  ASSERT_GE(path.size(), 2u);
  for (const Vec3d& p : path) {
    EXPECT_NEAR(p.x, 30.0, 1.6);  // within the strip's 4 m width, eroded
    EXPECT_NEAR(p.y, 1.0, 0.3);
  }
  EXPECT_NEAR(path.front().z, -4.0, 0.3);
  EXPECT_NEAR(path.back().z, 4.0, 0.3);
  Vec3d nearest;
  ASSERT_TRUE(map.closest_point({40, 1, 0}, nearest));
  // 30 + 2 - 0.5 = 31.5, the long side facing the query point.
  EXPECT_NEAR(nearest.x, 31.5, 0.3);
}

TEST_F(NavigationMapTest, AnEmptyMapWarnsOnce) {
  FakeRegion no_mesh(nullptr);
  FakeRegion disabled(strip_);
  disabled.enabled = false;
  struct Case {
    const char* name;
    std::vector<NavigationMapRegion*> regions;
  };
  const Case cases[] = {{"no region", {}}, {"only disabled or meshless regions", {&no_mesh, &disabled}}};
  for (const Case& c : cases) {
    testkit::LogCapture log;
    NavigationMap map;
    for (NavigationMapRegion* r : c.regions) map.add_region(r);
    // The leftover point and reached = true prove that a failed query resets both outputs.
    std::vector<Vec3d> path{{1, 2, 3}};
    bool reached = true;
    EXPECT_FALSE(map.find_path({0, 0, 0}, {1, 0, 0}, path, reached)) << c.name;
    EXPECT_FALSE(map.find_path({0, 0, 0}, {1, 0, 0}, path, reached)) << c.name;
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(reached);
    Vec3d nearest;
    EXPECT_FALSE(map.closest_point({0, 0, 0}, nearest));
    const std::vector<std::string> lines = log.messages();
    // Three failed queries leave one line. The flag belongs to the map, so the next case's fresh
    // map warns again.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0],
              "{\"code\":\"navmesh.map.empty\",\"detail\":\"a path was asked for but no enabled NavigationRegion3D has "
              "a navmesh\",\"fix\":\"add a NavigationRegion3D over the floor with navigation_mesh.file (baked by "
              "./scripts/tavric navmesh bake), or call region:bake_navigation_mesh()\"}");
    EXPECT_TRUE(map.empty_warned);
  }
}

}  // namespace
}  // namespace game

// What the navigation bake and the physics lint read of a GridMap through
// the hooks it installs: the item meshes as render geometry, the collision
// boxes and triangles as colliders (by the bake's mask), and its layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "physics/navigation/navmesh_bake.h"
#include "scene/bodies/physics_lint_collect.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/gridmap/grid_map_test_support.h"
#include "scene3d/navigation/navmesh_source.h"

namespace game {
namespace {

TEST(GridMapHooks, TheBakeTakesMeshesAndCollidersByItsSettings) {
  install_grid_map_hooks();
  Node3D region("Region");
  region.set_position({0, -1, 0});
  auto grid = std::make_unique<GridMap>("Grid");
  grid->set_mesh_library(grid_test::library({grid_test::item(1, grid_test::box_mesh()),
                                             grid_test::item(2, grid_test::box_mesh(),
                                                             MeshLibrary3D::kCollisionTrimesh),
                                             grid_test::item(3, grid_test::box_mesh(), MeshLibrary3D::kCollisionNone)}));
  grid->set_cell_item({0, 0, 0}, 1);
  grid->set_cell_item({1, 0, 0}, 2);
  grid->set_cell_item({2, 0, 0}, 3);
  grid->set_cell_item({3, 0, 0}, 9);  // missing: nothing
  grid->set_collision_layer(2);
  grid->set_position({0, 1, 0});  // world y 0: y 1 in the region
  region.add_child(std::move(grid));

  struct Case {
    uint8_t type;
    uint32_t mask;
    size_t triangles;
  };
  const Case cases[] = {
      {0, 0xFFFFFFFFu, 36},      // three box meshes
      {1, 0xFFFFFFFFu, 24},      // a box and a trimesh item; "none" adds nothing
      {2, 0xFFFFFFFFu, 48},      // the meshes and the box; the trimesh item's mesh is already there
      {2, 1, 36},                // the grid's layer 2 is not in the mask
  };
  for (const Case& c : cases) {
    NavmeshBakeSettings settings;
    settings.geometry_parsed_geometry_type = c.type;
    settings.geometry_collision_mask = c.mask;
    NavmeshSource source;
    gather_navmesh_source(region, settings, source);
    EXPECT_EQ(source.triangle_count(), c.triangles) << int(c.type) << " " << c.mask;
    double lowest = 1e9;
    for (const Vec3d& v : source.vertices) lowest = std::min(lowest, v.y);
    if (!source.vertices.empty()) {
      EXPECT_NEAR(lowest, 1.0, 1e-6) << "in the region's space";
    }
  }

  const std::vector<LintPhysicsObject> records = physics_lint_collect(region);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].type, "GridMap");
  EXPECT_EQ(records[0].layer, 2u);
  EXPECT_EQ(records[0].mask, 1u);
}

// A mirrored grid map turns its trimesh collision triangles inside out
// unless their last two corners swap: the bake would see floors facing down.
TEST(GridMapHooks, AMirroredGridKeepsItsTrimeshFacesOutward) {
  install_grid_map_hooks();
  const auto outward_faces = [](const Vec3d& scale) {
    Node3D region("Region");
    auto grid = std::make_unique<GridMap>("Grid");
    grid->set_mesh_library(
        grid_test::library({grid_test::item(1, grid_test::box_mesh(), MeshLibrary3D::kCollisionTrimesh)}));
    grid->set_cell_item({2, 0, 0}, 1);
    grid->set_scale(scale);
    region.add_child(std::move(grid));
    NavmeshBakeSettings settings;
    settings.geometry_parsed_geometry_type = 1;
    NavmeshSource source;
    gather_navmesh_source(region, settings, source);
    EXPECT_EQ(source.triangle_count(), 12u);
    Vec3d centre;
    for (const Vec3d& v : source.vertices) centre = centre + v;
    centre = centre * (1.0 / static_cast<double>(source.vertices.size()));
    int outward = 0;
    for (size_t i = 0; i + 2 < source.indices.size(); i += 3) {
      const Vec3d& a = source.vertices[source.indices[i]];
      const Vec3d& b = source.vertices[source.indices[i + 1]];
      const Vec3d& c = source.vertices[source.indices[i + 2]];
      if ((b - a).cross(c - a).dot((a + b + c) * (1.0 / 3.0) - centre) > 0.0) ++outward;
    }
    return outward;
  };
  const int plain = outward_faces({1, 1, 1});
  ASSERT_TRUE(plain == 0 || plain == 12) << "every face wound the same way";
  EXPECT_EQ(outward_faces({-1, 1, 1}), plain) << "mirrored in x";
  EXPECT_EQ(outward_faces({1, 1, -1}), plain) << "mirrored in z";
}

}  // namespace
}  // namespace game

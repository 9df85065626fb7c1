// A script moving a GridMap (or its parent) takes the octant bodies along
// at once, without waiting for the next tick.
#include "physics3d_script_fixture.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace api_test {
namespace {

using GridMapSyncTest = Physics3DScriptTest;

// Builds a one-tile library from a box mesh, places two cells, then moves the grid from a script
// and reads the bodies straight from the physics server. No tree update runs between the move and
// the check, so only an immediate sync can pass.
TEST_F(GridMapSyncTest, AScriptMoveReachesTheOctantBodiesAtOnce) {
  const game::MeshData3D box = game::build_primitive_mesh(game::PrimitiveSpec3D{});
  auto mesh = std::make_shared<game::MeshAsset3D>();
  game::MeshSurface3D surface;
  surface.vertices = box.vertices;
  surface.indices = box.indices;
  mesh->surfaces.push_back(std::move(surface));
  game::MeshLibrary3D::Item tile;
  tile.id = 1;
  tile.mesh = mesh;
  // Has to come before push_back, which stores a copy of the tile as it is at that moment.
  game::MeshLibrary3D::prepare_item(tile);
  auto lib = std::make_shared<game::MeshLibrary3D>();
  lib->items.push_back(tile);
  auto grid = std::make_unique<game::GridMap>("Grid");
  grid->set_mesh_library(lib);
  grid->set_cell_item({0, 0, 0}, 1);
  // Nine cells along x is far enough to fall into a second octant, so the move must reach more
  // than one body.
  grid->set_cell_item({9, 0, 0}, 1);
  auto* g = static_cast<game::GridMap*>(tree_->root()->add_child(std::move(grid)));
  ASSERT_EQ(g->octants().size(), 2u);

  ASSERT_TRUE(run("root:get_node('Grid').position = Vec3(0, 4, 0)"));
  // Both bodies are expected at (0, 4, 0), the grid's own origin: an octant's body is not offset
  // by where its cells lie.
  for (const auto& [key, octant] : g->octants()) {
    ASSERT_NE(octant.body, 0u);
    EXPECT_EQ(tree_->physics_server_3d().body_transform(octant.body).origin, (game::Vec3d{0, 4, 0}));
  }
}

}  // namespace
}  // namespace api_test

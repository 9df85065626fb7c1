// GridMap driven directly: cell keys and ranges, octant lifetimes, the
// octant bodies in the tree's 3D world (merged boxes, triangle meshes,
// layers, the scale warning), the batched draws through the recording
// renderer, bounds and ray tests, and leaving and re-entering the tree.
#include "scene3d/gridmap/grid_map.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/physics_server_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/gridmap/grid_map_test_support.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using grid_test::box_mesh;
using grid_test::item;
using grid_test::library;

// Tests a grid map at two levels. The cell and box tests use a bare GridMap or free functions, so
// they see just the cell table, the octant keys and the maths. The GridMapWorld tests put a grid
// under a SceneTree, edit cells and then call physics_process or render_3d, because an edit just
// marks its octant dirty and the bodies and meshes are built by those later calls. Results are
// read back from the physics server and from the recording renderer, whose mesh handles count up
// from 1 in creation order.
TEST(GridMapCells, OctantKeysUseFloorDivision) {
  struct Case {
    GridKey3D cell;
    GridKey3D octant;
  };
  // An octant is 8 cells wide on each axis, and the division rounds down: -8 is the last cell of
  // octant -1 and -9 the first of octant -2. Division that truncates would put -1 in octant 0
  // together with 7.
  const Case cases[] = {
      {{-1, 0, 0}, {-1, 0, 0}}, {{-8, 0, 0}, {-1, 0, 0}}, {{-9, 0, 0}, {-2, 0, 0}},
      {{7, 7, 7}, {0, 0, 0}},   {{8, 0, 0}, {1, 0, 0}},   {{0, -16, 15}, {0, -2, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GridMap::octant_of(c.cell), c.octant) << c.cell.x << "," << c.cell.y << "," << c.cell.z;
    // A fresh grid for each case leaves exactly one octant, so its key shows where set_cell_item
    // filed the cell, not just what the static helper answers.
    GridMap grid;
    ASSERT_TRUE(grid.set_cell_item(c.cell, 1));
    ASSERT_EQ(grid.octants().size(), 1u);
    EXPECT_EQ(grid.octants().begin()->first, c.octant);
  }
}

TEST(GridMapCells, OutOfRangeEditsAreRefused) {
  struct Case {
    GridKey3D cell;
    uint32_t item;
    uint32_t orient;
    bool ok;
  };
  // The accepted limits are inclusive: a cell coordinate down to -32768, an item id up to 65535
  // and an orientation up to 23. The refused cases lie one step beyond a limit, except the last
  // id, which is what -1 becomes as a uint32_t.
  const Case cases[] = {
      {{32768, 0, 0}, 0, 0, false},  {{0, 0, 0}, 0, 24, false},  {{0, 0, 0}, 65536, 0, false},
      {{0, 0, 0}, 0xFFFFFFFFu, 0, false},  // a negative id passed through
      {{-32768, 0, 0}, 0, 0, true},  {{0, 0, 0}, 65535, 23, true}, {{0, -32769, 0}, 0, 0, false},
  };
  for (const Case& c : cases) {
    GridMap grid;
    EXPECT_EQ(grid.set_cell_item(c.cell, c.item, c.orient), c.ok) << c.cell.x << " " << c.item << " " << c.orient;
    // A refused edit must leave nothing behind, not even an empty octant created before the range
    // check.
    EXPECT_EQ(grid.cell_count(), c.ok ? 1u : 0u);
    EXPECT_EQ(grid.octants().empty(), !c.ok);
  }
  GridMap grid;
  EXPECT_FALSE(grid.erase_cell({40000, 0, 0}));
  EXPECT_FALSE(grid.get_cell({40000, 0, 0}));
}

// The count is of occupied cells, not of edits, so an overwrite replaces item and orientation
// together and adds nothing. The neighbour at z 5 lies in the same octant and still reads as
// unset, since occupancy is kept per cell.
TEST(GridMapCells, SettingTwiceKeepsTheCountAndTheSecondValue) {
  GridMap grid;
  ASSERT_TRUE(grid.set_cell_item({2, 3, 4}, 5, 1));
  ASSERT_TRUE(grid.set_cell_item({2, 3, 4}, 9, 7));
  EXPECT_EQ(grid.cell_count(), 1u);
  EXPECT_EQ(grid.get_cell({2, 3, 4}), (GridCellValue3D{9, 7}));
  EXPECT_FALSE(grid.get_cell({2, 3, 5}));
}

TEST(GridMapCells, UsedCellsAreInYZXOrderAcrossOctantsAndMissingIdsAreSorted) {
  GridMap grid;
  grid.set_cell_item({0, 1, 0}, 4);
  grid.set_cell_item({9, 0, 0}, 2);  // octant x 1, but y 0 sorts first
  grid.set_cell_item({-1, 0, 0}, 4);
  grid.set_cell_item({0, 0, 3}, 7, 2);
  // The order compares y, then z, then x. Cell (9, 0, 0) of octant x 1 comes before (0, 0, 3) of
  // octant 0, so listing one octant after another would give the wrong order.
  const std::vector<GridCellRecord3D> want = {
      {-1, 0, 0, 4, 0}, {9, 0, 0, 2, 0}, {0, 0, 3, 7, 2}, {0, 1, 0, 4, 0}};
  EXPECT_EQ(grid.used_cells(), want);
  EXPECT_EQ(grid.missing_item_ids(), (std::vector<int32_t>{2, 4, 7}));  // no library: all of them
  // Id 4 is used by two cells but was listed once above, and it drops out as soon as the library
  // has an item for it, without any change to the cells.
  grid.set_mesh_library(library({item(4, box_mesh())}));
  EXPECT_EQ(grid.missing_item_ids(), (std::vector<int32_t>{2, 7}));
}

TEST(GridMapCells, MapAndLocalConversionsFloorAndCentre) {
  const Vec3d unit{1, 1, 1};
  EXPECT_EQ(GridMap::local_to_map({-0.5, 0, 0}, unit), (GridKey3D{-1, 0, 0}));
  // Each axis is divided by its cell size and then floored: 2.0 / 2 is 1, 3.99 / 2 is 1.995 and
  // gives 1, and -4.01 / 2 is -2.005 and gives -3.
  EXPECT_EQ(GridMap::local_to_map({2.0, 3.99, -4.01}, {2, 2, 2}), (GridKey3D{1, 1, -3}));
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Converting a double that does not fit into an int32_t is undefined in C++, so values too large
  // saturate at the ends of the range and NaN becomes 0.
  EXPECT_EQ(GridMap::local_to_map({1e20, -1e20, std::nan("")}, unit), (GridKey3D{kMax, kMin, 0}));
  // Saturation must not touch values that still fit: 2147483646.5 floors to kMax - 1, and
  // -2147483647.5 floors to exactly kMin.
  EXPECT_EQ(GridMap::local_to_map({2147483646.5, -2147483647.5, 0}, unit), (GridKey3D{kMax - 1, kMin, 0}));
  EXPECT_EQ(GridMap::map_to_local({-1, 0, 0}, unit).x, -0.5);
  // The result is the centre of the cell, (key + 0.5) * size: 1.5 * 2 = 3, 2.5 * 0.5 = 1.25 and
  // -0.5 * 3 = -1.5.
  EXPECT_EQ(GridMap::map_to_local({1, 2, -1}, {2, 0.5, 3}), (Vec3d{3, 1.25, -1.5}));
  GridMap grid;
  grid.cell_size = {2, 1, 1};
  const Transform3D t = grid.cell_transform({1, 0, 0}, 1);
  EXPECT_EQ(t.origin, (Vec3d{3, 0.5, 0.5}));
  EXPECT_EQ(t.basis.x_axis, (Vec3d{0, 1, 0}));  // rotated, never scaled by the cell size
  EXPECT_EQ(t.basis.y_axis, (Vec3d{-1, 0, 0}));
}

TEST(GridMapCells, TheOrientationsAreTwentyFourDistinctRotations) {
  for (uint32_t a = 0; a < 24; ++a) {
    const Basis& b = grid_orientation_basis(a);
    // A determinant of 1 rules out mirrored bases, which would turn a mesh inside out. The inner
    // loop compares each pair once, 276 in all.
    EXPECT_EQ(b.determinant(), 1.0) << a;
    for (uint32_t c = 0; c < a; ++c) EXPECT_FALSE(b == grid_orientation_basis(c)) << a << " equals " << c;
  }
  // Row 4g + k is row 4g turned k quarter turns about +Z.
  const Basis quarter = Basis::from_axis_angle({0, 0, 1}, 1.5707963267948966);
  // The expected basis is built up step by step: for g = 1 it starts at row 4 and is turned on the
  // left to give rows 5, 6 and 7. The tolerance absorbs the rounding of the sine and cosine in the
  // quarter turn.
  for (uint32_t g = 0; g < 6; ++g) {
    Basis want = grid_orientation_basis(4 * g);
    for (uint32_t k = 1; k < 4; ++k) {
      want = quarter * want;
      const Basis& got = grid_orientation_basis(4 * g + k);
      for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) EXPECT_NEAR(got.at(row, col), want.at(row, col), 1e-12) << 4 * g + k;
    }
  }
  // The lookup answers 24 with orientation 0 instead of reading past the rows, whereas
  // set_cell_item refuses the same value.
  EXPECT_TRUE(grid_orientation_basis(24) == grid_orientation_basis(0));
}

TEST(GridMapBoxes, RunsAlongXFoldAndOthersStay) {
  // The boxes are given out of order, starting at x = 2, 0 and 1, so the merge cannot count on
  // neighbours following each other in its input.
  const std::vector<AABB> row = {{{2, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 1, 1}}};
  const std::vector<AABB> merged = merge_boxes_along_x(row);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (AABB{{0, 0, 0}, {3, 1, 1}}));
  // A gap, a different height and a different z each keep their own box.
  EXPECT_EQ(merge_boxes_along_x({{{0, 0, 0}, {1, 1, 1}}, {{1.5, 0, 0}, {1, 1, 1}}}).size(), 2u);
  EXPECT_EQ(merge_boxes_along_x({{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 2, 1}}}).size(), 2u);
  EXPECT_EQ(merge_boxes_along_x({{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 1}, {1, 1, 1}}}).size(), 2u);
  // Within the tolerance still touches.
  EXPECT_EQ(merge_boxes_along_x({{{0, 0, 0}, {1, 1, 1}}, {{1.00005, 0, 0}, {1, 1, 1}}}).size(), 1u);
}

// A GridMap in a scene tree with its 3D world.
class GridMapWorld : public ::testing::Test {
 protected:
  // The library is set before the grid enters the tree. The tree owns the node and the returned
  // pointer is just a borrowed one, good until the node is destroyed. A null parent means the
  // root.
  GridMap* add_grid(std::shared_ptr<const MeshLibrary3D> lib, Node* parent = nullptr) {
    auto g = std::make_unique<GridMap>("Grid");
    g->set_mesh_library(std::move(lib));
    return static_cast<GridMap*>((parent ? parent : tree.root())->add_child(std::move(g)));
  }
  PhysicsServer3D& world() { return tree.physics_server_3d(); }
  // Gives 0 both when the octant does not exist and when it has no body yet, so callers check for
  // 0 before they use the id.
  uint32_t body_of(const GridMap& g, const GridKey3D& octant) const {
    const auto it = g.octants().find(octant);
    return it == g.octants().end() ? 0 : it->second.body;
  }
  // Keeps the order of the shapes in the body, so a test can check which kind comes first as well
  // as which kinds are there.
  std::vector<uint8_t> shape_kinds(uint32_t body) {
    std::vector<uint8_t> out;
    for (int i = 0; i < world().body_shape_count(body); ++i) out.push_back(world().body_shape(body, i)->shape.kind);
    return out;
  }

  testkit::RecordingRenderer renderer;  // outlives the tree: the grids release through it
  SceneTree tree;
};

TEST_F(GridMapWorld, BoxesMergeAlongXOnly) {
  struct Case {
    const char* what;
    GridKey3D step;
    int shapes;
    Vec3d first_size;
  };
  // Three unit boxes in a row along x become one box of 3 x 1 x 1, while the same row along z
  // keeps three separate boxes.
  const Case cases[] = {{"along x", {1, 0, 0}, 1, {3, 1, 1}}, {"along z", {0, 0, 1}, 3, {1, 1, 1}}};
  for (const Case& c : cases) {
    GridMap* grid = add_grid(library({item(1, box_mesh())}));
    for (int i = 0; i < 3; ++i) grid->set_cell_item({c.step.x * i, 0, c.step.z * i}, 1);
    grid->physics_process(1.0f / 60.0f);
    const uint32_t body = body_of(*grid, {0, 0, 0});
    ASSERT_NE(body, 0u) << c.what;
    ASSERT_EQ(world().body_shape_count(body), c.shapes) << c.what;
    const BodyShapeEntry3D* first = world().body_shape(body, 0);
    EXPECT_EQ(first->shape.kind, BodyShape3D::Box);
    EXPECT_EQ(first->shape.half_extents * 2.0, c.first_size) << c.what;
    // A box shape is placed by its centre, relative to the body: x is 1.5 for the merged row and
    // 0.5 for the first single box.
    EXPECT_EQ(first->transform.origin, (Vec3d{c.first_size.x * 0.5, 0.5, 0.5})) << c.what;
    EXPECT_EQ(world().body_node(body), grid);
    // remove_child hands back ownership and the result is dropped, so the grid is destroyed here
    // and each case starts with an empty world.
    tree.root()->remove_child(grid);
  }
  EXPECT_EQ(world().body_count(), 0u) << "leaving the tree removes the bodies";
}

// The scene layer's physics sync (what a script, an animation or a bone
// attachment calls after moving a node) re-places a grid map's cell bodies.
TEST_F(GridMapWorld, ThePhysicsSyncReplacesTheCellBodiesOfAMovedGrid) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({0, 0, 0}, 1);
  grid->physics_process(1.0f / 60.0f);
  const uint32_t body = body_of(*grid, {0, 0, 0});
  ASSERT_NE(body, 0u);
  EXPECT_EQ(world().body_transform(body).origin, (Vec3d{0, 0, 0}));
  grid->set_position({3, 1, -2});
  // The body id fetched before the move is used again afterwards, so this also shows that the
  // existing body is moved and not replaced by a new one.
  sync_node_physics(*grid);
  EXPECT_EQ(world().body_transform(body).origin, (Vec3d{3, 1, -2}));
}

TEST_F(GridMapWorld, TrimeshItemsShareOneTriangleMeshPerOctant) {
  GridMap* grid = add_grid(library({item(1, box_mesh()), item(2, box_mesh(), MeshLibrary3D::kCollisionTrimesh),
                                    item(3, box_mesh(), MeshLibrary3D::kCollisionNone)}));
  // Octant 0 gets two trimesh cells, one of them turned, a box cell and a cell without collision.
  // Cell x 9 falls into octant 1, which must get a mesh of its own.
  grid->set_cell_item({0, 0, 0}, 2);
  grid->set_cell_item({3, 0, 0}, 2, 5);
  grid->set_cell_item({5, 0, 0}, 1);
  grid->set_cell_item({6, 0, 0}, 3);
  grid->set_cell_item({9, 0, 0}, 2);  // the next octant
  grid->physics_process(1.0f / 60.0f);
  // The box comes first although its cell was set after the trimesh cells, and the item without
  // collision adds no shape.
  EXPECT_EQ(shape_kinds(body_of(*grid, {0, 0, 0})), (std::vector<uint8_t>{BodyShape3D::Box, BodyShape3D::Trimesh}));
  EXPECT_EQ(shape_kinds(body_of(*grid, {1, 0, 0})), (std::vector<uint8_t>{BodyShape3D::Trimesh}));
  const BodyShapeEntry3D* mesh = world().body_shape(body_of(*grid, {0, 0, 0}), 1);
  EXPECT_EQ(mesh->shape.trimesh->triangle_count(), 24u);  // two boxes of 12 triangles

  // A ray down onto the trimesh cell hits the grid's body.
  const RayHit3D hit = world().cast_ray_simple({3.5, 5, 0.5}, {3.5, -5, 0.5}, 0xFFFFFFFFFFFFFFFFull, 0);
  ASSERT_TRUE(hit.hit);
  // The mesh is centred in its cell, so the top of the unit cube is at 0.5 + 0.5 = 1. The turned
  // orientation does not change that for a cube.
  EXPECT_NEAR(hit.point.y, 1.0, 1e-4);
}

TEST_F(GridMapWorld, LayerAndMaskReachEveryBuiltBody) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({0, 0, 0}, 1);
  grid->set_cell_item({20, 0, 0}, 1);
  grid->physics_process(1.0f / 60.0f);
  // No tick runs between the setters and the loop below, so both values must reach the bodies that
  // already exist at once. The two cells lie in octants 0 and 2, which gives two bodies to check.
  grid->set_collision_layer(4);
  grid->set_collision_mask(8);
  for (const auto& [key, octant] : grid->octants()) {
    EXPECT_EQ(world().body_layers(octant.body), (std::pair<uint32_t, uint32_t>{4, 8}));
  }
  // A body built later starts with them.
  grid->set_cell_item({40, 0, 0}, 1);
  grid->physics_process(1.0f / 60.0f);
  EXPECT_EQ(world().body_layers(body_of(*grid, {5, 0, 0})), (std::pair<uint32_t, uint32_t>{4, 8}));
}

TEST_F(GridMapWorld, AScaledParentWarnsOnceDrawsScaledAndKeepsBodiesUnscaled) {
  testkit::LogCapture log;
  auto parent = std::make_unique<Node3D>("Scaled");
  parent->set_scale({2, 2, 2});
  Node* scaled = tree.root()->add_child(std::move(parent));
  GridMap* grid = add_grid(library({item(1, box_mesh())}), scaled);
  grid->set_cell_item({1, 0, 0}, 1);
  grid->physics_process(1.0f / 60.0f);
  grid->render_3d(renderer);
  // The move gives the grid a reason to look at its transform again. A warning raised on each sync
  // instead of once per grid would then show up as a second message.
  static_cast<Node3D*>(scaled)->set_position({0, 3, 0});
  grid->process(1.0f / 60.0f);
  grid->physics_process(1.0f / 60.0f);

  ASSERT_EQ(log.count("gridmap.scale_ignored"), 1);
  for (const std::string& m : log.messages()) {
    if (m.find("gridmap.scale_ignored") == std::string::npos) continue;
    const nlohmann::json j = nlohmann::json::parse(m);
    EXPECT_EQ(j.at("node"), "Grid");
    EXPECT_EQ(j.at("fix"), "keep the GridMap at scale [1, 1, 1] and size the cells with cell_size");
  }
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 1u);
  // The drawn mesh keeps the parent's scale of 2, while the body below gets just rotation and
  // position, so here picture and collision differ on purpose.
  EXPECT_EQ(renderer.mesh_draws_3d[0].world.basis.x_axis.length(), 2.0);
  const Transform3D body = world().body_transform(body_of(*grid, {0, 0, 0}));
  EXPECT_NEAR(body.basis.x_axis.length(), 1.0, 1e-9);
  EXPECT_NEAR(body.basis.y_axis.length(), 1.0, 1e-9);
  EXPECT_EQ(body.origin, (Vec3d{0, 3, 0})) << "the move reached the body";
}

TEST_F(GridMapWorld, TheLastErasedCellsOctantGoesAtTheTickAndItsMeshesAtTheDraw) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({-3, 0, 0}, 1);
  grid->set_cell_item({4, 0, 0}, 1);
  grid->render_3d(renderer);
  // Octants are built in key order, so handle 1 belongs to the octant of cell -3 and handle 2 to
  // that of cell 4. The checks on handle 1 below depend on this.
  ASSERT_EQ(renderer.created_meshes, (std::vector<int>{1, 2}));
  // No physics tick has run yet, so render_3d on its own also brings the dirty bodies up to date.
  ASSERT_EQ(world().body_count(), 2u);

  ASSERT_TRUE(grid->erase_cell({-3, 0, 0}));
  EXPECT_EQ(grid->cell_count(), 1u);
  EXPECT_EQ(grid->octants().size(), 2u) << "the empty octant stays until the next sync";
  grid->physics_process(1.0f / 60.0f);
  EXPECT_EQ(grid->octants().size(), 1u);
  EXPECT_EQ(world().body_count(), 1u);
  // The octant is gone by now, so its mesh handle has to live on in this list until a draw call
  // supplies a renderer. Without it the handle would be lost with the octant.
  EXPECT_EQ(grid->pending_releases(), (std::vector<uint32_t>{1}));
  EXPECT_TRUE(renderer.destroyed_meshes.empty()) << "no renderer in a physics tick";
  grid->render_3d(renderer);
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1}));
  EXPECT_TRUE(grid->pending_releases().empty());
}

TEST_F(GridMapWorld, ErasingAnUnsetCellLeavesTheDirtyFlags) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({0, 0, 0}, 1);
  grid->render_3d(renderer);
  const GridOctant3D& octant = grid->octants().at({0, 0, 0});
  // One render_3d clears both flags. The reference stays usable through the failed erases because
  // they leave the octant in place.
  ASSERT_EQ(octant.collision_dirty, 0);
  ASSERT_EQ(octant.meshes_dirty, 0);
  EXPECT_FALSE(grid->erase_cell({1, 0, 0}));   // same octant, unset
  EXPECT_FALSE(grid->erase_cell({50, 0, 0}));  // no such octant
  EXPECT_EQ(octant.collision_dirty, 0);
  EXPECT_EQ(octant.meshes_dirty, 0);
  // The recorder keeps adding to its lists, so the first draw is dropped here and the count below
  // belongs to the second render alone.
  renderer.mesh_draws_3d.clear();
  grid->render_3d(renderer);
  EXPECT_EQ(renderer.created_meshes.size(), 1u) << "nothing rebuilt";
  EXPECT_EQ(renderer.mesh_draws_3d.size(), 1u);
}

TEST_F(GridMapWorld, AFloorOfOneItemInOneOctantIsOneDraw) {
  auto lib = library({item(1, box_mesh()), item(2, box_mesh({1, 1, 1}, 2))});
  GridMap* grid = add_grid(lib);
  // The 64 cells fill x and z from 0 to 7, which is exactly one octant layer. They go into a
  // single mesh, as batches are split by octant, item and surface and not by cell.
  for (int x = 0; x < 8; ++x)
    for (int z = 0; z < 8; ++z) grid->set_cell_item({x, 0, z}, 1);
  grid->render_3d(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 1u);
  EXPECT_EQ(renderer.created_meshes.size(), 1u);
  EXPECT_EQ(renderer.mesh_draws_3d[0].key, 0u);

  // An edit rebuilds only its octant: one more item of two surfaces.
  grid->set_cell_item({20, 0, 0}, 2);
  renderer.mesh_draws_3d.clear();
  grid->render_3d(renderer);
  // One draw for the floor and two for the surfaces of item 2 in octant 2. Just those two meshes
  // are new, which brings the total created to 3, and the floor's mesh is kept.
  EXPECT_EQ(renderer.mesh_draws_3d.size(), 3u);
  EXPECT_EQ(renderer.created_meshes.size(), 3u);
  EXPECT_TRUE(renderer.destroyed_meshes.empty());
}

TEST_F(GridMapWorld, DrawsCarryTheItemsShadowUvScaleAndTheNodesLayers) {
  MeshLibrary3D::Item plain = item(1, box_mesh());
  MeshLibrary3D::Item tiled = item(2, box_mesh());
  tiled.cast_shadow = 0;
  tiled.material.uv_scale = {2.0f, 3.0f};
  tiled.material.albedo_color = {1, 0, 0, 1};
  GridMap* grid = add_grid(library({plain, tiled}));
  grid->render_layers = 6;
  grid->set_cell_item({0, 0, 0}, 1);
  grid->set_cell_item({1, 0, 0}, 2);
  grid->render_3d(renderer);
  ASSERT_EQ(renderer.mesh_draws_3d.size(), 2u);  // ascending item ids
  // Both cells lie in octant 0, so the two draws are split by item alone: a belongs to item 1 and
  // b to item 2.
  const auto& a = renderer.mesh_draws_3d[0];
  const auto& b = renderer.mesh_draws_3d[1];
  EXPECT_EQ(a.params.casts_shadows, 1);
  EXPECT_EQ(b.params.casts_shadows, 0);
  EXPECT_EQ(a.params.render_layers, 6u);
  // The item's uv_scale ends up on the diagonal of the UV transform, u in the first row and v in
  // the second. An item that sets none keeps 1.
  EXPECT_EQ(b.uv.row0[0], 2.0f);
  EXPECT_EQ(b.uv.row1[1], 3.0f);
  EXPECT_EQ(a.uv.row0[0], 1.0f);
  EXPECT_FALSE(a.params.albedo_color == b.params.albedo_color);
}

TEST_F(GridMapWorld, CellsOfMissingItemsDrawCollideAndHitNothing) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({0, 0, 0}, 7);
  grid->set_cell_item({1, 0, 0}, 8);
  grid->render_3d(renderer);
  EXPECT_TRUE(renderer.mesh_draws_3d.empty());
  EXPECT_TRUE(renderer.created_meshes.empty());
  // Checks the number of shapes and not the body id, so the test leaves open whether an octant
  // without shapes has a body.
  EXPECT_EQ(world().body_shape_count(body_of(*grid, {0, 0, 0})), 0);
  AABB box;
  EXPECT_FALSE(grid->get_world_aabb(nullptr, box));
  double t = -1;
  EXPECT_EQ(grid->intersect_ray({0.5, 5, 0.5}, {0, -1, 0}, t), Node3D::kRayMissed);
  EXPECT_EQ(grid->missing_item_ids(), (std::vector<int32_t>{7, 8}));
}

TEST_F(GridMapWorld, RaysAndBoundsFollowTheCellsAndTheNode) {
  GridMap bare;
  bare.set_cell_item({0, 0, 0}, 1);
  double t = -1;
  EXPECT_EQ(bare.intersect_ray({0.5, 5, 0.5}, {0, -1, 0}, t), Node3D::kRayMissed) << "no library: a miss, not 0";

  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_position({10, 0, 0});
  grid->set_cell_item({0, 0, 0}, 1);
  grid->set_cell_item({2, 1, 0}, 1);
  AABB box;
  ASSERT_TRUE(grid->get_world_aabb(nullptr, box));
  // The box is the union of the filled cells moved by the node: x runs from 10 to 13, and y up to
  // 2 because of the cell at height 1.
  EXPECT_EQ(box, (AABB{{10, 0, 0}, {3, 2, 1}}));
  ASSERT_EQ(grid->intersect_ray({12.5, 5, 0.5}, {0, -2, 0}, t), Node3D::kRayHit);
  // The ray starts at y 5 and meets the grown top at 2.001, a distance of 2.999. The direction has
  // length 2 and is not normalised, so t is 1.4995.
  EXPECT_NEAR(t, (5.0 - 2.0 - 0.001) / 2.0, 1e-6) << "t in units of the direction, boxes grown by 0.001";
  // At x 11.5 the ray goes through the overall bounds but down the empty column between the cells,
  // so a hit on the bounds alone is not enough.
  EXPECT_EQ(grid->intersect_ray({11.5, 5, 0.5}, {0, -1, 0}, t), Node3D::kRayMissed);
  // An edit forgets the cached bounds.
  grid->erase_cell({2, 1, 0});
  ASSERT_TRUE(grid->get_world_aabb(nullptr, box));
  EXPECT_EQ(box, (AABB{{10, 0, 0}, {1, 1, 1}}));
}

TEST_F(GridMapWorld, PhysicsDebugDrawsTheOctantWireframesInOneCall) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({0, 0, 0}, 1);
  // Cell z 9 is in a second octant, so the single line draw checked below has to gather the edges
  // of more than one octant.
  grid->set_cell_item({0, 0, 9}, 1);
  grid->render_3d(renderer);
  EXPECT_TRUE(renderer.line_draws_3d.empty());
  tree.set_physics_debug_draw(true);
  grid->render_3d(renderer);
  ASSERT_EQ(renderer.line_draws_3d.size(), 1u);
  EXPECT_EQ(renderer.line_draws_3d[0].count, 24);  // two boxes of 12 edges
  EXPECT_EQ(renderer.line_draws_3d[0].color, (Color{0.0f, 0.6f, 0.7f, 1.0f}));
  EXPECT_EQ(renderer.line_draws_3d[0].depth_tested, 0);
}

TEST_F(GridMapWorld, ARefusedMeshIsNotDrawnUntilTheOctantIsRebuilt) {
  GridMap* grid = add_grid(library({item(1, box_mesh())}));
  grid->set_cell_item({0, 0, 0}, 1);
  renderer.refuse_meshes = true;
  grid->render_3d(renderer);
  EXPECT_TRUE(renderer.mesh_draws_3d.empty());
  renderer.refuse_meshes = false;
  // The failed attempt still counts as a build, so an upload that was refused is not tried again
  // on each frame. The edit below marks the octant dirty, and that is what brings the mesh back.
  grid->render_3d(renderer);
  EXPECT_TRUE(renderer.mesh_draws_3d.empty());
  grid->set_cell_item({1, 0, 0}, 1);
  grid->render_3d(renderer);
  EXPECT_EQ(renderer.mesh_draws_3d.size(), 1u);
}

TEST_F(GridMapWorld, LeavingTheTreeReleasesEverythingAndReentryRebuilds) {
  auto lib = library({item(1, box_mesh())});
  GridMap* grid = add_grid(lib);
  grid->set_cell_item({0, 0, 0}, 1);
  grid->render_3d(renderer);
  ASSERT_EQ(world().body_count(), 1u);
  // Keeping the returned pointer keeps the node alive outside the tree, so its state can be
  // checked and the same grid added again.
  std::unique_ptr<Node> out = tree.root()->remove_child(grid);
  EXPECT_EQ(world().body_count(), 0u);
  // Leaving the tree destroys the mesh without waiting for another render_3d, unlike an erased
  // cell, whose handle is queued.
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1}));
  const GridOctant3D& octant = grid->octants().at({0, 0, 0});
  EXPECT_EQ(octant.body, 0u);
  // The cells and the octant survive; only what was built from them is gone. Both flags are raised
  // again, as otherwise a grid that comes back would have neither body nor mesh.
  EXPECT_EQ(octant.collision_dirty, 1);
  EXPECT_EQ(octant.meshes_dirty, 1);
  // Outside a tree the body waits.
  grid->physics_process(1.0f / 60.0f);
  EXPECT_EQ(octant.collision_dirty, 1);

  tree.root()->add_child(std::move(out));
  EXPECT_EQ(world().body_count(), 1u) << "entering builds the dirty bodies";
  grid->render_3d(renderer);
  EXPECT_EQ(renderer.created_meshes, (std::vector<int>{1, 2}));
  tree.root()->remove_child(grid);  // destroyed here, after leaving
  // The list must match exactly, so the destructor that runs after leaving may not release handle
  // 2 a second time.
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace game

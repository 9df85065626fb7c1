// The world streaming runtime on a real scene tree with a fake cell source
// and a clock the test drives: start and its findings, the settle, the
// validate check, the per-frame plan with its budget, hysteresis, collision
// gate and guard, and one cell's life under its layer node.
#include "world/world_streaming.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "world/terrain_3d.h"
#include "world_streaming_test_support.h"

namespace game {
namespace {

using nlohmann::json;
using world_test::cell_block;
using world_test::FakeCellSource;
using world_test::manifest_from;

// Starts worlds over an in-memory cell source, moves the focus node and compares which cells and
// terrain regions came in, left or were refused. make_world leaves a world unstarted, while
// started_world also runs start, whose settle brings in what the ranges cover. After that a test
// either runs frame, which works within the budget, or calls request_cell, attach_cell and
// drop_cell itself to follow a single cell. Worlds made in one test share the tree, the clock and
// source_, whose loads and events pile up until they are cleared.
std::vector<std::string> child_names(const Node* node) {
  std::vector<std::string> names;
  if (node)
    for (const auto& c : node->children()) names.push_back(c->name());
  return names;
}

// Keeps the order of the report, so one comparison also catches an extra finding.
std::vector<std::string> codes(const std::vector<WorldDiag>& diags) {
  std::vector<std::string> out;
  for (const WorldDiag& d : diags) out.push_back(d.code);
  return out;
}

class WorldStreamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_terrain_hooks();
    // The tree owns the node and hero_ merely points at it. A test that removes Hero has to set
    // the pointer again before it calls move_hero.
    hero_ = static_cast<Node3D*>(tree_.root()->add_child(std::make_unique<Node3D>("Hero")));
  }

  // Builds without starting, for tests that expect the start to fail or look at the time before
  // it.
  std::unique_ptr<WorldStreaming> make_world(const json& document, double budget_ms = 1000.0) {
    auto world = std::make_unique<WorldStreaming>(manifest_from(document), source_, tree_, budget_ms);
    // Time passes by reading the clock: each read adds step_. With the default step of 0 it stands
    // still and no budget runs out.
    world->now_ms = [this] { return clock_ += step_; };
    return world;
  }

  // A started world; the test fails when the start reported anything.
  std::unique_ptr<WorldStreaming> started_world(const json& document, double budget_ms = 1000.0) {
    auto world = make_world(document, budget_ms);
    std::vector<WorldDiag> diags;
    // The first finding goes into the failure text, and the list is checked first since a start
    // could fail without one.
    EXPECT_TRUE(world->start(diags)) << (diags.empty() ? "" : diags[0].code + ": " + diags[0].message);
    return world;
  }

  // Looks the path up anew on each call, and also takes a longer one such as "collision/1_0" to
  // reach a cell's root.
  Node* layer_node(const char* layer) { return tree_.root()->get_node(std::string("WorldCells/") + layer); }

  // Another world may start in the same tree once the first one's
  // container no longer carries the name.
  void retire_container() { find_child_named(tree_.root(), "WorldCells")->set_name("RetiredCells"); }

  // Height stays 0; the distances worked out in these tests lie in the x/z plane.
  void move_hero(double x, double z) { hero_->set_position({x, 0.0, z}); }

  // A Terrain3D of 4 m regions whose regions (0..n-1, 0..n-1) read from memory.
  Terrain3D* add_terrain(const std::string& name, int n, std::vector<TerrainRegionCoord3D> unreadable = {}) {
    auto t = std::make_unique<Terrain3D>(name);
    // Marks the terrain as one that is read region by region; a terrain with a heightmap instead
    // is refused for streaming.
    t->data_directory = "terrain/" + name;
    Terrain3D* node = static_cast<Terrain3D*>(tree_.root()->add_child(std::move(t)));
    auto reader = std::make_unique<TerrainMemoryReader3D>();
    std::vector<TerrainRegionCoord3D> coords;
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        coords.push_back({x, z});
        // An unreadable region is still listed in coords but absent from the reader, so asking for
        // it ends in terrain.region.missing.
        if (std::find(unreadable.begin(), unreadable.end(), coords.back()) != unreadable.end()) continue;
        // Four steps a side need 5 * 5 = 25 heights.
        reader->add(make_terrain_region({x, z}, 4, std::vector<float>(25, 1.0f), {}));
      }
    int64_t lo[2] = {0, 0};
    // With n = 3 the terrain covers 0 to 12 on both axes.
    int64_t hi[2] = {4 * n, 4 * n};
    node->set_data(4, nullptr, lo, hi, std::move(reader), coords, false);
    return node;
  }

  // The source outlives the tree: cell roots write into it as they leave.
  FakeCellSource source_;
  SceneTree tree_;
  Node3D* hero_ = nullptr;
  double clock_ = 0.0;
  // Added on each clock read. A step of 10 against a budget of 2 ms makes the first operation of a
  // frame use up the time.
  double step_ = 0.0;
};

// ---- start, settle, validate ------------------------------------------------------

TEST_F(WorldStreamingTest, TwoDimensionalWorldIsRefusedAloneBeforeAnyOtherCheck) {
  // The missing file and the focus "Nobody" are planted: if the dimension were not checked first
  // and alone, their findings would show up beside it.
  source_.missing.insert("worlds/field/collision/0_0.json");
  auto world = make_world({{"format", 1}, {"dimension", "2d"}, {"focus", "Nobody"},
                           {"layers", {{"collision", {{"cells", {{0, 0}}}}}}}});
  std::vector<WorldDiag> diags;
  EXPECT_FALSE(world->start(diags));
  EXPECT_EQ(codes(diags), std::vector<std::string>{"world.dimension.unsupported"});
  EXPECT_EQ(diags[0].key, "dimension");
  // A refused start leaves no container behind.
  EXPECT_EQ(find_child_named(tree_.root(), "WorldCells"), nullptr);
}

TEST_F(WorldStreamingTest, StartReportsEveryFindingAndListsAtMostFourMissingCells) {
  struct Case {
    int missing;
    std::string ending;
  };
  // Five missing files show four names and the total; four fit completely and get no total.
  for (const Case& c : {Case{5, "worlds/field/collision/3_0.json, ... (5 in all)"},
                        Case{4, "worlds/field/collision/3_0.json"}}) {
    SCOPED_TRACE(c.missing);
    source_.missing.clear();
    for (int x = 0; x < c.missing; ++x) source_.missing.insert("worlds/field/collision/" + std::to_string(x) + "_0.json");
    // Hero stands directly under the root, so the path "Rig/Hero" finds nothing. The missing files
    // must still be reported after that.
    auto world = make_world({{"format", 1}, {"focus", "Rig/Hero"},
                             {"layers", {{"collision", {{"cells", cell_block(0, 5, 0, 0)}}}}}});
    std::vector<WorldDiag> diags;
    EXPECT_FALSE(world->start(diags));
    ASSERT_EQ(codes(diags), (std::vector<std::string>{"world.focus.missing", "world.cell.missing"}));
    EXPECT_EQ(diags[1].key, "layers.collision.cells");
    const std::string& m = diags[1].message;
    EXPECT_EQ(m.rfind("listed cells have no file: worlds/field/collision/0_0.json, ", 0), 0u) << m;
    EXPECT_EQ(m.substr(m.size() - c.ending.size()), c.ending) << m;
    // Of five missing cells this is the one that is cut off; of four it is not missing at all.
    EXPECT_EQ(m.find("4_0"), std::string::npos) << m;
    EXPECT_EQ(find_child_named(tree_.root(), "WorldCells"), nullptr);
  }
}

TEST_F(WorldStreamingTest, TopLevelWorldCellsNodeIsRefusedButADeeperOneIsNot) {
  const json doc = {{"format", 1}, {"focus", "Hero"}, {"layers", {{"collision", {{"cells", json::array()}}}}}};
  // A node of that name below Hero does not collide, because the container goes directly under the
  // root.
  hero_->add_child(std::make_unique<Node3D>("WorldCells"));
  auto deeper = started_world(doc);
  EXPECT_NE(find_child_named(tree_.root(), "WorldCells"), nullptr);

  // The first world's container now holds the name at the top level, so a second start in the same
  // tree is refused.
  auto again = make_world(doc);
  std::vector<WorldDiag> diags;
  EXPECT_FALSE(again->start(diags));
  EXPECT_EQ(codes(diags), std::vector<std::string>{"world.container.name_taken"});
  EXPECT_EQ(diags[0].key, "");
}

TEST_F(WorldStreamingTest, TerrainEntriesMustNameStreamableTerrains) {
  tree_.root()->add_child(std::make_unique<Node3D>("Rock"));
  auto* inline_terrain = static_cast<Terrain3D*>(tree_.root()->add_child(std::make_unique<Terrain3D>("Pond")));
  inline_terrain->heightmap = "pond.png";
  auto world = make_world({{"format", 1}, {"focus", "Hero"},
                           {"layers", {{"collision", {{"cells", json::array()}}}}},
                           {"terrain", {{{"node", "Rock"}}, {{"node", "Pond"}}, {{"node", "Gone"}}}}});
  std::vector<WorldDiag> diags;
  EXPECT_FALSE(world->start(diags));
  // The findings follow the order of the manifest's entries, and the first bad entry does not stop
  // the check of the others.
  ASSERT_EQ(codes(diags), (std::vector<std::string>{"world.terrain.not_terrain", "world.terrain.inline",
                                                    "world.terrain.node_missing"}));
  EXPECT_EQ(diags[0].key, "terrain[0].node");
  EXPECT_EQ(diags[0].message, "'Rock' is not a Terrain3D");
  EXPECT_EQ(diags[2].key, "terrain[2].node");
}

TEST_F(WorldStreamingTest, TerrainsTheWorldDoesNotStreamAreReadWholeAtStart) {
  Terrain3D* streamed = add_terrain("Field", 3);
  Terrain3D* other = add_terrain("Island", 3);
  move_hero(2.0, 2.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"collision", {{"cells", json::array()}}}}},
                              {"terrain", {{{"node", "Field"}, {"range", 3.0}, {"range_margin", 0.0}}}}});
  // Island is not in the manifest, so its 3 * 3 regions are in after the start, wherever the focus
  // stands.
  EXPECT_EQ(other->heights().regions.size(), 9u);
  // Only the region under the focus and those nearer than 3 m are in: the
  // two neighbours 2 m away and the diagonal one 2.83 m away.
  EXPECT_EQ(streamed->heights().regions.size(), 4u);
  EXPECT_TRUE(world->terrain[0].pending.empty());
}

TEST_F(WorldStreamingTest, LayerNodesAreCreatedForPresentLayersInLayerOrder) {
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"hlod", {{"cells", json::array()}}}, {"collision", {{"cells", json::array()}}}}}});
  Node* cells = find_child_named(tree_.root(), "WorldCells");
  ASSERT_NE(cells, nullptr);
  // The container is added behind the nodes the scene already has.
  EXPECT_EQ(tree_.root()->children().back().get(), cells);
  EXPECT_EQ(child_names(cells), (std::vector<std::string>{"collision", "hlod"}));
  // The manifest has no visual layer, so its slot keeps the id 0 instead of naming a node.
  EXPECT_EQ(world->layer_containers[1], 0u);
  EXPECT_EQ(world->layer_containers[2], layer_node("hlod")->node_id());
}

TEST_F(WorldStreamingTest, SettleGivesUpAfterSixtyFourRoundsWhenTheFocusKeepsJumping) {
  // Loads stay unfinished until the source is pumped, which gives on_pump a chance to move the
  // focus in each round.
  source_.ready_at_start = false;
  double x = 32.0;
  // Every pump finishes the loads and then moves the focus a kilometre on.
  source_.on_pump = [&] { move_hero(x += 1000.0, 32.0); };
  // The row of cells has to outlast the jumps: 64 rounds of 1000 m end at x = 64032, which is cell
  // 1000 of the 1101 listed. Otherwise the focus would run out of cells and the world could settle
  // after all.
  auto world = make_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                           {"layers", {{"collision", {{"range", 100}, {"cells", cell_block(0, 1100, 0, 0)}}}}}});
  move_hero(x, 32.0);
  std::vector<WorldDiag> diags;
  EXPECT_FALSE(world->start(diags));
  ASSERT_EQ(codes(diags), std::vector<std::string>{"world.settle.timeout"});
  EXPECT_NE(diags[0].message.find("the streaming did not settle in 64 rounds (the focus keeps moving?)"),
            std::string::npos);
}

TEST_F(WorldStreamingTest, SettleEndsAtOnceWithoutAFocusAndBeforeStart) {
  auto world = make_world({{"format", 1}, {"layers", {{"collision", {{"cells", {{0, 0}}}}}}}});
  std::string message;
  // A settle before the start returns false with a reason instead of waiting out its time.
  EXPECT_FALSE(world->settle(1000.0, message));
  EXPECT_EQ(message, "the world has not started");
  std::vector<WorldDiag> diags;
  EXPECT_FALSE(world->start(diags));  // no focus and no camera
  EXPECT_EQ(codes(diags), std::vector<std::string>{"world.focus.none"});
}

TEST_F(WorldStreamingTest, FrameDoesNothingBeforeStartOrAfterAFailedStart) {
  const json doc = {{"format", 1}, {"focus", "Hero"}, {"layers", {{"collision", {{"cells", {{0, 0}}}}}}}};
  auto world = make_world(doc);
  world->frame();
  EXPECT_TRUE(source_.loads.empty());
  // Makes the start fail, so that the frames after it meet a world that was tried and refused.
  source_.missing.insert("worlds/field/collision/0_0.json");
  std::vector<WorldDiag> diags;
  EXPECT_FALSE(world->start(diags));
  world->frame();
  world->frame();
  EXPECT_TRUE(source_.loads.empty());
  EXPECT_TRUE(world->cells[0].empty());
}

TEST_F(WorldStreamingTest, ValidateReportsAnUnbuildableVisualCellAlsoWhenTheSettleTriedIt) {
  testkit::LogCapture log;
  source_.unbuildable.insert("worlds/field/visual/1_0.json");
  // One cell that does not build leaves the start successful: the failure is logged and kept in
  // the cell's state, not returned as a finding.
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"visual", {{"cells", {{0, 0}, {1, 0}, {2, 0}}}}}}}});
  EXPECT_EQ(log.count("world.cell.load_failed"), 1);  // the settle's line
  EXPECT_EQ(world->cells[1].at(cell_key({1, 0})).state, kWorldCellFailed);
  // Forgets the builds of the settle, so the list below holds those of validate_cells alone.
  source_.built.clear();
  std::vector<WorldDiag> diags;
  // The failed cell is tried again here. Trusting the state the settle left would hide the problem
  // from the report.
  EXPECT_FALSE(world->validate_cells(diags));
  ASSERT_EQ(codes(diags), std::vector<std::string>{"world.cell.load_failed"});
  EXPECT_EQ(diags[0].key, "layers.visual.cells");
  EXPECT_EQ(diags[0].message, "'worlds/field/visual/1_0.json' did not build (see the errors above)");
  // Attached cells are not built a second time.
  EXPECT_EQ(source_.built, std::vector<std::string>{"worlds/field/visual/1_0.json"});
}

// ---- the frame update -------------------------------------------------------------

TEST_F(WorldStreamingTest, EveryFrameDoesExactlyOneBudgetedOperationWhenEachOverruns) {
  move_hero(32.0, 32.0);  // in cell (0, 0), which has no file; guard 0
  // Guard 0 keeps the guard from bringing cells in outside the budget, which would spoil the count
  // of one operation a frame.
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64}, {"guard", 0},
                              {"layers", {{"collision", {{"range", 300}, {"cells", {{1, 0}, {2, 0}, {3, 0}}}}}}}},
                             2.0);
  // The settle had no budget: everything is in.
  EXPECT_EQ(child_names(layer_node("collision")).size(), 3u);
  // Beyond the range of 300 plus the margin of 16, so the three cells have to go.
  move_hero(-2000.0, 32.0);
  step_ = 10.0;  // every clock read is 10 ms later
  std::vector<size_t> attached;
  for (int i = 0; i < 3; ++i) {
    world->frame();
    attached.push_back(layer_node("collision")->child_count());
  }
  // One removal a frame, although a single clock step already exceeds the 2 ms. Without that
  // guaranteed operation a slow machine would make no progress.
  EXPECT_EQ(attached, (std::vector<size_t>{2, 1, 0}));
  move_hero(32.0, 32.0);
  std::vector<std::string> steps;
  for (int i = 0; i < 6; ++i) {
    world->frame();
    // The settle made three loads of its own, so they are taken off. "3/1" reads as three requests
    // since then and one cell attached.
    steps.push_back(std::to_string(source_.loads.size() - 3) + "/" + std::to_string(layer_node("collision")->child_count()));
  }
  // Three requests, then three attaches, one a frame.
  EXPECT_EQ(steps, (std::vector<std::string>{"1/0", "2/0", "3/0", "3/1", "3/2", "3/3"}));
}

TEST_F(WorldStreamingTest, CollisionAttachesBeforeVisualAndAVisualCellWaitsForItsCollisionCell) {
  // Far from the cells, so the start brings in nothing and the frames below do the work.
  move_hero(-5000.0, 32.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                              {"layers", {{"collision", {{"range", 100}, {"cells", {{0, 0}, {3, 0}}}}},
                                          {"visual", {{"range", 150}, {"cells", {{0, 0}, {3, 0}}}}}}}});
  // Both ready in one frame: layer order.
  move_hero(32.0, 32.0);
  world->frame();
  EXPECT_EQ(source_.events, (std::vector<std::string>{"+collision/0_0", "+visual/0_0"}));

  // Within the collision range of cell (3, 0) its visual cell, ready first,
  // waits for the collision cell.
  source_.events.clear();
  source_.ready_at_start = false;
  // Cell (0, 0) ends 96 m behind the focus and stays, so the only events to expect come from cell
  // (3, 0).
  move_hero(160.0, 32.0);  // 32 m from cell (3, 0)
  world->frame();
  // Two loads from the cells at 0 and two new ones, collision before visual: indexes 2 and 3
  // belong to cell (3, 0).
  ASSERT_EQ(source_.loads.size(), 4u);
  source_.loads[3]->ready = true;  // the visual load of (3, 0)
  ASSERT_EQ(source_.loads[3]->path, "worlds/field/visual/3_0.json");
  world->frame();
  // The visual cell is ready but held back, so nobody sees ground that cannot be stood on yet.
  EXPECT_TRUE(source_.events.empty());
  source_.loads[2]->ready = true;
  world->frame();
  // The visual cell follows in the same frame as the collision cell it waited for, with no extra
  // frame between them.
  EXPECT_EQ(source_.events, (std::vector<std::string>{"+collision/3_0", "+visual/3_0"}));
}

TEST_F(WorldStreamingTest, AVisualCellAtOrBeyondTheCollisionRangeDoesNotWait) {
  move_hero(-5000.0, 32.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                              {"layers", {{"collision", {{"range", 100}, {"cells", {{0, 0}}}}},
                                          {"visual", {{"range", 300}, {"cells", {{0, 0}}}}}}}});
  move_hero(-150.0, 32.0);  // 150 m from cell (0, 0)
  world->frame();
  EXPECT_EQ(source_.events, std::vector<std::string>{"+visual/0_0"});
  // At 150 m the collision cell is outside its range of 100 and is not even requested. A visual
  // cell waiting for it would not appear.
  EXPECT_TRUE(world->cells[0].empty());
}

TEST_F(WorldStreamingTest, ACellReadInsideTheRangeStaysUntilTheMarginAndTheSettleIsStrict) {
  // Cell (0, 0) covers x in [0, 64]: a focus at 64 + d is d metres away.
  move_hero(64.0 + 250.0, 32.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64}, {"guard", 0},
                              {"layers", {{"visual", {{"range", 256}, {"range_margin", 32}, {"cells", {{0, 0}}}}}}}});
  ASSERT_EQ(child_names(layer_node("visual")), std::vector<std::string>{"0_0"});
  struct Step {
    double distance;
    size_t kept;
  };
  // The cell comes in below 256 m but leaves only beyond 256 + 32 = 288, so 288 itself still keeps
  // it. The gap stops a focus pacing along the border from loading and dropping it in turn.
  for (const Step& s : {Step{280.0, 1}, Step{288.0, 1}, Step{289.0, 0}}) {
    move_hero(64.0 + s.distance, 32.0);
    world->frame();
    EXPECT_EQ(layer_node("visual")->child_count(), s.kept) << s.distance;
  }
  move_hero(64.0 + 250.0, 32.0);
  world->frame();
  // 260 m lies between the range and the end of the margin: frame keeps a cell there that it would
  // not bring in.
  move_hero(64.0 + 260.0, 32.0);
  world->frame();
  EXPECT_EQ(layer_node("visual")->child_count(), 1u);
  std::string message;
  // The settle ignores the margin, so its outcome depends on where the focus is and not on how it
  // got there.
  EXPECT_TRUE(world->settle(1000.0, message)) << message;
  EXPECT_EQ(layer_node("visual")->child_count(), 0u);
}

TEST_F(WorldStreamingTest, EqualRequestsGoInKeyOrder) {
  move_hero(-5000.0, 0.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                              {"layers", {{"collision", {{"range", 10}, {"cells", {{1, 1}, {1, 0}, {0, 1}, {0, 0}}}}},
                                          {"hlod", {{"cells", {{-1, 4}}}}}}}});
  // The hlod layer has no range and was read whole by the start, so its load is taken out of the
  // comparison.
  source_.loads.clear();
  // The distance is 0 to all four cells, which leaves the key, x before z, to decide.
  move_hero(64.0, 64.0);  // the corner all four share
  world->frame();
  EXPECT_EQ(source_.requested_paths(),
            (std::vector<std::string>{"worlds/field/collision/0_0.json", "worlds/field/collision/0_1.json",
                                      "worlds/field/collision/1_0.json", "worlds/field/collision/1_1.json"}));
}

TEST_F(WorldStreamingTest, RemovalsGoFarthestFirstAcrossLayers) {
  move_hero(0.0, 32.0);
  // Margins of 0 make the cells of both layers due for removal in the same frame.
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                              {"layers", {{"collision", {{"range", 200}, {"range_margin", 0}, {"cells", {{0, 0}, {2, 0}}}}},
                                          {"visual", {{"range", 300}, {"range_margin", 0}, {"cells", {{1, 0}, {3, 0}}}}}}}});
  source_.events.clear();
  move_hero(-1000.0, 32.0);
  world->frame();
  // From x = -1000 the cells 3, 2, 1 and 0 are 1192, 1128, 1064 and 1000 m away. The distance
  // decides and the layer does not, so visual and collision alternate.
  EXPECT_EQ(source_.events, (std::vector<std::string>{"-visual/3_0", "-collision/2_0", "-visual/1_0", "-collision/0_0"}));
}

TEST_F(WorldStreamingTest, ALostFocusIsReportedOncePerLossAndTheWorldHoldsWhatItHas) {
  testkit::LogCapture log;
  move_hero(32.0, 32.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                              {"layers", {{"collision", {{"range", 100}, {"cells", cell_block(0, 6, 0, 0)}}}}}});
  const size_t attached = layer_node("collision")->child_count();
  const size_t loads = source_.loads.size();
  // Resetting the returned pointer frees the node, so hero_ must not be used until a new Hero is
  // added below.
  tree_.root()->remove_child(hero_).reset();
  for (int i = 0; i < 5; ++i) world->frame();
  EXPECT_EQ(log.count("world.focus.lost"), 1);
  EXPECT_TRUE(log.contains("the world's focus (Hero) is gone"));
  // Without a focus the distances are unknown, so nothing is dropped and nothing is requested.
  EXPECT_EQ(layer_node("collision")->child_count(), attached);
  EXPECT_EQ(source_.loads.size(), loads);

  // A new node under the same path is found as the focus again.
  hero_ = static_cast<Node3D*>(tree_.root()->add_child(std::make_unique<Node3D>("Hero")));
  move_hero(6 * 64.0 + 32.0, 32.0);
  world->frame();
  EXPECT_GT(source_.loads.size(), loads);  // found again: streaming goes on
  tree_.root()->remove_child(hero_).reset();
  world->frame();
  world->frame();
  // Finding the focus again rearms the report, so the second loss gets one line of its own, though
  // two frames pass.
  EXPECT_EQ(log.count("world.focus.lost"), 2);
}

TEST_F(WorldStreamingTest, AFarJumpHasTheGuardsCollisionCellsInBeforeTheFrameEnds) {
  move_hero(32.0, 32.0);
  nlohmann::json cells = cell_block(-2, 2, -2, 2);
  for (const auto& c : cell_block(155, 165, -3, 3)) cells.push_back(c);
  auto world = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 64},
                              {"layers", {{"collision", {{"range", 256}, {"cells", cells}}}}}},
                             2.0);
  // The far cells are not ready when requested, so the frame itself has to wait for those within
  // the guard.
  source_.ready_at_start = false;
  step_ = 10.0;
  // 8 m from the corner of cells (159..160, -1..0): all four lie within 16 m.
  move_hero(10240.0 + 8.0, 8.0);
  // The focus is inside cell (160, 0), 8 m from its two side neighbours and sqrt(128) = 11.3 m
  // from the diagonal one, all within the default guard of 16 m.
  world->frame();
  std::vector<std::string> names;
  for (const std::string& name : child_names(layer_node("collision")))
    if (name.rfind("15", 0) == 0 || name.rfind("16", 0) == 0) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"159_-1", "159_0", "160_-1", "160_0"}));
  // The budget let one operation through; the old cells leave in later frames.
  EXPECT_EQ(child_names(layer_node("collision")).size(), 25u + 4u);
}

TEST_F(WorldStreamingTest, AStreamWithoutARangeRequestsEveryRegionAtOnceAndDropsNone) {
  Terrain3D* field = add_terrain("Field", 3);
  move_hero(2.0, 2.0);
  // Neither the terrain nor a layer has a range, so there is none to inherit.
  auto world = make_world({{"format", 1}, {"focus", "Hero"},
                           {"layers", {{"collision", {{"cells", json::array()}}}}},
                           {"terrain", {{{"node", "Field"}}}}});
  std::vector<WorldDiag> diags;
  ASSERT_TRUE(world->start(diags));
  ASSERT_FALSE(world->terrain[0].has_range);
  EXPECT_EQ(field->heights().regions.size(), 9u);
  move_hero(100000.0, 100000.0);
  for (int i = 0; i < 3; ++i) world->frame();
  EXPECT_EQ(field->heights().regions.size(), 9u);
  // Even from 100 km away there is nothing to drop or to read.
  EXPECT_TRUE(world->plan(100000.0, 100000.0, true).empty());
}

TEST_F(WorldStreamingTest, TerrainRegionsFollowTheFocusWithTheirStreamsRange) {
  Terrain3D* field = add_terrain("Field", 8);  // 32 m square, 4 m regions
  move_hero(2.0, 2.0);
  // Region (1, 1) starts at (4, 4), 2.83 m from the focus, and is in; regions more than 6 + 2 = 8
  // m away are dropped later.
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"collision", {{"cells", json::array()}}}}},
                              {"terrain", {{{"node", "Field"}, {"range", 6.0}, {"range_margin", 2.0}}}}});
  auto resident = [&](int x, int z) { return field->heights().find_region({x, z}) != nullptr; };
  EXPECT_TRUE(resident(0, 0));
  EXPECT_TRUE(resident(1, 1));
  EXPECT_FALSE(resident(2, 0));  // 6 m away: not < range
  // Inside the last region, (7, 7), which covers 28 to 32. Region (0, 0) ends 26 m short of it on
  // each axis.
  move_hero(30.0, 30.0);
  world->frame();
  EXPECT_FALSE(resident(0, 0));
  EXPECT_TRUE(resident(7, 7));
  EXPECT_TRUE(world->terrain[0].pending.empty());
}

TEST_F(WorldStreamingTest, ARegionReadErrorFailsTheStartInRangeAndIsLoggedOnceLater) {
  const json doc = {{"format", 1}, {"focus", "Hero"},
                    {"layers", {{"collision", {{"cells", json::array()}}}}},
                    {"terrain", {{{"node", "Field"}, {"range", 3.0}, {"range_margin", 0.0}}}}};
  {
    // Met by the settle: the start fails naming the terrain.
    add_terrain("Field", 3, {{2, 2}});
    // Inside region (2, 2), which covers 8 to 12 and is the unreadable one, so the settle has to
    // ask for it.
    move_hero(10.0, 10.0);
    auto world = make_world(doc);
    std::vector<WorldDiag> diags;
    EXPECT_FALSE(world->start(diags));
    ASSERT_EQ(codes(diags), std::vector<std::string>{"terrain.region.missing"});
    EXPECT_EQ(diags[0].key, "data_directory");
    EXPECT_EQ(diags[0].message.rfind("'Field': ", 0), 0u) << diags[0].message;
  }
  // Terrain and container are freed, so the second world finds one Field and the container's name
  // unused.
  tree_.root()->remove_child(tree_.root()->get_node("Field")).reset();
  tree_.root()->remove_child(tree_.root()->get_node("WorldCells")).reset();
  Terrain3D* field = add_terrain("Field", 3, {{2, 2}});
  // Region (2, 2) starts 8.49 m away, outside the range of 3, so this start does not touch it and
  // succeeds.
  move_hero(2.0, 2.0);
  auto world = started_world(doc);
  testkit::LogCapture log;
  move_hero(10.0, 10.0);
  for (int i = 0; i < 4; ++i) world->frame();
  // Four frames in range of the bad region, one line: the failure is remembered.
  EXPECT_EQ(log.count("\"code\":\"terrain.region.missing\""), 1);
  EXPECT_TRUE(log.contains("\"node\":\"Field\""));
  EXPECT_TRUE(field->region_failed({2, 2}));
  EXPECT_TRUE(world->terrain[0].pending.empty());
  // A failed region is left out of the plan, or it would be requested and logged again in each
  // frame.
  for (const WorldStreamOp& op : world->plan(10.0, 10.0, false)) EXPECT_NE(op.key, region_key(2, 2));
}

TEST_F(WorldStreamingTest, HugeRangesOverSmallCellsWalkTheListedCellsWithTheSamePlan) {
  // Both worlds list the 9 x 9 block around the origin. With range 4 the
  // square around the focus holds 11 x 11 cells: the first world lists 81
  // (fewer: it walks its list), the second 40 more far away (121: it walks
  // the square). Their plans must be the same.
  const json near = cell_block(-4, 4, -4, 4);
  json padded = near;
  for (const auto& c : cell_block(1000, 1039, 0, 0)) padded.push_back(c);
  // Out of range of both blocks, so the starts read nothing and the plans below have requests to
  // compare.
  move_hero(-50000.0, 0.0);
  auto walks_list = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 1}, {"guard", 0},
                                   {"layers", {{"visual", {{"range", 4.6}, {"cells", near}}}}}});
  // Frees the container's name for the next world; the starts would be refused otherwise.
  retire_container();
  auto walks_square = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 1}, {"guard", 0},
                                     {"layers", {{"visual", {{"range", 4.6}, {"cells", padded}}}}}});
  retire_container();
  // At half-metre points the square spans 11 cells a side.
  for (const auto& [x, z] : std::vector<std::pair<double, double>>{{0.5, 0.5}, {-0.5, 1.5}, {2.5, -1.5}}) {
    // From 0.5 a range of 4.6 reaches from -4.1 to 5.1, which touches the cells -5 to 5, 11 a
    // side.
    auto a = walks_list->plan(x, z, false);
    auto b = walks_square->plan(x, z, false);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
      // Compared by position, so both ways of walking must agree on the order and not just on the
      // set.
      EXPECT_EQ(a[i].key, b[i].key) << i;
      EXPECT_EQ(a[i].distance, b[i].distance) << i;
    }
  }
  // A million metres over one-metre cells plans at once from the list.
  auto huge = started_world({{"format", 1}, {"focus", "Hero"}, {"cell_size", 1}, {"guard", 0},
                             {"layers", {{"visual", {{"range", 1000000}, {"cells", {{3, 0}, {0, 2}, {-1, 0}}}}}}}});
  const auto ops = huge->plan(0.5, 0.5, false);
  std::vector<uint64_t> keys;
  for (const auto& op : ops) keys.push_back(op.key);
  EXPECT_TRUE(ops.empty());  // the settle read all three
  // A dropped cell is forgotten, so the next plan asks for it again.
  huge->drop_cell(1, cell_key({3, 0}));
  huge->drop_cell(1, cell_key({0, 2}));
  huge->drop_cell(1, cell_key({-1, 0}));
  keys.clear();
  for (const auto& op : huge->plan(0.5, 0.5, false)) keys.push_back(op.key);
  // (z, x) order: (-1, 0), (3, 0), (0, 2).
  EXPECT_EQ(keys, (std::vector<uint64_t>{cell_key({-1, 0}), cell_key({3, 0}), cell_key({0, 2})}));
}

// ---- one cell's life ---------------------------------------------------------------

TEST_F(WorldStreamingTest, CellsStandInKeyOrderUnderTheirLayerNamedByTheirIndex) {
  move_hero(-50000.0, 0.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"collision", {{"range", 10}, {"cells", {{2, 0}, {0, 0}, {1, 0}, {-3, 5}}}}}}}});
  for (WorldCell c : {WorldCell{2, 0}, WorldCell{0, 0}, WorldCell{1, 0}, WorldCell{-3, 5}}) {
    // Driven by hand in the listed order, since the focus is too far away for the start to have
    // read them.
    world->request_cell(0, c, 1.0);
    ASSERT_TRUE(world->attach_cell(world->cells[0].at(cell_key(c))));
  }
  // Each root is inserted at its key's place, so the order under the layer does not depend on
  // which load finished first.
  EXPECT_EQ(child_names(layer_node("collision")), (std::vector<std::string>{"-3_5", "0_0", "1_0", "2_0"}));
  EXPECT_EQ(world->cells[0].at(cell_key({1, 0})).node, layer_node("collision/1_0")->node_id());
  EXPECT_TRUE(source_.loads[0]->released);  // attached cells give their loads back
}

TEST_F(WorldStreamingTest, CellPriorities) {
  struct Case {
    uint8_t layer;
    double distance;
    int32_t priority;
  };
  // The distance is rounded and subtracted from a base per layer: 2000000 - 13 for 12.5 m of
  // collision, 0 - 12 for 12.4 m of hlod. At 5000 km a collision cell stops at 1000001, still one
  // above the nearest visual cell. A negative distance counts as 0.
  for (const Case& c : {Case{0, 12.5, 1999987}, Case{0, 5.0e6, 1000001}, Case{1, 0.0, 1000000}, Case{2, 10.0, -10},
                        Case{1, -3.0, 1000000}, Case{2, 12.4, -12}}) {
    EXPECT_EQ(cell_priority(c.layer, c.distance), c.priority) << int(c.layer) << " " << c.distance;
  }
}

TEST_F(WorldStreamingTest, AnHlodCellHidesUnderItsVisualCell) {
  move_hero(-50000.0, 0.0);
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"visual", {{"range", 10}, {"cells", {{4, 4}}}}},
                                          {"hlod", {{"range", 10}, {"cells", {{4, 4}, {5, 5}}}}}}}});
  auto attach = [&](uint8_t layer, WorldCell c) {
    world->request_cell(layer, c, 0.0);
    world->attach_cell(world->cells[layer].at(cell_key(c)));
  };
  auto hlod_visible = [&](const char* name) {
    return static_cast<Node3D*>(layer_node((std::string("hlod/") + name).c_str()))->visible();
  };
  attach(2, {4, 4});
  attach(2, {5, 5});
  // With no visual cell in its place the hlod cell is what there is to see.
  EXPECT_TRUE(hlod_visible("4_4"));
  attach(1, {4, 4});
  // Just the hlod cell with the same index hides; 5_5 has no visual cell and stays visible.
  EXPECT_FALSE(hlod_visible("4_4"));
  EXPECT_TRUE(hlod_visible("5_5"));
  world->drop_cell(1, cell_key({4, 4}));
  EXPECT_TRUE(hlod_visible("4_4"));
  // An HLOD cell attached while its visual cell stands starts hidden.
  world->drop_cell(2, cell_key({4, 4}));
  attach(1, {4, 4});
  attach(2, {4, 4});
  // Visibility is settled from both sides: when a visual cell arrives or leaves, and when the hlod
  // cell itself is attached.
  EXPECT_FALSE(hlod_visible("4_4"));
}

TEST_F(WorldStreamingTest, DroppingForgetsLoadingAndFailedCellsAndToleratesFreedNodes) {
  move_hero(-50000.0, 0.0);
  source_.unbuildable.insert("worlds/field/collision/1_0.json");
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"collision", {{"range", 10}, {"cells", {{0, 0}, {1, 0}, {2, 0}}}}}}}});
  testkit::LogCapture log;
  world->request_cell(0, {0, 0}, 0.0);
  // Kept here so that the released flag can still be read once the world has forgotten the cell.
  auto load = source_.loads.back();
  world->drop_cell(0, cell_key({0, 0}));
  EXPECT_TRUE(load->released);
  world->request_cell(0, {1, 0}, 0.0);
  // A failed cell keeps its entry, so that it is not tried again at once. Dropping it removes the
  // entry although it has no node.
  EXPECT_FALSE(world->attach_cell(world->cells[0].at(cell_key({1, 0}))));
  world->drop_cell(0, cell_key({1, 0}));
  world->request_cell(0, {2, 0}, 0.0);
  ASSERT_TRUE(world->attach_cell(world->cells[0].at(cell_key({2, 0}))));
  // Frees the cell's root without telling the world, as a script might; the drop that follows has
  // to cope with a node that no longer exists.
  layer_node("collision")->remove_child(layer_node("collision/2_0")).reset();
  world->drop_cell(0, cell_key({2, 0}));
  // The loading, the failed and the freed cell have all lost their entries.
  EXPECT_TRUE(world->cells[0].empty());
}

TEST_F(WorldStreamingTest, ACellThatFailsItsCheckIsTakenOutAgainWithoutALine) {
  move_hero(-50000.0, 0.0);
  source_.failing_check.insert("worlds/field/visual/0_0.json");
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"visual", {{"range", 10}, {"cells", {{0, 0}}}}}}}});
  testkit::LogCapture log;
  world->request_cell(1, {0, 0}, 0.0);
  EXPECT_FALSE(world->attach_cell(world->cells[1].at(cell_key({0, 0}))));
  EXPECT_EQ(world->cells[1].at(cell_key({0, 0})).state, kWorldCellFailed);
  EXPECT_EQ(layer_node("visual")->child_count(), 0u);
  // The cell was built and entered the tree before its check failed, so it also has to leave
  // again. An unbuildable cell does not get that far.
  EXPECT_EQ(source_.events, (std::vector<std::string>{"+visual/0_0", "-visual/0_0"}));
  // In contrast to a failed build, a failed check adds no load_failed line.
  EXPECT_FALSE(log.contains("world.cell.load_failed"));
}

TEST_F(WorldStreamingTest, LoadFailedLinesNameTheCellTheLayerAndWhatWentWrong) {
  move_hero(-50000.0, 0.0);
  source_.unbuildable.insert("worlds/field/visual/-2_7.json");
  auto world = started_world({{"format", 1}, {"focus", "Hero"},
                              {"layers", {{"visual", {{"range", 10}, {"cells", {{-2, 7}, {0, 0}}}}}}}});
  testkit::LogCapture log;
  world->request_cell(1, {-2, 7}, 0.0);
  EXPECT_FALSE(world->attach_cell(world->cells[1].at(cell_key({-2, 7}))));
  // Counted right after the one attach, so the texts checked below belong to that cell's line.
  ASSERT_EQ(log.count("world.cell.load_failed"), 1);
  EXPECT_TRUE(log.contains("\"cell\":[-2,7]"));
  EXPECT_TRUE(log.contains("\"layer\":\"visual\""));
  EXPECT_TRUE(log.contains("\"file\":\"worlds/field/visual/-2_7.json\""));
  EXPECT_TRUE(log.contains("the cell's prefab did not build (see the errors above)"));

  // A script freed WorldCells: nothing is built, the line names the container.
  log.clear();
  source_.built.clear();
  // Frees the container with the layer nodes under it while the world still holds their ids.
  tree_.root()->remove_child(find_child_named(tree_.root(), "WorldCells")).reset();
  world->request_cell(1, {0, 0}, 0.0);
  EXPECT_FALSE(world->attach_cell(world->cells[1].at(cell_key({0, 0}))));
  EXPECT_TRUE(log.contains("the world's container node is gone (a script freed WorldCells?)"));
  // The parent is looked up before the build, so no prefab is made that would have nowhere to go.
  EXPECT_TRUE(source_.built.empty());
}

}  // namespace
}  // namespace game

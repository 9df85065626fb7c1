// The scene loader's side of a streamed world: the cell source over the
// loader and its asset loader, and a world started, refused or absent as
// scenes load.
#include <gtest/gtest.h>

#include <string>

#include "loader/terrain/loader_cell_source.h"
#include "loader/loader_test_support.h"
#include "scene/node.h"
#include "scene/nodes3d/node3d.h"
#include "world/world_manifest.h"
#include "world/world_streaming.h"

namespace game {
namespace {

// Runs scene loads through the fixture's loader and checks the streamed world that results: which
// cells hang under WorldCells, which loader members are set and which lines reach the log. SetUp
// writes a small project before each test, a manifest with cells 0_0, 1_0 and 4_0 and a scene
// whose Hero is the focus, and some tests then overwrite a file to break one thing. load_scene
// starts the world and update_world_streaming steps it afterwards, so the load has to come first.
class LoaderCellSourceTest : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // With 64 unit cells the hero at x = 32 is 32 from the near edge of 1_0 (x = 64) and 224 from
    // that of 4_0 (x = 256), so a range of 96 takes in the first two cells and leaves out the
    // third.
    write("worlds/w.world.json", R"({"format": 1, "focus": "Hero", "cell_size": 64,
      "layers": {"collision": {"range": 96, "cells": [[0, 0], [1, 0], [4, 0]]}}})");
    for (const char* cell : {"0_0", "1_0", "4_0"}) {
      write(std::string("worlds/w/collision/") + cell + ".json", R"({"type": "Node3D", "name": "Ground"})");
    }
    write("scenes/w.json", R"({"world": "worlds/w.world.json", "nodes": [
      {"type": "Node3D", "name": "Hero", "position": [32, 0, 32]}]})");
  }
};

TEST_F(LoaderCellSourceTest, AWorldSceneStartsSettledAndStepsEachFrame) {
  testkit::LogCapture log;
  loader_.attach_budget_ms = 1000.0;  // every operation in one step
  ASSERT_TRUE(loader_.load_scene("scenes/w.json", tree_));
  ASSERT_NE(loader_.world_streaming, nullptr);
  EXPECT_NE(loader_.world_source, nullptr);
  // After a good start the loader holds the streaming and the source, while the manifest slot is
  // empty and nothing is pending any more.
  EXPECT_EQ(loader_.world_manifest, nullptr);
  EXPECT_FALSE(loader_.world_pending);
  Node* layer = tree_.root()->get_node("WorldCells/collision");
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->child_count(), 2u);
  EXPECT_EQ(layer->child(0)->name(), "0_0");
  EXPECT_EQ(layer->child(1)->name(), "1_0");
  // The far cell comes when the hero walks to it.
  static_cast<Node3D*>(tree_.root()->get_node("Hero"))->set_position({4 * 64 + 32, 0, 32});
  // The hero now stands at x = 288, inside 4_0 and 224 past the far edge of 0_0, so one step must
  // bring the first in and drop the other.
  loader_.update_world_streaming();
  ASSERT_NE(tree_.root()->get_node("WorldCells/collision/4_0"), nullptr);
  EXPECT_EQ(tree_.root()->get_node("WorldCells/collision/0_0"), nullptr);
}

// A change to a scene without a world ends the streamed one first; a reload
// of the world scene sets it up anew.
TEST_F(LoaderCellSourceTest, ASceneChangeDropsTheWorldFirst) {
  loader_.attach_budget_ms = 1000.0;
  ASSERT_TRUE(loader_.load_scene("scenes/w.json", tree_));
  ASSERT_NE(loader_.world_streaming, nullptr);
  // The reload takes neither path nor tree: it works from the load before it and must leave a live
  // world again, not just end the old one.
  EXPECT_TRUE(loader_.reload_scene());
  ASSERT_NE(loader_.world_streaming, nullptr);
  ASSERT_NE(tree_.root()->get_node("WorldCells/collision/0_0"), nullptr);
  write("scenes/plain.json", R"({"nodes": [{"type": "Node3D", "name": "Hero"}]})");
  loader_.request_scene_change("scenes/plain.json");
  EXPECT_TRUE(loader_.change_scene());
  EXPECT_EQ(loader_.world_streaming, nullptr);
  EXPECT_EQ(loader_.world_source, nullptr);
  // A step without a world must not bring the WorldCells node back.
  loader_.update_world_streaming();
  EXPECT_EQ(tree_.root()->get_node("WorldCells"), nullptr);
}

TEST_F(LoaderCellSourceTest, TheSourceReadsCellsThroughTheLoader) {
  // No scene is loaded here, so the answers come from the files and the loader, not from a running
  // world.
  LoaderCellSource source(loader_);
  EXPECT_TRUE(source.cell_exists("worlds/w/collision/0_0.json"));
  EXPECT_FALSE(source.cell_exists("worlds/w/collision/2_0.json"));
  EXPECT_TRUE(source.pump(1.0));  // an idle loader is done at once
  auto load = source.start_load("worlds/w/collision/0_0.json", 2000000);
  EXPECT_TRUE(load->is_ready());  // nothing to load in a bare node
  std::unique_ptr<Node> root = source.instantiate("worlds/w/collision/0_0.json");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Ground");
  // A cell without a file gives null, so a caller has to test the root before using it.
  EXPECT_EQ(source.instantiate("worlds/w/collision/2_0.json"), nullptr);
  // A missing file still gives a load, finished at once.
  EXPECT_TRUE(source.start_load("worlds/w/collision/2_0.json", 0)->is_ready());
}

TEST_F(LoaderCellSourceTest, ACellWithABrokenVisibilityParentIsTakenOutAgain) {
  testkit::LogCapture log;
  // The visibility parent "." is the mesh itself, which the check refuses. The fault stays with
  // this cell: the scene load succeeds and 0_0 remains.
  write("worlds/w/collision/1_0.json", R"({"type": "Node3D", "name": "Rocks", "children": [
    {"type": "MeshInstance3D", "name": "Mirror", "visibility_parent": ".", "mesh": {"primitive": "box"}}]})");
  ASSERT_TRUE(loader_.load_scene("scenes/w.json", tree_));
  Node* layer = tree_.root()->get_node("WorldCells/collision");
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->child_count(), 1u);
  EXPECT_EQ(layer->child(0)->name(), "0_0");
  EXPECT_TRUE(log.contains("scene3d.visibility_parent.self"));
  EXPECT_TRUE(log.contains("worlds/w/collision/1_0.json"));
  EXPECT_FALSE(log.contains("world.cell.load_failed"));  // the check said why
}

TEST_F(LoaderCellSourceTest, AFailedStartLeavesNoWorldAndAPlainSceneNone) {
  testkit::LogCapture log;
  // No node in the scene is called Nobody, so the world has no focus to stream around and the
  // whole scene load is refused.
  write("worlds/w.world.json", R"({"format": 1, "focus": "Nobody",
    "layers": {"collision": {"cells": [[0, 0]]}}})");
  EXPECT_FALSE(loader_.load_scene("scenes/w.json", tree_));
  // The quoted member and value are matched together, so the code has to be a field of the log
  // line and not just a word in its text.
  EXPECT_TRUE(log.contains("\"code\":\"world.focus.missing\""));
  EXPECT_TRUE(log.contains("\"file\":\"worlds/w.world.json\""));
  EXPECT_EQ(loader_.world_streaming, nullptr);
  EXPECT_EQ(loader_.world_source, nullptr);
  EXPECT_EQ(loader_.world_manifest, nullptr);
  loader_.update_world_streaming();
  EXPECT_EQ(tree_.root()->get_node("WorldCells"), nullptr);

  write("scenes/plain.json", R"({"nodes": [{"type": "Node3D", "name": "Hero"}]})");
  tree_.clear_scene_nodes();
  EXPECT_TRUE(loader_.load_scene("scenes/plain.json", tree_));
  EXPECT_EQ(loader_.world_streaming, nullptr);
  // With no world to serve this reports success and leaves the source unset, so true does not mean
  // that a source exists.
  EXPECT_TRUE(make_loader_cell_source(loader_, tree_));
  EXPECT_EQ(loader_.world_source, nullptr);
}

TEST_F(LoaderCellSourceTest, AFailedSceneCheckStartsNoWorld) {
  // Each of the 3D checks ends the load before the world would start.
  struct Case {
    const char* name;
    const char* node;
    const char* code;
  };
  // Each node points at something it may not: the mesh at itself, the camera at a sibling that
  // does not exist.
  const Case cases[] = {
      {"visibility parent", R"({"type": "MeshInstance3D", "name": "Mirror", "visibility_parent": ".",
         "mesh": {"primitive": "box"}})",
       "scene3d.visibility_parent.self"},
      {"camera follow", R"({"type": "Camera3D", "name": "Eye", "follow": {"target": "../Nobody"}})",
       "scene3d.camera.follow.target.invalid"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a code logged by the case before cannot satisfy this one.
    testkit::LogCapture log;
    tree_.clear_scene_nodes();
    // The hero and the manifest are the working ones from SetUp, so the added node is the only
    // reason for the load to fail.
    write("scenes/checked.json", std::string(R"({"world": "worlds/w.world.json", "nodes": [
      {"type": "Node3D", "name": "Hero", "position": [32, 0, 32]}, )") +
                                     c.node + "]}");
    EXPECT_FALSE(loader_.load_scene("scenes/checked.json", tree_)) << c.name;
    EXPECT_TRUE(log.contains(c.code)) << c.name;
    EXPECT_EQ(loader_.world_streaming, nullptr) << c.name;
    EXPECT_EQ(loader_.world_source, nullptr) << c.name;
    EXPECT_EQ(loader_.world_manifest, nullptr) << c.name;
    // The flag must be down again as well: a terrain loaded while it is up puts off reading its
    // regions.
    EXPECT_FALSE(loader_.world_pending) << c.name;
    loader_.update_world_streaming();
    EXPECT_EQ(tree_.root()->get_node("WorldCells"), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace game

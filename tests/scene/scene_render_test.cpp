/*
 * Renders small trees into a recording renderer, without a GPU, and checks which nodes are drawn,
 * in what order and with what inherited state. Two records are kept: the probes append to the
 * fixture's drawn list from draw_2d, and the renderer lists the frame calls it receives. Both grow
 * over repeated renders, so a test that renders twice has to clear what it compares again. The
 * sorting layer table is installed outside the tree and is therefore put back after each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/sorting_layers.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/editor_view.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// Writes its name and the 2D draw state it saw into a journal when drawn.
class DrawProbe : public Node2D {
 public:
  DrawProbe(std::string name, std::vector<std::pair<std::string, DrawState2D>>* journal)
      : Node2D(std::move(name)), journal_(journal) {}
  // The state is stored by value, because the renderer's own copy changes from node to node and
  // its snap offset is reset after the layer.
  void draw_2d(Renderer& renderer) override { journal_->push_back({name(), renderer.draw_state_2d}); }

 private:
  std::vector<std::pair<std::string, DrawState2D>>* journal_;
};

class SceneRender : public ::testing::Test {
 protected:
  // The installed table outlives the fixture, so a default one is installed to keep the layers of
  // one test out of the next.
  void TearDown() override {
    SortingLayerTable defaults;
    install_sorting_layers(defaults);
  }
  // The parent owns the new probe; the returned pointer is borrowed and lets the test set it up
  // further.
  DrawProbe* probe(Node* parent, const std::string& name) {
    return static_cast<DrawProbe*>(parent->add_child(std::make_unique<DrawProbe>(name, &drawn)));
  }
  std::vector<std::string> drawn_names() const {
    std::vector<std::string> out;
    for (const auto& d : drawn) out.push_back(d.first);
    return out;
  }
  // default_index is a position in entries, as are the values passed to set_sorting_layer.
  void install_layers(std::vector<SortingLayerEntry> entries, int32_t default_index) {
    SortingLayerTable t;
    t.layers = std::move(entries);
    t.default_index = default_index;
    install_sorting_layers(t);
  }

  SceneTree tree;
  testkit::RecordingRenderer renderer;
  std::vector<std::pair<std::string, DrawState2D>> drawn;
};

TEST_F(SceneRender, NearlyTransparentSubtreeIsNotDrawn) {
  DrawProbe* faint = probe(tree.root(), "faint");
  faint->set_opacity(0.005f);
  probe(faint, "child")->set_opacity(1.0f);
  probe(tree.root(), "visible");
  tree.render(renderer);
  EXPECT_EQ(drawn_names(), (std::vector<std::string>{"visible"}));
}

// With equal orders the earlier sibling is drawn first; raising "a" to 1 moves it behind "b", so
// it ends up on top.
TEST_F(SceneRender, OrderInLayerThenTreeOrder) {
  DrawProbe* a = probe(tree.root(), "a");
  probe(tree.root(), "b");
  tree.render(renderer);
  EXPECT_EQ(drawn_names(), (std::vector<std::string>{"a", "b"}));
  drawn.clear();
  a->set_order_in_layer(1);
  tree.render(renderer);
  EXPECT_EQ(drawn_names(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(SceneRender, YSortLayerDrawsSmallerYFirstAndTiesKeepTreeOrder) {
  // The flag turns on y-sorting for a layer, here for "actors" at index 1.
  install_layers({{"default", false}, {"actors", true}}, 0);
  DrawProbe* low = probe(tree.root(), "low");
  DrawProbe* high = probe(tree.root(), "high");
  DrawProbe* tie = probe(tree.root(), "tie");
  for (DrawProbe* p : {low, high, tie}) p->set_sorting_layer(1);
  low->set_position({0.0f, 50.0f});
  high->set_position({0.0f, 10.0f});
  // The same y as "low", which was added earlier and so has to be drawn earlier.
  tie->set_position({0.0f, 50.0f});
  probe(tree.root(), "background");  // default layer, drawn first (table order)
  tree.render(renderer);
  EXPECT_EQ(drawn_names(), (std::vector<std::string>{"background", "high", "low", "tie"}));
}

// A 2D node uses its own canvas layer even under a parent on layer 2, whereas a plain Node has
// none and takes the parent's. The parent is therefore drawn last, after its own child.
TEST_F(SceneRender, CanvasLayersAndOutOfRangeSortingLayer) {
  DrawProbe* parent = probe(tree.root(), "parent");
  parent->set_canvas_layer(2);
  probe(parent, "own layer 0");
  Node* plain = parent->add_child(std::make_unique<Node>("plain"));
  (void)plain;
  DrawProbe* stale = probe(tree.root(), "stale layer");
  stale->set_sorting_layer(7);  // beyond the one-entry table: inherited default
  tree.render(renderer);
  EXPECT_EQ(drawn_names(), (std::vector<std::string>{"own layer 0", "stale layer", "parent"}));
  // Only the canvas layers in use are selected, in ascending order, so there is no call for layer
  // 1.
  EXPECT_EQ(renderer.names(), (std::vector<std::string>{"begin_frame", "select_canvas_layer 0",
                                                        "select_canvas_layer 2", "end_frame"}));
  const auto& items = tree.draw_items();
  auto find = [&](const std::string& n) {
    for (const auto& i : items)
      if (i.node->name() == n) return i;
    // An unknown name gives a default item instead of ending the test.
    return SceneTree::DrawItem2D{};
  };
  EXPECT_EQ(find("plain").canvas_layer, 2);
  EXPECT_EQ(find("own layer 0").canvas_layer, 0);
}

// The parent's quarter turn carries the child's local (10.3, 0) to (0, 10.3) in the world.
// Snapping to y = 10 needs an offset of (0, -0.3); an offset taken along the child's local axis
// would have been (-0.3, 0).
TEST_F(SceneRender, PixelSnapOffsetFollowsParentBasis) {
  renderer.snap = true;
  DrawProbe* parent = probe(tree.root(), "parent");
  parent->set_rotation(static_cast<float>(M_PI / 2));
  DrawProbe* child = probe(parent, "child");
  child->set_position({10.3f, 0.0f});
  tree.render(renderer);
  ASSERT_EQ(drawn.size(), 2u);
  // Entry 1 is the child, since the parent is drawn before it.
  EXPECT_NEAR(drawn[1].second.snap_offset_x, 0.0f, 1e-5);
  EXPECT_NEAR(drawn[1].second.snap_offset_y, -0.3f, 1e-5);
  EXPECT_EQ(renderer.draw_state_2d.snap_offset_y, 0.0f);  // reset after the layer
}

// Opacity multiplies down the tree, 0.5 * 0.5 = 0.25, while the filter that the child leaves unset
// is taken from the parent unchanged.
TEST_F(SceneRender, AlphaAndFilterAreInherited) {
  DrawProbe* parent = probe(tree.root(), "parent");
  parent->set_opacity(0.5f);
  parent->set_texture_filter(2);
  DrawProbe* child = probe(parent, "child");
  child->set_opacity(0.5f);
  tree.render(renderer);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[1].second.alpha, 0.25f);
  EXPECT_EQ(drawn[1].second.texture_filter, 2u);
}

// A 3D parent has no 2D basis to offer, yet the sprite below it is still drawn, even with snapping
// on.
TEST_F(SceneRender, SpriteUnderNode3DStillDrawsWithoutSnapOffset) {
  renderer.snap = true;
  Node* n3 = tree.root()->add_child(std::make_unique<Node3D>("3d"));
  DrawProbe* p = probe(n3, "sprite");
  p->set_position({0.0f, 0.0f});
  tree.render(renderer);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].second.snap_offset_x, 0.0f);
}

TEST_F(SceneRender, Without3DSupportNodesAreCountedNotDrawn) {
  tree.root()->add_child(std::make_unique<Node3D>("a"));
  tree.root()->add_child(std::make_unique<Node3D>("b"));
  tree.render(renderer);  // no current camera: no 3D scene at all
  EXPECT_EQ(renderer.skipped_3d, 0u);
}

// The editor's camera and overlay, counting the overlay draws.
class CountingEditorView : public EditorView {
 public:
  Transform3D camera_transform() const override { return Transform3D{}; }
  void draw_overlay(Renderer& /*renderer*/, SceneTree& /*tree*/, const CameraView3D& /*view*/) override {
    ++overlays;
  }
  int overlays = 0;
};

// In editor mode the frame is the 3D view through the editor camera with its
// overlay, also before the scene has any 3D node; the 2D canvas is not drawn.
TEST_F(SceneRender, EditorModeDrawsThe3DViewAndNo2DCanvas) {
  CountingEditorView editor;
  tree.set_editor_view(&editor);
  // A layer of its own makes any canvas work visible as a select_canvas_layer call, and the
  // expected calls below have none.
  probe(tree.root(), "sprite")->set_canvas_layer(2);
  tree.render(renderer);
  // The tree belongs to the fixture and outlives the local editor, so its pointer is cleared
  // before the editor goes away.
  tree.set_editor_view(nullptr);
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(editor.overlays, 1);
  EXPECT_EQ(renderer.names(), (std::vector<std::string>{"begin_frame", "draw_scene_3d", "end_frame"}));

  // Outside editor mode the same tree draws its canvas again.
  renderer.calls.clear();
  // The drawn list was empty until now, so "sprite" can only come from this second render.
  tree.render(renderer);
  EXPECT_EQ(drawn_names(), (std::vector<std::string>{"sprite"}));
}

}  // namespace
}  // namespace game

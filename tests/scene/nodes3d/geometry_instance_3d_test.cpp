// Geometry draw settings: which nodes the frame evaluates, what a draw
// takes of the evaluation, the reset of a removed range, and the scene
// tree's gather handing the flags to the draws.
#include "scene/nodes3d/geometry_instance_3d.h"

#include <gtest/gtest.h>

#include <memory>

#include "renderer/render3d/draw_record_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

// A drawable that submits nothing but notes each render call.
class Drawable : public Node3D, public GeometryInstance3D {
 public:
  using Node3D::Node3D;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  void render_3d(Renderer&) override { ++renders; }
  int renders = 0;
};

TEST(VisibilityRanges, OnlyNodesWithARangeOrParentAreEvaluated) {
  SceneTree tree;
  auto* plain = static_cast<Drawable*>(tree.root()->add_child(std::make_unique<Drawable>("plain")));
  auto* ranged = static_cast<Drawable*>(tree.root()->add_child(std::make_unique<Drawable>("ranged")));
  ranged->visibility_range_end = 50.0f;
  auto scope = std::make_unique<Drawable>("scope");
  scope->set_visibility_parent_path("../ranged");  // the link is taken on entering the tree
  Node* scoped_parent = tree.root()->add_child(std::move(scope));
  auto* under_parent = static_cast<Drawable*>(scoped_parent->add_child(std::make_unique<Drawable>("child")));
  auto* camera = static_cast<Node3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")));

  std::vector<Node3D*> nodes{plain, camera, ranged, under_parent};
  std::vector<uint8_t> flags{9, 9};
  update_visibility_ranges(nodes, {0, 0, 0}, flags);
  const uint64_t frame = visibility_frame_id();
  EXPECT_GT(frame, 0u);
  // The child's parent is inside its own range, so the child is culled.
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(plain->evaluated_frame, 0u);
  EXPECT_EQ(ranged->evaluated_frame, frame);
  EXPECT_EQ(under_parent->evaluated_frame, frame);  // inherits the parent link
  EXPECT_FALSE(ranged->state.culled);
  EXPECT_EQ(ranged->state.fade, 1.0f);
  update_visibility_ranges(nodes, {0, 0, 0}, flags);
  EXPECT_EQ(visibility_frame_id(), frame + 1);
  EXPECT_EQ(ranged->evaluated_frame, frame + 1);
}

TEST(VisibilityRanges, AClearedRangeResetsOnTheNextFrame) {
  SceneTree tree;
  auto* n = static_cast<Drawable*>(tree.root()->add_child(std::make_unique<Drawable>("n")));
  n->visibility_range_begin = 10.0f;
  std::vector<Node3D*> nodes{n};
  std::vector<uint8_t> flags;
  update_visibility_ranges(nodes, {0, 0, 0}, flags);
  n->state = VisibilityRangeState{true, 0.2f, false, 1, 0.2f};  // as a far evaluation leaves it
  n->visibility_range_begin = 0.0f;
  update_visibility_ranges(nodes, {0, 0, 0}, flags);
  EXPECT_EQ(flags, (std::vector<uint8_t>{0}));
  EXPECT_FALSE(n->state.culled);
  EXPECT_EQ(n->state.fade, 1.0f);
  EXPECT_TRUE(n->state.shows);
  EXPECT_EQ(n->state.zone, 0);
  EXPECT_EQ(n->evaluated_frame, 0u);
}

TEST(VisibilityRanges, ADrawTakesTheEvaluation) {
  struct Case {
    const char* what;
    VisibilityRangeState state;
    uint8_t casts_before;
    float fade;
    uint8_t hidden;
    uint8_t casts;
  } cases[] = {
      {"never evaluated", {}, 1, 1.0f, 0, 1},
      {"a node that casts none stays so", {}, 0, 1.0f, 0, 0},
      {"culled", {true, 0.0f, false, 255, 0.0f}, 1, 1.0f, 1, 0},
      {"fading out, no longer shown", {false, 0.3f, false, 2, 0.3f}, 1, 0.3f, 0, 0},
      {"fading in, shown", {false, 0.7f, true, 2, 0.7f}, 1, 0.7f, 0, 1},
  };
  for (const Case& c : cases) {
    GeometryInstance3D g;
    g.lod_bias = 2.5f;
    g.state = c.state;
    DrawParams3D p;
    p.casts_shadows = c.casts_before;
    g.apply_to_draw(p);
    EXPECT_EQ(p.lod_bias, 2.5f) << c.what;
    EXPECT_EQ(p.fade, c.fade) << c.what;
    EXPECT_EQ(p.hidden, c.hidden) << c.what;
    EXPECT_EQ(p.casts_shadows, c.casts) << c.what;
  }
}

TEST(VisibilityRanges, TheGatherDrawsByTheFlags) {
  SceneTree tree;
  testkit::RecordingRenderer renderer;
  static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")))->make_current();
  auto* a = static_cast<Drawable*>(tree.root()->add_child(std::make_unique<Drawable>("a")));
  auto* b = static_cast<Drawable*>(tree.root()->add_child(std::make_unique<Drawable>("b")));
  b->visibility_range_end = 5.0f;
  const uint64_t before = visibility_frame_id();
  renderer.available_3d = true;
  tree.render(renderer);
  EXPECT_EQ(visibility_frame_id(), before + 1);
  EXPECT_EQ(a->renders, 1);
  EXPECT_EQ(b->renders, 1);
  // Without 3D the nodes the ranges leave drawn still go through their
  // draw step and none is counted as skipped.
  renderer.available_3d = false;
  tree.render(renderer);
  EXPECT_EQ(a->renders, 2);
  EXPECT_EQ(b->renders, 2);
  EXPECT_EQ(renderer.skipped_3d, 0u);
  // Beyond its end the node is culled: without 3D it is skipped and counted.
  b->set_position({0, 0, -10});
  tree.render(renderer);
  EXPECT_EQ(a->renders, 3);
  EXPECT_EQ(b->renders, 2);
  EXPECT_EQ(renderer.skipped_3d, 1u);
}

}  // namespace
}  // namespace game

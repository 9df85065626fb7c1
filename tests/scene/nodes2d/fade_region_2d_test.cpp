// FadeRegion2D's opacity hook: the fade table along x, hard edges, mirrored
// regions, and the cases that stay fully visible.
#include <gtest/gtest.h>

#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

// The tree takes ownership through add_child, so the returned pointer is good only while the tree
// lives. The cast is unchecked and holds because the node passed in is a FadeRegion2D.
FadeRegion2D* add_region(SceneTree& tree, float left, float right, float fade_l, float fade_r) {
  auto* r = static_cast<FadeRegion2D*>(tree.root()->add_child(std::make_unique<FadeRegion2D>("Cave")));
  r->region_left = left;
  r->region_right = right;
  r->fade_left = fade_l;
  r->fade_right = fade_r;
  return r;
}

TEST(FadeRegion2D, FadesAlongTheObserversX) {
  SceneTree tree;
  FadeRegion2D* r = add_region(tree, 0, 1000, 100, 200);
  // Half opacity on the node itself tells the two results apart: get_opacity gives the factor
  // times 0.5, computed_opacity the bare factor.
  r->set_opacity(0.5f);
  struct Case {
    float observer;
    float factor;
  };
  // At 50 the observer is 50 into the left fade of 100, so 50 / 100 = 0.5. At 900 it is 100 short
  // of the right edge with a fade of 200, so 100 / 200 = 0.5. The edges themselves give 0.
  const Case cases[] = {{50, 0.5f}, {500, 1.0f}, {900, 0.5f}, {1001, 0.0f}, {-1, 0.0f}, {0, 0.0f}, {1000, 0.0f}};
  for (const Case& c : cases) {
    r->set_observer_override(c.observer);
    EXPECT_FLOAT_EQ(r->get_opacity(), c.factor * 0.5f) << c.observer;
    EXPECT_FLOAT_EQ(r->computed_opacity, c.factor) << c.observer;
  }
}

TEST(FadeRegion2D, ZeroFadesCutHard) {
  SceneTree tree;
  // Without fades both edges count as inside: 0 and 1000 give 1 here.
  FadeRegion2D* r = add_region(tree, 0, 1000, 0, 0);
  for (auto [x, want] : {std::pair{0.0f, 1.0f}, {1.0f, 1.0f}, {999.0f, 1.0f}, {1000.0f, 1.0f}, {-0.5f, 0.0f},
                         {1000.5f, 0.0f}}) {
    r->set_observer_override(x);
    EXPECT_FLOAT_EQ(r->get_opacity(), want) << x;
  }
}

TEST(FadeRegion2D, MirroredRegionSwapsItsEnds) {
  SceneTree tree;
  FadeRegion2D* r = add_region(tree, 0, 1000, 100, 200);
  // Local 1000 lands on world -1000 and takes its fade along, so -900 gives 100 / 200 and -50
  // gives 50 / 100.
  r->set_scale({-1.0f, 1.0f});
  // World span is -1000 .. 0; the 200 fade now sits at the low end.
  for (auto [x, want] : {std::pair{-50.0f, 0.5f}, {-900.0f, 0.5f}, {-500.0f, 1.0f}, {1.0f, 0.0f}, {-1001.0f, 0.0f}}) {
    r->set_observer_override(x);
    EXPECT_FLOAT_EQ(r->get_opacity(), want) << x;
  }
}

TEST(FadeRegion2D, FullyVisibleWithoutObserverOrSpan) {
  SceneTree tree;
  FadeRegion2D* r = add_region(tree, 0, 1000, 100, 200);
  // A leftover value that get_opacity must overwrite even with no observer to measure.
  r->computed_opacity = 0.25f;
  EXPECT_FLOAT_EQ(r->get_opacity(), 1.0f);  // no camera, no override
  EXPECT_FLOAT_EQ(r->computed_opacity, 1.0f);
  FadeRegion2D* flat = add_region(tree, 300, 300, 10, 10);
  flat->set_observer_override(5000.0f);
  EXPECT_FLOAT_EQ(flat->get_opacity(), 1.0f);
  FadeRegion2D loose("Loose");
  loose.region_right = 10.0f;
  EXPECT_FLOAT_EQ(loose.get_opacity(), 1.0f);
}

TEST(FadeRegion2D, FollowsTheCurrentCamera) {
  SceneTree tree;
  FadeRegion2D* r = add_region(tree, 0, 1000, 100, 200);
  auto* cam = static_cast<Camera2D*>(tree.root()->add_child(std::make_unique<Camera2D>("Cam")));
  cam->make_current();
  cam->set_position({50.0f, 0.0f});
  cam->update_position(0.016f, tree.viewport_size_2d());
  // The expected x / 100 holds only inside the left fade, so the camera must first be shown to
  // stand there.
  ASSERT_GT(cam->screen_center().x, 0.0f);
  ASSERT_LT(cam->screen_center().x, 100.0f);
  EXPECT_NEAR(r->get_opacity(), cam->screen_center().x / 100.0f, 1e-4f);
  r->set_observer_override(500.0f);  // the override wins over the camera
  EXPECT_FLOAT_EQ(r->get_opacity(), 1.0f);
  r->clear_observer_override();
  EXPECT_NEAR(r->get_opacity(), cam->screen_center().x / 100.0f, 1e-4f);
}

}  // namespace
}  // namespace game

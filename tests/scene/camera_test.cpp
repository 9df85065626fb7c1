/*
 * Checks the 2D camera's view corner, limits, drag margins and smoothing, and the 3D camera's
 * rays, projection and follow target, on cameras placed in small scene trees. In 2D,
 * update_position moves drag_target and then smoothed_position towards the node, and view_origin
 * turns the result into the top left corner of the view. The first update of a current camera
 * snaps to the node, so the drag and smoothing tests spend one update on that before the one they
 * measure. Some tests pass their own time step and view size, while others go through tree.update,
 * which drives the current camera.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// The parent owns the new node; the returned pointer is good only while the node lives.
template <class T>
T* add(Node* parent, const char* name) {
  return static_cast<T*>(parent->add_child(std::make_unique<T>(name)));
}

TEST(Camera2D, ZoomedViewCorner) {
  SceneTree tree;
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->set_position({100.0f, 100.0f});
  cam->zoom = {2.0f, 2.0f};
  const Vec2 corner = cam->view_origin({1280.0f, 720.0f}, 0.0f);
  // Zoom 2 halves the visible area to 640 by 360, so the corner is (100 - 320, 100 - 180).
  EXPECT_FLOAT_EQ(corner.x, -220.0f);
  EXPECT_FLOAT_EQ(corner.y, -80.0f);
  // canvas transform maps that corner to the screen origin
  const Vec2 screen = cam->canvas_transform({1280.0f, 720.0f}).xform(corner);
  EXPECT_NEAR(screen.x, 0.0f, 1e-3);
  EXPECT_NEAR(screen.y, 0.0f, 1e-3);
}

TEST(Camera2D, LimitsNarrowerThanViewCentre) {
  SceneTree tree;
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->limit_left = 0.0f;
  cam->limit_right = 100.0f;
  // The limits are 100 apart but the view is 640 wide, so both edges can't hold. The view centres
  // between the limits, at 50, wherever the node is.
  for (float x : {-500.0f, 0.0f, 900.0f}) {
    cam->set_position({x, 0.0f});
    const Vec2 corner = cam->view_origin({640.0f, 480.0f}, 0.0f);
    EXPECT_FLOAT_EQ(corner.x + 320.0f, 50.0f) << x;
  }
}

TEST(Camera2D, EachLimitHoldsItsEdgeOfTheView) {
  SceneTree tree;
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->limit_left = 0.0f;
  cam->limit_top = 0.0f;
  cam->limit_right = 1000.0f;
  cam->limit_bottom = 800.0f;
  struct Case {
    Vec2 at, corner;
  } cases[] = {
      {{500.0f, 400.0f}, {180.0f, 160.0f}},    // inside: centred on the node
      {{-900.0f, -900.0f}, {0.0f, 0.0f}},      // left and top edges
      {{2000.0f, 2000.0f}, {360.0f, 320.0f}},  // right and bottom edges
      {{2000.0f, -50.0f}, {360.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    cam->set_position(c.at);
    EXPECT_EQ(cam->view_origin({640.0f, 480.0f}, 0.0f), c.corner) << c.at.x << ", " << c.at.y;
  }
}

TEST(Camera2D, LimitSmoothedClampsTheTargetAndLetsTheViewEaseIn) {
  const Vec2 view{640.0f, 480.0f};
  for (bool smoothed : {false, true}) {
    SCOPED_TRACE(smoothed ? "limit_smoothed" : "hard limits");
    SceneTree tree;
    auto* cam = add<Camera2D>(tree.root(), "cam");
    cam->limit_right = 1000.0f;
    cam->limit_smoothed = smoothed;
    cam->position_smoothing_enabled = true;
    cam->set_position({2000.0f, 0.0f});
    cam->make_current();
    cam->update_position(0.1f, view);  // snaps to the node, past the limit
    cam->update_position(0.1f, view);
    // With limit_smoothed the limit applies to the target: 1000 minus half the view is 680. With
    // hard limits the target stays on the node and only the resulting view is clamped, to 1000 -
    // 640 = 360.
    const float target = smoothed ? 680.0f : 2000.0f;
    EXPECT_FLOAT_EQ(cam->drag_target.x, target);
    // A step of 0.1 s leaves exp(-0.5) of the distance, so about 39% is covered. The smoothed
    // camera goes from 2000 to about 1481, and its view is still past the limit at that point.
    const float eased = 2000.0f + (target - 2000.0f) * (1.0f - std::exp(-0.5f));
    EXPECT_NEAR(cam->smoothed_position.x, eased, 1e-2);
    // Hard limits hold the view at once; smoothed ones leave it easing in.
    EXPECT_NEAR(cam->view_origin(view, 0.0f).x, smoothed ? eased - 320.0f : 360.0f, 1e-2);
  }
}

TEST(Camera2D, DragMarginsHoldTheView) {
  SceneTree tree;
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->drag_horizontal_enabled = true;
  cam->make_current();
  const Vec2 view{1280.0f, 720.0f};
  cam->update_position(0.016f, view);  // snaps to (0, 0)
  cam->set_position({128.0f, 0.0f});
  cam->update_position(0.016f, view);
  // The default margin is 128 units, 0.2 of the 640-unit half view. A node exactly on the margin
  // does not move the view yet.
  EXPECT_FLOAT_EQ(cam->drag_target.x, 0.0f);
  cam->set_position({200.0f, 0.0f});
  cam->update_position(0.016f, view);
  // Past the margin, the view moves only by the excess, which keeps the node 128 units from the
  // centre.
  EXPECT_FLOAT_EQ(cam->drag_target.x, 200.0f - 128.0f);
  // Each side has its own margin: going left, the left one (0.1 of the half
  // view) pushes the view; the right one (0.3) does not take part.
  cam->drag_left_margin = 0.1f;
  cam->drag_right_margin = 0.3f;
  cam->set_position({-200.0f, 0.0f});
  cam->update_position(0.016f, view);
  // The left margin is 0.1 of 640, or 64, giving -136. Using the right margin of 192 would give -8
  // instead.
  EXPECT_FLOAT_EQ(cam->drag_target.x, -200.0f + 64.0f);
}

TEST(Camera2D, SmoothingCoversExponentialShare) {
  SceneTree tree;
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->position_smoothing_enabled = true;
  cam->make_current();
  // Uses up the snap at (0, 0); without it the next update would jump straight to 100 and nothing
  // would be eased.
  cam->update_position(0.1f, {100.0f, 100.0f});
  cam->set_position({100.0f, 0.0f});
  cam->update_position(0.1f, {100.0f, 100.0f});
  EXPECT_NEAR(cam->smoothed_position.x, 100.0f * (1.0f - std::exp(-0.5f)), 1e-3);
}

TEST(Camera2D, CurrencyNeedsTreeAndEndsOnExit) {
  Camera2D detached("d");
  // Outside a tree there is nothing to be current in, so the call has no effect.
  detached.make_current();
  EXPECT_FALSE(detached.is_current());
  SceneTree tree;
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->make_current();
  EXPECT_EQ(tree.current_camera_2d(), cam);
  // Holding the owner keeps the camera alive, so the null below comes from leaving the tree and
  // not from the camera's destruction.
  auto owned = tree.root()->remove_child(cam);
  EXPECT_EQ(tree.current_camera_2d(), nullptr);
}

TEST(Camera2D, TreeUpdateMovesTheCurrentCamera) {
  SceneTree tree;
  tree.set_viewport_size_2d({200.0f, 100.0f});
  auto* cam = add<Camera2D>(tree.root(), "cam");
  cam->make_current();
  cam->set_position({40.0f, 30.0f});
  tree.update(0.016f);
  // The first tree update uses up the snap, which is why the smoothed position equals the node's
  // after a single short step.
  EXPECT_FALSE(cam->snap_next);
  EXPECT_EQ(cam->smoothed_position, (Vec2{40.0f, 30.0f}));
  const Vec2 c = cam->screen_center();
  EXPECT_NEAR(c.x, 40.0f, 1e-4);
  EXPECT_NEAR(c.y, 30.0f, 1e-4);
}

TEST(Camera3D, ForwardRayAtCentreAndGroundHits) {
  SceneTree tree;
  auto* cam = add<Camera3D>(tree.root(), "cam");
  cam->set_position({0.0, 10.0, 0.0});
  cam->set_rotation({-0.5, 0.0, 0.0});  // pitched down
  const Vec2 view{800.0f, 600.0f};
  // (400, 300) is the centre of the view, so the ray must match the camera's forward direction.
  const CameraRay ray = cam->project_ray({400.0f, 300.0f}, view);
  const Vec3d fwd = cam->get_forward();
  EXPECT_NEAR(ray.dir.x, fwd.x, 1e-9);
  EXPECT_NEAR(ray.dir.y, fwd.y, 1e-9);
  EXPECT_NEAR(ray.dir.z, fwd.z, 1e-9);
  auto hit = cam->screen_to_ground({400.0f, 300.0f}, 0.0, view);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->y, 0.0, 1e-4);
  cam->set_rotation({0.5, 0.0, 0.0});  // looking up
  // From 10 units up and looking upwards, the ray meets the ground plane only behind the camera,
  // which counts as no hit.
  EXPECT_FALSE(cam->screen_to_ground({400.0f, 300.0f}, 0.0, view).has_value());
  cam->set_rotation({0.0, 0.0, 0.0});  // parallel to the ground
  EXPECT_FALSE(cam->screen_to_ground({400.0f, 300.0f}, 0.0, view).has_value());
}

TEST(Camera3D, OrthographicRaysStartOnTheNearPlaneUnderTheirPixel) {
  SceneTree tree;
  auto* cam = add<Camera3D>(tree.root(), "cam");
  cam->projection = Camera3D::kOrthographic;
  cam->size = 10.0f;
  cam->near_plane = 0.5f;
  cam->set_position({1.0, 2.0, 3.0});
  cam->set_rotation_degrees({0.0, 90.0, 0.0});  // looking along -X; its right is -Z
  const Vec2 view{800.0f, 600.0f};
  struct Case {
    Vec2 s;
    Vec3d origin;
  } cases[] = {
      {{400.0f, 300.0f}, {0.5, 2.0, 3.0}},
      {{0.0f, 0.0f}, {0.5, 7.0, 3.0 + 20.0 / 3.0}},        // top left
      {{800.0f, 600.0f}, {0.5, -3.0, 3.0 - 20.0 / 3.0}},   // bottom right
      {{600.0f, 150.0f}, {0.5, 4.5, 3.0 - 10.0 / 3.0}},
  };
  for (const Case& c : cases) {
    const CameraRay ray = cam->project_ray(c.s, view);
    SCOPED_TRACE(testing::Message() << c.s.x << ", " << c.s.y);
    EXPECT_NEAR(ray.origin.x, c.origin.x, 1e-6);
    EXPECT_NEAR(ray.origin.y, c.origin.y, 1e-6);
    EXPECT_NEAR(ray.origin.z, c.origin.z, 1e-6);
    // Orthographic rays are parallel: the pixel moves only the origin.
    EXPECT_NEAR(ray.dir.x, -1.0, 1e-9);
  }
}

TEST(Camera3D, UnprojectRoundTripAndBehind) {
  SceneTree tree;
  auto* cam = add<Camera3D>(tree.root(), "cam");
  const Vec2 view{800.0f, 600.0f};
  // An unrotated camera looks along -Z, so z -10 is in front of it and z 10 behind.
  const ScreenPoint centre = cam->unproject({0.0, 0.0, -10.0}, view);
  EXPECT_NEAR(centre.x, 400.0f, 1e-3);
  EXPECT_NEAR(centre.y, 300.0f, 1e-3);
  EXPECT_FALSE(centre.behind);
  EXPECT_TRUE(cam->unproject({0.0, 0.0, 10.0}, view).behind);
  // An empty view gives 0, not the result of a division by zero.
  const ScreenPoint none = cam->unproject({0.0, 0.0, -10.0}, {0.0f, 0.0f});
  EXPECT_EQ(none.x, 0.0f);
}

TEST(Camera3D, FollowSnapsToTargetAndWarnsOnceWhenGone) {
  testkit::LogCapture log;
  SceneTree tree;
  auto* target = add<Node3D>(tree.root(), "Player");
  auto* cam = add<Camera3D>(tree.root(), "cam");
  target->set_position({5.0, 0.0, 0.0});
  // The path starts at the camera, so ".." is the root and the target is a sibling.
  cam->follow_path = "../Player";
  cam->follow_offset = {0.0, 2.0, 4.0};
  cam->follow_look_at = true;
  cam->make_current();
  tree.update(0.016f);
  // The target's position plus the offset, (5, 0, 0) + (0, 2, 4), reached in one update with no
  // easing.
  const Vec3d at = cam->get_global_transform().origin;
  EXPECT_NEAR(at.x, 5.0, 1e-9);
  EXPECT_NEAR(at.y, 2.0, 1e-9);
  EXPECT_NEAR(at.z, 4.0, 1e-9);
  const Vec3d to_target = (Vec3d{5.0, 0.0, 0.0} - at).normalized();
  const Vec3d fwd = cam->get_forward();
  EXPECT_NEAR(fwd.dot(to_target), 1.0, 1e-9);

  tree.queue_free(target);
  tree.update(0.016f);
  tree.update(0.016f);
  tree.update(0.016f);
  // The target stays missing through several updates, yet the warning is logged once and not on
  // each frame.
  EXPECT_EQ(log.count("scene3d.camera.follow.target_unresolved"), 1);
}

TEST(Camera3D, SceneCheckReportsUnresolvedFollowPath) {
  testkit::LogCapture log;
  SceneTree tree;
  auto* cam = add<Camera3D>(tree.root(), "cam");
  cam->follow_path = "../Nobody";
  EXPECT_FALSE(resolve_camera_follow_targets({cam}, "scenes/main.json"));
  ASSERT_EQ(log.messages().size(), 1u);
  // The whole message is compared, so a change to its wording, key order or escaping fails here.
  EXPECT_EQ(log.messages()[0],
            "{\"code\":\"scene3d.camera.follow.target.invalid\",\"detail\":\"'../Nobody' does not name a Node3D "
            "(relative to the camera)\",\"file\":\"scenes/main.json\",\"fix\":\"write the NodePath from the camera, "
            "e.g. \\\"../Player\\\" for a sibling, or \\\"/World/Player\\\" from the root\",\"key\":\"follow.target\","
            "\"node\":\"cam\"}");
  // With no cameras there is nothing unresolved, so the check passes.
  EXPECT_TRUE(resolve_camera_follow_targets({}, "x"));
}

}  // namespace
}  // namespace game

// The editor camera: its defaults, the moves of orbit, look, pan and zoom,
// the studio's "set" message and the one camera state per frame.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor_session.h"
#include "editor_fixture.h"

namespace game {
namespace {

using editor_test::add;
using editor_test::BoxNode;

// The tolerance applies to each component separately, not to the distance between the points.
void expect_near(const Vec3d& a, const Vec3d& b, double tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(EditorCamera, MovesAndLimits) {
  {
    EditorSession s;
    const Transform3D t = s.camera_transform();
    // The direction from target to camera for the default yaw -0.5 and pitch 0.5: x = sin(0.5) *
    // cos(0.5) = 0.4207, y = sin(0.5) = 0.4794, z = cos(0.5) * cos(0.5) = 0.7702. The default
    // distance of 4 scales it to the camera origin.
    const Vec3d dir{0.4207355, 0.4794255, 0.7701512};
    expect_near(t.origin, dir * 4.0, 1e-6, "default origin");
    expect_near(s.camera_forward(), -dir, 1e-6, "default forward");
    // The view's columns are right, up and back.
    expect_near(t.basis.z_axis, dir, 1e-6, "back axis");
    expect_near(t.basis.x_axis, {std::cos(-0.5), 0.0, std::sin(-0.5)}, 1e-6, "right axis");
  }
  {
    EditorSession s;
    s.orbit(0.0f, 1000.0f);
    // 1000 points would add about 4.36 radians, so the clamp decides the result. The limit stops
    // just short of a quarter turn (1.5708) and is the 89.954376 degrees quoted by the set
    // message.
    EXPECT_EQ(s.pitch, 1.57f);
    s.orbit(0.0f, -1000.0f);
    s.orbit(0.0f, -1000.0f);
    EXPECT_EQ(s.pitch, -1.57f);
    // Yaw is never wrapped.
    for (int i = 0; i < 20; ++i) s.orbit(1000.0f, 0.0f);
    // Each point turns the camera by 0.004363323 radians, a quarter of a degree, so the sum is
    // about 86.77. The wide tolerance leaves room for float error over twenty additions.
    EXPECT_NEAR(s.yaw, -0.5f + 20 * 1000 * 0.004363323f, 1e-2);
    EXPECT_GT(s.yaw, 80.0f);
  }
  {
    EditorSession s;
    const Vec3d before = s.camera_transform().origin;
    const Vec3d target_before = s.target;
    s.look(100.0f, 0.0f);
    expect_near(s.camera_transform().origin, before, 1e-9, "look keeps the position");
    // The position follows from target, angles and distance, so turning in place has to move the
    // target instead.
    EXPECT_GT((s.target - target_before).length(), 0.1);
    EXPECT_NEAR(s.yaw, -0.5f + 100 * 0.004363323f, 1e-6);
  }
  {
    // Dragging right moves the target left, down moves it up.
    EditorSession s;
    editor_test::look_down_z(s);
    s.pan(10.0f, 10.0f);
    // With yaw and pitch at 0, right is +X and up is +Y, so the drag shows up in x and y alone,
    // about 0.1667 units each.
    const double step = 10.0 * 0.006666667 * 10.0 * 0.25;
    expect_near(s.target, {-step, step, 0.0}, 1e-6, "pan");
  }
  {
    EditorSession s;
    s.zoom_by(1e9f);
    EXPECT_EQ(s.distance, 1000.0f);
    s.zoom_by(1e-9f);
    // The factor multiplies the current distance: 1000 * 1e-9 is far below the lower limit, so 0.2
    // is stored.
    EXPECT_EQ(s.distance, 0.2f);
    // Non-finite and non-positive factors change nothing.
    for (float f : {0.0f, -2.0f, NAN, INFINITY}) {
      s.zoom_by(f);
      EXPECT_EQ(s.distance, 0.2f) << f;
    }
  }
  {
    // Near and far planes leaving no range: the middle of the two limits.
    EditorSession s;
    s.near = 10.0f;
    s.far = 40.0f;
    s.zoom_by(2.0f);
    // The upper limit is far / 4 = 10 and the lower one comes out at 40, so they cross. The result
    // is 25, not the 8 that doubling the default distance would give.
    EXPECT_EQ(s.distance, (40.0f + 10.0f) / 2.0f);
  }
  {
    EditorSession s;
    s.wheel(1.0f);
    EXPECT_NEAR(s.distance, 4.0f / 1.08f, 1e-5);
    s.dolly(0.0f);
    s.wheel(0.0f);
    EXPECT_NEAR(s.distance, 4.0f / 1.08f, 1e-5);
    // Still clear although wheel(1.0) changed the distance: wheel does not mark the camera itself,
    // so its caller has to.
    EXPECT_FALSE(s.camera_changed);
    s.dolly(8.0f);  // pointer down: away
    EXPECT_NEAR(s.distance, 4.0f / 1.08f * 1.1f, 1e-5);
    s.zoom(0.0f);  // still marks the camera changed
    EXPECT_TRUE(s.camera_changed);
  }
}

TEST(EditorCamera, SetMessage) {
  struct Case {
    const char* name;
    const char* message;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"pitch out of range, valid yaw before it", R"({"yaw": 30, "pitch": 95})", false,
       "pitch must be in [-89.954376, 89.954376], got 95"},
      {"short target", R"({"target": [1, 2]})", false, "target expects [x, y, z] (finite numbers), got [1,2]"},
      {"target with a text", R"({"target": [1, "a", 3]})", false,
       R"(target expects [x, y, z] (finite numbers), got [1,"a",3])"},
      {"yaw not a number", R"({"yaw": "north"})", false, R"(yaw expects a finite number, got "north")"},
      {"distance above far / 4", R"({"distance": 2000})", false, "distance must be in [0.200000, 1000.000000], got 2000"},
      {"fov below 1", R"({"fov": 0.5})", false, "fov must be in [1.000000, 179.000000], got 0.5"},
      {"all valid", R"({"yaw": 90, "pitch": -45, "distance": 12, "fov": 50, "target": [1, 2, 3]})", true, ""},
      {"empty message", R"({})", true, ""},
  };
  for (const Case& c : cases) {
    // A new session for each case, so the defaults checked below can only differ if this message
    // wrote something.
    EditorSession s;
    std::string error;
    const bool ok = s.set_camera(nlohmann::json::parse(c.message), error);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // An empty message counts as a success and marks the camera changed as well.
    EXPECT_EQ(s.camera_changed, c.ok) << c.name;
    if (!c.ok) {
      // Nothing written.
      EXPECT_EQ(s.yaw, -0.5f) << c.name;
      EXPECT_EQ(s.pitch, 0.5f) << c.name;
      EXPECT_EQ(s.distance, 4.0f) << c.name;
      EXPECT_EQ(s.fov, 70.0f) << c.name;
      EXPECT_EQ(s.target, Vec3d{}) << c.name;
    }
  }
  EditorSession s;
  std::string error;
  // Index 6 is the "all valid" row; inserting a row above it shifts the index.
  ASSERT_TRUE(s.set_camera(nlohmann::json::parse(cases[6].message), error));
  // Messages carry degrees while the session stores radians: 90 becomes 1.5707963. The state
  // message converts back, hence the tolerance on its angles.
  EXPECT_NEAR(s.yaw, 1.5707963f, 1e-6);
  EXPECT_NEAR(s.pitch, -0.7853982f, 1e-6);
  EXPECT_EQ(s.distance, 12.0f);
  EXPECT_EQ(s.fov, 50.0f);
  EXPECT_EQ(s.target, (Vec3d{1, 2, 3}));
  const nlohmann::json state = s.camera_state_json();
  EXPECT_NEAR(state["yaw"].get<double>(), 90.0, 1e-4);
  EXPECT_NEAR(state["pitch"].get<double>(), -45.0, 1e-4);
  EXPECT_EQ(state["target"], nlohmann::json::parse("[1.0, 2.0, 3.0]"));
  for (const char* key : {"distance", "fov", "near", "far", "position", "forward"}) EXPECT_TRUE(state.contains(key));
}

TEST(EditorCamera, OneCameraStatePerFrameAfterTheOtherMessages) {
  SceneTree tree;
  EditorSession s;
  editor_test::look_down_z(s);
  add<BoxNode>(tree.root(), "box");
  s.orbit(5.0f, 0.0f);
  s.mark_camera_changed();
  // Orbiting leaves the target at the origin, so the canvas centre still looks at the box and the
  // pick hits it.
  s.select(tree, {400.0f, 300.0f});
  s.zoom(1.0f);
  s.pan(3.0f, 1.0f);
  s.mark_camera_changed();
  const std::vector<nlohmann::json> out = s.take_outgoing();
  // The camera was marked several times, before and after the selection, yet one state message
  // comes out, and it comes last. The change is held as a flag that take_outgoing turns into a
  // message and clears.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]["type"], "editor_selection");
  EXPECT_EQ(out[1]["type"], "editor_camera_state");
  EXPECT_FALSE(s.camera_changed);
  EXPECT_TRUE(s.take_outgoing().empty());
}

TEST(EditorCamera, FramingTakesTheSubtreeOrTheNodeOrigin) {
  SceneTree tree;
  EditorSession s;
  auto* group = add<Node3D>(tree.root(), "group");
  auto* a = add<BoxNode>(group, "a");
  auto* b = add<BoxNode>(group, "b");
  a->set_position({-2, 0, 0});
  b->set_position({2, 0, 0});
  auto* lone = add<Node3D>(tree.root(), "lone");
  lone->set_position({5, 6, 7});
  add<Node>(tree.root(), "plain");

  // Set by hand to show that framing a node also drops a pending request to frame everything.
  s.frame_all_pending = true;
  ASSERT_TRUE(s.frame_node(tree, "/group"));
  EXPECT_EQ(s.target, Vec3d{});
  // Half the diagonal of the 5 x 1 x 1 box, over sin(35 degrees), with margin.
  const float r = static_cast<float>(std::sqrt(25.0 + 1.0 + 1.0) / 2.0);
  // r is about 2.598 and half the 70 degree field of view is 35, so the distance is 2.598 / 0.5736
  // * 1.1, about 4.98.
  EXPECT_NEAR(s.distance, r / std::sin(35.0f * 3.14159265f / 180.0f) * 1.1f, 1e-4);
  EXPECT_TRUE(s.camera_changed);
  EXPECT_FALSE(s.frame_all_pending);

  ASSERT_TRUE(s.frame_node(tree, "/lone"));
  EXPECT_EQ(s.target, (Vec3d{5, 6, 7}));
  // A plain Node has no 3D position to aim at, so framing it fails just as a missing path does.
  EXPECT_FALSE(s.frame_node(tree, "/plain"));
  EXPECT_FALSE(s.frame_node(tree, "/missing"));
  EXPECT_FALSE(s.frame_selection(tree));  // nothing selected
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(EditorCamera, TheSceneTreeAnswersWithTheEditorCamera) {
  SceneTree tree;
  EditorSession s;
  Transform3D t;
  EXPECT_FALSE(tree.current_camera_3d_transform(t));  // no Camera3D, no editor
  tree.set_editor_view(&s);
  ASSERT_TRUE(tree.current_camera_3d_transform(t));
  EXPECT_EQ(t, s.camera_transform());
  // Moving the session after it was attached shows that the tree asks it on each call instead of
  // keeping a copied transform.
  s.orbit(40.0f, 0.0f);
  ASSERT_TRUE(tree.current_camera_3d_transform(t));
  EXPECT_EQ(t, s.camera_transform());
  // The session is declared after the tree and so is destroyed first; detaching it keeps the tree
  // from holding a dangling pointer.
  tree.set_editor_view(nullptr);
}

}  // namespace
}  // namespace game

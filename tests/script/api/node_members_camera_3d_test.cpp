// Camera3D's members as scripts use them: the projection and its checked
// planes, becoming current, and the screen conversions, which need the
// viewport of a drawn frame and a Camera3D receiver.
#include "api_fixture.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"

namespace api_test {
namespace {

// The fixture has two cameras, to see the current flag move between them, and a plain Node3D as a
// receiver that is no camera. SetUp draws nothing, so a test begins without a 3D viewport and
// calls draw_frame() when it needs one.
class Camera3DMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    eye_ = static_cast<game::Camera3D*>(tree_->root()->add_child(std::make_unique<game::Camera3D>("Eye")));
    other_ = static_cast<game::Camera3D*>(tree_->root()->add_child(std::make_unique<game::Camera3D>("Other")));
    tree_->root()->add_child(std::make_unique<game::Node3D>("Box"));
    prelude_ =
        "local root = Engine.tree_root(); local Eye = root:get_node('Eye'); local Other = root:get_node('Other'); "
        "local Box = root:get_node('Box'); ";
  }
  // One drawn frame through the current camera sets the 3D viewport.
  void draw_frame() {
    // A 200 by 100 screen puts the centre at (100, 50), the point that the conversion tests use.
    renderer_.logical = {200.0f, 100.0f};
    // Comes before the render, because the viewport is set by a frame drawn through the current
    // camera.
    eye_->make_current();
    tree_->render(renderer_);
  }

  game::Camera3D* eye_ = nullptr;
  game::Camera3D* other_ = nullptr;
};

// The cases run in order on one camera, and accepted values stay. The near and far refusals quote
// the defaults, 200 and 0.05, so they have to come before the case that stores 0.5 and 50.
TEST_F(Camera3DMembersTest, PropertiesAreCheckedBeforeTheyAreStored) {
  const std::string fov = "Camera3D.fov (vertical, degrees) must be a finite number in [1, 179] (got ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Eye.fov = 0.5", fov + "0.500000)"},
      {"Eye.fov = 180", fov + "180.000000)"},
      {"Eye.fov = 1; Eye.fov = 179", "ok"},
      {"Eye.size = 0", "Camera3D.size (visible height, metres) must be a finite number > 0 (got 0.000000)"},
      {"Eye.size = 4", "ok"},
      {"Eye.near = 250", "Camera3D.near must be a finite number > 0 and < far (200), got 250.000000"},
      {"Eye.near = 200", "Camera3D.near must be a finite number > 0 and < far (200), got 200.000000"},
      {"Eye.near = 0", "Camera3D.near must be a finite number > 0 and < far (200), got 0.000000"},
      {"Eye.near = 0/0", "Camera3D.near must be a finite number > 0 and < far (200), got "},
      {"Eye.far = 0.01", "Camera3D.far must be a finite number > near (0.05), got 0.010000"},
      {"Eye.far = math.huge", "Camera3D.far must be a finite number > near (0.05), got inf"},
      {"Eye.near = 0.5; Eye.far = 50", "ok"},
      {"Eye.projection = 'Orthographic'",
       "Camera3D.projection must be 'perspective' or 'orthographic', got 'Orthographic'"},
      {"Eye.projection = 'orthographic'", "ok"},
      {"Eye.current = true", "NodeHandle: cannot write 'current'."},
  };
  for (const auto& [body, want] : cases) {
    const std::string got = error_of(body);
    // True when the message begins with the expected text. The NaN case leaves out the number
    // because its printed form can differ between platforms, and the refusal for 'current' goes on
    // after the part given here.
    EXPECT_EQ(got.rfind(want, 0), 0u) << body << "\n  got: " << got;
  }
  // These are the last accepted values. fov reads 179 because 1 and 179, both inside the range,
  // were stored one after the other, and the refusals left no trace.
  EXPECT_EQ(eval("Eye.fov, Eye.size, Eye.near, Eye.far, Eye.projection"), "179\t4\t0.5\t50\torthographic");
  EXPECT_EQ(eye_->projection, game::Camera3D::kOrthographic);
  EXPECT_FLOAT_EQ(eye_->near_plane, 0.5f);
  EXPECT_FLOAT_EQ(eye_->far_plane, 50.0f);
}

// At most one camera is current: making one current clears the other's flag. Before the first call
// neither is.
TEST_F(Camera3DMembersTest, MakeCurrentMovesTheCurrentFlag) {
  EXPECT_EQ(eval("Eye.current, Other.current"), "false\tfalse");
  // Luau evaluates the list from left to right, so the two flags are read after make_current() has
  // done its work.
  EXPECT_EQ(eval("Eye:make_current(), Eye.current, Other.current"), "true\ttrue\tfalse");
  EXPECT_EQ(eval("Other:make_current(), Eye.current, Other.current"), "true\tfalse\ttrue");
  // The tree's own record has to agree with the flags that the scripts see.
  EXPECT_EQ(tree_->current_camera_3d(), other_);
}

// The same three methods are tried before and after the first drawn frame. Until then they raise
// instead of answering from a viewport that is not there.
TEST_F(Camera3DMembersTest, ScreenConversionsNeedADrawnFrame) {
  const std::string later =
      ": the 3D viewport is not known until the first frame is drawn (call it from _process / an input handler, not "
      "_ready)";
  EXPECT_EQ(error_of("Eye:project_ray({x = 1, y = 1})"), "Camera3D.project_ray" + later);
  EXPECT_EQ(error_of("Eye:unproject(Vec3(0, 0, -1))"), "Camera3D.unproject" + later);
  EXPECT_EQ(error_of("Eye:screen_to_ground({x = 1, y = 1}, 0)"), "Camera3D.screen_to_ground" + later);

  // From here on the viewport is 200 by 100 and Eye is the current camera, still at the origin.
  draw_frame();
  // The centre of the screen looks straight down -Z from the camera.
  EXPECT_EQ(eval("(function() local r = Eye:project_ray({x = 100, y = 50}) return r.origin.z, r.dir.x, r.dir.z end)()"),
            "0\t0\t-1");
  // A point 10 units straight ahead lands on the centre of the screen.
  EXPECT_EQ(eval("(function() local p = Eye:unproject(Vec3(0, 0, -10)) return p.x, p.y, p.behind end)()"),
            "100\t50\tfalse");
  // The camera looks along -Z, so a point at +10 lies behind it. That is reported through the flag
  // and not as an error.
  EXPECT_EQ(eval("Eye:unproject(Vec3(0, 0, 10)).behind"), "true");
  // From y = 2 a point below the centre meets the ground ahead; the centre
  // ray runs parallel to it.
  eye_->set_position({0.0, 2.0, 0.0});
  // Screen y grows downwards, so 90 is below the centre at 50 and the ray tilts towards the
  // ground. The hit must be on the plane y = 0, within a small tolerance, and in front of the
  // camera at negative z.
  EXPECT_EQ(eval("(function() local g = Eye:screen_to_ground({x = 100, y = 90}, 0) return math.abs(g.y) < 1e-4, g.z < 0 end)()"),
            "true\ttrue");
  // The centre ray stays at height 2 and does not meet y = 0. That gives nil, not an error.
  EXPECT_EQ(eval("Eye:screen_to_ground({x = 100, y = 50}, 0)"), "nil");
}

TEST_F(Camera3DMembersTest, ScreenConversionsCheckReceiverAndArguments) {
  // Drawn first, so that the refusals below are about the receiver and the arguments and not about
  // the missing viewport.
  draw_frame();
  // The dot calls pass a chosen receiver, either another kind of node or no node at all. With a
  // colon the camera itself is argument 1, which is why a bad first argument in the script is
  // reported as #2.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Eye.project_ray(Box, {x = 1, y = 1})", "Camera3D.project_ray: receiver is not a Camera3D"},
      {"Eye.unproject(Box, Vec3(0, 0, 0))", "Camera3D.unproject: receiver is not a Camera3D"},
      {"Eye.screen_to_ground(Box, {x = 1, y = 1}, 0)", "Camera3D.screen_to_ground: receiver is not a Camera3D"},
      {"Eye.project_ray(5, {x = 1, y = 1})", "Camera3D.project_ray: receiver is not a node (call with ':')"},
      {"Eye:project_ray({x = 1, y = 1}, 2)", "Camera3D.project_ray: too many arguments (expected 1)"},
      {"Eye:unproject(Vec3(0, 0, 0), 2)", "Camera3D.unproject: too many arguments (expected 1)"},
      {"Eye:screen_to_ground({x = 1, y = 1}, 0, 3)", "Camera3D.screen_to_ground: too many arguments (expected 2)"},
      {"Eye:screen_to_ground({x = 1, y = 1}, 0/0)", "Camera3D.screen_to_ground: plane_y must be finite"},
      {"Eye:screen_to_ground({x = 1, y = 1}, -math.huge)", "Camera3D.screen_to_ground: plane_y must be finite"},
      {"Eye:project_ray({x = 1})",
       "Camera3D.project_ray: screen_point must be a table with numeric x and y (e.g. {x = 100, y = 50}), got table"},
      {"Eye:screen_to_ground(Vec3(1, 2, 3), 0)",
       "invalid argument #2 to 'Camera3D.screen_to_ground' (table expected, got vector)"},
      // the point and plane_y are read before the count is checked
      {"Eye:project_ray(5, 6)", "invalid argument #2 to 'Camera3D.project_ray' (table expected, got number)"},
      {"Eye:unproject({}, 2)", "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got table"},
      {"Eye:screen_to_ground({x = 1, y = 1}, 0/0, 3)", "Camera3D.screen_to_ground: plane_y must be finite"},
      {"Eye:unproject({x = 1, y = 2, z = 3})", "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got table"},
  };
  for (const auto& [body, want] : cases) {
    const std::string got = error_of(body);
    EXPECT_EQ(got.rfind(want, 0), 0u) << body << "\n  got: " << got;
  }
}

TEST_F(Camera3DMembersTest, FollowTargetTakesAnotherNode3DOrNil) {
  // A real node of the wrong kind, so the refusal tests the Node3D requirement and not merely
  // whether the value is a node.
  tree_->root()->add_child(std::make_unique<game::Node2D>("Flat"));
  // Appended once the node exists, as the lookup runs at the head of each script after this.
  prelude_ += "local Flat = root:get_node('Flat'); ";
  // The last case sets all four follow members together, and the reads after the loop look for
  // those values.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Eye.follow_target = Eye", "Camera3D.follow_target: a camera cannot follow itself"},
      {"Eye.follow_target = Flat", "Camera3D.follow_target must be a Node3D (or nil)"},
      {"Eye.follow_target = 5", "Camera3D.follow_target: expected a node or nil, got number"},
      {"Eye.follow_smoothing = -1",
       "Camera3D.follow_smoothing (1/s, 0 = none) must be a finite number >= 0 (got -1.000000)"},
      {"Eye.follow_offset = Vec3(0, 1/0, 0)", "Vec3 components must be finite"},
      {"Eye.follow_target = Box; Eye.follow_offset = Vec3(0, 2, 5); Eye.follow_smoothing = 4; "
       "Eye.follow_look_at = true",
       "ok"},
  };
  for (const auto& [body, want] : cases) {
    const std::string got = error_of(body);
    EXPECT_EQ(got.rfind(want, 0), 0u) << body << "\n  got: " << got;
  }
  EXPECT_EQ(eval("Eye.follow_target.name, Eye.follow_offset.z, Eye.follow_smoothing, Eye.follow_look_at"),
            "Box\t5\t4\ttrue");
  // Cleared by hand, so that if it is true afterwards, reset_smoothing() must have set it.
  eye_->snap_next = false;
  ASSERT_TRUE(run("Eye:reset_smoothing()"));
  EXPECT_TRUE(eye_->snap_next);
  ASSERT_TRUE(run("Eye.follow_target = nil"));
  // The camera keeps its target as an id, and 0 stands for no target.
  EXPECT_EQ(eye_->follow_target_id, 0u);
  EXPECT_EQ(eval("Eye.follow_target"), "nil");
  // A target freed later reads nil.
  ASSERT_TRUE(run("Eye.follow_target = Other"));
  // The camera still holds the id of a node that is gone, and other_ must not be used after this.
  tree_->root()->remove_child(other_);
  // The prelude is replaced because the old one looks up Other, which is no longer in the tree.
  prelude_ = "local Eye = Engine.tree_root():get_node('Eye'); ";
  // Reading a target whose node has gone gives nil, the same as when none was set, so a script
  // needs just one check.
  EXPECT_EQ(eval("Eye.follow_target"), "nil");
}

}  // namespace
}  // namespace api_test

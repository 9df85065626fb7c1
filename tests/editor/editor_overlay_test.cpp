// The editor overlay's line geometry, colours and depth flags, read through
// a recording renderer, and the colour helpers of the gizmo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "editor/editor_overlay.h"
#include "editor/editor_session.h"
#include "editor_fixture.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/bodies/joint_3d.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using editor_test::add;
using editor_test::BoxNode;
using LineDraw = testkit::RecordingRenderer::LineDraw3D;

constexpr double kPi = std::numbers::pi;

bool near(const Vec3d& a, const Vec3d& b, double eps = 1e-6) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

bool same_color(const Color& a, const Color& b, float eps = 1e-4f) {
  return std::fabs(a.r - b.r) < eps && std::fabs(a.g - b.g) < eps && std::fabs(a.b - b.b) < eps &&
         std::fabs(a.a - b.a) < eps;
}

bool has_segment(const std::vector<DebugLine3D>& lines, const Vec3d& a, const Vec3d& b) {
  return std::any_of(lines.begin(), lines.end(), [&](const DebugLine3D& l) {
    return (near(l.a, a) && near(l.b, b)) || (near(l.a, b) && near(l.b, a));
  });
}

// The x of lines along z and the z of lines along x.
std::set<int> line_positions(const std::vector<DebugLine3D>& lines, bool along_z) {
  std::set<int> out;
  for (const DebugLine3D& l : lines) {
    const bool runs_along_z = l.a.x == l.b.x;
    if (runs_along_z == along_z) out.insert(static_cast<int>(std::lround(along_z ? l.a.x : l.a.z)));
  }
  return out;
}

TEST(EditorOverlayGrid, LinesFollowTheSnappedCentreAndLeaveTheAxesToTheirOwnLists) {
  // Distance 4: inner 4 and outer 20 give R = 20 and F = 10.
  GridLines g = build_grid_lines({1.0, 0.0, -2.0}, 4.0f, 20.0f);
  EXPECT_EQ(line_positions(g.major, true), (std::set<int>{-20, -10, 10, 20}));
  EXPECT_EQ(line_positions(g.major, false), (std::set<int>{-20, -10, 10, 20}));
  std::set<int> minors;
  for (int i = -9; i <= 9; ++i) {
    if (i != 0) minors.insert(i);
  }
  EXPECT_EQ(line_positions(g.minor, true), minors);
  EXPECT_EQ(line_positions(g.minor, false), minors);
  EXPECT_TRUE(has_segment(g.major, {20, 0, -20}, {20, 0, 20}));
  EXPECT_TRUE(has_segment(g.minor, {3, 0, -10}, {3, 0, 10}));
  EXPECT_TRUE(has_segment(g.minor, {-10, 0, -7}, {10, 0, -7}));
  ASSERT_EQ(g.x_axis.size(), 1u);
  EXPECT_TRUE(has_segment(g.x_axis, {-20, 0, 0}, {20, 0, 0}));
  ASSERT_EQ(g.z_axis.size(), 1u);
  EXPECT_TRUE(has_segment(g.z_axis, {0, 0, -20}, {0, 0, 20}));

  // Far along x: the centre snaps to 1000, the Z axis line is out of reach.
  g = build_grid_lines({1000.0, 0.0, 0.0}, 4.0f, 20.0f);
  EXPECT_TRUE(g.z_axis.empty());
  ASSERT_EQ(g.x_axis.size(), 1u);
  EXPECT_TRUE(has_segment(g.x_axis, {980, 0, 0}, {1020, 0, 0}));
  EXPECT_EQ(line_positions(g.major, true), (std::set<int>{980, 990, 1000, 1010, 1020}));
  // z = 0 is the X axis line's, so the majors along x skip it.
  EXPECT_EQ(line_positions(g.major, false), (std::set<int>{-20, -10, 10, 20}));

  // The widest grid stays within 201 lines a direction.
  g = build_grid_lines({}, 30.0f, 100.0f);
  const size_t along_z = line_positions(g.major, true).size() + line_positions(g.minor, true).size() + 1;
  EXPECT_LE(along_z, 201u);
  EXPECT_EQ(line_positions(g.minor, true).size(), 54u);  // |i| <= 30 off the tens
}

TEST(EditorOverlayHelpers, JointCameraAndArrowGeometry) {
  struct Case {
    const char* what;
    std::vector<DebugLine3D> lines;
    size_t segments;
  };
  const Transform3D id;
  auto hinge = [&](bool limit, float lo, float hi) {
    std::vector<DebugLine3D> l;
    append_hinge_lines(id, limit, lo, hi, l);
    return l;
  };
  auto slider = [&](float lo, float hi) {
    std::vector<DebugLine3D> l;
    append_slider_lines(id, lo, hi, l);
    return l;
  };
  auto frustum = [&](uint8_t projection, float aspect) {
    Camera3D camera("cam");
    camera.projection = projection;
    camera.size = 4.0f;
    camera.fov = 90.0f;
    std::vector<DebugLine3D> l;
    append_camera_frustum_lines(camera, aspect, l);
    return l;
  };
  std::vector<DebugLine3D> arrow;
  append_axis_gizmo_lines({1, 2, 3}, 2.0f, 0, arrow);
  const std::vector<Case> cases = {
      {"hinge without limit: the axis", hinge(false, -1.0f, 1.0f), 1},
      {"hinge lower = upper: axis and one radius", hinge(true, 0.5f, 0.5f), 2},
      {"hinge lower > upper: axis, full circle, two radii", hinge(true, 1.0f, -1.0f), 35},
      {"hinge arc", hinge(true, -1.0f, 1.0f), 35},
      {"slider lower > upper: two crossing lines", slider(1.0f, -1.0f), 2},
      {"slider range with two squares", slider(-1.0f, 2.0f), 10},
      {"perspective frustum", frustum(Camera3D::kPerspective, 2.0f), 15},
      {"orthographic box with its up marker", frustum(Camera3D::kOrthographic, 2.0f), 19},
      {"arrow", arrow, static_cast<size_t>(kGizmoArrowSegments)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines.size(), c.segments) << c.what;

  const auto same = hinge(true, 0.5f, 0.5f);
  EXPECT_TRUE(has_segment(same, {0, 0, 0.5}, {0, 0, -0.5}));
  EXPECT_TRUE(has_segment(same, {0, 0, 0}, {0.25 * std::cos(0.5), -0.25 * std::sin(0.5), 0}));
  // The full circle ends at pi from both sides: both radii lie on (-0.25, 0, 0).
  const auto full = hinge(true, 1.0f, -1.0f);
  EXPECT_TRUE(near(full[full.size() - 1].b, {-0.25, 0, 0}));
  EXPECT_TRUE(near(full[full.size() - 2].b, {-0.25, 0, 0}));
  EXPECT_TRUE(has_segment(full, {0.25 * std::cos(kPi / 16), 0.25 * std::sin(kPi / 16), 0}, {0.25, 0, 0}));

  EXPECT_TRUE(has_segment(slider(1.0f, -1.0f), {0.5, 0, 0}, {-0.5, 0, 0}));
  const auto range = slider(-1.0f, 2.0f);
  EXPECT_TRUE(has_segment(range, {-1, 0, 0}, {2, 0, 0}));
  EXPECT_TRUE(has_segment(range, {2, -0.25, 0.25}, {2, 0.25, 0.25}));

  // Orthographic: size 4 gives d = 2, f = 4; depth 1; the marker on the far face.
  const auto ortho = frustum(Camera3D::kOrthographic, 2.0f);
  EXPECT_TRUE(has_segment(ortho, {4, 2, -1}, {4, -2, -1}));
  EXPECT_TRUE(has_segment(ortho, {4, 2, 0}, {-4, 2, 0}));
  EXPECT_TRUE(has_segment(ortho, {0, 3, -1}, {0.5, 2, -1}));
  for (const DebugLine3D& l : ortho) EXPECT_TRUE(l.a.z >= -1.0 - 1e-9 && l.a.z <= 1e-9);

  // Perspective, fov 90 and a wide aspect: x reaches sin 45, y half that.
  const double s = std::sin(kPi / 4);
  const auto persp = frustum(Camera3D::kPerspective, 2.0f);
  EXPECT_TRUE(has_segment(persp, {0, 0, 0}, {s, s / 2, -s / 2}));
  EXPECT_TRUE(has_segment(persp, {0, s / 2 + 0.5 * s, -s / 2}, {0.25 * s, s / 2, -s / 2}));

  // The arrow's shaft reaches 1.75 scale along x; its cone ring sits at 1.4.
  EXPECT_TRUE(has_segment(arrow, {1, 2, 3}, {4.5, 2, 3}));
  EXPECT_TRUE(has_segment(arrow, {1, 2.03, 3}, {3.8, 2.03, 3}));
  EXPECT_TRUE(has_segment(arrow, {3.8, 2.13, 3}, {4.5, 2, 3}));
}

TEST(EditorOverlayColors, HighlightAndHueTurns) {
  struct Case {
    const char* what;
    Color got;
    Color want;
  };
  const std::vector<Case> cases = {
      {"highlight of red: pale red", highlight_color({1, 0, 0, 0.5f}), {1, 0.75f, 0.75f, 1}},
      {"highlight of dark blue", highlight_color({0, 0, 0.5f, 1}), {0.75f, 0.75f, 1, 1}},
      {"highlight of grey: white", highlight_color({0.3f, 0.3f, 0.3f, 0.2f}), {1, 1, 1, 1}},
      {"half a turn of red: cyan", rotate_hue({1, 0, 0, 0.4f}, 0.5f), {0, 1, 1, 0.4f}},
      {"a third of a turn of red: green", rotate_hue({1, 0, 0, 1}, 1.0f / 3.0f), {0, 1, 0, 1}},
      {"wrapped turns", rotate_hue({0, 0, 1, 1}, 1.5f), {1, 1, 0, 1}},
      {"grey is unchanged", rotate_hue({0.4f, 0.4f, 0.4f, 0.7f}, 0.5f), {0.4f, 0.4f, 0.4f, 0.7f}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_color(c.got, c.want))
        << c.what << ": " << c.got.r << " " << c.got.g << " " << c.got.b << " " << c.got.a;
  }
}

// A scene seen from (0, 0, 10): a selected box at the origin, a camera and a
// hinge joint.
struct OverlayScene {
  testkit::LogCapture log;  // the hinge joins no bodies and says so
  SceneTree tree;
  EditorSession s;
  testkit::RecordingRenderer r;
  BoxNode* box = nullptr;
  Camera3D* camera = nullptr;
  HingeJoint3D* hinge = nullptr;
  OverlayScene() {
    editor_test::look_down_z(s, 4.0f);
    box = add<BoxNode>(tree.root(), "box");
    camera = add<Camera3D>(tree.root(), "cam");
    camera->set_position({0, 1, 5});
    hinge = add<HingeJoint3D>(tree.root(), "hinge");
    s.selection_path = "/box";
  }
  std::vector<LineDraw> draw() {
    r.line_draws_3d.clear();
    CameraView3D view = s.camera_view(800.0f / 600.0f);
    s.draw_overlay(r, tree, view);
    return r.line_draws_3d;
  }
};

struct Expected {
  Color color;
  int depth;
  int count;  // -1: any
};

void expect_draws(const std::vector<LineDraw>& got, const std::vector<Expected>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(same_color(got[i].color, want[i].color)) << what << " draw " << i;
    EXPECT_EQ(got[i].depth_tested, want[i].depth) << what << " draw " << i;
    if (want[i].count >= 0) {
      EXPECT_EQ(got[i].count, want[i].count) << what << " draw " << i;
    }
    EXPECT_EQ(got[i].points.size(), static_cast<size_t>(got[i].count) * 2) << what << " draw " << i;
  }
}

const std::vector<Expected> kGrid = {{{0.38f, 0.38f, 0.38f, 0.5f}, 1, 36},
                                     {{0.56f, 0.56f, 0.56f, 0.5f}, 1, 8},
                                     {{0.96f, 0.2f, 0.32f, 1}, 1, 1},
                                     {{0.16f, 0.55f, 0.96f, 1}, 1, 1}};
const Expected kCameraLines{{0.8f, 0.4f, 0.8f, 1}, 1, 15};
const Expected kHingeLines{{0.5f, 0.8f, 1, 1}, 0, 1};
const Expected kBoxSolid{{1, 0.5f, 0, 1}, 1, 12};
const Expected kBoxFaint{{1, 0.5f, 0, 0.3f}, 0, 12};
const Expected kArrowX{{0.96f, 0.2f, 0.32f, 1}, 0, 21};
const Expected kArrowY{{0.53f, 0.84f, 0.01f, 1}, 0, 21};
const Expected kArrowZ{{0.16f, 0.55f, 0.96f, 1}, 0, 21};

std::vector<Expected> join(std::vector<std::vector<Expected>> parts) {
  std::vector<Expected> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(EditorOverlayDraw, EachKindGoesOutOnceInItsColourAndDepthFlag) {
  OverlayScene scene;
  const auto draws = scene.draw();
  expect_draws(draws, join({kGrid, {kCameraLines, kHingeLines, kBoxSolid, kBoxFaint, kArrowX, kArrowY, kArrowZ}}),
               "selected box");
  // The box is grown by 0.01 on every side.
  const LineDraw& solid = draws[kGrid.size() + 2];
  double lo = 1e9;
  for (const Vec3d& p : solid.points) lo = std::min(lo, p.x);
  EXPECT_NEAR(lo, -0.51, 1e-9);

  // Selected nodes without bounds draw their gizmo and no box; the view tool
  // and a hidden camera take their lines away.
  scene.s.selection_path = "/hinge";
  expect_draws(scene.draw(), join({kGrid, {kCameraLines, kHingeLines, kArrowX, kArrowY, kArrowZ}}), "no bounds");
  scene.s.set_tool(EditorSession::kViewTool);
  scene.s.selection_path = "/box";
  scene.camera->set_visible(false);
  expect_draws(scene.draw(), join({kGrid, {kHingeLines, kBoxSolid, kBoxFaint}}), "view tool");

  // Nothing selected past the root.
  scene.s.selection_path = "/missing";
  expect_draws(scene.draw(), join({kGrid, {kHingeLines}}), "missing selection");
}

TEST(EditorOverlayDraw, TheSelectedCameraIsOrangeAndTheHighlightFollowsTheDrag) {
  OverlayScene scene;
  scene.s.selection_path = "/cam";
  // The camera has no bounds: its frustum again in the selection colour.
  const Expected selected_frustum{{1, 0.5f, 0, 1}, 0, 15};
  expect_draws(scene.draw(), join({kGrid, {kCameraLines, kHingeLines, selected_frustum, kArrowX, kArrowY, kArrowZ}}),
               "selected camera");

  scene.s.selection_path = "/box";
  scene.s.hovered_handle = 2;
  auto draws = scene.draw();
  ASSERT_EQ(draws.size(), kGrid.size() + 7);
  EXPECT_TRUE(same_color(draws.back().color, highlight_color(kArrowZ.color)));
  // During a drag the dragged axis stays highlighted, whatever is hovered.
  scene.s.drag.active = true;
  scene.s.drag.axis = 0;
  scene.s.hovered_handle = -1;
  draws = scene.draw();
  ASSERT_EQ(draws.size(), kGrid.size() + 7);
  EXPECT_TRUE(same_color(draws[draws.size() - 3].color, highlight_color(kArrowX.color)));
  EXPECT_TRUE(same_color(draws.back().color, kArrowZ.color));
}

TEST(EditorOverlayDraw, AFrameAllRequestFramesTheWholeTreeOnce) {
  OverlayScene scene;
  scene.box->set_position({30, 0, 0});
  scene.s.frame_all_pending = true;
  scene.draw();
  EXPECT_FALSE(scene.s.frame_all_pending);
  EXPECT_TRUE(scene.s.camera_changed);
  EXPECT_NEAR(scene.s.target.x, 30.0, 1e-9);
  // The grid follows the new target.
  const auto draws = scene.draw();
  ASSERT_FALSE(draws.empty());
  double hi = -1e9;
  for (const Vec3d& p : draws[1].points) hi = std::max(hi, p.x);
  EXPECT_GE(hi, 40.0);
}

TEST(EditorOverlayDraw, TheSceneTreeDrawsThroughTheEditorCameraThenTheOverlay) {
  OverlayScene scene;
  scene.r.logical = {800.0f, 600.0f};
  scene.s.fov = 70.0f;
  scene.s.far = 4000.0f;
  scene.tree.set_editor_view(&scene.s);
  scene.tree.render(scene.r);
  // The editor camera's own projection and planes, not a stand-in's.
  const Mat4d want = scene.s.camera_view(800.0f / 600.0f).projection;
  EXPECT_EQ(scene.r.last_camera_3d.projection, want);
  EXPECT_FLOAT_EQ(scene.r.last_camera_3d.far_plane, 4000.0f);
  EXPECT_EQ(scene.r.last_camera_3d.camera, scene.s.camera_transform());
  // The overlay came after the scene: the grid first, the arrows last.
  ASSERT_GE(scene.r.line_draws_3d.size(), kGrid.size() + 3);
  EXPECT_TRUE(same_color(scene.r.line_draws_3d.front().color, kGrid.front().color));
  EXPECT_TRUE(same_color(scene.r.line_draws_3d.back().color, kArrowZ.color));
  scene.tree.set_editor_view(nullptr);
}

}  // namespace
}  // namespace game

// Gizmo drags: the anchor and handle hit test, the drag along an axis, and
// the "editor_edit" messages that stand in for moving the node.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/editor_session.h"
#include "editor_fixture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using editor_test::add;
using editor_test::BoxNode;
using editor_test::canvas_of;

constexpr const char* kWarning =
    R"j({"code":"editor.gizmo.no_studio","detail":"a gizmo drag needs Tavric Studio (a studio-link client) to receive editor_edit: the editor never writes a node itself (Studio owns undo and save)","fix":"open the scene in Studio, or move the node with agent-attach set-node-prop (runtime only)"})j";

// A selected box at the origin, seen from (0, 0, 10), with a studio.
struct Scene {
  SceneTree tree;
  EditorSession s;
  BoxNode* box = nullptr;
  Scene() {
    editor_test::look_down_z(s);
    box = add<BoxNode>(tree.root(), "box");
    s.selection_path = "/box";
    s.studio_connected = true;
  }
  float scale() { return s.gizmo_anchor(tree).scale; }
  // The canvas point over a world point on the node's X handle.
  Vec2 on_x_handle(double along = 1.0) { return canvas_of(s, {along * scale(), 0, 0}); }
  std::vector<nlohmann::json> edits() {
    std::vector<nlohmann::json> out;
    for (nlohmann::json& m : s.take_outgoing()) {
      if (m["type"] == "editor_edit") out.push_back(std::move(m));
    }
    return out;
  }
};

TEST(EditorGizmo, AnchorAndHandles) {
  {
    Scene sc;
    const GizmoAnchor a = sc.s.gizmo_anchor(sc.tree);
    ASSERT_TRUE(a.valid);
    // 80 canvas points at depth 10 in a 600-point-high view.
    const double expected = 80.0 / (600.0 / (std::tan(35.0 * M_PI / 180.0) * 2.0 * 10.0));
    EXPECT_NEAR(a.scale, expected, 1e-5);
    // Lower than 400 points: smaller in proportion.
    sc.s.viewport_height = 200.0f;
    EXPECT_NEAR(sc.s.gizmo_anchor(sc.tree).scale, 80.0 / (200.0 / (std::tan(35.0 * M_PI / 180.0) * 20.0)) * 0.5, 1e-5);
  }
  {
    // No anchor in the view tool, without a selection, without a viewport,
    // or with the node at the camera.
    Scene view_tool;
    view_tool.s.set_tool(EditorSession::kViewTool);
    EXPECT_FALSE(view_tool.s.gizmo_anchor(view_tool.tree).valid);
    EXPECT_EQ(view_tool.s.hover(view_tool.tree, {400, 300}), -1);
    EXPECT_FALSE(view_tool.s.begin_gizmo_drag(view_tool.tree, {400, 300}));
    Scene none;
    none.s.selection_path.clear();
    EXPECT_FALSE(none.s.gizmo_anchor(none.tree).valid);
    Scene no_view;
    no_view.s.viewport_height = 0.0f;
    EXPECT_FALSE(no_view.s.gizmo_anchor(no_view.tree).valid);
    Scene at_camera;
    at_camera.box->set_position({0, 0, 10});
    EXPECT_FALSE(at_camera.s.gizmo_anchor(at_camera.tree).valid);
  }
  {
    // Nearer handle, and the later axis on equal distances.
    GizmoAnchor a{{0, 0, 0}, 2.0f, true};
    EXPECT_EQ(hit_test_gizmo_handles(a, {{2, 0.1, 5}, {0, 0, -1}}), 0);
    EXPECT_EQ(hit_test_gizmo_handles(a, {{0.1, 2, 5}, {0, 0, -1}}), 1);
    EXPECT_EQ(hit_test_gizmo_handles(a, {{2, 0.5, 5}, {0, 0, -1}}), -1);
    // The line x + y = 2 at height 0.125 crosses both handles at 0.125.
    const PickRay both{{-2, 4, 0.125}, Vec3d{1, -1, 0}};
    float t = 0.0f;
    float u = 0.0f;
    const float dx = ray_segment_distance(both, {0.4, 0, 0}, {3.5, 0, 0}, t, u);
    const float dy = ray_segment_distance(both, {0, 0.4, 0}, {0, 3.5, 0}, t, u);
    ASSERT_EQ(dx, dy);
    EXPECT_NEAR(dx, 0.125f, 1e-6);
    EXPECT_EQ(hit_test_gizmo_handles(a, both), 1);
  }
}

TEST(EditorGizmo, DragsBecomeEdits) {
  {
    // A move, a 0.0004 move that sends nothing, then the release.
    Scene sc;
    const double s = sc.scale();
    ASSERT_TRUE(sc.s.begin_gizmo_drag(sc.tree, sc.on_x_handle()));
    EXPECT_STREQ(sc.s.drag_axis_name(), "x");
    EXPECT_EQ(sc.s.hovered_handle, 0);
    EXPECT_TRUE(sc.edits().empty());  // nothing at the start
    sc.s.update_drag(sc.tree, canvas_of(sc.s, {s + 0.0004, 0, 0}));
    EXPECT_TRUE(sc.edits().empty());
    sc.s.update_drag(sc.tree, canvas_of(sc.s, {s + 0.5, 0.3, 0}));
    std::vector<nlohmann::json> e = sc.edits();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].dump(), R"({"drag":1,"node_path":"/box","phase":"move","prop":"position","type":"editor_edit","value":[0.5,0.0,0.0]})");
    // The node itself stays.
    EXPECT_EQ(sc.box->get_position(), Vec3d{});
    sc.s.update_drag(sc.tree, canvas_of(sc.s, {s + 0.5, 0, 0}));  // same rounded value
    EXPECT_TRUE(sc.edits().empty());
    sc.s.update_drag(sc.tree, canvas_of(sc.s, {s - 0.25, 0, 0}));
    sc.s.end_drag(sc.tree);
    e = sc.edits();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["value"], nlohmann::json::parse("[-0.25, 0, 0]"));
    EXPECT_EQ(e[1]["phase"], "end");
    EXPECT_EQ(e[1]["value"], e[0]["value"]);
    EXPECT_FALSE(sc.s.drag.active);
    EXPECT_EQ(sc.s.drag_axis_name(), nullptr);

    // The second drag: id 2; cancelling after a move sends the start back.
    sc.box->set_position({1, 2, 3});
    const Vec2 press = canvas_of(sc.s, sc.box->get_position() + Vec3d{sc.scale(), 0, 0});
    ASSERT_TRUE(sc.s.begin_gizmo_drag(sc.tree, press));
    sc.s.update_drag(sc.tree, canvas_of(sc.s, sc.box->get_position() + Vec3d{sc.scale() + 1.0, 0, 0}));
    sc.s.cancel_drag();
    e = sc.edits();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["drag"], 2);
    EXPECT_EQ(e[0]["value"], nlohmann::json::parse("[2, 2, 3]"));
    EXPECT_EQ(e[1]["phase"], "cancel");
    EXPECT_EQ(e[1]["value"], nlohmann::json::parse("[1, 2, 3]"));
    // A drag that never moved ends and cancels without a message.
    ASSERT_TRUE(sc.s.begin_gizmo_drag(sc.tree, press));
    sc.s.end_drag(sc.tree);
    ASSERT_TRUE(sc.s.begin_gizmo_drag(sc.tree, press));
    sc.s.cancel_drag();
    EXPECT_TRUE(sc.edits().empty());
    EXPECT_EQ(sc.s.next_drag_id, 5u);
  }
  {
    // Under a rotated parent the value is in the parent's space.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    s.studio_connected = true;
    auto* parent = add<Node3D>(tree.root(), "parent");
    parent->set_rotation({0, M_PI / 2, 0});
    parent->set_position({0, 1, 0});
    auto* child = add<BoxNode>(parent, "child");
    child->set_position({1, 0, 0});
    s.selection_path = "/parent/child";
    const Vec3d origin = child->get_global_transform().origin;
    const double scale = s.gizmo_anchor(tree).scale;
    ASSERT_TRUE(s.begin_gizmo_drag(tree, canvas_of(s, origin + Vec3d{scale, 0, 0})));
    s.update_drag(tree, canvas_of(s, origin + Vec3d{scale + 0.5, 0, 0}));
    const std::vector<nlohmann::json> out = s.take_outgoing();
    ASSERT_EQ(out.size(), 1u);
    const Vec3d local = parent->to_local(origin + Vec3d{0.5, 0, 0});
    EXPECT_EQ(out[0]["node_path"], "/parent/child");
    EXPECT_NEAR(out[0]["value"][0].get<double>(), local.x, 1e-3);
    EXPECT_NEAR(out[0]["value"][1].get<double>(), local.y, 1e-3);
    EXPECT_NEAR(out[0]["value"][2].get<double>(), local.z, 1e-3);
    // A rotation of 90 degrees about Y turns world +X into local +Z.
    EXPECT_NEAR(local.z - 0.0, 0.5, 1e-6);
  }
}

TEST(EditorGizmo, WithoutAStudioTheDragDoesNotStartAndWarnsOnce) {
  testkit::LogCapture log;
  Scene sc;
  sc.s.studio_connected = false;
  EXPECT_FALSE(sc.s.begin_gizmo_drag(sc.tree, sc.on_x_handle()));
  EXPECT_FALSE(sc.s.begin_gizmo_drag(sc.tree, sc.on_x_handle()));
  EXPECT_EQ(log.count(kWarning), 1);
  EXPECT_TRUE(sc.s.no_studio_warned);
  // A press that misses the handles is not a gizmo press: no warning.
  Scene miss;
  miss.s.studio_connected = false;
  EXPECT_FALSE(miss.s.begin_gizmo_drag(miss.tree, {10, 10}));
  EXPECT_FALSE(miss.s.no_studio_warned);
  EXPECT_EQ(log.count(kWarning), 1);
}

TEST(EditorGizmo, RoundingAndPlanes) {
  struct Case {
    Vec3d in;
    Vec3d out;
  };
  const Case cases[] = {
      {{0.0004, -0.0004, 1.2345}, {0, 0, 1.235}},
      {{-1.25, 2.0, 1e-9}, {-1.25, 2.0, 0}},
  };
  for (const Case& c : cases) {
    const Vec3d r = round_vec3d(c.in);
    EXPECT_NEAR(r.x, c.out.x, 1e-9);
    EXPECT_NEAR(r.y, c.out.y, 1e-9);
    EXPECT_NEAR(r.z, c.out.z, 1e-9);
    EXPECT_FALSE(std::signbit(r.y) && r.y == 0.0);
  }
  EXPECT_FALSE(std::signbit(round_vec3d({-0.0001, 0, 0}).x));

  const Plane ground{{0, 1, 0}, 0};
  Vec3d p;
  ASSERT_TRUE(ray_plane_intersect(ground, {{0, 5, 0}, {0, -1, 0}}, p));
  EXPECT_EQ(p, Vec3d{});
  EXPECT_FALSE(ray_plane_intersect(ground, {{0, 5, 0}, {0, 1, 0}}, p));  // behind
  EXPECT_FALSE(ray_plane_intersect(ground, {{0, 5, 0}, {1, 0, 0}}, p));  // parallel
  // An axis pointing along the view gives no plane.
  Vec3d d;
  EXPECT_FALSE(drag_along_axis({0, 0, 1}, {}, {0, 0, -1}, {{0, 0, 10}, {0, 0, -1}}, {{0, 0, 10}, {0, 0, -1}}, d));
}

}  // namespace
}  // namespace game

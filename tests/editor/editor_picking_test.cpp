// Picking and selection: the nearest visible node under the pointer, in
// pre-order on ties, and the "editor_selection" message a click queues.
#include <gtest/gtest.h>

#include "editor/editor_session.h"
#include "editor_fixture.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

using editor_test::add;
using editor_test::BoxNode;

constexpr Vec2 kCentre{400.0f, 300.0f};

// Bounds only for a view: a unit box 5 units in front of the view's camera.
class FacingNode : public Node3D {
 public:
  using Node3D::Node3D;
  bool get_world_aabb(const WorldAabbContext* view, AABB& out) override {
    if (view == nullptr) return false;
    out.position = view->camera.origin - view->camera.basis.z_axis * 5.0 - Vec3d{0.5, 0.5, 0.5};
    out.size = {1, 1, 1};
    return true;
  }
};

std::string picked(EditorSession& s, SceneTree& tree, Vec2 at = kCentre) {
  const std::optional<PickHit> hit = s.pick(tree, at);
  return hit ? hit->path : "(none)";
}

TEST(EditorPicking, NearestVisibleNodeUnderThePointer) {
  {
    // Equal distances: the first in pre-order.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    auto* parent = add<BoxNode>(tree.root(), "first");
    add<BoxNode>(parent, "child");
    add<BoxNode>(tree.root(), "second");
    EXPECT_EQ(picked(s, tree), "/first");
    // Nearer wins over earlier.
    add<BoxNode>(tree.root(), "nearer")->set_position({0, 0, 1});
    EXPECT_EQ(picked(s, tree), "/nearer");
    const std::optional<PickHit> hit = s.pick(tree, kCentre);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 10.0f - 1.5f - 0.001f, 1e-4);
  }
  {
    // A box around the camera is not picked; the one behind it is.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    add<BoxNode>(tree.root(), "around", Vec3d{50, 50, 50});
    add<BoxNode>(tree.root(), "ahead");
    EXPECT_EQ(picked(s, tree), "/ahead");
  }
  {
    // An invisible parent hides its visible children.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    auto* hidden = add<Node3D>(tree.root(), "hidden");
    add<BoxNode>(hidden, "inside");
    hidden->set_visible(false);
    EXPECT_EQ(picked(s, tree), "(none)");
    hidden->set_visible(true);
    EXPECT_EQ(picked(s, tree), "/hidden/inside");
  }
  for (const char* kind : {"camera", "omni", "spot", "directional"}) {
    // A camera or a light has no bounds: it is hit within 14 canvas points of
    // its origin.
    SCOPED_TRACE(kind);
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    const std::string k = kind;
    if (k == "camera") add<Camera3D>(tree.root(), "icon");
    if (k == "omni") add<OmniLight3D>(tree.root(), "icon");
    if (k == "spot") add<SpotLight3D>(tree.root(), "icon");
    if (k == "directional") add<DirectionalLight3D>(tree.root(), "icon");
    EXPECT_EQ(picked(s, tree, {413.0f, 300.0f}), "/icon");
    EXPECT_EQ(picked(s, tree, {415.0f, 300.0f}), "(none)");
    const std::optional<PickHit> hit = s.pick(tree, {400.0f, 310.0f});
    EXPECT_TRUE(hit);
    if (hit) {
      EXPECT_NEAR(hit->distance, 10.0f, 1e-5);
    }
  }
  {
    // A plain Node3D without bounds is never hit.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    add<Node3D>(tree.root(), "plain");
    EXPECT_EQ(picked(s, tree), "(none)");
  }
  {
    // Bounds that face the viewer (particle quads) are asked with the editor
    // camera as the view.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    add<FacingNode>(tree.root(), "facing");
    EXPECT_EQ(picked(s, tree), "/facing");
  }
  {
    // No viewport yet: nothing is picked.
    SceneTree tree;
    EditorSession s;
    editor_test::look_down_z(s);
    add<BoxNode>(tree.root(), "box");
    s.viewport_width = 0.0f;
    EXPECT_EQ(picked(s, tree), "(none)");
  }
}

TEST(EditorPicking, PathsAndRayBoxTest) {
  SceneTree tree;
  auto* a = add<Node3D>(tree.root(), "a");
  auto* b = add<Node3D>(a, "b");
  EXPECT_EQ(node_path_string(tree.root()), "/");
  EXPECT_EQ(node_path_string(b), "/a/b");
  EXPECT_EQ(tree.root()->get_node(node_path_string(b)), b);

  struct Case {
    const char* name;
    PickRay ray;
    AABB box;
    bool hit;
    float t;
  };
  const Case cases[] = {
      {"straight on", {{0, 0, 10}, {0, 0, -1}}, {{-1, -1, -1}, {2, 2, 2}}, true, 9.0f},
      {"axis-parallel, origin outside the x slab", {{1.5, 0, 10}, {0, 0, -1}}, {{-1, -1, -1}, {2, 2, 2}}, false, 0.0f},
      {"axis-parallel, origin on the slab's face", {{1, 0, 10}, {0, 0, -1}}, {{-1, -1, -1}, {2, 2, 2}}, true, 9.0f},
      {"origin inside", {{0, 0, 0}, {0, 0, -1}}, {{-1, -1, -1}, {2, 2, 2}}, false, 0.0f},
      {"box behind", {{0, 0, 10}, {0, 0, 1}}, {{-1, -1, -1}, {2, 2, 2}}, false, 0.0f},
      {"diagonal miss", {{0, 0, 10}, Vec3d{1, 0, -1}.normalized()}, {{-1, -1, -1}, {2, 2, 2}}, false, 0.0f},
  };
  for (const Case& c : cases) {
    float t = -1.0f;
    EXPECT_EQ(ray_intersects_aabb(c.ray, c.box, t), c.hit) << c.name;
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-5) << c.name;
    }
  }
}

TEST(EditorPicking, ScreenRayAndProjectionAgree) {
  EditorSession s;
  s.viewport_width = 640.0f;
  s.viewport_height = 360.0f;
  for (Vec2 p : {Vec2{320, 180}, Vec2{10, 20}, Vec2{600, 350}}) {
    const PickRay ray = s.screen_ray(p);
    EXPECT_NEAR(ray.direction.length(), 1.0, 1e-9);
    Vec2 back;
    ASSERT_TRUE(s.project_to_screen(ray.origin + ray.direction * 3.0, {640, 360}, back));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
  }
  Vec2 out;
  EXPECT_FALSE(s.project_to_screen(s.camera_transform().origin - s.camera_forward(), {640, 360}, out));
  EXPECT_FALSE(s.project_to_screen(s.target, {0, 360}, out));
  // Without a viewport the ray runs along the view.
  EditorSession none;
  EXPECT_NEAR((none.screen_ray({5, 5}).direction - none.camera_forward()).length(), 0.0, 1e-12);
}

TEST(EditorPicking, SelectQueuesTheSelectionEveryTime) {
  SceneTree tree;
  EditorSession s;
  editor_test::look_down_z(s);
  add<BoxNode>(tree.root(), "box");
  s.hovered_handle = 2;
  ASSERT_TRUE(s.select(tree, kCentre));
  EXPECT_EQ(s.selection_path, "/box");
  EXPECT_EQ(s.hovered_handle, -1);
  ASSERT_NE(s.selected_node(tree), nullptr);
  s.select(tree, kCentre);  // again: queued again
  EXPECT_FALSE(s.select(tree, {5.0f, 5.0f}));
  EXPECT_EQ(s.selection_path, "");
  const std::vector<nlohmann::json> out = s.take_outgoing();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["node_path"], "/box");
  EXPECT_NEAR(out[0]["distance"].get<double>(), 10.0 - 0.501, 1e-4);
  EXPECT_EQ(out[1]["node_path"], "/box");
  EXPECT_TRUE(out[2]["node_path"].is_null());
  EXPECT_FALSE(out[2].contains("distance"));

  // The studio's choice queues nothing; a vanished node is no selection.
  s.set_selection_path("/box");
  EXPECT_TRUE(s.take_outgoing().empty());
  EXPECT_NE(s.selected_node(tree), nullptr);
  s.set_selection_path("/gone");
  EXPECT_EQ(s.selected_node(tree), nullptr);
  add<Node>(tree.root(), "plain");
  s.set_selection_path("/plain");
  EXPECT_EQ(s.selected_node(tree), nullptr);
}

}  // namespace
}  // namespace game

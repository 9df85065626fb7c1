// Visibility ranges through visibility parents, frame by frame: the proxy
// and its details trade places at the proxy's begin, the hysteresis of a
// hard switch, one evaluation per node and frame, the once-only reports,
// and chains and loops of parents that must not take the frame down.
#include "scene/nodes3d/visibility_range_3d.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// A drawable with a 2 m box around its origin that counts the box queries
// (one per evaluation of a node with a range).
class Drawable : public Node3D, public GeometryInstance3D {
 public:
  using Node3D::Node3D;
  const GeometryInstance3D* as_geometry_instance() const override { return this; }
  GeometryInstance3D* as_geometry_instance() override { return this; }
  bool get_world_aabb(const WorldAabbContext*, AABB& out) override {
    ++box_queries;
    out = AABB{get_global_transform().origin - Vec3d{1, 1, 1}, {2, 2, 2}};
    return true;
  }
  int box_queries = 0;
};

template <class T>
T* add(Node& parent, const std::string& name, const std::string& visibility_parent = {}) {
  auto node = std::make_unique<T>(name);
  if (!visibility_parent.empty()) node->set_visibility_parent_path(visibility_parent);
  return static_cast<T*>(parent.add_child(std::move(node)));
}

// Node ids count per tree while the once-only report set lives for the
// process: a test that checks reports first moves its tree's ids past those
// of the other tests.
void skip_node_ids(SceneTree& tree, int count) {
  for (int i = 0; i < count; ++i) tree.root()->add_child(std::make_unique<Node>("filler"));
}

// Runs `work` on a thread with a 256 KiB stack and waits for it.
void run_on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Culled flags of `nodes` with the camera `distance` metres up +Z.
std::vector<uint8_t> frame_at(const std::vector<Node3D*>& nodes, double distance) {
  std::vector<uint8_t> flags;
  update_visibility_ranges(nodes, {0, 0, distance}, flags);
  return flags;
}

TEST(VisibilityParents, TheProxyShowsFromAfarAndTheDetailsUpClose) {
  SceneTree tree;
  auto* proxy = add<Drawable>(*tree.root(), "Proxy");
  proxy->visibility_range_begin = 50.0f;
  // The group names the proxy; both details below it follow.
  auto* group = add<Node3D>(*tree.root(), "Details", "../Proxy");
  auto* left = add<Drawable>(*group, "Left");
  auto* right = add<Drawable>(*group, "Right");
  const std::vector<Node3D*> nodes{proxy, left, right};
  EXPECT_EQ(frame_at(nodes, 30), (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(frame_at(nodes, 80), (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(frame_at(nodes, 30), (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(group->visibility_parent_id(), proxy->node_id());  // resolved once, then cached
}

TEST(VisibilityParents, AProxyWithoutARangeKeepsItsDetailsCulled) {
  SceneTree tree;
  auto* proxy = add<Drawable>(*tree.root(), "Proxy");
  auto* detail = add<Drawable>(*tree.root(), "Detail", "../Proxy");
  for (double d : {0.0, 30.0, 5000.0}) {
    EXPECT_EQ(frame_at({proxy, detail}, d), (std::vector<uint8_t>{0, 1})) << d;
  }
}

TEST(VisibilityParents, AHardSwitchKeepsItsStateAcrossTheMargin) {
  SceneTree tree;
  auto* n = add<Drawable>(*tree.root(), "N");
  n->visibility_range_begin = 50.0f;
  n->visibility_range_begin_margin = 5.0f;
  const std::vector<Node3D*> nodes{n};
  // Shown (from afar), walking in: shown down to 45 m.
  const struct {
    double distance;
    uint8_t culled;
  } walk[] = {{80, 0}, {52, 0}, {46, 0}, {44, 1}, {48, 1}, {54, 1}, {56, 0}, {46, 0}};
  for (const auto& step : walk) {
    EXPECT_EQ(frame_at(nodes, step.distance), std::vector<uint8_t>{step.culled}) << step.distance;
  }
}

TEST(VisibilityParents, AParentOfTwoChildrenIsEvaluatedOncePerFrame) {
  SceneTree tree;
  auto* proxy = add<Drawable>(*tree.root(), "Proxy");
  proxy->visibility_range_begin = 50.0f;
  auto* a = add<Drawable>(*tree.root(), "A", "../Proxy");
  auto* b = add<Drawable>(*tree.root(), "B", "../Proxy");
  // The children come first: the proxy is reached through them.
  frame_at({a, b, proxy}, 80);
  EXPECT_EQ(proxy->box_queries, 1);
  frame_at({a, b, proxy}, 80);
  EXPECT_EQ(proxy->box_queries, 2);
}

TEST(VisibilityParents, ProblemsWhileDrawingAreReportedOncePerClass) {
  SceneTree tree;
  skip_node_ids(tree, 1000);
  testkit::LogCapture log;
  auto* self = add<Drawable>(*tree.root(), "Self", ".");
  auto* lost = add<Drawable>(*tree.root(), "Lost", "../Nowhere");
  add<Camera3D>(*tree.root(), "Eye");
  auto* at_camera = add<Drawable>(*tree.root(), "AtCamera", "../Eye");
  const std::vector<Node3D*> nodes{self, lost, at_camera};
  for (int i = 0; i < 3; ++i) {
    // Each is decided without a parent: no range, so drawn.
    EXPECT_EQ(frame_at(nodes, 10), (std::vector<uint8_t>{0, 0, 0}));
  }
  EXPECT_EQ(log.count("\"code\":\"scene3d.visibility_parent.self\""), 1);
  EXPECT_EQ(log.count("\"code\":\"scene3d.visibility_parent.not_found\""), 1);
  EXPECT_EQ(log.count("\"code\":\"scene3d.visibility_parent.not_geometry\""), 1);
  EXPECT_TRUE(log.contains(
      "{\"code\":\"scene3d.visibility_parent.not_geometry\",\"detail\":\"visibility_parent '../Eye' (on "
      "'AtCamera') is 'Eye', not a 3D drawable with a visibility range\",\"fix\":\"point visibility_parent at a "
      "MeshInstance3D / Sprite3D / GridMap / WaterSurface3D / Particles3D (the HLOD proxy) that is not the node "
      "itself nor depends on it\",\"key\":\"visibility_parent\",\"node\":\"AtCamera\"}"));
  // "self" and "not_geometry" share a class: the node that said one never
  // says the other; "cycle" and "not_found" share the other class.
  log.clear();
  report_visibility_parent_once(*self, "scene3d.visibility_parent.not_geometry", "x");
  report_visibility_parent_once(*lost, "scene3d.visibility_parent.cycle", "x");
  EXPECT_EQ(log.messages().size(), 0u);
  report_visibility_parent_once(*self, "scene3d.visibility_parent.cycle", "x");
  EXPECT_EQ(log.count("\"code\":\"scene3d.visibility_parent.cycle\""), 1);
}

TEST(VisibilityParents, ALoopOfParentsIsReportedAndTheFrameGoesOn) {
  SceneTree tree;
  skip_node_ids(tree, 2000);
  testkit::LogCapture log;
  auto* a = add<Drawable>(*tree.root(), "A", "../B");
  auto* b = add<Drawable>(*tree.root(), "B", "../A");
  for (int i = 0; i < 2; ++i) {
    // A re-entered through B counts as shown: B, a child of a parent in its
    // range, is culled and A follows B.
    EXPECT_EQ(frame_at({a, b}, 10), (std::vector<uint8_t>{1, 1}));
    EXPECT_FALSE(a->evaluating);
    EXPECT_FALSE(b->evaluating);
  }
  EXPECT_EQ(log.count("\"code\":\"scene3d.visibility_parent.cycle\""), 1);
  EXPECT_TRUE(log.contains("'A' depends on itself through visibility_parent"));
}

TEST(VisibilityParents, ALongChainOfParentsEvaluatesWithoutExhaustingTheStack) {
  SceneTree tree;
  constexpr int kCount = 10000;
  std::vector<Node3D*> nodes;
  std::vector<Drawable*> chain;
  for (int i = 0; i < kCount; ++i) {
    // Each names the next; the last names none and has a range.
    const std::string next = i + 1 < kCount ? "../N" + std::to_string(i + 1) : std::string();
    chain.push_back(add<Drawable>(*tree.root(), "N" + std::to_string(i), next));
    nodes.push_back(chain.back());
  }
  chain.back()->visibility_range_begin = 50.0f;
  std::vector<uint8_t> flags;
  // On a small stack, so that a walk that recursed once per parent would
  // overflow it here rather than only on a longer chain.
  run_on_small_stack([&] {
    for (int frame = 0; frame < 2; ++frame) update_visibility_ranges(nodes, {0, 0, 80}, flags);
  });
  ASSERT_EQ(flags.size(), static_cast<size_t>(kCount));
  for (Drawable* d : chain) ASSERT_EQ(d->evaluated_frame, visibility_frame_id()) << d->name();
  // The last node shows from afar, so the one naming it is culled.
  EXPECT_EQ(flags[kCount - 1], 0);
  EXPECT_EQ(flags[kCount - 2], 1);
}

}  // namespace
}  // namespace game

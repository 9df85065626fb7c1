// RaycastHitbox3D sweeps on the Bullet world through the physics server.
#include "scene3d/boards/raycast_hitbox_3d.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "scene/physics_3d_fixture.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"

namespace game {
namespace {

using test3d::body;

// Keeps ids and not pointers, so a record stays readable after a handler has freed the node.
struct Delivered {
  uint64_t hitbox;
  uint64_t collider;
  int32_t index;
};
// The reporter is a free function without state of its own, so its record and the optional handler
// live at namespace scope and outlast a single test.
std::vector<Delivered> g_delivered;
std::function<void(SceneTree&, const HitboxHit&)> g_on_hit;

// Records before calling the handler, so a hit counts even when its handler stops the hitbox or
// frees a node.
void record_hit(SceneTree& tree, const HitboxHit& hit) {
  g_delivered.push_back({hit.hitbox_id, hit.collider_id, hit.point_index});
  if (g_on_hit) g_on_hit(tree, hit);
}

// A world with a blade of points along y at the origin; a swing moves the
// hitbox along -z by `reach` metres in one tick.
class HitboxWorld : public ::testing::Test {
 protected:
  // The globals may still hold what the previous test left, so they are emptied before the
  // reporter goes in.
  void SetUp() override {
    g_delivered.clear();
    g_on_hit = nullptr;
    set_hitbox_hit_reporter(record_hit);
  }
  // Handlers capture pointers to nodes of this world. Both hooks go away before the world member
  // is destroyed.
  void TearDown() override {
    set_hitbox_hit_reporter(nullptr);
    g_on_hit = nullptr;
  }
  // Sets the points before the node enters the tree. The world owns the hitbox; the pointer is
  // good while it stays there.
  RaycastHitbox3D* blade(std::vector<Vec3d> points = {{0, 0, 0}, {0, 0.2, 0}}, const char* name = "Blade") {
    auto h = std::make_unique<RaycastHitbox3D>(name);
    h->set_points(std::move(points));
    return world.add(std::move(h));
  }
  StaticBody3D* target(const char* name, double z, double y = 0.0) {
    return world.add(body<StaticBody3D>(name, {0, y, z}));
  }
  // Moves the hitbox and runs the update pass directly, without a physics frame. A negative reach
  // swings back: -4 takes z from -4 to 0.
  void swing(RaycastHitbox3D* h, double reach = 4.0) {
    Vec3d p = h->get_position();
    p.z -= reach;
    h->set_position(p);
    update_raycast_hitboxes(world.tree);
  }
  // Keeps the order of delivery, so comparing with a list checks order as well as content.
  std::vector<uint64_t> colliders() const {
    std::vector<uint64_t> out;
    for (const Delivered& d : g_delivered) out.push_back(d.collider);
    return out;
  }
  test3d::World world;
};

TEST_F(HitboxWorld, TwoPointsCrossingOneTargetGiveOneHitFromTheLowerIndex) {
  StaticBody3D* dummy = target("Dummy", -2.0);
  RaycastHitbox3D* h = blade();
  h->hit_start();
  Vec3d p = h->get_position();
  p.z = -4.0;
  h->set_position(p);
  // Here the world's own frames must run the pass; swing() is not used, as it would call it
  // directly.
  world.frames(2);  // through the fixed tick's seam
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].hitbox, h->node_id());
  EXPECT_EQ(g_delivered[0].collider, dummy->node_id());
  // Both points, at y 0 and 0.2, cross the dummy in the same sweep. The target is reported once,
  // and the lower index gets the hit.
  EXPECT_EQ(g_delivered[0].index, 0);
  EXPECT_EQ(h->hit_ids(), std::vector<uint64_t>{dummy->node_id()});
}

TEST_F(HitboxWorld, EachActivationReportsATargetOnceAndHitStartRearms) {
  StaticBody3D* dummy = target("Dummy", -2.0);
  RaycastHitbox3D* h = blade();
  h->hit_start();
  swing(h);
  swing(h, -4.0);  // back through the same target, same activation
  EXPECT_EQ(g_delivered.size(), 1u);
  h->hit_start();  // without hit_stop: a new activation at once
  // Activations are counted, and the second hit_start begins number 2 with an empty hit list.
  EXPECT_EQ(h->activation(), 2u);
  EXPECT_TRUE(h->hit_ids().empty());
  swing(h);
  h->hit_stop();
  h->hit_start();
  swing(h, -4.0);
  // One hit for each of the three activations; the second pass within the first one added none.
  EXPECT_EQ(colliders(), (std::vector<uint64_t>{dummy->node_id(), dummy->node_id(), dummy->node_id()}));
}

TEST_F(HitboxWorld, ABladeAtRestCastsNoRayEvenInsideATarget) {
  target("Dummy", 0.0);
  RaycastHitbox3D* h = blade();
  h->hit_start();
  update_raycast_hitboxes(world.tree);
  update_raycast_hitboxes(world.tree);
  EXPECT_TRUE(g_delivered.empty());
  EXPECT_TRUE(h->hit_ids().empty());
  // Two points, two sweeps and two entries for each segment make 8.
  EXPECT_EQ(h->debug_segments().size(), 8u);  // still drawn: from == to, two sweeps
}

TEST_F(HitboxWorld, ExceptionsPassThroughTheWielder) {
  StaticBody3D* wielder = target("Wielder", -1.0);
  StaticBody3D* enemy = target("Enemy", -3.0);
  RaycastHitbox3D* h = blade();
  h->hit_start();
  swing(h);
  // The ray reports the nearest collider only, so the enemy at -3 stays hidden behind the wielder
  // at -1.
  EXPECT_EQ(colliders(), std::vector<uint64_t>{wielder->node_id()});
  g_delivered.clear();
  h->add_exception(wielder->node_id());
  // Adding the same id again, or the id 0, changes nothing, so one exception remains.
  h->add_exception(wielder->node_id());
  h->add_exception(0);
  EXPECT_EQ(h->exception_ids().size(), 1u);
  h->hit_start();
  swing(h, -4.0);
  EXPECT_EQ(colliders(), std::vector<uint64_t>{enemy->node_id()});
  h->remove_exception(wielder->node_id());
  EXPECT_TRUE(h->exception_ids().empty());
}

TEST_F(HitboxWorld, AreasAreReportedOnlyWhenAsked) {
  auto* area = world.add(body<Area3D>("Zone", {0, 0, -1}));
  StaticBody3D* wall = target("Wall", -3.0);
  // The area at -1 stands in front of the wall at -3. Once areas count, the area is met first and
  // the wall is not reported.
  const struct {
    bool bodies, areas;
    uint64_t expected;
  } cases[] = {
      {true, false, wall->node_id()},
      {true, true, area->node_id()},
      {false, true, area->node_id()},
  };
  RaycastHitbox3D* h = blade({{0, 0, 0}});
  for (const auto& c : cases) {
    g_delivered.clear();
    h->collide_with_bodies = c.bodies;
    h->collide_with_areas = c.areas;
    // Back to the origin before hit_start, which captures where the sweep begins. The other way
    // round, the reset itself would become part of the sweep.
    h->set_position({});
    h->hit_start();
    swing(h);
    EXPECT_EQ(colliders(), std::vector<uint64_t>{c.expected}) << c.bodies << c.areas;
  }
}

TEST_F(HitboxWorld, AHandlerStoppingTheHitboxSuppressesTheRestOfTheTick) {
  StaticBody3D* low = target("Low", -2.0, 0.0);
  StaticBody3D* high = target("High", -2.0, 3.0);
  RaycastHitbox3D* h = blade({{0, 0, 0}, {0, 3, 0}});
  // Stops the hitbox from inside its first delivery, while the hit on the second target is still
  // waiting.
  g_on_hit = [h](SceneTree&, const HitboxHit&) { h->hit_stop(); };
  h->hit_start();
  swing(h);
  EXPECT_EQ(colliders(), std::vector<uint64_t>{low->node_id()});
  // Both targets were found and noted before delivery began, so the hit list has two ids although
  // only one hit was reported.
  EXPECT_EQ(h->hit_ids(), (std::vector<uint64_t>{low->node_id(), high->node_id()}));
}

TEST_F(HitboxWorld, AHandlerFreeingTheNextColliderDropsItsHit) {
  target("Low", -2.0, 0.0);
  StaticBody3D* high = target("High", -2.0, 3.0);
  RaycastHitbox3D* h = blade({{0, 0, 0}, {0, 3, 0}});
  // remove_child returns the owning pointer and nobody keeps it, so the collider is destroyed at
  // once. The pass must not deliver the waiting hit with a dead node.
  g_on_hit = [high](SceneTree&, const HitboxHit&) { high->parent()->remove_child(high); };
  h->hit_start();
  swing(h);
  EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(HitboxWorld, PointsSetWhileInactiveWaitForHitStart) {
  target("Dummy", -2.0);
  RaycastHitbox3D* h = blade({});
  h->set_points({{0, 0, 0}});
  // Setting points on an inactive hitbox captures no start positions; hit_start does that.
  EXPECT_TRUE(h->previous_world_points().empty());
  swing(h);
  EXPECT_TRUE(g_delivered.empty());
  swing(h, -4.0);
  h->hit_start();  // captures where the point is now
  // The point has not moved since hit_start, so there is no sweep. Had the capture kept a position
  // from the earlier swings, this pass would cross the dummy.
  update_raycast_hitboxes(world.tree);
  EXPECT_TRUE(g_delivered.empty());
  swing(h);
  EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(HitboxWorld, TheHitboxCreatedFirstDeliversFirst) {
  StaticBody3D* a = target("A", -2.0, 0.0);
  StaticBody3D* b = target("B", -2.0, 3.0);
  RaycastHitbox3D* first = blade({{0, 3, 0}}, "First");
  RaycastHitbox3D* second = blade({{0, 0, 0}}, "Second");
  // Registration order reversed: the pass sorts by node id.
  std::vector<Node3D*>& list = world.tree.raycast_hitboxes();
  std::reverse(list.begin(), list.end());
  // Started in reverse as well, so neither the list order nor the order of activation can explain
  // the result.
  second->hit_start();
  first->hit_start();
  // Both hitboxes move before the single update, so their hits belong to the same pass.
  for (RaycastHitbox3D* h : {first, second}) h->set_position({0, 0, -4});
  update_raycast_hitboxes(world.tree);
  ASSERT_EQ(g_delivered.size(), 2u);
  EXPECT_EQ(g_delivered[0].hitbox, first->node_id());
  EXPECT_EQ(g_delivered[0].collider, b->node_id());
  EXPECT_EQ(g_delivered[1].collider, a->node_id());
}

TEST_F(HitboxWorld, LeavingTheTreeUnregistersAndReentryRecapturesFirst) {
  target("Dummy", -2.0);
  RaycastHitbox3D* h = blade({{0, 0, 0}});
  h->hit_start();
  // held keeps the node alive outside the tree. It stays active but loses its captured points.
  std::unique_ptr<Node> held = world.tree.root()->remove_child(h);
  EXPECT_TRUE(world.tree.raycast_hitboxes().empty());
  EXPECT_TRUE(h->previous_world_points().empty());
  EXPECT_TRUE(h->is_active());
  world.tree.root()->add_child(std::move(held));
  EXPECT_EQ(world.tree.raycast_hitboxes().size(), 1u);
  // The node moves to -4, but without a previous position there is nothing to sweep from. A
  // capture kept from before would give a false hit on the dummy at -2.
  swing(h);  // re-captures only
  EXPECT_TRUE(g_delivered.empty());
  swing(h, -4.0);
  EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(HitboxWorld, ReadyResolvesExcludePathsAndReportsTheRest) {
  StaticBody3D* wielder = target("Wielder", -1.0);
  auto h = std::make_unique<RaycastHitbox3D>("Blade");
  // Set before the node is added, because the paths are resolved when it becomes ready. The first
  // leads to a sibling; the second leads nowhere and is logged without stopping the first.
  h->exclude_paths = {"../Wielder", "../Nowhere"};
  testkit::LogCapture log;
  RaycastHitbox3D* added = world.add(std::move(h));
  EXPECT_EQ(added->exception_ids(), std::vector<uint64_t>{wielder->node_id()});
  ASSERT_EQ(log.count("hitbox.exclude.invalid_node"), 1);
  EXPECT_TRUE(log.contains(R"("key":"exclude","node":"/Blade","path":"../Nowhere")"));
}

// Keeps the segment count and colour of each line call and drops the points, which is enough to
// tell the point markers from the sweeps.
class LineRecorder : public testkit::RecordingRenderer {
 public:
  struct Batch {
    size_t segments;
    Color color;
  };
  std::vector<Batch> batches;
  void draw_lines_3d(const Vec3d*, int count, const Color& color, int) override {
    batches.push_back({static_cast<size_t>(count), color});
  }
};

TEST_F(HitboxWorld, DebugLinesDrawPointsAndBoundedSweeps) {
  RaycastHitbox3D* h = blade({{0, 0, 0}, {0, 1, 0}});
  LineRecorder r;
  h->render_3d(r);
  EXPECT_TRUE(r.batches.empty());  // debug drawing off
  world.tree.set_physics_debug_draw(true);
  h->hit_start();
  for (int i = 0; i < 30; ++i) swing(h, 0.1);
  // All 30 sweeps would give 120 entries; the oldest 6 are dropped, so a long swing cannot grow
  // the list without end.
  EXPECT_EQ(h->debug_segments().size(), 96u);  // the last 24 sweeps: 2 points, 2 entries each
  h->render_3d(r);
  ASSERT_EQ(r.batches.size(), 2u);
  // Three segments mark each of the two points.
  EXPECT_EQ(r.batches[0].segments, 6u);
  EXPECT_FLOAT_EQ(r.batches[0].color.g, 0.6f);
  EXPECT_FLOAT_EQ(r.batches[0].color.b, 0.7f);
  // 96 entries are start and end pairs, so 48 segments.
  EXPECT_EQ(r.batches[1].segments, 48u);
  EXPECT_FLOAT_EQ(r.batches[1].color.r, 1.0f);
  EXPECT_FLOAT_EQ(r.batches[1].color.g, 0.2f);
  h->hit_stop();
  r.batches.clear();
  h->render_3d(r);
  // After hit_stop the sweeps are still drawn, with red down from 1.0 to 0.5.
  EXPECT_FLOAT_EQ(r.batches[1].color.r, 0.5f);
}

}  // namespace
}  // namespace game

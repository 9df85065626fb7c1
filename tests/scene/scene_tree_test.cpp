/*
 * Drives a SceneTree without a renderer and checks node ids, hit stops, ticks, input, deferred
 * adds and frees, and teardown. Most tests hang recording nodes or lambdas on a tree, clear the
 * journal of its setup entries, call update and compare the entries in order. A journal that nodes
 * write to is declared before the tree, because their destructors still log. The teardown hooks
 * and the count of script physics users are shared by all trees, so the tests that change them
 * undo it.
 */
#include "scene/scene_tree.h"

#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include "core/input/input.h"
#include "recording_node.h"

namespace game {
namespace {

using testing::Journal;
using testing::rec;
using testing::RecordingScript;

// The root takes id 1 and 0 never names a node. After the node with id 2 is destroyed, the next
// one gets 3, so a stale id finds nothing instead of a stranger.
TEST(SceneTree, IdsStartAtRootAndAreNeverReused) {
  SceneTree tree;
  EXPECT_EQ(tree.root()->node_id(), 1u);
  Node* a = tree.root()->add_child(std::make_unique<Node>("a"));
  EXPECT_EQ(a->node_id(), 2u);
  EXPECT_EQ(tree.find_node(2), a);
  EXPECT_EQ(tree.find_node(0), nullptr);
  // remove_child hands back ownership; the reset destroys the node at once.
  tree.root()->remove_child(a).reset();
  EXPECT_EQ(tree.find_node(2), nullptr);
  Node* b = tree.root()->add_child(std::make_unique<Node>("b"));
  EXPECT_EQ(b->node_id(), 3u);
}

// The tree keeps a live record and the scene's declared one. set_environment overwrites both and
// calls the tween-killing service once.
TEST(SceneTree, EnvironmentRecords) {
  SceneTree tree;
  EXPECT_EQ(tree.environment(), EnvironmentSettings{});
  EXPECT_EQ(tree.scene_environment(), EnvironmentSettings{});

  int kills = 0;
  tree.services().kill_environment_tweens = [&kills] { ++kills; };
  EnvironmentSettings declared;
  declared.background_color_set = true;
  declared.fog.enabled = true;
  declared.sky.path = "assets/sky/x.hdr";
  tree.environment().wetness = 0.5f;  // a live change the new scene replaces
  tree.set_environment(declared);
  EXPECT_EQ(tree.environment(), declared);
  EXPECT_EQ(tree.scene_environment(), declared);
  EXPECT_EQ(kills, 1);
  // The two are copies: a live change leaves the scene's record.
  tree.environment().fog.enabled = false;
  EXPECT_TRUE(tree.scene_environment().fog.enabled);
}

// A frame is cut wherever a stop runs out, and each slice runs at the smallest scale still live.
// For "two overlapping", 0.2 holds for the first 0.05 s and gives 0.01, then 0.05 s at full speed
// makes 0.06. Stops count down in unscaled time, so a time scale of 0 leaves 0.1 s of the 0.2 s
// stop and the entry stays.
TEST(SceneTree, HitStopSlicesAndTimeScale) {
  struct Stop {
    float scale, seconds;
  };
  struct Case {
    const char* name;
    std::vector<Stop> stops;
    float time_scale, dt, want_scaled;
    int stops_left;
  };
  const Case cases[] = {
      {"frozen then full speed", {{0.0f, 0.05f}}, 1.0f, 0.1f, 0.05f, 0},
      {"two overlapping", {{0.5f, 0.02f}, {0.2f, 0.05f}}, 1.0f, 0.1f, 0.06f, 0},
      {"time scale 0 still counts down", {{0.5f, 0.2f}}, 0.0f, 0.1f, 0.0f, 1},
      {"no stops, half speed", {}, 0.5f, 0.1f, 0.05f, 0},
      // Eight stops ending one after another: eight slices of 0.01 s at the
      // smallest live scale, then a ninth at full speed for the rest.
      {"nine slices",
       {{0.0f, 0.01f},
        {0.01f, 0.02f},
        {0.02f, 0.03f},
        {0.03f, 0.04f},
        {0.04f, 0.05f},
        {0.05f, 0.06f},
        {0.06f, 0.07f},
        {0.07f, 0.08f}},
       1.0f,
       0.1f,
       0.01f * 0.28f + 0.02f,
       0},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so no stop is carried over to the next.
    SceneTree tree;
    for (const Stop& s : c.stops) tree.add_hit_stop(s.scale, s.seconds);
    tree.set_time_scale(c.time_scale);
    tree.update(c.dt);
    EXPECT_NEAR(tree.scaled_frame_time(), c.want_scaled, 1e-6) << c.name;
    EXPECT_EQ(tree.hit_stop_count(), c.stops_left) << c.name;
  }
}

// Equal scales share one entry that keeps the longest time, not the sum: 0.1, 0.3 and 0.2 leave
// 0.3.
TEST(SceneTree, HitStopMergesEqualScales) {
  SceneTree tree;
  tree.add_hit_stop(0.5f, 0.1f);
  tree.add_hit_stop(0.5f, 0.3f);
  tree.add_hit_stop(0.5f, 0.2f);
  ASSERT_EQ(tree.hit_stop_count(), 1);
  EXPECT_FLOAT_EQ(tree.hit_stop(0).remaining, 0.3f);
  // Ten further scales from 0 to 0.45 would make eleven entries with the 0.5 above, so the count
  // stops at the limit.
  for (int i = 0; i < 10; ++i) tree.add_hit_stop(0.05f * static_cast<float>(i), 1.0f);
  EXPECT_EQ(tree.hit_stop_count(), SceneTree::kMaxHitStops);
}

// With every slot taken, a new scale lends its time to the nearest live one;
// on a tie the earlier entry takes it. The scales are exact in binary so the
// tie is a real one.
TEST(SceneTree, HitStopBeyondTheSlotsMergesIntoTheNearestScale) {
  struct Case {
    const char* name;
    float scale;
    int merged_into;
  };
  // The entries hold 0, 0.125, 0.25 and so on. The scale 0.1875 lies 0.0625 from both entry 1 and
  // entry 2, and the earlier wins; 0.24 is closest to 0.25 in entry 2.
  const Case cases[] = {
      {"above every scale", 1.0f, 7},
      {"halfway between two: the earlier", 0.1875f, 1},
      {"nearer the later one", 0.24f, 2},
      {"equal to a live one", 0.5f, 4},
  };
  for (const Case& c : cases) {
    SceneTree tree;
    for (int i = 0; i < SceneTree::kMaxHitStops; ++i) tree.add_hit_stop(0.125f * static_cast<float>(i), 0.1f);
    tree.add_hit_stop(c.scale, 0.5f);
    ASSERT_EQ(tree.hit_stop_count(), SceneTree::kMaxHitStops) << c.name;
    for (int i = 0; i < tree.hit_stop_count(); ++i) {
      EXPECT_FLOAT_EQ(tree.hit_stop(i).scale, 0.125f * static_cast<float>(i)) << c.name << ": scales stay";
      // The chosen entry takes the longer time but keeps its own scale; the others are untouched.
      EXPECT_FLOAT_EQ(tree.hit_stop(i).remaining, i == c.merged_into ? 0.5f : 0.1f) << c.name << " entry " << i;
    }
  }
}

// The physics system behind the world is created only when a body needs it. The tree supplies tick
// length and gravity through the service, and 2/60 s gives two steps.
TEST(SceneTree, OwnsOne3DWorldSteppedByItsTicks) {
  SceneTree tree;
  PhysicsServer3D& world = tree.physics_server_3d();
  EXPECT_FALSE(world.has_system()) << "no Bullet world before a body";
  const uint32_t ball = world.create_body(PhysicsServer3D::Rigid);
  world.add_body_shape(ball, BodyShape3D::sphere(0.5f), {});
  tree.set_gravity_3d({0, -20, 0});
  // As the application wires it.
  tree.services().physics_3d_step = [&world](float tick, Vec3d gravity) { world.step(tick, gravity); };
  tree.update(2.0f / 60.0f);
  EXPECT_EQ(world.step_count(), 2u);
  EXPECT_EQ(world.gravity(), (Vec3d{0, -20, 0}));
  // The ball starts at the origin, so any fall shows as a negative y.
  EXPECT_LT(world.body_transform(ball).origin.y, 0.0);
}

// Without a tick the frame hooks still run, with a dt of 0. The physics hook is among them
// because, with no script physics users, it runs once per frame and not per tick.
TEST(SceneTree, TimeScaleZeroGrantsNoTick) {
  Journal j;
  SceneTree tree;
  tree.root()->add_child(rec("N", &j));
  tree.set_time_scale(0.0f);
  // Drops the entries from entering the tree, so that only the update is compared.
  j.clear();
  tree.update(0.1f);
  EXPECT_EQ(tree.ticks_this_frame(), 0);
  EXPECT_EQ(j, (Journal{"N process 0.000000", "N physics 0.000000"}));
}

TEST(SceneTree, NativePhysicsOncePerFrameWithoutScriptsPerTickWithThem) {
  Journal j;
  SceneTree tree;
  tree.root()->add_child(rec("N", &j));
  j.clear();
  tree.update(2.0f / 60.0f);  // two ticks
  // Both ticks are covered by a single call that gets the time of the whole frame.
  EXPECT_EQ(std::count(j.begin(), j.end(), "N physics " + std::to_string(2.0f / 60.0f)), 1);

  // A count above zero switches the native physics hooks to one call per tick, each with 1/60 s.
  script_physics_users_add(1);
  j.clear();
  tree.update(2.0f / 60.0f);
  EXPECT_EQ(std::count(j.begin(), j.end(), "N physics " + std::to_string(1.0f / 60.0f)), 2);
  j.clear();
  tree.update(0.001f);  // no tick this frame: per-tick hooks are not called at all
  EXPECT_EQ(tree.ticks_this_frame(), 0);
  // rfind with position 0 matches at the start only, so this counts physics entries whatever their
  // dt.
  EXPECT_EQ(std::count_if(j.begin(), j.end(), [](const std::string& e) { return e.rfind("N physics", 0) == 0; }), 0);
  // The count is not part of the tree, so it is taken back for the tests that follow.
  script_physics_users_add(-1);
}

// One update of 1/60 s grants one tick, so each service is logged once. Tweens and animation come
// before the hitboxes and trails, and both physics steps come last.
TEST(SceneTree, TickOrderOfServices) {
  SceneTree tree;
  Journal j;
  auto& s = tree.services();
  s.physics_2d_begin_frame = [&] { j.push_back("2d begin"); };
  s.step_tweens = [&](float, float) { j.push_back("tweens"); };
  s.update_animation_3d = [&](float) { j.push_back("anim3d"); };
  s.update_raycast_hitboxes = [&] { j.push_back("hitboxes"); };
  s.update_trails = [&] { j.push_back("trails"); };
  s.dispatch_animation_events = [&] { j.push_back("anim events"); };
  s.physics_2d_step = [&](float, Vec2) { j.push_back("2d step"); };
  s.physics_3d_step = [&](float, Vec3d) { j.push_back("3d step"); };
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(j, (Journal{"2d begin", "tweens", "anim3d", "hitboxes", "trails", "anim events", "2d step", "3d step"}));
}

// Without UI hooks every event reaches every scene node, parents (and their
// scripts) before their children.
TEST(SceneTree, InputWithoutUiHooksReachesEveryNodeInPreOrder) {
  // The hooks are static, so any that were set earlier are cleared first.
  SceneTree::set_ui_input_hooks(nullptr, nullptr, nullptr, nullptr);
  Journal j;
  SceneTree tree;
  Node* a = tree.root()->add_child(rec("A", &j));
  // The script logs right after its own node and before that node's children.
  a->attach_script_instance(std::make_unique<RecordingScript>(a, &j));
  Node* a1 = a->add_child(rec("A1", &j));
  a1->add_child(rec("A1x", &j));
  a->add_child(rec("A2", &j));
  tree.root()->add_child(rec("B", &j));
  j.clear();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  tree.dispatch_input(e);
  EXPECT_EQ(j, (Journal{"A input", "A script Input", "A1 input", "A1x input", "A2 input", "B input"}));
}

// Deferred work is carried out inside update, even with a dt of 0. A node queued for adding
// already has an id that can be looked up, but it is not in the tree yet.
TEST(SceneTree, DeferredAddsAndFrees) {
  Journal j;
  SceneTree tree;
  Node* a = tree.root()->add_child(rec("A", &j));
  Node* b = tree.root()->add_child(rec("B", &j));
  // Issued at once, resolvable before it is in the tree.
  Node* late = tree.add_child_deferred_at(tree.root(), b, rec("Late", &j));
  ASSERT_TRUE(late);
  EXPECT_EQ(tree.find_node(late->node_id()), late);
  EXPECT_FALSE(late->is_inside_tree());
  tree.queue_free(b);  // the sibling goes in the same frame: the add appends
  // A second request for the same node must not destroy it twice, as the count at the end checks.
  tree.queue_free(b);
  // A request to free the root has no effect; the root is still there after the update.
  tree.queue_free(tree.root());
  tree.update(0.0f);
  ASSERT_EQ(tree.root()->child_count(), 2u);
  EXPECT_EQ(tree.root()->child(0), a);
  EXPECT_EQ(tree.root()->child(1)->name(), "Late");
  EXPECT_EQ(std::count(j.begin(), j.end(), "B destroyed"), 1);
}

// The add lands directly in front of the given sibling: X takes index 1 and B moves up to 2.
TEST(SceneTree, DeferredAddInFrontOfLiveSibling) {
  SceneTree tree;
  tree.root()->add_child(std::make_unique<Node>("A"));
  Node* b = tree.root()->add_child(std::make_unique<Node>("B"));
  tree.add_child_deferred_at(tree.root(), b, std::make_unique<Node>("X"));
  tree.update(0.0f);
  EXPECT_EQ(tree.root()->child(1)->name(), "X");
}

// Cancelling destroys the waiting node at once, without enter or exit entries, so n must not be
// used afterwards. For a node that is not waiting, such as the root, the call returns false.
TEST(SceneTree, CancelledDeferredAddNeverEnters) {
  Journal j;
  SceneTree tree;
  Node* n = tree.add_child_deferred(tree.root(), rec("N", &j));
  EXPECT_TRUE(tree.cancel_deferred_add(n));
  EXPECT_EQ(j, (Journal{"N destroyed"}));
  tree.update(0.0f);
  EXPECT_EQ(tree.root()->child_count(), 0u);
  EXPECT_FALSE(tree.cancel_deferred_add(tree.root()));
}

// Freeing P also destroys C, which it owns, so the separate request for C must neither touch it
// again nor log a second entry, whichever was queued first.
TEST(SceneTree, ParentAndChildFreedSameFrameInEitherOrder) {
  for (bool child_first : {false, true}) {
    Journal j;
    SceneTree tree;
    Node* p = tree.root()->add_child(rec("P", &j));
    Node* c = p->add_child(rec("C", &j));
    if (child_first) {
      tree.queue_free(c);
      tree.queue_free(p);
    } else {
      tree.queue_free(p);
      tree.queue_free(c);
    }
    tree.update(0.0f);
    EXPECT_EQ(std::count(j.begin(), j.end(), "P destroyed"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "C destroyed"), 1);
    EXPECT_EQ(tree.root()->child_count(), 0u);
  }
}

// A ready hook that queues an add: it waits for the next update.
class Spawner : public Node {
 public:
  using Node::Node;
  void ready() override { tree()->add_child_deferred(this, std::make_unique<Node>("child")); }
};

// The first update adds the spawner, whose ready hook queues the child while adds are being
// processed. That child is left for the second update, so a hook that queues more adds cannot keep
// one update going.
TEST(SceneTree, AddsQueuedDuringAddsWaitForNextUpdate) {
  SceneTree tree;
  tree.add_child_deferred(tree.root(), std::make_unique<Spawner>("spawner"));
  tree.update(0.0f);
  Node* spawner = tree.root()->child(0);
  ASSERT_TRUE(spawner);
  EXPECT_EQ(spawner->child_count(), 0u);
  tree.update(0.0f);
  EXPECT_EQ(spawner->child_count(), 1u);
}

// The end hook runs between "N exit" and "N destroyed": the nodes have left the tree by then but
// still exist.
TEST(SceneTree, TeardownRunsExitThenHooks) {
  // The hook lambdas capture nothing and reach the local journal through this static pointer.
  static Journal* journal = nullptr;
  Journal j;
  journal = &j;
  SceneTree::set_teardown_begin_hook([](SceneTree&) { journal->push_back("teardown begin"); });
  SceneTree::set_teardown_end_hook([](SceneTree&) { journal->push_back("teardown end"); });
  {
    SceneTree tree;
    tree.root()->add_child(rec("N", &j));
    j.clear();
  }
  // Cleared before j goes out of scope, as a later tree would otherwise write through a dangling
  // pointer.
  SceneTree::set_teardown_begin_hook(nullptr);
  SceneTree::set_teardown_end_hook(nullptr);
  EXPECT_EQ(j, (Journal{"teardown begin", "N exit", "teardown end", "N destroyed"}));
}

// Listeners run in the order they were added, after the end hook and after the nodes are
// destroyed, so they cannot use nodes of that tree.
TEST(SceneTree, TeardownListenersRunBesideTheHooksAfterTheNodesWent) {
  static Journal* journal = nullptr;
  Journal j;
  journal = &j;
  SceneTree::set_teardown_end_hook([](SceneTree&) { journal->push_back("hook"); });
  const SceneTree::TeardownHook first = [](SceneTree&) { journal->push_back("first"); };
  const SceneTree::TeardownHook second = [](SceneTree&) { journal->push_back("second"); };
  SceneTree::add_teardown_listener(first);
  SceneTree::add_teardown_listener(second);
  SceneTree::add_teardown_listener(first);  // once only
  {
    SceneTree tree;
    tree.root()->add_child(rec("N", &j));
    j.clear();
  }
  EXPECT_EQ(j, (Journal{"N exit", "hook", "N destroyed", "first", "second"}));
  SceneTree::remove_teardown_listener(first);
  j.clear();
  { SceneTree tree; }
  // Removing one listener leaves the hook and the other listener in place; the empty tree has no
  // node entries to add.
  EXPECT_EQ(j, (Journal{"hook", "second"}));
  // The listener list is shared by all trees. The last tree below checks that nothing registered
  // here is still called.
  SceneTree::remove_teardown_listener(second);
  SceneTree::set_teardown_end_hook(nullptr);
  j.clear();
  { SceneTree tree; }
  EXPECT_TRUE(j.empty());
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// Records whether the input singleton was inside a physics tick.
class TickProbe : public Node {
 public:
  using Node::Node;
  // One entry per physics call, so its length also tells how many ticks reached the node.
  std::vector<bool> seen;
  void physics_process(float) override { seen.push_back(Input::instance().in_tick()); }
};

// Both ticks of a 2/60 s update must see the input singleton inside a tick, and the mark must be
// gone once update returns.
TEST(SceneTree, PhysicsTicksAreBracketedForInput) {
  SceneTree tree;
  tree.set_physics_interpolation(true);  // native hooks run per tick
  auto* probe = static_cast<TickProbe*>(tree.root()->add_child(std::make_unique<TickProbe>("probe")));
  tree.update(2.0f / 60.0f);
  EXPECT_EQ(probe->seen, (std::vector<bool>{true, true}));
  EXPECT_FALSE(Input::instance().in_tick());
}

}  // namespace
}  // namespace game

// The tween manager on a bare scene tree: lifetimes, timing, loops, delays,
// overwriting and time scale.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/tween_hooks.h"
#include "tween_fixture.h"

namespace game::testing {
namespace {

using TweenManagerTest = TweenTreeTest;

// Only tree->update() is called here, never the manager's own step, so this proves the link
// between the two. Half of the 1 s tween gives 50, and the second half ends it and empties the
// table.
TEST_F(TweenManagerTest, TheTreeDrivesItsManager) {
  auto* n = add<Node2D>("n");
  EXPECT_EQ(tween_manager_of(*tree), &tweens);
  // Attaching again returns the existing manager, so the fixture's reference stays the one the
  // tree drives.
  EXPECT_EQ(&attach_tween_manager(*tree), &tweens);
  move_x(*n, 100.0f, 1.0f);
  tree->update(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 50.0f);
  tree->update(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 100.0f);
  EXPECT_EQ(tweens.active_tween_count(), 0u);
}

// A handle holds the slot index in its low 32 bits and a generation in its high 32 bits. Reusing a
// slot changes the generation, so the old handle fails in each call although its index is live
// again.
TEST_F(TweenManagerTest, StaleHandlesStayStaleAfterReuse) {
  auto* n = add<Node2D>("n");
  const uint64_t first = move_x(*n, 10.0f, 0.1f);
  ASSERT_TRUE(tweens.is_valid_tween(first));
  EXPECT_NE(first >> 32, 0u);
  frame(1.0f);
  EXPECT_FALSE(tweens.is_valid_tween(first));
  const uint64_t second = move_x(*n, 10.0f, 0.1f);
  EXPECT_EQ(second & 0xFFFFFFFFu, first & 0xFFFFFFFFu);  // the slot is reused
  EXPECT_TRUE(tweens.is_valid_tween(second));
  EXPECT_FALSE(tweens.is_valid_tween(first));
  EXPECT_FALSE(tweens.set_paused(first, true));
  EXPECT_FALSE(tweens.kill_tween(first));
  EXPECT_FALSE(tweens.is_valid_tween(0));
  EXPECT_FALSE(tweens.is_valid_tween(second & 0xFFFFFFFFu));  // generation 0 is never valid
}

// start() reports a refusal through the handle itself, whose low half is then the invalid index,
// which is what refused() tests.
TEST_F(TweenManagerTest, StartRefusesUnusableTargets) {
  auto* n = add<Node2D>("n");
  TweenRequest none = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(1), 1.0f);
  none.target_node_id = 0;
  EXPECT_TRUE(refused(tweens.start(none)));
  TweenRequest method;
  method.target_type = TweenTargetType::Method;
  method.property_id = 7;
  EXPECT_TRUE(refused(tweens.start(method)));
  // A method tween needs no target node, but it must carry the reserved property id.
  method.property_id = TweenManager::kMethodPropertyId;
  EXPECT_FALSE(refused(tweens.start(method)));
  // Without the post settings hooks (the application installs them) RenderPost
  // tweens are refused.
  TweenRequest post;
  post.target_type = TweenTargetType::RenderPost;
  post.property_id = 300;
  EXPECT_TRUE(refused(tweens.start(post)));
  // Shakes only on shakeable rows, with a finite positive duration and frequency.
  TweenRequest shake = request(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(4, 4), 1.0f);
  shake.tween_kind = TweenKind::Shake;
  // The request's default frequency is accepted, so the refusals that follow come from the one
  // field changed before each.
  EXPECT_FALSE(refused(tweens.start(shake)));
  shake.frequency = 0.0f;
  EXPECT_TRUE(refused(tweens.start(shake)));
  shake.frequency = 10.0f;
  shake.duration = INFINITY;
  EXPECT_TRUE(refused(tweens.start(shake)));
  // The whole position can be shaken or punched, but its single axis cannot, though both rows
  // address the same property.
  TweenRequest axis = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(4), 1.0f);
  axis.tween_kind = TweenKind::Punch;
  EXPECT_TRUE(refused(tweens.start(axis)));
}

// One frame may cross several loop ends, and the surplus carries over: 2.5 s is two whole loops
// and half of the third. Three loops with yoyo end on a forward pass, so the tween finishes at
// 100, not at 0.
TEST_F(TweenManagerTest, LoopsWithYoyoUnderOneLongFrame) {
  auto* n = add<Node2D>("n");
  const uint64_t h = move_x(*n, 100.0f, 1.0f);
  tweens.set_loops(h, 3);
  tweens.set_yoyo(h, true);
  frame(2.5f);
  // There, back, and half way there again.
  EXPECT_FLOAT_EQ(n->position().x, 50.0f);
  frame(0.25f);
  EXPECT_FLOAT_EQ(n->position().x, 75.0f);
  frame(0.25f);
  EXPECT_FLOAT_EQ(n->position().x, 100.0f);
  EXPECT_FALSE(tweens.is_valid_tween(h));
}

// Counts of 0 and 1 both play once, 2 plays twice, and -1 repeats without end.
TEST_F(TweenManagerTest, LoopCounts) {
  struct Case {
    int32_t loops;
    float seconds_to_finish;  // 0: never
  };
  for (const Case c : {Case{0, 1.0f}, Case{1, 1.0f}, Case{2, 2.0f}, Case{-1, 0.0f}}) {
    // A new node for each case starts at 0 and keeps the cases from overwriting one another.
    auto* n = add<Node2D>("n");
    const uint64_t h = move_x(*n, 10.0f, 1.0f);
    tweens.set_loops(h, c.loops);
    if (c.seconds_to_finish == 0.0f) {
      // 50 whole loops and a quarter of the next: without yoyo each loop starts from 0 again, so x
      // is 10 * 0.25 = 2.5.
      frame(50.25f);
      EXPECT_TRUE(tweens.is_valid_tween(h)) << c.loops;
      EXPECT_FLOAT_EQ(n->position().x, 2.5f) << c.loops;
      continue;
    }
    frame(c.seconds_to_finish - 0.5f);
    EXPECT_TRUE(tweens.is_valid_tween(h)) << c.loops;
    frame(0.5f);
    EXPECT_FALSE(tweens.is_valid_tween(h)) << c.loops;
    EXPECT_FLOAT_EQ(n->position().x, 10.0f) << c.loops;
  }
}

// Tweens conflict by node and conflict group, not by exact property, and the later start wins.
TEST_F(TweenManagerTest, TheLaterOfTwoTweensOnOnePropertySurvives) {
  auto* n = add<Node2D>("n");
  int older_done = 0;
  TweenRequest older = request(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(100, 0), 1.0f);
  older.native_complete = count_call;
  older.native_complete_user = &older_done;
  const uint64_t a = tweens.start(older);
  // The axis row shares the group, so it overwrites the whole-vector tween.
  const uint64_t b = move_x(*n, -100.0f, 1.0f);
  frame(0.5f);
  EXPECT_FALSE(tweens.is_valid_tween(a));
  EXPECT_EQ(older_done, 0);  // overwriting ends without completion
  EXPECT_TRUE(tweens.is_valid_tween(b));
  // -50 is half way from 0 to -100, so the older tween did not move the node before it was ended.
  EXPECT_FLOAT_EQ(n->position().x, -50.0f);
  // Another group (scale) on the same node is left alone.
  const uint64_t s = tweens.start(request(*n, TweenTargetType::Node2D, "scale", TweenValue::vec2(2, 2), 1.0f));
  frame(0.1f);
  EXPECT_TRUE(tweens.is_valid_tween(b));
  EXPECT_TRUE(tweens.is_valid_tween(s));
}

// The flag only keeps b from ending older tweens; it does not protect b from later ones.
TEST_F(TweenManagerTest, OverwriteNoneKeepsOlderTweensButNewerOnesStillKillIt) {
  auto* n = add<Node2D>("n");
  const uint64_t a = move_x(*n, 100.0f, 1.0f);
  const uint64_t b = move_x(*n, 100.0f, 1.0f);
  // Setting the flag after start() is early enough, because overwriting is carried out in the next
  // frame and not in start().
  tweens.set_no_overwrite(b, true);
  frame(0.1f);
  EXPECT_TRUE(tweens.is_valid_tween(a));
  EXPECT_TRUE(tweens.is_valid_tween(b));
  // This tween has no such flag, so it ends both older ones of its group, including the one that
  // spared the other.
  const uint64_t c = move_x(*n, 0.0f, 1.0f);
  frame(0.1f);
  EXPECT_FALSE(tweens.is_valid_tween(a));
  EXPECT_FALSE(tweens.is_valid_tween(b));
  EXPECT_TRUE(tweens.is_valid_tween(c));
}

// Width and height belong to one node and must run side by side, so each UI property conflicts
// only with itself.
TEST_F(TweenManagerTest, UiStyleTransitionsOverwriteOnlyTheSameProperty) {
  auto* n = add<Node>("panel");
  // UI values pass through a getter and a setter hook. These report 0 and discard what is written,
  // because the test looks only at which tweens live.
  set_tween_ui_hooks([](Node&, uint16_t, TweenValue& out) { out = TweenValue::number(0); return true; },
                     [](Node&, uint16_t, const TweenValue&) { return true; });
  const uint64_t width = tweens.start(request(*n, TweenTargetType::UINode, "width", TweenValue::number(10), 1.0f));
  const uint64_t height = tweens.start(request(*n, TweenTargetType::UINode, "height", TweenValue::number(10), 1.0f));
  frame(0.1f);
  EXPECT_TRUE(tweens.is_valid_tween(width));
  EXPECT_TRUE(tweens.is_valid_tween(height));
  const uint64_t width2 = tweens.start(request(*n, TweenTargetType::UINode, "width", TweenValue::number(5), 1.0f));
  frame(0.1f);
  EXPECT_FALSE(tweens.is_valid_tween(width));
  EXPECT_TRUE(tweens.is_valid_tween(width2));
  EXPECT_TRUE(tweens.is_valid_tween(height));
  // The hooks are set through a free function and not on the fixture's manager, so they are
  // removed here to keep them out of later tests.
  set_tween_ui_hooks(nullptr, nullptr);
}

// A duration of 0 skips the way between: the first frame, however short, writes the end value,
// calls completion once and frees the handle.
TEST_F(TweenManagerTest, ZeroDurationAppliesTheEndAndFinishesAtOnce) {
  auto* n = add<Node2D>("n");
  int done = 0;
  TweenRequest r = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(42), 0.0f);
  r.native_complete = count_call;
  r.native_complete_user = &done;
  const uint64_t h = tweens.start(r);
  frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(n->position().x, 42.0f);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(tweens.is_valid_tween(h));
}

// Pausing also stops the delay. The 2 s frame is longer than the 0.5 s delay, yet the whole delay
// is still left after resuming.
TEST_F(TweenManagerTest, DelaysHoldAndPausedDelaysDoNotRun) {
  auto* n = add<Node2D>("n");
  const uint64_t h = move_x(*n, 100.0f, 1.0f);
  tweens.set_delay(h, 0.5f);
  tweens.set_paused(h, true);
  EXPECT_TRUE(tweens.tween_is_paused(h));
  EXPECT_FALSE(tweens.tween_is_running(h));
  frame(2.0f);
  EXPECT_EQ(n->position().x, 0.0f);
  tweens.set_paused(h, false);
  frame(0.75f);  // 0.5 s of delay, then a quarter of the tween
  EXPECT_FLOAT_EQ(n->position().x, 25.0f);
  // A delay set while running holds the value, then it goes on from there.
  tweens.set_delay(h, 0.5f);
  frame(0.25f);
  EXPECT_FLOAT_EQ(n->position().x, 25.0f);
  frame(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 50.0f);
  tweens.set_delay(h, -3.0f);  // stored as 0
  frame(0.25f);
  EXPECT_FLOAT_EQ(n->position().x, 75.0f);
}

// A relative tween adds its value to the start it reads, 10 + 5 = 15. With capture_from off, the
// given start replaces the current 15: half way from -2 to 2 is 0.
TEST_F(TweenManagerTest, RelativeTweensAndFixedStarts) {
  auto* n = add<Node2D>("n");
  n->set_position({10.0f, 0.0f});
  TweenRequest r = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(5), 1.0f);
  r.relative = 1;
  tweens.start(r);
  frame(1.0f);
  EXPECT_FLOAT_EQ(n->position().x, 15.0f);
  TweenRequest fixed = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(2), 1.0f);
  fixed.capture_from = 0;
  fixed.from = TweenValue::number(-2);
  tweens.start(fixed);
  frame(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 0.0f);
}

// With time scale 0, frame(0.5f) passes 0 s of scaled and 0.5 s of unscaled time, so the opacity
// moves and the node stands still.
TEST_F(TweenManagerTest, UiTweensRunOnUnscaledTimeUnlessAsked) {
  auto* panel = add<Node>("panel");
  // Static, so that the hook lambdas can reach it without a capture.
  static double g_opacity = 0.0;
  set_tween_ui_hooks([](Node&, uint16_t, TweenValue& out) { out = TweenValue::number(g_opacity); return true; },
                     [](Node&, uint16_t, const TweenValue& v) { g_opacity = v.scalar; return true; });
  auto* n = add<Node2D>("n");
  tree->set_time_scale(0.0f);
  tweens.start(request(*panel, TweenTargetType::UINode, "opacity", TweenValue::number(1), 1.0f));
  move_x(*n, 100.0f, 1.0f);
  frame(0.5f);
  EXPECT_DOUBLE_EQ(g_opacity, 0.5);
  EXPECT_EQ(n->position().x, 0.0f);
  // Following the time scale on request.
  const uint64_t h = tweens.start(request(*panel, TweenTargetType::UINode, "opacity", TweenValue::number(0), 1.0f));
  // Mode 1 puts the tween on scaled time, which stands still here. The opacity stays at 0.5 also
  // because this tween has replaced the first, which would have gone on to 1.
  tweens.set_time_mode(h, 1);
  frame(0.5f);
  EXPECT_DOUBLE_EQ(g_opacity, 0.5);
  set_tween_ui_hooks(nullptr, nullptr);
}

// Covers both ties to a node: a is ended by the loss of its target, b by the loss of its bound
// node although its target lives on.
TEST_F(TweenManagerTest, FreeingANodeEndsItsTweensWithoutCompletion) {
  auto* target = add<Node2D>("target");
  auto* holder = add<Node2D>("holder");
  auto* other = add<Node2D>("other");
  int done = 0;
  TweenRequest on_target = request(*target, TweenTargetType::Node2D, "position.x", TweenValue::number(9), 1.0f);
  on_target.native_complete = count_call;
  on_target.native_complete_user = &done;
  const uint64_t a = tweens.start(on_target);
  TweenRequest bound = request(*other, TweenTargetType::Node2D, "rotation", TweenValue::number(1), 1.0f);
  bound.bound_node_id = holder->node_id();
  bound.native_complete = count_call;
  bound.native_complete_user = &done;
  const uint64_t b = tweens.start(bound);
  frame(0.1f);
  tree->queue_free(target);
  tree->queue_free(holder);
  // queue_free() only marks the nodes; this update removes them. Its step of 0 s rules out that
  // the tweens end by running out.
  tree->update(0.0f);
  EXPECT_FALSE(tweens.is_valid_tween(a));
  EXPECT_FALSE(tweens.is_valid_tween(b));
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweens.active_tween_count(), 0u);
}

// Only the current binding counts: freeing the earlier node leaves the tween alone, freeing the
// later one ends it while the target is still alive.
TEST_F(TweenManagerTest, RebindingMovesWhichNodeEndsTheTween) {
  auto* target = add<Node2D>("target");
  auto* first = add<Node2D>("first");
  auto* second = add<Node2D>("second");
  TweenRequest r = request(*target, TweenTargetType::Node2D, "position.x", TweenValue::number(9), 1.0f);
  r.bound_node_id = first->node_id();
  const uint64_t h = tweens.start(r);
  ASSERT_TRUE(tweens.bind_tween(h, second->node_id()));
  tree->queue_free(first);
  tree->update(0.0f);
  EXPECT_TRUE(tweens.is_valid_tween(h));
  tree->queue_free(second);
  tree->update(0.0f);
  EXPECT_FALSE(tweens.is_valid_tween(h));
  // Unbound, a tween still dies with its target.
  const uint64_t u = move_x(*target, 5.0f, 1.0f);
  // Id 0 removes the binding, which leaves the target as the only node whose loss ends the tween.
  tweens.bind_tween(u, 0);
  tree->queue_free(target);
  tree->update(0.0f);
  EXPECT_FALSE(tweens.is_valid_tween(u));
}

// start() accepts the mismatched node, and the frame then finds nothing to read. Unlike a freed
// target or an overwrite, this counts as completion, so the callback runs.
TEST_F(TweenManagerTest, ATargetThatCannotBeReadEndsTheTweenAsFinished) {
  auto* plain = add<Node>("plain");  // no Node2D: nothing to read
  int done = 0;
  TweenRequest r = request(*plain, TweenTargetType::Node2D, "position.x", TweenValue::number(9), 1.0f);
  r.native_complete = count_call;
  r.native_complete_user = &done;
  const uint64_t h = tweens.start(r);
  frame(0.1f);
  EXPECT_FALSE(tweens.is_valid_tween(h));
  EXPECT_EQ(done, 1);
}

// Completion is called after the handle has become invalid, so a callback may start a new tween on
// the same property.
TEST_F(TweenManagerTest, CompletionRunsWithTheSlotAlreadyDeadAndMayStartTweens) {
  auto* n = add<Node2D>("n");
  struct Ctx {
    TweenTreeTest* test;
    Node2D* node;
    uint64_t own = 0;
    bool own_valid_inside = true;
    uint64_t started = 0;
  } ctx{this, n};
  TweenRequest r = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(10), 0.5f);
  r.native_complete = [](void* user) {
    auto* c = static_cast<Ctx*>(user);
    // own is filled in after start() returns, and the callback runs in the later frame, so it
    // reads the real handle here.
    c->own_valid_inside = c->test->tweens.is_valid_tween(c->own);
    c->started = c->test->move_x(*c->node, 20.0f, 1.0f);
  };
  r.native_complete_user = &ctx;
  ctx.own = tweens.start(r);
  frame(1.0f);
  EXPECT_FALSE(ctx.own_valid_inside);
  ASSERT_TRUE(tweens.is_valid_tween(ctx.started));
  // Started inside the pass: not advanced before the next frame.
  EXPECT_FLOAT_EQ(n->position().x, 10.0f);
  frame(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 15.0f);
}

// Killing neither jumps to the end nor goes back to the start: 0.3 s of the way to 100 leaves 30,
// and the next frame does not change it.
TEST_F(TweenManagerTest, AKilledTweenLeavesThePropertyWhereItWas) {
  auto* n = add<Node2D>("n");
  const uint64_t h = move_x(*n, 100.0f, 1.0f);
  frame(0.3f);
  EXPECT_TRUE(tweens.kill_tween(h));
  frame(0.3f);
  EXPECT_FLOAT_EQ(n->position().x, 30.0f);
}

// Easing bends the progress before the value is mixed: in_quad at 0.5 gives 0.25, so x is 25 and
// not 50.
TEST_F(TweenManagerTest, EasingAndBezierDriveProgress) {
  auto* n = add<Node2D>("n");
  TweenRequest r = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(100), 1.0f);
  r.ease = 1;  // in_quad
  tweens.start(r);
  frame(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 25.0f);
  auto* m = add<Node2D>("m");
  TweenRequest b = request(*m, TweenTargetType::Node2D, "position.x", TweenValue::number(100), 1.0f);
  b.ease = 31;  // default control points: linear
  tweens.start(b);
  frame(0.25f);
  // The Bezier progress comes from an iterative solver, hence a tolerance instead of float
  // equality.
  EXPECT_NEAR(m->position().x, 25.0f, 1e-3f);
}

// A method tween writes to no property and hands each step to a callback, so its start is given in
// the request and not read from a node. At progress 0.25 the value is 10 + 0.25 * (20 - 10) =
// 12.5.
TEST_F(TweenManagerTest, MethodTweensCallTheirNativeStep) {
  struct Seen {
    float progress = -1;
    float value = -1;
  } seen;
  TweenRequest r;
  r.target_type = TweenTargetType::Method;
  r.property_id = TweenManager::kMethodPropertyId;
  r.from = TweenValue::number(10);
  r.to = TweenValue::number(20);
  r.duration = 1.0f;
  r.native_step = [](void* user, float p, float v) {
    static_cast<Seen*>(user)->progress = p;
    static_cast<Seen*>(user)->value = v;
  };
  // The step function captures nothing, so its results travel through this pointer, which must
  // outlive the tween's frames.
  r.native_step_user = &seen;
  tweens.start(r);
  frame(0.25f);
  EXPECT_FLOAT_EQ(seen.progress, 0.25f);
  EXPECT_FLOAT_EQ(seen.value, 12.5f);
}

// No frame runs between the starts and clear(), so the three tweens on one property have not
// overwritten each other and hold three slots, beside one sequence. Clearing calls no completion.
TEST_F(TweenManagerTest, ClearEndsEverythingAndFreesEverySlot) {
  auto* n = add<Node2D>("n");
  int done = 0;
  for (int i = 0; i < 3; ++i) {
    TweenRequest r = request(*n, TweenTargetType::Node2D, "rotation", TweenValue::number(i), 1.0f);
    r.native_complete = count_call;
    r.native_complete_user = &done;
    tweens.start(r);
  }
  tweens.create_sequence(false);
  tweens.clear();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(tweens.active_tween_count(), 0u);
  EXPECT_EQ(tweens.active_sequence_count(), 0u);
  // Reuse starts from the last free index, never beyond the table.
  EXPECT_LT(move_x(*n, 1.0f, 1.0f) & 0xFFFFFFFFu, 3u);
}

}  // namespace
}  // namespace game::testing

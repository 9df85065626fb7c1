// Serial and parallel sequences of tweens, waits and callbacks.
#include <gtest/gtest.h>

#include <map>

#include "anim/tween_hooks.h"
#include "luau/runtime/luau_state.h"
#include "testkit/log_capture.h"
#include "tween_fixture.h"

namespace game::testing {
namespace {

// Adds a Luau state to the tween tree fixture, so that sequences can call script functions and the
// tests can read back the globals those set.
class TweenSequenceTest : public TweenTreeTest {
 protected:
  void SetUp() override {
    L = luau::new_luau_state();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    // Tweens and sequences may still hold registry references into L, so they are dropped while
    // the state is open. Closing first would leave them pointing into a dead state.
    tweens.clear();
    luau::close_luau_state(L);
  }
  // A registry reference to a function compiled from `source`.
  int32_t function(const char* source) {
    // The compiled chunk itself is the function, so a source can read its call arguments through
    // "...". The leading "=" in the chunk name makes Luau use the rest of it as written.
    const std::string blob = luau::luau_compile(source);
    EXPECT_EQ(luau::luau_load(L, "=test", blob.data(), blob.size(), 0), 0);
    const int32_t ref = luau::lua_ref(L, -1);
    // lua_ref leaves the function on the stack in Luau, so it has to be popped here. The tests
    // that expect a stack top of 0 depend on this.
    lua_pop(L, 1);
    return ref;
  }
  // An unset global is nil, which lua_tonumber turns into 0, so a callback that never ran reads as
  // 0.
  double global(const char* name) {
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  lua_State* L = nullptr;
};

TEST_F(TweenSequenceTest, SerialStepsShareOneLongFrame) {
  auto* n = add<Node2D>("n");
  const uint64_t seq = tweens.create_sequence(false);
  ASSERT_TRUE(tweens.sequence_append(seq, move_x(*n, 10.0f, 0.2f)));
  // Counts its calls instead of setting a flag, so a second run would show up as 2.
  ASSERT_TRUE(tweens.sequence_append_callback(seq, L, function("steps = (steps or 0) + 1")));
  ASSERT_TRUE(tweens.sequence_append(seq, move_x(*n, 30.0f, 0.3f)));
  ASSERT_TRUE(tweens.set_sequence_on_complete(seq, L, function("finished = 1")));
  frame(1.0f);
  EXPECT_FLOAT_EQ(n->position().x, 30.0f);
  EXPECT_EQ(global("steps"), 1.0);
  EXPECT_EQ(global("finished"), 1.0);
  EXPECT_FALSE(tweens.is_valid_sequence(seq));
}

TEST_F(TweenSequenceTest, SerialStepsRunInTurn) {
  auto* n = add<Node2D>("n");
  const uint64_t seq = tweens.create_sequence(false);
  tweens.sequence_append(seq, move_x(*n, 10.0f, 1.0f));
  uint64_t wait = 0;
  ASSERT_TRUE(tweens.sequence_append_interval(seq, 0.5f, wait));
  tweens.sequence_append(seq, move_x(*n, 0.0f, 1.0f));
  // The move ends at 1.0 s and the wait lasts until 1.5 s, so 1.25 s falls inside the wait.
  frame(1.25f);
  EXPECT_FLOAT_EQ(n->position().x, 10.0f);  // in the wait
  frame(0.75f);
  // At 2.0 s the second move is halfway from 10 to 0. The 5 also shows that it starts from where
  // the first move ended; a start value taken when the tween was created would have been 0.
  EXPECT_FLOAT_EQ(n->position().x, 5.0f);
}

// A tween can belong to one sequence at a time, and a sequence takes new steps only until it first
// advances. Tweens, intervals and callbacks are all refused after that, each with a false result.
TEST_F(TweenSequenceTest, AppendsAreRefusedOnceStartedOrForTakenTweens) {
  auto* n = add<Node2D>("n");
  const uint64_t a = tweens.create_sequence(false);
  const uint64_t b = tweens.create_sequence(true);
  const uint64_t t = move_x(*n, 10.0f, 1.0f);
  ASSERT_TRUE(tweens.sequence_append(a, t));
  EXPECT_FALSE(tweens.sequence_append(b, t));
  frame(0.1f);
  EXPECT_FALSE(tweens.sequence_append(a, move_x(*n, 1.0f, 1.0f)));
  uint64_t wait = 0;
  EXPECT_FALSE(tweens.sequence_append_interval(a, 1.0f, wait));
  EXPECT_FALSE(tweens.sequence_append_callback(a, L, function("x = 1")));
}

// A sequence without steps counts as running from its creation. A step of zero length does not
// complete it; the first one with real time does.
TEST_F(TweenSequenceTest, AnEmptySequenceCompletesOnItsFirstAdvance) {
  int done = 0;
  const uint64_t seq = tweens.create_sequence(false);
  tweens.set_sequence_native_complete(seq, count_call, &done);
  EXPECT_TRUE(tweens.sequence_is_running(seq));
  tweens.step(0.0f, 0.0f);
  EXPECT_EQ(done, 0);
  frame(1.0f / 60.0f);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(tweens.is_valid_sequence(seq));
}

// Callbacks in a parallel sequence do not wait for the tweens appended before them: both have run
// after the first frame, when neither move is done.
TEST_F(TweenSequenceTest, ParallelEndsWithItsLongestChildAndRunsCallbacksFirst) {
  auto* a = add<Node2D>("a");
  auto* b = add<Node2D>("b");
  int done = 0;
  const uint64_t seq = tweens.create_sequence(true);
  tweens.sequence_append(seq, move_x(*a, 10.0f, 1.0f));
  tweens.sequence_append_callback(seq, L, function("calls = (calls or 0) + 1"));
  tweens.sequence_append(seq, move_x(*b, 20.0f, 2.0f));
  tweens.sequence_append_callback(seq, L, function("calls = (calls or 0) + 1"));
  tweens.set_sequence_native_complete(seq, count_call, &done);
  frame(0.5f);
  EXPECT_EQ(global("calls"), 2.0);
  EXPECT_FLOAT_EQ(a->position().x, 5.0f);
  // Each child keeps its own pace: 10 * 0.5 / 1 and 20 * 0.5 / 2 both come to 5.
  EXPECT_FLOAT_EQ(b->position().x, 5.0f);
  frame(1.0f);
  // At 1.5 s the shorter child has finished but the 2 s one has not, so the sequence is still
  // open. Completion comes at 2.0 s.
  EXPECT_EQ(done, 0);
  frame(0.5f);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(b->position().x, 20.0f);
}

TEST_F(TweenSequenceTest, PausingAChildHoldsASerialSequenceButOnlyThatChildInAParallelOne) {
  auto* a = add<Node2D>("a");
  auto* b = add<Node2D>("b");
  const uint64_t serial = tweens.create_sequence(false);
  const uint64_t first = move_x(*a, 10.0f, 1.0f);
  tweens.sequence_append(serial, first);
  tweens.sequence_append(serial, tweens.start(request(*a, TweenTargetType::Node2D, "rotation",
                                                      TweenValue::number(1), 1.0f)));
  tweens.set_paused(first, true);
  // Two seconds would be enough for both steps, so zero on both properties shows that the paused
  // first step also keeps the second from starting.
  frame(2.0f);
  EXPECT_EQ(a->position().x, 0.0f);
  EXPECT_EQ(a->rotation(), 0.0f);

  const uint64_t parallel = tweens.create_sequence(true);
  const uint64_t held = move_x(*b, 10.0f, 1.0f);
  tweens.sequence_append(parallel, held);
  tweens.sequence_append(parallel, tweens.start(request(*b, TweenTargetType::Node2D, "rotation",
                                                        TweenValue::number(1), 1.0f)));
  tweens.set_paused(held, true);
  frame(0.5f);
  EXPECT_EQ(b->position().x, 0.0f);
  // The sibling of the held child went on for 0.5 of its 1 s, from 0 towards 1.
  EXPECT_FLOAT_EQ(b->rotation(), 0.5f);
  // A paused sequence reports its tweens paused.
  tweens.set_sequence_paused(parallel, true);
  EXPECT_TRUE(tweens.sequence_is_paused(parallel));
  EXPECT_FALSE(tweens.sequence_is_running(parallel));
  EXPECT_TRUE(tweens.tween_is_paused(held));
}

// A child that has already ended keeps its result and its one callback. The child still under way
// is killed with the sequence, its handle turns invalid and its completion is not called.
TEST_F(TweenSequenceTest, KillingASequenceKillsUnfinishedChildrenWithoutTheirCallbacks) {
  auto* n = add<Node2D>("n");
  int child_done = 0;
  const uint64_t seq = tweens.create_sequence(false);
  TweenRequest quick = request(*n, TweenTargetType::Node2D, "position.x", TweenValue::number(5), 0.1f);
  quick.native_complete = count_call;
  quick.native_complete_user = &child_done;
  tweens.sequence_append(seq, tweens.start(quick));
  TweenRequest slow = request(*n, TweenTargetType::Node2D, "rotation", TweenValue::number(1), 1.0f);
  slow.native_complete = count_call;
  slow.native_complete_user = &child_done;
  const uint64_t second = tweens.start(slow);
  tweens.sequence_append(seq, second);
  frame(0.5f);
  // The quick child ends at 0.1 s, leaving the slow one 0.4 s into its turn when the kill arrives.
  EXPECT_EQ(child_done, 1);
  EXPECT_TRUE(tweens.kill_sequence(seq));
  EXPECT_FALSE(tweens.is_valid_tween(second));
  EXPECT_EQ(child_done, 1);
  EXPECT_FLOAT_EQ(n->position().x, 5.0f);
  // The handle is stale by now, so a second kill reports false.
  EXPECT_FALSE(tweens.kill_sequence(seq));
}

TEST_F(TweenSequenceTest, UiSequencesIgnoreTheTimeScaleUntilANodeTweenJoins) {
  // The hooks below are lambdas without captures, so the values they share live in a static map.
  // It is cleared because a static outlives a single run of the test. Reading an absent id creates
  // it with 0, which gives the tweens their start value.
  static std::map<uint16_t, double> g_values;
  g_values.clear();
  set_tween_ui_hooks(
      [](Node&, uint16_t id, TweenValue& out) {
        out = TweenValue::number(g_values[id]);
        return true;
      },
      [](Node&, uint16_t id, const TweenValue& v) {
        g_values[id] = v.scalar;
        return true;
      });
  auto* panel = add<Node>("panel");
  auto* n = add<Node2D>("n");
  // With the scale at 0, whatever still moves must be running on unscaled time.
  tree->set_time_scale(0.0f);
  const uint64_t ui = tweens.create_sequence(false);
  uint64_t wait = 0;
  tweens.sequence_append_interval(ui, 0.25f, wait);
  tweens.sequence_append(ui, tweens.start(request(*panel, TweenTargetType::UINode, "opacity",
                                                  TweenValue::number(1), 1.0f)));
  const uint64_t mixed = tweens.create_sequence(false);
  tweens.sequence_append(mixed, tweens.start(request(*panel, TweenTargetType::UINode, "height",
                                                     TweenValue::number(1), 1.0f)));
  // A Node2D tween joining puts the whole sequence under the time scale, including the UI step
  // ahead of it.
  tweens.sequence_append(mixed, move_x(*n, 10.0f, 1.0f));
  frame(0.75f);
  // The wait uses 0.25 s of the 0.75 s, and the remaining 0.5 s takes opacity halfway to 1.
  EXPECT_DOUBLE_EQ(g_values[200], 0.5);
  EXPECT_DOUBLE_EQ(g_values[211], 0.0);
  tree->set_time_scale(1.0f);
  frame(0.5f);
  // Exactly half, so none of the earlier 0.75 s was saved up while the scale was 0.
  EXPECT_DOUBLE_EQ(g_values[211], 0.5);
  // The hooks are set through a free function and not on the fixture's manager, so they are taken
  // out again before other tests run.
  set_tween_ui_hooks(nullptr, nullptr);
}

TEST_F(TweenSequenceTest, FreeingABoundNodeEndsTheSequenceWithoutCompletion) {
  auto* n = add<Node2D>("n");
  auto* owner = add<Node2D>("owner");
  auto* child_target = add<Node2D>("child_target");
  int done = 0;
  const uint64_t bound = tweens.create_sequence(false);
  uint64_t wait = 0;
  tweens.sequence_append_interval(bound, 5.0f, wait);
  // This sequence holds nothing but a wait and so has no target node. The binding alone ties its
  // life to owner.
  tweens.bind_sequence(bound, owner->node_id());
  tweens.set_sequence_native_complete(bound, count_call, &done);
  const uint64_t by_child = tweens.create_sequence(true);
  tweens.sequence_append(by_child, move_x(*child_target, 10.0f, 1.0f));
  // n stays alive, yet losing the other child's target is enough to end the whole sequence.
  tweens.sequence_append(by_child, move_x(*n, 10.0f, 1.0f));
  tweens.set_sequence_native_complete(by_child, count_call, &done);
  frame(0.1f);
  tree->queue_free(owner);
  tree->queue_free(child_target);
  // queue_free only queues the node. An update of zero length lets the frees take effect without
  // moving the tweens on.
  tree->update(0.0f);
  EXPECT_FALSE(tweens.is_valid_sequence(bound));
  EXPECT_FALSE(tweens.is_valid_sequence(by_child));
  EXPECT_FALSE(tweens.is_valid_tween(wait));
  EXPECT_EQ(done, 0);
}

// A failing callback still counts as a finished step and takes no time, so the move after it gets
// the full 0.5 s and reaches 5. The error message must not stay on the Lua stack.
TEST_F(TweenSequenceTest, CallbackErrorsAreDroppedAndTheSequenceGoesOn) {
  testkit::LogCapture log;
  auto* n = add<Node2D>("n");
  const uint64_t seq = tweens.create_sequence(false);
  tweens.sequence_append_callback(seq, L, function("error('boom')"));
  tweens.sequence_append(seq, move_x(*n, 10.0f, 1.0f));
  frame(0.5f);
  EXPECT_FLOAT_EQ(n->position().x, 5.0f);
  EXPECT_FALSE(log.contains("boom"));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(TweenSequenceTest, ACallbackMayKillItsOwnSequence) {
  auto* n = add<Node2D>("n");
  struct Ctx {
    TweenManager* m;
    uint64_t seq;
  };
  // Static, because the completion below is a lambda without captures and could not reach a local
  // object. It is filled in before the first frame can call it.
  static Ctx ctx;
  const uint64_t seq = tweens.create_sequence(false);
  ctx = {&tweens, seq};
  TweenRequest w;
  w.target_type = TweenTargetType::Method;
  w.property_id = TweenManager::kMethodPropertyId;
  w.duration = 0.1f;
  w.native_complete = [](void*) { ctx.m->kill_sequence(ctx.seq); };
  tweens.sequence_append(seq, tweens.start(w));
  const uint64_t after = move_x(*n, 10.0f, 1.0f);
  tweens.sequence_append(seq, after);
  // The killing step ends at 0.1 s with 0.4 s of the frame left. That rest must not reach the
  // following move, so x stays 0 and its handle is invalid.
  frame(0.5f);
  EXPECT_FALSE(tweens.is_valid_sequence(seq));
  EXPECT_FALSE(tweens.is_valid_tween(after));
  EXPECT_EQ(n->position().x, 0.0f);
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

// A Method tween passes its current value to a script function instead of writing a node property:
// a quarter of the way from 0 to 8 is 2. Errors raised by the completion are swallowed, and the
// stack stays balanced.
TEST_F(TweenSequenceTest, ScriptMethodsAndCompletionsRunInProtectedMode) {
  testkit::LogCapture log;
  TweenRequest r;
  r.target_type = TweenTargetType::Method;
  r.property_id = TweenManager::kMethodPropertyId;
  r.from = TweenValue::number(0);
  r.to = TweenValue::number(8);
  r.duration = 1.0f;
  r.state = L;
  r.method_ref = function("local v = ... ; seen = v");
  r.on_complete_ref = function("error('late')");
  const uint64_t h = tweens.start(r);
  frame(0.25f);
  EXPECT_EQ(global("seen"), 2.0);
  frame(1.0f);
  // The elapsed time is 1.25 s of 1 s. The last call receives the end value 8 itself, not the 10
  // that running past the end would give.
  EXPECT_EQ(global("seen"), 8.0);
  EXPECT_FALSE(tweens.is_valid_tween(h));
  EXPECT_FALSE(log.contains("late"));
  EXPECT_EQ(lua_gettop(L), 0);
  // A stale handle releases the reference it was given.
  EXPECT_FALSE(tweens.set_on_complete(h, L, function("x = 1")));
}

}  // namespace
}  // namespace game::testing

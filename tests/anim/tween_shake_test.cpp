// Shakes and punches: offsets laid over the nodes only around drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/tween_hooks.h"
#include "testkit/recording_renderer.h"
#include "tween_fixture.h"

namespace game::testing {
namespace {

// Builds shake and punch requests. The strength travels in the slot that holds the target value of
// an ordinary tween.
class TweenShakeTest : public TweenTreeTest {
 protected:
  uint64_t shake(const Node& node, TweenTargetType type, const std::string& path, TweenValue strength,
                 float duration, TweenKind kind = TweenKind::Shake) {
    TweenRequest r = request(node, type, path, strength, duration);
    r.tween_kind = kind;
    return tweens.start(r);
  }
};

// A global, since the sync hook is a lambda without captures. The test resets it so that a
// repeated run starts from 0.
int g_physics_syncs = 0;

TEST_F(TweenShakeTest, TwoShakesStackWhileDrawingAndRestoreExactly) {
  set_tween_physics_sync_hooks([](Node&) { ++g_physics_syncs; }, nullptr);
  g_physics_syncs = 0;
  auto* n = add<Node2D>("n");
  n->set_position({100.0f, 50.0f});
  const uint64_t a = shake(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(8, 8), 1.0f);
  const uint64_t b = shake(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(3, 5), 1.0f);
  frame(0.13f);
  // The update never shows the offsets.
  EXPECT_EQ(n->position().x, 100.0f);
  TweenValue oa, ob;
  ASSERT_TRUE(tweens.render_offset_of(a, oa));
  ASSERT_TRUE(tweens.render_offset_of(b, ob));
  // Were the offset zero, the sums below would hold even if nothing had been applied.
  ASSERT_FALSE(tween_value_is_zero(oa));
  tweens.apply_for_render();
  EXPECT_FLOAT_EQ(n->position().x, 100.0f + oa.v[0] + ob.v[0]);
  EXPECT_FLOAT_EQ(n->position().y, 50.0f + oa.v[1] + ob.v[1]);
  tweens.apply_for_render();  // a second apply does nothing
  EXPECT_FLOAT_EQ(n->position().x, 100.0f + oa.v[0] + ob.v[0]);
  tweens.restore_after_render();
  // Compared exactly on purpose: taking the offsets off again by subtraction could leave a
  // rounding error that builds up from frame to frame.
  EXPECT_EQ(n->position().x, 100.0f);
  EXPECT_EQ(n->position().y, 50.0f);
  tweens.restore_after_render();
  EXPECT_EQ(n->position().x, 100.0f);
  // Neither laying the offsets over the node nor removing them may count as a move that the
  // physics side has to follow.
  EXPECT_EQ(g_physics_syncs, 0);
  set_tween_physics_sync_hooks(nullptr, nullptr);
}

// Restoring must not blindly write back the value from before the apply. A position set in between
// belongs to the game and wins over it.
TEST_F(TweenShakeTest, AValueSetBetweenApplyAndRestoreStays) {
  auto* n = add<Node2D>("n");
  shake(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(8, 8), 1.0f);
  frame(0.13f);
  tweens.apply_for_render();
  n->set_position({7.0f, 7.0f});
  tweens.restore_after_render();
  EXPECT_EQ(n->position().x, 7.0f);
  EXPECT_EQ(n->position().y, 7.0f);
}

// Each run uses a fresh node and samples ten frames. Earlier shakes last 2 s and are still alive
// during later runs, so equal results also show that other active shakes do not affect a seeded
// one.
TEST_F(TweenShakeTest, SeededShakesRepeat) {
  auto offsets = [this](uint32_t seed) {
    auto* n = add<Node3D>("n");
    TweenRequest r = request(*n, TweenTargetType::Node3D, "rotation", TweenValue::vec3(1, 2, 3), 2.0f);
    r.tween_kind = TweenKind::Shake;
    r.has_seed = 1;
    r.seed = seed;
    r.frequency = 7.0f;
    const uint64_t h = tweens.start(r);
    std::vector<double> out;
    for (int i = 0; i < 10; ++i) {
      frame(1.0f / 60.0f);
      TweenValue o;
      EXPECT_TRUE(tweens.render_offset_of(h, o));
      out.insert(out.end(), {o.d[0], o.d[1], o.d[2]});
    }
    return out;
  };
  const std::vector<double> first = offsets(1234);
  EXPECT_EQ(first, offsets(1234));
  EXPECT_NE(first, offsets(99));
  // 3 is the largest of the three axis strengths, so this one bound holds for every sample.
  for (const double x : first) EXPECT_LT(std::fabs(x), 3.0);
}

TEST_F(TweenShakeTest, PunchEnvelope) {
  auto* n = add<Node2D>("n");
  // f = 0.5 Hz at T = 0.5 s: sin(pi / 2) = 1, so the offset is the envelope.
  TweenRequest r = request(*n, TweenTargetType::Node2D, "rotation", TweenValue::number(1), 1.0f);
  r.tween_kind = TweenKind::Punch;
  r.frequency = 0.5f;
  const uint64_t faded = tweens.start(r);
  auto* m = add<Node2D>("m");
  TweenRequest full = request(*m, TweenTargetType::Node2D, "rotation", TweenValue::number(1), 1.0f);
  full.tween_kind = TweenKind::Punch;
  full.frequency = 0.5f;
  full.fade_out = 0;
  const uint64_t kept = tweens.start(full);
  frame(0.5f);
  TweenValue o;
  ASSERT_TRUE(tweens.render_offset_of(faded, o));
  // Halfway through, the fade is (1 - 0.5) squared = 0.25; a linear fade would give 0.5. The punch
  // with fade_out at 0 keeps its full strength of 1.
  EXPECT_NEAR(o.scalar, 0.25, 1e-6);
  ASSERT_TRUE(tweens.render_offset_of(kept, o));
  EXPECT_NEAR(o.scalar, 1.0, 1e-6);
  EXPECT_EQ(tweens.tween_kind_of(faded), TweenKind::Punch);
  EXPECT_EQ(tweens.active_shake_count(), 2u);
  frame(0.5f);
  EXPECT_FALSE(tweens.is_valid_tween(faded));
  EXPECT_EQ(tweens.active_shake_count(), 0u);
  // The offset was never written into the node during updates, so there is nothing to undo when
  // the punch ends.
  EXPECT_EQ(n->rotation(), 0.0f);
}

// A shake and a plain tween of the same property live side by side. Halfway to 10 the position
// reads exactly 5, without the shake's offset, because that is added only around drawing.
TEST_F(TweenShakeTest, ShakesDoNotOverwriteTweensOfTheirProperty) {
  auto* n = add<Node2D>("n");
  const uint64_t move = tweens.start(request(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(10, 0), 1));
  const uint64_t s = shake(*n, TweenTargetType::Node2D, "position", TweenValue::vec2(1, 1), 1.0f);
  frame(0.5f);
  EXPECT_TRUE(tweens.is_valid_tween(move));
  EXPECT_TRUE(tweens.is_valid_tween(s));
  EXPECT_FLOAT_EQ(n->position().x, 5.0f);
}

// Moves one unit per tick, so its drawn pose lies between two tick poses.
class TickMover : public Node3D {
 public:
  using Node3D::Node3D;
  // A tick of 1/60 s moves x by 60 / 60 = 1, so two ticks leave it at 2 with the previous pose at
  // 1.
  void physics_process(float dt) override { set_position(get_position() + Vec3d{60.0 * dt, 0.0, 0.0}); }
};

TEST_F(TweenShakeTest, ShakingAnInterpolatedNodeKeepsItsTickHistory) {
  tree->set_physics_interpolation(true);
  auto* m = add<TickMover>("m");
  shake(*m, TweenTargetType::Node3D, "position", TweenValue::vec3(0.5, 0.5, 0.5), 10.0f);
  tree->update(1.0f / 60.0f);
  tree->update(1.0f / 60.0f);
  testkit::RecordingRenderer renderer;
  // Drawing lays the shake over the node and takes it off again. If either write cut the
  // interpolation history, the pose below would be 2 instead of 1 + alpha.
  tree->render(renderer);
  EXPECT_NEAR(m->get_position().x, 2.0, 1e-5);
  // The frame's shake and its undo were no teleports: the next frame still
  // draws between the last two ticks.
  const float alpha = tree->physics_clock().interpolation_fraction();
  tree->interp_apply();
  EXPECT_NEAR(m->get_position().x, 1.0 + alpha, 1e-4);
  // Pairs with interp_apply above and puts the tick pose back over the drawn one.
  tree->interp_restore();
}

TEST_F(TweenShakeTest, NoiseStaysInsideItsRangeAndIsContinuous) {
  float previous = shake_noise(7, 0, 0.0);
  for (int i = 1; i <= 4000; ++i) {
    const double x = i * 0.001;
    const float v = shake_noise(7, 0, x);
    EXPECT_GT(v, -1.0f);
    EXPECT_LT(v, 1.0f);
    // x advances by 0.001, so this allows a slope of at most about 10 per unit and would catch a
    // jump at a lattice point. The 4000 steps cover x from 0 to 4.
    EXPECT_LT(std::fabs(v - previous), 0.01f) << x;
    previous = v;
  }
  // Alternating signs: neighbouring lattice points swing opposite ways.
  EXPECT_LT(shake_noise(7, 0, 3.0) * shake_noise(7, 0, 4.0), 0.0f);
  // The values themselves: a lattice point, between points, another axis,
  // a negative lattice index and seed 0.
  const struct {
    uint32_t seed, axis;
    double x;
    float value;
  } values[] = {{7, 0, 0.0, -0.82739687f},       {7, 0, 0.3, -0.43985853f}, {7, 1, 2.75, 0.44817066f},
                {123456789, 2, -1.5, 0.21136153f}, {0, 0, 10.5, -0.044177413f}};
  // These pin the exact noise curve. A change to its hashing or blending can pass the range and
  // continuity checks above and still alter what existing seeds produce.
  for (const auto& v : values) {
    EXPECT_FLOAT_EQ(shake_noise(v.seed, v.axis, v.x), v.value) << v.seed << " " << v.axis << " " << v.x;
  }
}

}  // namespace
}  // namespace game::testing

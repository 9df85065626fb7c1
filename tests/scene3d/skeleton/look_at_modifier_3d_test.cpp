// LookAtModifier3D: which axes it turns about, its limits and their soft
// approach, the eased moves to a new aim and what starts them.
#include "scene3d/skeleton/look_at_modifier_3d.h"

#include <numbers>

#include "anim/ease.h"
#include "skeleton_modifier_test_support.h"

namespace game::testing_modifiers {
namespace {

using Json = nlohmann::json;
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// neck (0, 1.5, 0) > head 0.2 above it; the head sits at (0, 1.7, 0).
std::shared_ptr<SkinData3D> neck_skin() {
  // Parents come first, and the two joints refer to bones 0 and 1. Neither rest has a turn, so the
  // head's local rotation can be read as its global facing.
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"neck", -1, at(0.0, 1.5, 0.0)});
  skin->bones.push_back({"head", 0, at(0.0, 0.2, 0.0)});
  skin->joints.push_back(SkinJoint3D{0, {}, {}, false});
  skin->joints.push_back(SkinJoint3D{1, {}, {}, false});
  return skin;
}

// Must equal the sum of the offsets in neck_skin, 1.5 + 0.2, or the expected angles no longer
// hold.
const Vec3d kHead{0.0, 1.7, 0.0};

// A point at `yaw` about +Y from the head's forward (+Z), `up` metres higher.
Vec3d aside(double yaw_degrees, double up = 0.0) {
  // The point is one metre away horizontally, so aside(90) lies towards +X, and `up` = 1 puts the
  // target 45 degrees above the head.
  return kHead + Vec3d{std::sin(yaw_degrees * kDeg), up, std::cos(yaw_degrees * kDeg)};
}

double yaw_of(const Quat& q) {
  // Undoes aside for a pure yaw: turns +Z by q and measures the result in the XZ plane, within -pi
  // to pi. Height is ignored.
  const Vec3d f = q.xform(Vec3d{0.0, 0.0, 1.0});
  return std::atan2(f.x, f.z);
}

class LookAtTest : public ModifierTreeTest {
 protected:
  // Builds a skinned mesh, a target and a modifier on the head bone. `setup` runs after the
  // defaults, so it can override them. The path climbs from /Head/Look to the root and down to
  // Target. A further call replaces `mesh` and `target`, so remove the old nodes before they are
  // lost.
  template <class F>
  LookAtModifier3D* look(F setup, const Vec3d& target_at = aside(0.0)) {
    mesh = add_mesh("Head", neck_skin());
    target = marker("Target", target_at);
    return add<LookAtModifier3D>(mesh, "Look", [&](LookAtModifier3D& m) {
      m.bone_name = "head";
      m.target_path = "../../Target";
      setup(m);
    });
  }
  // Reads bone 1 of the pose after modifiers; the animated input is in `pose`.
  Quat head() const { return mesh->skeleton()->modified_pose[1].rotation; }
  MeshInstance3D* mesh = nullptr;
  Node3D* target = nullptr;
};

TEST_F(LookAtTest, AForwardAlongThePrimaryAxisIsRefusedAtReady) {
  const struct {
    uint8_t forward, primary;
  } cases[] = {{4, 2}, {1, 0}};
  // Forward codes pair up as axis x 2, plus 1 for the negative side: 4 is +Z on axis 2, and 1 is
  // -X on axis 0. Both cases therefore put the forward on the primary axis, whatever its sign.
  for (const auto& c : cases) {
    // The capture starts before the modifier is added because the message is logged when the node
    // becomes ready.
    testkit::LogCapture log;
    LookAtModifier3D* m = look([&](LookAtModifier3D& l) {
      l.forward_axis = c.forward;
      l.primary_rotation_axis = c.primary;
    });
    const std::vector<Json> lines = json_lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              (Json{{"code", "ik.look_at.parallel_axes"},
                    {"detail", "forward_axis and primary_rotation_axis are the same axis (the bone cannot turn its "
                               "forward about it)"},
                    {"fix", "turn about an axis across the forward: forward \"+Z\" with primary \"Y\" (a head that "
                            "looks left / right first) or \"X\""},
                    {"key", "primary_rotation_axis"},
                    {"node", "/Head/Look"}}));
    // A refused modifier keeps no bone, and later ticks leave the pose unapplied.
    EXPECT_EQ(m->bone, -1);
    tick();
    EXPECT_FALSE(m->applied());
    tree.root()->remove_child(mesh);
    tree.root()->remove_child(target);
  }
}

TEST_F(LookAtTest, ThePrimaryTurnAloneKeepsTheRestPitchAndTheSecondaryFacesTheTarget) {
  // The target is raised one metre, but with the secondary turn off the height must have no
  // effect: the result is a plain 45 degree yaw.
  LookAtModifier3D* yaw_only = look([](LookAtModifier3D& l) { l.use_secondary_rotation = false; }, aside(45.0, 1.0));
  tick();
  EXPECT_TRUE(yaw_only->applied());
  EXPECT_LT(angle_between(head(), Quat::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 45.0 * kDeg)), 1e-6);
  tree.root()->remove_child(mesh);
  tree.root()->remove_child(target);

  look([](LookAtModifier3D&) {}, aside(45.0, 1.0));
  tick();
  const Vec3d forward = head().xform(Vec3d{0.0, 0.0, 1.0});
  // The offset (0.707, 1, 0.707) normalises to about (0.5, 0.707, 0.5), so both turns are needed
  // to reach it.
  expect_near(forward, (aside(45.0, 1.0) - kHead).normalized(), 1e-6);
}

TEST_F(LookAtTest, ASymmetricLimitClampsTheTurnAndReportsItLeftTheRange) {
  LookAtModifier3D* m = look(
      [](LookAtModifier3D& l) {
        l.use_secondary_rotation = false;
        l.limits.use_limitation = true;
        // The limit is the full width of the range, half on either side: pi/2 allows 45 degrees
        // each way, so 60 is clamped to 45 and 30 passes.
        l.limits.primary_limit = static_cast<float>(kPi / 2);
      },
      aside(60.0));
  tick();
  EXPECT_NEAR(yaw_of(head()), 45.0 * kDeg, 1e-6);
  EXPECT_FALSE(m->is_target_within_limitation);
  target->set_position(aside(30.0));
  tick();
  EXPECT_NEAR(yaw_of(head()), 30.0 * kDeg, 1e-6);
  EXPECT_TRUE(m->is_target_within_limitation);
}

TEST(LookAtDamping, FollowsLinearlyToTheThresholdThenNearsTheLimitUntilPi) {
  const float limit = static_cast<float>(kPi / 4);
  EXPECT_FLOAT_EQ(damp_to_limit(0.0f, limit, 1.0f, 1.0f), limit);  // no damping: a clamp
  EXPECT_FLOAT_EQ(damp_to_limit(0.0f, limit, 1.0f, -0.3f), -0.3f);
  EXPECT_FLOAT_EQ(damp_to_limit(0.0f, limit, 0.5f, 0.3f), 0.3f);  // below threshold x limit: as is
  EXPECT_FLOAT_EQ(damp_to_limit(0.0f, limit, 0.5f, -0.3f), -0.3f);
  EXPECT_NEAR(damp_to_limit(0.0f, limit, 0.5f, static_cast<float>(kPi)), limit, 1e-6);
  float last = damp_to_limit(0.0f, limit, 0.5f, limit * 0.5f);
  // The threshold is 0.5 x 45 = 22.5 degrees. At that point the curve must still meet the straight
  // part, without a step.
  EXPECT_NEAR(last, limit * 0.5f, 1e-6);
  // Starts just past the threshold and stops short of pi, where the limit is reached and the
  // strict comparison below would no longer hold.
  for (double x = limit * 0.5 + 0.05; x < kPi; x += 0.05) {
    const float y = damp_to_limit(0.0f, limit, 0.5f, static_cast<float>(x));
    EXPECT_GT(y, last);  // rising, never past the limit before pi
    EXPECT_LT(y, limit);
    last = y;
  }
}

TEST_F(LookAtTest, ANewTargetIsFacedAtOnceOrEasedOverTheDuration) {
  // Duration 0: the next tick faces the new target, nothing interpolates.
  LookAtModifier3D* m = look([](LookAtModifier3D& l) { l.use_secondary_rotation = false; }, aside(30.0));
  tick();
  Node3D* other = marker("Other", aside(-50.0));
  m->set_target_node(other);
  tick();
  EXPECT_NEAR(yaw_of(head()), -50.0 * kDeg, 1e-6);
  EXPECT_FALSE(m->is_interpolating());
  tree.root()->remove_child(mesh);

  // Duration 0.5 s at 60 ticks: the first aim starts from the identity.
  m = look(
      [](LookAtModifier3D& l) {
        l.use_secondary_rotation = false;
        l.duration = 0.5f;
      },
      aside(30.0));
  tick();
  EXPECT_TRUE(m->is_interpolating());
  // One tick is 1/60 s, which is 1/30 of the half second, so the head has turned 1 of its 30
  // degrees.
  EXPECT_NEAR(yaw_of(head()), 30.0 * kDeg / 30.0, 1e-5);
  int ticks = 1;
  // The cap of 100 ends the loop if the move does not finish; the count below then fails.
  while (m->is_interpolating() && ticks < 100) {
    tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 30);
  EXPECT_NEAR(yaw_of(head()), 30.0 * kDeg, 1e-6);

  m->set_target_node(other);
  ticks = 0;
  for (; ticks < 100; ++ticks) {
    // Setting the same node in mid-move must leave `remaining` alone, and the total must still
    // come to 30 ticks.
    if (ticks == 10) {
      const float remaining = m->remaining;
      m->set_target_node(other);  // the same node again does not restart
      EXPECT_EQ(m->remaining, remaining);
    }
    tick();
    if (!m->is_interpolating()) break;
  }
  // The break skips the loop's increment, so the number of ticks run is one more than the counter.
  EXPECT_EQ(ticks + 1, 30);
  EXPECT_NEAR(yaw_of(head()), -50.0 * kDeg, 1e-6);
}

TEST_F(LookAtTest, AnEasedMoveFollowsTheEasedFraction) {
  uint8_t sine = 0;
  ASSERT_TRUE(parse_ease_name("in_out_sine", sine));
  LookAtModifier3D* m = look(
      [&](LookAtModifier3D& l) {
        l.use_secondary_rotation = false;
        l.duration = 0.5f;
        l.ease = sine;
      },
      aside(60.0));
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_TRUE(m->is_interpolating());
  // `remaining` falls from 1 to 0, so 1 - remaining is the elapsed part. After 10 of 30 ticks that
  // is 1/3, which in_out_sine maps to (1 - cos(pi/3)) / 2 = 0.25, giving a yaw of 15 degrees out
  // of 60.
  const double e = ease_simple(sine, 1.0f - m->remaining);
  EXPECT_NEAR(e, ease_simple(sine, 10.0f / 30.0f), 1e-5);
  EXPECT_NEAR(yaw_of(head()), 60.0 * kDeg * e, 1e-5);
}

TEST_F(LookAtTest, CrossingBehindTheBoneEasesOnlyWithPartialInfluenceOrALimitedRange) {
  const struct {
    const char* what;
    float influence;
    bool limited;
    bool eases;
  } cases[] = {
      {"defaults: snaps", 1.0f, false, false},
      {"influence below 1", 0.9f, false, true},
      {"a limited range", 1.0f, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LookAtModifier3D* m = look(
        [&](LookAtModifier3D& l) {
          l.duration = 0.5f;
          l.influence = c.influence;
          l.limits.use_limitation = c.limited;
          // 1.9 pi allows 171 degrees to either side, so both aims at 135 fit. The move eases
          // because the range is limited, not because the turn is clamped.
          l.limits.primary_limit = static_cast<float>(1.9 * kPi);
        },
        aside(135.0));
    // The first move takes 30 ticks, so 40 leave it finished and any later easing comes from the
    // crossing.
    for (int i = 0; i < 40; ++i) tick();  // the first aim's move is over
    ASSERT_FALSE(m->is_interpolating());
    // The node stays the same and just moves from one side to the other behind the head, so no
    // change of target node can start the move.
    target->set_position(aside(-135.0));
    tick();
    EXPECT_EQ(m->is_interpolating(), c.eases);
    tree.root()->remove_child(mesh);
    tree.root()->remove_child(target);
  }
}

TEST_F(LookAtTest, RelativeAimsFromTheAnimatedRotationInsteadOfTheRest) {
  const Quat pitch = Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, 0.3);
  for (bool relative : {false, true}) {
    SCOPED_TRACE(relative);
    look(
        [&](LookAtModifier3D& l) {
          l.use_secondary_rotation = false;
          l.relative = relative;
        },
        aside(30.0));
    // Written between adding the modifier and the tick, so that the modifier finds this pitch as
    // its input.
    mesh->skeleton()->pose[1].rotation = pitch;  // as the animation left it
    tick();
    // Multiplying by the inverse pitch on the left leaves the turn as seen in the animated frame.
    // Zero x and z then mean a pure turn about Y.
    const Quat local_turn = (pitch.conjugate() * head()).normalized();
    if (relative) {
      // Only a turn about the animated frame's Y on top of the pitch.
      EXPECT_NEAR(local_turn.x, 0.0, 1e-6);
      EXPECT_NEAR(local_turn.z, 0.0, 1e-6);
    } else {
      // Without `relative` the aim starts from the rest, so the animated pitch is gone from the
      // result.
      EXPECT_LT(angle_between(head(), Quat::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 30.0 * kDeg)), 1e-6);
    }
    tree.root()->remove_child(mesh);
    tree.root()->remove_child(target);
  }
}

TEST(LookAtAxes, SecondaryAxisAndAxisVectors) {
  // The secondary axis is the one left over: forward 4 lies on axis 2 and the primary is 1, which
  // leaves 0. In the third case forward 1 lies on axis 0, which leaves 2.
  EXPECT_EQ(secondary_axis_for(4, 1), 0);  // +Z forward, Y first: then X
  EXPECT_EQ(secondary_axis_for(4, 0), 1);
  EXPECT_EQ(secondary_axis_for(1, 1), 2);
  EXPECT_EQ(axis_unit_vector(3), (Vec3d{0.0, -1.0, 0.0}));
  const Basis b = Basis::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, kPi / 2);
  // Code 5 is the negative side of axis 2. The zero tolerance asks for the exact negated column.
  expect_near(basis_axis_vector(b, 5), -b.z_axis, 0.0);
  // A change of sign on x counts when both values are close to zero, as with 0.05 and -0.05, but
  // not for the wide swing from 0.5 to -0.5.
  EXPECT_TRUE(axis_flipped_near({0.05, 0.0, 1.0}, {-0.05, 0.0, 1.0}, 0, 0, false));
  EXPECT_FALSE(axis_flipped_near({0.5, 0.0, 1.0}, {-0.5, 0.0, 1.0}, 0, 0, false));
}

}  // namespace
}  // namespace game::testing_modifiers

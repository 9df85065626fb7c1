// AlignUpModifier3D: the bone keeps its animated world orientation tilted by
// the turn from world up to `up_direction`, whatever the character's own
// rotation and whatever an IK before it did to the parents.
#include "scene3d/skeleton/align_up_modifier_3d.h"

#include <limits>
#include <numbers>

#include "scene3d/skeleton/two_bone_ik_3d.h"
#include "skeleton_modifier_test_support.h"

namespace game::testing_modifiers {
namespace {

// Degrees to radians, the unit from_axis_angle takes: 20 * kDeg is about 0.349.
constexpr double kDeg = std::numbers::pi / 180.0;

// Builds the leg and its modifier for the pose tests and turns skeleton-space results into world
// rotations, the space in which the modifier's result is defined. In the bone lists used below,
// index 2 is the foot and 3 the toe.
class AlignUpTest : public ModifierTreeTest {
 protected:
  // A leg whose animated pose is bent (so "animated" is not the rest pose).
  MeshInstance3D* bent_leg(const std::string& name, const Basis& rotation) {
    MeshInstance3D* leg = add_mesh(name, leg_skin());
    Transform3D t;
    t.basis = rotation;
    t.origin = Vec3d{1.0, 0.0, 2.0};
    leg->set_transform(t);
    SkeletonInstance3D& s = *leg->skeleton();
    // Bending a bone above the foot makes the foot's animated rotation depend on its parents as
    // well as on its own turn.
    s.pose[0].rotation = Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, 0.2);
    s.pose[2].rotation = Quat::from_axis_angle(Vec3d{0.0, 0.0, 1.0}, 0.3);
    s.pose[2].scale = Vec3d{1.0, 1.0, 1.0};
    return leg;
  }
  // The ASSERT sits in a lambda, so it returns from the lambda alone: a refused direction is
  // recorded as a failure, but the test runs on.
  AlignUpModifier3D* add_align(MeshInstance3D* leg, const Vec3d& up) {
    return add<AlignUpModifier3D>(leg, "Align", [&](AlignUpModifier3D& m) {
      m.bone_name = "foot";
      ASSERT_TRUE(m.set_up_direction(up));
    });
  }
  // The bone's rotation in the world: the mesh's times the skeleton-space one.
  static Quat world_rotation(MeshInstance3D* leg, const std::vector<Transform3D>& globals, int bone) {
    // The mesh's rotation is the outer one and goes on the left. Normalising removes rounding
    // drift before angles are measured.
    return (basis_rotation(leg->get_global_transform().basis) * basis_rotation(globals[static_cast<size_t>(bone)].basis))
        .normalized();
  }
};

TEST_F(AlignUpTest, WorldUpRestoresTheAnimatedRotationAfterAnIKTurnedTheParents) {
  MeshInstance3D* leg = bent_leg("Leg", Basis::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 0.4));
  // Target and pole are placed relative to the leg and carried into the world by its transform, so
  // they keep their place beside it when its turn or origin changes.
  marker("Target", leg->get_global_transform().xform(Vec3d{0.4, 0.6, 0.3}));
  marker("Pole", leg->get_global_transform().xform(Vec3d{0.0, 1.0, 4.0}));
  add<TwoBoneIK3D>(leg, "IK", [](TwoBoneIK3D& m) {
    m.root_bone_name = "thigh";
    m.middle_bone_name = "calf";
    m.end_bone_name = "foot";
    m.target_path = "../../Target";
    m.pole_path = "../../Pole";
  });
  // Added after the IK, since it has to work on parents that are already turned.
  AlignUpModifier3D* align = add_align(leg, Vec3d{0.0, 1.0, 0.0});
  SkeletonInstance3D& s = *leg->skeleton();
  tick();
  EXPECT_TRUE(align->applied());
  const Quat animated = world_rotation(leg, s.animated_global_poses, 2);
  // This first shows that the IK really turned the calf, by more than 0.1 radians. Without it the
  // next check could pass with nothing to correct.
  EXPECT_GT(angle_between(basis_rotation(s.global_poses[1].basis), basis_rotation(s.animated_global_poses[1].basis)), 0.1);
  EXPECT_LT(angle_between(world_rotation(leg, s.global_poses, 2), animated), 1e-6);
  // Only the foot's rotation changed: its offset and scale stay, the toe's local pose too.
  EXPECT_EQ(s.modified_pose[2].translation, s.pose[2].translation);
  EXPECT_EQ(s.modified_pose[2].scale, s.pose[2].scale);
  // Compared byte for byte, with no tolerance: the toe's local pose must be untouched, not merely
  // close.
  EXPECT_EQ(0, std::memcmp(&s.modified_pose[3], &s.pose[3], sizeof(BonePose3D)));

  // Alone (no IK before it) world up leaves the pose as animated.
  MeshInstance3D* plain = bent_leg("Plain", Basis());
  add_align(plain, Vec3d{0.0, 1.0, 0.0});
  tick();
  // With no parent moved, the local rotations can be compared directly, without going through the
  // world.
  EXPECT_LT(angle_between(plain->skeleton()->modified_pose[2].rotation, plain->skeleton()->pose[2].rotation), 1e-6);
}

TEST_F(AlignUpTest, ASlopeTiltsTheBoneByItsAngleAboutTheWorldAxisWhateverTheCharactersTurn) {
  // Each tilted up direction is made from this turn, so the expected rotation is known beforehand
  // and need not be worked out from the direction.
  const Quat tilt20 = Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, 20.0 * kDeg);
  // Up can be brought to down by a half turn about any horizontal axis, so the direction alone
  // does not settle the result. This pins the axis to world -Z.
  const Quat half_turn = Quat::from_axis_angle(Vec3d{0.0, 0.0, -1.0}, std::numbers::pi);
  struct Case {
    const char* what;
    Basis character;
    Vec3d up;
    Quat world_turn;
  } cases[] = {
      {"20 degrees, character unturned", Basis(), tilt20.xform(Vec3d{0.0, 1.0, 0.0}), tilt20},
      {"20 degrees, character turned 90 about Y", Basis::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, std::numbers::pi / 2),
       tilt20.xform(Vec3d{0.0, 1.0, 0.0}), tilt20},
      {"20 degrees, character turned and leaning",
       Basis::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 1.1) * Basis::from_axis_angle(Vec3d{0.0, 0.0, 1.0}, 0.2),
       tilt20.xform(Vec3d{0.0, 1.0, 0.0}), tilt20},
      {"upside down: a half turn about world -Z", Basis::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, 0.5),
       Vec3d{0.0, -1.0, 0.0}, half_turn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshInstance3D* leg = bent_leg("Leg", c.character);
    add_align(leg, c.up);
    tick();
    SkeletonInstance3D& s = *leg->skeleton();
    // The turn goes on the left, so it acts about world axes after the animated rotation. On the
    // right it would act about the bone's own axes and give another result for a turned character.
    const Quat expected = (c.world_turn * world_rotation(leg, s.animated_global_poses, 2)).normalized();
    EXPECT_LT(angle_between(world_rotation(leg, s.global_poses, 2), expected), 1e-6);
    // The toe follows its foot.
    expect_near(s.global_poses[3].origin - s.global_poses[2].origin,
                basis_rotation(s.global_poses[2].basis).xform(Vec3d{0.0, 0.0, 0.3}), 1e-9);
    // Each case adds a leg under the same name, so the old one leaves the tree before the next is
    // built.
    tree.root()->remove_child(leg);
  }
}

TEST(AlignUpDirection, IsStoredNormalisedAndNeverZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  AlignUpModifier3D m("Align");
  EXPECT_EQ(m.up_direction(), (Vec3d{0.0, 1.0, 0.0}));
  EXPECT_TRUE(m.set_up_direction(Vec3d{0.0, 2.0, 0.0}));
  EXPECT_EQ(m.up_direction(), (Vec3d{0.0, 1.0, 0.0}));
  // Zero, a vector too short to give a direction, NaN and infinity are all refused, and a refusal
  // leaves the stored direction as it was.
  for (const Vec3d& bad : {Vec3d{0.0, 0.0, 0.0}, Vec3d{1e-7, 0.0, 0.0}, Vec3d{nan, 1.0, 0.0}, Vec3d{0.0, inf, 0.0}}) {
    EXPECT_FALSE(m.set_up_direction(bad));
    EXPECT_EQ(m.up_direction(), (Vec3d{0.0, 1.0, 0.0}));
  }
  // The length is 5, so (3, 0, 4) is stored as (0.6, 0, 0.8).
  EXPECT_TRUE(m.set_up_direction(Vec3d{3.0, 0.0, 4.0}));
  expect_near(m.up_direction(), Vec3d{0.6, 0.0, 0.8}, 1e-15);
}

}  // namespace
}  // namespace game::testing_modifiers

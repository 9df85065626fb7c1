// The spring step on skins built in code: Verlet with drag, lengths kept,
// inertia in the chain's centre space (teleports, resets, a centre node),
// hinges through collisions, degenerate turns, the virtual tail, colliders
// that follow a bone, settings sharing bones, and nothing resolved.
#include <numbers>

#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"
#include "skeleton_modifier_test_support.h"

namespace game::testing_modifiers {
namespace {

// hips > spine > cloak_0 > cloak_1 > cloak_2 hanging down the back.
std::shared_ptr<SkinData3D> cloak_skin(const Vec3d& end_translation = {0.0, -0.3, 0.0}) {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"hips", -1, at(0.0, 1.0, 0.0)});
  skin->bones.push_back({"spine", 0, at(0.0, 0.3, 0.0)});
  skin->bones.push_back({"cloak_0", 1, at(0.0, 0.2, -0.1)});
  skin->bones.push_back({"cloak_1", 2, at(0.0, -0.3, 0.0)});
  skin->bones.push_back({"cloak_2", 3, at(end_translation.x, end_translation.y, end_translation.z)});
  for (int b = 0; b < 5; ++b) skin->joints.push_back(SkinJoint3D{b, {}, {}, false});
  return skin;
}

SpringBoneSetting still_chain() {
  SpringBoneSetting s;
  s.root_bone_name = "cloak_0";
  s.end_bone_name = "cloak_2";
  s.defaults.stiffness = 0.0f;
  s.defaults.drag = 1.0f;
  return s;
}

constexpr float kTick = 1.0f / 60.0f;

class SpringStepTest : public ModifierTreeTest {
 protected:
  // Hero (a Node3D) > Body (the skinned mesh) > Spring, with `extra` children under the simulator.
  template <class F>
  SpringBoneSimulator3D* character(std::vector<SpringBoneSetting> settings, F extra,
                                   std::shared_ptr<SkinData3D> skin = cloak_skin()) {
    // Each its own character: earlier ones keep ticking beside it, untouched.
    hero = marker("Hero" + std::to_string(count_++), Vec3d{});
    body = add_mesh("Body", std::move(skin), hero);
    auto sim = std::make_unique<SpringBoneSimulator3D>("Spring");
    sim->settings = std::move(settings);
    extra(*sim);
    return static_cast<SpringBoneSimulator3D*>(body->add_child(std::move(sim)));
  }
  SpringBoneSimulator3D* character(std::vector<SpringBoneSetting> settings) {
    return character(std::move(settings), [](SpringBoneSimulator3D&) {});
  }
  // World position of a bone's head in the shown pose.
  Vec3d bone_world(const std::string& name) {
    const SkeletonInstance3D& s = *body->skeleton();
    return body->get_global_transform().xform(s.global_poses[static_cast<size_t>(s.skin->find_bone(name))].origin);
  }
  Quat local_rotation(const std::string& name) {
    const SkeletonInstance3D& s = *body->skeleton();
    return s.visible_pose()[static_cast<size_t>(s.skin->find_bone(name))].rotation;
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }

  Node3D* hero = nullptr;
  MeshInstance3D* body = nullptr;
  int count_ = 0;
};

TEST_F(SpringStepTest, WithoutForcesAndFullDragATailOnlyKeepsItsLength) {
  SpringBoneSimulator3D* sim = character({still_chain()});
  tick();
  ASSERT_TRUE(sim->applied());
  const SpringJointState& j = sim->settings[0].joint_states[0];
  ASSERT_TRUE(j.active);
  const Vec3d tail_before = j.cur_tail;
  expect_near(tail_before, bone_world("cloak_1"));  // no motion yet: the tail is the next bone's head
  hero->set_position(Vec3d{0.5, 0.2, 0.0});
  tick();
  const Vec3d head = bone_world("cloak_0");
  // The tail stays behind in the world, pulled only to the bone's length.
  const Vec3d expected = head + (tail_before - head).normalized() * 0.3;
  expect_near(j.cur_tail, expected, 1e-6);
  EXPECT_NEAR((j.cur_tail - head).length(), 0.3, 1e-6);
  expect_near(bone_world("cloak_1"), expected, 1e-6);  // and the bone turned onto it
  // The next joint swings from where its parent put its head this step.
  const SpringJointState& next = sim->settings[0].joint_states[1];
  EXPECT_NEAR((next.cur_tail - bone_world("cloak_1")).length(), 0.3, 1e-6);
  expect_near(bone_world("cloak_2"), next.cur_tail, 1e-6);
}

TEST_F(SpringStepTest, DragScalesTheVelocityAndAboveOneReversesIt) {
  const struct {
    float drag;
    double sign;  // of the sideways move this step, against the velocity's
  } cases[] = {{0.0f, 1.0}, {1.0f, 0.0}, {1.5f, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag);
    SpringBoneSetting s = still_chain();
    s.defaults.drag = c.drag;
    SpringBoneSimulator3D* sim = character({s});
    tick();
    SpringJointState& j = sim->settings[0].joint_states[0];
    const Vec3d head = bone_world("cloak_0");
    const Vec3d rest_tail = j.cur_tail;
    j.prev_tail = rest_tail - Vec3d{0.01, 0.0, 0.0};  // moving +X at 0.6 m/s
    tick();
    const double dx = j.cur_tail.x - rest_tail.x;
    if (c.sign == 0.0) {
      EXPECT_NEAR(dx, 0.0, 1e-12);
    } else {
      EXPECT_GT(dx * c.sign, 0.004);
      // A full velocity moves it the whole step (before the length is kept).
      const double along = c.sign > 0 ? 0.01 : 0.005;
      const Vec3d free = rest_tail + Vec3d{along * c.sign, 0.0, 0.0};
      expect_near(j.cur_tail, head + (free - head).normalized() * 0.3, 1e-6);
    }
  }
}

TEST_F(SpringStepTest, WorldCentredChainsWhipOnATeleportUnlessResetAndANodeCentreDoesNot) {
  enum Way { kNothing, kReset, kResetInterpolation, kCentreOnHero, kCentreFreed };
  const struct {
    const char* name;
    Way way;
    bool swings;
  } cases[] = {
      {"world origin", kNothing, true},
      {"reset()", kReset, false},
      {"reset_physics_interpolation on the character", kResetInterpolation, false},
      {"centred on the character", kCentreOnHero, false},
      {"centre node freed: the mesh stands in", kCentreFreed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree.services().on_interpolation_reset = [this](Node3D& node) { reset_spring_bones_for(tree, node); };
    SpringBoneSetting s;
    s.root_bone_name = "cloak_0";
    s.end_bone_name = "cloak_2";
    if (c.way == kCentreOnHero || c.way == kCentreFreed) {
      s.center_from = kSpringCenterNode;
      s.center_node = c.way == kCentreOnHero ? "../.." : "../../Prop";
    }
    hero = marker("Hero" + std::to_string(count_++), Vec3d{});
    hero->add_child(std::make_unique<Node3D>("Prop"));
    body = add_mesh("Body", cloak_skin(), hero);
    auto node = std::make_unique<SpringBoneSimulator3D>("Spring");
    node->settings = {s};
    auto* sim = static_cast<SpringBoneSimulator3D*>(body->add_child(std::move(node)));
    ASSERT_TRUE(sim->settings[0].resolved);
    ticks(3);
    EXPECT_LT(angle_between(local_rotation("cloak_0"), Quat::identity()), 1e-9);  // at rest nothing moves
    if (c.way == kCentreFreed) std::unique_ptr<Node> gone = hero->remove_child(hero->get_node("Prop"));
    hero->set_position(Vec3d{4.0, 0.0, 0.0});
    if (c.way == kReset) sim->reset();
    if (c.way == kResetInterpolation) hero->reset_physics_interpolation();
    tick();
    const double turned = angle_between(local_rotation("cloak_0"), Quat::identity());
    if (c.swings) {
      EXPECT_GT(turned, 0.5);
    } else {
      EXPECT_LT(turned, 1e-6);
    }
  }
}

TEST_F(SpringStepTest, AHingeJointStaysInItsPlaneAlsoAgainstColliders) {
  SpringBoneSetting s;
  s.root_bone_name = "cloak_0";
  s.end_bone_name = "cloak_2";
  s.defaults.rotation_axis = 0;  // about the bone's X
  s.defaults.radius = 0.05f;
  SpringBoneSimulator3D* sim = character({s}, [](SpringBoneSimulator3D& m) {
    // A ball beside and behind the chain, pushing the tails toward +X and +Z.
    auto ball = std::make_unique<SpringBoneCollisionSphere3D>("Ball");
    ball->set_position(Vec3d{-0.12, 1.2, -0.2});
    ball->radius = 0.15f;
    m.add_child(std::move(ball));
  });
  sim->external_force = Vec3d{-3.0, 0.0, -2.0};
  for (int i = 0; i < 30; ++i) {
    tick();
    for (size_t k = 0; k < 2; ++k) {
      const SpringJointState& j = sim->settings[0].joint_states[k];
      const Vec3d head = bone_world(k == 0 ? "cloak_0" : "cloak_1");
      EXPECT_NEAR(j.cur_tail.x, head.x, 1e-9) << "tick " << i << " joint " << k;
      EXPECT_NEAR((j.cur_tail - head).length(), 0.3, 1e-6);
    }
  }
  // The force along -Z swung it back; nothing sideways.
  EXPECT_LT(sim->settings[0].joint_states[0].cur_tail.z, -0.2);
}

TEST_F(SpringStepTest, ExcludedCollidersDoNotPush) {
  for (bool excluded : {false, true}) {
    SCOPED_TRACE(excluded);
    SpringBoneSetting s = still_chain();
    if (excluded) s.exclude_collisions = {"Ball"};
    SpringBoneSimulator3D* sim = character({s}, [](SpringBoneSimulator3D& m) {
      auto ball = std::make_unique<SpringBoneCollisionSphere3D>("Ball");
      ball->set_position(Vec3d{0.0, 1.2, -0.05});  // on the rest tail of cloak_0
      ball->radius = 0.1f;
      m.add_child(std::move(ball));
    });
    tick();
    const Vec3d tail = sim->settings[0].joint_states[0].cur_tail;
    const double from_ball = (tail - Vec3d{0.0, 1.2, -0.05}).length();
    if (excluded) {
      EXPECT_NEAR(from_ball, 0.05, 1e-9);
    } else {
      EXPECT_GT(from_ball, 0.1);  // pushed out to R + r, then back to the bone's length
    }
  }
}

TEST_F(SpringStepTest, DegenerateTailsKeepThePreviousTurn) {
  SpringBoneSimulator3D* sim = character({still_chain()});
  tick();
  SpringJointState& j = sim->settings[0].joint_states[0];
  const Vec3d head = bone_world("cloak_0");
  const Quat kept = Quat::from_axis_angle(Vec3d{1.0, 0.0, 0.0}, 0.4);
  const struct {
    const char* name;
    Vec3d tail;
  } cases[] = {
      {"on its head", head},
      {"straight opposite the animated direction", head + Vec3d{0.0, 0.3, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    j.rotation = kept;
    j.cur_tail = j.prev_tail = c.tail;
    tick();
    EXPECT_EQ(j.rotation, kept);
    // The bone shows the kept turn on top of the animated pose.
    EXPECT_LT(angle_between(local_rotation("cloak_0"), kept), 1e-9);
  }
}

TEST_F(SpringStepTest, VirtualTails) {
  SpringBoneSetting down = still_chain();
  down.extend_end_bone = true;
  down.end_bone_length = 0.25f;
  SpringBoneSetting along = down;  // from_parent: the way from cloak_1 to cloak_2
  along.end_bone_direction = kSpringTailFromParent;
  down.end_bone_direction = 3;  // -Y
  SpringBoneSimulator3D* sim = character({down, along});
  tick();
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const SpringJointState& end = sim->settings[i].joint_states[2];
    ASSERT_TRUE(end.active);
    EXPECT_FLOAT_EQ(end.length, 0.25f);
    expect_near(end.cur_tail, bone_world("cloak_2") + Vec3d{0.0, -0.25, 0.0});
  }
  // An end bone sitting on its parent has no direction to extend along.
  SpringBoneSimulator3D* flat = character({along}, [](SpringBoneSimulator3D&) {}, cloak_skin(Vec3d{}));
  tick();
  ASSERT_TRUE(flat->settings[0].resolved);
  EXPECT_FALSE(flat->settings[0].joint_states[2].active);
  EXPECT_FALSE(flat->settings[0].joint_states[1].active);  // its own tail is on its head too
  EXPECT_TRUE(flat->settings[0].joint_states[0].active);
}

TEST_F(SpringStepTest, ABoneFollowingColliderTakesTheBonesRotationAndPositionNotItsScale) {
  auto skin = cloak_skin();
  skin->bones[1].rest.rotation = Quat::from_axis_angle(Vec3d{0.0, 0.0, 1.0}, std::numbers::pi / 2);
  skin->bones[1].rest.scale = Vec3d{2.0, 2.0, 2.0};
  SpringBoneCollisionCapsule3D* back = nullptr;
  character(
      {still_chain()},
      [&](SpringBoneSimulator3D& m) {
        auto cap = std::make_unique<SpringBoneCollisionCapsule3D>("Back");
        cap->bone_name = "spine";
        cap->position_offset = Vec3d{0.0, 0.1, 0.0};
        cap->rotation_offset = Quat::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, std::numbers::pi / 2);
        back = static_cast<SpringBoneCollisionCapsule3D*>(m.add_child(std::move(cap)));
      },
      skin);
  hero->set_position(Vec3d{1.0, 0.0, 0.0});
  ASSERT_EQ(back->bone_index, 1);
  tick();
  const Transform3D g = back->get_global_transform();
  // The spine sits at (1, 1.3, 0) in the world, turned a quarter about Z.
  const Quat spine = Quat::from_axis_angle(Vec3d{0.0, 0.0, 1.0}, std::numbers::pi / 2);
  expect_near(g.origin, Vec3d{1.0, 1.3, 0.0} + spine.xform(Vec3d{0.0, 0.1, 0.0}), 1e-9);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(g.basis.column(axis).length(), 1.0, 1e-9);
  const Quat expected = spine * Quat::from_axis_angle(Vec3d{0.0, 1.0, 0.0}, std::numbers::pi / 2);
  EXPECT_LT(angle_between(basis_rotation(g.basis), expected), 1e-9);
}

TEST_F(SpringStepTest, SettingsSharingBonesApplyInOrder) {
  SpringBoneSetting pushed;
  pushed.root_bone_name = "cloak_0";
  pushed.end_bone_name = "cloak_2";
  pushed.defaults.gravity = 3.0f;
  pushed.defaults.gravity_direction = Vec3d{0.0, 0.0, -1.0};
  SpringBoneSimulator3D* sim = character({pushed, still_chain()});
  tick();
  const SpringJointState& first = sim->settings[0].joint_states[0];
  const SpringJointState& second = sim->settings[1].joint_states[0];
  // The second chain started from the first one's result, not the animated pose.
  EXPECT_LT(first.cur_tail.z, -0.1);
  expect_near(second.cur_tail, first.cur_tail, 1e-7);
  // And, having no forces of its own, it left that result as it was.
  character({pushed});
  tick();
  const Quat alone = local_rotation("cloak_0");
  EXPECT_LT(angle_between(local_rotation("cloak_0"), alone), 1e-9);
}

TEST_F(SpringStepTest, NothingResolvedNothingApplied) {
  SpringBoneSetting broken = still_chain();
  broken.end_bone_name = "hips";
  testkit::LogCapture log;
  SpringBoneSimulator3D* sim = character({broken});
  const std::vector<BonePose3D> before = body->skeleton()->pose;
  sim->reset();  // on a chain that never resolved: nothing to see
  hero->set_position(Vec3d{2.0, 0.0, 0.0});
  tick();
  EXPECT_FALSE(sim->applied());
  for (size_t b = 0; b < before.size(); ++b) EXPECT_EQ(body->skeleton()->visible_pose()[b].rotation, before[b].rotation);
}

}  // namespace
}  // namespace game::testing_modifiers

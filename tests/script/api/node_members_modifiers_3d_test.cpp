// The skeleton modifiers and spring bones as scripts meet them: switches
// and weights, node targets (freed ones read nil), the align-up normal, the
// wind and the reset, collider sizes with the capsule's pair rule, read-only
// bone names, and the bone query's list of names.
#include "anim3d/animation_pass.h"
#include "physics3d_script_fixture.h"
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"

namespace api_test {
namespace {

// Counts the reset_state calls that `active` makes.
struct CountingModifier : game::SkeletonModifier3D {
  using SkeletonModifier3D::SkeletonModifier3D;
  // Marks itself applied without moving a bone, so applied() tells whether the modifier pass has
  // run it.
  void apply_modifier(game::SkeletonModifierContext&) override { applied_ = true; }
  const char* class_name() const override { return "CountingModifier"; }
  // Accepts any skin, as this modifier refers to no bone.
  bool resolve_bones(const game::SkinData3D&) override { return true; }
  // Keeps the argument of each call in order, so a test can check how often and in which direction
  // the switch was reported.
  void reset_state(bool active) override { calls.push_back(active); }
  std::vector<bool> calls;
};

// 30 bones in one chain: b00 at the mesh's origin, each next one 0.1 above.
std::shared_ptr<game::SkinData3D> tall_skin() {
  auto skin = std::make_shared<game::SkinData3D>();
  // Thirty bones are more than the 24 that the unknown-bone message lists, so its cut-off can be
  // tested. Translations are relative to the parent: b03 ends 3 x 0.1 = 0.3 above the origin.
  for (int b = 0; b < 30; ++b) {
    game::BonePose3D rest;
    rest.translation = game::Vec3d{0.0, b == 0 ? 0.0 : 0.1, 0.0};
    // Names have three characters, b00 to b29, which fit the buffer with the closing zero.
    char name[8];
    std::snprintf(name, sizeof name, "b%02d", b);
    // The parent index is b - 1, so the first bone gets -1 and is the root, and each parent stands
    // before its child.
    skin->bones.push_back({name, b - 1, rest});
    // One joint per bone, with equal indices, so joint 3 and bone b03 belong together.
    skin->joints.push_back(game::SkinJoint3D{b, {}, {}, false});
  }
  return skin;
}

// Builds a mesh called Walker with the 30-bone chain and hangs the modifiers below it: an IK, a
// look-at, an align-up, the counting one and a spring simulator with three colliders. Scripts
// reach each by a local, and the member pointers serve checks on state that scripts cannot see.
class ModifierMembersTest : public Physics3DScriptTest {
 protected:
  void SetUp() override {
    Physics3DScriptTest::SetUp();
    game::install_animation_services(*tree_);  // the modifier pass in every fixed tick
    auto mesh = std::make_unique<game::MeshInstance3D>("Walker");
    auto asset = std::make_shared<game::MeshAsset3D>();
    asset->name = "assets/walker.glb";
    asset->skin = tall_skin();
    mesh->set_mesh(asset);
    // Away from the origin on x and z, so a bone position given in mesh space cannot pass for one
    // in world space.
    mesh->set_position({1, 0, 2});
    walker_ = static_cast<game::MeshInstance3D*>(tree_->root()->add_child(std::move(mesh)));
    auto ik = std::make_unique<game::TwoBoneIK3D>("IK");
    // The three names are neighbours in the chain, so the IK's two segments are b01 to b02 and b02
    // to b03, each 0.1 long.
    ik->root_bone_name = "b01";
    ik->middle_bone_name = "b02";
    ik->end_bone_name = "b03";
    ik_ = add(std::move(ik));
    auto look = std::make_unique<game::LookAtModifier3D>("Look");
    look->bone_name = "b10";
    look_ = add(std::move(look));
    auto align = std::make_unique<game::AlignUpModifier3D>("Align");
    align->bone_name = "b00";
    add(std::move(align));
    counting_ = add(std::make_unique<CountingModifier>("Count"));
    auto sim = std::make_unique<game::SpringBoneSimulator3D>("Spring");
    // The colliders are children of the simulator, not of the mesh, which is why the prelude looks
    // them up through Spring.
    sim->add_child(std::make_unique<game::SpringBoneCollisionCapsule3D>("Cap"));
    auto ball = std::make_unique<game::SpringBoneCollisionSphere3D>("Ball");
    ball->bone_name = "b05";
    sim->add_child(std::move(ball));
    sim->add_child(std::make_unique<game::SpringBoneCollisionPlane3D>("Ground"));
    spring_ = add(std::move(sim));
    // A plain Node, not a Node3D: the refusal tests need something that is a node but cannot serve
    // as a target.
    tree_->root()->add_child(std::make_unique<game::Node>("Thing"));
    prelude_ += "local Walker = root:get_node('Walker'); ";
    // Writes one Lua line per modifier, such as "local IK = Walker:get_node('IK');". The Lua name
    // and the node name must therefore be the same.
    for (const char* n : {"IK", "Look", "Align", "Count", "Spring"})
      prelude_ += std::string("local ") + n + " = Walker:get_node('" + n + "'); ";
    // Has to follow the loop, since these lines use the local Spring that it declares.
    prelude_ += "local Cap = Spring:get_node('Cap'); local Ball = Spring:get_node('Ball'); "
                "local Ground = Spring:get_node('Ground'); local Thing = root:get_node('Thing'); ";
  }
  // Adds below the walker, not below the root, so the node becomes one of that mesh's modifiers.
  // The returned pointer is borrowed from the tree.
  template <class T>
  T* add(std::unique_ptr<T> node) {
    return static_cast<T*>(walker_->add_child(std::move(node)));
  }

  game::MeshInstance3D* walker_ = nullptr;
  game::TwoBoneIK3D* ik_ = nullptr;
  game::LookAtModifier3D* look_ = nullptr;
  CountingModifier* counting_ = nullptr;
  game::SpringBoneSimulator3D* spring_ = nullptr;
};

TEST_F(ModifierMembersTest, RefusedValuesSayWhatIsWrongAndChangeNothing) {
  const std::string influence =
      "SkeletonModifier3D.influence (0 = the pose before the modifier, 1 = its result) must be a finite number in [0, "
      "1]";
  // The capsule's height runs from end to end and must be at least twice the radius. Radius 0.3
  // would need 0.6 against a height of 0.5; height 0.1 is under 2 x 0.1 = 0.2. Each message names
  // the value to change first. A vector with a NaN or infinite part is still of the vector type,
  // hence "got vector". Thing and the number 3 get different texts: wrong kind of node, and no
  // node at all.
  expect_errors({
      {"Count.influence = 1.0001", influence},
      {"Spring.influence = -0.5", influence},
      {"Count.applied = true", "SkeletonModifier3D.applied is read-only (the modifier stage sets it)"},
      {"IK.root_bone_name = 'hand'", "TwoBoneIK3D.root_bone_name is read-only (set it in the scene JSON)"},
      {"IK.end_bone_name = 'hand'", "TwoBoneIK3D.end_bone_name is read-only (set it in the scene JSON)"},
      {"IK.target_node = Thing", "TwoBoneIK3D.target_node must be a Node3D (or nil)"},
      {"IK.pole_node = Thing", "TwoBoneIK3D.pole_node must be a Node3D (or nil)"},
      {"Look.target_node = Thing", "LookAtModifier3D.target_node must be a Node3D (or nil)"},
      {"Look.target_node = 3", "LookAtModifier3D.target_node: expected a node or nil, got number"},
      {"Look.bone_name = 'b01'", "LookAtModifier3D.bone_name is read-only (set it in the scene JSON)"},
      {"Look.duration = -1",
       "LookAtModifier3D.duration (seconds of the move to a new target, 0 = at once) must be a finite number >= 0"},
      {"Look.is_interpolating = true", "LookAtModifier3D.is_interpolating is read-only"},
      {"Look.is_target_within_limitation = true", "LookAtModifier3D.is_target_within_limitation is read-only"},
      {"Align.up_direction = Vec3(0, 0, 0)",
       "AlignUpModifier3D.up_direction must not be the zero vector (Vec3(0, 1, 0) = the animation's angle on flat "
       "ground)"},
      {"Align.up_direction = 'up'",
       "AlignUpModifier3D.up_direction must be a finite vector (the ground's normal, e.g. hit.normal), got string"},
      {"Align.bone_name = 'b02'", "AlignUpModifier3D.bone_name is read-only (set it in the scene JSON)"},
      {"Spring.external_force = Vec3(0/0, 0, 0)",
       "SpringBoneSimulator3D.external_force (world m/s) must be a finite vector (Vec3(x, y, z)), got vector"},
      {"Spring.external_force = 2",
       "SpringBoneSimulator3D.external_force (world m/s) must be a finite vector (Vec3(x, y, z)), got number"},
      {"Cap.bone_name = 'b01'", "SpringBoneCollision3D.bone_name is read-only (set it in the scene JSON)"},
      {"Ground.position_offset = Vec3(1/0, 0, 0)",
       "SpringBoneCollision3D.position_offset (metres along the bone's rotation) must be a finite vector (Vec3(x, y, "
       "z)), got vector"},
      {"Ball.radius = -0.1", "SpringBoneCollisionSphere3D.radius (metres) must be a finite number >= 0"},
      {"Cap.radius = -0.1", "SpringBoneCollisionCapsule3D.radius (metres) must be a finite number >= 0"},
      {"Cap.radius = 0.3",
       "SpringBoneCollisionCapsule3D.radius 0.300000 needs height >= 0.600000 (height is 0.500000, end to end with "
       "the caps); set height first"},
      {"Cap.height = 0.1",
       "SpringBoneCollisionCapsule3D.height 0.100000 is less than 2 x radius (0.100000); lower radius first"},
      {"Cap.height = 1/0", "SpringBoneCollisionCapsule3D.height (metres, end to end) must be a finite number >= 0"},
  });
  EXPECT_FLOAT_EQ(counting_->influence, 1.0f);
  // 0 stands for no target, so the refused Thing was not stored.
  EXPECT_EQ(ik_->target_id, 0u);
  EXPECT_EQ(spring_->external_force, (game::Vec3d{}));
  auto* cap = static_cast<game::SpringBoneCollisionCapsule3D*>(spring_->get_node("Cap"));
  // The refused radius and height both left the pair at 0.1 and 0.5, the sizes quoted in the
  // messages above.
  EXPECT_FLOAT_EQ(cap->radius, 0.1f);
  EXPECT_FLOAT_EQ(cap->height, 0.5f);
}

TEST_F(ModifierMembersTest, AcceptedValuesLandAndReadBack) {
  // Height goes first: 0.2 is exactly twice the radius of 0.1 still in force, so it is accepted,
  // and the smaller radius then leaves room. The up direction (0, 2, 0) is stored at length 1, so
  // its y reads back as 1.
  ASSERT_TRUE(run("Count.influence = 0; Align.up_direction = Vec3(0, 2, 0); Spring.external_force = Vec3(1, 0, -2); "
                  "Cap.height = 0.2; Cap.radius = 0.05; Cap.inside = true; Ball.radius = 0.3; "
                  "Ground.position_offset = Vec3(0, 0.5, 0); Spring:reset()"));
  EXPECT_EQ(eval("Count.influence, Align.up_direction.y, Align.up_direction.x, Spring.external_force.z"),
            "0\t1\t0\t-2");
  // The height is compared with a tolerance because the stored float nearest 0.2 is not the Lua
  // double 0.2.
  EXPECT_EQ(eval("Cap.inside, Ball.bone_name, Ground.position_offset.y, math.abs(Cap.height - 0.2) < 1e-6"),
            "true\tb05\t0.5\ttrue");
  auto* cap = static_cast<game::SpringBoneCollisionCapsule3D*>(spring_->get_node("Cap"));
  EXPECT_FLOAT_EQ(cap->height, 0.2f);
  EXPECT_FLOAT_EQ(cap->radius, 0.05f);
  EXPECT_FLOAT_EQ(static_cast<game::SpringBoneCollisionSphere3D*>(spring_->get_node("Ball"))->radius, 0.3f);
  // A short normal is still a direction: only a near-zero one is refused.
  ASSERT_TRUE(run("Align.up_direction = Vec3(0, 0, 0.0001)"));
  // The length 0.0001 was scaled up to 1. The vector of length 1e-7 tried next counts as zero and
  // is refused, so the earlier direction stays.
  EXPECT_EQ(eval("Align.up_direction.z, Align.up_direction.y"), "1\t0");
  EXPECT_NE(error_of("Align.up_direction = Vec3(0, 0, 1e-7)").find("must not be the zero vector"), std::string::npos);
  EXPECT_EQ(eval("Align.up_direction.z"), "1");
  // the caps may meet: a height of exactly 2 x radius holds, from either side
  ASSERT_TRUE(run("Cap.radius = 0.1; Cap.height = 0.2"));
  EXPECT_FLOAT_EQ(cap->radius, 0.1f);
  EXPECT_EQ(spring_->external_force, (game::Vec3d{1, 0, -2}));
  EXPECT_EQ(eval("IK.root_bone_name, IK.middle_bone_name, Look.bone_name, Align.bone_name"), "b01\tb02\tb10\tb00");
}

TEST_F(ModifierMembersTest, ActiveResetsOnlyOnAChange) {
  // One tick lets the pass run the modifier, so applied starts out true and its later false is a
  // real change.
  tree_->update(kTick);
  ASSERT_TRUE(counting_->applied());
  ASSERT_TRUE(run("Count.active = false; Count.active = false"));
  // Two writes of false give one call: the second finds the value unchanged.
  EXPECT_EQ(counting_->calls, std::vector<bool>{false});
  // The overridden reset_state just records, so applied must be cleared outside it when the
  // modifier is switched off.
  EXPECT_EQ(eval("Count.active, Count.applied"), "false\tfalse");
  ASSERT_TRUE(run("Count.active = true; Count.active = true"));
  EXPECT_EQ(counting_->calls, (std::vector<bool>{false, true}));

  // Turning a simulator back on restarts its chains.
  game::SpringBoneSetting chain;
  // Cleared by hand, so that a true seen later can be traced to the switch or to reset().
  chain.reset_pending = false;
  spring_->settings = {chain};
  ASSERT_TRUE(run("Spring.active = false"));
  // Switching off must leave the chain alone; the restart is asked for at the moment of switching
  // on.
  EXPECT_FALSE(spring_->settings[0].reset_pending);
  ASSERT_TRUE(run("Spring.active = true"));
  EXPECT_TRUE(spring_->settings[0].reset_pending);
  // Lowered again so that the check after Spring:reset() does not pass on the flag left by the
  // switch.
  spring_->settings[0].reset_pending = false;
  ASSERT_TRUE(run("Spring:reset()"));
  EXPECT_TRUE(spring_->settings[0].reset_pending);
}

TEST_F(ModifierMembersTest, TargetsAreNodesThatStopResolvingWhenFreed) {
  // The duration is set before the target, because assigning the target is what starts the move
  // and it uses the duration held at that moment.
  ASSERT_TRUE(run("Look.duration = 0.5; Look.target_node = Crate; IK.target_node = Plain; IK.pole_node = Hero"));
  EXPECT_EQ(eval("Look.is_interpolating, Look.target_node.name, IK.target_node.name, IK.pole_node.name"),
            "true\tCrate\tPlain\tHero");
  // Set by hand as if 0.2 of the 0.5 seconds had passed. A restart would put it back to 0.5.
  look_->remaining = 0.3f;  // part of the move done
  ASSERT_TRUE(run("Look.target_node = Crate"));
  EXPECT_FLOAT_EQ(look_->remaining, 0.3f);  // the same target does not restart it
  // Ends the move by hand, so is_interpolating below reflects the new assignment alone.
  look_->remaining = 0.0f;
  ASSERT_TRUE(run("Look.duration = 0; Look.target_node = Hero"));
  EXPECT_EQ(eval("Look.is_interpolating, Look.target_node.name"), "false\tHero");
  // A move starts from a duration of 0.00001 s on; anything shorter is at once.
  ASSERT_TRUE(run("Look.duration = 0.000009; Look.target_node = Crate"));
  EXPECT_EQ(eval("Look.is_interpolating"), "false");
  ASSERT_TRUE(run("Look.duration = 0.00001; Look.target_node = Hero"));
  EXPECT_EQ(eval("Look.is_interpolating"), "true");
  look_->remaining = 0.0f;
  // Assigning nil clears the pole, and the getter then reads nil.
  ASSERT_TRUE(run("IK.pole_node = nil"));
  EXPECT_EQ(eval("IK.pole_node"), "nil");
  // A target freed since (no script local names it here) reads nil.
  auto* mark = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("Mark")));
  ASSERT_TRUE(run("IK.target_node = root:get_node('Mark')"));
  // The modifier holds the node's id and not a pointer, so a freed target can be recognised by a
  // failed lookup.
  EXPECT_EQ(ik_->target_id, mark->node_id());
  // remove_child hands ownership back, so the node outlives its removal until reset() destroys it.
  // The getter is read after both.
  std::unique_ptr<game::Node> gone = tree_->root()->remove_child(mark);
  gone.reset();
  EXPECT_EQ(eval("IK.target_node"), "nil");
}

TEST_F(ModifierMembersTest, BoneGlobalPositionsAreWorldPointsAndUnknownBonesListAFew) {
  // The mesh stands at (1, 0, 2) and b03 is 0.3 above it, so the world point is (1, 0.3, 2). y is
  // printed as rounded hundredths, 30, to hide the error of adding 0.1 three times. The function
  // wrapper lets a local be used where eval takes an expression.
  EXPECT_EQ(eval("(function() local p = Walker:get_bone_global_position('b03') return p.x, math.floor(p.y * 100 + 0.5), "
                 "p.z end)()"),
            "1\t30\t2");
  std::string listed;
  // Builds "b00, b01, ..., b23", the first 24 of the 30 names. The message must then close with ",
  // ..." for the rest.
  for (int b = 0; b < 24; ++b) {
    char name[8];
    std::snprintf(name, sizeof name, "b%02d", b);
    listed += (b ? ", " : "") + std::string(name);
  }
  expect_errors({
      {"Walker:get_bone_global_position('hand')",
       "MeshInstance3D:get_bone_global_position: 'hand' is not a bone of the mesh (bones: " + listed + ", ...)"},
      {"Walker:get_bone_global_position(3)", "MeshInstance3D:get_bone_global_position takes one bone name (a string)"},
  });
}

TEST_F(ModifierMembersTest, BoneGlobalPositionsUnderModifiersAreTheAnimatedPose) {
  // The IK pulls the end of the chain b01-b03 to a goal beside the mesh; the
  // bone query still reads b03 where the animation left it, 0.3 above.
  auto* goal = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("Goal")));
  // Seen from the mesh, the goal is 0.15 to the side and 0.1 up, level with b01. The two segments
  // reach 0.2 together, so b03 can get there with the chain bent.
  goal->set_position({1.15, 0.1, 2});
  auto* pole = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("Pole")));
  // The pole shares z = 2 with the mesh and the goal, so the chain bends within the x-y plane.
  pole->set_position({1.3, 0.3, 2});
  ASSERT_TRUE(run("IK.target_node = root:get_node('Goal'); IK.pole_node = root:get_node('Pole')"));
  // The targets take effect when the modifier pass runs, so the skeleton needs frames before it is
  // read.
  frames(2);
  const game::SkeletonInstance3D* skeleton = walker_->skeleton();
  // These two checks keep the test meaningful: if no modifier had moved the skeleton, the query
  // below would give the expected point anyway.
  ASSERT_TRUE(skeleton->modified);
  // Index 3 is b03. The bound of 0.1 lies below the goal's 0.15, which leaves room for an inexact
  // solve, while the unmodified bone has x = 0.
  ASSERT_GT(skeleton->global_poses[3].origin.x, 0.1) << "the modifiers moved the shown b03";
  // The same numbers as without any modifier, although the shown bone now stands elsewhere.
  EXPECT_EQ(eval("(function() local p = Walker:get_bone_global_position('b03') return p.x, math.floor(p.y * 100 + 0.5), "
                 "p.z end)()"),
            "1\t30\t2");
}

}  // namespace
}  // namespace api_test

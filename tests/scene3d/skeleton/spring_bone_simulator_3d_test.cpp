// Spring-bone chains resolved against skins built in code: chain shapes,
// centres, per-joint overrides, collider lists, the diagnostics of each
// failure, and the resets (script, re-entry, a teleported ancestor).
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "skeleton_modifier_test_support.h"

namespace game::testing_modifiers {
namespace {

using Json = nlohmann::json;

// hips > spine > cloak_0 > cloak_1 > cloak_2, and an arm off the spine.
std::shared_ptr<SkinData3D> body_skin() {
  auto skin = std::make_shared<SkinData3D>();
  // The tests below expect these positions in the list as bone indices: spine is 1, the cloak
  // bones are 2, 3 and 4, and arm is 5. Inserting or reordering bones would break them.
  skin->bones.push_back({"hips", -1, at(0.0, 1.0, 0.0)});
  skin->bones.push_back({"spine", 0, at(0.0, 0.3, 0.0)});
  skin->bones.push_back({"cloak_0", 1, at(0.0, 0.2, -0.1)});
  skin->bones.push_back({"cloak_1", 2, at(0.0, -0.3, 0.0)});
  skin->bones.push_back({"cloak_2", 3, at(0.0, -0.3, 0.0)});
  // Parented to the spine, so it is neither above nor below cloak_0 and serves as an end bone in
  // another branch.
  skin->bones.push_back({"arm", 1, at(0.3, 0.2, 0.0)});
  for (int b = 0; b < 6; ++b) skin->joints.push_back(SkinJoint3D{b, {}, {}, false});
  return skin;
}

// Sets only the two names. The rest keeps the setting's defaults, and some tests check those
// values, such as a stiffness of 1 and a radius of 0.02.
SpringBoneSetting chain(const std::string& root, const std::string& end) {
  SpringBoneSetting s;
  s.root_bone_name = root;
  s.end_bone_name = end;
  return s;
}

class SpringResolveTest : public ModifierTreeTest {
 protected:
  // A simulator with `settings` (and the colliders made by `children`) under a fresh body.
  template <class F>
  SpringBoneSimulator3D* simulator(std::vector<SpringBoneSetting> settings, F children) {
    // The counter gives each body its own name, so the diagnostics can be matched by path: the
    // first simulator of a test is /Body0/Spring.
    MeshInstance3D* body = add_mesh("Body" + std::to_string(count_++), body_skin());
    auto sim = std::make_unique<SpringBoneSimulator3D>("Spring");
    sim->settings = std::move(settings);
    // Settings and colliders must be in place before the simulator joins the live tree, because
    // add_child runs ready, and that is when names and paths are resolved and failures are logged.
    children(*sim);
    return static_cast<SpringBoneSimulator3D*>(body->add_child(std::move(sim)));
  }
  SpringBoneSimulator3D* simulator(std::vector<SpringBoneSetting> settings) {
    return simulator(std::move(settings), [](SpringBoneSimulator3D&) {});
  }
  // Starts again at 0 for each test, since gtest builds a new fixture object every time.
  int count_ = 0;
};

TEST_F(SpringResolveTest, ChainShapesResolveOrReportWhy) {
  SpringBoneSetting one = chain("cloak_2", "cloak_2");
  SpringBoneSetting tail = one;
  tail.extend_end_bone = true;
  tail.end_bone_length = 0.2f;
  const struct {
    const char* name;
    SpringBoneSetting setting;
    std::vector<int32_t> chain;  // empty: unresolved
    // Null means that the setting resolves without a log line. Otherwise the code and the detail
    // must both match the one line logged.
    const char* code;
    const char* detail;
  } cases[] = {
      {"cloak", chain("cloak_0", "cloak_2"), {2, 3, 4}, nullptr, nullptr},
      {"one bone, no tail", one, {}, "spring.chain.empty",
       "root and end are the same bone 'cloak_2' and the end is not extended: no joint would swing (godot: \"If "
       "they are the same, the tail must be extended\")"},
      {"one bone with a tail", tail, {4}, nullptr, nullptr},
      {"end above the root", chain("cloak_1", "spine"), {}, "spring.chain.invalid",
       "'spine' is not 'cloak_1' or below it in the skeleton (godot: \"End bone must be the same as or a child of "
       "the root bone\")"},
      {"end in another branch", chain("cloak_0", "arm"), {}, "spring.chain.invalid",
       "'arm' is not 'cloak_0' or below it in the skeleton (godot: \"End bone must be the same as or a child of the "
       "root bone\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and before the simulator, so that it holds the lines of this case
    // alone.
    testkit::LogCapture log;
    SpringBoneSimulator3D* sim = simulator({c.setting});
    const SpringBoneSetting& s = sim->settings[0];
    EXPECT_EQ(s.resolved, !c.chain.empty());
    EXPECT_EQ(s.chain, c.chain);
    const std::vector<Json> lines = json_lines(log);
    if (!c.code) {
      EXPECT_TRUE(lines.empty());
      // One state and one parameter set per bone of the chain. An extended end adds none: the
      // single bone with a tail still has exactly one of each.
      EXPECT_EQ(s.joint_states.size(), c.chain.size());
      EXPECT_EQ(s.joint_params.size(), c.chain.size());
      // A freshly resolved chain starts with a reset pending.
      EXPECT_TRUE(s.reset_pending);
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["code"], c.code);
    // Each failing shape is reported against the end bone's key, since in these cases both names
    // exist and it is the end that does not fit the root.
    EXPECT_EQ(lines[0]["key"], "settings[0].end_bone_name");
    EXPECT_EQ(lines[0]["detail"], c.detail);
    EXPECT_EQ(lines[0]["node"], "/" + sim->parent()->name() + "/Spring");
  }
}

TEST_F(SpringResolveTest, AFailingSettingLeavesTheOthersResolved) {
  testkit::LogCapture log;
  // Neither name of the first setting is in the skin, while the second setting is complete.
  SpringBoneSimulator3D* sim = simulator({chain("tail_0", "nope"), chain("cloak_0", "cloak_1")});
  EXPECT_FALSE(sim->settings[0].resolved);
  EXPECT_TRUE(sim->settings[1].resolved);
  // Both names of the first setting are looked up and reported.
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["code"], "spring.bone.unknown");
  EXPECT_EQ(lines[0]["key"], "settings[0].root_bone_name");
  EXPECT_EQ(lines[1]["key"], "settings[0].end_bone_name");
  // The simulator can work as soon as one of its settings resolves, so a failing one beside it
  // does not turn the result to false.
  EXPECT_TRUE(sim->resolve_bones(*body_skin()));
  // With the good setting erased, only the failing one is left and the result flips to false.
  sim->settings.erase(sim->settings.begin() + 1);
  EXPECT_FALSE(sim->resolve_bones(*body_skin()));
}

TEST_F(SpringResolveTest, JointOverridesApplyOnlyWithIndividualConfigAndFollowTheChain) {
  SpringJointConfig soft;
  soft.stiffness = 0.25f;
  soft.rotation_axis = 0;
  SpringJointConfig named_soft = soft;
  // The name in an entry is a check, not a lookup: entries go to joints by position, and joint 1
  // of this chain is cloak_1, so this one passes.
  named_soft.bone_name = "cloak_1";
  SpringJointConfig wrong_name;
  // Placed at position 1 below, where the chain has cloak_1, so the name does not match.
  wrong_name.bone_name = "cloak_2";
  SpringJointConfig every;
  every.radius = 0.1f;
  every.stiffness = 2.0f;
  every.drag = 0.2f;
  every.gravity = 3.0f;
  every.gravity_direction = Vec3d{1, 0, 0};
  every.rotation_axis = 4;
  every.rotation_axis_vector = Vec3d{0, 0, 1};

  SpringBoneSetting ignored = chain("cloak_0", "cloak_2");
  ignored.joints = {wrong_name};  // without individual_config: no effect, not even checked
  ignored.defaults.drag = 0.7f;
  // Turning individual_config on without any entries is valid and leaves the setting's values in
  // force for all joints.
  SpringBoneSetting empty_list = chain("cloak_0", "cloak_2");
  empty_list.individual_config = true;
  empty_list.defaults.drag = 0.7f;
  SpringBoneSetting overrides = empty_list;
  // One entry per joint, from root to end: the first changes nothing, the second sets stiffness
  // and axis, and the third sets every value.
  overrides.joints = {SpringJointConfig{}, soft, every};
  SpringBoneSetting checked = overrides;
  checked.joints[1] = named_soft;
  SpringBoneSetting short_list = empty_list;
  short_list.joints = {SpringJointConfig{}, soft};
  SpringBoneSetting mismatch = empty_list;
  mismatch.joints = {SpringJointConfig{}, wrong_name, SpringJointConfig{}};

  testkit::LogCapture log;
  // The checks below go by position: 0 and 1 use only the setting's values, 2 and 3 apply
  // overrides, and 4 and 5 must fail.
  SpringBoneSimulator3D* sim = simulator({ignored, empty_list, overrides, checked, short_list, mismatch});
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(sim->settings[i].resolved);
    for (const SpringJointParams& p : sim->settings[i].joint_params) {
      // The drag written to the defaults reaches each joint, while the stiffness that nobody set
      // keeps its own default of 1.
      EXPECT_FLOAT_EQ(p.drag, 0.7f);
      EXPECT_FLOAT_EQ(p.stiffness, 1.0f);
    }
  }
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    const SpringBoneSetting& s = sim->settings[i];
    ASSERT_TRUE(s.resolved);
    // {} keeps the setting's values; a set value replaces only itself.
    EXPECT_FLOAT_EQ(s.joint_params[0].stiffness, 1.0f);
    EXPECT_FLOAT_EQ(s.joint_params[1].stiffness, 0.25f);
    // An axis of 0 counts as a set value and must not be mistaken for an entry that leaves the
    // axis alone.
    EXPECT_EQ(s.joint_params[1].rotation_axis, 0);
    // The entry for this joint sets no drag, so the setting's 0.7 shows through instead of the
    // built-in default.
    EXPECT_FLOAT_EQ(s.joint_params[1].drag, 0.7f);
    EXPECT_EQ(s.joint_params[0].rotation_axis, kSpringAxisAll);
    // Every value an entry sets reaches its joint.
    const SpringJointParams& e = s.joint_params[2];
    EXPECT_FLOAT_EQ(e.radius, 0.1f);
    EXPECT_FLOAT_EQ(e.stiffness, 2.0f);
    EXPECT_FLOAT_EQ(e.drag, 0.2f);
    EXPECT_FLOAT_EQ(e.gravity, 3.0f);
    EXPECT_EQ(e.gravity_direction, (Vec3d{1, 0, 0}));
    EXPECT_EQ(e.rotation_axis, 4);
    EXPECT_EQ(e.rotation_axis_vector, (Vec3d{0, 0, 1}));
    EXPECT_FLOAT_EQ(s.joint_params[0].radius, 0.02f);
    EXPECT_EQ(s.joint_params[0].gravity_direction, (Vec3d{0, -1, 0}));
  }
  EXPECT_FALSE(sim->settings[4].resolved);
  EXPECT_FALSE(sim->settings[5].resolved);
  const std::vector<Json> lines = json_lines(log);
  // Exactly two lines, one for each failing setting. The wrong name in the first setting would
  // have added a third if it had been checked.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (Json{{"code", "spring.joints.count"},
                            {"key", "settings[4].joints"},
                            {"node", "/Body0/Spring"},
                            {"detail", "joints has 2 entries; the chain has 3 joints (cloak_0 > cloak_1 > cloak_2)"},
                            {"fix",
                             "write one entry per joint from root to end (an entry may be {} = the setting's "
                             "values), or drop joints to use the setting's values for all"}}));
  EXPECT_EQ(lines[1]["code"], "spring.joints.bone_mismatch");
  EXPECT_EQ(lines[1]["key"], "settings[5].joints[1].bone_name");
  EXPECT_EQ(lines[1]["detail"], "joint 1 of the chain is 'cloak_1', not 'cloak_2' (cloak_0 > cloak_1 > cloak_2)");
}

TEST_F(SpringResolveTest, CentresResolveToANodeOrABone) {
  // The anchor has to be in the tree before the simulator is added, because the path is resolved
  // at that moment.
  marker("Anchor", Vec3d{});
  SpringBoneSetting by_node = chain("cloak_0", "cloak_2");
  by_node.center_from = kSpringCenterNode;
  // Paths start at the simulator: the first step up is the body and the second is the root, where
  // the anchor is a child.
  by_node.center_node = "../../Anchor";
  SpringBoneSetting by_bone = chain("cloak_0", "cloak_2");
  by_bone.center_from = kSpringCenterBone;
  by_bone.center_bone_name = "spine";
  SpringBoneSetting missing = by_node;
  missing.center_node = "../../Nobody";
  SpringBoneSetting plain_node = by_node;
  plain_node.center_node = "../../Plain";
  SpringBoneSetting unknown_bone = by_bone;
  unknown_bone.center_bone_name = "tail";
  // A node that exists but has no 3D transform to act as a centre. The detail expected for it says
  // what the path names, unlike the one for a missing node.
  tree.root()->add_child(std::make_unique<Node>("Plain"));

  testkit::LogCapture log;
  SpringBoneSimulator3D* sim = simulator({by_node, by_bone, missing, plain_node, unknown_bone});
  EXPECT_TRUE(sim->settings[0].resolved);
  EXPECT_EQ(sim->settings[0].center_node_id, tree.root()->get_node("Anchor")->node_id());
  // The kind of centre not in use keeps its empty value: -1 for the bone here, and 0 for the node
  // id in the next setting.
  EXPECT_EQ(sim->settings[0].center_bone_index, -1);
  EXPECT_TRUE(sim->settings[1].resolved);
  EXPECT_EQ(sim->settings[1].center_bone_index, 1);
  EXPECT_EQ(sim->settings[1].center_node_id, 0u);
  // A centre that cannot be found fails its whole setting, although the chain itself is valid.
  for (int i : {2, 3, 4}) EXPECT_FALSE(sim->settings[i].resolved);
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["code"], "spring.node.not_found");
  EXPECT_EQ(lines[0]["key"], "settings[2].center_node");
  EXPECT_EQ(lines[0]["detail"], "'../../Nobody' does not name a Node3D from the simulator");
  EXPECT_EQ(lines[1]["detail"], "'../../Plain' does not name a Node3D from the simulator (it names 'Plain', not a Node3D)");
  EXPECT_EQ(lines[2]["code"], "spring.bone.unknown");
  EXPECT_EQ(lines[2]["key"], "settings[4].center_bone_name");
}

TEST_F(SpringResolveTest, CollisionListsResolveOnlyTheListInUse) {
  SpringBoneSetting deny = chain("cloak_0", "cloak_2");
  // Nothing switches enable_all_child_collisions off here, so this setting goes by the exclude
  // list.
  deny.exclude_collisions = {"Back"};
  deny.collisions = {"Nowhere"};  // the allow list is unused while all children count
  SpringBoneSetting allow = chain("cloak_0", "cloak_2");
  allow.enable_all_child_collisions = false;
  allow.collisions = {"Back", "Floor"};
  allow.exclude_collisions = {"Nowhere"};
  SpringBoneSetting foreign = allow;
  // The first path is good, so the report must point at entry 1. That one names a real collider,
  // but a child of another simulator, and is refused for that reason.
  foreign.collisions = {"Floor", "../../Other/Spring/Hat"};
  SpringBoneSetting not_collider = allow;
  // A direct child of the simulator, but a plain Node3D and not a collider.
  not_collider.collisions = {"Holder"};
  SpringBoneSetting wrong = deny;
  wrong.exclude_collisions = {"Nowhere"};

  // Another character's simulator with a collider of its own.
  MeshInstance3D* other = add_mesh("Other", body_skin());
  auto other_sim = std::make_unique<SpringBoneSimulator3D>("Spring");
  other_sim->settings = {chain("cloak_0", "cloak_1")};
  other_sim->add_child(std::make_unique<SpringBoneCollisionSphere3D>("Hat"));
  // Has to be in the tree before the simulator under test resolves. Otherwise the path to Hat
  // would find nothing and the detail could not say what it names.
  other->add_child(std::move(other_sim));

  testkit::LogCapture log;
  SpringBoneSimulator3D* sim = simulator({deny, allow, foreign, not_collider, wrong}, [](SpringBoneSimulator3D& s) {
    s.add_child(std::make_unique<SpringBoneCollisionCapsule3D>("Back"));
    s.add_child(std::make_unique<SpringBoneCollisionPlane3D>("Floor"));
    s.add_child(std::make_unique<Node3D>("Holder"));
  });
  const uint64_t back = sim->get_node("Back")->node_id();
  const uint64_t floor = sim->get_node("Floor")->node_id();
  ASSERT_TRUE(sim->settings[0].resolved);
  EXPECT_EQ(sim->settings[0].exclude_ids, (std::vector<uint64_t>{back}));
  EXPECT_TRUE(sim->settings[0].include_ids.empty());
  ASSERT_TRUE(sim->settings[1].resolved);
  // The ids keep the order in which the setting lists the paths.
  EXPECT_EQ(sim->settings[1].include_ids, (std::vector<uint64_t>{back, floor}));
  EXPECT_TRUE(sim->settings[1].exclude_ids.empty());
  for (int i : {2, 3, 4}) EXPECT_FALSE(sim->settings[i].resolved);
  const std::vector<Json> lines = json_lines(log);
  // One line for each failing setting. The Nowhere entries in the unused lists of the first two
  // settings produce none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (Json{{"code", "spring.collision.not_found"},
                            {"key", "settings[2].collisions[1]"},
                            {"node", "/Body0/Spring"},
                            {"detail",
                             "'../../Other/Spring/Hat' does not name a SpringBoneCollision3D child of this simulator "
                             "(it names 'Hat')"},
                            {"fix",
                             "a path from the simulator to one of its collision children (\"Back\" for a child named "
                             "Back)"}}));
  EXPECT_EQ(lines[1]["key"], "settings[3].collisions[0]");
  EXPECT_EQ(lines[2]["key"], "settings[4].exclude_collisions[0]");
  EXPECT_EQ(lines[2]["detail"], "'Nowhere' does not name a SpringBoneCollision3D child of this simulator");
}

TEST_F(SpringResolveTest, MisplacedNodesReportTheirParentOnceAtReady) {
  testkit::LogCapture log;
  Node3D* holder = marker("Holder", Vec3d{});
  auto sim = std::make_unique<SpringBoneSimulator3D>("Spring");
  sim->settings = {chain("cloak_0", "cloak_2")};
  // Adding to the live tree runs ready at once, so the lines come in the order of the add_child
  // calls: simulator, sphere, plane, and then the loose capsule.
  holder->add_child(std::move(sim));
  holder->add_child(std::make_unique<SpringBoneCollisionSphere3D>("Ball"));
  tree.root()->add_child(std::make_unique<SpringBoneCollisionPlane3D>("Ground"));
  SpringBoneCollisionCapsule3D loose("Loose");
  // Called by hand because no tree will do it. The check of the parent has to handle a null one
  // and say that it is missing.
  loose.ready();  // outside any tree and parentless
  const std::vector<Json> lines = json_lines(log);
  // One line per node: the simulator reports its parent and does not go on to report its bones, as
  // there is no skeleton to look them up in.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["code"], "spring.parent.not_skinned");
  EXPECT_EQ(lines[0]["node"], "/Holder/Spring");
  EXPECT_EQ(lines[0]["detail"],
            "this SpringBoneSimulator3D changes the pose of its PARENT's skeleton, and the parent is 'Holder' (not a "
            "MeshInstance3D drawing a glTF skeleton)");
  const std::string fix =
      "put the collision directly under the SpringBoneSimulator3D (godot: \"Parent node should be a "
      "SpringBoneSimulator3D node\")";
  EXPECT_EQ(lines[1], (Json{{"code", "spring.collision.parent"},
                            {"key", "type"},
                            {"node", "/Holder/Ball"},
                            {"detail",
                             "a SpringBoneCollisionSphere3D pushes the joints of its PARENT SpringBoneSimulator3D, and "
                             "the parent is 'Holder'"},
                            {"fix", fix}}));
  EXPECT_EQ(lines[2]["node"], "/Ground");
  // The report names the concrete collider type, although the same check serves all three shapes.
  EXPECT_EQ(lines[2]["detail"],
            "a SpringBoneCollisionPlane3D pushes the joints of its PARENT SpringBoneSimulator3D, and the parent is "
            "'root'");
  EXPECT_EQ(lines[3]["detail"],
            "a SpringBoneCollisionCapsule3D pushes the joints of its PARENT SpringBoneSimulator3D, and the parent is "
            "missing");
}

TEST_F(SpringResolveTest, ColliderBonesResolveAgainstTheSimulatorsSkeleton) {
  testkit::LogCapture log;
  SpringBoneSimulator3D* sim = simulator({chain("cloak_0", "cloak_2")}, [](SpringBoneSimulator3D& s) {
    auto back = std::make_unique<SpringBoneCollisionCapsule3D>("Back");
    // The collider names a bone of the skeleton that its simulator works on, two levels up, so the
    // index follows body_skin, where spine is 1.
    back->bone_name = "spine";
    s.add_child(std::move(back));
    auto hand = std::make_unique<SpringBoneCollisionSphere3D>("Hand");
    hand->bone_name = "hand";
    s.add_child(std::move(hand));
  });
  EXPECT_EQ(static_cast<SpringBoneCollision3D*>(sim->get_node("Back"))->bone_index, 1);
  // An unknown name leaves the index at -1.
  EXPECT_EQ(static_cast<SpringBoneCollision3D*>(sim->get_node("Hand"))->bone_index, -1);
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["code"], "spring.bone.unknown");
  // The key has no settings prefix, because the name belongs to the collider node itself and the
  // line carries that node's path.
  EXPECT_EQ(lines[0]["key"], "bone_name");
  EXPECT_EQ(lines[0]["node"], "/Body0/Spring/Hand");
  EXPECT_EQ(lines[0]["detail"], "'hand' is not a bone of assets/Body0.glb");
}

TEST_F(SpringResolveTest, ResetsMarkEveryChainPending) {
  // The second setting does not resolve. A reset must still mark it, and its failing name also
  // shows later whether the names were looked up again.
  SpringBoneSimulator3D* sim = simulator({chain("cloak_0", "cloak_2"), chain("nope", "cloak_2")});
  // No pass runs in this test, so the pending marks are taken away by hand before each kind of
  // reset.
  auto clear = [&] {
    for (SpringBoneSetting& s : sim->settings) s.reset_pending = false;
  };
  auto all_pending = [&] {
    for (const SpringBoneSetting& s : sim->settings) {
      if (!s.reset_pending) return false;
    }
    return true;
  };
  clear();
  sim->reset();
  EXPECT_TRUE(all_pending());
  clear();
  sim->set_active(false);
  EXPECT_FALSE(all_pending());  // turning off keeps the states
  sim->set_active(true);
  EXPECT_TRUE(all_pending());

  // A teleported ancestor restarts the chains below it, through the tree's hook.
  tree.services().on_interpolation_reset = [this](Node3D& node) { reset_spring_bones_for(tree, node); };
  tree.set_physics_interpolation(false);  // the hook runs whether or not transforms are interpolated
  // A sibling of the body and not an ancestor of the simulator, so its reset has to leave the
  // chains alone.
  Node3D* stranger = marker("Stranger", Vec3d{});
  clear();
  stranger->reset_physics_interpolation();
  EXPECT_FALSE(all_pending());
  static_cast<Node3D*>(sim->parent())->reset_physics_interpolation();
  EXPECT_TRUE(all_pending());
  clear();
  // A reset of the simulator node itself counts too, not only one of a node above it.
  sim->reset_physics_interpolation();
  EXPECT_TRUE(all_pending());

  // Leaving and entering the tree again resets without resolving again.
  clear();
  Node* body = sim->parent();
  // Keeps the simulator and its resolved settings alive while it is outside the tree.
  std::unique_ptr<Node> owned = body->remove_child(sim);
  EXPECT_TRUE(tree.skeleton_modifiers().empty());
  testkit::LogCapture log;
  body->add_child(std::move(owned));
  EXPECT_TRUE(all_pending());
  // Had the names been resolved again, the second setting's unknown root would have been logged a
  // second time, so an empty log shows that only the reset ran.
  EXPECT_TRUE(json_lines(log).empty());
  EXPECT_TRUE(sim->settings[0].resolved);
}

}  // namespace
}  // namespace game::testing_modifiers

// Pose modifiers from scene files: each refused key prints its one line and
// drops the node (the rest of the scene loads), accepted keys land in the
// fields, and a character's modifiers resolve and run once loaded.
#include "loader/nodes3d/skeleton_modifier_keys.h"

#include <cmath>
#include <numbers>

#include "anim/ease.h"
#include "anim3d/animation_pass.h"
#include "loader/nodes3d/node_keys_3d.h"
#include "../loader_test_support.h"
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/look_at_modifier_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

// hips > thigh > calf > foot down the leg, and a head above the hips.
std::vector<uint8_t> leg_glb() {
  // Nodes are added from the foot upwards, since a parent lists its children by the index
  // add_node() returned for them. At rest the thigh is at (0.1, 1, 0), the calf at height 0.5, the
  // foot at 0 and the head at (0, 1.7, 0).
  GltfWriter w;
  const int foot = w.add_node({{"name", "foot"}, {"translation", {0, -0.5, 0}}});
  const int calf = w.add_node({{"name", "calf"}, {"translation", {0, -0.5, 0}}, {"children", {foot}}});
  const int thigh = w.add_node({{"name", "thigh"}, {"translation", {0.1, 0, 0}}, {"children", {calf}}});
  const int head = w.add_node({{"name", "head"}, {"translation", {0, 0.7, 0}}});
  const int hips = w.add_node({{"name", "hips"}, {"translation", {0, 1, 0}}, {"children", {thigh, head}}});
  w.add_root(hips);
  std::vector<float> binds;
  // One identity matrix of 16 floats per joint, 80 floats in all; the count must match the five
  // joints listed below.
  for (int i = 0; i < 5; ++i) binds.insert(binds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // The order of this list fixes the bone numbers: hips 0, thigh 1, calf 2, foot 3, head 4. These
  // are not the node indices, where the foot comes first. The last test relies on the foot being
  // bone 3, so reordering the list breaks it.
  w.doc()["skins"] =
      Json::array({{{"joints", {hips, thigh, calf, foot, head}}, {"inverseBindMatrices", w.add_floats(binds, "MAT4")}}});
  Json prim = w.triangles({0, 1, 0, 1, 0, 0, 0, 0, 1}, testkit::kUp);
  // Four joint slots for each of the three vertices. The first slot names bone 3, the foot, and
  // the weights below give it everything, so the other slots have no effect.
  const std::vector<uint8_t> joints = {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0};
  // 5121 is the glTF component type for unsigned bytes and has to agree with the uint8_t data; 3
  // is the number of vertices.
  prim["attributes"]["JOINTS_0"] = w.add_accessor(w.add_view(joints.data(), joints.size()), 5121, 3, "VEC4");
  prim["attributes"]["WEIGHTS_0"] = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
  // The skinned mesh is a root beside the hips, not a child of the skeleton it is bound to.
  w.add_root(w.add_node({{"name", "body"}, {"skin", 0}, {"mesh", w.add_mesh({prim})}}));
  return w.glb();
}

// build() sends a single descriptor through the loader without a scene file and leaves the node to
// the caller and the printed line in line_. The last test uses the same log_ but loads a whole
// scene instead, because bones and targets are looked up once a node is in the tree.
class ModifierKeys : public LoaderTest {
 protected:
  // Returns null for a refused descriptor. The caller owns the node, which is never put in the
  // tree here, so its paths and bone names are just stored text at this stage.
  std::unique_ptr<game::Node3D> build(const Json& descriptor) {
    // log_ lives as long as the fixture; without clearing, lines of the previous build would be
    // read again below.
    log_.clear();
    game::Node3DBuildResult result;
    loader_.build_node_3d(result, descriptor, "/Hero/N", "N", descriptor.value("type", "TwoBoneIK3D"),
                          "scenes/s.json");
    // Starts from an empty object, so a build that prints nothing does not leave the line of an
    // earlier one in place.
    line_ = Json::object();
    for (const Json& j : captured_lines(log_)) {
      // A later line overwrites an earlier one, so line_ is the last structured line with a code.
      // Plain messages are skipped.
      if (j.is_object() && j.contains("code")) line_ = j;
    }
    return std::move(result.node);
  }
  testkit::LogCapture log_;
  Json line_;
};

// A complete, acceptable descriptor. Entries in extra replace those with the same key or are
// added: ik({{"influence", 1.5}}) is this object plus one bad value, so a refusal can be put down
// to that value. It cannot take a key away.
Json ik(Json extra = Json::object()) {
  Json d = {{"type", "TwoBoneIK3D"},       {"root_bone_name", "thigh"},  {"middle_bone_name", "calf"},
            {"end_bone_name", "foot"},      {"target_node", "../../Goal"}, {"pole_node", "../../Knee"}};
  d.update(extra);
  return d;
}
// target_node is left out on purpose, as it is optional for this type; a case that needs it adds
// it through extra.
Json look(Json extra = Json::object()) {
  Json d = {{"type", "LookAtModifier3D"}, {"bone_name", "head"}};
  d.update(extra);
  return d;
}
Json align(Json extra = Json::object()) {
  Json d = {{"type", "AlignUpModifier3D"}, {"bone_name", "foot"}};
  d.update(extra);
  return d;
}

// The advice repeats the same expected form as the detail, so both texts are built from one string
// in the cases below.
std::string invalid_fix(const std::string& key, const std::string& expected) {
  return "write '" + key + "' as " + expected;
}

TEST_F(ModifierKeys, EachRefusalIsOneExactLineAndNoNode) {
  // The forms are spelled out here once because each is used in the detail as well as in the
  // advice of a case. A change of wording in the reader has to be repeated here exactly.
  const std::string angle180 = "degrees in [0, 180] (godot stores radians; the scene JSON's 3D angles are degrees)";
  const std::string ease_form =
      "an Ease name (\"linear\", \"in_out_sine\", \"out_cubic\", ... as Tween takes; not cubic_bezier) \u2014 "
      "godot's transition_type + ease_type in one";
  const std::string forward_form =
      "\"+X\" | \"-X\" | \"+Y\" | \"-Y\" | \"+Z\" | \"-Z\" (the bone's local axis that faces the target; godot "
      "default \"+Z\")";
  const std::string primary_form =
      "\"X\" | \"Y\" | \"Z\" (the bone's local axis it turns about first; godot default \"Y\")";
  const std::string up_form = "[x, y, z], not zero (world: the ground's normal under the bone; default [0, 1, 0])";
  const std::string influence_form =
      "a number in [0, 1] (godot's: 0 = the pose before the modifier, 1 = its result)";
  // Built by erasing, since the helper can add and replace keys but not remove them.
  Json no_pole = ik();
  no_pole.erase("pole_node");
  // In the row with both active "yes" and influence 7, the expected line is the one for active. As
  // build() keeps the last line, an influence line printed after it would show up as a mismatch.
  struct Case {
    Json d;
    std::string code, key, detail, fix;
  } cases[] = {
      {no_pole, "scene3d.pole_node.missing", "pole_node", "a TwoBoneIK3D needs 'pole_node'",
       "add \"pole_node\": \"<a NodePath to a Node3D in front of the knee / behind the elbow>\" (godot's TwoBoneIK3D "
       "requires a pole target)"},
      {ik({{"root_bone_name", ""}}), "scene3d.root_bone_name.invalid", "root_bone_name",
       "'root_bone_name' must be \"<the thigh / upper arm bone>\", got \"\"",
       invalid_fix("root_bone_name", "\"<the thigh / upper arm bone>\"")},
      {ik({{"influence", 1.5}}), "scene3d.influence.invalid", "influence",
       "'influence' must be " + influence_form + ", got 1.5", invalid_fix("influence", influence_form)},
      {ik({{"active", "yes"}, {"influence", 7}}), "scene3d.active.invalid", "active",
       "'active' must be true or false (godot's; false = the modifier is skipped), got \"yes\"",
       invalid_fix("active", "true or false (godot's; false = the modifier is skipped)")},
      {look({{"primary_positive_limit_angle", 200}}), "scene3d.primary_positive_limit_angle.invalid",
       "primary_positive_limit_angle", "'primary_positive_limit_angle' must be " + angle180 + ", got 200",
       invalid_fix("primary_positive_limit_angle", angle180)},
      {look({{"ease", "cubic_bezier"}}), "scene3d.ease.invalid", "ease",
       "'ease' must be " + ease_form + ", got \"cubic_bezier\"", invalid_fix("ease", ease_form)},
      {look({{"ease", 3}}), "scene3d.ease.invalid", "ease", "'ease' must be " + ease_form + ", got 3",
       invalid_fix("ease", ease_form)},
      {look({{"forward_axis", "Z"}}), "scene3d.forward_axis.invalid", "forward_axis",
       "'forward_axis' must be " + forward_form + ", got \"Z\"", invalid_fix("forward_axis", forward_form)},
      {look({{"primary_rotation_axis", "+Y"}}), "scene3d.primary_rotation_axis.invalid", "primary_rotation_axis",
       "'primary_rotation_axis' must be " + primary_form + ", got \"+Y\"",
       invalid_fix("primary_rotation_axis", primary_form)},
      {look({{"target_node", ""}}), "scene3d.target_node.invalid", "target_node",
       "'target_node' must be a NodePath from the modifier to the Node3D to look at, got \"\"",
       invalid_fix("target_node", "a NodePath from the modifier to the Node3D to look at")},
      {look({{"duration", -1}}), "scene3d.duration.invalid", "duration",
       "'duration' must be seconds >= 0 (the move to a new target; 0 = at once, godot's default), got -1",
       invalid_fix("duration", "seconds >= 0 (the move to a new target; 0 = at once, godot's default)")},
      {align({{"up_direction", {0, 0, 0}}}), "scene3d.up_direction.invalid", "up_direction",
       "'up_direction' must be " + up_form + ", got [0,0,0]", invalid_fix("up_direction", up_form)},
      {align({{"up_direction", "up"}}), "scene3d.up_direction.invalid", "up_direction",
       "'up_direction' must be " + up_form + ", got \"up\"", invalid_fix("up_direction", up_form)},
      {Json{{"type", "AlignUpModifier3D"}}, "scene3d.bone_name.missing", "bone_name",
       "a AlignUpModifier3D needs 'bone_name'", "add \"bone_name\": \"<the bone to lay on the ground, e.g. the foot>\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.dump());
    // Must come before the comparison below, as this call is what fills line_.
    EXPECT_EQ(build(c.d), nullptr);
    // Comparing whole objects also catches an extra or absent field. node is the bare name N and
    // not the path /Hero/N passed to the loader, and path is the scene file.
    EXPECT_EQ(line_, (Json{{"code", c.code}, {"path", "scenes/s.json"}, {"node", "N"}, {"key", c.key},
                           {"detail", c.detail}, {"fix", c.fix}}));
  }
}

TEST_F(ModifierKeys, AcceptedKeysLandInTheFields) {
  auto node = build(look({{"primary_limit_angle", 90}, {"ease", "out_cubic"}, {"forward_axis", "-X"},
                          {"primary_rotation_axis", "Z"}, {"duration", 0.25}, {"use_secondary_rotation", false},
                          {"symmetry_limitation", false}, {"secondary_negative_limit_angle", 180}}));
  auto* l = dynamic_cast<game::LookAtModifier3D*>(node.get());
  ASSERT_NE(l, nullptr) << line_.dump();
  // The scene gives degrees and the field holds radians: 90 becomes pi / 2, and the 180 below
  // becomes pi.
  EXPECT_FLOAT_EQ(l->limits.primary_limit, static_cast<float>(std::numbers::pi / 2));
  EXPECT_FLOAT_EQ(l->limits.secondary_negative_limit, static_cast<float>(std::numbers::pi));
  EXPECT_FLOAT_EQ(l->limits.secondary_limit, 6.2831855f);  // absent: the default stays
  // The expected number is looked up by name, so the test does not depend on how the eases are
  // numbered.
  uint8_t out_cubic = 0;
  ASSERT_TRUE(game::parse_ease_name("out_cubic", out_cubic));
  EXPECT_EQ(l->ease, out_cubic);
  // The axis is kept as its place in the list +X, -X, +Y, -Y, +Z, -Z counted from 0, so -X is 1.
  // The rotation axis counts X, Y, Z in the same way, which makes Z 2.
  EXPECT_EQ(l->forward_axis, 1);
  EXPECT_EQ(l->primary_rotation_axis, 2);
  EXPECT_FLOAT_EQ(l->duration, 0.25f);
  EXPECT_TRUE(l->target_path.empty());  // absent is fine: a script may set it
  EXPECT_FALSE(l->use_secondary_rotation);
  EXPECT_FALSE(l->limits.symmetry);

  // Assigning to node destroys the look-at modifier, so l must not be used from here on; the same
  // happens to a at the next build.
  node = build(align({{"up_direction", {0, 2, 0}}, {"influence", 0.5}, {"active", false}}));
  auto* a = dynamic_cast<game::AlignUpModifier3D*>(node.get());
  ASSERT_NE(a, nullptr) << line_.dump();
  // The direction is stored at unit length: [0, 2, 0] divided by its length 2 gives exactly (0, 1,
  // 0). This is also why the zero vector is refused, having no direction to keep.
  EXPECT_EQ(a->up_direction(), (game::Vec3d{0.0, 1.0, 0.0}));
  EXPECT_FLOAT_EQ(a->influence, 0.5f);
  EXPECT_FALSE(a->active());

  node = build(ik());
  auto* i = dynamic_cast<game::TwoBoneIK3D*>(node.get());
  ASSERT_NE(i, nullptr) << line_.dump();
  // Held as written. Nothing is resolved here, as the node was built without a scene around it and
  // there is no Knee to find.
  EXPECT_EQ(i->pole_path, "../../Knee");
  EXPECT_EQ(i->end_bone_name, "foot");

  EXPECT_TRUE(game::is_skeleton_modifier_type("AlignUpModifier3D"));
  // Works on a skeleton too, but is built by another family, so this one must not claim it.
  EXPECT_FALSE(game::is_skeleton_modifier_type("SpringBoneSimulator3D"));
  // A general name that the factory has no class for, so it yields null.
  EXPECT_EQ(game::create_skeleton_modifier("SkeletonModifier3D", "x"), nullptr);
}

TEST_F(ModifierKeys, ACharactersModifiersLoadResolveAndRunAndMisplacedOnesReportInReadyOrder) {
  const std::vector<uint8_t> glb = leg_glb();
  // Built from an iterator pair, which keeps the zero bytes inside the binary file; building from
  // a char pointer would stop at the first one.
  write("chars/leg.glb", std::string(glb.begin(), glb.end()));
  // Hero's children have a skinned parent, while those of Loose hang under a plain node. From both
  // places "../../Goal" climbs to the root and finds the same node.
  write("scenes/main.json", R"j({"nodes": [
    {"type": "Camera3D", "name": "Cam", "position": [0, 1.5, 6], "current": true},
    {"type": "Node3D", "name": "Goal", "position": [0.3, 0.3, 0.3]},
    {"type": "Node3D", "name": "Knee", "position": [0.1, 0.8, 3]},
    {"type": "Node3D", "name": "Marker", "position": [2, 1.7, 2]},
    {"type": "MeshInstance3D", "name": "Hero", "mesh": "chars/leg.glb", "children": [
      {"type": "TwoBoneIK3D", "name": "Leg", "root_bone_name": "thigh", "middle_bone_name": "calf",
       "end_bone_name": "foot", "target_node": "../../Goal", "pole_node": "../../Knee"},
      {"type": "AlignUpModifier3D", "name": "Foot", "bone_name": "foot", "up_direction": [0, 1, 0.3]},
      {"type": "LookAtModifier3D", "name": "Look", "bone_name": "head", "target_node": "../../Marker"},
      {"type": "LookAtModifier3D", "name": "Refused", "bone_name": "head", "influence": 2}
    ]},
    {"type": "Node3D", "name": "Loose", "children": [
      {"type": "TwoBoneIK3D", "name": "A", "root_bone_name": "x", "middle_bone_name": "y", "end_bone_name": "z",
       "target_node": "../../Goal", "pole_node": "../../Knee"},
      {"type": "LookAtModifier3D", "name": "B", "bone_name": "head"},
      {"type": "AlignUpModifier3D", "name": "C", "bone_name": "foot"}
    ]}
  ]})j");
  // The influence of 2 is refused (the load says so): that node is gone, the rest loaded.
  EXPECT_FALSE(loader_.load_scene("scenes/main.json", tree_));
  EXPECT_EQ(lines_with_code(log_, "scene3d.influence.invalid").size(), 1u);
  EXPECT_EQ(tree_.root()->get_node("Hero/Refused"), nullptr);
  auto* hero = dynamic_cast<game::MeshInstance3D*>(tree_.root()->get_node("Hero"));
  auto* leg = dynamic_cast<game::TwoBoneIK3D*>(tree_.root()->get_node("Hero/Leg"));
  auto* foot = dynamic_cast<game::AlignUpModifier3D*>(tree_.root()->get_node("Hero/Foot"));
  auto* gaze = dynamic_cast<game::LookAtModifier3D*>(tree_.root()->get_node("Hero/Look"));
  // hero->skeleton() is part of the condition, because the bone poses are read through it further
  // down.
  ASSERT_TRUE(hero && leg && foot && gaze && hero->skeleton());
  // The name "foot" has become 3, its place in the skin's joint list in leg_glb().
  EXPECT_EQ(leg->end_bone, 3);
  // Shows that the path to Goal was already resolved during the load, before the first update.
  EXPECT_NE(leg->target_id, 0u);
  const std::vector<Json> misplaced = lines_with_code(log_, "ik.parent.not_skinned");
  // Siblings get ready in file order, so the reports come as A, B, C; a change in that order would
  // show here.
  ASSERT_EQ(misplaced.size(), 3u);
  EXPECT_EQ(misplaced[0]["node"], "/Loose/A");
  EXPECT_EQ(misplaced[1]["node"], "/Loose/B");
  EXPECT_EQ(misplaced[2]["node"], "/Loose/C");
  EXPECT_TRUE(lines_with_code(log_, "ik.bone.unknown").empty());  // a misplaced modifier reads no bones

  game::install_animation_services(tree_);  // as the application wires the tree at start-up
  // The look-at has no duration, so it turns to its target at once and three frames of a sixtieth
  // of a second are plenty for all three modifiers.
  for (int i = 0; i < 3; ++i) tree_.update(1.0f / 60.0f);
  EXPECT_TRUE(leg->applied());
  EXPECT_TRUE(foot->applied());
  EXPECT_TRUE(gaze->applied());
  // The head faces the marker (forward +Z of the head toward it).
  const auto head_bone = static_cast<size_t>(hero->skeleton()->skin->find_bone("head"));
  // The skeleton's poses are relative to the mesh instance, so the instance's transform goes in
  // front to reach world space, where Marker's position is given.
  const game::Transform3D head = hero->get_global_transform() * hero->skeleton()->global_poses[head_bone];
  // From the head at (0, 1.7, 0) to (2, 1.7, 2) is level, about (0.707, 0, 0.707) at unit length:
  // a turn of 45 degrees about Y away from +Z.
  const game::Vec3d to_marker = (game::Vec3d{2, 1.7, 2} - head.origin).normalized();
  // For unit vectors the dot product is the cosine of the angle between them; 0.999 allows about
  // 2.6 degrees.
  EXPECT_GT(head.basis.z_axis.normalized().dot(to_marker), 0.999);
  const game::Vec3d reached = hero->get_global_transform().xform(hero->skeleton()->global_poses[3].origin);
  // The goal can be reached exactly: from the thigh at (0.1, 1, 0) to (0.3, 0.3, 0.3) is about
  // 0.787, shorter than the leg's two bones of 0.5 each. A goal more than 1 away would leave the
  // foot short of it, so moving Goal, Hero or the bone lengths has to respect that limit.
  EXPECT_NEAR(reached.x, 0.3, 1e-6);
  EXPECT_NEAR(reached.y, 0.3, 1e-6);
  EXPECT_NEAR(reached.z, 0.3, 1e-6);
}

}  // namespace
}  // namespace loader_test

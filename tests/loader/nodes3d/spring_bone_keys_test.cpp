// Spring bones from scene files: each refused key prints its one exact line
// and drops the node, accepted keys land in the settings and colliders, and
// a character's cloak chain loads and resolves against its skeleton.
#include "loader/nodes3d/spring_bone_keys.h"

#include <numbers>

#include "core/vocab/vocab_hint.h"
#include "loader/nodes3d/node_keys_3d.h"
#include "loader/nodes3d/node_types_3d.h"
#include "../loader_test_support.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

// Runs one node descriptor at a time through the loader the base fixture supplies. build() hands
// back the node and leaves the log line that goes with it in line_, so a test checks both after
// each call.
class SpringKeys : public LoaderTest {
 protected:
  // Returns null when the loader refuses the descriptor. The log is cleared first, so a line left
  // by an earlier build in the same test cannot be taken for this one's. The node name "N" and the
  // file "scenes/s.json" are fixed here and come back in the expected lines of the refusal table.
  std::unique_ptr<game::Node3D> build(const Json& descriptor) {
    log_.clear();
    game::Node3DBuildResult result;
    loader_.build_node_3d(result, descriptor, "/Hero/N", "N", descriptor.value("type", "SpringBoneSimulator3D"),
                          "scenes/s.json");
    // Starts from {} so that a build which logs nothing with a "code" leaves an empty object, not
    // the previous refusal. Lines without a "code" are passed over, and the last line that has one
    // is kept.
    line_ = Json::object();
    for (const Json& j : captured_lines(log_)) {
      if (j.is_object() && j.contains("code")) line_ = j;
    }
    // The returned pointer cannot be copied, and a member of a local is not moved from implicitly,
    // so the move has to be written out.
    return std::move(result.node);
  }
  testkit::LogCapture log_;
  Json line_;
};

// update() overwrites keys that are already there and adds the others: {"end_bone_name": ""}
// replaces "cloak_2", while {"drag": -1} joins the two names. It cannot take a key away, so a case
// that needs one missing has to erase it afterwards.
Json setting(Json extra = Json::object()) {
  Json d = {{"root_bone_name", "cloak_0"}, {"end_bone_name", "cloak_2"}};
  d.update(extra);
  return d;
}
// Takes the value of 'settings' as it is, so it also builds refused shapes such as [] or [7].
Json sim(Json settings) { return {{"type", "SpringBoneSimulator3D"}, {"settings", std::move(settings)}}; }
// A single chain, so a refusal inside it is reported under "settings[0].".
Json sim1(Json extra = Json::object()) { return sim(Json::array({setting(std::move(extra))})); }

// The two escapes are the corner brackets around SPRING. The text ends the fix of a refused
// setting value, and for "springiness" it ends the detail instead.
const std::string kDocs = " (docs/combat.md\u300cSPRING\u300d)";

// The parts of a log line that differ between cases. The path and node are the same for all of
// them and are added where the lines are compared.
struct Line {
  std::string code, key, detail, fix;
};
// A setting value refused: the key's own expected form, pasted into the fix.
Line setting_value(const std::string& prefix, const std::string& name, const std::string& expected,
                   const std::string& got) {
  // The detail names the full key and the fix only the bare one. With prefix "settings[1].", name
  // "drag" and got "-1", the key is "settings[1].drag", the detail starts "'settings[1].drag' must
  // be" and ends "got -1", and the fix starts "write 'drag' as".
  return {"scene3d.settings.invalid", prefix + name, "'" + prefix + name + "' must be " + expected + ", got " + got,
          "write '" + name + "' as " + expected + kDocs};
}
// For keys of the node itself. Here the key is part of the code, so "radius" gives
// "scene3d.radius.invalid", whereas a setting's refusals share "scene3d.settings.invalid". The fix
// carries no pointer to the docs.
Line node_value(const std::string& key, const std::string& expected, const std::string& got) {
  return {"scene3d." + key + ".invalid", key, "'" + key + "' must be " + expected + ", got " + got,
          "write '" + key + "' as " + expected};
}

// A table of descriptors, each paired with the full line it must print. Keys that depend on
// another key are tried with that other key absent or set the wrong way, and the checks behind
// such a gate set it correctly first: the bad joint entries come with individual_config true,
// otherwise the refusal of joints as a whole would be printed in their place.
TEST_F(SpringKeys, EachRefusalIsOneExactLineAndNoNode) {
  const std::string p = "settings[0].";
  // Shared by two cases, because the same rule holds for a whole setting and for one entry of its
  // joints.
  const std::string axis_vector_rule_fix = "remove it, or set \"rotation_axis\": \"custom\"";
  // The first chain is valid and the second is not. The key must carry index 1, and one good chain
  // must not save the node.
  Json bad_second = sim(Json::array({setting(), setting({{"drag", -1}})}));
  Json no_root = sim1();
  no_root["settings"][0].erase("root_bone_name");
  // Refused values are quoted as JSON, so a string shows its quotes: "x" in lower case is reported
  // as "\"x\"". The capsule case writes only a radius: the height in its line, 0.5, is the
  // default, and 0.5 < 2 x 0.3 = 0.6 is refused. Where vocab_hint supplies part of the expected
  // text, a change to the vocabulary changes both sides together; the wording around it is fixed
  // here.
  const struct {
    Json d;
    Line want;
  } cases[] = {
      {{{"type", "SpringBoneSimulator3D"}},
       {"scene3d.settings.missing", "settings",
        "a SpringBoneSimulator3D needs 'settings' (one chain each, godot settings/<i>/...)",
        "add \"settings\": [{\"root_bone_name\": \"cloak_0\", \"end_bone_name\": \"cloak_5\"}]"}},
      {sim(Json::array()), node_value("settings", "a non-empty array of chains ({root_bone_name, end_bone_name, ...})",
                                      "[]")},
      {sim(Json::array({7})),
       {"scene3d.settings.invalid", "settings[0]", "'settings[0]' must be an object",
        "write {\"root_bone_name\": \"...\", \"end_bone_name\": \"...\"}"}},
      {bad_second, setting_value("settings[1].", "drag", "a number >= 0 (the fraction of the velocity lost per tick)",
                                 "-1")},
      {no_root,
       {"scene3d.settings.missing", p + "root_bone_name", "a SpringBoneSimulator3D setting needs 'root_bone_name'",
        "add \"root_bone_name\": \"<a bone of the parent mesh's skeleton>\""}},
      {sim1({{"end_bone_name", ""}}),
       setting_value(p, "end_bone_name", "a bone name of the parent mesh's skeleton", "\"\"")},
      {sim1({{"stiffnessForce", 2}}),
       {"scene3d.settings.invalid", p + "stiffnessForce",
        "'stiffnessForce' is not a key of a SpringBoneSimulator3D setting (" +
            game::vocab_hint("spring", "stiffnessForce") + ")",
        "remove it (per-joint values: individual_config + joints)"}},
      {sim1({{"springiness", 2}}),
       {"scene3d.settings.invalid", p + "springiness",
        "'springiness' is not a key of a SpringBoneSimulator3D setting" + kDocs,
        "remove it (per-joint values: individual_config + joints)"}},
      {sim1({{"collisions", {"Back"}}}),
       {"scene3d.settings.invalid", p + "collisions",
        "collisions (the allow list) does nothing while enable_all_child_collisions is true",
        "set \"enable_all_child_collisions\": false, or use exclude_collisions"}},
      {sim1({{"enable_all_child_collisions", false}, {"exclude_collisions", {"Back"}}}),
       {"scene3d.settings.invalid", p + "exclude_collisions",
        "exclude_collisions (the deny list) does nothing while enable_all_child_collisions is false",
        "list the collisions to use in \"collisions\" instead"}},
      {sim1({{"enable_all_child_collisions", false}, {"collisions", {"Back", ""}}}),
       setting_value(p, "collisions", "an array of NodePaths from the simulator (non-empty strings)",
                     "[\"Back\",\"\"]")},
      {sim1({{"joints", Json::array({Json::object()})}}),
       {"scene3d.settings.invalid", p + "joints",
        "joints does nothing unless individual_config is true (godot overwrites the joints with the setting's "
        "values)",
        "set \"individual_config\": true, or remove joints"}},
      {sim1({{"individual_config", true}, {"joints", Json::array({Json::object(), 3})}}),
       {"scene3d.settings.invalid", p + "joints[1]", "'settings[0].joints[1]' must be an object",
        "write {} or {\"stiffness\": 0.5, ...}"}},
      {sim1({{"individual_config", true}, {"joints", Json::array({{{"dragForce", 0.2}}})}}),
       {"scene3d.settings.invalid", p + "joints[0].dragForce",
        "'dragForce' is not a key of a joint (bone_name, radius, stiffness, drag, gravity, gravity_direction, "
        "rotation_axis, rotation_axis_vector); " +
            game::vocab_hint("spring", "dragForce"),
        "remove it"}},
      {sim1({{"individual_config", true}, {"joints", Json::array({{{"rotation_axis_vector", {0, 1, 0}}}})}}),
       {"scene3d.settings.invalid", p + "joints[0].rotation_axis_vector",
        "rotation_axis_vector does nothing unless rotation_axis is \"custom\"", axis_vector_rule_fix}},
      {sim1({{"rotation_axis", "custom"}, {"rotation_axis_vector", {0, 0, 0}}}),
       setting_value(p, "rotation_axis_vector", "[x, y, z], not zero (the bone's local axis)", "[0,0,0]")},
      {sim1({{"rotation_axis_vector", {0, 1, 0}}}),
       {"scene3d.settings.invalid", p + "rotation_axis_vector",
        "rotation_axis_vector does nothing unless rotation_axis is \"custom\"", axis_vector_rule_fix}},
      {sim1({{"rotation_axis", "x"}}),
       setting_value(p, "rotation_axis",
                     "\"X\" | \"Y\" | \"Z\" | \"all\" | \"custom\" (godot's: a hinge about the bone's local axis, "
                     "\"all\" = free, \"custom\" = rotation_axis_vector)",
                     "\"x\"")},
      {sim1({{"gravity", "down"}}),
       setting_value(p, "gravity", "a number (m/s along gravity_direction; a velocity, not an acceleration)",
                     "\"down\"")},
      {sim1({{"end_bone_length", 0.1}}),
       {"scene3d.settings.invalid", p + "end_bone_length",
        "end_bone_direction / end_bone_length do nothing unless extend_end_bone is true",
        "set \"extend_end_bone\": true, or remove them"}},
      {sim1({{"end_bone_direction", "+Y"}}),
       {"scene3d.settings.invalid", p + "end_bone_direction",
        "end_bone_direction / end_bone_length do nothing unless extend_end_bone is true",
        "set \"extend_end_bone\": true, or remove them"}},
      {sim1({{"extend_end_bone", true}}),
       {"scene3d.settings.invalid", p + "end_bone_length",
        "extend_end_bone is true but end_bone_length is 0.000000: the tail would not exist (godot makes no tail for a "
        "length of 0)",
        "set \"end_bone_length\" to the tail's length (e.g. the last bone's length)"}},
      {sim1({{"center_from", "node"}}),
       {"scene3d.settings.missing", p + "center_node", "center_from \"node\" needs 'center_node'",
        "add \"center_node\": \"<a NodePath from the simulator to a Node3D>\""}},
      {sim1({{"center_bone_name", "hips"}}),
       {"scene3d.settings.invalid", p + "center_bone_name",
        "'center_bone_name' does nothing unless center_from is \"bone\"", "remove it, or set center_from"}},
      {sim1({{"center_from", "bone"}, {"center_bone_name", 4}}),
       setting_value(p, "center_bone_name", "\"<a bone of the parent mesh's skeleton>\"", "4")},
      {{{"type", "SpringBoneSimulator3D"}, {"influence", 1.5}, {"settings", Json::array({setting()})}},
       node_value("influence", "a number in [0, 1] (godot's: 0 = the pose before the modifier, 1 = its result)",
                  "1.5")},
      {{{"type", "SpringBoneCollisionCapsule3D"}, {"radius", 0.3}},
       {"scene3d.height.invalid", "height",
        "a SpringBoneCollisionCapsule3D's height (0.500000) is less than 2 x radius (0.300000); godot would silently "
        "change one of them",
        "make height >= 2 * radius (height is end to end, the caps included)"}},
      {{{"type", "SpringBoneCollisionSphere3D"}, {"position_offset", {0, 1, 0}}},
       {"scene3d.position_offset.unused", "position_offset",
        "position_offset / rotation_offset move the collision from its BONE, and bone_name is not set",
        "set \"bone_name\", or place the collision with \"position\" / \"rotation\" instead"}},
      {{{"type", "SpringBoneCollisionPlane3D"}, {"rotation_offset", {0, 1, 0}}},
       {"scene3d.position_offset.unused", "rotation_offset",
        "position_offset / rotation_offset move the collision from its BONE, and bone_name is not set",
        "set \"bone_name\", or place the collision with \"position\" / \"rotation\" instead"}},
      {{{"type", "SpringBoneCollisionSphere3D"}, {"radius", -0.1}}, node_value("radius", "a number >= 0 (metres)", "-0.1")},
      {{{"type", "SpringBoneCollisionSphere3D"}, {"inside", 1}},
       node_value("inside", "true or false (true = keep the joints inside)", "1")},
  };
  // The descriptor is attached to any failure, since the cases have no names. The checks are
  // EXPECT, so one wrong case does not hide those after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d.dump());
    // Must come before the comparison below, because build() is what fills line_.
    EXPECT_EQ(build(c.d), nullptr);
    // Whole objects are compared, so a missing or additional field fails as well as a changed
    // word. The order of the fields does not matter.
    EXPECT_EQ(line_, (Json{{"code", c.want.code}, {"path", "scenes/s.json"}, {"node", "N"}, {"key", c.want.key},
                           {"detail", c.want.detail}, {"fix", c.want.fix}}));
  }
}

// Three parts: a minimal setting shows the defaults, a full one shows how written values are
// stored, and two short builds at the end check combinations that are allowed.
TEST_F(SpringKeys, AcceptedKeysLandInTheSettings) {
  auto node = build(sim1());
  // Points into the simulator that node owns, as does d below. Neither may be used once node is
  // assigned again for the second descriptor.
  auto* plain = dynamic_cast<game::SpringBoneSimulator3D*>(node.get());
  // When the build was refused, the message shows the loader's own reason.
  ASSERT_NE(plain, nullptr) << line_.dump();
  ASSERT_EQ(plain->settings.size(), 1u);
  const game::SpringBoneSetting& d = plain->settings[0];
  EXPECT_EQ(d.end_bone_name, "cloak_2");
  // The descriptor named just the two bones, so the values from here to the gravity direction are
  // defaults. Changing a default in the loader or the settings type shows up here.
  EXPECT_EQ(d.center_from, game::kSpringCenterWorld);
  EXPECT_EQ(d.end_bone_direction, game::kSpringTailFromParent);
  EXPECT_TRUE(d.enable_all_child_collisions);
  EXPECT_FLOAT_EQ(d.defaults.radius, 0.02f);
  EXPECT_FLOAT_EQ(d.defaults.drag, 0.4f);
  EXPECT_EQ(d.defaults.gravity_direction, (game::Vec3d{0, -1, 0}));

  // Each dependent key comes with the one that lets it in: the tail's length and direction with
  // extend_end_bone, center_node with center_from "node", joints with individual_config, and
  // collisions with enable_all_child_collisions false. Taking out one of these gates turns the
  // descriptor into one of the refusals tested above.
  node = build({{"type", "SpringBoneSimulator3D"},
                {"external_force", {1, 0, 0}},
                {"active", false},
                {"settings",
                 {setting({{"extend_end_bone", true},
                           {"end_bone_length", 0.2},
                           {"end_bone_direction", "-Z"},
                           {"drag", 1.5},
                           {"gravity", -2},
                           {"gravity_direction", {0, 0, 3}},
                           {"rotation_axis", "custom"},
                           {"rotation_axis_vector", {0, 2, 0}},
                           {"center_from", "node"},
                           {"center_node", "../.."},
                           {"individual_config", true},
                           {"joints", Json::array({Json::object(),
                                                   {{"bone_name", "cloak_1"}, {"stiffness", 0.5}, {"rotation_axis", "X"}},
                                                   {{"rotation_axis_vector", {0, 0, -4}}}})},
                           {"enable_all_child_collisions", false},
                           {"collisions", {"Back", "Floor"}}}),
                  setting()}}});
  auto* s = dynamic_cast<game::SpringBoneSimulator3D*>(node.get());
  ASSERT_NE(s, nullptr) << line_.dump();
  EXPECT_FALSE(s->active());
  EXPECT_EQ(s->external_force, (game::Vec3d{1, 0, 0}));
  // An ASSERT, because the lines below index both settings.
  ASSERT_EQ(s->settings.size(), 2u);
  const game::SpringBoneSetting& a = s->settings[0];
  EXPECT_TRUE(a.extend_end_bone);
  EXPECT_FLOAT_EQ(a.end_bone_length, 0.2f);
  // The direction is stored as a number, and "-Z" is 5.
  EXPECT_EQ(a.end_bone_direction, 5);
  EXPECT_FLOAT_EQ(a.defaults.drag, 1.5f);  // no upper limit
  EXPECT_FLOAT_EQ(a.defaults.gravity, -2.0f);
  // Direction vectors are scaled to length 1 on load: {0, 0, 3} becomes {0, 0, 1}, and the axis
  // {0, 2, 0} below becomes {0, 1, 0}. This is also why a zero axis is refused, as it has no
  // direction to keep.
  EXPECT_EQ(a.defaults.gravity_direction, (game::Vec3d{0, 0, 1}));
  EXPECT_EQ(a.defaults.rotation_axis, game::kSpringAxisCustom);
  EXPECT_EQ(a.defaults.rotation_axis_vector, (game::Vec3d{0, 1, 0}));
  EXPECT_EQ(a.center_from, game::kSpringCenterNode);
  EXPECT_EQ(a.center_node, "../..");
  ASSERT_EQ(a.joints.size(), 3u);
  // An empty entry overrides nothing, so its values stay unset instead of being filled with the
  // setting's.
  EXPECT_FALSE(a.joints[0].stiffness || a.joints[0].radius || a.joints[0].rotation_axis);
  EXPECT_EQ(a.joints[1].bone_name, "cloak_1");
  EXPECT_EQ(a.joints[1].stiffness, 0.5f);
  // "X" is stored as 0, so a written axis must be told apart from an unset one by more than its
  // value.
  EXPECT_EQ(a.joints[1].rotation_axis, uint8_t{0});
  // This entry wrote no drag, and the setting's 1.5 is not copied into it.
  EXPECT_FALSE(a.joints[1].drag.has_value());
  // The entry's own axis is unset: the setting's "custom" lets its vector in.
  EXPECT_EQ(a.joints[2].rotation_axis_vector, (game::Vec3d{0, 0, -1}));
  EXPECT_EQ(a.collisions, (std::vector<std::string>{"Back", "Floor"}));
  // The second chain keeps its place and its own values, untouched by the long one before it.
  EXPECT_EQ(s->settings[1].root_bone_name, "cloak_0");

  // joints [{}] with individual_config is accepted (the count waits for the skeleton).
  EXPECT_NE(build(sim1({{"individual_config", true}, {"joints", Json::array({Json::object()})}})), nullptr);
  // No child named "Back" exists in this build, yet the list is accepted: the key check looks at
  // the form of the paths, not at what they lead to.
  EXPECT_NE(build(sim1({{"enable_all_child_collisions", false}, {"collisions", {"Back"}}})), nullptr);
}

// The capsule sets bone_name, without which its two offsets would be refused. Its height of 0.2 is
// exactly 2 x 0.1, the smallest that radius allows, so the limit itself is shown to be accepted.
TEST_F(SpringKeys, ColliderKeysLandInTheNodes) {
  auto node = build({{"type", "SpringBoneCollisionCapsule3D"},
                     {"bone_name", "spine"},
                     {"position_offset", {0, 0.1, -0.2}},
                     {"rotation_offset", {0, 90, 0}},
                     {"radius", 0.1},
                     {"height", 0.2},
                     {"inside", true}});
  auto* cap = dynamic_cast<game::SpringBoneCollisionCapsule3D*>(node.get());
  ASSERT_NE(cap, nullptr) << line_.dump();
  EXPECT_EQ(cap->bone_name, "spine");
  EXPECT_EQ(cap->position_offset, (game::Vec3d{0, 0.1, -0.2}));
  EXPECT_FLOAT_EQ(cap->height, 0.2f);
  EXPECT_TRUE(cap->inside);
  // A quarter turn about the bone's Y: its X goes to -Z.
  const game::Vec3d x = cap->rotation_offset.xform(game::Vec3d{1, 0, 0});
  // The rotation is written in degrees and stored as a basis, so it is checked by what it does to
  // vectors: 90 about Y takes (1, 0, 0) to (cos 90, 0, -sin 90) = (0, 0, -1), and the Y axis stays
  // where it is.
  EXPECT_NEAR(x.x, 0.0, 1e-6);
  EXPECT_NEAR(x.z, -1.0, 1e-6);
  EXPECT_NEAR(cap->rotation_offset.xform(game::Vec3d{0, 1, 0}).y, 1.0, 1e-12);

  // Replaces the capsule, so cap is dangling from here on. With no bone_name, the plane is placed
  // by the ordinary "position" key.
  node = build({{"type", "SpringBoneCollisionPlane3D"}, {"position", {0, 0.5, 0}}});
  ASSERT_NE(dynamic_cast<game::SpringBoneCollisionPlane3D*>(node.get()), nullptr) << line_.dump();
  EXPECT_TRUE(game::is_spring_bone_type("SpringBoneCollisionSphere3D"));
  // The name shared by the three shapes is not a type a scene can ask for: it is not recognised,
  // and creating it gives null.
  EXPECT_FALSE(game::is_spring_bone_type("SpringBoneCollision3D"));
  EXPECT_EQ(game::create_spring_bone_node("SpringBoneCollision3D", "x"), nullptr);
  EXPECT_TRUE(game::is_node3d_type("SpringBoneCollisionPlane3D"));
}

// hips > spine > cloak_0 > cloak_1 > cloak_2 down the back.
std::vector<uint8_t> cloaked_glb() {
  GltfWriter w;
  // Nodes are added from the tip up, because a parent's "children" needs the index its child was
  // given.
  const int c2 = w.add_node({{"name", "cloak_2"}, {"translation", {0, -0.3, 0}}});
  const int c1 = w.add_node({{"name", "cloak_1"}, {"translation", {0, -0.3, 0}}, {"children", {c2}}});
  const int c0 = w.add_node({{"name", "cloak_0"}, {"translation", {0, 0.2, -0.1}}, {"children", {c1}}});
  const int spine = w.add_node({{"name", "spine"}, {"translation", {0, 0.3, 0}}, {"children", {c0}}});
  const int hips = w.add_node({{"name", "hips"}, {"translation", {0, 1, 0}}, {"children", {spine}}});
  w.add_root(hips);
  // One identity matrix of 16 floats per joint, 5 x 16 = 80 in all. The count has to follow the
  // skin's joint list below.
  std::vector<float> binds;
  for (int i = 0; i < 5; ++i) binds.insert(binds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // The order of this list sets the bone indices the resolving test expects: hips 0, spine 1,
  // cloak_0 2, cloak_1 3, cloak_2 4. Reordering it breaks those numbers.
  w.doc()["skins"] =
      Json::array({{{"joints", {hips, spine, c0, c1, c2}}, {"inverseBindMatrices", w.add_floats(binds, "MAT4")}}});
  Json prim = w.triangles({0, 1, 0, 1, 0, 0, 0, 0, 1}, testkit::kUp);
  // Four joint slots for each of the three vertices. Only the first slot has weight, so the
  // vertices follow bones 2, 3 and 4 entirely.
  const std::vector<uint8_t> joints = {2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  prim["attributes"]["JOINTS_0"] = w.add_accessor(w.add_view(joints.data(), joints.size()), 5121, 3, "VEC4");
  prim["attributes"]["WEIGHTS_0"] = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
  // The skinned mesh is a root of its own beside hips, and is tied to the bones through skin 0
  // alone.
  w.add_root(w.add_node({{"name", "body"}, {"skin", 0}, {"mesh", w.add_mesh({prim})}}));
  return w.glb();
}

// Goes through a whole scene load instead of build(), since bone names and collider paths can be
// resolved only once the parent mesh and the children exist. One chain is good and the other
// cannot be walked, to show that they are handled separately.
TEST_F(SpringKeys, ACharactersCloakLoadsAndResolves) {
  const std::vector<uint8_t> glb = cloaked_glb();
  // Built from an iterator range, so zero bytes inside the binary file are kept.
  write("chars/hero.glb", std::string(glb.begin(), glb.end()));
  write("scenes/main.json", R"j({"nodes": [
    {"type": "MeshInstance3D", "name": "Hero", "mesh": "chars/hero.glb", "children": [
      {"type": "SpringBoneSimulator3D", "name": "Cloak", "settings": [
        {"root_bone_name": "cloak_0", "end_bone_name": "cloak_2", "enable_all_child_collisions": false,
         "collisions": ["Back"]},
        {"root_bone_name": "cloak_1", "end_bone_name": "hips"}
      ], "children": [
        {"type": "SpringBoneCollisionCapsule3D", "name": "Back", "bone_name": "spine", "radius": 0.1,
         "height": 0.4, "position_offset": [0, 0, -0.05]}
      ]}
    ]}
  ]})j");
  // The load succeeds despite the second chain: a chain that does not fit the skeleton is logged,
  // and the node stays.
  EXPECT_TRUE(loader_.load_scene("scenes/main.json", tree_));
  auto* cloak = dynamic_cast<game::SpringBoneSimulator3D*>(tree_.root()->get_node("Hero/Cloak"));
  auto* back = dynamic_cast<game::SpringBoneCollisionCapsule3D*>(tree_.root()->get_node("Hero/Cloak/Back"));
  ASSERT_TRUE(cloak && back);
  // "spine" is the second joint of the skin, hence 1.
  EXPECT_EQ(back->bone_index, 1);
  ASSERT_TRUE(cloak->settings[0].resolved);
  // Both ends are included, listed from the root bone down: cloak_0, cloak_1, cloak_2.
  EXPECT_EQ(cloak->settings[0].chain, (std::vector<int32_t>{2, 3, 4}));
  // The path "Back" is taken from the simulator and kept as the id of the node it finds.
  EXPECT_EQ(cloak->settings[0].include_ids, (std::vector<uint64_t>{back->node_id()}));
  // hips is an ancestor of cloak_1, so no way down from the root bone reaches the end bone.
  EXPECT_FALSE(cloak->settings[1].resolved);
  const std::vector<Json> invalid = lines_with_code(log_, "spring.chain.invalid");
  // Exactly one line, so the good chain reported nothing. Its key blames the end bone of setting
  // 1.
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0]["node"], "/Hero/Cloak");
  EXPECT_EQ(invalid[0]["key"], "settings[1].end_bone_name");
}

}  // namespace
}  // namespace loader_test

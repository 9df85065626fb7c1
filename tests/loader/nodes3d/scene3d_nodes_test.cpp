// 3D descriptors as the loader builds them: what a failed node takes with
// it, the common keys and the camera keys as stored, the current camera, the
// stand-ins for classes not built yet, the scene's 3D checks, and the
// material files the readers reach through the loader.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_nodes/audio_player.h"
#include "loader/scene_loader_state.h"
#include "../loader_test_support.h"
#include "scene3d/skeleton/spring_bone_collision_3d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene3d/lighting/light_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene3d/boards/raycast_hitbox_3d.h"
#include "scene3d/boards/trail_3d.h"
#include "scene3d/navigation/navigation_agent_3d.h"
#include "scene3d/navigation/navigation_region_3d.h"
#include "scene3d/skeleton/align_up_modifier_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

namespace {

using nlohmann::json;

// The tests hand whole scenes as text to load() and then look at three things: the returned flag,
// the nodes found through named(), and the captured log. A false result does not mean an empty
// tree, since nodes that were built stay beside the ones that failed.
class Scene3DNodes : public loader_test::LoaderTest {
 protected:
  // Rewrites the same scene file on every call, so a test that loads twice replaces the file but
  // not, by that alone, the nodes already in the tree.
  bool load(const std::string& text) {
    write("scenes/main.json", text);
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // The cast also accepts derived classes: asking for a Node3D finds a SpringBoneCollisionSphere3D
  // too. To prove the exact family, ask for the concrete class; null means not found or of another
  // class.
  template <class T>
  T* named(const std::string& path) {
    return dynamic_cast<T*>(tree_.root()->get_node(path));
  }
};

// The default tolerance leaves room for values that went through single precision. The checks are
// EXPECTs, so a wrong x does not hide a wrong y or z.
void expect_vec(const game::Vec3d& v, double x, double y, double z, double tolerance = 1e-6) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

TEST_F(Scene3DNodes, FailedNodeGoesWithItsChildrenAndTheRestLoads) {
  testkit::LogCapture log;
  // False because two nodes are refused: Broken writes its position as a string, and Faded has a
  // canvas key. Everything else in the scene is still built.
  EXPECT_FALSE(load(R"({"nodes":[
    {"type":"Camera3D","name":"Cam","current":true},
    {"type":"Node3D","name":"Parent","children":[
      {"type":"Node3D","name":"Broken","position":"1, 2, 3","children":[{"type":"Node3D","name":"Orphan"}]},
      {"type":"Node3D","name":"Sibling","position":[4,5,6]}
    ]},
    {"type":"Node3D","name":"Faded","opacity":0.5},
    {"type":"Node2D","name":"Flat"}
  ]})"));
  // Orphan is valid by itself but sits under Broken, so it has no parent to be attached to and
  // goes with it.
  EXPECT_EQ(named<game::Node3D>("Parent/Broken"), nullptr);
  EXPECT_EQ(named<game::Node3D>("Faded"), nullptr);
  ASSERT_NE(named<game::Node3D>("Parent/Sibling"), nullptr);
  expect_vec(named<game::Node3D>("Parent/Sibling")->get_position(), 4, 5, 6);
  // A 2D node may share the scene with 3D ones; the failures next to it do not affect it.
  EXPECT_NE(tree_.root()->get_node("Flat"), nullptr);
  // One line for Broken and none for its child: the loss of Orphan adds no position line of its
  // own.
  EXPECT_EQ(loader_test::lines_with_code(log, "scene3d.position.invalid").size(), 1u);
  EXPECT_EQ(loader_test::lines_with_code(log, "scene3d.opacity.unsupported").size(), 1u);
  // Not a refusal of the scene: the built nodes stay.
  EXPECT_FALSE(log.contains("rejected by draw-order"));
}

TEST_F(Scene3DNodes, CommonKeysAsStored) {
  // Turned gives its position as an object with the keys in the order z, x, y. The values are
  // taken by name, so the result is (1, 2, 3) and not (3, 1, 2).
  EXPECT_TRUE(load(R"({"nodes":[
    {"type":"Camera3D","name":"Cam","current":true},
    {"type":"Node3D","name":"Plain"},
    {"type":"Node3D","name":"Turned","rotation":[0,90,0],"position":{"z":3,"x":1,"y":2},"scale":[1,2,3],
     "visible":false}
  ]})"));
  // Plain sets none of the common keys, so it shows the defaults: visible, at the origin, unit
  // scale.
  auto* plain = named<game::Node3D>("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->visible());
  expect_vec(plain->get_position(), 0, 0, 0);
  expect_vec(plain->get_scale(), 1, 1, 1);
  auto* turned = named<game::Node3D>("Turned");
  ASSERT_NE(turned, nullptr);
  EXPECT_FALSE(turned->visible());
  expect_vec(turned->get_position(), 1, 2, 3);
  expect_vec(turned->get_scale(), 1, 2, 3);
  // Degrees convert through pi / 180 as a 32-bit float, both ways.
  expect_vec(turned->get_rotation_degrees(), 0, 90, 0, 1e-4);
  // -Z turned 90 degrees about Y points along -X.
  expect_vec(turned->get_forward(), -1, 0, 0);
}

// The scene places fov, near and far at extreme values that must still be accepted, and marks two
// cameras as current so that the choice between them can be seen.
TEST_F(Scene3DNodes, CameraKeysAndTheLastCurrentCamera) {
  testkit::LogCapture log;
  EXPECT_TRUE(load(R"({"nodes":[
    {"type":"Node3D","name":"Player","position":[1,0,0]},
    {"type":"Camera3D","name":"First","fov":1,"near":0.00001,"current":true},
    {"type":"Camera3D","name":"Wide","fov":179,"far":10000000},
    {"type":"Camera3D","name":"Ortho","projection":"orthographic","size":20,"current":false},
    {"type":"Camera3D","name":"Chaser","current":true,
     "follow":{"target":"../Player","offset":{"x":0,"y":6,"z":9},"smoothing_speed":5,"look_at":true}}
  ]})"));
  auto* first = named<game::Camera3D>("First");
  auto* wide = named<game::Camera3D>("Wide");
  auto* ortho = named<game::Camera3D>("Ortho");
  auto* chaser = named<game::Camera3D>("Chaser");
  // Stops the test here if one camera is absent, because all four pointers are dereferenced below.
  ASSERT_TRUE(first && wide && ortho && chaser);
  // Exact comparison works since the camera holds floats and the literal is rounded to float in
  // the same way.
  EXPECT_EQ(first->fov, 1.0f);
  EXPECT_EQ(first->near_plane, 0.00001f);
  EXPECT_EQ(first->projection, game::Camera3D::kPerspective);
  // A camera without a follow block keeps an empty path, which is how it differs from one that
  // follows a target.
  EXPECT_TRUE(first->follow_path.empty());
  EXPECT_EQ(wide->fov, 179.0f);
  EXPECT_EQ(wide->far_plane, 10000000.0f);
  EXPECT_EQ(ortho->projection, game::Camera3D::kOrthographic);
  EXPECT_EQ(ortho->size, 20.0f);
  // The path is held as written, relative to the camera itself: from /Chaser, ".." is the root and
  // Player is its child.
  EXPECT_EQ(chaser->follow_path, "../Player");
  expect_vec(chaser->follow_offset, 0, 6, 9);
  EXPECT_EQ(chaser->follow_smoothing, 5.0f);
  EXPECT_TRUE(chaser->follow_look_at);
  // First and Chaser both ask to be current, and the later one in the file wins. The "current":
  // false on Ortho between them takes nothing away.
  EXPECT_EQ(tree_.current_camera_3d(), chaser);
  EXPECT_FALSE(log.contains("scene3d.camera.none_current"));
}

TEST_F(Scene3DNodes, FollowBlockIsTakenWholeOrNotAtAll) {
  testkit::LogCapture log;
  // A bad look_at after a good target and offset: the camera is dropped, so
  // nothing half-set survives; the other camera still loads.
  EXPECT_FALSE(load(R"({"nodes":[
    {"type":"Node3D","name":"Player"},
    {"type":"Camera3D","name":"Bad","follow":{"target":"../Player","offset":[1,2,3],"look_at":"yes"}},
    {"type":"Camera3D","name":"Good","current":true,"follow":{"target":"../Player"}}
  ]})"));
  EXPECT_EQ(named<game::Camera3D>("Bad"), nullptr);
  auto* good = named<game::Camera3D>("Good");
  ASSERT_NE(good, nullptr);
  // Good names just a target, so the other parts of the block show their defaults: no offset, zero
  // smoothing, no look_at.
  expect_vec(good->follow_offset, 0, 0, 0);
  EXPECT_EQ(good->follow_smoothing, 0.0f);
  EXPECT_FALSE(good->follow_look_at);
  const auto lines = loader_test::lines_with_code(log, "scene3d.follow.invalid");
  ASSERT_EQ(lines.size(), 1u);
  // The key field gives the dotted path from the node's descriptor down to the bad entry, while
  // the detail quotes the inner name alone.
  EXPECT_EQ(lines[0]["key"], "follow.look_at");
  EXPECT_EQ(lines[0]["detail"], "`look_at` must be true or false");
}

// Each scope has its own capture and the tree is cleared before the next one. Without the
// clearing, the current camera of the first scene could still be there and keep the second from
// reporting that it has none.
TEST_F(Scene3DNodes, SceneChecksOfA3DScene) {
  {
    testkit::LogCapture log;
    // The follow block is well formed, so the camera's keys read without complaint; it is the path
    // that leads to no node, and this too makes the load fail.
    EXPECT_FALSE(load(R"({"nodes":[
      {"type":"Camera3D","name":"Cam","current":true,"follow":{"target":"../Nobody"}}
    ]})"));
    EXPECT_EQ(loader_test::lines_with_code(log, "scene3d.camera.follow.target.invalid").size(), 1u);
    tree_.clear_scene_nodes();
  }
  {
    testkit::LogCapture log;
    // A 3D scene without a current camera is reported but not refused, so the load still returns
    // true.
    EXPECT_TRUE(load(R"({"nodes":[{"type":"Node3D","name":"Lonely"}]})"));
    const auto lines = loader_test::lines_with_code(log, "scene3d.camera.none_current");
    ASSERT_EQ(lines.size(), 1u);
    // The finding is about the scene as a whole, so the line carries the scene file.
    EXPECT_EQ(lines[0]["file"], "scenes/main.json");
    tree_.clear_scene_nodes();
  }
  {
    testkit::LogCapture log;
    // With nothing but a 2D node in the scene no 3D camera is called for, so the report must stay
    // away.
    EXPECT_TRUE(load(R"({"nodes":[{"type":"Node2D","name":"Flat"}]})"));
    EXPECT_FALSE(log.contains("scene3d.camera.none_current"));
  }
}

TEST_F(Scene3DNodes, AudioPlayer3DTakesItsKeys) {
  testkit::LogCapture log;
  EXPECT_TRUE(load(R"({"nodes":[
    {"type":"Camera3D","name":"Cam","current":true},
    {"type":"AudioPlayer3D","name":"Speaker","position":[1,2,3],"bus":"Sfx","volume":0.5,"loop":true,
     "max_distance":40}
  ]})"));
  auto* speaker = named<game::AudioPlayer3D>("Speaker");
  ASSERT_NE(speaker, nullptr);
  // The common 3D keys and the audio keys stand side by side in one descriptor and both sets must
  // reach the same node.
  expect_vec(speaker->get_position(), 1, 2, 3);
  EXPECT_EQ(speaker->get_bus(), "Sfx");
  EXPECT_EQ(speaker->get_volume(), 0.5f);
  EXPECT_TRUE(speaker->get_loop());
  EXPECT_EQ(speaker->max_distance, 40.0f);
  EXPECT_FALSE(log.contains("not built in yet"));
}

TEST_F(Scene3DNodes, EveryListedClassIsBuiltAndRefusesCanvasKeys) {
  testkit::LogCapture log;
  EXPECT_TRUE(load(R"({"nodes":[
    {"type":"Camera3D","name":"Cam","current":true},
    {"type":"SpringBoneCollisionSphere3D","name":"Spot","position":[1,2,3],"children":[{"type":"Node3D","name":"Kid"}]},
    {"type":"SpringBoneCollisionSphere3D","name":"Other"},
    {"type":"NavigationAgent3D","name":"Agent"},
    {"type":"OmniLight3D","name":"Lamp"}
  ]})"));
  auto* spot = named<game::Node3D>("Spot");
  ASSERT_NE(spot, nullptr);
  expect_vec(spot->get_position(), 1, 2, 3);
  // The child is attached under the node that was built for Spot, so the listed class can act as a
  // parent like a plain Node3D.
  EXPECT_NE(named<game::Node3D>("Spot/Kid"), nullptr);
  EXPECT_NE(named<game::Node3D>("Other"), nullptr);
  // Every listed class is built now: none stands in.
  EXPECT_NE(named<game::SpringBoneCollisionSphere3D>("Spot"), nullptr);
  // The searched text includes the class name in quotes, so a hit would belong to this class and
  // not to another one in the same scene.
  EXPECT_EQ(log.count("3D node type 'SpringBoneCollisionSphere3D'"), 0);
  EXPECT_NE(named<game::OmniLight3D>("Lamp"), nullptr);
  EXPECT_EQ(log.count("3D node type 'OmniLight3D'"), 0);
  EXPECT_NE(named<game::NavigationAgent3D>("Agent"), nullptr);
  EXPECT_EQ(log.count("3D node type 'NavigationAgent3D'"), 0);
  // A 3D node still refuses the canvas keys.
  testkit::LogCapture second;
  // z_index is refused even though the same type loaded without complaint a moment ago: the key,
  // not the class, makes this load fail.
  EXPECT_FALSE(load(R"({"nodes":[{"type":"SpringBoneCollisionSphere3D","name":"Spot","z_index":1}]})"));
  const auto lines = loader_test::lines_with_code(second, "scene3d.z_index.unsupported");
  ASSERT_EQ(lines.size(), 1u);
  // The detail names the concrete class of the descriptor, not a general word for 3D nodes.
  EXPECT_EQ(lines[0]["detail"], "'z_index' is a 2D canvas property; SpringBoneCollisionSphere3D draws in the 3D pass");
}

// The families decide which names they build: a scene node of each family's
// type is recognised as 3D and built as that family's class.
TEST_F(Scene3DNodes, EachFamilyTypeIsBuiltAsItsClass) {
  // One row per type, with the least the reader needs and a test for the class. A new family can
  // be covered by adding a row.
  struct Case {
    const char* type;
    // Spliced straight behind the name, so a non-empty value has to begin with its own comma; an
    // empty one leaves the JSON valid.
    const char* keys;  // what the family's reader needs to build the node
    // The rows use lambdas without captures, which convert to this plain function pointer.
    bool (*is)(game::Node*);
  };
  const Case cases[] = {
      {"NavigationRegion3D", "", [](game::Node* n) { return dynamic_cast<game::NavigationRegion3D*>(n) != nullptr; }},
      {"RaycastHitbox3D", R"(,"points":[[0,0,0]])",
       [](game::Node* n) { return dynamic_cast<game::RaycastHitbox3D*>(n) != nullptr; }},
      {"Trail3D", R"(,"attachment0":"../Base","attachment1":"../Tip")",
       [](game::Node* n) { return dynamic_cast<game::Trail3D*>(n) != nullptr; }},
      {"AlignUpModifier3D", R"(,"bone_name":"a")",
       [](game::Node* n) { return dynamic_cast<game::AlignUpModifier3D*>(n) != nullptr; }},
      {"SpringBoneSimulator3D", R"(,"settings":[{"root_bone_name":"a","end_bone_name":"b"}])",
       [](game::Node* n) { return dynamic_cast<game::SpringBoneSimulator3D*>(n) != nullptr; }},
      {"SpotLight3D", "", [](game::Node* n) { return dynamic_cast<game::SpotLight3D*>(n) != nullptr; }},
      {"StaticBody3D", "", [](game::Node* n) { return dynamic_cast<game::StaticBody3D*>(n) != nullptr; }},
  };
  for (const Case& c : cases) {
    testkit::LogCapture log;
    // The type doubles as the node name, for instance
    // {"type":"StaticBody3D","name":"StaticBody3D"}. The result of load() is left unchecked,
    // because the attachment paths in the Trail3D row name nodes this scene does not have and
    // building is all that matters here.
    load(std::string(R"({"nodes":[{"type":")") + c.type + R"(","name":")" + c.type + "\"" + c.keys + "}]}");
    EXPECT_EQ(loader_test::lines_with_code(log, "scene.node_type.unknown").size(), 0u) << c.type;
    game::Node* node = tree_.root() ? tree_.root()->get_node(c.type) : nullptr;
    // The null check must come first, as the class test would otherwise get no node. On failure
    // all captured messages are printed with the type.
    EXPECT_TRUE(node != nullptr && c.is(node)) << c.type << ": " << testing::PrintToString(log.messages());
  }
}

TEST_F(Scene3DNodes, MaterialFilesStayInsideTheProject) {
  write("materials/stone.material3d.json", R"({"albedo_color":[1,0,0,1]})");
  const game::MaterialReadCallback read = loader_.material_file_reader();
  std::string normalized, text, error;
  // "." is dropped and "sub/.." cancels out, leaving materials/stone.material3d.json. The test
  // writes no sub directory, so the result comes from the text of the path.
  EXPECT_TRUE(read("materials/./sub/../stone.material3d.json", normalized, text, error));
  EXPECT_EQ(normalized, "materials/stone.material3d.json");
  EXPECT_EQ(text, R"({"albedo_color":[1,0,0,1]})");
  const std::string resolved = game::resolve_project_path(normalized);
  // The map is keyed by the resolved path, so the relative name has to go through
  // resolve_project_path() before the lookup.
  EXPECT_EQ(loader_.state().file_stamps.count(resolved), 1u);  // watched for hot reload

  struct Case {
    const char* path;
    const char* error;
  };
  // The first five rows fail on the path alone: climbing out directly, climbing out after going in
  // (one step down, two up), two absolute forms and the empty path. The last one lies inside the
  // project but was not written, so it gets the other message.
  const Case refused[] = {
      {"../outside.material3d.json", "is not a path inside the project"},
      {"materials/../../outside.json", "is not a path inside the project"},
      {"/etc/passwd", "is not a path inside the project"},
      {"C:/x.json", "is not a path inside the project"},
      {"", "is not a path inside the project"},
      {"materials/none.material3d.json", "could not be read"},
  };
  for (const Case& c : refused) {
    // The string is shared by all rows; a message left from the row before could otherwise pass
    // for this one's.
    error.clear();
    EXPECT_FALSE(read(c.path, normalized, text, error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    // text still holds the stone material from the accepted read when the first row runs, so its
    // being empty afterwards shows that the reader clears it on refusal.
    EXPECT_TRUE(text.empty()) << c.path;
  }
}

}  // namespace

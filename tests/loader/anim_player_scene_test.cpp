// Animation nodes from scene files: a skinned glTF character whose player
// autoplays a clip that reaches the skinned draw, a sword on its hand bone,
// and the refusals of the player and attachment keys (one line, no node).
#include <cmath>
#include <string>
#include <vector>

#include "anim3d/anim_node_keys.h"
#include "anim3d/animation_player_3d.h"
#include "anim3d/bone_attachment_3d.h"
#include "loader/nodes3d/node_keys_3d.h"
#include "loader_test_support.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

// Builds a small skinned glTF character in memory, loads scenes and single node descriptors that
// use it, and checks the nodes that come out or the line printed on refusal. hero_glb supplies the
// bones and clips, and the fixture writes them to a file before each test. Scene tests load
// through the loader, update the tree and then look at the mixer or at the joint matrices that
// PaletteRenderer copies. Descriptor tests go through build, which returns the node and leaves the
// refusal in line_.
std::vector<float> translation_matrix(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Adds one animated property to the clip with the given index. Each call makes its own sampler
// with the times as input and the values as output, so values must hold one full element per time:
// two times with VEC4 need eight floats.
void add_channel(GltfWriter& w, int animation, int node, const char* path, const std::vector<float>& times,
                 const std::vector<float>& values, const char* type) {
  // The list is filled with empty clips until the index exists, so a clip need not be created
  // before its first channel. The first use starts from a null value, whose size is 0 and which
  // turns into an array on push_back.
  Json& list = w.doc()["animations"];
  while (static_cast<int>(list.size()) <= animation) list.push_back({{"samplers", Json::array()}, {"channels", Json::array()}});
  Json& a = list[static_cast<size_t>(animation)];
  const int input = w.add_floats(times, "SCALAR");
  const int output = w.add_floats(values, type);
  a["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
  // The index of the sampler just added, so the sampler has to be pushed before its channel.
  a["channels"].push_back({{"sampler", a["samplers"].size() - 1}, {"target", {{"node", node}, {"path", path}}}});
}

// hips > spine > hand, 1 m apart; "walk" bends the spine over one second,
// "wave" lifts the hand.
std::vector<uint8_t> hero_glb() {
  GltfWriter w;
  // Children are added before their parents, because a parent lists its children by the index that
  // add_node returns.
  const int hand = w.add_node({{"name", "hand"}, {"translation", {0, 1, 0}}});
  const int spine = w.add_node({{"name", "spine"}, {"translation", {0, 1, 0}}, {"children", {hand}}});
  const int hips = w.add_node({{"name", "hips"}, {"translation", {0, 1, 0}}, {"children", {spine}}});
  w.add_root(hips);
  std::vector<float> binds;
  // Each bone sits 1 m above its parent, so hips, spine and hand rest at heights 1, 2 and 3, and
  // the inverse bind matrices move them back down. Their order has to match the joints list of the
  // skin.
  for (float y : {-1.0f, -2.0f, -3.0f}) {
    // glTF stores matrices column by column, so the translation is in elements 12 to 14 and not in
    // every fourth one.
    const std::vector<float> m = translation_matrix(0, y, 0);
    binds.insert(binds.end(), m.begin(), m.end());
  }
  w.doc()["skins"] = Json::array({{{"joints", {hips, spine, hand}}, {"inverseBindMatrices", w.add_floats(binds, "MAT4")}}});
  Json prim = w.triangles({0, 1, 0, 1, 2, 0, 0, 3, 0}, testkit::kUp);
  // Four joint indices per vertex. With the weights below, each vertex follows one bone fully: the
  // first hips, the second spine, the third hand.
  const std::vector<uint8_t> joints = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  const int jv = w.add_view(joints.data(), joints.size());
  prim["attributes"]["JOINTS_0"] = w.add_accessor(jv, 5121, 3, "VEC4");
  prim["attributes"]["WEIGHTS_0"] = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
  w.add_root(w.add_node({{"name", "body"}, {"skin", 0}, {"mesh", w.add_mesh({prim})}}));
  const float s = 0.70710678f;
  // The quaternion (0, 0, s, s) is a quarter turn around z. It swings the hand from straight above
  // the spine out along x, which is why the sword test can watch x alone.
  add_channel(w, 0, spine, "rotation", {0, 1}, {0, 0, 0, 1, 0, 0, s, s}, "VEC4");
  // Raises the hand from 1 to 2 above the spine in half a second.
  add_channel(w, 1, hand, "translation", {0, 0.5f}, {0, 1, 0, 0, 2, 0}, "VEC3");
  // The order of the clips matters to the tests: walk is clip 0 and wave is clip 1.
  w.doc()["animations"][0]["name"] = "walk";
  w.doc()["animations"][1]["name"] = "wave";
  return w.glb();
}

// Keeps a copy of each skinned draw's palette: the pointer it passes is
// only good while the frame is drawn.
struct PaletteRenderer : testkit::RecordingRenderer {
  std::vector<std::vector<float>> palettes;
  void draw_skinned_mesh_3d(const game::Transform3D& world, uint32_t mesh, const game::DrawParams3D& params,
                            const game::UvTransform3D& uv, const game::JointPalette3D& joints, uint64_t key) override {
    // Each joint takes 12 floats, so the three bones give 36. The call is then passed on, so the
    // base class still records the draw.
    palettes.emplace_back(joints.matrices, joints.matrices + 12 * joints.joint_count);
    testkit::RecordingRenderer::draw_skinned_mesh_3d(world, mesh, params, uv, joints, key);
  }
};

class AnimSceneTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    const std::vector<uint8_t> glb = hero_glb();
    // Built from a pair of iterators, so zero bytes inside the binary file do not cut the string
    // short.
    write("chars/hero.glb", std::string(glb.begin(), glb.end()));
  }
  // The node built from `descriptor`, or null with the printed line in `line_`.
  std::unique_ptr<game::Node3D> build(const Json& descriptor) {
    // Drops the output of earlier calls, so line_ can only come from this build.
    log_.clear();
    game::Node3DBuildResult result;
    // A descriptor without a type is built as an AnimationPlayer3D, so only the attachment cases
    // have to name theirs.
    loader_.build_node_3d(result, descriptor, "/Hero/N", "N", descriptor.value("type", "AnimationPlayer3D"),
                          "scenes/s.json");
    // Starts from an empty object, so a build that prints nothing does not show the refusal of the
    // one before. If several lines carry a code, the last one stays.
    line_ = Json::object();
    for (const Json& j : captured_lines(log_)) {
      if (j.is_object() && j.contains("code")) line_ = j;
    }
    return std::move(result.node);
  }
  testkit::LogCapture log_;
  Json line_;
};

TEST_F(AnimSceneTest, AnAutoplayedClipFromTheSceneReachesTheSkinnedDrawAndTheSwordFollowsTheHand) {
  // The player names no target, so it falls back to its parent, the Hero mesh. Only hero.wave has
  // settings here, while hero.walk is started by autoplay.
  write("scenes/main.json", R"j({"nodes": [
    {"type": "Camera3D", "name": "Cam", "position": [0, 1.5, 6], "current": true},
    {"type": "MeshInstance3D", "name": "Hero", "mesh": "chars/hero.glb", "children": [
      {"type": "AnimationPlayer3D", "name": "Anim", "autoplay": "hero.walk",
       "clips": {"hero.wave": {"loop": false, "clamp_when_finished": true, "priority": "Action"}}},
      {"type": "BoneAttachment3D", "name": "Sword", "bone_name": "hand"}
    ]}
  ]})j");
  ASSERT_TRUE(loader_.load_scene("scenes/main.json", tree_));
  EXPECT_TRUE(lines_with_code(log_, "anim.target.not_skinned").empty());
  auto* hero = dynamic_cast<game::MeshInstance3D*>(tree_.root()->get_node("Hero"));
  auto* player = dynamic_cast<game::AnimationPlayer3D*>(tree_.root()->get_node("Hero/Anim"));
  auto* sword = dynamic_cast<game::BoneAttachment3D*>(tree_.root()->get_node("Hero/Sword"));
  ASSERT_TRUE(hero && player && sword);
  ASSERT_NE(hero->skeleton(), nullptr);
  // Shows that the default target was resolved to the parent during the load, before any update.
  EXPECT_EQ(player->target_id, hero->node_id());
  EXPECT_EQ(player->target_asset_id, "hero");
  // Clip 1 is wave, set to Action. Counting from 0 in Core, Idle, Movement, Action gives 3.
  EXPECT_EQ(player->mixer.clip_settings_at(1).priority, 3);
  // The bone name is turned into its place in the skin's joint list: hips 0, spine 1, hand 2.
  EXPECT_EQ(sword->bone_index, 2);

  PaletteRenderer renderer;
  std::vector<std::vector<float>> frames;
  std::vector<double> sword_x;
  for (int i = 0; i < 2; ++i) {
    // The update has to come before the render, as it moves the clip on by a sixtieth of a second
    // and poses the bones that the draw then reads.
    tree_.update(1.0f / 60.0f);
    renderer.palettes.clear();
    tree_.render(renderer);
    // The list is cleared for each frame, so exactly one skinned draw has to arrive per render.
    ASSERT_EQ(renderer.palettes.size(), 1u);
    frames.push_back(renderer.palettes[0]);
    sword_x.push_back(sword->get_global_transform().origin.x);
  }
  // Both the matrices and the sword have to change between the frames. A pose applied once and
  // then frozen would pass the checks above but not these.
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(sword_x[0], sword_x[1]);
  // Hero has no position of its own, so the hand's x in the skeleton can be compared directly with
  // the sword's global x.
  EXPECT_NEAR(sword_x[1], hero->skeleton()->global_poses[2].origin.x, 1e-9);
}

TEST_F(AnimSceneTest, PlayerAndAttachmentKeyRefusalsFailTheNode) {
  // One character longer than the longest marker name accepted further down, which has 48.
  const std::string name49(49, 'n');
  struct Case {
    Json descriptor;
    std::string code;
    std::string detail;
  };
  // An empty detail means that only the code is checked. The JSON library keeps object keys
  // sorted, and the expected texts depend on it: hero.a is refused although hero.b is written
  // first, and a marker is printed with name before time.
  const Case cases[] = {
      {{{"target", ""}}, "scene3d.target.invalid",
       "'target' must be a node path to the skinned MeshInstance3D (default \"..\"), got \"\""},
      {{{"target", 5}}, "scene3d.target.invalid",
       "'target' must be a node path to the skinned MeshInstance3D (default \"..\"), got 5"},
      {{{"clips", Json::array()}}, "scene3d.clips.invalid", ""},
      {{{"clips", {{"hero.b", 1}, {"hero.a", 2}}}}, "scene3d.clips.invalid", "'clips.hero.a' must be an object"},
      {{{"clips", {{"hero.a", {{"speed", 2}}}}}}, "scene3d.clips.unknown_key",
       "'clips.hero.a.speed' is not a clip setting"},
      {{{"clips", {{"hero.a", {{"clamp_when_finished", true}}}}}}, "scene3d.clips.invalid",
       "'clips.hero.a.clamp_when_finished' needs \"loop\": false"},
      {{{"clips", {{"hero.a", {{"markers", {{{"time", 0}, {"name", name49}}}}}}}}}, "scene3d.clips.invalid",
       "'clips.hero.a.markers' entry {\"name\":\"" + name49 + "\",\"time\":0} is not a marker"},
      {{{"clips", {{"hero.a", {{"markers", {{{"time", -1}, {"name", "x"}}}}}}}}}, "scene3d.clips.invalid", ""},
      {{{"clips", {{"hero.a", {{"priority", "action"}}}}}}, "scene3d.clips.invalid",
       "'clips.hero.a.priority' must be one of Core / Idle / Movement / Action / Action2 / Action3 / Action4, got "
       "\"action\""},
      {{{"clips", {{"hero.a", {{"mask", ""}}}}}}, "scene3d.clips.invalid", ""},
      {{{"clips", {{"hero.a", {{"windows", {{{"name", "Hit"}, {"from", 0.5}, {"to", 0.5}}}}}}}}},
       "scene3d.clips.invalid", "'clips.hero.a.windows' entry {\"from\":0.5,\"name\":\"Hit\",\"to\":0.5} is not a window"},
      {{{"clips",
         {{"hero.a",
           {{"windows", {{{"name", "Hit"}, {"from", 0}, {"to", 1}}, {{"name", "Hit"}, {"from", 1}, {"to", 2}}}}}}}}},
       "scene3d.clips.invalid", "'clips.hero.a.windows' names 'Hit' twice"},
      {{{"libraries", {"a.glb", "a.glb"}}}, "scene3d.libraries.invalid", "'a.glb' is listed twice in 'libraries'"},
      {{{"libraries", {"a.glb", nullptr}}}, "scene3d.libraries.invalid", "'libraries' entry null is not a path"},
      {{{"bone_masks", {{"upper", Json::object()}}}}, "scene3d.bone_masks.invalid",
       "'bone_masks.upper' is {}, not a bone set"},
      {{{"bone_masks", {{"upper", {{"from", Json::array()}}}}}}, "scene3d.bone_masks.invalid",
       "'bone_masks.upper' is {\"from\":[]}, not a bone set"},
      {{{"root_motion_axes", "xz"}}, "scene3d.root_motion_axes.invalid",
       "'root_motion_axes' does nothing without 'root_motion_bone'"},
      {{{"root_motion_bone", "hips"}, {"root_motion_axes", "XZ"}}, "scene3d.root_motion_axes.invalid", ""},
      {{{"type", "BoneAttachment3D"}}, "scene3d.bone_name.missing", "a BoneAttachment3D needs a 'bone_name'"},
      {{{"type", "BoneAttachment3D"}, {"bone_name", ""}}, "scene3d.bone_name.invalid", ""},
  };
  for (const Case& c : cases) {
    // A refusal has to give no node as well as the right line; a node built with the bad key
    // ignored would fail here.
    EXPECT_EQ(build(c.descriptor), nullptr) << c.descriptor.dump();
    EXPECT_EQ(line_.value("code", ""), c.code) << c.descriptor.dump();
    if (!c.detail.empty()) {
      EXPECT_EQ(line_.value("detail", ""), c.detail) << c.descriptor.dump();
    }
  }
  // Accepted forms around those refusals.
  const Json fine[] = {
      Json::object(),
      {{"clips", {{"hero.a", {{"loop", false}, {"clamp_when_finished", true}}}}}},
      {{"clips", {{"hero.a", {{"markers", {{{"time", 0}, {"name", std::string(48, 'n')}, {"param", "left"}}}}}}}}},
      {{"libraries", {"chars/hero.glb", "./chars/hero.glb"}}},
      {{"root_motion_bone", "hips"}, {"root_motion_axes", "xyz_yaw"}},
  };
  // Each form sits just inside a rule tested above: a marker name of 48 characters, clamping
  // together with loop false, and root motion axes together with a bone. The two library paths
  // differ as text, so they do not count as listed twice.
  for (const Json& d : fine) EXPECT_NE(build(d), nullptr) << d.dump() << " " << line_.dump();
  // Type names are matched with their case, so the lower-case spelling makes no node.
  EXPECT_EQ(game::create_anim_node_3d("animationplayer3d", "x"), nullptr);
}

TEST_F(AnimSceneTest, ReadDeclarationsKeepKeyOrderAndSortWindowsStably) {
  // The windows are given out of order, and two of them start at 0.5. The masks are written z
  // before a, to show which order the player ends up with.
  auto node = build({{"clips",
                      {{"hero.a",
                        {{"windows",
                          {{{"name", "late"}, {"from", 0.5}, {"to", 0.9}},
                           {{"name", "first"}, {"from", 0.1}, {"to", 0.2}},
                           {{"name", "tie"}, {"from", 0.5}, {"to", 0.6}}}}}}}},
                     {"bone_masks", {{"z", {{"bones", {"hand"}}}}, {"a", {{"from", "spine"}}}}},
                     {"root_motion_bone", "hips"}});
  auto* p = dynamic_cast<game::AnimationPlayer3D*>(node.get());
  ASSERT_NE(p, nullptr);
  // Refers into the player, so node has to stay alive while the windows are checked.
  const auto& windows = p->clip_decls.at(0).settings.windows;
  ASSERT_EQ(windows.size(), 3u);
  // Sorted by start time: 0.1 comes first, then the two at 0.5 in the order they were written.
  // Sorting by end as well would put tie (0.6) before late (0.9).
  EXPECT_EQ(windows[0].name, "first");
  EXPECT_EQ(windows[1].name, "late");
  EXPECT_EQ(windows[2].name, "tie");
  ASSERT_EQ(p->bone_mask_decls.size(), 2u);
  // The masks come in key order, so a is first although the descriptor lists it second.
  EXPECT_EQ(p->bone_mask_decls[0].name, "a");
  EXPECT_EQ(p->bone_mask_decls[0].from, std::vector<std::string>{"spine"});
  EXPECT_EQ(p->root_motion_bone, "hips");
}

TEST_F(AnimSceneTest, BlendSpaceRefusalsDropOnlyTheirPlayerAndAGoodSpacePlays) {
  // Three copies of the character in one scene: Hero has a valid space, Bad uses a key that does
  // not exist, and Line puts its three points on the diagonal (0, 0), (1, 1), (2, 2), which span
  // no triangle.
  write("scenes/main.json", R"j({"nodes": [
    {"type": "MeshInstance3D", "name": "Hero", "mesh": "chars/hero.glb", "children": [
      {"type": "AnimationPlayer3D", "name": "Anim",
       "clips": {"hero.wave": {"loop": false, "clamp_when_finished": true}},
       "blend_spaces": {"move": {"dimension": 1, "priority": "Movement",
                                 "blend_points": [{"clip": "hero.walk", "position": 0},
                                                  {"clip": "hero.wave", "position": 1}]}}}
    ]},
    {"type": "MeshInstance3D", "name": "Bad", "mesh": "chars/hero.glb", "children": [
      {"type": "AnimationPlayer3D", "name": "Anim",
       "blend_spaces": {"move": {"dimension": 1, "sync_mode": 1, "blend_points": []}}}
    ]},
    {"type": "MeshInstance3D", "name": "Line", "mesh": "chars/hero.glb", "children": [
      {"type": "AnimationPlayer3D", "name": "Anim",
       "blend_spaces": {"strafe": {"dimension": 2, "blend_points": [
         {"clip": "hero.walk", "position": [0, 0]}, {"clip": "hero.wave", "position": [1, 1]},
         {"clip": "hero.walk", "position": [2, 2]}]}}}
    ]}
  ]})j");
  // The refused players fail the load; every other node is built.
  EXPECT_FALSE(loader_.load_scene("scenes/main.json", tree_));
  const std::vector<Json> unknown = lines_with_code(log_, "scene3d.blend_spaces.unknown_key");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0]["detail"],
            "'blend_spaces.move.sync_mode' is not a blend space setting (every blend space is synced (godot 4.7 "
            "sync_mode CYCLIC_MUTABLE: one normalised phase for every point); no other sync mode yet)");
  const std::vector<Json> invalid = lines_with_code(log_, "scene3d.blend_spaces.invalid");
  // Only Line is reported here. Bad also has an empty point list, but it was already refused for
  // its unknown key, so it adds no second line.
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0]["detail"], "'blend_spaces.strafe.blend_points' are all on one line (no triangle)");
  EXPECT_EQ(tree_.root()->get_node("Bad/Anim"), nullptr);
  EXPECT_EQ(tree_.root()->get_node("Line/Anim"), nullptr);
  // The mesh above a refused player stays in the tree; only the player is dropped.
  EXPECT_NE(tree_.root()->get_node("Bad"), nullptr);

  auto* player = dynamic_cast<game::AnimationPlayer3D*>(tree_.root()->get_node("Hero/Anim"));
  ASSERT_NE(player, nullptr);
  // The space mixes a looping walk with a wave that does not loop. That is reported once but does
  // not refuse the player.
  EXPECT_TRUE(lines_with_code(log_, "anim.blend_spaces.mixed_loop").size() == 1u);
  const int32_t move = player->mixer.find_blend_space("move");
  ASSERT_EQ(move, 0);
  // The priority becomes the layer: Movement is third in the list that starts with Core at 0, so
  // 2.
  EXPECT_EQ(player->mixer.blend_space_at(move).state.layer, 2);
  // A quarter of the way from walk at 0 to wave at 1, so walk should weigh 0.75 and wave 0.25.
  player->mixer.set_blend_position(move, 0.25f, 0.0f);
  player->mixer.play_blend_space(move, 0.0f, 1.0f, 1.0f);
  // The samples are read after this update, which evaluates the space at the position set above
  // and poses the skeleton.
  tree_.update(1.0f / 60.0f);
  EXPECT_TRUE(player->posed);
  ASSERT_EQ(player->mixer.samples().size(), 2u);
  // Sample 0 belongs to the first blend point, walk.
  EXPECT_FLOAT_EQ(player->mixer.samples()[0].weight, 0.75f);
}

}  // namespace
}  // namespace loader_test

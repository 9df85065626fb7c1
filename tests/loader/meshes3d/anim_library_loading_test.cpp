// Clip libraries and bone maps through the scene loader: library files read
// once per normalised path, the texts that fail a player node, the clip sets
// players build from them (own, same skeleton, retargeted, unusable), the
// bone map beside a skinned model, and what is watched for hot reload.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim3d/anim_library_3d.h"
#include "anim3d/animation_player_3d.h"
#include "assets/asset_resolver.h"
#include "assets/skin_data_3d.h"
#include "loader/meshes3d/anim_library_loading.h"
#include "loader/nodes3d/node_keys_3d.h"
#include "loader/scene_loader_state.h"
#include "../loader_test_support.h"
#include "scene3d/skeleton/bone_map_3d.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

// List a parent before its children: add_rig looks for the children of bone k only among the
// entries after k, so a bone placed before its parent would end up neither a child nor a root.
struct BoneDef {
  std::string name;
  int parent;  // index into the list, -1 for a root
  float y;     // offset from the parent
};

// A chain of bones with one animation per name in `clips`, each turning the
// last bone; `skinned` adds a skinned triangle so the file is a drawable
// character, otherwise it holds only the skeleton and its clips.
void add_rig(GltfWriter& w, const std::vector<BoneDef>& bones, const std::vector<std::string>& clips, bool skinned) {
  // Call this once per writer: it replaces the document's "skins" and "animations", and the mesh
  // node refers to skin 0. `bones` must not be empty when there are clips, since each clip targets
  // the last bone.
  std::vector<Json> nodes(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) nodes[i] = {{"name", bones[i].name}, {"translation", {0, bones[i].y, 0}}};
  // Maps a position in `bones` to the glTF node add_node returned. The nodes are written last bone
  // first, so the two numberings differ, and roots, joints and animation targets must all go
  // through this table.
  std::vector<int> index(bones.size(), -1);
  // Children first, so each parent can list them.
  for (size_t k = bones.size(); k-- > 0;) {
    Json n = nodes[k];
    std::vector<int> children;
    for (size_t c = k + 1; c < bones.size(); ++c) {
      if (bones[c].parent == static_cast<int>(k)) children.push_back(index[c]);
    }
    if (!children.empty()) n["children"] = children;
    index[k] = w.add_node(n);
  }
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].parent < 0) w.add_root(index[i]);
  }
  // One column-major matrix per bone that undoes its rest position. `y` is a running sum over the
  // whole list, which is right only for a single chain where each bone hangs from the one before
  // it. For the hero the sums are 1.0, 1.2 and 1.5, so the head's matrix moves by -1.5.
  std::vector<float> binds;
  float y = 0;
  for (size_t i = 0; i < bones.size(); ++i) {
    y += bones[i].y;
    const std::vector<float> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -y, 0, 1};
    binds.insert(binds.end(), m.begin(), m.end());
  }
  // Joints keep the order of `bones`, not the reversed order of the nodes. Joint 2 of the hero is
  // therefore the head, which the retargeting test relies on when it reads pose[2].
  std::vector<int> joints(index.begin(), index.end());
  w.doc()["skins"] = Json::array({{{"joints", joints}, {"inverseBindMatrices", w.add_floats(binds, "MAT4")}}});
  if (skinned) {
    Json prim = w.triangles({0, 1, 0, 1, 2, 0, 0, 3, 0}, testkit::kUp);
    // Four joint numbers for each of the three vertices, all naming joint 0. With the weights 1,
    // 0, 0, 0 below, the whole triangle follows the first bone, so turning the last bone does not
    // deform it.
    const std::vector<uint8_t> j = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    prim["attributes"]["JOINTS_0"] = w.add_accessor(w.add_view(j.data(), j.size()), 5121, 3, "VEC4");
    prim["attributes"]["WEIGHTS_0"] = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    w.add_root(w.add_node({{"name", "body"}, {"skin", 0}, {"mesh", w.add_mesh({prim})}}));
  }
  Json& list = w.doc()["animations"];
  list = Json::array();
  for (const std::string& name : clips) {
    // Two keys, at 0 and 1 second.
    const int input = w.add_floats({0, 1}, "SCALAR");
    // Quaternions in x, y, z, w order: no turn, then 90 degrees about y. Half way through the clip
    // the bone stands at 45 degrees, where y is sin(22.5°), about 0.38.
    const int output = w.add_floats({0, 0, 0, 1, 0, 0.70710678f, 0, 0.70710678f}, "VEC4");
    list.push_back({{"name", name},
                    {"samplers", {{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}}}},
                    {"channels", {{{"sampler", 0}, {"target", {{"node", index.back()}, {"path", "rotation"}}}}}}});
  }
}

// Copies by length rather than up to a terminator, so the zero bytes inside a .glb survive the
// trip through write().
std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Three bones resting at heights 1.0, 1.2 and 1.5. The "run" files in SetUp repeat the first two
// names, parents and offsets, and that is enough for them to count as the same skeleton.
const std::vector<BoneDef> kHeroBones = {{"hips", -1, 1.0f}, {"spine", 0, 0.2f}, {"head", 1, 0.3f}};
// Another character: other names, a longer spine, lower hips.
const std::vector<BoneDef> kOtherBones = {{"Pelvis", -1, 0.5f}, {"Spine01", 0, 0.1f}, {"Spine02", 1, 0.1f},
                                          {"Neck", 2, 0.1f}};

// Names three bones and sets every other slot to null explicitly. A map in this form is accepted
// as valid for the hero, so a null entry states that the rig has no such bone and is not an error.
std::string hero_bone_map() {
  return R"({"profile": "humanoid", "bones": {"Hips": "hips", "Spine": "spine", "Head": "head",
    "LeftShoulder": null, "LeftUpperArm": null, "LeftLowerArm": null, "LeftHand": null,
    "RightShoulder": null, "RightUpperArm": null, "RightLowerArm": null, "RightHand": null,
    "LeftUpperLeg": null, "LeftLowerLeg": null, "LeftFoot": null,
    "RightUpperLeg": null, "RightLowerLeg": null, "RightFoot": null}})";
}

// The search is case-sensitive and includes the quotes, so "hips" finds the value and not the key
// "Hips". The lengths 6, 7 and 6 count the quotes too. If the text of hero_bone_map() changes and
// a name is no longer found, replace() throws instead of leaving the hero's name in place. Spine02
// gets no slot and stays unmapped.
std::string other_bone_map() {
  std::string map = hero_bone_map();
  map.replace(map.find("\"hips\""), 6, "\"Pelvis\"");
  map.replace(map.find("\"spine\""), 7, "\"Spine01\"");
  map.replace(map.find("\"head\""), 6, "\"Neck\"");
  return map;
}

// Gives each test one drawable hero with two clips and four clip libraries. Three of these hold
// the same bytes under different paths, and two of those share the file name walk.glb, which sets
// up the name collision. No bone map is written here, so dance.glb cannot be retargeted unless a
// test adds the maps for both sides.
class AnimLibraryTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    GltfWriter hero;
    add_rig(hero, kHeroBones, {"idle", "walk"}, true);
    write("chars/hero.glb", as_text(hero.glb()));
    GltfWriter moves;  // cut from the hero's skeleton, without the head
    add_rig(moves, {{"hips", -1, 1.0f}, {"spine", 0, 0.2f}}, {"run"}, false);
    write("assets/anim/ual1.glb", as_text(moves.glb()));
    write("a/walk.glb", as_text(moves.glb()));
    write("b/walk.glb", as_text(moves.glb()));
    GltfWriter other;
    add_rig(other, kOtherBones, {"dance"}, false);
    write("assets/anim/dance.glb", as_text(other.glb()));
  }

  // Builds a player on its own, with no mesh above it, so only the reading of its libraries is
  // exercised. The result is null when the loader refuses the node; the reason is then in the
  // captured log.
  std::unique_ptr<game::Node3D> build(const Json& descriptor) {
    game::Node3DBuildResult result;
    loader_.build_node_3d(result, descriptor, "/Hero/Anim", "Anim", "AnimationPlayer3D", "scenes/s.json");
    return std::move(result.node);
  }
  // Null both when no node has this path and when the node is of another type, so one check by the
  // caller covers the two cases.
  game::AnimationPlayer3D* player(const std::string& path) {
    return dynamic_cast<game::AnimationPlayer3D*>(tree_.root()->get_node(path));
  }
  // The stamps are keyed by resolved path, so the relative name has to go through the same
  // resolver before the lookup. Only the presence of an entry is tested, not the stored stamp.
  bool watched(const std::string& relative) const {
    const auto& stamps = const_cast<game::SceneLoader&>(loader_).state().file_stamps;
    return stamps.count(game::resolve_project_path(relative)) != 0;
  }
  // A scene of one hero whose player lists `libraries`.
  void write_hero_scene(const Json& libraries, const std::string& extra = "") {
    // `extra` is placed after the hero's closing brace and inside the "nodes" array, so it must
    // begin with a comma when it adds another node.
    write("scenes/main.json", R"({"nodes": [{"type": "MeshInstance3D", "name": "Hero", "mesh": "chars/hero.glb",
      "children": [{"type": "AnimationPlayer3D", "name": "Anim", "libraries": )" +
                                  libraries.dump() + "}]}" + extra + "]}");
  }
};

// Two spellings, one with a "./" part and one with backslashes, must meet in one cache entry.
// Comparing the pointers shows that the library is shared and not merely equal.
TEST_F(AnimLibraryTest, ALibraryIsReadOncePerNormalisedPathUntilTheCachesAreCleared) {
  testkit::LogCapture log;
  const auto a = build({{"libraries", {"assets/anim/./ual1.glb"}}});
  const auto b = build({{"libraries", {"assets\\anim\\ual1.glb"}}});
  auto* pa = dynamic_cast<game::AnimationPlayer3D*>(a.get());
  auto* pb = dynamic_cast<game::AnimationPlayer3D*>(b.get());
  ASSERT_TRUE(pa && pb);
  ASSERT_EQ(pa->libraries.size(), 1u);
  EXPECT_EQ(pa->libraries[0], pb->libraries[0]);
  EXPECT_EQ(pa->libraries[0]->path, "assets/anim/ual1.glb");
  EXPECT_EQ(pa->libraries[0]->name, "ual1");
  EXPECT_EQ(pa->libraries[0]->bone_map, nullptr);
  EXPECT_TRUE(watched("assets/anim/ual1.glb"));
  EXPECT_TRUE(watched("assets/anim/ual1.bonemap.json"));  // watched though it does not exist
  // A library without a bone map is no reason for a message at this stage; it matters only once a
  // skeleton needs retargeting.
  EXPECT_TRUE(log.messages().empty());

  loader_.clear_caches();
  const auto c = build({{"libraries", {"assets/anim/ual1.glb"}}});
  // `a` is still alive, so its entry is the library read before the caches were cleared. A
  // different pointer here means the file was read anew.
  EXPECT_NE(dynamic_cast<game::AnimationPlayer3D*>(c.get())->libraries[0], pa->libraries[0]);
  // An empty list is accepted: the node is built and simply has no libraries.
  EXPECT_TRUE(build({{"libraries", Json::array()}}));
}

// Each row fails at a different stage: the path check, the read, the parse, and the search for a
// skeleton. In every case the node is refused with exactly one line carrying the expected code.
TEST_F(AnimLibraryTest, AnUnusableFileFailsThePlayerNodeWithItsText) {
  GltfWriter split;
  add_rig(split, kHeroBones, {"walk"}, false);
  // This text refers to split.bin, which is not written yet, so parsing fails for want of the
  // buffer. The end of the test adds the buffer and loads the same file.
  write("anim/split.gltf", split.gltf_text("split.bin"));
  GltfWriter plain;
  plain.add_root(plain.add_node({{"name", "prop"}}));
  write("anim/plain.glb", as_text(plain.glb()));
  const std::string reexport = "re-export the file as glTF 2.0 (.glb, or .gltf with its .bin next to it)";
  struct Case {
    std::string path;
    std::string code;
    // Only the beginning is compared, because for a parse failure the rest of the text is the
    // parser's own reason.
    std::string detail_start;
    std::string fix;
  };
  const Case cases[] = {
      {"../outside.glb", "anim.libraries.missing", "'../outside.glb' is not a path inside the project",
       "name the glTF by its project-root-relative path (assets/anim/ual1.glb)"},
      {"./", "anim.libraries.missing", "'./' is not a path inside the project",
       "name the glTF by its project-root-relative path (assets/anim/ual1.glb)"},
      {"anim/none.glb", "anim.libraries.missing", "'anim/none.glb' could not be read",
       "check the path (project-root relative .glb / .gltf) and that the file is committed (Git LFS: `git lfs "
       "pull`)"},
      {"anim/split.gltf", "gltf.parse.failed", "'anim/split.gltf': ", reexport},
      {"anim/plain.glb", "gltf.skeleton.none", "'anim/plain.glb': the file has no skin and no node animation",
       "a clip library is a glTF with a skeleton and animations"},
  };
  for (const Case& c : cases) {
    // A new capture per row keeps the lines of earlier rows out of the count.
    testkit::LogCapture log;
    // A good library before the bad one stays cached.
    EXPECT_EQ(build({{"libraries", {"assets/anim/ual1.glb", c.path}}}), nullptr) << c.path;
    const auto lines = lines_with_code(log, c.code);
    ASSERT_EQ(lines.size(), 1u) << c.path;
    EXPECT_EQ(lines[0].value("key", ""), "libraries");
    EXPECT_EQ(lines[0].value("detail", "").rfind(c.detail_start, 0), 0u) << lines[0].dump();
    EXPECT_EQ(lines[0].value("fix", ""), c.fix) << c.path;
  }
  // The refused node does not undo the work done before the bad entry: the good library stays
  // cached, while the refused file leaves no entry.
  EXPECT_TRUE(loader_.state().anim_libraries.count("assets/anim/ual1.glb"));
  EXPECT_FALSE(loader_.state().anim_libraries.count("anim/plain.glb"));
  EXPECT_FALSE(watched("anim/none.glb"));  // an unreadable file is not watched

  // Once the .bin is there the same file loads; the buffer is watched.
  write("anim/split.bin", std::string(split.bin().begin(), split.bin().end()));
  // No cache is cleared between the two attempts. The load succeeds because the earlier failure
  // was not remembered, so the file is read again.
  EXPECT_NE(build({{"libraries", {"anim/split.gltf"}}}), nullptr);
  EXPECT_TRUE(watched("anim/split.bin"));
}

// Compares the whole line as text, so the order of its members counts as well: they stand
// alphabetically, from "code" to "path". The raw strings need the j delimiter because the advice
// contains a bracket followed by a quote, which would end a plain raw string.
TEST_F(AnimLibraryTest, AFailedLibraryPrintsTheFactorysLineFromASceneFile) {
  write_hero_scene({"../outside.glb"});
  testkit::LogCapture log;
  loader_.load_scene("scenes/main.json", tree_);
  std::vector<std::string> lines;
  for (const std::string& m : log.messages()) {
    // Other messages may be logged during the load, so the lines are picked by their code before
    // they are counted.
    if (m.find("anim.libraries.missing") != std::string::npos) lines.push_back(m);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            R"j({"code":"anim.libraries.missing","detail":"'../outside.glb' is not a path inside the project",)j"
            R"j("fix":"name the glTF by its project-root-relative path (assets/anim/ual1.glb)","key":"libraries",)j"
            R"j("node":"Anim","path":"scenes/main.json"})j");
  // Only the player is lost. Its parent still enters the tree, so a bad library does not take the
  // model with it.
  EXPECT_EQ(player("Hero/Anim"), nullptr);
  ASSERT_NE(tree_.root()->get_node("Hero"), nullptr);
}

// The list holds, in order, the hero's own file, two files named walk.glb, a library on the same
// skeleton, and one on another skeleton without bone maps. Three of the five cannot be used, yet
// the scene loads.
TEST_F(AnimLibraryTest, UnusableLibrariesStayListedAndTheOwnClipsPlay) {
  write_hero_scene({"chars/hero.glb", "a/walk.glb", "b/walk.glb", "assets/anim/ual1.glb", "assets/anim/dance.glb"});
  testkit::LogCapture log;
  ASSERT_TRUE(loader_.load_scene("scenes/main.json", tree_));
  game::AnimationPlayer3D* p = player("Hero/Anim");
  ASSERT_TRUE(p && p->clip_set);
  const auto& libs = p->clip_set->libraries;
  // The model's own clips take slot 0 and each listed library takes the slot after its place in
  // the list, usable or not: 1 + 5 = 6. Refused entries keep their slot, which lets a later error
  // explain them.
  ASSERT_EQ(libs.size(), 6u);
  const std::vector<int32_t> kinds = {game::kClipSourceOwn,          game::kClipSourceUnusable,
                                      game::kClipSourceSameSkeleton, game::kClipSourceUnusable,
                                      game::kClipSourceSameSkeleton, game::kClipSourceUnusable};
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(libs[i].kind, kinds[i]) << i;

  std::vector<std::string> codes;
  for (const Json& j : captured_lines(log)) {
    if (j.is_object() && j.value("key", "") == "libraries") {
      codes.push_back(j.value("code", ""));
      EXPECT_EQ(j.value("node", ""), "/Hero/Anim");
    }
  }
  // One line per unusable library, in the order of the list. The first walk.glb keeps the name
  // "walk" and the second is reported as the collision.
  EXPECT_EQ(codes, (std::vector<std::string>{"anim.libraries.self", "anim.libraries.collision",
                                              "anim.libraries.bonemap_missing"}));
  std::string why;
  // load_clip returns an id counted through the usable libraries: hero.idle is 0, hero.walk 1,
  // walk.run 2 and ual1.run 3. Had the refused b/walk.glb contributed its clip, ual1.run would be
  // 4.
  EXPECT_EQ(p->load_clip("hero.walk", why), 1) << why;
  EXPECT_EQ(p->load_clip("walk.run", why), 2) << why;
  EXPECT_EQ(p->load_clip("ual1.run", why), 3) << why;
  // A negative id means failure, and `why` then says what made the library unusable, naming both
  // bone map files that were looked for.
  EXPECT_LT(p->load_clip("dance.dance", why), 0);
  EXPECT_NE(why.find("could not be used: 'assets/anim/dance.glb' has another skeleton"), std::string::npos) << why;
  EXPECT_NE(why.find("'chars/hero.bonemap.json' does not exist and 'assets/anim/dance.bonemap.json' does not exist"),
            std::string::npos)
      << why;
}

TEST_F(AnimLibraryTest, TwoValidBoneMapsRetargetAnotherSkeletonsClipsThatThenPlay) {
  // Both maps are written before the scene is loaded, since retargeting needs one for the model
  // and one for the library.
  write("chars/hero.bonemap.json", hero_bone_map());
  write("assets/anim/dance.bonemap.json", other_bone_map());
  write_hero_scene({"assets/anim/dance.glb"}, R"(, {"type": "MeshInstance3D", "name": "Twin", "mesh": "chars/hero.glb",
      "children": [{"type": "AnimationPlayer3D", "name": "Anim", "libraries": ["assets/anim/dance.glb"],
                    "autoplay": "dance.dance"}]})");
  testkit::LogCapture log;
  ASSERT_TRUE(loader_.load_scene("scenes/main.json", tree_));
  for (const Json& j : captured_lines(log)) {
    // Any line whose code starts with "anim." fails the test, so a warning counts as much as an
    // error.
    EXPECT_FALSE(j.is_object() && j.value("code", "").rfind("anim.", 0) == 0) << j.dump();
  }
  auto* hero = dynamic_cast<game::MeshInstance3D*>(tree_.root()->get_node("Hero"));
  ASSERT_TRUE(hero && hero->mesh() && hero->mesh()->bone_map);
  EXPECT_TRUE(hero->mesh()->bone_map->valid);
  game::AnimationPlayer3D* p = player("Hero/Anim");
  game::AnimationPlayer3D* twin = player("Twin/Anim");
  ASSERT_TRUE(p && twin && p->clip_set);
  // Slot 0 is the model's own clips, so the single listed library is at 1.
  const game::ClipSetLibrary& dance = p->clip_set->libraries[1];
  EXPECT_EQ(dance.kind, game::kClipSourceRetargeted);
  // Hips, Spine and Head have a bone in both maps. The slots that are null do not count, and
  // neither does Spine02, which no slot names.
  EXPECT_EQ(dance.mapped_bones, 3);
  EXPECT_EQ(dance.clip_count, 1);
  // One clip set for both players: the same mesh, bone map and library.
  EXPECT_EQ(twin->clip_set, p->clip_set);

  // The retargeted clip drives the twin's skeleton.
  game::SkeletonInstance3D* skeleton =
      dynamic_cast<game::MeshInstance3D*>(tree_.root()->get_node("Twin"))->skeleton();
  ASSERT_NE(skeleton, nullptr);
  // 30 steps of 1/60 s make half a second, the middle of the one-second clip. The source bone is
  // then turned by 45 degrees, with y about 0.38, so the limit of 0.1 leaves room while still
  // ruling out a head at rest.
  for (int i = 0; i < 30; ++i) tree_.update(1.0f / 60.0f);
  // The size check falls back to a default rotation instead of reading past the end if the pose
  // was never filled.
  const game::Quat head = skeleton->pose.size() > 2 ? skeleton->pose[2].rotation : game::Quat{};
  EXPECT_GT(std::fabs(head.y), 0.1) << "the head does not turn";
}

TEST_F(AnimLibraryTest, PlayersShareAClipSetOnlyForTheSameLibrariesInTheSameOrder) {
  write("scenes/main.json", R"({"nodes": [
    {"type": "MeshInstance3D", "name": "A", "mesh": "chars/hero.glb",
     "children": [{"type": "AnimationPlayer3D", "name": "Anim", "libraries": ["a/walk.glb", "assets/anim/ual1.glb"]}]},
    {"type": "MeshInstance3D", "name": "B", "mesh": "chars/hero.glb",
     "children": [{"type": "AnimationPlayer3D", "name": "Anim", "libraries": ["a/walk.glb", "assets/anim/ual1.glb"]}]},
    {"type": "MeshInstance3D", "name": "C", "mesh": "chars/hero.glb",
     "children": [{"type": "AnimationPlayer3D", "name": "Anim", "libraries": ["assets/anim/ual1.glb", "a/walk.glb"]}]}
  ]})");
  ASSERT_TRUE(loader_.load_scene("scenes/main.json", tree_));
  ASSERT_TRUE(player("A/Anim") && player("B/Anim") && player("C/Anim"));
  EXPECT_EQ(player("A/Anim")->clip_set, player("B/Anim")->clip_set);
  // Order is part of what identifies a set, because it decides the clip ids. In A, id 2 is
  // walk.run; in C, where the libraries are swapped, it is ual1.run. A shared set would give one
  // of them the wrong clips.
  EXPECT_NE(player("A/Anim")->clip_set, player("C/Anim")->clip_set);
  EXPECT_EQ(player("C/Anim")->clip_id(2), "ual1.run");
}

TEST_F(AnimLibraryTest, ABoneMapBesideAModelIsLoadedWithEveryProblemOnOneLine) {
  // The skin is built by hand, and none of the .glb files named below is written. The model path
  // only serves to derive the name of the map beside it, as chars/ok.glb gives
  // chars/ok.bonemap.json.
  const game::SkinData3D skin = [] {
    game::SkinData3D s;
    s.bones.push_back({"hips", -1, {}});
    s.bones.push_back({"spine", 0, {}});
    s.bones.push_back({"head", 1, {}});
    return s;
  }();
  {
    testkit::LogCapture log;
    // A missing map is a normal state: null and no message. Its path is watched all the same, so
    // that creating the file later can be noticed.
    EXPECT_EQ(game::load_bone_map_3d(loader_, "chars/nobody.glb", skin), nullptr);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(watched("chars/nobody.bonemap.json"));
  }
  {
    write("chars/broken.bonemap.json", "{ not json");
    testkit::LogCapture log;
    const auto map = game::load_bone_map_3d(loader_, "chars/broken.glb", skin);
    ASSERT_NE(map, nullptr);
    // A map that exists but cannot be used is returned with `valid` false, so callers have to
    // check the flag as well as the pointer.
    EXPECT_FALSE(map->valid);
    ASSERT_EQ(log.messages().size(), 1u);
    const Json line = Json::parse(log.messages()[0]);
    EXPECT_EQ(line.value("code", ""), "anim.bonemap.invalid");
    EXPECT_EQ(line.value("path", ""), "chars/broken.bonemap.json");
    std::vector<std::string> keys;
    for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
    // The parsed object lists its keys in sorted order whatever the text says, so this proves
    // which members there are. The next check looks at the raw text for the order in which it
    // begins.
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "detail", "fix", "key", "path"}));
    EXPECT_EQ(log.messages()[0].rfind(R"({"code":"anim.bonemap.invalid","detail":)", 0), 0u);
  }
  {
    std::string twice = hero_bone_map();
    // Now Spine and Head both name the bone "spine", so one bone fills two slots and the map is
    // refused.
    twice.replace(twice.find("\"head\""), 6, "\"spine\"");
    write("chars/twice.bonemap.json", twice);
    testkit::LogCapture log;
    const auto map = game::load_bone_map_3d(loader_, "chars/twice.glb", skin);
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->valid);
    EXPECT_EQ(lines_with_code(log, "anim.bonemap.duplicate").size(), 1u);
  }
  {
    write("chars/ok.bonemap.json", hero_bone_map());
    testkit::LogCapture log;
    const auto map = game::load_bone_map_3d(loader_, "chars/ok.glb", skin);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->valid);
    // The map stores positions in the skin's bone list, and "head" was pushed third, so its index
    // is 2.
    EXPECT_EQ(map->bone_indices[static_cast<size_t>(game::humanoid_bone_index("Head"))], 2);
    EXPECT_TRUE(log.messages().empty());
  }
}

}  // namespace
}  // namespace loader_test

namespace loader_test {
namespace {

// A file that cannot be opened gives an empty string, which the caller checks for. Binary mode
// keeps the bytes as they are on disk.
std::string read_example(const std::string& relative) {
  std::ifstream in(std::string(TAVRIC_SOURCE_DIR) + "/examples/hello/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example's walker plays a walk made for another rig (other names, a
// two-bone spine, longer legs): a copy of its files retargets cleanly.
TEST_F(AnimLibraryTest, TheExampleWalkerRetargetsTheStrollWalkOfAnotherRig) {
  // No .bin file is copied along, so these .gltf files must carry their buffers inside them;
  // moving a buffer out means adding it to this list.
  for (const char* f : {"assets/models/walker.gltf", "assets/models/walker.bonemap.json", "assets/anim/stroll.gltf",
                        "assets/anim/stroll.bonemap.json"}) {
    const std::string text = read_example(f);
    ASSERT_FALSE(text.empty()) << f;
    write(f, text);
  }
  write("scenes/walker.json", R"({"nodes": [{"type": "MeshInstance3D", "name": "Walker",
    "mesh": "assets/models/walker.gltf", "children": [{"type": "AnimationPlayer3D", "name": "Anim",
    "libraries": ["assets/anim/stroll.gltf"], "autoplay": "stroll.walk"}]}]})");
  testkit::LogCapture log;
  ASSERT_TRUE(loader_.load_scene("scenes/walker.json", tree_));
  for (const Json& j : captured_lines(log)) {
    EXPECT_FALSE(j.is_object() && j.value("code", "").rfind("anim.", 0) == 0) << j.dump();
  }
  game::AnimationPlayer3D* p = player("Walker/Anim");
  ASSERT_TRUE(p && p->clip_set);
  const game::ClipSetLibrary& stroll = p->clip_set->libraries.at(1);
  EXPECT_EQ(stroll.kind, game::kClipSourceRetargeted);
  EXPECT_EQ(stroll.mapped_bones, 9);
  EXPECT_EQ(stroll.folded_tracks, 1);  // the upper spine bone's bend
  // Together with the folded track above, this shows that the extra spine bone's motion is merged
  // into a mapped bone and not lost.
  EXPECT_EQ(stroll.dropped_tracks, 0);
  std::string why;
  EXPECT_GE(p->load_clip("stroll.walk", why), 0) << why;
  // 8 steps of 1/60 s bring the player to about 0.133 s, the same moment at which the walker's own
  // track is sampled below.
  for (int i = 0; i < 8; ++i) tree_.update(1.0f / 60.0f);
  auto* walker = dynamic_cast<game::MeshInstance3D*>(tree_.root()->get_node("Walker"));
  const game::SkinData3D& skin = *walker->skeleton()->skin;
  const int32_t thigh = skin.find_bone("thigh_l");
  ASSERT_GE(thigh, 0);
  // Both rigs rest unturned, so the left thigh swings as in the walker's own walk.
  const game::SkinClip3D& own = skin.clips.at(0);
  ASSERT_EQ(own.name, "walk");
  // Finds the track to compare with: the left thigh's, of the kind that sample_rotation_track
  // takes, here path 1.
  const auto track = std::find_if(own.tracks.begin(), own.tracks.end(), [&](const game::SkinTrack3D& t) {
    return t.bone == thigh && t.path == 1;
  });
  ASSERT_NE(track, own.tracks.end());
  const double expected = game::sample_rotation_track(*track, 8.0f / 60.0f).x;
  const double got = walker->skeleton()->pose[static_cast<size_t>(thigh)].rotation.x;
  // The thigh must really have swung. Without this check two values near zero would pass the
  // comparison that follows, even if nothing had moved.
  EXPECT_GT(std::fabs(got), 0.05);
  EXPECT_NEAR(got, expected, 0.02);
}

}  // namespace
}  // namespace loader_test

// Checking a bone map against a skeleton built in code: name resolution,
// duplicates, required bones and the parent chain.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/skin_data_3d.h"
#include "scene3d/skeleton/bone_map_3d.h"

namespace game {
namespace {

// Bones given as (name, parent name); "" is no parent.
SkinData3D skin_of(const std::vector<std::pair<std::string, std::string>>& bones) {
  // Parents are looked up among the bones already added, so a parent must be listed before its
  // children. {"hips", ""} then {"leg_l", "hips"} gives leg_l parent 0, while a name not yet added
  // leaves -1 and makes the bone a root.
  SkinData3D skin;
  for (const auto& [name, parent] : bones) {
    int32_t p = -1;
    for (size_t i = 0; i < skin.bones.size(); ++i) {
      // The scan has no break, so when two earlier bones share the name the later one becomes the
      // parent.
      if (skin.bones[i].name == parent) p = static_cast<int32_t>(i);
    }
    skin.bones.push_back({name, p, {}});
  }
  return skin;
}

// A skeleton with one node per profile bone in `names`, each under the node of
// its nearest listed profile ancestor, the node named after the bone in lower
// case; and the map that names them.
struct Rig {
  // Bones stand in profile order, parents first, when rig_of builds the skin. A default Rig has no
  // bones and an empty map.
  SkinData3D skin;
  BoneMap3D map;
};

// Keep these 17 names in profile order: the required-bone test compares the i-th diagnostic with
// the i-th name here.
const std::vector<std::string> kRequired = {
    "Hips",         "Spine",         "Head",          "LeftShoulder",  "LeftUpperArm", "LeftLowerArm",
    "LeftHand",     "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",    "LeftUpperLeg",
    "LeftLowerLeg", "LeftFoot",      "RightUpperLeg", "RightLowerLeg", "RightFoot"};

// "LeftFoot" becomes "n_leftfoot". The prefix and the lower case keep node names distinct from
// bone names, so a mix-up of the two shows in a failed comparison.
std::string node_of(const std::string& bone) {
  std::string s = bone;
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "n_" + s;
}

Rig rig_of(const std::vector<std::string>& names) {
  Rig rig;
  std::vector<std::pair<std::string, std::string>> bones;
  // Walking the profile instead of `names` puts parents before children, as skin_of needs, so
  // callers may list names in any order. A name the profile does not hold is dropped without an
  // error.
  for (const HumanoidBone3D& b : humanoid_profile()) {
    if (std::find(names.begin(), names.end(), b.name) == names.end()) continue;
    int32_t p = humanoid_parent_index(humanoid_bone_index(b.name));
    // Climbs past profile ancestors that are not listed. With kRequired alone, Chest is absent, so
    // LeftShoulder ends up under "n_spine". When no listed ancestor is left, p reaches -1 and the
    // bone becomes a root.
    while (p >= 0 && std::find(names.begin(), names.end(), humanoid_profile()[p].name) == names.end()) {
      p = humanoid_parent_index(p);
    }
    bones.push_back({node_of(b.name), p >= 0 ? node_of(humanoid_profile()[p].name) : ""});
    rig.map.bones[humanoid_bone_index(b.name)] = node_of(b.name);
  }
  rig.skin = skin_of(bones);
  return rig;
}

// The rig is taken by non-const reference because validation writes `valid` and `bone_indices`
// into its map, which the tests read afterwards.
std::vector<Scene3DDiag> validate(Rig& rig) {
  std::vector<Scene3DDiag> diags;
  validate_bone_map(rig.map, rig.skin, diags);
  return diags;
}

std::vector<std::string> codes_of(const std::vector<Scene3DDiag>& diags) {
  std::vector<std::string> out;
  for (const Scene3DDiag& d : diags) out.push_back(d.code);
  return out;
}

// One failing bone rejects the map as a whole: even bones whose names did resolve must read -1, so
// no half-filled index table is left behind.
void expect_all_unresolved(const BoneMap3D& map) {
  EXPECT_FALSE(map.valid);
  for (int32_t index : map.bone_indices) EXPECT_EQ(index, -1);
}

TEST(BoneMapValidation, AMapFollowingTheProfileIsValidWithEveryMappedBoneResolved) {
  std::vector<std::string> names = kRequired;
  // Optional bones join the 17 required ones, giving 21 nodes. Appending them at the end is fine
  // since rig_of restores profile order.
  names.insert(names.end(), {"Chest", "Neck", "LeftIndexProximal", "LeftToes"});
  Rig rig = rig_of(names);
  rig.map.null_bones[humanoid_bone_index("Jaw")] = true;
  // 7 is a valid index into the 21 bones, so a slot left unwritten would look like a real bone.
  // The -1 check below catches it for unmapped bones, the Jaw declared null among them.
  rig.map.bone_indices.fill(7);  // stale values from before are overwritten
  EXPECT_TRUE(validate(rig).empty());
  EXPECT_TRUE(rig.map.valid);
  for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
    const std::string& node = rig.map.bones[i];
    if (node.empty()) {
      EXPECT_EQ(rig.map.bone_indices[i], -1) << humanoid_profile()[i].name;
    } else {
      // Asserted, not expected, because a -1 here would index outside skin.bones on the next line.
      ASSERT_GE(rig.map.bone_indices[i], 0) << humanoid_profile()[i].name;
      EXPECT_EQ(rig.skin.bones[rig.map.bone_indices[i]].name, node);
    }
  }
}

TEST(BoneMapValidation, RequiredBonesMustBeMappedOrDeclaredNull) {
  Rig empty;
  const auto diags = validate(empty);
  // The size is asserted first because the loop indexes kRequired with the same i.
  ASSERT_EQ(diags.size(), 17u);
  for (size_t i = 0; i < diags.size(); ++i) {
    EXPECT_EQ(diags[i].code, "anim.bonemap.required_missing");
    EXPECT_EQ(diags[i].key, "bones." + kRequired[i]);
  }
  EXPECT_EQ(diags[0].detail, "Hips is required by the humanoid profile and is not in the map");
  EXPECT_EQ(diags[0].fix,
            "map it to the node that plays it, or write \"Hips\": null when the skeleton has none (its motion is then "
            "dropped)");
  EXPECT_EQ(diags[16].key, "bones.RightFoot");
  expect_all_unresolved(empty.map);

  // A required bone written as null is no problem.
  std::vector<std::string> names = kRequired;
  // Erasing needs an iterator to a real element, so LeftFoot has to stay in kRequired.
  names.erase(std::find(names.begin(), names.end(), "LeftFoot"));
  Rig no_foot = rig_of(names);
  // The foot now has neither a node nor a map entry. The null flag alone separates "declared
  // absent" from "forgotten".
  no_foot.map.null_bones[humanoid_bone_index("LeftFoot")] = true;
  EXPECT_TRUE(validate(no_foot).empty());
  EXPECT_TRUE(no_foot.map.valid);
}

TEST(BoneMapValidation, ANameTwoNodesShareIsAmbiguousAndNotAlsoMissing) {
  Rig rig = rig_of(kRequired);
  rig.skin.bones.push_back({"n_hips", -1, {}});  // a second node of that name
  const auto diags = validate(rig);
  // Comparing the whole list also shows that the ambiguity brings no missing-node or hierarchy
  // diagnostic with it, although other mapped bones hang under n_hips.
  ASSERT_EQ(codes_of(diags), std::vector<std::string>{"anim.bonemap.bone_ambiguous"});
  EXPECT_EQ(diags[0].key, "bones.Hips");
  EXPECT_EQ(diags[0].detail, "the file has more than one node named 'n_hips'");
  EXPECT_EQ(diags[0].fix,
            "rename the duplicates in the DCC tool before exporting (glTF node names are how the map finds a bone)");
  expect_all_unresolved(rig.map);
}

TEST(BoneMapValidation, AMissingNodeListsSimilarNamesWhenThereAreAny) {
  struct Case {
    const char* wanted;
    std::vector<std::pair<std::string, std::string>> bones;
    // The expected list in skeleton order, each name quoted; empty when nothing resembles the
    // wanted name.
    std::string similar;
  };
  // Matching ignores case and works by containment in either direction: "spine" finds 'Spine1',
  // and "Hips_L" finds 'Hips'. The last case has seven matches, so 'arm7' is cut.
  const std::vector<Case> cases = {
      {"spine", {{"Spine", ""}, {"Spine1", "Spine"}, {"spine_02", "Spine1"}, {"Neck", "spine_02"}},
       "'Spine', 'Spine1', 'spine_02'"},
      {"Hips_L", {{"Hips", ""}, {"", "Hips"}}, "'Hips'"},  // the wanted name contains the bone's; empty names skipped
      {"pelvis", {{"Hips", ""}, {"Spine", "Hips"}}, ""},
      {"arm", {{"arm1", ""}, {"ARM2", ""}, {"arm3", ""}, {"Arm4", ""}, {"arm5", ""}, {"arm6", ""}, {"arm7", ""}},
       "'arm1', 'ARM2', 'arm3', 'Arm4', 'arm5', 'arm6'"},  // six at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    const SkinData3D skin = skin_of(c.bones);
    EXPECT_EQ(similar_bone_names(skin, c.wanted), c.similar);
    BoneMap3D map;
    map.bones[humanoid_bone_index("Chest")] = c.wanted;  // not required: the only diagnostic besides those
    std::vector<Scene3DDiag> diags;
    validate_bone_map(map, skin, diags);
    // One diagnostic for Chest plus 17 for the required bones this map leaves out. The missing
    // node is reported ahead of the required ones, hence index 0 below.
    ASSERT_EQ(diags.size(), 18u);
    EXPECT_EQ(diags[0].code, "anim.bonemap.bone_missing");
    EXPECT_EQ(diags[0].key, "bones.Chest");
    // With no similar names the whole parenthesis is left out, as in the "pelvis" case.
    const std::string tail = c.similar.empty() ? "" : " (similar: " + c.similar + ")";
    EXPECT_EQ(diags[0].detail, "'" + std::string(c.wanted) + "' is not a node of the file" + tail);
    EXPECT_EQ(diags[0].fix,
              "name a node of the model's skeleton (inspect-scene's skin.bone_names lists them), or write null when "
              "the skeleton has no such bone");
  }
}

TEST(BoneMapValidation, OneNodePlayingSeveralBonesIsReportedOnEachLaterOne) {
  Rig two = rig_of(kRequired);
  // The extra node sits under n_spine, so it is a plausible chest, and what is wrong is that two
  // map entries name it.
  two.skin.bones.push_back({"n_chest", two.skin.find_bone("n_spine"), {}});
  two.map.bones[humanoid_bone_index("Chest")] = "n_chest";
  two.map.bones[humanoid_bone_index("UpperChest")] = "n_chest";
  std::vector<Scene3DDiag> duplicates;
  // Keeps the duplicates alone, so the test does not depend on what else is reported for such a
  // map.
  for (const Scene3DDiag& d : validate(two)) {
    if (d.code == "anim.bonemap.duplicate") duplicates.push_back(d);
  }
  ASSERT_EQ(duplicates.size(), 1u);
  // The diagnostic is filed under the bone that comes later in the profile, while its detail names
  // both.
  EXPECT_EQ(duplicates[0].key, "bones.UpperChest");
  EXPECT_EQ(duplicates[0].detail, "'n_chest' plays both Chest and UpperChest");
  EXPECT_EQ(duplicates[0].fix, "one node plays one profile bone: map the other to its own node or to null");
  expect_all_unresolved(two.map);

  Rig three = rig_of(kRequired);
  // Three bones on one node form three pairs: Spine with Chest, Spine with UpperChest, and Chest
  // with UpperChest.
  for (const char* bone : {"Spine", "Chest", "UpperChest"}) three.map.bones[humanoid_bone_index(bone)] = "n_spine";
  std::vector<std::pair<std::string, std::string>> seen;
  for (const Scene3DDiag& d : validate(three)) {
    if (d.code == "anim.bonemap.duplicate") seen.push_back({d.key, d.detail});
  }
  // Reports are ordered by the later bone of the pair, then by the earlier one, so UpperChest
  // appears twice.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"bones.Chest", "'n_spine' plays both Spine and Chest"},
                      {"bones.UpperChest", "'n_spine' plays both Spine and UpperChest"},
                      {"bones.UpperChest", "'n_spine' plays both Chest and UpperChest"}}));
}

TEST(BoneMapValidation, TheFilesParentChainMustFollowTheProfiles) {
  const std::string fix =
      "map bones so the file's parent chain follows the profile's (Hips > Spine > Chest > ... > LeftShoulder > "
      "LeftUpperArm > ...)";
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> bones;  // hips, spine, leg under them as given
    std::vector<std::pair<const char*, const char*>> map;
    // Diagnostics are expected in profile order whatever the order of the nodes: the last case
    // lists spine first but wants Hips reported first.
    std::vector<std::pair<std::string, std::string>> want;  // key, detail
  };
  // A bone's nearest mapped ancestor in the file is compared with its nearest mapped ancestor in
  // the profile. In the first case, spine climbs to leg_l, which plays LeftUpperLeg, where the
  // profile leads to Hips. The leg itself hangs under hips and passes.
  const std::vector<Case> cases = {
      {"spine under the left leg",
       {{"hips", ""}, {"leg_l", "hips"}, {"spine", "leg_l"}},
       {{"Hips", "hips"}, {"LeftUpperLeg", "leg_l"}, {"Spine", "spine"}},
       {{"bones.Spine",
         "Spine -> 'spine': its nearest mapped ancestor in the file is 'leg_l' (LeftUpperLeg), the profile expects "
         "'hips' (Hips)"}}},
      {"unmapped nodes between are skipped, nothing above hips",
       {{"armature", ""}, {"hips", "armature"}, {"extra", "hips"}, {"spine", "extra"}},
       {{"Hips", "hips"}, {"Spine", "spine"}},
       {}},
      {"root mapped beside hips",
       {{"root", ""}, {"hips", ""}, {"spine", "hips"}},
       {{"Root", "root"}, {"Hips", "hips"}, {"Spine", "spine"}},
       {{"bones.Hips",
         "Hips -> 'hips': its nearest mapped ancestor in the file is no mapped bone, the profile expects 'root' "
         "(Root)"}}},
      {"a mapped node above the top of the map",
       {{"spine", ""}, {"hips", "spine"}},
       {{"Hips", "hips"}, {"Spine", "spine"}},
       {{"bones.Hips",
         "Hips -> 'hips': its nearest mapped ancestor in the file is 'spine' (Spine), the profile expects no mapped "
         "bone (it is the top of the map)"},
        {"bones.Spine",
         "Spine -> 'spine': its nearest mapped ancestor in the file is no mapped bone, the profile expects 'hips' "
         "(Hips)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BoneMap3D map;
    for (const auto& [bone, node] : c.map) map.bones[humanoid_bone_index(bone)] = node;
    // The other required bones are declared absent, so only the chain is checked.
    for (const std::string& bone : kRequired) {
      if (map.bones[humanoid_bone_index(bone)].empty()) map.null_bones[humanoid_bone_index(bone)] = true;
    }
    std::vector<Scene3DDiag> diags;
    validate_bone_map(map, skin_of(c.bones), diags);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Scene3DDiag& d : diags) {
      EXPECT_EQ(d.code, "anim.bonemap.hierarchy");
      EXPECT_EQ(d.fix, fix);
      got.push_back({d.key, d.detail});
    }
    EXPECT_EQ(got, c.want);
    // A broken chain is enough to reject the map, even though all its names resolve.
    EXPECT_EQ(map.valid, c.want.empty());
    if (!map.valid) expect_all_unresolved(map);
  }

  // A node that plays two profile bones is named after the lower one.
  BoneMap3D map;
  // Spelling out the first pair fixes the element type for the braced ones after it. Spine and
  // Chest share 'torso', and the leg hangs under that node, where the profile expects Hips.
  for (const auto& [bone, node] : {std::pair{"Hips", "hips"}, {"Spine", "torso"}, {"Chest", "torso"}, {"LeftUpperLeg", "leg"}}) {
    map.bones[humanoid_bone_index(bone)] = node;
  }
  for (const std::string& bone : kRequired) {
    if (map.bones[humanoid_bone_index(bone)].empty()) map.null_bones[humanoid_bone_index(bone)] = true;
  }
  std::vector<Scene3DDiag> diags;
  validate_bone_map(map, skin_of({{"hips", ""}, {"torso", "hips"}, {"leg", "torso"}}), diags);
  std::vector<std::string> leg;
  // The shared node brings a duplicate diagnostic as well, so the leg's own entries are picked out
  // by key.
  for (const Scene3DDiag& d : diags) {
    if (d.key == "bones.LeftUpperLeg") leg.push_back(d.code + ": " + d.detail);
  }
  EXPECT_EQ(leg, std::vector<std::string>{
                     "anim.bonemap.hierarchy: LeftUpperLeg -> 'leg': its nearest mapped ancestor in the file is 'torso' "
                     "(Spine), the profile expects 'hips' (Hips)"});
}

TEST(BoneMapValidation, ASkinWithBrokenParentsEndsTheWalkInsteadOfLooping) {
  SkinData3D skin = skin_of({{"hips", ""}, {"a", ""}, {"b", ""}, {"spine", ""}});
  // Indices are hips 0, a 1, b 2, spine 3. Climbing from spine goes 1, 2, 1, 2 and meets neither a
  // mapped bone nor a root, so the walk needs a bound of its own.
  skin.bones[1].parent = 2;  // a <-> b: a loop no import makes
  skin.bones[2].parent = 1;
  skin.bones[3].parent = 1;
  // 99 lies past the four bones and has to end the climb like a missing parent, without being used
  // as an index.
  skin.bones[0].parent = 99;
  BoneMap3D map;
  map.bones[humanoid_bone_index("Hips")] = "hips";
  map.bones[humanoid_bone_index("Spine")] = "spine";
  for (const std::string& bone : kRequired) {
    if (map.bones[humanoid_bone_index(bone)].empty()) map.null_bones[humanoid_bone_index(bone)] = true;
  }
  std::vector<Scene3DDiag> diags;
  validate_bone_map(map, skin, diags);
  // Hips, the top of this map, may have no mapped ancestor, so the single diagnostic belongs to
  // Spine, whose climb does not reach hips.
  EXPECT_EQ(codes_of(diags), std::vector<std::string>{"anim.bonemap.hierarchy"});
}

TEST(BoneMapValidation, FillBoneIndicesSetsAllFiftySix) {
  BoneMap3D map;
  // A fresh map starts out unresolved, so -1 needs no separate initialisation by callers.
  for (int32_t index : map.bone_indices) EXPECT_EQ(index, -1);
  fill_bone_indices(map, 4);
  EXPECT_EQ(std::count(map.bone_indices.begin(), map.bone_indices.end(), 4), 56);
}

}  // namespace
}  // namespace game

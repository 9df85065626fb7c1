// Checking a cleanly read bone map against the model's skeleton.
#include <string>

#include "assets/skin_data_3d.h"
#include "scene3d/skeleton/bone_map_3d.h"

namespace game {

namespace {

// bone is used as an index unchecked, so it must be below kHumanoidBoneCount; 1 gives the subject
// "bones.Hips".
void add(std::vector<Scene3DDiag>& diags, const char* code, size_t bone, std::string detail, std::string fix) {
  diags.push_back({code, std::string("bones.") + humanoid_profile()[bone].name, std::move(detail), std::move(fix)});
}

// Folds A to Z only and leaves other bytes alone, so multi-byte UTF-8 names stay intact and the
// locale plays no part.
std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A skin built in code may break the parents-first rule; a parent index out
// of range ends the chain, and no walk takes more steps than there are bones.
int32_t skin_parent(const SkinData3D& skin, int32_t bone) {
  // Only the parent is range-checked, not bone itself. A result of 0 or more can therefore be
  // passed straight back in to climb further.
  const int32_t parent = skin.bones[static_cast<size_t>(bone)].parent;
  return parent >= 0 && static_cast<size_t>(parent) < skin.bones.size() ? parent : -1;
}

// Expects every entry of bone_indices to be -1 on entry. Names that are ambiguous or missing leave
// theirs at -1, so check_hierarchy later treats those bones as unmapped.
void resolve_names(BoneMap3D& map, const SkinData3D& skin, std::vector<Scene3DDiag>& diags) {
  for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
    const std::string& node = map.bones[i];
    if (node.empty()) continue;
    const int32_t r = skin.find_bone(node);
    // The ambiguous result -2 must be tested before r < 0, which would otherwise report it as a
    // missing node.
    if (r == -2) {
      add(diags, "anim.bonemap.bone_ambiguous", i, "the file has more than one node named '" + node + "'",
          "rename the duplicates in the DCC tool before exporting (glTF node names are how the map finds a bone)");
      continue;
    }
    if (r < 0) {
      const std::string similar = similar_bone_names(skin, node);
      add(diags, "anim.bonemap.bone_missing", i,
          "'" + node + "' is not a node of the file" + (similar.empty() ? "" : " (similar: " + similar + ")"),
          "name a node of the model's skeleton (inspect-scene's skin.bone_names lists them), or write null when "
          "the skeleton has no such bone");
      continue;
    }
    // Looks only at lower profile indices, so each clashing pair is reported once, at its higher
    // index. Three bones sharing a node give three reports: one at the second bone, two at the
    // third.
    for (size_t j = 0; j < i; ++j) {
      if (map.bone_indices[j] != r) continue;
      add(diags, "anim.bonemap.duplicate", i,
          "'" + node + "' plays both " + humanoid_profile()[j].name + " and " + humanoid_profile()[i].name,
          "one node plays one profile bone: map the other to its own node or to null");
    }
    map.bone_indices[i] = r;
  }
}

// Tests the written name rather than the resolved index, so a required bone whose name failed to
// resolve is not reported a second time here.
void check_required(const BoneMap3D& map, std::vector<Scene3DDiag>& diags) {
  for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
    const HumanoidBone3D& bone = humanoid_profile()[i];
    if (!bone.required || !map.bones[i].empty() || map.null_bones[i]) continue;
    const std::string name = bone.name;
    add(diags, "anim.bonemap.required_missing", i, name + " is required by the humanoid profile and is not in the map",
        "map it to the node that plays it, or write \"" + name + "\": null when the skeleton has none (its motion is "
        "then dropped)");
  }
}

// For each mapped bone, compares its nearest mapped ancestor in the profile with the one in the
// file. Unmapped bones are skipped on both sides: without Chest and UpperChest, LeftShoulder is
// expected under Spine, and extra helper nodes between them in the file do no harm.
void check_hierarchy(const BoneMap3D& map, const SkinData3D& skin, std::vector<Scene3DDiag>& diags) {
  // The lowest profile bone each skin bone plays, -1 for none.
  std::vector<int32_t> played_by(skin.bones.size(), -1);
  // Runs downwards so that the lowest profile index is written last and wins when several bones
  // share a node.
  for (size_t i = kHumanoidBoneCount; i-- > 0;) {
    if (map.bone_indices[i] >= 0) played_by[static_cast<size_t>(map.bone_indices[i])] = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < kHumanoidBoneCount; ++i) {
    const int32_t x = map.bone_indices[i];
    if (x < 0) continue;
    int32_t p = humanoid_parent_index(static_cast<int32_t>(i));
    while (p >= 0 && map.bone_indices[static_cast<size_t>(p)] < 0) p = humanoid_parent_index(p);
    const int32_t expected = p >= 0 ? map.bone_indices[static_cast<size_t>(p)] : -1;
    int32_t found = skin_parent(skin, x);
    // The step count is what ends a cyclic chain: if two unplayed bones name each other as parent,
    // found becomes -1 once the count reaches the number of bones.
    for (size_t steps = 0; found >= 0 && played_by[static_cast<size_t>(found)] < 0; ++steps) {
      found = steps < skin.bones.size() ? skin_parent(skin, found) : -1;
    }
    // Two -1 values also agree, which is how the topmost mapped bone passes.
    if (found == expected) continue;
    // The walk above stops only at -1 or at a played bone, so a found of 0 or more has a valid
    // played_by entry to index with.
    const std::string file_side =
        found < 0 ? std::string("no mapped bone")
                  : "'" + skin.bones[static_cast<size_t>(found)].name + "' (" +
                        humanoid_profile()[static_cast<size_t>(played_by[static_cast<size_t>(found)])].name + ")";
    const std::string profile_side =
        expected < 0 ? std::string("no mapped bone (it is the top of the map)")
                     : "'" + skin.bones[static_cast<size_t>(expected)].name + "' (" +
                           humanoid_profile()[static_cast<size_t>(p)].name + ")";
    add(diags, "anim.bonemap.hierarchy", i,
        std::string(humanoid_profile()[i].name) + " -> '" + map.bones[i] +
            "': its nearest mapped ancestor in the file is " + file_side + ", the profile expects " + profile_side,
        "map bones so the file's parent chain follows the profile's (Hips > Spine > Chest > ... > LeftShoulder > "
        "LeftUpperArm > ...)");
  }
}

}  // namespace

void fill_bone_indices(BoneMap3D& map, int32_t value) { map.bone_indices.fill(value); }

// Matches when either lowered name contains the other, so "hip" finds "LeftHips" and "Hips_01"
// finds "Hips". Hits come in skin order, unranked, and stop at six.
std::string similar_bone_names(const SkinData3D& skin, std::string_view wanted) {
  const std::string lowered = ascii_lowered(wanted);
  std::string out;
  int count = 0;
  for (const SkinBone3D& bone : skin.bones) {
    // An empty name is contained in every string and would otherwise count as similar to anything.
    if (bone.name.empty()) continue;
    const std::string name = ascii_lowered(bone.name);
    if (name.find(lowered) == std::string::npos && lowered.find(name) == std::string::npos) continue;
    if (count > 0) out += ", ";
    out += "'" + bone.name + "'";
    if (++count == 6) break;
  }
  return out;
}

// The order matters: resolve_names fills the indices that check_hierarchy reads. Validity is
// judged by whether diags grew, so entries the caller already had in the list do not count against
// this map.
void validate_bone_map(BoneMap3D& map, const SkinData3D& skin, std::vector<Scene3DDiag>& diags) {
  const size_t before = diags.size();
  fill_bone_indices(map, -1);
  resolve_names(map, skin, diags);
  check_required(map, diags);
  check_hierarchy(map, skin, diags);
  map.valid = diags.size() == before;
  // All or nothing: one failed check clears even the indices that did resolve, so an invalid map
  // never exposes a partial result.
  if (!map.valid) fill_bone_indices(map, -1);
}

}  // namespace game

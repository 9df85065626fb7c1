#pragma once
// A model's bone map, "<model>.bonemap.json" beside it: for each humanoid
// profile bone, the node of the model that plays it. The reader turns the file
// into a BoneMap3D with one diagnostic per problem; validate_bone_map then
// checks a cleanly read map against the model's skeleton and resolves it.
// Retargeting uses only maps whose `valid` is set.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene3d_diag.h"
#include "scene3d/skeleton/humanoid_profile_3d.h"

namespace game {

struct SkinData3D;

struct BoneMap3D {
  std::string path;  // the bone map file, as the loader named it
  // Per profile bone: the node name, empty when the file does not map it.
  std::array<std::string, kHumanoidBoneCount> bones;
  // Per profile bone: the file maps it to null (the skeleton has no such bone).
  std::array<bool, kHumanoidBoneCount> null_bones{};
  bool fix_silhouette_enable = false;
  float fix_silhouette_threshold = 15.0f;  // degrees
  std::vector<int32_t> fix_silhouette_filter;  // profile bone indices, file order, duplicates kept
  // Written by validate_bone_map: per profile bone, its node's index among
  // the skin's bones, -1 when unresolved (all -1 unless valid).
  std::array<int32_t, kHumanoidBoneCount> bone_indices;
  bool valid = false;

  BoneMap3D();
};

// The bone map beside a model: the model's extension (a '.' after the last
// '/' or '\') replaced by ".bonemap.json", or that suffix appended.
std::string bone_map_path(std::string_view model_path);

// Resets `out`, names it `path` and reads `text` into it; appends a
// diagnostic for each problem and reads on past it where it can. True when
// it appended none.
bool read_bone_map(std::string_view text, const std::string& path, BoneMap3D& out,
                   std::vector<Scene3DDiag>& diags);

// The fix text for a name that is not a profile bone: the thumb naming of
// other tools, a name that differs only in case, or where the names are.
std::string profile_bone_hint(std::string_view name);

// Resolves every mapped node against the skin and checks the map: each node
// exactly once among the skin's bones, no node playing two bones, every
// required bone mapped or declared null, and the nodes' parent chain
// following the profile's. Sets `valid` when it appended no diagnostic;
// otherwise leaves every bone index -1.
void validate_bone_map(BoneMap3D& map, const SkinData3D& skin, std::vector<Scene3DDiag>& diags);

// Up to six skin bone names, each in single quotes, joined by ", ", whose
// lower-case form contains `wanted`'s or is contained in it; "" when none.
std::string similar_bone_names(const SkinData3D& skin, std::string_view wanted);

void fill_bone_indices(BoneMap3D& map, int32_t value);

}  // namespace game

#pragma once
// Clip libraries: further glTF files whose clips an AnimationPlayer3D also
// plays, and the clip sets that merge them with the target's own clips. A
// library of the target's skeleton is renumbered onto its bones; one of
// another skeleton is retargeted through the humanoid bone maps of both.
// Clip sets are built once per (target skin, target bone map, libraries)
// and shared while some player holds them.
#include <memory>
#include <string>
#include <vector>

#include "anim3d/clip_set_3d.h"
#include "assets/skin_data_3d.h"
#include "scene3d/skeleton/bone_map_3d.h"

namespace game {

// One loaded library file, shared by every player and scene that lists it.
struct AnimLibrary3D {
  std::string path;  // normalised, project-relative
  std::string name;  // asset_name_from_path(path): the <asset> of its clip ids
  std::shared_ptr<const SkinData3D> skin;
  std::shared_ptr<const BoneMap3D> bone_map;  // null without a bone map file
};

// The file name after the last '/' or '\', cut before its first '.', as a
// script identifier: "assets/anim/ual1.glb" -> "ual1".
std::string asset_name_from_path(const std::string& path);

// "'<bone map path>' has errors (...)" for a map that was read but is not
// valid, "'<bone map path>' does not exist" for none.
std::string bone_map_problem(const std::string& model_path, const BoneMap3D* map);

// The clip set of a target and its loaded libraries. Never fails: a library
// that cannot be used stays listed as unusable with a diagnostic.
std::shared_ptr<const ClipSet3D> load_anim_library(const std::shared_ptr<const SkinData3D>& target_skin,
                                                   const std::string& target_path,
                                                   const std::shared_ptr<const BoneMap3D>& target_bone_map,
                                                   const std::vector<std::shared_ptr<const AnimLibrary3D>>& libraries);

// One built clip set, remembered by the identity of what built it. Only
// weak references: the cache never keeps a set (or its inputs) alive.
struct ClipSetCacheEntry {
  std::weak_ptr<const SkinData3D> target_skin;
  std::weak_ptr<const BoneMap3D> target_bone_map;
  bool has_target_bone_map = false;
  std::vector<std::weak_ptr<const AnimLibrary3D>> libraries;
  std::weak_ptr<const ClipSet3D> clip_set;

  bool matches(const std::shared_ptr<const SkinData3D>& skin, const std::shared_ptr<const BoneMap3D>& bone_map,
               const std::vector<std::shared_ptr<const AnimLibrary3D>>& libs) const;
};

// Marks `entry` unusable with `message` and records the diagnostic in `set`.
void report_library_diag(ClipSetLibrary& entry, ClipSet3D& set, const std::string& code, const std::string& message,
                         const std::string& fix);

// Live entries of the process-wide clip-set cache (after purging the dead).
size_t clip_set_cache_size();

}  // namespace game

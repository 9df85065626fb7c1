#include "anim3d/anim_library_3d.h"

#include <algorithm>

#include "anim3d/clip_retarget.h"
#include "anim3d/retarget_rig.h"
#include "core/script_identifier.h"

namespace game {

namespace {

// Process-wide: players of every scene share a set built from the same objects.
std::vector<ClipSetCacheEntry>& clip_set_cache() {
  static std::vector<ClipSetCacheEntry> cache;
  return cache;
}

void purge_clip_set_cache() {
  std::erase_if(clip_set_cache(), [](const ClipSetCacheEntry& e) { return e.clip_set.expired(); });
}

bool usable_map(const std::shared_ptr<const BoneMap3D>& map) { return map && map->valid; }

}  // namespace

std::string asset_name_from_path(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return to_script_identifier(name);
}

std::string bone_map_problem(const std::string& model_path, const BoneMap3D* map) {
  const std::string path = bone_map_path(model_path);
  if (map) return "'" + path + "' has errors (its anim.bonemap.* diagnostics)";
  return "'" + path + "' does not exist";
}

bool ClipSetCacheEntry::matches(const std::shared_ptr<const SkinData3D>& skin,
                                const std::shared_ptr<const BoneMap3D>& bone_map,
                                const std::vector<std::shared_ptr<const AnimLibrary3D>>& libs) const {
  const std::shared_ptr<const SkinData3D> own_skin = target_skin.lock();
  if (!own_skin || own_skin != skin) return false;
  if (has_target_bone_map != static_cast<bool>(bone_map)) return false;
  if (bone_map) {
    const std::shared_ptr<const BoneMap3D> own_map = target_bone_map.lock();
    if (!own_map || own_map != bone_map) return false;
  }
  if (libraries.size() != libs.size()) return false;
  for (size_t i = 0; i < libs.size(); ++i) {
    const std::shared_ptr<const AnimLibrary3D> own = libraries[i].lock();
    if (!own || own != libs[i]) return false;
  }
  return true;
}

void report_library_diag(ClipSetLibrary& entry, ClipSet3D& set, const std::string& code, const std::string& message,
                         const std::string& fix) {
  entry.kind = kClipSourceUnusable;
  entry.message = message;
  set.diagnostics.push_back({code, message, fix});
}

size_t clip_set_cache_size() {
  purge_clip_set_cache();
  return clip_set_cache().size();
}

std::shared_ptr<const ClipSet3D> load_anim_library(const std::shared_ptr<const SkinData3D>& target_skin,
                                                   const std::string& target_path,
                                                   const std::shared_ptr<const BoneMap3D>& target_bone_map,
                                                   const std::vector<std::shared_ptr<const AnimLibrary3D>>& libraries) {
  purge_clip_set_cache();
  for (const ClipSetCacheEntry& entry : clip_set_cache()) {
    if (!entry.matches(target_skin, target_bone_map, libraries)) continue;
    if (std::shared_ptr<const ClipSet3D> hit = entry.clip_set.lock()) return hit;
  }

  auto set = std::make_shared<ClipSet3D>();
  auto skin = target_skin ? std::make_shared<SkinData3D>(*target_skin) : std::make_shared<SkinData3D>();
  const std::string target_name = asset_name_from_path(target_path);
  ClipSetLibrary own;
  own.name = target_name;
  own.path = target_path;
  own.kind = kClipSourceOwn;
  own.clip_count = static_cast<int32_t>(skin->clips.size());
  set->libraries.push_back(std::move(own));

  for (const std::shared_ptr<const AnimLibrary3D>& library : libraries) {
    if (!library) continue;
    ClipSetLibrary entry;
    entry.name = library->name;
    entry.path = library->path;
    entry.first_clip = static_cast<int32_t>(skin->clips.size());
    const SkinData3D empty;
    const SkinData3D& lib_skin = library->skin ? *library->skin : empty;
    const bool collides = std::any_of(set->libraries.begin(), set->libraries.end(),
                                      [&](const ClipSetLibrary& e) { return e.name == library->name; });
    std::string reason;
    if (library->path == target_path) {
      report_library_diag(entry, *set, "anim.libraries.self",
                          "'" + library->path + "' is the target's own file: its clips are always loaded",
                          "remove it from \"libraries\" (Anim." + target_name + ".<clip> plays them)");
    } else if (collides) {
      report_library_diag(entry, *set, "anim.libraries.collision",
                          "'" + library->path + "' becomes Anim." + library->name +
                              ", like the target or an earlier library",
                          "rename one file (the library name is the file stem)");
    } else if (compare_library_skeleton(lib_skin, *skin, reason)) {
      entry.kind = kClipSourceSameSkeleton;
      std::vector<SkinClip3D> clips = remap_clips_to_target(lib_skin, *skin, lib_skin.clips);
      for (SkinClip3D& c : clips) skin->clips.push_back(std::move(c));
    } else if (usable_map(target_bone_map) && usable_map(library->bone_map) && target_skin) {
      entry.kind = kClipSourceRetargeted;
      const RetargetRig lib_rig = build_retarget_rig(lib_skin, *library->bone_map);
      const RetargetRig target_rig = build_retarget_rig(*target_skin, *target_bone_map);
      RetargetStats stats;
      std::vector<SkinClip3D> clips = retarget_clips(lib_rig, target_rig, lib_skin.clips, stats);
      entry.mapped_bones = stats.mapped_bones;
      entry.dropped_tracks = stats.dropped_tracks;
      entry.folded_tracks = stats.folded_tracks;
      const auto& profile = humanoid_profile();
      for (int32_t p : lib_rig.turned_bones) {
        entry.silhouette_fixed.push_back(library->name + ":" + profile[static_cast<size_t>(p)].name);
      }
      for (int32_t p : target_rig.turned_bones) {
        entry.silhouette_fixed.push_back(target_name + ":" + profile[static_cast<size_t>(p)].name);
      }
      for (SkinClip3D& c : clips) skin->clips.push_back(std::move(c));
    } else {
      std::string problems;
      if (!usable_map(target_bone_map)) problems = bone_map_problem(target_path, target_bone_map.get());
      if (!usable_map(library->bone_map)) {
        problems += (problems.empty() ? "" : " and ") + bone_map_problem(library->path, library->bone_map.get());
      }
      report_library_diag(entry, *set, "anim.libraries.bonemap_missing",
                          "'" + library->path + "' has another skeleton than the target '" + target_path + "' (" +
                              reason + "), so its clips are retargeted, which needs a bone map on both sides: " +
                              problems,
                          "write the sidecars by hand (" + bone_map_path(target_path) + " and " +
                              bone_map_path(library->path) +
                              ": \"bones\" maps each profile bone to a node name, "
                              "docs/3d-general.md\xe3\x80\x8c" "BONEMAP\xe3\x80\x8d) and fix what it reports");
    }
    entry.clip_count = static_cast<int32_t>(skin->clips.size()) - entry.first_clip;
    set->libraries.push_back(std::move(entry));
  }
  set->skin = std::move(skin);

  ClipSetCacheEntry cached;
  cached.target_skin = target_skin;
  cached.target_bone_map = target_bone_map;
  cached.has_target_bone_map = static_cast<bool>(target_bone_map);
  for (const auto& library : libraries) cached.libraries.push_back(library);
  cached.clip_set = set;
  clip_set_cache().push_back(std::move(cached));
  return set;
}

}  // namespace game

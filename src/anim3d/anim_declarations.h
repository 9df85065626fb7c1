#pragma once
// The mixer-side declarations of an animation player: per-clip priority,
// mask, root motion and windows, the bone masks and the root-motion bone.
// Read while the scene loads (a problem is one diagnostic and fails the
// node); resolved against the target's skeleton at ready (a problem is
// logged and resolution goes on with what it could resolve).
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "anim3d/animation_mixer_3d.h"
#include "core/scene3d_diag.h"

namespace game {

class AnimationPlayer3D;
struct ClipDecl3D;

bool read_clips_json(const nlohmann::json& entry, const std::string& id, ClipSettings3D& settings, Scene3DDiag& diag);
bool read_bone_masks_json(const nlohmann::json& object, AnimationPlayer3D& player, Scene3DDiag& diag);
// A non-empty array of non-empty strings.
bool json_is_string_list(const nlohmann::json& value);
// "xz_yaw" 0, "xyz_yaw" 1, "xz" 2, "xyz" 3; false leaves `axes` untouched.
bool parse_root_motion_axes(const std::string& text, uint8_t& axes);

// The non-empty bone names joined with ", ", at most 24 then ", ...".
std::string list_bone_names(const SkinData3D& skin);
// The bone index of `name`, or a negative value after logging; `key` is
// "root_motion_bone" or "bone_masks", `path` is quoted in the detail.
int32_t resolve_root_motion_bone(const SkinData3D& skin, AnimationPlayer3D& player, const std::string& name,
                                 const char* key, const std::string& path);
void resolve_bone_masks(AnimationPlayer3D& player);
void drop_windows_past_length(AnimationPlayer3D& player, ClipDecl3D& decl, float length);

}  // namespace game

#include "anim3d/anim_node_keys.h"

#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "anim3d/anim_declarations.h"
#include "anim3d/animation_player_3d.h"
#include "anim3d/blend_space_reader.h"
#include "anim3d/bone_attachment_3d.h"
#include "core/scene3d_block_keys.h"

namespace game {

namespace {

using Json = nlohmann::json;

const char* const kClipsForm =
    "{\"<asset>.<clip>\": {\"loop\": bool, \"markers\": [{\"time\": s, \"name\": str, \"param\": str}]}} (the key = "
    "the value of Anim.<asset>.<clip>)";
const char* const kLibrariesForm =
    "an array of project-relative glTF paths whose clips the player also plays ([\"assets/anim/ual1.glb\"]; "
    "Anim.<file stem>.<clip>)";

bool fail(Scene3DDiag& diag, const char* code, const char* key, std::string detail, std::string fix) {
  make_scene3d_diag(diag, code, key, std::move(detail), std::move(fix));
  return false;
}

bool read_marker(const Json& e, ClipMarker3D& out) {
  if (!e.is_object()) return false;
  for (const auto& [k, v] : e.items()) {
    if (k != "time" && k != "name" && k != "param") return false;
  }
  const auto time = e.find("time");
  const auto name = e.find("name");
  if (time == e.end() || name == e.end() || !time->is_number() || !name->is_string()) return false;
  const double t = time->get<double>();
  const std::string& n = name->get_ref<const std::string&>();
  if (!std::isfinite(t) || t < 0.0 || n.empty() || n.size() > 48) return false;
  const auto param = e.find("param");
  if (param != e.end() && !param->is_string()) return false;
  out = ClipMarker3D{static_cast<float>(t), n, param != e.end() ? param->get<std::string>() : std::string()};
  return true;
}

}  // namespace

std::unique_ptr<Node3D> create_anim_node_3d(const std::string& type, const std::string& name) {
  if (type == "AnimationPlayer3D") return std::make_unique<AnimationPlayer3D>(name);
  if (type == "BoneAttachment3D") return std::make_unique<BoneAttachment3D>(name);
  return nullptr;
}

bool read_nonempty_string_key(const Json& object, const char* key, std::string& out, Scene3DDiag& diag,
                              const std::string& expected) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    make_invalid_value_diag(diag, object, key, expected);
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool read_player_clips_json(const Json& object, AnimationPlayer3D& player, Scene3DDiag& diag) {
  const auto clips = object.find("clips");
  if (clips == object.end()) return true;
  if (!clips->is_object()) {
    make_invalid_value_diag(diag, object, "clips", kClipsForm);
    return false;
  }
  static constexpr std::array<std::string_view, 7> kKeys = {"clamp_when_finished", "loop",     "markers", "mask",
                                                            "priority",            "root_motion", "windows"};
  for (const auto& [id, value] : clips->items()) {
    const std::string p = "clips." + id;
    if (!value.is_object()) return fail(diag, "scene3d.clips.invalid", "clips", "'" + p + "' must be an object", kClipsForm);
    const std::string unknown = find_unknown_key(value, kKeys);
    if (!unknown.empty()) {
      return fail(diag, "scene3d.clips.unknown_key", "clips", "'" + p + "." + unknown + "' is not a clip setting",
                  "a clip takes \"loop\" (default true), \"clamp_when_finished\" (default false), \"markers\", "
                  "\"windows\", \"root_motion\" (default true), \"priority\" (default \"Core\") and \"mask\"");
    }
    ClipSettings3D settings;
    if (json_read_bool(value, "loop", &settings.loop) == kJsonInvalid) {
      return fail(diag, "scene3d.clips.invalid", "clips", "'" + p + ".loop' must be true or false",
                  "loop true (default) repeats the clip; false stops at its end");
    }
    if (json_read_bool(value, "clamp_when_finished", &settings.clamp_when_finished) == kJsonInvalid) {
      return fail(diag, "scene3d.clips.invalid", "clips", "'" + p + ".clamp_when_finished' must be true or false",
                  "true holds the last pose when a loop: false clip ends (a jump in the air); false (default) fades "
                  "back to the rest pose over 0.1 s (Roblox)");
    }
    if (settings.clamp_when_finished && settings.loop) {
      return fail(diag, "scene3d.clips.invalid", "clips", "'" + p + ".clamp_when_finished' needs \"loop\": false",
                  "a looped clip never finishes: write \"loop\": false next to it");
    }
    if (const auto markers = value.find("markers"); markers != value.end()) {
      if (!markers->is_array()) {
        return fail(diag, "scene3d.clips.invalid", "clips", "'" + p + ".markers' must be an array", kClipsForm);
      }
      for (const Json& e : *markers) {
        ClipMarker3D m;
        if (!read_marker(e, m)) {
          return fail(diag, "scene3d.clips.invalid", "clips",
                      "'" + p + ".markers' entry " + diag_value_text(e) + " is not a marker",
                      "a marker is {\"time\": seconds >= 0, \"name\": \"footstep\" (<= 48 characters), \"param\": "
                      "\"left\"} (param optional)");
        }
        settings.markers.push_back(std::move(m));
      }
    }
    if (!read_clips_json(value, p, settings, diag)) return false;
    player.clip_decls.push_back(ClipDecl3D{id, std::move(settings)});
  }
  return true;
}

bool read_player_libraries_json(const Json& object, AnimationPlayer3D& player, Scene3DDiag& diag) {
  const auto libs = object.find("libraries");
  if (libs == object.end()) return true;
  if (!libs->is_array()) {
    make_invalid_value_diag(diag, object, "libraries", kLibrariesForm);
    return false;
  }
  for (const Json& e : *libs) {
    if (!e.is_string() || e.get_ref<const std::string&>().empty()) {
      return fail(diag, "scene3d.libraries.invalid", "libraries",
                  "'libraries' entry " + diag_value_text(e) + " is not a path", kLibrariesForm);
    }
    const std::string& path = e.get_ref<const std::string&>();
    for (const std::string& have : player.library_paths) {
      if (have == path) {
        return fail(diag, "scene3d.libraries.invalid", "libraries", "'" + path + "' is listed twice in 'libraries'",
                    "list each file once");
      }
    }
    player.library_paths.push_back(path);
  }
  return true;
}

bool read_animation_player_3d_json(const Json& object, Node3D& node, Scene3DDiag& diag) {
  if (auto* attachment = dynamic_cast<BoneAttachment3D*>(&node)) {
    if (!object.contains("bone_name")) {
      return fail(diag, "scene3d.bone_name.missing", "bone_name", "a BoneAttachment3D needs a 'bone_name'",
                  "add \"bone_name\": \"<a node name of the parent's glTF>\"");
    }
    return read_nonempty_string_key(object, "bone_name", attachment->bone_name, diag,
                                    "the glTF node name of a bone of the parent MeshInstance3D");
  }
  auto* player = dynamic_cast<AnimationPlayer3D*>(&node);
  if (!player) return true;
  return read_nonempty_string_key(object, "target", player->target, diag,
                                  "a node path to the skinned MeshInstance3D (default \"..\")") &&
         read_nonempty_string_key(object, "autoplay", player->autoplay, diag,
                                  "a clip id \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>) played from the "
                                  "start") &&
         read_player_clips_json(object, *player, diag) && read_player_libraries_json(object, *player, diag) &&
         read_bone_masks_json(object, *player, diag) && read_blend_spaces_json(object, *player, diag);
}

}  // namespace game

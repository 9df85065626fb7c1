#include "anim3d/anim_declarations.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "anim3d/anim_layers.h"
#include "anim3d/animation_player_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

const char* const kBoneSetForm =
    "{\"<name>\": {\"from\": \"<bone>\" or [\"<bone>\", ...] (the bone and everything under it), \"bones\": "
    "[\"<bone>\", ...] (exactly these)}} — either key or both";

bool clips_fail(Scene3DDiag& diag, std::string detail, std::string fix) {
  make_scene3d_diag(diag, "scene3d.clips.invalid", "clips", std::move(detail), std::move(fix));
  return false;
}

bool is_window(const Json& w) {
  if (!w.is_object()) return false;
  for (const auto& [k, v] : w.items()) {
    if (k != "name" && k != "from" && k != "to") return false;
  }
  const auto name = w.find("name");
  if (name == w.end() || !name->is_string()) return false;
  const std::string& n = name->get_ref<const std::string&>();
  if (n.empty() || n.size() > 48) return false;
  const auto from = w.find("from");
  if (from == w.end() || !from->is_number()) return false;
  const double f = from->get<double>();
  if (!std::isfinite(f) || f < 0.0) return false;
  const auto to = w.find("to");
  if (to == w.end() || !to->is_number()) return false;
  const double t = to->get<double>();
  return std::isfinite(t) && t > f;
}

bool is_bone_set(const std::string& name, const Json& v) {
  if (name.empty() || !v.is_object() || v.empty()) return false;
  for (const auto& [k, value] : v.items()) {
    if (k == "from") {
      const bool one = value.is_string() && !value.get_ref<const std::string&>().empty();
      if (!one && !json_is_string_list(value)) return false;
    } else if (k == "bones") {
      if (!json_is_string_list(value)) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> string_list(const Json& v) {
  std::vector<std::string> out;
  if (v.is_string()) {
    out.push_back(v.get<std::string>());
  } else {
    for (const Json& e : v) out.push_back(e.get<std::string>());
  }
  return out;
}

std::string fixed6(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

}  // namespace

bool json_is_string_list(const Json& value) {
  if (!value.is_array() || value.empty()) return false;
  return std::all_of(value.begin(), value.end(),
                     [](const Json& e) { return e.is_string() && !e.get_ref<const std::string&>().empty(); });
}

bool parse_root_motion_axes(const std::string& text, uint8_t& axes) {
  static const char* const kNames[] = {"xz_yaw", "xyz_yaw", "xz", "xyz"};
  for (uint8_t i = 0; i < 4; ++i) {
    if (text == kNames[i]) {
      axes = i;
      return true;
    }
  }
  return false;
}

bool read_clips_json(const Json& entry, const std::string& id, ClipSettings3D& settings, Scene3DDiag& diag) {
  if (const auto p = entry.find("priority"); p != entry.end()) {
    uint8_t layer = 0;
    if (!p->is_string() || !parse_anim_layer(p->get<std::string>(), layer)) {
      return clips_fail(diag,
                        "'" + id + ".priority' must be one of " + anim_layer_names_text() + ", got " +
                            diag_value_text(*p),
                        "the Roblox Enum.AnimationPriority item names, lowest first (Core is the default; a higher "
                        "priority overrides the lower ones on the bones it animates)");
    }
    settings.priority = layer;
  }
  if (const auto m = entry.find("mask"); m != entry.end()) {
    if (!m->is_string() || m->get_ref<const std::string&>().empty()) {
      return clips_fail(diag,
                        "'" + id + ".mask' must be the name of one of the player's bone_masks, got " +
                            diag_value_text(*m),
                        "declare the set in the AnimationPlayer3D's \"bone_masks\" and name it here");
    }
    settings.mask = m->get<std::string>();
  }
  if (json_read_bool(entry, "root_motion", &settings.root_motion) == kJsonInvalid) {
    return clips_fail(diag, "'" + id + ".root_motion' must be true or false",
                      "true (default) moves the character by the clip's root bone when the player has a "
                      "root_motion_bone; false keeps that clip's root motion in the drawn pose");
  }
  const auto w = entry.find("windows");
  if (w == entry.end()) return true;
  const std::string window_fix =
      "a window is {\"name\": \"Hit\" (<= 48 characters, unique in the clip), \"from\": seconds >= 0, \"to\": "
      "seconds > from}";
  if (!w->is_array()) return clips_fail(diag, "'" + id + ".windows' must be an array", window_fix);
  for (const Json& e : *w) {
    if (!is_window(e)) {
      return clips_fail(diag, "'" + id + ".windows' entry " + diag_value_text(e) + " is not a window", window_fix);
    }
    const std::string name = e["name"].get<std::string>();
    for (const ClipWindow3D& have : settings.windows) {
      if (have.name == name) return clips_fail(diag, "'" + id + ".windows' names '" + name + "' twice", window_fix);
    }
    settings.windows.push_back(
        ClipWindow3D{name, static_cast<float>(e["from"].get<double>()), static_cast<float>(e["to"].get<double>())});
  }
  std::stable_sort(settings.windows.begin(), settings.windows.end(),
                   [](const ClipWindow3D& a, const ClipWindow3D& b) { return a.from < b.from; });
  return true;
}

bool read_bone_masks_json(const Json& object, AnimationPlayer3D& player, Scene3DDiag& diag) {
  if (const auto b = object.find("bone_masks"); b != object.end()) {
    if (!b->is_object()) {
      make_invalid_value_diag(diag, object, "bone_masks", kBoneSetForm);
      return false;
    }
    for (const auto& [name, value] : b->items()) {
      if (!is_bone_set(name, value)) {
        make_scene3d_diag(diag, "scene3d.bone_masks.invalid", "bone_masks",
                          "'bone_masks." + name + "' is " + diag_value_text(value) + ", not a bone set", kBoneSetForm);
        return false;
      }
      BoneMaskDecl3D decl;
      decl.name = name;
      if (value.contains("from")) decl.from = string_list(value["from"]);
      if (value.contains("bones")) decl.bones = string_list(value["bones"]);
      player.bone_mask_decls.push_back(std::move(decl));
    }
  }
  const auto bone = object.find("root_motion_bone");
  if (bone != object.end()) {
    if (!bone->is_string() || bone->get_ref<const std::string&>().empty()) {
      make_invalid_value_diag(diag, object, "root_motion_bone",
                              "the glTF node name of the bone whose motion moves the character (a root / Hips bone)");
      return false;
    }
    player.root_motion_bone = bone->get<std::string>();
  }
  const auto axes = object.find("root_motion_axes");
  if (axes == object.end()) return true;
  uint8_t value = 0;
  if (!axes->is_string() || !parse_root_motion_axes(axes->get<std::string>(), value)) {
    make_invalid_value_diag(diag, object, "root_motion_axes",
                            "\"xz_yaw\" (default: the horizontal motion + the turn), \"xyz_yaw\", \"xz\" or \"xyz\"");
    return false;
  }
  player.root_motion_axes = value;
  if (bone == object.end()) {
    make_scene3d_diag(diag, "scene3d.root_motion_axes.invalid", "root_motion_axes",
                      "'root_motion_axes' does nothing without 'root_motion_bone'",
                      "name the root bone in \"root_motion_bone\" (root motion is off without it)");
    return false;
  }
  return true;
}

std::string list_bone_names(const SkinData3D& skin) {
  std::string out;
  int listed = 0;
  for (const SkinBone3D& b : skin.bones) {
    if (b.name.empty()) continue;
    if (listed == 24) {
      out += ", ...";
      break;
    }
    out += (listed ? ", " : "") + b.name;
    ++listed;
  }
  return listed ? out : "(no named bone)";
}

int32_t resolve_root_motion_bone(const SkinData3D& skin, AnimationPlayer3D& player, const std::string& name,
                                 const char* key, const std::string& path) {
  const int32_t index = skin.find_bone(name);
  const bool root = std::string(key) == "root_motion_bone";
  if (index == -2) {
    log_anim_diag(player, root ? "anim.root_motion.ambiguous_bone" : "anim.bone_masks.ambiguous_bone", key,
                  "'" + name + "' (" + path + ") names more than one node of " + player.target_asset_path,
                  "rename the nodes in the file so the bone's name is unique");
  } else if (index < 0) {
    log_anim_diag(player, root ? "anim.root_motion.unknown_bone" : "anim.bone_masks.unknown_bone", key,
                  "'" + name + "' (" + path + ") is not a bone of " + player.target_asset_path +
                      " (bones: " + list_bone_names(skin) + ")",
                  "use a node name of the glTF file; inspect-scene lists them under the mesh's `skin`");
  }
  return index;
}

void resolve_bone_masks(AnimationPlayer3D& player) {
  const SkinData3D* skin = player.mixer.skin();
  if (!skin) return;
  const size_t count = skin->bones.size();
  std::vector<BoneMask3D> masks;
  for (const BoneMaskDecl3D& d : player.bone_mask_decls) {
    BoneMask3D mask{d.name, std::vector<uint8_t>(count, 0)};
    for (const std::string& name : d.from) {
      const int32_t i = resolve_root_motion_bone(*skin, player, name, "bone_masks", "bone_masks." + d.name + ".from");
      if (i < 0) continue;
      std::vector<uint8_t> marks(count, 0);
      marks[static_cast<size_t>(i)] = 1;
      for (size_t b = static_cast<size_t>(i) + 1; b < count; ++b) {
        const int32_t parent = skin->bones[b].parent;
        if (parent >= 0 && marks[static_cast<size_t>(parent)]) marks[b] = 1;
      }
      for (size_t b = 0; b < count; ++b) mask.bones[b] |= marks[b];
    }
    for (const std::string& name : d.bones) {
      const int32_t i = resolve_root_motion_bone(*skin, player, name, "bone_masks", "bone_masks." + d.name + ".bones");
      if (i >= 0) mask.bones[static_cast<size_t>(i)] = 1;
    }
    masks.push_back(std::move(mask));
  }
  player.mixer.set_bone_masks(std::move(masks));

  std::string declared;
  for (const BoneMaskDecl3D& d : player.bone_mask_decls) declared += (declared.empty() ? "" : ", ") + d.name;
  if (declared.empty()) declared = "none declared";
  const auto& settings = player.mixer.settings();
  for (size_t i = 0; i < settings.size(); ++i) {
    const std::string& mask = settings[i].mask;
    if (mask.empty() || player.mixer.find_bone_mask(mask) >= 0) continue;
    log_anim_diag(player, "anim.clips.unknown_mask", "clips",
                  "clips.\"" + player.clip_id(static_cast<int32_t>(i)) + "\".mask '" + mask +
                      "' is not one of the player's bone_masks (" + declared + ")",
                  "declare it in \"bone_masks\" (the track plays on every bone until then)");
  }

  player.mixer.set_root_motion(-1, player.root_motion_axes);
  player.root_motion_basis = Basis();
  if (player.root_motion_bone.empty()) return;
  const int32_t g =
      resolve_root_motion_bone(*skin, player, player.root_motion_bone, "root_motion_bone", "root_motion_bone");
  if (g < 0) return;
  player.mixer.set_root_motion(g, player.root_motion_axes);
  std::vector<int32_t> chain;
  for (int32_t p = skin->bones[static_cast<size_t>(g)].parent; p >= 0; p = skin->bones[static_cast<size_t>(p)].parent)
    chain.push_back(p);
  Basis a;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    a = a * bone_pose_to_transform(skin->bones[static_cast<size_t>(*it)].rest).basis;
  player.root_motion_basis = a;
}

void drop_windows_past_length(AnimationPlayer3D& player, ClipDecl3D& decl, float length) {
  std::vector<ClipWindow3D> kept;
  for (const ClipWindow3D& w : decl.settings.windows) {
    if (length + 1e-4f < w.to) {
      log_anim_diag(player, "anim.window.out_of_range", "clips",
                    "window '" + w.name + "' of '" + decl.id + "' ends at " + fixed6(w.to) +
                        " s, past the clip's length " + fixed6(length) + " s",
                    "keep the window inside [0, length] (inspect-scene lists the length)");
      continue;
    }
    kept.push_back(w);
  }
  decl.settings.windows = std::move(kept);
}

}  // namespace game

/*
 * Binds a player node to a skinned mesh and turns its declarations into mixer state. resolve()
 * releases the old claim, claims the new target, builds clip_set, and then applies clip settings,
 * bone masks and blend spaces before autoplay, since each stage reads what the earlier ones left
 * in the mixer. load_clip translates written ids into indices into the merged skin for clip
 * settings, blend points and autoplay alike. A bad entry is reported through log_anim_diag and the
 * rest carries on, while a target that cannot be used ends resolve() early with target_id at 0.
 */
#include "anim3d/animation_player_3d.h"

#include <algorithm>
#include <cstdio>

#include "anim3d/anim_declarations.h"
#include "anim3d/anim_library_3d.h"
#include "anim3d/animation_pass.h"
#include "core/json_line.h"
#include "core/script_identifier.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"

namespace game {

namespace {

// Prints six decimals, so 1.5 becomes "1.500000". The largest float needs 39 digits before the
// point, which still fits the buffer with its sign, decimals and terminator.
std::string fixed6(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

}  // namespace

std::string anim_node_path(const Node& node) {
  std::vector<const std::string*> names;
  // Climbs from the node upwards and stops at the root, which has no parent, so the root's own
  // name is left out. For Anim under Hero it collects Anim, Hero, and the reverse loop below
  // writes "/Hero/Anim".
  for (const Node* n = &node; n && n->parent(); n = n->parent()) names.push_back(&n->name());
  if (names.empty()) return "/";
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + **it;
  return out;
}

void log_anim_diag(const Node& node, const std::string& code, const std::string& key, const std::string& detail,
                   const std::string& fix) {
  const std::string line = JsonLine()
                               .str("code", code)
                               .str("detail", detail)
                               .str("fix", fix)
                               .str("key", key)
                               .str("node", anim_node_path(node))
                               .build();
  platform::log_error("%s", line.c_str());
}

void log_blend_space_diag(const Node& player, const std::string& code, const std::string& detail,
                          const std::string& fix) {
  log_anim_diag(player, code, "blend_spaces", detail, fix);
}

std::string join_source_asset_ids(const ClipSet3D& set) {
  std::string out;
  for (size_t i = 0; i < set.libraries.size(); ++i) out += (i ? ", " : "") + set.libraries[i].name;
  return out;
}

// A source's clips are one contiguous run in the merged skin: first_clip 4 with clip_count 2 lists
// clips 4 and 5, each prefixed with the source's name. A source without usable clips yields a note
// in parentheses instead, so messages built from the list still explain themselves.
std::string list_source_clip_ids(const ClipSet3D& set, const ClipSetLibrary& source) {
  if (source.kind == kClipSourceUnusable) return "(unusable: " + source.message + ")";
  if (source.clip_count <= 0) return "(the file has no animation)";
  std::string out;
  for (int32_t i = 0; i < source.clip_count; ++i) {
    const size_t g = static_cast<size_t>(source.first_clip + i);
    // Ends the list at the skin's last clip if the source's run reaches further than the skin
    // does.
    if (!set.skin || g >= set.skin->clips.size()) break;
    out += (i ? ", " : "") + source.name + "." + set.skin->clips[g].identifier;
  }
  return out;
}

std::string list_clip_ids(const ClipSet3D& set) {
  std::string out;
  for (size_t i = 0; i < set.libraries.size(); ++i) out += (i ? "; " : "") + list_source_clip_ids(set, set.libraries[i]);
  return out;
}

AnimationPlayer3D::AnimationPlayer3D(std::string name) : Node3D(std::move(name)) {}

AnimationPlayer3D::~AnimationPlayer3D() {
  // Covers a player destroyed while still registered, which would leave a dangling pointer in the
  // tree's list. After exit_tree_3d registered_ is null and this does nothing.
  if (registered_) std::erase(registered_->animation_players(), static_cast<Node3D*>(this));
}

void AnimationPlayer3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  t->animation_players().push_back(this);
  // Remembers which tree holds the entry, so removal goes to that same list without relying on
  // tree().
  registered_ = t;
  // Runs for every player that enters, which works because slots already filled are left as they
  // are.
  install_animation_services(*t);
}

void AnimationPlayer3D::exit_tree_3d() {
  if (registered_) std::erase(registered_->animation_players(), static_cast<Node3D*>(this));
  registered_ = nullptr;
}

// The target is kept as an id and looked up on each call, so a mesh that has left the tree gives
// null instead of a stale pointer.
MeshInstance3D* AnimationPlayer3D::target_mesh() const {
  if (!tree() || target_id == 0) return nullptr;
  return dynamic_cast<MeshInstance3D*>(tree()->find_node(target_id));
}

void AnimationPlayer3D::resolve() {
  // Has to come before target_id is cleared, because target_mesh() reads it. The claim is released
  // only if it is still this player's own, so another player's claim survives.
  if (MeshInstance3D* old = target_mesh()) {
    SkeletonInstance3D* s = old->skeleton();
    if (s && s->driver == node_id()) s->driver = 0;
  }
  target_id = 0;
  skin.reset();
  clip_set.reset();
  std::vector<ClipSettings3D> none;
  // Emptying the mixer as well means that an early return below leaves it without clips, not with
  // a pointer into the skin released above.
  mixer.set_clips(nullptr, none);
  mixer.set_bone_masks({});
  mixer.set_root_motion(-1, root_motion_axes);
  posed = false;

  static const char* kTargetFix =
      "the AnimationPlayer3D drives the MeshInstance3D whose \"mesh\" is the skinned / animated .glb: make it a "
      "child of that MeshInstance3D (\"target\" defaults to \"..\" = the parent), or keep it where it is and point "
      "its \"target\" key at that node, relative to the AnimationPlayer3D (\"target\": \"../Model\" for a sibling "
      "named Model)";
  Node* found = get_node(target);
  if (!found) {
    log_anim_diag(*this, "anim.target.not_found", "target", "'" + target + "' does not resolve from the AnimationPlayer3D",
                  "point \"target\" at the MeshInstance3D that draws the glTF (a relative path; the default \"..\" = "
                  "the parent)");
    return;
  }
  auto* mesh = dynamic_cast<MeshInstance3D*>(found);
  if (!mesh || !mesh->skeleton()) {
    const std::string note = target == ".." ? "the default: the parent, " : "";
    const std::string what =
        mesh ? "a MeshInstance3D without a glTF skeleton (no skin / animation)" : "not a MeshInstance3D";
    log_anim_diag(*this, "anim.target.not_skinned", "target",
                  "'" + target + "' (" + note + "node '" + found->name() + "') is " + what, kTargetFix);
    return;
  }
  SkeletonInstance3D& instance = *mesh->skeleton();
  const uint64_t self = tree() ? tree()->ensure_node_id(this) : node_id();
  // A foreign claim blocks this player only while its id still leads to an AnimationPlayer3D
  // inside the tree. A claim left behind by a removed player is simply taken over.
  if (instance.driver != 0 && instance.driver != self && tree()) {
    Node* other = tree()->find_node(instance.driver);
    if (other && other->is_inside_tree() && dynamic_cast<AnimationPlayer3D*>(other)) {
      log_anim_diag(*this, "anim.target.shared", "target",
                    "'" + target + "' is already driven by another AnimationPlayer3D",
                    "use one AnimationPlayer3D per mesh (blend several clips with its tracks)");
      return;
    }
  }
  // From here on driven_skeleton accepts this player. The checks above return before this point,
  // so a refused player leaves the claim as it was.
  instance.driver = self;
  target_id = tree() ? tree()->ensure_node_id(mesh) : mesh->node_id();
  skin = instance.skin;
  // The mesh asset's name is preferred, and the node's own mesh_path is used when there is no
  // asset or its name is empty. The asset id, the part before the dot in clip ids, is derived from
  // the result.
  target_asset_path = mesh->mesh() ? mesh->mesh()->name : std::string();
  if (target_asset_path.empty()) target_asset_path = mesh->mesh_path;
  target_asset_id = asset_name_from_path(target_asset_path);

  // Without libraries the target's own clips become a set with a single source, so load_clip and
  // the listing helpers work the same way in both cases.
  if (libraries.empty()) {
    auto set = std::make_shared<ClipSet3D>();
    set->skin = skin;
    ClipSetLibrary own;
    own.name = target_asset_id;
    own.path = target_asset_path;
    own.clip_count = skin ? static_cast<int32_t>(skin->clips.size()) : 0;
    set->libraries.push_back(std::move(own));
    clip_set = set;
  } else {
    const std::shared_ptr<const BoneMap3D> bone_map = mesh->mesh() ? mesh->mesh()->bone_map : nullptr;
    clip_set = load_anim_library(skin, target_asset_path, bone_map, libraries);
    // A reused set reports its problems again: each player names itself.
    for (const ClipSetDiag& d : clip_set->diagnostics) log_anim_diag(*this, d.code, "libraries", d.message, d.fix);
  }
  // The mixer samples the merged skin: the target's bones with every clip.
  const SkinData3D* clips = clip_set->skin ? clip_set->skin.get() : skin.get();

  // One entry for each clip of the merged skin, in the same order; clips that no declaration names
  // keep the default settings.
  std::vector<ClipSettings3D> settings(clips ? clips->clips.size() : 0);
  const std::string assets = join_source_asset_ids(*clip_set);
  for (ClipDecl3D& decl : clip_decls) {
    std::string why;
    const int32_t index = load_clip(decl.id, why);
    if (index < 0) {
      log_anim_diag(*this, "anim.clips.unknown", "clips", why,
                    "key \"clips\" by the clip id \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>; assets: " +
                        assets + ")");
      continue;
    }
    // load_clip returns an index only if clip_set->skin exists and holds that clip, and clips is
    // that same skin then, so the access stays in range.
    const float length = clips->clips[static_cast<size_t>(index)].duration;
    std::vector<ClipMarker3D> kept;
    for (const ClipMarker3D& m : decl.settings.markers) {
      // The small tolerance absorbs rounding: for a clip of 1.0 s a marker at 1.00005 is kept,
      // while one at 1.01 is reported and dropped.
      if (m.time > length + 0.0001f) {
        log_anim_diag(*this, "anim.marker.out_of_range", "clips",
                      "marker '" + m.name + "' of '" + decl.id + "' at " + fixed6(m.time) +
                          " s is past the clip's length " + fixed6(length) + " s",
                      "put the marker inside [0, length] (inspect-scene lists the length)");
        continue;
      }
      kept.push_back(m);
    }
    // Sorted by time, with a stable sort so that markers at the same time stay in the order they
    // were declared.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ClipMarker3D& a, const ClipMarker3D& b) { return a.time < b.time; });
    decl.settings.markers = std::move(kept);
    drop_windows_past_length(*this, decl, length);
    // If two declarations name the same clip, the later one replaces the earlier one's settings.
    settings[static_cast<size_t>(index)] = decl.settings;
  }
  // Must precede resolve_blend_spaces(), which reads the skin, the loop settings and the bone
  // masks back from the mixer.
  mixer.set_clips(clips, settings);
  resolve_bone_masks(*this);
  resolve_blend_spaces();

  if (!autoplay.empty()) {
    std::string why;
    const int32_t index = load_clip(autoplay, why);
    if (index < 0) {
      log_anim_diag(*this, "anim.autoplay.unknown", "autoplay", why,
                    "set \"autoplay\" to a clip id \"<asset>.<clip>\" (the value of Anim.<asset>.<clip>; assets: " +
                        assets + ")");
    } else if (!(tree() && tree()->editor_view())) {
      // In the editor view the id is still checked and reported above, but playback does not
      // start.
      mixer.play_track(index, 0.0f, 1.0f, 1.0f);
    }
  }
}

void AnimationPlayer3D::resolve_blend_spaces() {
  // With no skin in the mixer no id could resolve, so this avoids one diagnostic for every blend
  // point.
  if (mixer.skin() == nullptr) return;
  std::vector<BlendSpaceDecl> kept;
  for (const BlendSpaceDecl& decl : blend_space_decls) {
    BlendSpaceDecl copy = decl;
    bool usable = true;
    for (size_t i = 0; i < copy.points.size(); ++i) {
      std::string why;
      copy.points[i].clip_index = load_clip(copy.points[i].clip, why);
      if (copy.points[i].clip_index >= 0) continue;
      // The loop goes on after a bad point, so one run reports every unknown clip of the space;
      // the space is dropped only afterwards.
      usable = false;
      log_blend_space_diag(*this, "anim.blend_spaces.unknown_clip",
                           "blend_spaces." + copy.name + ".blend_points[" + std::to_string(i) + "].clip: " + why,
                           "name a clip id \"<asset>.<clip>\" of the target or a library (the value of "
                           "Anim.<asset>.<clip>); the blend space is not usable until then");
    }
    if (!usable) continue;
    size_t looped = 0;
    std::string clips;
    for (const BlendPoint& p : copy.points) {
      const bool loop = mixer.clip_settings_at(p.clip_index).loop;
      looped += loop ? 1 : 0;
      clips += (clips.empty() ? "" : ", ") + p.clip + (loop ? " (loop)" : " (loop: false)");
    }
    // Mixed means some but not all: with three points, 2 looped clips are reported, while 0 or 3
    // are not. The space is kept either way.
    if (looped != 0 && looped != copy.points.size()) {
      log_blend_space_diag(*this, "anim.blend_spaces.mixed_loop",
                           "blend_spaces." + copy.name + " mixes looped and one-shot clips: " + clips,
                           "a blend space is one cycle: give every point's clip the same \"loop\" in \"clips\" (it "
                           "loops until then)");
    }
    // An unknown mask is only reported; the space is still handed to the mixer with the name as
    // written.
    if (!copy.mask.empty() && mixer.find_bone_mask(copy.mask) < 0) {
      std::string names;
      for (const BoneMask3D& m : mixer.bone_masks()) names += (names.empty() ? "" : ", ") + m.name;
      log_blend_space_diag(*this, "anim.blend_spaces.unknown_mask",
                           "blend_spaces." + copy.name + ".mask '" + copy.mask + "' is not one of the player's bone_masks (" +
                               (names.empty() ? std::string("none declared") : names) + ")",
                           "declare it in \"bone_masks\" (the blend space plays on every bone until then)");
    }
    kept.push_back(std::move(copy));
  }
  mixer.set_blend_spaces(std::move(kept));
}

// Splits the id at its dot, finds the source by name and searches that source's run of clips. For
// "hero.walk", with hero at first_clip 3 and clips run and walk, i = 1 matches and the result is
// 4. The explanation is written only on failure.
int32_t AnimationPlayer3D::load_clip(const std::string& id, std::string& explanation) const {
  if (!skin || !clip_set) {
    explanation = "the player has no skinned target (see its anim.target.* diagnostic)";
    return -1;
  }
  const size_t dot = id.find('.');
  // Exactly one dot is accepted, so both "walk" and "a.b.c" are refused here.
  if (dot == std::string::npos || id.find('.', dot + 1) != std::string::npos) {
    explanation = "'" + id + "' is not a clip id: pass Anim." + target_asset_id + ".<clip> (the value is \"" +
                  target_asset_id + ".<clip>\"; the clips: " + list_clip_ids(*clip_set) + ")";
    return -1;
  }
  const std::string asset = id.substr(0, dot);
  const std::string clip = id.substr(dot + 1);
  const ClipSetLibrary* source = nullptr;
  // The first source with a matching name wins, so a later one of the same name is not searched.
  for (const ClipSetLibrary& s : clip_set->libraries) {
    if (s.name == asset) {
      source = &s;
      break;
    }
  }
  if (!source) {
    explanation = "clip '" + id + "' belongs to asset '" + asset + "', which is neither this player's target '" +
                  target_asset_id + "' (" + target_asset_path + ") nor one of its \"libraries\" (" +
                  join_source_asset_ids(*clip_set) + "): add the file to \"libraries\"";
    return -1;
  }
  // Tested before the clip search, so the message gives the reason the library failed and not
  // merely an unknown clip.
  if (source->kind == kClipSourceUnusable) {
    explanation = "library '" + source->path + "' (Anim." + asset + ") could not be used: " + source->message;
    return -1;
  }
  for (int32_t i = 0; clip_set->skin && i < source->clip_count; ++i) {
    const size_t g = static_cast<size_t>(source->first_clip + i);
    if (g < clip_set->skin->clips.size() && clip_set->skin->clips[g].identifier == clip) return static_cast<int32_t>(g);
  }
  explanation = "'" + clip + "' is not a clip of " + source->path + " (clips: " +
                list_source_clip_ids(*clip_set, *source) +
                "; regenerate the ids with `tavric validate` after re-exporting)";
  return -1;
}

std::string AnimationPlayer3D::clip_id(int32_t index) const {
  // Before a successful resolve() there is no clip set, and the result is an empty string.
  if (!clip_set || index < 0) return {};
  return clip_set->clip_id(index);
}

}  // namespace game

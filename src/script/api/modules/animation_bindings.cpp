// The script side of 3D animation. Handles hold a player's node id and a
// track or blend-space index, never a pointer to the node or its mixer: every
// use finds the player again, so a freed player is reported, never followed.
#include "script/api/modules/animation_bindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "anim3d/anim_layers.h"
#include "anim3d/animation_pass.h"
#include "anim3d/animation_player_3d.h"
#include "anim3d/bone_attachment_3d.h"
#include "core/vocab/vocab_hint.h"
#include "scene/scene_tree.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_bind_registry.h"
#include "script/bind/value_conversion.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"
#include "script/nodes/node_view.h"

namespace game {

using namespace game::luau;

namespace {

// The size counts the terminating zero, so the longest asset name that fits has 95 bytes.
constexpr size_t kAssetNameBytes = 96;

// The userdata behind Anim.<asset>. The name is stored inline, so the block owns no other memory
// and needs no destructor when Luau collects it.
struct AnimAssetData {
  char name[kAssetNameBytes];
};

// The payload of an AnimationTrack handle and, under a second tag, of its `signals` namespace. It
// is plain data, so it can be copied by assignment and collected without a destructor. `index` is
// a clip's place in the player's mixer. The tree pointer is tested for null and then used, so the
// tree has to outlive any use of the handle.
struct TrackData {
  uint64_t node_id;
  SceneTree* tree;
  int32_t index;
};

// The blend-space counterpart of TrackData. The dimension is kept in the handle so that type_name
// can choose the 1D or 2D label without finding the player first.
struct SpaceData {
  uint64_t node_id;
  SceneTree* tree;
  int32_t index;
  int32_t dimension;
};

// Used for spelling suggestions, not for dispatch. A new member also has to go into the list text
// below, into the code that answers it and into record_handle_signatures; nothing ties these
// together at compile time.
constexpr const char* kTrackMembers[] = {
    "play",  "stop",           "adjust_speed", "adjust_weight", "get_marker_reached_signal", "name",
    "length", "time_position", "is_playing",   "looped",        "speed",
    "weight_current", "weight_target", "signals", "is_alive", "priority", "mask", "set_mask", "is_in_window",
    "get_window_entered_signal", "get_window_exited_signal"};
constexpr const char* kSpaceMembers[] = {"play",          "stop",         "adjust_speed",   "adjust_weight",
                                         "set_mask",      "get_marker_reached_signal", "name", "blend_position",
                                         "is_playing",    "looped",       "speed",          "weight_current",
                                         "weight_target", "priority",     "mask",           "signals",
                                         "is_alive"};

constexpr const char* kTrackMemberList =
    "play / stop / adjust_speed / adjust_weight / get_marker_reached_signal / set_mask / is_in_window / "
    "get_window_entered_signal / get_window_exited_signal / name / length / time_position / is_playing / looped / "
    "speed / weight_current / weight_target / priority / mask / signals / is_alive";
constexpr const char* kSpaceMemberList =
    "play / stop / adjust_speed / adjust_weight / set_mask / get_marker_reached_signal / name / blend_position / "
    "is_playing / looped / speed / weight_current / weight_target / priority / mask / signals / is_alive";
// A format string with a single %s, which each raise site fills with the name of the call or type.
const char* const kNoTarget = "%s: the AnimationPlayer3D has no skinned target (see its anim.target.* diagnostic)";

// " (<hint>)" from the animation vocabulary, else a snake_case spelling of
// the key when that is a member, else empty.
std::string member_suggestion(const char* key, std::span<const char* const> members) {
  const std::string hint = vocab_hint("animation", key);
  if (!hint.empty()) return " (" + hint + ")";
  std::string snake;
  // Each capital becomes an underscore and its lower-case letter, except that no underscore goes
  // in front of the first character. Both "timePosition" and "TimePosition" give "time_position",
  // while a run such as "ID" gives "i_d".
  for (const char* c = key; *c; ++c) {
    if (*c >= 'A' && *c <= 'Z') {
      if (!snake.empty()) snake += '_';
      snake += static_cast<char>(*c - 'A' + 'a');
    } else {
      snake += *c;
    }
  }
  // A key without capitals comes out unchanged, so there is no other spelling to offer and the
  // search is skipped.
  if (snake == key) return {};
  for (const char* m : members) {
    if (snake == m) return " (did you mean '" + snake + "'? Tavric names are snake_case)";
  }
  return {};
}

// Null covers three cases alike: no tree, no node with this id any more, and a node of another
// class. Callers must look the player up on each use and not keep the pointer between script
// calls.
AnimationPlayer3D* live_player(SceneTree* tree, uint64_t id) {
  return tree ? dynamic_cast<AnimationPlayer3D*>(tree->find_node(id)) : nullptr;
}

std::string json_names(const std::vector<std::string>& names) { return nlohmann::json(names).dump(); }

// The part of "<asset>.<clip>" after the asset.
std::string clip_own_name(const AnimationPlayer3D& p, int32_t index) {
  const std::string id = p.clip_id(index);
  // The split is at the first dot: "hero.run.fast" gives "run.fast". An id without a dot is
  // returned whole.
  const size_t dot = id.find('.');
  return dot == std::string::npos ? id : id.substr(dot + 1);
}

// Optional numbers: nil or absent takes the default; a value must be finite
// (and not below 0 when `non_negative`).
float opt_number(lua_State* L, int index, float fallback, const char* what, const char* param, bool non_negative) {
  if (lua_isnoneornil(L, index)) return fallback;
  const double v = luau::luaL_checknumber(L, index);
  if (!std::isfinite(v) || (non_negative && v < 0.0)) {
    raise_script_error(L, "%s %s must be a finite number%s (got %f)", what, param, non_negative ? " >= 0" : "", v);
  }
  return static_cast<float>(v);
}

// A priority name, or the refusal with the type name of a non-string.
uint8_t check_priority(lua_State* L, int index, const char* type_name) {
  uint8_t layer = 0;
  // The type test comes first because lua_tostring would turn a number into text. The layer is
  // returned just when the parser accepts the name; everything else falls through to the error,
  // which shows a string's text but only the type of another value.
  if (lua_type(L, index) == LUA_TSTRING && parse_anim_layer(lua_tostring(L, index), layer)) return layer;
  raise_script_error(L,
                     "%s.priority must be one of \"Core\" / \"Idle\" / \"Movement\" / \"Action\" / \"Action2\" / "
                     "\"Action3\" / \"Action4\" (Roblox Enum.AnimationPriority's item names; got %s)",
                     type_name, lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : luau_typename(L, index));
}

// nil: -1 (every bone); else a declared bone mask.
int32_t check_mask(lua_State* L, AnimationPlayer3D& p, const char* owner) {
  // Argument 1 is the handle, so a count above 2 means an extra argument after the mask.
  if (lua_gettop(L) > 2) raise_script_error(L, "%s:set_mask takes (mask?) — a bone_masks name or nil", owner);
  // -1 is the stored form of "no mask". The `mask` member reads any negative value back as nil, so
  // set_mask(nil) and a later read agree.
  if (lua_isnoneornil(L, 2)) return -1;
  if (lua_type(L, 2) != LUA_TSTRING) {
    raise_script_error(L, "%s:set_mask(mask): mask must be a bone_masks name or nil (got %s)", owner, luau_typename(L, 2));
  }
  const char* name = lua_tostring(L, 2);
  const int32_t mask = p.mixer.find_bone_mask(name);
  if (mask < 0) {
    // The declared names are collected just on this path, to show the script what it could have
    // written.
    std::vector<std::string> names;
    for (const BoneMask3D& m : p.mixer.bone_masks()) names.push_back(m.name);
    raise_script_error(L, "%s:set_mask: '%s' is not one of the AnimationPlayer3D's bone_masks (declared in the scene JSON: %s)",
                       owner, name, json_names(names).c_str());
  }
  return mask;
}

// ---- Anim ------------------------------------------------------------------------

int anim_index(lua_State* L) {
  // Runs as __index of the Anim table, so argument 1 is the table and argument 2 the key. The
  // asset is not looked up here: any short enough string gives a namespace, and a wrong name shows
  // up when the finished id is passed to load.
  if (lua_type(L, 2) != LUA_TSTRING) raise_script_error(L, "Anim.<asset>: the asset name must be a string");
  size_t n = 0;
  const char* name = lua_tolstring(L, 2, &n);
  // A name of exactly 96 bytes is refused too, since the terminator written at a->name[n] would
  // fall outside the array.
  if (n >= kAssetNameBytes) raise_script_error(L, "Anim.%s: name too long", name);
  auto* a = static_cast<AnimAssetData*>(lua_newuserdatataggedwithmetatable(L, sizeof(AnimAssetData), kTagAnimAsset));
  std::memcpy(a->name, name, n);
  a->name[n] = '\0';
  return 1;
}

// Serves as __newindex for the Anim table and for the asset namespaces, so assignments at both
// levels get the same refusal.
int anim_read_only(lua_State* L) {
  raise_script_error(L, "Anim is read-only (the clip ids come from the glTF files: tavric validate regenerates them)");
}

int anim_asset_index(lua_State* L) {
  auto* a = static_cast<AnimAssetData*>(lua_touserdatatagged(L, 1, kTagAnimAsset));
  if (!a) raise_script_error(L, "Anim.<asset>.<clip>: invalid namespace");
  if (lua_type(L, 2) != LUA_TSTRING) raise_script_error(L, "Anim.%s.<clip>: the clip name must be a string", a->name);
  // The result is an ordinary string: with asset "hero" and key "run" it is "hero.run". Whether
  // such a clip exists is not tested here; player:load does that.
  std::string id = a->name;
  id += '.';
  id += lua_tostring(L, 2);
  lua_pushlstring(L, id.data(), id.size());
  return 1;
}

// ---- track and blend-space handles -------------------------------------------------

// What tells the two handle kinds apart: tags, labels and mixer calls. The
// members they share have one body each, below, that reads these.
struct TrackKind {
  using Data = TrackData;
  static constexpr int kTag = kTagAnimationTrack;
  static constexpr int kSignalsTag = kTagAnimationTrackSignals;
  static constexpr const char* kOwner = "AnimationTrack";
  static constexpr const char* kVariable = "track";
  static constexpr const char* kHolder = "track's";
  static constexpr const char* kExpected = "expected an AnimationTrack (local t = player:load(Anim.<asset>.<clip>))";
  static constexpr const char* kReload = "the clip";
  static constexpr std::span<const char* const> kMembers{kTrackMembers};
  static constexpr const char* kMemberList = kTrackMemberList;
  static const char* type_name(const Data*) { return kOwner; }
  static size_t count(const AnimationPlayer3D& p) { return p.mixer.tracks().size(); }
  // With index 3 and rest "ended" this is "#3.ended"; SpaceKind writes "#b3.ended". The extra b
  // keeps track 3 and blend space 3 of one player apart. deliver_animation_event builds the same
  // names and anim_track_signal_lookup parses them, so a change of format has to be made in all
  // three places.
  static std::string signal(const Data& d, const char* rest) { return "#" + std::to_string(d.index) + "." + rest; }
  // The mixer's own state is returned by reference, so a write through it (speed, mask) changes
  // the track directly.
  static ClipTrack3D& state(AnimationPlayer3D& p, const Data& d) { return p.mixer.track(d.index); }
  static void play(AnimationPlayer3D& p, const Data& d, float fade, float weight, float speed) {
    p.mixer.play_track(d.index, fade, weight, speed);
  }
  static void stop(AnimationPlayer3D& p, const Data& d, float fade) { p.mixer.stop_track(d.index, fade); }
  static void adjust_weight(AnimationPlayer3D& p, const Data& d, float weight, float fade) {
    p.mixer.adjust_track_weight(d.index, weight, fade);
  }
  static bool push_own_member(lua_State* L, AnimationPlayer3D& p, const Data& d, const char* key);
};

struct SpaceKind {
  using Data = SpaceData;
  static constexpr int kTag = kTagAnimationBlendSpace;
  static constexpr int kSignalsTag = kTagAnimationBlendSpaceSignals;
  static constexpr const char* kOwner = "AnimationBlendSpace";
  static constexpr const char* kVariable = "space";
  static constexpr const char* kHolder = "blend space's";
  static constexpr const char* kExpected =
      "expected a blend space (local move = player:load_blend_space_2d(\"<name>\"))";
  static constexpr const char* kReload = "the blend space";
  static constexpr std::span<const char* const> kMembers{kSpaceMembers};
  static constexpr const char* kMemberList = kSpaceMemberList;
  // Accepts null because resolve_handle asks for the label before it knows that argument 1 is a
  // handle at all. A null handle gets the 2D label.
  static const char* type_name(const Data* d) {
    return d && d->dimension == 1 ? "AnimationBlendSpace1D" : "AnimationBlendSpace2D";
  }
  static size_t count(const AnimationPlayer3D& p) { return p.mixer.blend_spaces().size(); }
  static std::string signal(const Data& d, const char* rest) { return "#b" + std::to_string(d.index) + "." + rest; }
  // A blend space keeps its playing state in the same ClipTrack3D type as a track. That is what
  // lets the shared members and methods below work on both kinds.
  static ClipTrack3D& state(AnimationPlayer3D& p, const Data& d) { return p.mixer.blend_space_at(d.index).state; }
  static void play(AnimationPlayer3D& p, const Data& d, float fade, float weight, float speed) {
    p.mixer.play_blend_space(d.index, fade, weight, speed);
  }
  static void stop(AnimationPlayer3D& p, const Data& d, float fade) { p.mixer.stop_blend_space(d.index, fade); }
  static void adjust_weight(AnimationPlayer3D& p, const Data& d, float weight, float fade) {
    p.mixer.adjust_blend_space_weight(d.index, weight, fade);
  }
  static bool push_own_member(lua_State* L, AnimationPlayer3D& p, const Data& d, const char* key);
};

// The tag is compared, so a userdata of the other handle kind, or any other value, gives null
// instead of being read with the wrong layout.
template <class K>
typename K::Data* handle_at(lua_State* L, int index) {
  return static_cast<typename K::Data*>(lua_touserdatatagged(L, index, K::kTag));
}

// The live player behind the handle in argument 1; `method` names the call in
// the refusals (nullptr: the handle's type name, for member reads and writes).
template <class K>
AnimationPlayer3D& resolve_handle(lua_State* L, const char* method, typename K::Data*& out) {
  // The checks build on each other: the tag before any field is read, the player before its mixer,
  // the skin and index before any mixer access. The methods below index the mixer without testing
  // again, so they must come through here first. The returned reference is meant for the current
  // call.
  typename K::Data* d = handle_at<K>(L, 1);
  const char* what = method ? method : K::type_name(d);
  if (!d) raise_script_error(L, "%s: %s", what, K::kExpected);
  AnimationPlayer3D* p = live_player(d->tree, d->node_id);
  if (!p) {
    raise_script_error(L,
                       "%s: the %s AnimationPlayer3D was freed (a reset / reloaded scene makes new players: load %s "
                       "again)",
                       what, K::kHolder, K::kReload);
  }
  // The handle holds a bare number, so it is compared with the present count each time. An index
  // at or past the end gets the same error as a player without a skin.
  if (!p->mixer.skin() || d->index < 0 || static_cast<size_t>(d->index) >= K::count(*p)) {
    raise_script_error(L, kNoTarget, what);
  }
  out = d;
  return *p;
}

// The members a track and a blend space read alike from their playing state.
struct StateMember {
  // One row per shared member: the key and a function that pushes exactly one value. handle_index
  // returns 1 after calling it, so a new row must push one value on every path.
  const char* name;
  void (*push)(lua_State* L, const AnimationPlayer3D& p, const ClipTrack3D& s);
};
constexpr StateMember kStateMembers[] = {
    {"is_playing", [](lua_State* L, const AnimationPlayer3D&, const ClipTrack3D& s) { lua_pushboolean(L, s.playing); }},
    {"looped", [](lua_State* L, const AnimationPlayer3D&, const ClipTrack3D& s) { lua_pushboolean(L, s.loop); }},
    {"speed", [](lua_State* L, const AnimationPlayer3D&, const ClipTrack3D& s) { lua_pushnumber(L, s.speed); }},
    {"weight_current", [](lua_State* L, const AnimationPlayer3D&, const ClipTrack3D& s) { lua_pushnumber(L, s.weight); }},
    {"weight_target", [](lua_State* L, const AnimationPlayer3D&, const ClipTrack3D& s) { lua_pushnumber(L, s.target); }},
    {"priority",
     [](lua_State* L, const AnimationPlayer3D&, const ClipTrack3D& s) {
       const std::string layer = anim_layer_name(s.layer);
       lua_pushlstring(L, layer.data(), layer.size());
     }},
    {"mask",
     [](lua_State* L, const AnimationPlayer3D& p, const ClipTrack3D& s) {
       // A negative mask means every bone and reads as nil; it must be caught before it is used as
       // an index into bone_masks.
       if (s.mask < 0) {
         lua_pushnil(L);
         return;
       }
       const std::string& mask = p.mixer.bone_masks()[static_cast<size_t>(s.mask)].name;
       lua_pushlstring(L, mask.data(), mask.size());
     }},
};

// Member reads of both handle kinds. The order matters: is_alive first, as it must answer for a
// freed player; then the methods; then, once the player has been resolved, the kind's own members,
// the shared state members and `signals`. A key that matches nothing raises an error with a
// suggestion.
template <class K>
int handle_index(lua_State* L) {
  size_t n = 0;
  const char* key = luau::luaL_checklstring(L, 2, &n);
  if (std::strcmp(key, "is_alive") == 0) {
    // Answers false for a freed player, or one without a skin, where resolve_handle would raise an
    // error. Scripts can therefore test a handle before using it.
    const typename K::Data* d = handle_at<K>(L, 1);
    const AnimationPlayer3D* p = d ? live_player(d->tree, d->node_id) : nullptr;
    lua_pushboolean(L, p != nullptr && p->mixer.skin() != nullptr);
    return 1;
  }
  // Upvalue 1 is the methods table that make_handle_metatable bound to this closure. A method is
  // found here without resolving the player, so fetching one from a dead handle succeeds and the
  // error comes when it is called.
  lua_rawgetfield(L, lua_upvalueindex(1), key);
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  typename K::Data* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<K>(L, nullptr, d);
  if (K::push_own_member(L, p, *d, key)) return 1;
  for (const StateMember& m : kStateMembers) {
    if (std::strcmp(key, m.name) == 0) {
      m.push(L, p, K::state(p, *d));
      return 1;
    }
  }
  if (std::strcmp(key, "signals") == 0) {
    // The namespace is a copy of the handle's data under a different tag. The tag selects the
    // metatable, so the same fields answer with handle_signals_index, and the copy does not depend
    // on the first handle staying alive.
    auto* s = static_cast<typename K::Data*>(
        lua_newuserdatataggedwithmetatable(L, sizeof(typename K::Data), K::kSignalsTag));
    *s = *d;
    return 1;
  }
  raise_script_error(L, "%s has no member '%s'%s (%s)", K::type_name(d), key,
                     member_suggestion(key, K::kMembers).c_str(), K::kMemberList);
}

template <class K>
int handle_signals_index(lua_State* L) {
  size_t n = 0;
  const char* key = luau::luaL_checklstring(L, 2, &n);
  auto* d = static_cast<typename K::Data*>(lua_touserdatatagged(L, 1, K::kSignalsTag));
  if (!d) raise_script_error(L, "%s.signals: invalid namespace", K::kOwner);
  // Just the player is needed here. Neither the skin nor the index is tested, because the fields
  // serve to form a signal name and not to reach into the mixer.
  if (!live_player(d->tree, d->node_id)) {
    raise_script_error(L, "%s.signals.%s: the %s AnimationPlayer3D was freed", K::kOwner, key, K::kHolder);
  }
  if (std::strcmp(key, "stopped") != 0 && std::strcmp(key, "ended") != 0 && std::strcmp(key, "did_loop") != 0) {
    raise_script_error(L,
                       "%s.signals has no '%s' (stopped / ended / did_loop; a marker is "
                       "%s:get_marker_reached_signal(name))",
                       K::kOwner, key, K::kVariable);
  }
  // For track 2 and key "ended" the signal is "#2.ended" on the player's node, the name under
  // which deliver_animation_event emits it.
  push_signal(L, d->node_id, d->tree, K::signal(*d, key));
  return 1;
}

// The declared marker names of a refusal, each once, in the order first seen.
struct DeclaredMarkers {
  std::vector<std::string> seen;
  std::string text;
  void add(const std::string& name, const std::string& suffix) {
    // Repeats are dropped together with their suffix, so a marker declared by several clips of a
    // blend space is listed with the first of them.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) return;
    seen.push_back(name);
    text += (text.empty() ? "'" : ", '") + name + "'" + suffix;
  }
  // The pointer refers to this object's own text, so the object must live, and no further name be
  // added, until the message has been formatted.
  const char* list() const { return text.empty() ? "none" : text.c_str(); }
};

// ---- AnimationTrack --------------------------------------------------------------

bool TrackKind::push_own_member(lua_State* L, AnimationPlayer3D& p, const Data& d, const char* key) {
  // Returning false promises that nothing was pushed: handle_index then goes on to the shared
  // members with the stack as it was.
  if (std::strcmp(key, "name") == 0) {
    const std::string name = clip_own_name(p, d.index);
    lua_pushlstring(L, name.data(), name.size());
  } else if (std::strcmp(key, "length") == 0) {
    lua_pushnumber(L, p.mixer.clip_length(d.index));
  } else if (std::strcmp(key, "time_position") == 0) {
    lua_pushnumber(L, p.mixer.tracks()[static_cast<size_t>(d.index)].time);
  } else {
    return false;
  }
  return true;
}

// The window named by argument 2, declared for the track's clip.
int32_t check_window(lua_State* L, AnimationPlayer3D& p, const TrackData& d, const char* what, std::string& name) {
  // Gives the window's index and also stores the name in `name`, which the signal getters need to
  // build their signal. An undeclared window raises an error, so a returned index is never
  // negative.
  size_t n = 0;
  const char* text = luau::luaL_checklstring(L, 2, &n);
  name.assign(text, n);
  const int32_t w = p.mixer.find_window(d.index, name);
  if (w < 0) {
    std::vector<std::string> names;
    for (const ClipWindow3D& win : p.mixer.clip_settings_at(d.index).windows) names.push_back(win.name);
    const std::string key = p.clip_id(d.index);
    raise_script_error(L, "%s: window '%s' is not declared for clip '%s' (the AnimationPlayer3D's clips.%s.windows in the scene JSON: %s)",
                       what, name.c_str(), key.c_str(), key.c_str(), json_names(names).c_str());
  }
  return w;
}

int track_is_in_window(lua_State* L) {
  const char* what = "AnimationTrack:is_in_window";
  TrackData* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<TrackKind>(L, what, d);
  std::string name;
  // check_window is evaluated as an argument, so an undeclared name raises before is_in_window is
  // reached.
  lua_pushboolean(L, p.mixer.is_in_window(d->index, check_window(L, p, *d, what, name)));
  return 1;
}

template <bool Entered>
int track_window_signal(lua_State* L) {
  const char* what = Entered ? "AnimationTrack:get_window_entered_signal" : "AnimationTrack:get_window_exited_signal";
  TrackData* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<TrackKind>(L, what, d);
  std::string name;
  // Called for its refusal and for filling `name`; the index itself is not needed.
  check_window(L, p, *d, what, name);
  // For track 2 and window "hit" this gives "#2.window_entered.hit" or "#2.window_exited.hit".
  push_signal(L, d->node_id, d->tree, TrackKind::signal(*d, Entered ? "window_entered." : "window_exited.") + name);
  return 1;
}

int track_marker_signal(lua_State* L) {
  TrackData* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<TrackKind>(L, "AnimationTrack:get_marker_reached_signal", d);
  size_t n = 0;
  const char* text = luau::luaL_checklstring(L, 2, &n);
  const std::string name(text, n);
  DeclaredMarkers declared;
  // The signal is keyed by the marker's name alone, so two markers of a clip with the same name
  // share one signal and the first match is enough. Names passed on the way are collected for the
  // error in case nothing matches.
  for (const ClipMarker3D& m : p.mixer.clip_settings_at(d->index).markers) {
    if (m.name == name) {
      push_signal(L, d->node_id, d->tree, TrackKind::signal(*d, "marker.") + name);
      return 1;
    }
    declared.add(m.name, "");
  }
  const std::string key = p.clip_id(d->index);
  raise_script_error(L,
                     "AnimationTrack:get_marker_reached_signal: marker '%s' is not declared for clip '%s' (the "
                     "AnimationPlayer3D's clips[\"%s\"].markers in the scene JSON: %s)",
                     name.c_str(), key.c_str(), key.c_str(), declared.list());
}

// Writes go to the mixer's state, so other handles to the same track see them. Keys that can be
// read but not assigned end in one of the two refusals at the bottom.
int track_newindex(lua_State* L) {
  size_t n = 0;
  const char* key = luau::luaL_checklstring(L, 2, &n);
  TrackData* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<TrackKind>(L, nullptr, d);
  ClipTrack3D& t = p.mixer.track(d->index);
  if (std::strcmp(key, "time_position") == 0) {
    const double v = luau::luaL_checknumber(L, 3);
    const double length = p.mixer.clip_length(d->index);
    // Both ends are allowed: for a clip of length 2 the values 0 and 2 pass and 2.01 is refused.
    // NaN would slip past both comparisons, hence the isfinite test.
    if (!std::isfinite(v) || v < 0.0 || v > length) {
      raise_script_error(L, "AnimationTrack.time_position must be in [0, length = %g] (got %f)", length, v);
    }
    p.mixer.set_track_time(d->index, v);
  } else if (std::strcmp(key, "looped") == 0) {
    // luaL_checkboolean takes real booleans alone, so 0, nil or a string raises an error instead
    // of being judged by truthiness.
    t.loop = luau::luaL_checkboolean(L, 3) != 0;
  } else if (std::strcmp(key, "priority") == 0) {
    t.layer = check_priority(L, 3, "AnimationTrack");
  } else if (std::strcmp(key, "mask") == 0) {
    raise_script_error(L, "AnimationTrack.mask is read-only: call track:set_mask(name) (nil = every bone)");
  } else {
    raise_script_error(L,
                       "AnimationTrack.%s is not writable%s (writable: time_position, looped, priority; speed / weight "
                       "change through adjust_speed / adjust_weight, the mask through set_mask)",
                       key, member_suggestion(key, kTrackMembers).c_str());
  }
  return 0;
}

// ---- AnimationBlendSpace ---------------------------------------------------------

bool SpaceKind::push_own_member(lua_State* L, AnimationPlayer3D& p, const Data& d, const char* key) {
  const BlendSpaceTrack& b = p.mixer.blend_space_at(d.index);
  if (std::strcmp(key, "name") == 0) {
    lua_pushlstring(L, b.decl.name.data(), b.decl.name.size());
  } else if (std::strcmp(key, "blend_position") == 0) {
    // The value's shape follows the declared dimension, as in space_newindex: a number for 1D, an
    // {x, y} table for 2D. What is read can be assigned back.
    if (b.decl.dimension == 1) {
      lua_pushnumber(L, b.x);
    } else {
      push_vec2_table(L, b.x, b.y);
    }
  } else {
    return false;
  }
  return true;
}

int space_marker_signal(lua_State* L) {
  SpaceData* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<SpaceKind>(L, "AnimationBlendSpace:get_marker_reached_signal", d);
  size_t n = 0;
  const char* text = luau::luaL_checklstring(L, 2, &n);
  const std::string name(text, n);
  const BlendSpaceTrack& b = p.mixer.blend_space_at(d->index);
  DeclaredMarkers declared;
  // Goes through the points in declaration order and stops at the first clip that declares the
  // marker. The signal carries the blend space's index and not the clip's, so one connection
  // serves the marker whichever point's clip declares it.
  for (const BlendPoint& point : b.decl.points) {
    for (const ClipMarker3D& m : p.mixer.clip_settings_at(point.clip_index).markers) {
      if (m.name == name) {
        push_signal(L, d->node_id, d->tree, SpaceKind::signal(*d, "marker.") + name);
        return 1;
      }
      // The suffix names the point's clip, which tells the reader of the error where each marker
      // belongs.
      declared.add(m.name, " (" + point.clip + ")");
    }
  }
  raise_script_error(L,
                     "AnimationBlendSpace:get_marker_reached_signal: no point's clip of blend space '%s' declares "
                     "marker '%s' (the AnimationPlayer3D's clips[\"<asset>.<clip>\"].markers in the scene JSON: %s)",
                     b.decl.name.c_str(), name.c_str(), declared.list());
}

int space_newindex(lua_State* L) {
  size_t n = 0;
  const char* key = luau::luaL_checklstring(L, 2, &n);
  SpaceData* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<SpaceKind>(L, nullptr, d);
  const char* type = SpaceKind::type_name(d);
  BlendSpaceTrack& b = p.mixer.blend_space_at(d->index);
  if (std::strcmp(key, "blend_position") == 0) {
    if (b.decl.dimension == 1) {
      // The type is tested directly because lua_tonumber would also accept a string that spells a
      // number.
      if (lua_type(L, 3) != LUA_TNUMBER) {
        raise_script_error(L, "%s.blend_position is a number (a 1D blend space; got %s)", type, luau_typename(L, 3));
      }
      const double x = lua_tonumber(L, 3);
      if (!std::isfinite(x)) raise_script_error(L, "%s.blend_position must be finite (got %f)", type, x);
      // A 1D space uses x alone; y is passed as 0.
      p.mixer.set_blend_position(d->index, static_cast<float>(x), 0.0f);
    } else {
      // A Luau vector is a type of its own and not a table, so it is refused here. The message
      // then shows how to turn it into a Vec2 from x and z.
      if (!lua_istable(L, 3)) {
        raise_script_error(L, "%s.blend_position is a Vec2(x, y) (a 2D blend space; got %s%s)", type, luau_typename(L, 3),
                           lua_isvector(L, 3) ? ": a vector is 3D, write Vec2(v.x, v.z)" : "");
      }
      // The components are tested after the read, so an infinite or NaN position never reaches the
      // mixer.
      const Vec2 v = read_vec2_table_arg(L, 3);
      if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
        raise_script_error(L, "%s.blend_position must be finite (got %f, %f)", type, static_cast<double>(v.x),
                           static_cast<double>(v.y));
      }
      p.mixer.set_blend_position(d->index, v.x, v.y);
    }
  } else if (std::strcmp(key, "priority") == 0) {
    b.state.layer = check_priority(L, 3, type);
  } else if (std::strcmp(key, "mask") == 0) {
    raise_script_error(L, "%s.mask is read-only: call space:set_mask(name) (nil = every bone)", type);
  } else {
    raise_script_error(L,
                       "%s.%s is not writable%s (writable: blend_position, priority; speed / weight change through "
                       "adjust_speed / adjust_weight, the mask through set_mask; \"looped\" follows the points' clips)",
                       type, key, member_suggestion(key, kSpaceMembers).c_str());
  }
  return 0;
}

// ---- the methods both handles have -------------------------------------------------

template <class K>
int handle_play(lua_State* L) {
  // A function-local static in a template: one string for each handle kind, built on the first
  // call. Its c_str() stays valid for the error messages of every later call.
  static const std::string what = std::string(K::kOwner) + ":play";
  typename K::Data* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<K>(L, what.c_str(), d);
  // The defaults are a fade of 0.1, weight 1 and speed 1. Fade and weight may not be negative;
  // speed may, which is why its last argument is false.
  const float fade = opt_number(L, 2, 0.1f, what.c_str(), "fade_time", true);
  const float weight = opt_number(L, 3, 1.0f, what.c_str(), "weight", true);
  const float speed = opt_number(L, 4, 1.0f, what.c_str(), "speed", false);
  // The handle counts as argument 1, so three parameters make four. All checks come before
  // K::play, so a refused call leaves the playback untouched.
  if (lua_gettop(L) > 4) raise_script_error(L, "%s takes (fade_time?, weight?, speed?)", what.c_str());
  K::play(p, *d, fade, weight, speed);
  return 0;
}

template <class K>
int handle_stop(lua_State* L) {
  static const std::string what = std::string(K::kOwner) + ":stop";
  typename K::Data* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<K>(L, what.c_str(), d);
  const float fade = opt_number(L, 2, 0.1f, what.c_str(), "fade_time", true);
  if (lua_gettop(L) > 2) raise_script_error(L, "%s takes (fade_time?)", what.c_str());
  K::stop(p, *d, fade);
  return 0;
}

template <class K>
int handle_adjust_speed(lua_State* L) {
  static const std::string what = std::string(K::kOwner) + ":adjust_speed";
  typename K::Data* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<K>(L, what.c_str(), d);
  // Needed because opt_number treats nil as "take the default" and would silently set the speed to
  // 1.
  if (lua_isnoneornil(L, 2)) raise_script_error(L, "%s(speed): speed is required", what.c_str());
  // The speed is stored straight in the playing state, without a mixer call; weight changes do go
  // through the mixer, as they carry a fade time.
  K::state(p, *d).speed = opt_number(L, 2, 1.0f, what.c_str(), "speed", false);
  return 0;
}

template <class K>
int handle_adjust_weight(lua_State* L) {
  static const std::string what = std::string(K::kOwner) + ":adjust_weight";
  typename K::Data* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<K>(L, what.c_str(), d);
  // Both arguments are optional, so a bare adjust_weight() asks for weight 1 over a fade of 0.1.
  const float weight = opt_number(L, 2, 1.0f, what.c_str(), "weight", true);
  const float fade = opt_number(L, 3, 0.1f, what.c_str(), "fade_time", true);
  K::adjust_weight(p, *d, weight, fade);
  return 0;
}

template <class K>
int handle_set_mask(lua_State* L) {
  static const std::string what = std::string(K::kOwner) + ":set_mask";
  typename K::Data* d = nullptr;
  AnimationPlayer3D& p = resolve_handle<K>(L, what.c_str(), d);
  // A refused mask raises inside check_mask, before anything is stored, so the previous mask
  // stays.
  K::state(p, *d).mask = check_mask(L, p, K::kOwner);
  return 0;
}

// ---- metatables ------------------------------------------------------------------

struct NamedFn {
  // `name` is the key a script uses; `debug_name` is the longer label given to Luau with the
  // closure.
  const char* name;
  const char* debug_name;
  lua_CFunction fn;
};

// A metatable whose __index closes over a table of the methods.
void make_handle_metatable(lua_State* L, const char* metatable, int tag, std::span<const NamedFn> methods,
                           lua_CFunction index, const char* index_name, lua_CFunction newindex, const char* newindex_name) {
  // The stack holds the metatable and, above it, the methods table. Creating the __index closure
  // with one upvalue takes the methods table off the stack, which leaves the metatable on top for
  // the remaining fields. No other step may push in between.
  luaL_newmetatable(L, metatable);
  lua_createtable(L, 0, static_cast<int>(methods.size()));
  for (const NamedFn& m : methods) {
    lua_pushcclosurek(L, m.fn, m.debug_name, 0, nullptr);
    lua_rawsetfield(L, -2, m.name);
  }
  lua_pushcclosurek(L, index, index_name, 1, nullptr);
  lua_setfield(L, -2, "__index");
  if (newindex) {
    lua_pushcclosurek(L, newindex, newindex_name, 0, nullptr);
    lua_setfield(L, -2, "__newindex");
  }
  // lua_setuserdatametatable consumes the value it is given, so a copy is pushed for it and the
  // original is popped afterwards. From then on userdata created with this tag gets the metatable,
  // so this has to run before the first handle is made.
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, tag);
  lua_pop(L, 1);
}

void simple_metatable(lua_State* L, const char* metatable, int tag, lua_CFunction index, const char* index_name,
                      lua_CFunction newindex, const char* newindex_name) {
  luaL_newmetatable(L, metatable);
  lua_pushcclosurek(L, index, index_name, 0, nullptr);
  lua_setfield(L, -2, "__index");
  // The signal namespaces pass null here and so get no __newindex of their own.
  if (newindex) {
    lua_pushcclosurek(L, newindex, newindex_name, 0, nullptr);
    lua_setfield(L, -2, "__newindex");
  }
  lua_pushvalue(L, -1);
  lua_setuserdatametatable(L, tag);
  lua_pop(L, 1);
}

void record_handle_signatures() {
  // Records type descriptions and installs nothing callable: the behaviour comes from the
  // metatables and __index functions. The texts are written by hand, so a changed parameter or
  // member has to be changed here as well.
  TypedBindRegistry& reg = TypedBindRegistry::instance();
  for (const char* cls : {"AnimationTrackSignals", "AnimationBlendSpaceSignals"}) {
    reg.record_class(cls, "", false);
    for (const char* s : {"stopped", "ended", "did_loop"}) record_handle_property_signature(cls, s, "EngineSignal", true);
  }
  const char* priority = "\"Core\" | \"Idle\" | \"Movement\" | \"Action\" | \"Action2\" | \"Action3\" | \"Action4\"";
  struct Method {
    const char* name;
    const char* signature;
  };
  // The methods common to tracks and blend spaces; they are recorded once for AnimationTrack and
  // once for each of the two blend-space classes.
  const Method shared[] = {
      {"play", "(self, fade_time: number?, weight: number?, speed: number?): ()"},
      {"stop", "(self, fade_time: number?): ()"},
      {"adjust_speed", "(self, speed: number): ()"},
      {"adjust_weight", "(self, weight: number?, fade_time: number?): ()"},
      {"get_marker_reached_signal", "(self, name: string): EngineSignal"},
      {"set_mask", "(self, mask: string?): ()"},
  };
  reg.record_class("AnimationTrack", "", false);
  for (const Method& m : shared) record_handle_method_signature("AnimationTrack", m.name, m.signature);
  record_handle_method_signature("AnimationTrack", "is_in_window", "(self, name: string): boolean");
  record_handle_method_signature("AnimationTrack", "get_window_entered_signal", "(self, name: string): EngineSignal");
  record_handle_method_signature("AnimationTrack", "get_window_exited_signal", "(self, name: string): EngineSignal");
  struct Prop {
    const char* name;
    const char* type;
    bool read_only;
  };
  const Prop track_props[] = {{"name", "string", true},           {"length", "number", true},
                              {"time_position", "number", false}, {"is_playing", "boolean", true},
                              {"looped", "boolean", false},       {"speed", "number", true},
                              {"weight_current", "number", true}, {"weight_target", "number", true},
                              {"priority", priority, false},      {"mask", "string?", true},
                              {"signals", "AnimationTrackSignals", true}, {"is_alive", "boolean", true}};
  for (const Prop& p : track_props) record_handle_property_signature("AnimationTrack", p.name, p.type, p.read_only);
  for (const char* cls : {"AnimationBlendSpace1D", "AnimationBlendSpace2D"}) {
    reg.record_class(cls, "", false);
    for (const Method& m : shared) record_handle_method_signature(cls, m.name, m.signature);
    const bool one = std::strcmp(cls, "AnimationBlendSpace1D") == 0;
    // Differs from the track's list: no length or time_position, a blend_position typed by
    // dimension, and a read-only `looped`, which a track lets scripts write.
    const Prop props[] = {{"name", "string", true},
                          {"blend_position", one ? "number" : "{ x: number, y: number }", false},
                          {"is_playing", "boolean", true},
                          {"looped", "boolean", true},
                          {"speed", "number", true},
                          {"weight_current", "number", true},
                          {"weight_target", "number", true},
                          {"priority", priority, false},
                          {"mask", "string?", true},
                          {"signals", "AnimationBlendSpaceSignals", true},
                          {"is_alive", "boolean", true}};
    for (const Prop& p : props) record_handle_property_signature(cls, p.name, p.type, p.read_only);
  }
}

// ---- AnimationPlayer3D members ---------------------------------------------------

AnimationPlayer3D& player_receiver(lua_State* L, const char* what) {
  // Two steps with separate errors: the receiver must be a node at all, and then a node of this
  // class.
  auto* p = dynamic_cast<AnimationPlayer3D*>(check_node_receiver(L, what).node);
  if (!p) raise_script_error(L, "%s: receiver is not an AnimationPlayer3D", what);
  return *p;
}

int player_load(lua_State* L) {
  const char* what = "AnimationPlayer3D:load";
  AnimationPlayer3D& p = player_receiver(L, what);
  if (lua_type(L, 2) != LUA_TSTRING) {
    raise_script_error(L, "%s(clip): clip must be a typed clip id Anim.%s.<clip> (got %s)", what,
                       p.target_asset_id.empty() ? "<asset>" : p.target_asset_id.c_str(), luau_typename(L, 2));
  }
  if (lua_gettop(L) > 2) raise_script_error(L, "%s takes one argument (the clip id)", what);
  std::string why;
  // A negative index means failure, with the reason in `why`, which becomes the script error. A
  // valid index names the mixer's track, so the handle needs nothing more than this number.
  const int32_t index = p.load_clip(lua_tostring(L, 2), why);
  if (index < 0) raise_script_error(L, "%s: %s", what, why.c_str());
  p.mixer.track(index).loaded = true;
  push_animation_track(L, p, index);
  return 1;
}

int player_playing_tracks(lua_State* L) {
  AnimationPlayer3D& p = player_receiver(L, "AnimationPlayer3D:get_playing_tracks");
  lua_createtable(L, 0, 0);
  // A player without a skin gives an empty list instead of an error, so scripts can loop over the
  // result without a test.
  if (!p.mixer.skin()) return 1;
  int n = 0;
  for (const ClipTrack3D& t : p.mixer.tracks()) {
    // A track counts while it plays, even at weight 0, and also while it is stopped but still has
    // weight. One that was stopped and has faded to 0.4 is listed; at 0 it drops out.
    if (!t.playing && !(t.weight > 0.0f)) continue;
    push_animation_track(L, p, t.clip);
    // The counter rises just for listed tracks, so the result is an array without holes, starting
    // at 1.
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int player_root_motion(lua_State* L) {
  const char* what = "AnimationPlayer3D:get_root_motion";
  AnimationPlayer3D& p = player_receiver(L, what);
  if (lua_gettop(L) > 1) raise_script_error(L, "%s takes no argument", what);
  if (!p.mixer.skin()) raise_script_error(L, kNoTarget, what);
  // Switched-off root motion is an error and not a zero result, so it cannot be mistaken for a
  // character that stands still.
  if (p.mixer.root_motion_bone() < 0) {
    raise_script_error(L,
                       "%s: root motion is off — set \"root_motion_bone\" on the AnimationPlayer3D in the scene JSON "
                       "to a bone of the target (%s; see its anim.root_motion.* diagnostic if it is set)",
                       what, p.root_motion_bone.empty() ? "it is not set" : p.root_motion_bone.c_str());
  }
  lua_createtable(L, 0, 2);
  // Reading does not reset the stored motion: a second call gives the same values until the player
  // changes them. The position is narrowed to a vector's floats, while yaw goes out as a number.
  lua_pushvector(L, static_cast<float>(p.root_motion.x), static_cast<float>(p.root_motion.y),
                 static_cast<float>(p.root_motion.z));
  lua_setfield(L, -2, "position");
  lua_pushnumber(L, p.root_motion.yaw);
  lua_setfield(L, -2, "yaw");
  return 1;
}

// One body for both loaders. Dimension is fixed by the name the script calls and must match the
// declaration, as the handle type and its blend_position depend on it.
template <int Dimension>
int player_load_blend_space(lua_State* L) {
  const char* what = Dimension == 1 ? "AnimationPlayer3D:load_blend_space_1d" : "AnimationPlayer3D:load_blend_space_2d";
  AnimationPlayer3D& p = player_receiver(L, what);
  if (lua_type(L, 2) != LUA_TSTRING) {
    raise_script_error(L, "%s(name): name must be the name of one of the AnimationPlayer3D's blend_spaces (got %s)", what,
                       luau_typename(L, 2));
  }
  if (lua_gettop(L) > 2) raise_script_error(L, "%s takes one argument (the blend space's name)", what);
  const std::string name = lua_tostring(L, 2);
  const BlendSpaceDecl* decl = nullptr;
  std::vector<std::string> names;
  // The loop runs to the end even after a match, which also makes the list of names complete for
  // the error below.
  for (const BlendSpaceDecl& d : p.blend_space_decls) {
    names.push_back(d.name);
    if (d.name == name) decl = &d;  // the last declared wins
  }
  if (!decl) {
    raise_script_error(L, "%s: '%s' is not one of the AnimationPlayer3D's blend_spaces (declared in the scene JSON: %s)",
                       what, name.c_str(), json_names(names).c_str());
  }
  if (decl->dimension != Dimension) {
    raise_script_error(L,
                       "%s: blend space '%s' is %dD (\"dimension\": %d in the scene JSON): load it with "
                       "player:load_blend_space_%dd(\"%s\")",
                       what, name.c_str(), decl->dimension, decl->dimension, decl->dimension, name.c_str());
  }
  // Name and dimension are checked before the skin, so a misspelt name is reported as such even
  // when the player has no target.
  if (!p.mixer.skin()) raise_script_error(L, kNoTarget, what);
  // A declaration alone is not enough: the mixer must hold the blend space too. A negative index
  // here means it was declared but not bound.
  const int32_t index = p.mixer.find_blend_space(name);
  if (index < 0) {
    raise_script_error(L,
                       "%s: blend space '%s' could not be bound: a point's clip is not a clip of the player (see its "
                       "anim.blend_spaces.unknown_clip diagnostic)",
                       what, name.c_str());
  }
  auto* d = static_cast<SpaceData*>(lua_newuserdatataggedwithmetatable(L, sizeof(SpaceData), kTagAnimationBlendSpace));
  *d = SpaceData{p.node_id(), p.tree(), index, Dimension};
  return 1;
}

// "#<digits>." then the rest; false when the form does not match.
bool split_indexed(const char* name, const char* prefix, int32_t& index, const char*& rest) {
  // With prefix "#", the name "#12.ended" gives index 12 and rest "ended". "#b4.ended" fails with
  // that prefix because b is no digit, and matches with "#b". On failure index and rest keep their
  // old values.
  const size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) != 0) return false;
  const char* c = name + n;
  if (*c < '0' || *c > '9') return false;
  int64_t v = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    v = v * 10 + (*c - '0');
    // Stopping above 1000000 keeps a long run of digits from overflowing and guarantees that the
    // cast to int32_t is exact.
    if (v > 1000000) return false;
  }
  if (*c != '.') return false;
  index = static_cast<int32_t>(v);
  // rest points into the caller's string and is valid as long as that string is.
  rest = c + 1;
  return true;
}

}  // namespace

// Stores the index without testing it; resolve_handle does that on each use. The handle is left on
// top of the stack.
void push_animation_track(lua_State* L, AnimationPlayer3D& player, int32_t index) {
  auto* d = static_cast<TrackData*>(lua_newuserdatataggedwithmetatable(L, sizeof(TrackData), kTagAnimationTrack));
  *d = TrackData{player.node_id(), player.tree(), index};
}

bool anim_track_signal_lookup(Node* node, const char* name) {
  // Tells whether a signal name of the "#..." form can occur on this node: the index must be in
  // range, and the marker or window declared. Names of any other form give false.
  auto* p = dynamic_cast<AnimationPlayer3D*>(node);
  if (!p || !p->mixer.skin() || !name) return false;
  int32_t index = 0;
  const char* rest = nullptr;
  auto has_marker = [&](int32_t clip, const char* marker) {
    for (const ClipMarker3D& m : p->mixer.clip_settings_at(clip).markers) {
      if (m.name == marker) return true;
    }
    return false;
  };
  if (split_indexed(name, "#b", index, rest)) {
    // split_indexed never yields a negative index, so comparing with the upper end is enough.
    if (static_cast<size_t>(index) >= p->mixer.blend_spaces().size()) return false;
    if (!std::strcmp(rest, "stopped") || !std::strcmp(rest, "ended") || !std::strcmp(rest, "did_loop")) return true;
    if (std::strncmp(rest, "marker.", 7) != 0) return false;
    // Accepts a marker when any point's clip declares it, the same rule by which
    // space_marker_signal hands out the signal.
    for (const BlendPoint& point : p->mixer.blend_space_at(index).decl.points) {
      if (has_marker(point.clip_index, rest + 7)) return true;
    }
    return false;
  }
  if (!split_indexed(name, "#", index, rest) || static_cast<size_t>(index) >= p->mixer.tracks().size()) return false;
  if (!std::strcmp(rest, "stopped") || !std::strcmp(rest, "ended") || !std::strcmp(rest, "did_loop")) return true;
  // The track's index is used directly as the clip index for its settings.
  if (std::strncmp(rest, "marker.", 7) == 0) return has_marker(index, rest + 7);
  for (const char* w : {"window_entered.", "window_exited."}) {
    const size_t n = std::strlen(w);
    // rest + n is the window name after the prefix; for "window_exited.hit" it is "hit".
    if (std::strncmp(rest, w, n) == 0) return p->mixer.find_window(index, rest + n) >= 0;
  }
  return false;
}

void deliver_animation_event(SceneTree& tree, uint64_t player_id, const AnimationEvent3D& e) {
  ScriptVM* vm = installed_script_vm();
  lua_State* L = vm ? vm->state() : nullptr;
  // Without a running script VM nobody can be connected, so the event is dropped.
  if (!L) return;
  // Indexed by the numeric value of the event kind, so the order must follow AnimationEventKind.
  // The entries ending in a dot, from position 3 on, are completed with the event's own name.
  static const char* const kKinds[] = {"stopped", "ended", "did_loop", "marker.", "window_entered.", "window_exited."};
  const auto kind = static_cast<size_t>(e.kind);
  if (kind >= std::size(kKinds)) return;
  // Window events have no blend-space form and go to the clip's track even when a blend space is
  // set. Kind 3 with blend space 1 and name "step" gives "#b1.marker.step"; kind 4 with clip 5 and
  // name "hit" gives "#5.window_entered.hit".
  const bool space = e.blend_space >= 0 && kind <= 3;
  std::string name = space ? "#b" + std::to_string(e.blend_space) : "#" + std::to_string(e.clip);
  name += ".";
  name += kKinds[kind];
  if (kind >= 3) name += e.name;
  // The event's argument, if any, is pushed at top + 1, which is where emit_node_signal is told to
  // look. Resetting to the saved top afterwards leaves the stack as the caller had it.
  const int top = lua_gettop(L);
  int count = 0;
  // Marker handlers receive the marker's param as their one argument; the other kinds are emitted
  // without arguments.
  if (e.kind == AnimationEventKind::Marker) {
    lua_pushlstring(L, e.param.data(), e.param.size());
    count = 1;
  }
  emit_node_signal(L, &tree, player_id, name, top + 1, count);
  lua_settop(L, top);
}

void register_anim_table(lua_State* L) {
  // The metatables are set up before the Anim global appears, so no script can reach a handle or
  // namespace whose tag has none yet.
  simple_metatable(L, "engine.AnimAsset", kTagAnimAsset, anim_asset_index, "AnimAsset.__index", anim_read_only,
                   "AnimAsset.__newindex");
  static const NamedFn kTrackMethods[] = {
      {"play", "AnimationTrack:play", handle_play<TrackKind>},
      {"stop", "AnimationTrack:stop", handle_stop<TrackKind>},
      {"adjust_speed", "AnimationTrack:adjust_speed", handle_adjust_speed<TrackKind>},
      {"adjust_weight", "AnimationTrack:adjust_weight", handle_adjust_weight<TrackKind>},
      {"get_marker_reached_signal", "AnimationTrack:get_marker_reached_signal", track_marker_signal},
      {"set_mask", "AnimationTrack:set_mask", handle_set_mask<TrackKind>},
      {"is_in_window", "AnimationTrack:is_in_window", track_is_in_window},
      {"get_window_entered_signal", "AnimationTrack:get_window_entered_signal", track_window_signal<true>},
      {"get_window_exited_signal", "AnimationTrack:get_window_exited_signal", track_window_signal<false>},
  };
  make_handle_metatable(L, "engine.AnimationTrack", kTagAnimationTrack, kTrackMethods, handle_index<TrackKind>,
                        "AnimationTrack.__index", track_newindex, "AnimationTrack.__newindex");
  simple_metatable(L, "engine.AnimationTrackSignals", kTagAnimationTrackSignals, handle_signals_index<TrackKind>,
                   "AnimationTrackSignals.__index", nullptr, nullptr);
  static const NamedFn kSpaceMethods[] = {
      {"play", "AnimationBlendSpace:play", handle_play<SpaceKind>},
      {"stop", "AnimationBlendSpace:stop", handle_stop<SpaceKind>},
      {"adjust_speed", "AnimationBlendSpace:adjust_speed", handle_adjust_speed<SpaceKind>},
      {"adjust_weight", "AnimationBlendSpace:adjust_weight", handle_adjust_weight<SpaceKind>},
      {"set_mask", "AnimationBlendSpace:set_mask", handle_set_mask<SpaceKind>},
      {"get_marker_reached_signal", "AnimationBlendSpace:get_marker_reached_signal", space_marker_signal},
  };
  make_handle_metatable(L, "engine.AnimationBlendSpace", kTagAnimationBlendSpace, kSpaceMethods, handle_index<SpaceKind>,
                        "AnimationBlendSpace.__index", space_newindex, "AnimationBlendSpace.__newindex");
  simple_metatable(L, "engine.AnimationBlendSpaceSignals", kTagAnimationBlendSpaceSignals, handle_signals_index<SpaceKind>,
                   "AnimationBlendSpaceSignals.__index", nullptr, nullptr);

  // Anim itself stays empty. Reads of missing keys go to __index and assignments to new keys go to
  // __newindex; since nothing is ever stored in the table, that covers every ordinary access, and
  // each Anim.<asset> read builds a fresh namespace.
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 2);
  lua_pushcclosurek(L, anim_index, "Anim.__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushcclosurek(L, anim_read_only, "Anim.__newindex", 0, nullptr);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "Anim");
  record_handle_signatures();
}

void register_animation_player3d_class() {
  NodeClassBind b("AnimationPlayer3D", "Node3D",
                  [](const NodeView& v) -> void* { return dynamic_cast<AnimationPlayer3D*>(v.node); });
  // These are raw methods: the functions read the Lua stack themselves, so the signature text is a
  // description that has to be kept in step by hand.
  b.raw_method("load", player_load, "(self, clip: string): AnimationTrack");
  b.raw_method("get_playing_tracks", player_playing_tracks, "(self): {AnimationTrack}");
  b.raw_method("get_root_motion", player_root_motion, "(self): { position: vector, yaw: number }");
  b.raw_method("load_blend_space_1d", player_load_blend_space<1>, "(self, name: string): AnimationBlendSpace1D");
  b.raw_method("load_blend_space_2d", player_load_blend_space<2>, "(self, name: string): AnimationBlendSpace2D");

  using A = BoneAttachment3D;
  NodeClassBind a("BoneAttachment3D", "Node3D", [](const NodeView& v) -> void* { return dynamic_cast<A*>(v.node); });
  a.typed_prop_read_only<A, std::string>(
      "bone_name", +[](A* n) { return n->bone_name; }, "BoneAttachment3D.bone_name is read-only (set it in the scene JSON)");
  a.typed_prop_read_only<A, int32_t>(
      "bone_index", +[](A* n) { return n->bone_index; }, "BoneAttachment3D.bone_index is read-only");

  // Joins the two halves of the signal path: the first hook turns mixer events into script
  // signals, the second answers whether a "#..." name exists on a player. Both must agree on the
  // name format of TrackKind::signal and SpaceKind::signal.
  set_animation_event_hook(deliver_animation_event);
  set_track_signal_lookup(anim_track_signal_lookup);
}

}  // namespace game

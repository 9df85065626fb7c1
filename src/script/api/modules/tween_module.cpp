// The `Tween` table: what each function checks and how it fills the
// request it hands to the tree's tween manager.
#include "script/api/modules/tween_module.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/tree_tweens.h"
#include "anim/tween_callbacks.h"
#include "anim/tween_manager.h"
#include "anim/tween_registry.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/environment/environment_properties.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/scene3d_tween_hooks.h"
#include "script/api/modules/environment_module.h"
#include "script/api/modules/light_tween_check.h"
#include "script/api/modules/render_post_module.h"
#include "script/api/members/shape_points_arg.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"
#include "script/bind/value_conversion.h"
#include "script/nodes/node_handle.h"
#include "ui/ui_effect_script_flags.h"
#include "ui/ui_node.h"

namespace game {

using namespace game::luau;

namespace {

// Upvalue 1 is the light userdata that register_tween_table pushes for each function. A function
// registered without it would read null here, which is what the "tree not registered" errors
// report.
SceneTree* tree_of(lua_State* L) { return static_cast<SceneTree*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Only the low 32 bits, the slot index, decide: the manager reports a failed start by the invalid
// index there, whatever the upper half holds. Each start must pass this test before its handle is
// pushed.
bool refused(uint64_t handle) { return static_cast<uint32_t>(handle & 0xFFFFFFFFu) == TweenManager::kInvalidIndex; }

// Callbacks run from the frame step, when no script thread is running; a
// coroutine thread may be suspended or collected by then.
lua_State* callback_state(lua_State* L) { return lua_mainthread(L); }

// A dynamic_cast of a null pointer is null, so a null node is simply no vector shape.
bool is_vector_shape(const Node* node) {
  return dynamic_cast<const Polygon2D*>(node) != nullptr || dynamic_cast<const Line2D*>(node) != nullptr;
}

// Other Light3D kinds do not get the PositionalLight3D rows; they are offered the general Light3D
// rows only.
bool is_positional_light(const Node* node) {
  return dynamic_cast<const OmniLight3D*>(node) != nullptr || dynamic_cast<const SpotLight3D*>(node) != nullptr;
}

// The first target type, in the fixed order, that is of the node's kind and
// has the path.
bool resolve_target(const NodeRef& ref, std::string_view path, TweenTargetType& type, TweenPropertyInfo& info) {
  // Specific kinds stand before the general ones they can overlap with, as Sprite2D, Camera2D and
  // the vector shapes stand before Node2D. Moving a general row up would let it win a path that
  // both have.
  const struct {
    bool applies;
    TweenTargetType type;
  } order[] = {
      {ref.as_audio_source != nullptr, TweenTargetType::AudioSource},
      {ref.as_sprite2d != nullptr, TweenTargetType::Sprite2D},
      {ref.as_camera2d != nullptr, TweenTargetType::Camera2D},
      {is_vector_shape(ref.node), TweenTargetType::VectorShape},
      {ref.as_node2d != nullptr, TweenTargetType::Node2D},
      {dynamic_cast<const Light3D*>(ref.node) != nullptr, TweenTargetType::Light3D},
      {is_positional_light(ref.node), TweenTargetType::PositionalLight3D},
      {dynamic_cast<const Decal*>(ref.node) != nullptr, TweenTargetType::Decal},
      {ref.as_camera3d != nullptr, TweenTargetType::Camera3D},
      {ref.as_node3d != nullptr, TweenTargetType::Node3D},
      {ref.as_ui_node != nullptr, TweenTargetType::UINode},
  };
  for (const auto& candidate : order) {
    // A matching kind without the path does not end the search. For an OmniLight3D a path missing
    // from the Light3D rows is looked up among the PositionalLight3D rows next, and later
    // candidates follow in the same way.
    if (candidate.applies && lookup_tween_property(candidate.type, path, info)) {
      type = candidate.type;
      return true;
    }
  }
  return false;
}

// The components of a value (absent ones 0), for the finite checks.
void value_components(const TweenValue& v, double out[4]) {
  // Zeroing first lets callers test a fixed number of components for every kind: zeros are finite
  // and not negative, so they never cause a refusal. Vec2(8, 0) gives 8, 0, 0, 0.
  out[0] = out[1] = out[2] = out[3] = 0.0;
  switch (v.kind) {
    case TweenValueKind::Float: out[0] = v.scalar; break;
    case TweenValueKind::Vec2: out[0] = v.v[0]; out[1] = v.v[1]; break;
    case TweenValueKind::Vec4: for (int i = 0; i < 4; ++i) out[i] = v.v[i]; break;
    // A Vec3 is kept in the field d, while Vec2 and Vec4 use v; reading the wrong one would check
    // values that were never set.
    case TweenValueKind::Vec3: for (int i = 0; i < 3; ++i) out[i] = v.d[i]; break;
    case TweenValueKind::PointList: break;
  }
}

// The effect channel a tween of a UI property marks as script-written.
uint8_t ui_effect_script_bit(uint16_t id) {
  // Several property ids share a channel: 204, 205 and 206 all give the scale bit. An id outside
  // 200 to 207 gives 0, which changes nothing when it is ORed into the flags.
  if (id == 200) return kEffectScriptOpacity;
  if (id >= 201 && id <= 203) return kEffectScriptTranslate;
  if (id >= 204 && id <= 206) return kEffectScriptScale;
  if (id == 207) return kEffectScriptRotation;
  return 0;
}

// A negative duration counts as 0 and does not raise: -1 becomes 0. Shake and punch do not use
// this function, since they refuse such a duration.
float duration_arg(double d) { return d < 0.0 ? 0.0f : static_cast<float>(d); }

// Recognises a module table by identity with the current global of that name, so a copy with equal
// contents does not match. The index must be positive: the global is pushed before the comparison,
// which would shift a negative one.
bool is_global_table(lua_State* L, int index, const char* name) {
  if (!lua_istable(L, index)) return false;
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  const bool same = lua_rawequal(L, index, -1) != 0;
  lua_pop(L, 1);
  return same;
}

// Starts a tween of a module table's value (no target node) and pushes its
// handle.
int start_table_tween(lua_State* L, SceneTree& tree, TweenTargetType type, const TweenPropertyInfo& info,
                      const TweenValue& to, bool relative, double duration) {
  // No target node and no bound node are filled in, because the value belongs to a module table.
  // Everything else mirrors the request that tween_to_or_by builds for nodes.
  TweenRequest req;
  req.target_type = type;
  req.property_id = info.property_id;
  req.conflict_group = info.conflict_group;
  req.value_kind = info.value_kind;
  req.to = to;
  // The flag tells the manager that `to` is a delta, so callers pass the number the script gave,
  // not the sum they checked.
  req.relative = relative ? 1 : 0;
  req.duration = duration_arg(duration);
  req.state = callback_state(L);
  // The script gives no start value, so the manager is asked to capture it. Tween.method, which
  // supplies its own start, leaves this unset.
  req.capture_from = 1;
  const uint64_t handle = attach_tween_manager(tree).start(req);
  if (refused(handle)) raise_script_error(L, "Tween: failed to allocate slot");
  push_tween_handle(L, &tree, handle);
  return 1;
}

// Tween.to / Tween.by (RenderPost, name, number, duration): the end value
// (for Tween.by the current value plus the delta) passes the setters' value
// and declared checks, so a tween never starts on an effect the scene lacks.
int tween_render_post(lua_State* L, SceneTree& tree, bool relative) {
  size_t len = 0;
  const char* path = luau::luaL_checklstring(L, 2, &len);
  TweenPropertyInfo info;
  if (!lookup_tween_property(TweenTargetType::RenderPost, std::string_view(path, len), info)) {
    // The list of valid names is put together only on the error path and follows the order of the
    // parameter table.
    std::string names;
    for (size_t id = 0; id < kPostParamCount; ++id) {
      if (id > 0) names += ", ";
      names += post_param_info(static_cast<PostParamId>(id)).name;
    }
    raise_script_error(L, "Tween: property '%s' is not tweenable on RenderPost (tweenable: %s)", path, names.c_str());
  }
  const double value = luau::luaL_checknumber(L, 3);
  const double duration = luau::luaL_checknumber(L, 4);
  // Property ids of this target start at 300 and follow the table rows, so id 327 is row 27.
  // Renumbering either side alone would tween the wrong parameter.
  const auto id = static_cast<PostParamId>(info.property_id - 300);
  double validated = value;
  // Resolved means after all overrides, so the delta is added to what is on screen now. With a
  // current value of 1.0 and a delta of 0.5, the bounds check below sees 1.5. Without a host there
  // is no current value to add.
  if (relative && render_post_host()) validated += render_post_host()->post_stack().resolve().param(id);
  char label[96];
  // The label stands in for the function name in the check's error messages, so the script author
  // sees which call and parameter were refused.
  std::snprintf(label, sizeof label, "Tween.%s(RenderPost, \"%s\")", relative ? "by" : "to",
                post_param_info(id).name);
  check_post_param_value(L, id, validated, label);

  // The request gets the original `value`, not `validated`. In the example of 1.0 plus 0.5 it
  // carries 0.5 with the relative flag; passing 1.5 would count the current value twice.
  return start_table_tween(L, tree, TweenTargetType::RenderPost, info, TweenValue::number(static_cast<float>(value)),
                           relative, duration);
}

// Tween.to / Tween.by (Environment, name, value, duration): the end value
// (for Tween.by the current value plus the delta) must pass the setter's
// check, and the sky must be able to take it.
int tween_environment(lua_State* L, SceneTree& tree, bool relative) {
  size_t len = 0;
  const char* path = luau::luaL_checklstring(L, 2, &len);
  // The path must pass two lookups: the environment table gives the row for the value checks, and
  // the tween registry gives the property id and value kind. Missing from either, it is not
  // tweenable.
  const EnvironmentProperty* row = environment_property_by_name(std::string_view(path, len));
  TweenPropertyInfo info;
  if (!row || !lookup_tween_property(TweenTargetType::Environment, row->name, info)) {
    std::string names;
    for (const EnvironmentProperty& p : environment_properties) {
      if (!names.empty()) names += ", ";
      names += p.name;
    }
    raise_script_error(L,
                       "Tween: property '%s' is not tweenable on Environment (tweenable: %s; fog_enabled / fog_mode "
                       "are switches: Environment.set_fog_enabled / set_fog_mode)",
                       path, names.c_str());
  }
  char label[96];
  std::snprintf(label, sizeof label, "Tween.%s(Environment, \"%s\")", relative ? "by" : "to", row->name);
  // An empty text means no objection. This is asked before the value is read, so a sky that cannot
  // take the property is reported ahead of a bad value.
  const std::string sky_problem = environment_set_error_text(tree.environment(), row->id);
  if (!sky_problem.empty()) raise_script_error(L, "%s: %s", label, sky_problem.c_str());

  // A missing value is reported before the duration is examined; without this line, a call lacking
  // both would complain about argument 4 first.
  luau::luaL_checkany(L, 3);
  const double duration = luau::luaL_checknumber(L, 4);
  TweenValue to = read_tween_value_arg(L, 3, info.value_kind);
  // A copy for checking only. For Tween.by the current components are added to it, while `to`
  // stays the delta that the request needs.
  EnvironmentValue validated = environment_value_of_tween(to);
  if (relative) {
    const EnvironmentValue current = get_environment_property(tree.environment(), row->id);
    // Adds component by component: a current value of 0.2 with a delta of 0.3 is checked as 0.5.
    for (size_t i = 0; i < validated.v.size(); ++i) validated.v[i] += current.v[i];
  }
  const std::string problem = check_environment_property_value(row->id, validated);
  if (!problem.empty()) raise_script_error(L, "%s: %s", label, problem.c_str());
  // Only an absolute target is normalised. A delta is a difference between directions, and scaling
  // it to length 1 would change how far the script asked to move.
  if (!relative && info.value_kind == TweenValueKind::Vec2) {
    // The wind direction is stored as a unit vector; a tween towards the
    // given one would end off the unit circle.
    const double length = std::hypot(static_cast<double>(to.v[0]), static_cast<double>(to.v[1]));
    // For (3, 4) the length is 5 and the target becomes (0.6, 0.8). Dividing in double and
    // narrowing at the end keeps the rounding error small.
    to = TweenValue::vec2(static_cast<float>(to.v[0] / length), static_cast<float>(to.v[1] / length));
  }

  return start_table_tween(L, tree, TweenTargetType::Environment, info, to, relative, duration);
}

// The end vertices of a Line2D or Polygon2D morph (arg 3). A morph moves
// each vertex towards its counterpart, so the shape keeps its vertex count.
void read_tween_points_arg(lua_State* L, Node* node, bool relative, std::vector<Vec2>& points) {
  // Refused before argument 3 is read, so Tween.by on points always gives this message, whatever
  // the value looks like.
  if (relative) {
    raise_script_error(L, "Tween.by: 'points' does not support relative tweens — use Tween.to with absolute vertices");
  }
  const auto* polygon = dynamic_cast<const Polygon2D*>(node);
  const auto* line = dynamic_cast<const Line2D*>(node);
  // The second number is the smallest count accepted, 3 vertices for a polygon and 2 for a line.
  // The shape type also decides which rules the reader applies.
  read_shape_points_arg(L, 3, polygon ? 3 : 2, polygon != nullptr, PointListCaller::Tween, points);
  const size_t current = polygon ? polygon->points().size() : line ? line->points().size() : 0;
  // The count is compared with the node's points at the moment of the call: a polygon with 4
  // vertices accepts a target of exactly 4.
  if (points.size() != current) {
    raise_script_error(L,
                       "Tween points: target has %d points but the node has %d — a morph needs equal counts (replace "
                       "`points` first if you need a different shape)",
                       static_cast<int>(points.size()), static_cast<int>(current));
  }
}

// The shared body of Tween.to and Tween.by. It sorts out the target, finds the property, reads the
// value in the form that property needs, then starts the tween and returns its handle. Each check
// raises before the request reaches the manager, so a refused call starts nothing.
int tween_to_or_by(lua_State* L, bool relative) {
  SceneTree* tree = tree_of(L);
  if (!tree) raise_script_error(L, "Tween: tree not registered");
  // The two module tables are handled before read_node_arg, since they are not nodes and would end
  // in its error.
  if (is_global_table(L, 1, "RenderPost")) return tween_render_post(L, *tree, relative);
  if (is_global_table(L, 1, "Environment")) return tween_environment(L, *tree, relative);
  NodeRef ref;
  if (!read_node_arg(L, 1, ref)) {
    raise_script_error(L, "Tween: arg 1 must be a script self, a node handle, RenderPost or Environment");
  }
  size_t len = 0;
  const char* path = luau::luaL_checklstring(L, 2, &len);
  // Only the presence of argument 3 can be checked yet. Its type depends on the property's value
  // kind, which is known after resolve_target.
  luau::luaL_checkany(L, 3);
  const double duration = luau::luaL_checknumber(L, 4);

  TweenTargetType type = TweenTargetType::None;
  TweenPropertyInfo info;
  if (!resolve_target(ref, std::string_view(path, len), type, info)) {
    raise_script_error(L, "Tween: property '%s' is not tweenable on this target", path);
  }
  TweenRequest req;
  // Vertices travel in req.points and leave req.to untouched, so the single-value checks in the
  // other branch do not apply to them.
  if (info.value_kind == TweenValueKind::PointList) {
    read_tween_points_arg(L, ref.node, relative, req.points);
  } else {
    req.to = read_tween_value_arg(L, 3, info.value_kind);
    // A light's and a decal's own checks speak first: their messages name
    // the member and its range (and refuse a non-finite value themselves).
    if (const auto* light = dynamic_cast<const Light3D*>(ref.node)) {
      check_tween_end_value_light(L, type, std::string_view(path, len), *light, req.to, relative);
    } else if (const auto* decal = dynamic_cast<const Decal*>(ref.node)) {
      check_tween_end_value_decal(L, type, std::string_view(path, len), *decal, req.to, relative);
    }
    // A non-finite end would reach a transform, a physics body, a camera or
    // a voice. A sprite's colour is stored as written, as its member stores
    // it; the sprite's draw skips a colour that is not finite.
    double c[4];
    // For Tween.by these are the components of the delta, not of the resulting end value.
    value_components(req.to, c);
    if (type != TweenTargetType::Sprite2D &&
        (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) || !std::isfinite(c[3]))) {
      raise_script_error(L, "Tween: the end value must be finite (got %g, %g, %g, %g)", c[0], c[1], c[2], c[3]);
    }
  }

  req.target_node_id = ref.node_id;
  req.target_type = type;
  req.property_id = info.property_id;
  // Taken from the property's registry row; together with the value kind it goes into the request
  // unchanged, so the registry stays the one place that defines both.
  req.conflict_group = info.conflict_group;
  req.value_kind = info.value_kind;
  req.relative = relative ? 1 : 0;
  req.duration = duration_arg(duration);
  // A tween starts out bound to the node it animates. The handle's :bind method can name another
  // node or, with nil, pass 0.
  req.bound_node_id = ref.node_id;
  req.state = callback_state(L);
  req.capture_from = 1;
  const uint64_t handle = attach_tween_manager(*tree).start(req);
  if (refused(handle)) raise_script_error(L, "Tween: failed to allocate slot");
  // Set only after the start has succeeded, so a refused tween does not mark the channel as
  // script-written. The bit is ORed in and leaves the other channels' marks alone.
  if (type == TweenTargetType::UINode && ref.as_ui_node != nullptr) {
    ref.as_ui_node->effect_script_flags |= ui_effect_script_bit(info.property_id);
  }
  push_tween_handle(L, tree, handle);
  return 1;
}

int tween_to(lua_State* L) { return tween_to_or_by(L, false); }
int tween_by(lua_State* L) { return tween_to_or_by(L, true); }

// Tweens a number and hands it to a script function in place of a property. No node is involved,
// so the request has neither a target nor a bound node until the script calls :bind.
int tween_method(lua_State* L) {
  SceneTree* tree = tree_of(L);
  if (!tree) raise_script_error(L, "Tween.method: tree not registered");
  luau::luaL_checktype(L, 1, LUA_TFUNCTION);
  const auto from = static_cast<float>(luau::luaL_checknumber(L, 2));
  const auto to = static_cast<float>(luau::luaL_checknumber(L, 3));
  const double duration = luau::luaL_checknumber(L, 4);
  TweenRequest req;
  req.target_type = TweenTargetType::Method;
  req.property_id = TweenManager::kMethodPropertyId;
  req.from = TweenValue::number(from);
  req.to = TweenValue::number(to);
  req.duration = duration_arg(duration);
  // All callback tweens carry the same property id and no target node, so by those they would look
  // like rivals for one property. The flag keeps a new one from replacing one that is already
  // running.
  req.no_overwrite = 1;
  req.state = callback_state(L);
  // The reference is taken after every argument check, so a bad argument raises with nothing to
  // release.
  req.method_ref = lua_ref(L, 1);
  const uint64_t handle = attach_tween_manager(*tree).start(req);
  if (refused(handle)) {
    // After a refused start no tween holds the reference, so it is released here; the raise below
    // leaves the function and would otherwise keep the callback alive in the registry.
    release_tween_ref(req.state, req.method_ref);
    raise_script_error(L, "Tween.method: failed to allocate slot");
  }
  push_tween_handle(L, tree, handle);
  return 1;
}

// A wait is built as a callback tween without a callback: it runs from 0 to 1 and method_ref is
// not set. What a script gains is the handle, for :on_complete or for appending to a sequence.
int tween_interval(lua_State* L) {
  SceneTree* tree = tree_of(L);
  if (!tree) raise_script_error(L, "Tween.interval: tree not registered");
  const double duration = luau::luaL_checknumber(L, 1);
  TweenRequest req;
  req.target_type = TweenTargetType::Method;
  req.property_id = TweenManager::kMethodPropertyId;
  req.from = TweenValue::number(0.0);
  req.to = TweenValue::number(1.0);
  req.duration = duration_arg(duration);
  req.no_overwrite = 1;
  req.state = callback_state(L);
  const uint64_t handle = attach_tween_manager(*tree).start(req);
  if (refused(handle)) raise_script_error(L, "Tween.interval: failed to allocate slot");
  push_tween_handle(L, tree, handle);
  return 1;
}

// Lists only the names that can really be shaken on this kind of node. It is also reached for a
// property that can be tweened but not shaken, so the text speaks of shaking, not of an unknown
// property.
[[noreturn]] void raise_not_shakeable(lua_State* L, const char* fn, const char* path, const NodeRef& ref) {
  // The fallback name: a Sprite2D target, for example, matches none of the branches below and is
  // described as a Node2D with the Node2D list.
  const char* kind = "Node2D";
  std::string list;
  if (ref.as_ui_node) {
    kind = "UINode";
    list = tween_property_names(TweenTargetType::UINode);
  } else if (ref.as_node3d) {
    kind = "Node3D";
    list = tween_property_names(TweenTargetType::Node3D);
  } else if (ref.as_camera2d) {
    kind = "Camera2D";
    // A camera gets both lists because resolve_target also falls back to the Node2D rows for it.
    list = tween_property_names(TweenTargetType::Camera2D) + ", " + tween_property_names(TweenTargetType::Node2D);
  } else {
    list = tween_property_names(TweenTargetType::Node2D);
  }
  raise_script_error(L,
                     "%s: property '%s' cannot be shaken on this target — shakeable properties of a %s are: %s. For a "
                     "single axis pass a Vec2 with the other component 0 (e.g. Vec2(8, 0)); '.x' / '.y' sub-properties "
                     "are Tween.to / Tween.by only",
                     fn, path, kind, list.c_str());
}

// Shake and punch share the target lookup, type checks and request; they differ in which values
// they accept, in the seed option and in the kind that is stored. `fn` and `word` keep the
// messages in the terms of the function the script called.
int tween_shake_or_punch(lua_State* L, bool punch) {
  const char* fn = punch ? "Tween.punch" : "Tween.shake";
  const char* word = punch ? "direction" : "strength";
  SceneTree* tree = tree_of(L);
  if (!tree) raise_script_error(L, "%s: tree not registered", fn);
  NodeRef ref;
  if (!read_node_arg(L, 1, ref)) raise_script_error(L, "%s: arg 1 must be a script self or a node handle", fn);
  size_t len = 0;
  const char* path = luau::luaL_checklstring(L, 2, &len);
  luau::luaL_checkany(L, 3);
  const double duration = luau::luaL_checknumber(L, 4);

  TweenTargetType type = TweenTargetType::None;
  TweenPropertyInfo info;
  // info.shake is read only when the lookup has filled info in, so the order of the || matters.
  if (!resolve_target(ref, std::string_view(path, len), type, info) || !info.shake) {
    raise_not_shakeable(L, fn, path, ref);
  }
  // The types are checked here, ahead of read_tween_value_arg, so that the message can name the
  // function, the property and a sample value. In scripts a Vec2 is a table, while a Vec3 is
  // Luau's native vector.
  switch (info.value_kind) {
    case TweenValueKind::Vec2:
      if (!lua_istable(L, 3)) {
        raise_script_error(L, "%s: %s for '%s' must be a Vec2 (per-axis, e.g. Vec2(8, 8)), got %s", fn, word, path,
                           luau_typename(L, 3));
      }
      break;
    case TweenValueKind::Vec3:
      if (!lua_isvector(L, 3)) {
        raise_script_error(L, "%s: %s for '%s' must be a Vec3 (per-axis, e.g. Vec3(0.1, 0.1, 0)), got %s", fn, word,
                           path, luau_typename(L, 3));
      }
      break;
    default:
      // Stricter than luaL_checknumber, which would also take a numeric string: "5" is refused
      // here.
      if (lua_type(L, 3) != LUA_TNUMBER) {
        raise_script_error(L, "%s: %s for '%s' must be a number, got %s", fn, word, path, luau_typename(L, 3));
      }
      break;
  }
  const TweenValue to = read_tween_value_arg(L, 3, info.value_kind);
  double c[4];
  value_components(to, c);
  // Three components are enough, because the cases above let through only a Vec2, a Vec3 or a
  // number. This must precede the sign tests, where NaN would compare false and slip by.
  if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) {
    raise_script_error(L, "%s: %s must be finite, got (%g, %g, %g)", fn, word, c[0], c[1], c[2]);
  }
  // The sign carries meaning only for a punch: Vec2(0, -12) is a valid direction but is refused as
  // a strength. Vec2(8, 0) passes for both, and an all-zero value passes for neither.
  if (punch) {
    if (c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0) {
      raise_script_error(L,
                         "%s: direction must be non-zero — it is both the direction and the size of the kick (e.g. "
                         "Vec2(0, -12), Vec3(0, 0.3, 0) or 0.2 for rotation)",
                         fn);
    }
  } else if (c[0] < 0.0 || c[1] < 0.0 || c[2] < 0.0 || (c[0] == 0.0 && c[1] == 0.0 && c[2] == 0.0)) {
    raise_script_error(L,
                       "%s: strength must be >= 0 on every axis and > 0 on at least one, got (%g, %g, %g). A shake is "
                       "symmetric so a sign has no meaning — use Tween.punch for a directed kick",
                       fn, c[0], c[1], c[2]);
  }
  // Unlike Tween.to, which treats a negative duration as 0, this refuses both 0 and negative
  // values.
  if (!std::isfinite(duration) || !(duration > 0.0)) {
    raise_script_error(L,
                       "%s: duration must be a finite number > 0 (seconds), got %.17g. For an endless tremble use a "
                       "positive duration with { fade_out = false } and :loops(-1)",
                       fn, duration);
  }
  // Options come last, so problems with the target, the value or the duration are reported first.
  const ShakeOptions opts = read_shake_opts_arg(L, 5, fn, punch);

  // Compared with the request of tween_to_or_by, the relative, capture_from and conflict_group
  // fields are left at their defaults: the value is an amplitude and not an end point.
  TweenRequest req;
  req.target_node_id = ref.node_id;
  req.target_type = type;
  req.property_id = info.property_id;
  req.value_kind = info.value_kind;
  req.to = to;
  req.duration = static_cast<float>(duration);
  req.bound_node_id = ref.node_id;
  req.state = callback_state(L);
  // This kind is what the handle's ease, overwrite and yoyo methods later read to refuse the call.
  req.tween_kind = punch ? TweenKind::Punch : TweenKind::Shake;
  req.frequency = opts.frequency;
  req.fade_out = opts.fade_out ? 1 : 0;
  // Sent apart from the seed itself, so that a script's seed of 0 differs from no seed at all.
  req.has_seed = opts.has_seed ? 1 : 0;
  req.seed = opts.seed;
  const uint64_t handle = attach_tween_manager(*tree).start(req);
  if (refused(handle)) raise_script_error(L, "%s: failed to allocate slot", fn);
  push_tween_handle(L, tree, handle);
  return 1;
}

int tween_shake(lua_State* L) { return tween_shake_or_punch(L, false); }
int tween_punch(lua_State* L) { return tween_shake_or_punch(L, true); }

// Creates an empty sequence; its steps are added afterwards through the handle. The parallel flag
// is fixed here, and no method of the handle changes it.
int tween_sequence_of(lua_State* L, bool parallel) {
  check_max_args(L, 0);
  SceneTree* tree = tree_of(L);
  const uint64_t handle = attach_tween_manager(*tree).create_sequence(parallel);
  if (refused(handle)) {
    raise_script_error(L, "%s: failed to allocate slot", parallel ? "Tween.parallel" : "Tween.sequence");
  }
  push_sequence_handle(L, tree, handle);
  return 1;
}

int tween_sequence(lua_State* L) { return tween_sequence_of(L, false); }
int tween_parallel(lua_State* L) { return tween_sequence_of(L, true); }

// Builds result[target][path] = { value_kind, conflict_group, prop_id } from the tween registry,
// so scripts can see what is tweenable without a second list to maintain.
int tween_list_properties(lua_State* L) {
  check_max_args(L, 0);
  lua_newtable(L);
  for (size_t i = 0; i < tween_property_count(); ++i) {
    const TweenPropertyRow* row = tween_property_at(i);
    const char* target = tween_target_type_name(row->target_type);
    lua_getfield(L, -1, target);
    // The first row of a target finds nil and creates its table; later rows reuse it, so rows of
    // one target need not be adjacent in the registry.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      // The copy is consumed by lua_setfield, where -3 is the result table. The original stays on
      // top, so both paths continue with the target's table there.
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, target);
    }
    lua_createtable(L, 0, 3);
    lua_pushstring(L, tween_value_kind_name(static_cast<uint32_t>(row->value_kind())));
    lua_setfield(L, -2, "value_kind");
    lua_pushstring(L, tween_property_kind_name(static_cast<uint32_t>(row->conflict_group())));
    lua_setfield(L, -2, "conflict_group");
    lua_pushinteger(L, row->property_id());
    lua_setfield(L, -2, "prop_id");
    // Pops the finished record and stores it under the path in the target's table at -2.
    lua_setfield(L, -2, row->path);
    // Removes the target's table, so each turn of the loop starts with just the result table on
    // top; the getfield at -1 above depends on that.
    lua_pop(L, 1);
  }
  return 1;
}

}  // namespace

// The property's kind, not the Lua value, decides what is accepted: a number, a Vec2 table, a
// colour or a vector. Callers therefore look the property up first. Range and most finite checks
// are left to them, since they know which call to name.
TweenValue read_tween_value_arg(lua_State* L, int index, TweenValueKind kind) {
  switch (kind) {
    case TweenValueKind::Float:
      return TweenValue::number(static_cast<float>(luau::luaL_checknumber(L, index)));
    case TweenValueKind::Vec2: {
      const Vec2 v = read_vec2_table_arg(L, index);
      return TweenValue::vec2(v.x, v.y);
    }
    case TweenValueKind::Vec4: {
      const Color c = read_color_arg(L, index);
      return TweenValue::color(c.r, c.g, c.b, c.a);
    }
    case TweenValueKind::Vec3: {
      // The components as given: the callers' finite checks name the call.
      const float* v = lua_tovector(L, index);
      // Reached when the value is not a vector; it serves to raise the argument error, and the
      // line after it depends on that, as it reads v without another test.
      if (!v) check_vec3_arg(L, index);
      return TweenValue::vec3(v[0], v[1], v[2]);
    }
    case TweenValueKind::PointList:
      break;
  }
  // The result for a point list: an otherwise default value that carries only the kind. The
  // vertices are read separately by read_tween_points_arg.
  TweenValue none;
  none.kind = kind;
  return none;
}

// One string serves both the error message below and the signature of Tween.shake, so the two
// always agree. Tween.punch spells out its own signature because it has no seed.
const char* shake_opts_luau_type() { return "{ frequency: number?, fade_out: boolean?, seed: number? }"; }

// Walks the table's keys instead of asking for the known ones, so a misspelt option raises and is
// not silently ignored. Absent or nil options return the defaults of ShakeOptions, and each key
// found overwrites only its own field.
ShakeOptions read_shake_opts_arg(lua_State* L, int index, const char* fn, bool is_punch) {
  ShakeOptions opts;
  if (lua_isnoneornil(L, index)) return opts;
  if (!lua_istable(L, index)) {
    raise_script_error(L, "%s: opts must be a table %s or nil, got %s", fn, shake_opts_luau_type(),
                       luau_typename(L, index));
  }
  // The loop pushes a key and a value, which would shift a relative index. With 5 values on the
  // stack, -1 becomes 5 and stays right.
  if (index < 0) index = lua_gettop(L) + index + 1;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Must come before lua_tostring: that call would convert a number key in place, and lua_next
    // needs the original key to continue.
    if (lua_type(L, -2) != LUA_TSTRING) {
      raise_script_error(L, "%s: opts keys must be strings (frequency / fade_out / seed)", fn);
    }
    const char* key = lua_tostring(L, -2);
    if (std::strcmp(key, "frequency") == 0) {
      if (lua_type(L, -1) != LUA_TNUMBER) {
        raise_script_error(L, "%s: opts.frequency must be a number (Hz), got %s", fn, luau_typename(L, -1));
      }
      const double f = lua_tonumber(L, -1);
      if (!std::isfinite(f) || !(f > 0.0)) {
        // The 10 is only the text of the message; no field is set from it. If the default in
        // ShakeOptions changes, this number has to change with it.
        raise_script_error(L,
                           "%s: opts.frequency must be a finite number > 0 (oscillations per second, default %g), "
                           "got %.17g",
                           fn, 10.0, f);
      }
      opts.frequency = static_cast<float>(f);
    } else if (std::strcmp(key, "fade_out") == 0) {
      if (lua_type(L, -1) != LUA_TBOOLEAN) {
        raise_script_error(L, "%s: opts.fade_out must be a boolean, got %s", fn, luau_typename(L, -1));
      }
      opts.fade_out = lua_toboolean(L, -1) != 0;
    } else if (std::strcmp(key, "seed") == 0) {
      // Refused even when the seed itself is valid, so that a script does not rely on an option
      // that does nothing for a punch.
      if (is_punch) {
        raise_script_error(L,
                           "%s: opts.seed has no effect — a punch is not random (it rings along `direction`). Remove "
                           "it, or use Tween.shake for a seeded random vibration",
                           fn);
      }
      if (lua_type(L, -1) != LUA_TNUMBER) {
        raise_script_error(L, "%s: opts.seed must be an integer, got %s", fn, luau_typename(L, -1));
      }
      const double s = lua_tonumber(L, -1);
      // The upper bound is the largest uint32_t, so the cast below is exact. 1.5, -1 and
      // 4294967296 are refused.
      if (!std::isfinite(s) || s < 0.0 || s > 4294967295.0 || s != std::floor(s)) {
        raise_script_error(L, "%s: opts.seed must be an integer in 0..4294967295, got %.17g", fn, s);
      }
      opts.has_seed = true;
      opts.seed = static_cast<uint32_t>(s);
    } else {
      raise_script_error(L, "%s: unknown option '%s' (expected frequency / fade_out%s)", fn, key,
                         is_punch ? "" : " / seed");
    }
    // Drops the value and keeps the key, which the next lua_next call needs to find its place.
    lua_pop(L, 1);
  }
  return opts;
}

// Despite the general name, only rows marked as shakeable are listed, since the result feeds the
// shake and punch errors. A type without such rows gives an empty string.
std::string tween_property_names(TweenTargetType type) {
  std::string out;
  for (size_t i = 0; i < tween_property_count(); ++i) {
    const TweenPropertyRow* row = tween_property_at(i);
    if (row->target_type != static_cast<uint32_t>(type) || row->shake == 0) continue;
    if (!out.empty()) out += ", ";
    out += row->path;
  }
  return out;
}

// Publishes the functions scripts call as Tween.to, Tween.shake and so on. Each closure keeps the
// raw tree pointer, so the tree must outlive the scripts that can reach this table.
void register_tween_table(lua_State* L, SceneTree* tree) {
  BindTable t(L, "Tween");
  const struct {
    const char* name;
    lua_CFunction fn;
    // A std::string and not a pointer, because the signature of shake is joined at run time and
    // must live until the loop below has used it.
    std::string signature;
  } members[] = {
      {"to", tween_to,
       "(target: Node, property: string, value: number | { x: number, y: number } | { r: number, g: number, b: "
       "number, a: number } | { { x: number, y: number } }, duration: number) -> any"},
      {"by", tween_by,
       "(target: Node, property: string, value: number | { x: number, y: number } | { r: number, g: number, b: "
       "number, a: number }, duration: number) -> any"},
      {"shake", tween_shake,
       std::string("(target: Node, property: string, strength: number | { x: number, y: number }, duration: number, "
                   "opts: ") +
           shake_opts_luau_type() + "?) -> any"},
      {"punch", tween_punch,
       "(target: Node, property: string, direction: number | { x: number, y: number }, duration: number, opts: { "
       "frequency: number?, fade_out: boolean? }?) -> any"},
      {"method", tween_method, "(callback: (value: number) -> (), from: number, to: number, duration: number) -> any"},
      {"interval", tween_interval, "(duration: number) -> any"},
  };
  for (const auto& m : members) {
    // Pushed anew for each function, as the closure takes this value off the stack as its upvalue
    // 1, the slot tree_of reads.
    lua_pushlightuserdata(L, tree);
    t.add_function(m.name, m.fn, 1, m.signature.c_str());
  }
  t.add_hosted<AnyScriptValue()>("sequence", {}, tree, tween_sequence);
  t.add_hosted<AnyScriptValue()>("parallel", {}, tree, tween_parallel);
  lua_pushlightuserdata(L, tree);
  t.add_function("list_properties", tween_list_properties, 1,
                 "() -> { [string]: { [string]: { value_kind: string, conflict_group: string, prop_id: number } } }");
  // Comes last, when every member has been added.
  t.publish();
}

}  // namespace game

// The RenderPost members: one reader per parameter row, the material index
// reader, the depth-of-field switch check, and the store-then-re-apply every
// successful setter ends with. All checks run before anything is stored.
#include "script/api/modules/render_post_module.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "anim/tween_hooks.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"

namespace game {

using namespace game::luau;

namespace {

// Not owned. The declaration checks and the tween callbacks use this pointer, while the Lua
// members reach their host through an upvalue. Null switches the declaration checks off and makes
// both callbacks return false.
RenderPostHost* g_post_host = nullptr;

// Tween property ids are row numbers shifted by this base: 300 is row 0 and 305 is row 5.
constexpr uint16_t kFirstTweenId = 300;
// Each material family takes four consecutive rows, so a script's index 0 to 3 is added to the
// first row's id.
constexpr int kPostprocessFirst = static_cast<int>(PostParamId::postprocess_param_0);
constexpr int kScreenMaterialFirst = static_cast<int>(PostParamId::screen_material_param_0);

// The host sits in the closure's first upvalue, so these functions work only when registered with
// a host, as add_hosted is used for below.
RenderPostHost* host_of(lua_State* L) { return static_cast<RenderPostHost*>(lua_touserdata(L, lua_upvalueindex(1))); }

const PostParamInfo& row_of(int id) { return post_param_info(static_cast<PostParamId>(id)); }

// A postprocess Material gets its own wording without the "post" block hint. Both paths end in a
// raised error, so callers carry on only when the group is declared.
[[noreturn]] void raise_post_effect_undeclared(lua_State* L, const char* fn, PostEffectGroup group, const char* name) {
  if (group == PostEffectGroup::postprocess_material) {
    raise_script_error(L, "%s: this scene has no postprocess Material, so '%s' has nothing to adjust. Declare one first: %s",
                       fn, name, post_effect_example(group));
  }
  raise_script_error(L,
                     "%s: no %s is declared for this scene, so '%s' has nothing to adjust. Declare one first: %s in the "
                     "scene's \"post\" block or in project.json \"rendering\": { \"post\": { ... } }",
                     fn, post_effect_name(group), name, post_effect_example(group));
}

// What the project and the scene declare; run-time overrides never declare
// an effect.
bool group_declared(PostEffectGroup group) {
  // With no host there is nothing to ask, so each group counts as declared and the checks let the
  // call through.
  return g_post_host == nullptr || g_post_host->post_stack().resolve_layers().group_enabled(group);
}

// `id` indexes the override array without a range test, so callers must pass a valid row. The
// override stays after the call, and the host re-applies its settings on each store.
void store_param(RenderPostHost& host, int id, float value) {
  host.post_stack().param_overrides[static_cast<size_t>(id)] = value;
  host.apply_render_settings();
}

// ---- the twenty numeric parameters --------------------------------------------

template <int Id>
int post_param_setter(lua_State* L) {
  // The row is a template argument, so each parameter gets its own plain C function and the host
  // is the only upvalue it needs.
  check_max_args(L, 1);
  const double v = luau::luaL_checknumber(L, 1);
  const std::string fn = std::string("RenderPost.set_") + row_of(Id).name;
  const float value = check_post_param_value(L, static_cast<PostParamId>(Id), v, fn.c_str());
  store_param(*host_of(L), Id, value);
  return 0;
}

// Reads the resolved value, overrides included. Unlike the setter it makes no declaration check,
// so reading a parameter of an undeclared effect raises no error here.
template <int Id>
int post_param_getter(lua_State* L) {
  check_max_args(L, 0);
  lua_pushnumber(L, host_of(L)->post_stack().resolve().param(static_cast<PostParamId>(Id)));
  return 1;
}

struct ParamMember {
  lua_CFunction setter;
  lua_CFunction getter;
};

// Expands the sequence so that entry k holds the setter and getter built for row k. The ids must
// therefore run from 0 without gaps.
template <int... Ids>
constexpr auto param_members(std::integer_sequence<int, Ids...>) {
  return std::array<ParamMember, sizeof...(Ids)>{ParamMember{post_param_setter<Ids>, post_param_getter<Ids>}...};
}
// The count of 20 must match kSetterArgs, since both arrays are indexed by the same row number.
constexpr auto kParamMembers = param_members(std::make_integer_sequence<int, 20>{});

// The setters' parameter names, by row.
constexpr const char* kSetterArgs[20] = {"stops",     "intensity",  "threshold",  "radius",       "intensity",
                                         "brightness", "contrast",  "saturation", "contribution", "intensity",
                                         "intensity", "intensity",  "blur",       "distance",     "transition",
                                         "distance",  "transition", "center",     "width",        "feather"};

// ---- the material parameters -----------------------------------------------------

// An index 0 to 3 of the family whose first row is `first`; with a post host
// the family's Material must be declared.
int read_post_material_index(lua_State* L, int arg, int first) {
  const PostParamInfo& row = row_of(first);
  // The family's name is its first row's name without the "_0".
  const std::string family(row.name, std::char_traits<char>::length(row.name) - 2);
  const std::string fn = "RenderPost." + family;
  const double v = luau::luaL_checknumber(L, arg);
  // Comparing as doubles refuses 1.5, negative numbers and NaN before the cast, so the conversion
  // to int below is exact.
  if (!(v == 0.0 || v == 1.0 || v == 2.0 || v == 3.0)) {
    raise_script_error(L, "%s: the index must be 0, 1, 2 or 3 (params0.x .. .w; got %g)", fn.c_str(), v);
  }
  // Runs after the index test, so a getter called with index 7 reports the index even when the
  // Material is undeclared.
  if (!group_declared(row.group)) raise_post_effect_undeclared(L, fn.c_str(), row.group, family.c_str());
  return static_cast<int>(v);
}

template <int First>
int material_param_setter(lua_State* L) {
  check_max_args(L, 2);
  // The value first (arguments go from the last to the first), so its
  // messages name the family's first row whatever the index.
  const double v = luau::luaL_checknumber(L, 2);
  const std::string family = row_of(First).name;
  const std::string fn = "RenderPost.set_" + family.substr(0, family.size() - 2);
  // All four parameters are held to the first row's limits. This call also tests the declaration,
  // so with a valid value and no Material, index 7 reports the missing Material and not the index.
  const float value = check_post_param_value(L, static_cast<PostParamId>(First), v, fn.c_str());
  const int index = read_post_material_index(L, 1, First);
  // Index 2 stores into the family's third row, First + 2.
  store_param(*host_of(L), First + index, value);
  return 0;
}

// Unlike the plain numeric getters, this one raises when a host is set and the Material is
// undeclared, because the index reader checks that.
template <int First>
int material_param_getter(lua_State* L) {
  check_max_args(L, 1);
  const int index = read_post_material_index(L, 1, First);
  lua_pushnumber(L, host_of(L)->post_stack().resolve().param(static_cast<PostParamId>(First + index)));
  return 1;
}

// ---- the depth-of-field switches ---------------------------------------------------

// Refuses a switch of an undeclared depth of field, and one that would turn
// it on with nothing to blur; switching off never fails once declared.
void require_scene_dof(lua_State* L, const char* fn, const DofFlagOverrides& change) {
  if (!g_post_host) return;
  const PostSettingsStack& stack = g_post_host->post_stack();
  // Asks the declared layers and not the resolved settings, so an override left by a script can't
  // stand in for a declaration.
  if (!stack.resolve_layers().dof.declared) {
    raise_script_error(L,
                       "%s: no depth of field is declared for this scene. Declare one first: %s in the scene's "
                       "\"post\" block or in project.json \"rendering\": { \"post\": { ... } } (\"enabled\": false "
                       "keeps it off until a script switches it on)",
                       fn, post_effect_example(PostEffectGroup::dof));
  }
  // Tries the change on top of the current resolved settings without storing it, so the new flag
  // is judged together with the mode and the other switches.
  const DofSettings dof = stack.resolve().dof.with_overrides(change);
  const DofStatus status = dof.status();
  // An incomplete setup is accepted while the effect is off. A script can therefore set the mode
  // and the far or near switch first and turn the effect on last.
  if (dof.enabled && status != DofStatus::complete) {
    raise_script_error(L,
                       "%s: the depth of field would be on with nothing to blur (%s). Declare %s, or set it before "
                       "switching on (RenderPost.set_dof_mode / set_dof_far_enabled / set_dof_near_enabled / "
                       "set_dof_band_center)",
                       fn, dof_status_name(status), dof_fix_example(status));
  }
}

// The flag slots of DofFlagOverrides that the boolean switches fill.
enum class DofSwitch { enabled, far_enabled, near_enabled };

// Returns a reference, so the same mapping fills both the trial change and the stored flags. The
// default case stands for `enabled`; a new enumerator needs its own case here and in the two
// functions below.
std::optional<bool>& flag_slot(DofFlagOverrides& flags, DofSwitch which) {
  switch (which) {
    case DofSwitch::far_enabled: return flags.far_enabled;
    case DofSwitch::near_enabled: return flags.near_enabled;
    default: return flags.enabled;
  }
}

// Reads the settled value, which exists even when no script has set an override for that flag.
bool resolved_flag(const DofSettings& dof, DofSwitch which) {
  switch (which) {
    case DofSwitch::far_enabled: return dof.far_enabled;
    case DofSwitch::near_enabled: return dof.near_enabled;
    default: return dof.enabled;
  }
}

// These names appear in error messages and must be kept in step with the names given at
// registration.
const char* switch_setter_name(DofSwitch which) {
  switch (which) {
    case DofSwitch::far_enabled: return "RenderPost.set_dof_far_enabled";
    case DofSwitch::near_enabled: return "RenderPost.set_dof_near_enabled";
    default: return "RenderPost.set_dof_enabled";
  }
}

template <DofSwitch Which>
int dof_switch_setter(lua_State* L) {
  check_max_args(L, 1);
  const bool on = luau::luaL_checkboolean(L, 1) != 0;
  // Only this one flag is filled; the rest stay empty and so leave the current settings as they
  // are in the check.
  DofFlagOverrides change;
  flag_slot(change, Which) = on;
  require_scene_dof(L, switch_setter_name(Which), change);
  RenderPostHost& host = *host_of(L);
  // Reached only when the check did not raise, so a refused switch leaves the stored flags as they
  // were.
  flag_slot(host.post_stack().dof_flags, Which) = on;
  host.apply_render_settings();
  return 0;
}

template <DofSwitch Which>
int dof_switch_getter(lua_State* L) {
  check_max_args(L, 0);
  lua_pushboolean(L, resolved_flag(host_of(L)->post_stack().resolve().dof, Which) ? 1 : 0);
  return 1;
}

int dof_mode_setter(lua_State* L) {
  check_max_args(L, 1);
  size_t len = 0;
  const char* text = luau::luaL_checklstring(L, 1, &len);
  // The length goes along with the text, so a string with an embedded null is compared whole and
  // not cut at the null.
  const std::optional<DofMode> mode = parse_dof_mode(std::string_view(text, len));
  if (!mode) {
    raise_script_error(L, "RenderPost.set_dof_mode: unknown mode '%s' (expected %s)", text, "\"depth\" | \"tilt_shift\"");
  }
  DofFlagOverrides change;
  change.mode = *mode;
  // A mode change is checked like a switch: it is refused if the effect is on and the new mode
  // would leave it incomplete.
  require_scene_dof(L, "RenderPost.set_dof_mode", change);
  RenderPostHost& host = *host_of(L);
  host.post_stack().dof_flags.mode = *mode;
  host.apply_render_settings();
  return 0;
}

int dof_mode_getter(lua_State* L) {
  check_max_args(L, 0);
  const DofSettings dof = host_of(L)->post_stack().resolve().dof;
  // nil tells the script that no mode has been set, which is why the member is registered with an
  // optional result.
  if (dof.has_mode) lua_pushstring(L, dof_mode_name(dof.mode));
  else lua_pushnil(L);
  return 1;
}

// Makes no declaration check, so a script can call it whichever effects the scene has. The
// settings are re-applied once, after the overrides are cleared.
int render_post_reset(lua_State* L) {
  check_max_args(L, 0);
  RenderPostHost& host = *host_of(L);
  host.post_stack().clear_runtime_overrides();
  host.apply_render_settings();
  return 0;
}

// Rows first to last (a setter, then its getter).
void add_param_members(BindTable& t, RenderPostHost* host, int first, int last) {
  // `last` is included. The id indexes the row table, kParamMembers and kSetterArgs alike, so it
  // must stay below 20; the material rows are registered separately because they take an index.
  for (int id = first; id <= last; ++id) {
    const std::string getter = row_of(id).name;
    const std::string setter = "set_" + getter;
    const ParamMember& member = kParamMembers[static_cast<size_t>(id)];
    t.add_hosted<void(float)>(setter.c_str(), {kSetterArgs[id]}, host, member.setter);
    t.add_hosted<float()>(getter.c_str(), {}, host, member.getter);
  }
}

}  // namespace

// Shared by the plain and the material setters. Both limits are allowed values, and the range is
// tested before the declaration, so a bad number is reported first.
float check_post_param_value(lua_State* L, PostParamId id, double value, const char* function_name) {
  const PostParamInfo& row = post_param_info(id);
  const double min = row.min;
  const double max = row.max;
  if (!std::isfinite(value) || value < min || value > max) {
    // A minimum of -FLT_MAX marks a row without a useful range to print. The bound still applies:
    // -1e39 is finite as a double but is refused here, before it could overflow in the cast to
    // float.
    if (row.min == -FLT_MAX) {
      raise_script_error(L, "%s: %s must be a finite number (got %f)", function_name, row.name, value);
    }
    raise_script_error(L, "%s: %s must be a finite number within [%g, %g] (got %f)", function_name, row.name, min, max,
                       value);
  }
  if (!group_declared(row.group)) raise_post_effect_undeclared(L, function_name, row.group, row.name);
  return static_cast<float>(value);
}

RenderPostHost* render_post_host() { return g_post_host; }
// Changes only the shared pointer. Members already registered keep the host from their upvalue.
void set_render_post_host(RenderPostHost* host) { g_post_host = host; }

// Stores the host twice: in the shared pointer for checks and tweens, and with each member for the
// Lua calls. The numeric rows go in as two runs, with the depth-of-field switches and mode between
// them.
void register_render_post_table(lua_State* L, RenderPostHost* host) {
  g_post_host = host;
  BindTable t(L, "RenderPost");
  add_param_members(t, host, 0, static_cast<int>(PostParamId::above_ui_bloom_intensity));
  t.add_hosted<void(bool)>("set_dof_enabled", {"enabled"}, host, dof_switch_setter<DofSwitch::enabled>);
  t.add_hosted<bool()>("dof_enabled", {}, host, dof_switch_getter<DofSwitch::enabled>);
  t.add_hosted<void(DofMode)>("set_dof_mode", {"mode"}, host, dof_mode_setter);
  t.add_hosted<std::optional<DofMode>()>("dof_mode", {}, host, dof_mode_getter);
  t.add_hosted<void(bool)>("set_dof_far_enabled", {"enabled"}, host, dof_switch_setter<DofSwitch::far_enabled>);
  t.add_hosted<bool()>("dof_far_enabled", {}, host, dof_switch_getter<DofSwitch::far_enabled>);
  t.add_hosted<void(bool)>("set_dof_near_enabled", {"enabled"}, host, dof_switch_setter<DofSwitch::near_enabled>);
  t.add_hosted<bool()>("dof_near_enabled", {}, host, dof_switch_getter<DofSwitch::near_enabled>);
  add_param_members(t, host, static_cast<int>(PostParamId::dof_blur), static_cast<int>(PostParamId::dof_band_feather));
  t.add_hosted<void(int32_t, float)>("set_postprocess_param", {"index", "value"}, host,
                                     material_param_setter<kPostprocessFirst>);
  t.add_hosted<float(int32_t)>("postprocess_param", {"index"}, host, material_param_getter<kPostprocessFirst>);
  t.add_hosted<void(int32_t, float)>("set_screen_material_param", {"index", "value"}, host,
                                     material_param_setter<kScreenMaterialFirst>);
  t.add_hosted<float(int32_t)>("screen_material_param", {"index"}, host, material_param_getter<kScreenMaterialFirst>);
  t.add_hosted<void()>("reset", {}, host, render_post_reset);
  // Comes last, once all members have been added.
  t.publish();
}

// False means that no host is set or the id is outside this block of ids; `out` is then left
// untouched.
bool render_setting_get_callback(uint16_t property_id, float& out) {
  if (!g_post_host || property_id < kFirstTweenId || property_id >= kFirstTweenId + kPostParamCount) return false;
  out = g_post_host->post_stack().resolve().param(static_cast<PostParamId>(property_id - kFirstTweenId));
  return true;
}

// Tween steps take a gentler path than script setters: a value above the row's maximum is stored
// as the maximum instead of raising, and no declaration is checked. Each accepted step re-applies
// the render settings.
bool render_setting_set_callback(uint16_t property_id, float value) {
  if (!g_post_host || property_id < kFirstTweenId || property_id >= kFirstTweenId + kPostParamCount) return false;
  const int id = property_id - kFirstTweenId;
  const PostParamInfo& row = row_of(id);
  store_param(*g_post_host, id, static_cast<float>(clamp_finite(value, row.min, row.max)));
  return true;
}

}  // namespace game

// Members of the light nodes: colour, energy, shadows and masks on every
// light, the cascades of the sun, range and falloff of the omni and spot
// lamps, and the spot's cone. Every write is checked before it is stored;
// the renderer picks the fields up when it next gathers the frame's lights.
#include <cmath>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "renderer/render3d/lighting/light_records_3d.h"
#include "scene3d/lighting/light_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/modules/light_tween_check.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// The node known to be exactly `Exact`, seen as `T` when it is one.
template <class T, class Exact>
void* exact_cast(Node* node) {
  // A plain if would not do: for an unrelated pair such as T = SpotLight3D and Exact = OmniLight3D
  // the static_cast in the first branch would not compile. That pair gives null, while T = Light3D
  // gives the light as its base.
  if constexpr (std::is_base_of_v<T, Exact>) {
    return static_cast<T*>(static_cast<Exact*>(node));
  } else {
    return nullptr;
  }
}

// Every member access casts the node; the exact type test of the three
// light classes is cheaper than a dynamic_cast, which stays for subclasses
// and for every other node.
template <class T>
void* cast_of(const NodeView& v) {
  // typeid of a dereferenced null pointer throws std::bad_typeid, so a null node leaves here
  // first.
  if (!v.node) return nullptr;
  const std::type_info& type = typeid(*v.node);
  // An exact match settles the answer either way: an OmniLight3D asked for as a SpotLight3D gets
  // null from exact_cast, with no dynamic_cast tried.
  if (type == typeid(OmniLight3D)) return exact_cast<T, OmniLight3D>(v.node);
  if (type == typeid(SpotLight3D)) return exact_cast<T, SpotLight3D>(v.node);
  if (type == typeid(DirectionalLight3D)) return exact_cast<T, DirectionalLight3D>(v.node);
  return dynamic_cast<T*>(v.node);
}
template <class T>
T* as(const NodeView& v) {
  // cast_of puts a T* in the void*, so casting back to the same T is valid. Null passes through,
  // and the accessors below dereference the result untested, so their receiver must already be a
  // T.
  return static_cast<T*>(cast_of<T>(v));
}

const char* const kMaskMessage =
    "a light's light_cull_mask / shadow_caster_mask must be an integer bit mask in [0, 4294967295] (bit 0 = render "
    "layer 1; got %f)";
// Shared by shadow_set and spot_angle_set, which guard the same pair of fields from both sides.
// The arguments are the text of the refused write and then the angle as a double.
const char* const kSpotShadowMessage =
    "%s: a SpotLight3D with shadow = true needs spot_angle below 90 degrees (one perspective shadow map cannot see a "
    "180-degree cone; spot_angle %f)";

const ValueCheck kEnergy{ValueCheck::kAtLeast, 0.0, 0.0, false, "Light3D.energy", nullptr};
const ValueCheck kShadowBlur{ValueCheck::kInterval, 0.0, 4.0, false,
                             "Light3D.shadow_blur (the shadow map's filter radius in texels: 0 = one hard tap, 1 = "
                             "the 3x3 PCF)",
                             nullptr};
const ValueCheck kShadowOpacity{ValueCheck::kInterval, 0.0, 1.0, false,
                                "Light3D.shadow_opacity (how much light the shadow blocks)", nullptr};
const ValueCheck kMask{ValueCheck::kMask, 0.0, 4294967295.0, false, "", kMaskMessage};
const ValueCheck kFogEnergy{ValueCheck::kInterval, 0.0, 10000.0, false,
                            "Light3D.light_volumetric_fog_energy (x its in-scatter in the volumetric fog)", nullptr};
// kAbove refuses zero, where kAtLeast on energy lets it through: a lamp may have energy 0 but not
// range 0. The subject names no class because bind_falloff uses this check for omni and spot lamps
// alike.
const ValueCheck kRange{ValueCheck::kAbove, 0.0, 0.0, false, "range (metres)", nullptr};
const ValueCheck kAttenuation{ValueCheck::kInterval, 0.0, 8.0, false, "attenuation (distance exponent)", nullptr};
const ValueCheck kSpotAngle{ValueCheck::kInterval, 0.0, 180.0, true, "SpotLight3D.spot_angle (half angle, degrees)",
                            nullptr};
const ValueCheck kSpotAttenuation{ValueCheck::kInterval, 0.0, 128.0, true, "SpotLight3D.spot_angle_attenuation",
                                  nullptr};
// One check serves three fields, so its subject lists all three names. Each is checked alone; no
// order between begin, shadow and length is enforced here.
const ValueCheck kDistanceFade{ValueCheck::kInterval, 0.0, 100000.0, false,
                               "a light's distance_fade_begin / distance_fade_shadow / distance_fade_length (metres)",
                               nullptr};

// One perspective map covers less than a half-space; NaN fails too.
bool spot_can_shadow(float spot_angle) { return spot_angle < 90.0f; }

// Field is a template argument so that the lambdas capture nothing; a lambda with a capture could
// not be turned by the unary + into a plain function pointer for typed_prop. The checks handed in
// are namespace-scope constants, so their addresses hold for the whole program.
template <class Obj, auto Field>
void bind_number(NodeClassBind& b, const char* name, const ValueCheck* check) {
  b.typed_prop<Obj, float>(
      name, +[](Obj* o) { return o->*Field; }, +[](Obj* o, float v) { o->*Field = v; }, check);
}

template <class Obj, auto Field>
void bind_flag(NodeClassBind& b, const char* name) {
  b.typed_prop<Obj, bool>(
      name, +[](Obj* o) { return o->*Field; }, +[](Obj* o, bool v) { o->*Field = v; });
}

template <class Obj, auto Field>
void bind_mask(NodeClassBind& b, const char* name) {
  b.typed_prop<Obj, uint32_t>(
      name, +[](Obj* o) { return o->*Field; }, +[](Obj* o, uint32_t v) { o->*Field = v; }, &kMask);
}

// ---- Light3D ----------------------------------------------------------------

int color_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_color_table(L, as<Light3D>(v)->color);
}

// Any four numbers are stored; the light record keeps a non-finite one out
// of the light uniforms.
int color_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  as<Light3D>(v)->color = read_color_arg(L, 3);
  return 1;
}

int shadow_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushboolean(L, as<Light3D>(v)->shadow);
  return 1;
}

// Keeps, together with spot_angle_set, the rule that a shadowed spot has an angle below 90
// degrees. At spot_angle 120, shadow = true raises and leaves the flag as it was. Turning the
// shadow off is accepted at any angle, so a script that wants a wide cone clears shadow first.
int shadow_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Light3D* light = as<Light3D>(v);
  const bool on = luau::luaL_checkboolean(L, 3) != 0;
  const auto* spot = dynamic_cast<const SpotLight3D*>(light);
  if (on && spot && !spot_can_shadow(spot->spot_angle)) {
    raise_script_error(L, kSpotShadowMessage, "Light3D.shadow = true", static_cast<double>(spot->spot_angle));
  }
  light->shadow = on;
  return 1;
}

int shadow_color_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_color_table(L, as<Light3D>(v)->shadow_color);
}

int shadow_color_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // Unlike color, the value is held in a local and tested before the light is touched, so a
  // refused colour leaves the old one in place.
  const Color c = read_color_arg(L, 3);
  if (!Color::is_valid_opaque(c)) {
    raise_script_error(L, kLightShadowColorMessage, "Light3D.shadow_color", static_cast<double>(c.r),
                       static_cast<double>(c.g), static_cast<double>(c.b), static_cast<double>(c.a));
  }
  as<Light3D>(v)->shadow_color = c;
  return 1;
}

// Properties that need one range check go through the bind helpers; the raw ones convert a colour
// or, as with shadow, test a second field that a ValueCheck cannot see.
void bind_light3d() {
  NodeClassBind b("Light3D", "Node3D", cast_of<Light3D>);
  b.raw_prop("color", color_luau_type(), color_get, color_set);
  bind_number<Light3D, &Light3D::energy>(b, "energy", &kEnergy);
  b.raw_prop("shadow", "boolean", shadow_get, shadow_set);
  bind_number<Light3D, &Light3D::shadow_blur>(b, "shadow_blur", &kShadowBlur);
  bind_number<Light3D, &Light3D::shadow_opacity>(b, "shadow_opacity", &kShadowOpacity);
  b.raw_prop("shadow_color", color_luau_type(), shadow_color_get, shadow_color_set);
  bind_mask<Light3D, &Light3D::light_cull_mask>(b, "light_cull_mask");
  bind_mask<Light3D, &Light3D::shadow_caster_mask>(b, "shadow_caster_mask");
  bind_number<Light3D, &Light3D::light_volumetric_fog_energy>(b, "light_volumetric_fog_energy", &kFogEnergy);
}

// ---- DirectionalLight3D -------------------------------------------------------

int mode_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushstring(L, shadow_mode_name(as<DirectionalLight3D>(v)->directional_shadow_mode));
  return 1;
}

int mode_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  DirectionalLight3D* sun = as<DirectionalLight3D>(v);
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  // The length is passed on, so a string with a zero byte inside is kept whole and not cut at that
  // byte.
  const std::string text(s, len);
  uint8_t mode = 0;
  if (!parse_shadow_mode(text, mode)) {
    raise_script_error(L,
                       "DirectionalLight3D.directional_shadow_mode must be 'orthogonal', 'parallel_2_splits' or "
                       "'parallel_4_splits', got '%s'",
                       text.c_str());
  }
  std::string reason;
  // Tested with the cascade count of the mode being asked for, not of the stored one, as the same
  // splits can suit one count and not another. Both tests come before the write, so an error
  // leaves the old mode in place.
  if (!validate_shadow_splits(sun->directional_shadow_split_1, sun->directional_shadow_split_2,
                              sun->directional_shadow_split_3, shadow_cascade_count(mode), reason)) {
    raise_script_error(L,
                       "DirectionalLight3D.directional_shadow_mode = '%s' with the splits %f / %f / %f: %s (set the "
                       "splits first)",
                       text.c_str(), static_cast<double>(sun->directional_shadow_split_1),
                       static_cast<double>(sun->directional_shadow_split_2),
                       static_cast<double>(sun->directional_shadow_split_3), reason.c_str());
  }
  sun->directional_shadow_mode = mode;
  return 1;
}

// Slots count from 0 while the property names count from 1, so slot 0 is split_1; any value but 0
// and 1 lands on split_3. The result is a reference, which lets split_set store through it.
float& split_slot(DirectionalLight3D& sun, int slot) {
  return slot == 0 ? sun.directional_shadow_split_1
                   : slot == 1 ? sun.directional_shadow_split_2 : sun.directional_shadow_split_3;
}

template <int Slot>
int split_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, split_slot(*as<DirectionalLight3D>(v), Slot));
  return 1;
}

// A split is checked with the other two as they stand, so moving them all
// takes an order that keeps every step valid.
template <int Slot>
int split_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  static const char* const members[] = {"directional_shadow_split_1", "directional_shadow_split_2",
                                        "directional_shadow_split_3"};
  // Each Slot is its own instantiation with its own statics: for Slot 1 the text starts with
  // "DirectionalLight3D.directional_shadow_split_2" and is built once. subject has to come before
  // range and live as long, since range is given its c_str().
  static const std::string subject =
      std::string("DirectionalLight3D.") + members[Slot] + " (a fraction of the shadowed view depth)";
  static const ValueCheck range{ValueCheck::kInterval, 0.0, 1.0, true, subject.c_str(), nullptr};
  DirectionalLight3D* sun = as<DirectionalLight3D>(v);
  const double value = luau::luaL_checknumber(L, 3);
  apply_value_check(L, value, range);
  // A trial copy of the three splits with the new one in place; the light changes after the
  // validation. With 0.1 / 0.2 / 0.5 stored, writing 0.3 to split_1 first tries 0.3 / 0.2 / 0.5,
  // which is out of order, so a move farther starts at split_3.
  float splits[3] = {sun->directional_shadow_split_1, sun->directional_shadow_split_2,
                     sun->directional_shadow_split_3};
  splits[Slot] = static_cast<float>(value);
  std::string reason;
  if (!validate_shadow_splits(splits[0], splits[1], splits[2], shadow_cascade_count(sun->directional_shadow_mode),
                              reason)) {
    raise_script_error(L,
                       "DirectionalLight3D.%s = %f would make the splits %f / %f / %f: %s (set them from the near end "
                       "when moving them all nearer, from the far end when moving them farther)",
                       members[Slot], value, static_cast<double>(splits[0]), static_cast<double>(splits[1]),
                       static_cast<double>(splits[2]), reason.c_str());
  }
  split_slot(*sun, Slot) = splits[Slot];
  return 1;
}

void bind_directional_light3d() {
  NodeClassBind b("DirectionalLight3D", "Light3D", cast_of<DirectionalLight3D>);
  b.raw_prop("directional_shadow_mode", "\"orthogonal\" | \"parallel_2_splits\" | \"parallel_4_splits\"", mode_get,
             mode_set);
  b.raw_prop("directional_shadow_split_1", "number", split_get<0>, split_set<0>);
  b.raw_prop("directional_shadow_split_2", "number", split_get<1>, split_set<1>);
  b.raw_prop("directional_shadow_split_3", "number", split_get<2>, split_set<2>);
  bind_flag<DirectionalLight3D, &DirectionalLight3D::directional_shadow_blend_splits>(
      b, "directional_shadow_blend_splits");
}

// ---- OmniLight3D and SpotLight3D ----------------------------------------------

int spot_angle_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, as<SpotLight3D>(v)->spot_angle);
  return 1;
}

// The other half of the shadow rule: a shadowed spot refuses 90 degrees and more, while an
// unshadowed one takes whatever kSpotAngle allows.
int spot_angle_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  SpotLight3D* spot = as<SpotLight3D>(v);
  const double value = luau::luaL_checknumber(L, 3);
  apply_value_check(L, value, kSpotAngle);
  const auto angle = static_cast<float>(value);
  // Tests the float that will be stored, not the double: 89.999999 is below 90 as a double but
  // rounds to 90.0f, and would slip past a test on value.
  if (spot->shadow && !spot_can_shadow(angle)) raise_script_error(L, kSpotShadowMessage, "SpotLight3D.spot_angle", value);
  spot->spot_angle = angle;
  return 1;
}

// Obj::range and Obj::attenuation are looked up in each lamp class, so the omni and the spot bind
// the same two names with the same limits.
template <class Obj>
void bind_falloff(NodeClassBind& b) {
  bind_number<Obj, &Obj::range>(b, "range", &kRange);
  bind_number<Obj, &Obj::attenuation>(b, "attenuation", &kAttenuation);
}

// The fade fields live on every light; only the omni and spot lamps show them
// (a sun reaches everywhere, so there is no distance to fade over).
template <class Obj>
void register_light_distance_fade(NodeClassBind& b) {
  bind_flag<Obj, &Obj::distance_fade_enabled>(b, "distance_fade_enabled");
  bind_number<Obj, &Obj::distance_fade_begin>(b, "distance_fade_begin", &kDistanceFade);
  bind_number<Obj, &Obj::distance_fade_shadow>(b, "distance_fade_shadow", &kDistanceFade);
  bind_number<Obj, &Obj::distance_fade_length>(b, "distance_fade_length", &kDistanceFade);
}

}  // namespace

// Binds Light3D ahead of the three classes that name it as their parent.
void register_light3d_classes() {
  bind_light3d();
  bind_directional_light3d();
  {
    NodeClassBind b("OmniLight3D", "Light3D", cast_of<OmniLight3D>);
    bind_falloff<OmniLight3D>(b);
    register_light_distance_fade<OmniLight3D>(b);
  }
  NodeClassBind b("SpotLight3D", "Light3D", cast_of<SpotLight3D>);
  bind_falloff<SpotLight3D>(b);
  b.raw_prop("spot_angle", "number", spot_angle_get, spot_angle_set);
  bind_number<SpotLight3D, &SpotLight3D::spot_angle_attenuation>(b, "spot_angle_attenuation", &kSpotAttenuation);
  register_light_distance_fade<SpotLight3D>(b);
  register_board_mesh3d_light_members();
}

}  // namespace game

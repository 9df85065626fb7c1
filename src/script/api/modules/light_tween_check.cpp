/*
 * Works out the value a tween on a light or decal would finish at, and raises a script error when
 * the property can't take it. Each entry point returns early for other target types, builds the
 * call's name for messages, then picks a check by property name. For a relative tween the delta is
 * first added to the current field, so the sum is judged and not the delta. The light or decal is
 * only read, and a property name with no branch here passes unchecked.
 */
#include "script/api/modules/light_tween_check.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "scene3d/lighting/decal.h"
#include "scene3d/lighting/light_3d.h"
#include "script/bind/script_error.h"

namespace game {

// The header's extern declaration gives this const pointer external linkage. The format takes one
// string and then four doubles, in that order.
const char* const kLightShadowColorMessage =
    "%s must be a Color with r, g, b in [0, 1] and a = 1 (the colour the blocked light keeps; the strength is "
    "shadow_opacity), got (%f, %f, %f, %f)";

namespace {

// `above` picks a strict bound: 0 passes for energy but is refused for range. There is no upper
// limit besides being finite.
void check_bound(lua_State* L, const char* name, double v, bool above) {
  if (!std::isfinite(v) || (above ? !(v > 0.0) : !(v >= 0.0))) {
    raise_script_error(L, "%s: the end value must be a finite number %s %g (got %f)", name, above ? ">" : ">=", 0.0,
                       v);
  }
}

// Both ends are allowed: with hi = 8, a value of 8 passes and 8.5 raises.
void check_range(lua_State* L, const char* name, double v, double hi) {
  if (!std::isfinite(v) || !(v >= 0.0) || !(v <= hi)) {
    raise_script_error(L, "%s: the end value must be a finite number in %s%g, %g] (got %f)", name, "[", 0.0, hi, v);
  }
}

// The positional fields live on two unrelated classes.
float positional_field(const Light3D& light, bool range) {
  if (const auto* omni = dynamic_cast<const OmniLight3D*>(&light)) return range ? omni->range : omni->attenuation;
  if (const auto* spot = dynamic_cast<const SpotLight3D*>(&light)) return range ? spot->range : spot->attenuation;
  // Other light kinds give 0, so the end value of a relative tween is then the delta itself.
  return 0.0f;
}

// Adds component by component without clamping: red 0.8 with a delta of 0.3 gives 1.1, which the
// caller's own limits then accept or refuse.
Color end_colour(const Color& current, const TweenValue& value, bool by) {
  Color c{value.v[0], value.v[1], value.v[2], value.v[3]};
  if (by) c = Color{current.r + c.r, current.g + c.g, current.b + c.b, current.a + c.a};
  return c;
}

}  // namespace

void check_tween_end_value_light(lua_State* L, TweenTargetType type, std::string_view property, const Light3D& light,
                                 const TweenValue& value, bool by) {
  if (type != TweenTargetType::Light3D && type != TweenTargetType::PositionalLight3D) return;
  char name[96];
  // The view need not end in a null, so its length is passed along; a very long property name is
  // cut to fit the buffer.
  std::snprintf(name, sizeof name, "Tween.%s(light, \"%.*s\")", by ? "by" : "to", static_cast<int>(property.size()),
                property.data());
  // Sums are made in double: energy 1.5 with a delta of -2 gives -0.5, which is refused.
  const double given = value.scalar;
  if (property == "energy") {
    check_bound(L, name, by ? light.energy + given : given, false);
  } else if (property == "range") {
    check_bound(L, name, by ? positional_field(light, true) + given : given, true);
  } else if (property == "attenuation") {
    check_range(L, name, by ? positional_field(light, false) + given : given, 8.0);
  } else if (property == "shadow_blur") {
    check_range(L, name, by ? light.shadow_blur + given : given, 4.0);
  } else if (property == "shadow_opacity") {
    check_range(L, name, by ? light.shadow_opacity + given : given, 1.0);
  } else if (property == "color") {
    const Color c = end_colour(light.color, value, by);
    // Red, green and blue have no upper limit, so a light colour may be brighter than 1; only
    // alpha is capped.
    const bool ok = std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a) &&
                    c.r >= 0.0f && c.g >= 0.0f && c.b >= 0.0f && c.a >= 0.0f && c.a <= 1.0f;
    if (!ok) {
      raise_script_error(L, "%s: the end colour must have finite r, g, b >= 0 and a in [0, 1] (got %f, %f, %f, %f)",
                         name, static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b),
                         static_cast<double>(c.a));
    }
  } else if (property == "shadow_color") {
    // The summed alpha is what counts: starting from an alpha of 1, a relative tween needs an
    // alpha delta of 0.
    const Color c = end_colour(light.shadow_color, value, by);
    if (!Color::is_valid_opaque(c)) {
      raise_script_error(L, kLightShadowColorMessage, name, static_cast<double>(c.r), static_cast<double>(c.g),
                         static_cast<double>(c.b), static_cast<double>(c.a));
    }
  }
}

void check_tween_end_value_decal(lua_State* L, TweenTargetType type, std::string_view property, const Decal& decal,
                                 const TweenValue& value, bool by) {
  if (type != TweenTargetType::Decal) return;
  char name[96];
  std::snprintf(name, sizeof name, "Tween.%s(decal, \"%.*s\")", by ? "by" : "to", static_cast<int>(property.size()),
                property.data());
  const double given = value.scalar;
  if (property == "modulate") {
    const Color c = end_colour(decal.settings.modulate, value, by);
    const auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };  // false for NaN too
    // Unlike a light's colour, every component is capped at 1 here.
    if (!unit(c.r) || !unit(c.g) || !unit(c.b) || !unit(c.a)) {
      raise_script_error(L, "%s: the end colour must have r, g, b, a in [0, 1] (got %f, %f, %f, %f)", name,
                         static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b),
                         static_cast<double>(c.a));
    }
  } else if (property == "albedo_mix") {
    // An albedo_mix of 0.75 with a delta of 0.5 would end at 1.25 and raises.
    check_range(L, name, by ? decal.settings.albedo_mix + given : given, 1.0);
  } else if (property == "emission_energy") {
    check_range(L, name, by ? decal.settings.emission_energy + given : given, 16.0);
  }
}

}  // namespace game

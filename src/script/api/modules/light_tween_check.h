#pragma once
// The end value of a tween on a light must be one the light's members would
// store: Tween.to and Tween.by run this before they start the tween.
#include <string_view>

#include "anim/tween_types.h"
#include "luau/runtime/luau_state.h"

namespace game {

class Decal;
class Light3D;

// The shadow colour refusal: %s names the member or the tween call, then
// the four components.
extern const char* const kLightShadowColorMessage;

// `value` is the given end value, or the delta when `by` is set. Raises a
// script error naming "Tween.to(light, \"<property>\")" when the end value
// is refused; returns without effect otherwise.
void check_tween_end_value_light(lua_State* L, TweenTargetType type, std::string_view property, const Light3D& light,
                                 const TweenValue& value, bool by);
// The same for a decal: "Tween.to(decal, \"<property>\")"; modulate's
// components in [0, 1], albedo_mix in [0, 1], emission_energy in [0, 16].
void check_tween_end_value_decal(lua_State* L, TweenTargetType type, std::string_view property, const Decal& decal,
                                 const TweenValue& value, bool by);

}  // namespace game

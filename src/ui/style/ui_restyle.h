#pragma once
// The values a style transition moves: read from a computed style, copied
// between styles, compared.
#include <cstdint>
#include <optional>

#include "anim/tween_types.h"
#include "ui/css/ui_style.h"

namespace game {

// The tween property of a transition key (1 to 19, 21 to 23); 0 for others.
uint16_t transition_tween_property(uint8_t key);
// The value a style gives a tween property, or none when it cannot move:
// lengths only as plain pixels, numbers and colours with their defaults.
std::optional<TweenValue> read_transition_value(const UIStyle& style, uint16_t property_id);
// The source's field (and its set flag) into the target.
void copy_transition_value(UIStyle& target, const UIStyle& source, uint16_t property_id);
bool colors_nearly_equal(const Color& a, const Color& b);
// Same functions, kinds, values and unit flags (both unset counts as equal).
bool transforms_equal(const UiBigRec<CssTransform>& a, const UiBigRec<CssTransform>& b);

}  // namespace game

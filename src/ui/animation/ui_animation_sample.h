#pragma once
// Sampling one UI animation into its node: eased progress, the two keyframes
// around it, the mixed transform and the mixed numbers, lengths and colours
// of the node's live style; reverting an animation's effect; the properties
// an animation drives.
#include <array>
#include <cstdint>
#include <set>

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/values/css_value_records.h"
#include "ui/css/ui_style.h"

namespace game {

class UINode;
struct UIAnimationState;

// The UI-node property ids of the tween registry that animations and
// transitions address.
namespace ui_prop {
inline constexpr uint16_t Opacity = 200, Translate = 201, Scale = 204, Rotation = 207;
inline constexpr uint16_t Width = 210, Height = 211, MinWidth = 212, MaxWidth = 213, MinHeight = 214,
                          MaxHeight = 215, PaddingLeft = 216, PaddingTop = 217, PaddingRight = 218,
                          PaddingBottom = 219, MarginLeft = 220, MarginTop = 221, MarginRight = 222,
                          MarginBottom = 223, BorderRadius = 224, FontSize = 225;
inline constexpr uint16_t FlexGrow = 226, FlexShrink = 227;
inline constexpr uint16_t BackgroundColor = 230, Color = 231, BorderColor = 232;
}  // namespace ui_prop

// The numbers, plain pixel lengths and colours one style record gives the
// mixed properties, read once so that sampling touches a few bytes instead
// of whole style records. Bit i of `numbers` stands for the i-th numeric
// property in mixing order (200, 226, 227, 210 to 225), bit i of `colors`
// for 230, 231, 232.
struct UIAnimatedValues {
  uint32_t numbers = 0;
  uint8_t colors = 0;
  std::array<float, 19> number{};
  std::array<Color, 3> color{};
};
UIAnimatedValues animated_values_of(const UIStyle& style);

// The progress p in [0, 1] eased by an animation's timing function.
float ease_css_animation_progress(const CssTimingFunction& timing, float p);

void sample_css_animation(const UIAnimationState& state, UINode& node);
// Flat components to the node's translate, scale and rotation when the
// operations are none or of one kind; otherwise their composed matrix.
void apply_transform_to_node(UINode& node, const CssTransform& transform);
// Mixes the numbers, plain pixel lengths and colours `from` and `to` declare
// into the node's live style; an end that lacks one takes `base`'s.
void apply_keyframe_properties(UINode& node, const CssKeyframe& from, const CssKeyframe& to, float weight,
                               const UIStyle& base);
// The same mix over values read beforehand.
void mix_animated_values(UINode& node, const UIAnimatedValues& from, const UIAnimatedValues& to, float weight,
                         const UIAnimatedValues& base);
// Undoes the animation's effect unless its fill mode is forwards or both.
void revert_ui_animation(UINode& node, const UIAnimationState& state);

void restore_animated_properties(UIStyle& live, const UIStyle& base, const CssKeyframes& keyframes);
// Numeric ids only (200, 210 to 227).
void restore_style_property(UIStyle& live, const UIStyle& base, uint16_t id);
// A number, or a plain pixel length; other ids change nothing.
void set_style_property_value(UIStyle& live, uint16_t id, float value);
// The length field of ids 210 to 225; null for other ids.
UiLen* style_length_field(UIStyle& style, uint16_t id);
const UiLen* style_length_field(const UIStyle& style, uint16_t id);

// The ids one keyframe drives: its numbers and colours, and 201, 204 and 207
// when it declares a transform.
void add_driven_properties(const CssKeyframe& keyframe, std::set<uint16_t>& out);

}  // namespace game

/*
 * Turns an animation's elapsed time into values on its node. Sampling eases the progress, picks
 * the two keyframes around it, writes their mixed transform to the node's effect fields and their
 * mixed numbers, pixel lengths and colours to its live style. Style values travel as
 * UIAnimatedValues, whose bit masks tell a declared value from a missing one. The base captured in
 * the state fills in for an end that lacks a value, and it is also what a revert puts back. Time
 * is not advanced here: elapsed and iteration must be set before sampling.
 */
#include "ui/animation/ui_animation_sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "anim/ease.h"
#include "ui/animation/ui_animation.h"
#include "ui/ui_node.h"

namespace game {
namespace {

// The numeric properties in the order they are mixed.
constexpr std::array<uint16_t, 19> kNumericIds = {
    ui_prop::Opacity,     ui_prop::FlexGrow,     ui_prop::FlexShrink,  ui_prop::Width,        ui_prop::Height,
    ui_prop::MinWidth,    ui_prop::MaxWidth,     ui_prop::MinHeight,   ui_prop::MaxHeight,    ui_prop::PaddingLeft,
    ui_prop::PaddingTop,  ui_prop::PaddingRight, ui_prop::PaddingBottom, ui_prop::MarginLeft, ui_prop::MarginTop,
    ui_prop::MarginRight, ui_prop::MarginBottom, ui_prop::BorderRadius, ui_prop::FontSize};
// As in kNumericIds, an entry's position is both its bit in the UIAnimatedValues mask and its
// array index, so these lists and the array sizes there have to change together.
constexpr std::array<uint16_t, 3> kColorIds = {ui_prop::BackgroundColor, ui_prop::Color, ui_prop::BorderColor};

// Null means the id is not a plain number; callers rely on that to go on to the length fields.
const UiNum* number_field(const UIStyle& s, uint16_t id) {
  switch (id) {
    case ui_prop::Opacity: return &s.opacity;
    case ui_prop::FlexGrow: return &s.flex_grow;
    case ui_prop::FlexShrink: return &s.flex_shrink;
    default: return nullptr;
  }
}

UiNum* number_field(UIStyle& s, uint16_t id) {
  return const_cast<UiNum*>(number_field(static_cast<const UIStyle&>(s), id));
}

const UiColor* color_field(const UIStyle& s, uint16_t id) {
  switch (id) {
    case ui_prop::BackgroundColor: return &s.background_color;
    case ui_prop::Color: return &s.color;
    case ui_prop::BorderColor: return &s.border_color;
    default: return nullptr;
  }
}

UiColor* color_field(UIStyle& s, uint16_t id) {
  return const_cast<UiColor*>(color_field(static_cast<const UIStyle&>(s), id));
}

// The unset test comes first because the kind and unit can only be read from a set length.
bool is_plain_px(const UiLen& len) {
  return len && len->kind == CssLengthKind::Value && len->unit == CssLengthUnit::Px;
}

// The value a style gives a numeric property: a set number, or a set plain
// pixel length; nothing otherwise (a percentage or an expression included).
std::optional<float> usable_number(const UIStyle& s, uint16_t id) {
  // A number id returns here whether set or not; only other ids are tried as lengths.
  if (const UiNum* n = number_field(s, id)) return *n;
  if (const UiLen* len = style_length_field(s, id); len && is_plain_px(*len)) return (*len)->value;
  return std::nullopt;
}

float mix(float a, float b, float w) { return a * (1 - w) + b * w; }

// Layout properties: every length but the border radius, and the flex factors.
bool marks_layout(uint16_t id) {
  // Depends on the numeric order of the ids: 210 to 227 without 224. Opacity (200) and the colours
  // (230 and up) fall outside.
  return id >= ui_prop::Width && id <= ui_prop::FlexShrink && id != ui_prop::BorderRadius;
}

// The operation list stays empty, so ops_compatible refuses a mix against this base and the result
// is blended from the flat components alone.
CssTransform flat_base(const UIAnimationTransform& base) {
  CssTransform t;
  t.scale_x = base.scale.x;
  t.scale_y = base.scale.y;
  t.translate_x = base.translate.x;
  t.translate_y = base.translate.y;
  t.rotation = base.rotation;
  t.translate_x_percent = base.translate_percent.x;
  t.translate_y_percent = base.translate_percent.y;
  return t;
}

// Pairs must agree in kind and in percent flags, since a pixel amount and a percentage cannot be
// blended as bare numbers. Two empty lists also give false, which loses nothing because there are
// no operations to mix.
bool ops_compatible(const std::vector<CssTransformOp>& a, const std::vector<CssTransformOp>& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].a_percent != b[i].a_percent || a[i].b_percent != b[i].b_percent) return false;
  }
  return true;
}

CssTransform mix_transforms(const CssTransform& from, const CssTransform& to, float w) {
  CssTransform t;
  t.scale_x = mix(from.scale_x, to.scale_x, w);
  t.scale_y = mix(from.scale_y, to.scale_y, w);
  t.translate_x = mix(from.translate_x, to.translate_x, w);
  t.translate_y = mix(from.translate_y, to.translate_y, w);
  t.rotation = mix(from.rotation, to.rotation, w);
  t.translate_x_percent = mix(from.translate_x_percent, to.translate_x_percent, w);
  t.translate_y_percent = mix(from.translate_y_percent, to.translate_y_percent, w);
  if (ops_compatible(from.ops, to.ops)) {
    // Copying `from` brings the kinds and percent flags, which match in both lists; only the
    // amounts are then overwritten. A rotation going from 0 to 40 at weight 0.25 becomes 10.
    t.ops = from.ops;
    for (size_t i = 0; i < t.ops.size(); ++i) {
      t.ops[i].a = mix(from.ops[i].a, to.ops[i].a, w);
      t.ops[i].b = mix(from.ops[i].b, to.ops[i].b, w);
    }
  }
  return t;
}

Transform2D op_matrix(const CssTransformOp& op) {
  switch (op.kind) {
    case CssTransformOpKind::Scale: return Transform2D::from_rotation_scale({0, 0}, 0, {op.a, op.b});
    case CssTransformOpKind::Translate:
      // Percentages need the box size: they reach the node as the percentage
      // translation instead.
      return Transform2D{{1, 0}, {0, 1}, {op.a_percent ? 0.0f : op.a, op.b_percent ? 0.0f : op.b}};
    case CssTransformOpKind::Rotate: return Transform2D::from_rotation_scale({0, 0}, op.a, {1, 1});
  }
  return Transform2D{};
}

// Writes the matrix flag along with the flat parts, so a revert also undoes a switch between the
// flat and the matrix form.
void set_node_transform(UINode& node, const UIAnimationTransform& t) {
  node.effect_scale = t.scale;
  node.effect_translate = t.translate;
  node.effect_translate_percent = t.translate_percent;
  node.effect_rotation = t.rotation;
  node.effect_matrix = t.matrix;
  node.effect_matrix_set = t.matrix_set;
}

// Lets a revert skip the transform when no keyframe declares one, so that it does not overwrite a
// transform this animation never wrote.
bool any_transform(const CssKeyframes& keyframes) {
  for (const CssKeyframe& k : keyframes.frames)
    if (k.style.transform) return true;
  return false;
}

}  // namespace

const UiLen* style_length_field(const UIStyle& s, uint16_t id) {
  switch (id) {
    case ui_prop::Width: return &s.width;
    case ui_prop::Height: return &s.height;
    case ui_prop::MinWidth: return &s.min_width;
    case ui_prop::MaxWidth: return &s.max_width;
    case ui_prop::MinHeight: return &s.min_height;
    case ui_prop::MaxHeight: return &s.max_height;
    case ui_prop::PaddingLeft: return &s.padding_left;
    case ui_prop::PaddingTop: return &s.padding_top;
    case ui_prop::PaddingRight: return &s.padding_right;
    case ui_prop::PaddingBottom: return &s.padding_bottom;
    case ui_prop::MarginLeft: return &s.margin_left;
    case ui_prop::MarginTop: return &s.margin_top;
    case ui_prop::MarginRight: return &s.margin_right;
    case ui_prop::MarginBottom: return &s.margin_bottom;
    case ui_prop::BorderRadius: return &s.border_radius;
    case ui_prop::FontSize: return &s.font_size;
    default: return nullptr;
  }
}

UiLen* style_length_field(UIStyle& s, uint16_t id) {
  return const_cast<UiLen*>(style_length_field(static_cast<const UIStyle&>(s), id));
}

void set_style_property_value(UIStyle& live, uint16_t id, float value) {
  // Whatever unit or expression the live length held, it becomes a pixel length.
  if (UiNum* n = number_field(live, id)) *n = value;
  else if (UiLen* len = style_length_field(live, id)) *len = CssLength(value, CssLengthUnit::Px);
}

void restore_style_property(UIStyle& live, const UIStyle& base, uint16_t id) {
  // The base lookup cannot be null here because both lookups switch on the same id. The whole
  // field is copied, so a value unset in the base becomes unset again in the live style.
  if (UiNum* n = number_field(live, id)) *n = *number_field(base, id);
  else if (UiLen* len = style_length_field(live, id)) *len = *style_length_field(base, id);
}

void restore_animated_properties(UIStyle& live, const UIStyle& base, const CssKeyframes& keyframes) {
  for (uint16_t id : kNumericIds) {
    // The same test that sampling uses: a width given only as percentages in the keyframes was
    // never written, so it is not restored either.
    const bool declared = std::any_of(keyframes.frames.begin(), keyframes.frames.end(),
                                      [id](const CssKeyframe& k) { return usable_number(k.style, id).has_value(); });
    if (declared) restore_style_property(live, base, id);
  }
  for (uint16_t id : kColorIds) {
    // The lookup is dereferenced unchecked, so each id in kColorIds needs a case in color_field.
    const bool declared = std::any_of(keyframes.frames.begin(), keyframes.frames.end(),
                                      [id](const CssKeyframe& k) { return color_field(k.style, id)->has_value(); });
    if (declared) *color_field(live, id) = *color_field(base, id);
  }
}

void add_driven_properties(const CssKeyframe& keyframe, std::set<uint16_t>& out) {
  for (uint16_t id : kNumericIds)
    if (usable_number(keyframe.style, id)) out.insert(id);
  for (uint16_t id : kColorIds)
    if (color_field(keyframe.style, id)->has_value()) out.insert(id);
  // A transform is written to the node as a whole, so all three ids are reported even if the
  // keyframe only scales.
  if (keyframe.style.transform) out.insert({ui_prop::Translate, ui_prop::Scale, ui_prop::Rotation});
}

// The ease-in and ease-out kinds use quadratics instead of Bezier curves. EaseInOut joins two
// halves at 0.5: p = 0.25 gives 2 * 0.0625 = 0.125, and p = 0.75 gives 1 - 0.25 / 2 = 0.875.
float ease_css_animation_progress(const CssTimingFunction& timing, float p) {
  switch (timing.kind) {
    case CssTimingKind::Linear: return p;
    case CssTimingKind::Ease: return cubic_bezier_ease(0.25f, 0.1f, 0.25f, 1.0f, p);
    case CssTimingKind::EaseIn: return p * p;
    case CssTimingKind::EaseOut: return 1 - (1 - p) * (1 - p);
    case CssTimingKind::EaseInOut: return p < 0.5f ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
    case CssTimingKind::CubicBezier: return cubic_bezier_ease(timing.x1, timing.y1, timing.x2, timing.y2, p);
  }
  return p;
}

void apply_transform_to_node(UINode& node, const CssTransform& t) {
  // Set for both forms below, because op_matrix leaves percentages out of the matrix.
  node.effect_translate_percent = {t.translate_x_percent, t.translate_y_percent};
  // With no operations all_of is true without calling the lambda, so front() is never reached on
  // an empty list.
  const bool one_kind = std::all_of(t.ops.begin(), t.ops.end(),
                                    [&](const CssTransformOp& op) { return op.kind == t.ops.front().kind; });
  if (one_kind) {
    node.effect_translate = {t.translate_x, t.translate_y};
    node.effect_scale = {t.scale_x, t.scale_y};
    node.effect_rotation = t.rotation;
    // Clears the flag a previous mixed-kind sample may have set; otherwise the node would still be
    // marked as using that matrix.
    node.effect_matrix_set = 0;
    return;
  }
  Transform2D m{};
  // For a translation by 10 followed by a scale of 2, a point at x = 1 is scaled to 2 first and
  // then moved to 12.
  for (const CssTransformOp& op : t.ops) m = m * op_matrix(op);  // the first operation is outermost
  node.effect_matrix = m;
  node.effect_matrix_set = 1;
  // The flat fields go back to neutral so that no earlier flat sample stays beside the matrix.
  node.effect_translate = {0, 0};
  node.effect_scale = {1, 1};
  node.effect_rotation = 0;
}

UIAnimatedValues animated_values_of(const UIStyle& style) {
  UIAnimatedValues v;
  // The bit carries the presence, not the value: an opacity of 0 sets bit 0 and stores 0, while an
  // unset opacity leaves the bit clear.
  for (size_t i = 0; i < kNumericIds.size(); ++i) {
    if (std::optional<float> n = usable_number(style, kNumericIds[i])) {
      v.numbers |= 1u << i;
      v.number[i] = *n;
    }
  }
  for (size_t i = 0; i < kColorIds.size(); ++i) {
    if (const UiColor& c = *color_field(style, kColorIds[i])) {
      v.colors |= static_cast<uint8_t>(1u << i);
      v.color[i] = *c;
    }
  }
  return v;
}

void mix_animated_values(UINode& node, const UIAnimatedValues& from, const UIAnimatedValues& to, float w,
                         const UIAnimatedValues& base) {
  UIStyle& live = node.edit_style();
  bool layout = false;
  // A property either end declares; an end without it takes the base's, and
  // without a usable base value the property is left alone.
  for (uint32_t any = from.numbers | to.numbers; any != 0; any &= any - 1) {
    // Visits set bits from the lowest up, as the loop step clears the lowest one. A mask of 9
    // yields index 0 (opacity), then 3 (width).
    const int i = std::countr_zero(any);
    const uint32_t bit = 1u << i;
    // A bit survives only if each end has a value of its own or one from the base. Opacity 0 in
    // `from`, missing in `to` and 1 in the base gives 0.25 at weight 0.25.
    const uint32_t usable = (from.numbers | base.numbers) & (to.numbers | base.numbers);
    if (!(usable & bit)) continue;
    const float a = (from.numbers & bit) ? from.number[static_cast<size_t>(i)] : base.number[static_cast<size_t>(i)];
    const float b = (to.numbers & bit) ? to.number[static_cast<size_t>(i)] : base.number[static_cast<size_t>(i)];
    const uint16_t id = kNumericIds[static_cast<size_t>(i)];
    set_style_property_value(live, id, mix(a, b, w));
    if (marks_layout(id)) layout = true;
  }
  // Marked once after the loop, and only if a layout property was written; opacity, radius or
  // colour changes alone do not mark the root.
  if (layout) UINode::mark_root_dirty(&node);
  for (size_t i = 0; i < kColorIds.size(); ++i) {
    const uint8_t bit = static_cast<uint8_t>(1u << i);
    if (!((from.colors | to.colors) & bit)) continue;
    // The same rule as for numbers: without a base colour, a colour that only one end declares is
    // left as it is.
    if (!((from.colors | base.colors) & bit) || !((to.colors | base.colors) & bit)) continue;
    const Color& a = (from.colors & bit) ? from.color[i] : base.color[i];
    const Color& b = (to.colors & bit) ? to.color[i] : base.color[i];
    *color_field(live, kColorIds[i]) = Color{mix(a.r, b.r, w), mix(a.g, b.g, w), mix(a.b, b.b, w), mix(a.a, b.a, w)};
  }
}

void apply_keyframe_properties(UINode& node, const CssKeyframe& from, const CssKeyframe& to, float w,
                               const UIStyle& base) {
  // Reads three whole style records on each call, the cost that values stored in the state avoid.
  mix_animated_values(node, animated_values_of(from.style), animated_values_of(to.style), w,
                      animated_values_of(base));
}

void sample_css_animation(const UIAnimationState& state, UINode& node) {
  const CssAnimation& spec = state.spec;
  // Written as a negation so that a NaN duration is refused too; the division below needs a
  // positive one.
  if (!(spec.duration > 0)) return;
  // Elapsed time includes the delay: with delay 1, duration 2 and elapsed 2, p is 0.5. During the
  // delay p stays 0.
  float p = state.elapsed < spec.delay ? 0.0f : std::min(1.0f, (state.elapsed - spec.delay) / spec.duration);
  const bool odd = (state.iteration & 1) != 0;
  // Direction 1 flips each iteration, 2 the odd ones and 3 the even ones, counting from 0.
  // Flipping comes before easing, so p = 0.25 under EaseIn becomes 0.75 and then 0.5625. A flipped
  // animation sits at p = 1 during its delay.
  if (spec.direction == 1 || (spec.direction == 2 && odd) || (spec.direction == 3 && !odd)) p = 1 - p;
  p = std::clamp(p, 0.0f, 1.0f);
  p = ease_css_animation_progress(spec.timing, p);

  const std::vector<CssKeyframe>& frames = state.keyframes.frames;
  if (frames.empty()) return;
  const float t = 100 * p;
  const CssKeyframe* from = &frames.front();
  const CssKeyframe* to = from;
  float w = 0;
  // Outside the range of offsets the nearest end keyframe holds, so a curve that overshoots does
  // not extrapolate past it.
  if (t <= frames.front().offset) {
    w = 0;
  } else if (t >= frames.back().offset) {
    from = to = &frames.back();
    w = 1;
  } else {
    // Expects offsets in ascending order. With offsets 0, 40 and 100 and t = 70, i stops at 2,
    // giving the pair 40 and 100 and a weight of 30 / 60 = 0.5.
    size_t i = 1;
    while (i + 1 < frames.size() && frames[i].offset < t) ++i;
    to = &frames[i];
    from = &frames[i - 1];
    const float span = to->offset - from->offset;
    // Keyframes at practically the same offset would divide by about zero; the earlier one is
    // taken instead.
    w = span > 0.00001f ? (t - from->offset) / span : 0.0f;
  }

  // If neither keyframe declares a transform, the node's current one is left alone. If only one
  // does, the other end is the transform captured in the state.
  if (from->style.transform || to->style.transform) {
    const CssTransform base = flat_base(state.base_transform);
    const CssTransform& a = from->style.transform ? *from->style.transform : base;
    const CssTransform& b = to->style.transform ? *to->style.transform : base;
    apply_transform_to_node(node, mix_transforms(a, b, w));
  }
  // The size check keeps the pointer differences below valid as indices into frame_values. A state
  // without prepared values takes the slower path.
  if (state.values_ready && state.frame_values.size() == frames.size()) {
    mix_animated_values(node, state.frame_values[static_cast<size_t>(from - frames.data())],
                        state.frame_values[static_cast<size_t>(to - frames.data())], w, state.base_values);
  } else {
    apply_keyframe_properties(node, *from, *to, w, state.base_style);
  }
}

void revert_ui_animation(UINode& node, const UIAnimationState& state) {
  const uint8_t fill = state.spec.fill_mode;
  // Returning before any write leaves the last sampled values on the node.
  if (fill == 1 || fill == 3) return;
  if (any_transform(state.keyframes)) set_node_transform(node, state.base_transform);
  restore_animated_properties(node.edit_style(), state.base_style, state.keyframes);
  // Marked whichever properties were restored, unlike sampling, which marks only for layout ones.
  UINode::mark_root_dirty(&node);
}

}  // namespace game

/*
 * Reads and writes the animatable properties of a UI node by numeric id, for the tween engine to
 * call through the installed hooks. Both directions try the fixed ids first, then lengths, flex
 * factors and colours, and return false when no group claims the id. Length and flex writes also
 * mark the node's root dirty, except for the corner radius; opacity, effect and colour writes do
 * not.
 */
#include "ui/animation/ui_tween_access.h"

#include "anim/tween_hooks.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui/ui_node.h"

namespace game {
namespace {

// A null result sends the caller on to the next group of ids. Otherwise the pointer leads into
// `s`, so writing through it changes that style directly.
UiNum* flex_factor(UIStyle& s, uint16_t id) {
  if (id == ui_prop::FlexGrow) return &s.flex_grow;
  if (id == ui_prop::FlexShrink) return &s.flex_shrink;
  return nullptr;
}

UiColor* color_slot(UIStyle& s, uint16_t id) {
  switch (id) {
    case ui_prop::BackgroundColor: return &s.background_color;
    case ui_prop::Color: return &s.color;
    case ui_prop::BorderColor: return &s.border_color;
    default: return nullptr;
  }
}

// Unset colours read as the CSS initial values, not as inherited ones.
Color default_color(uint16_t id) { return id == ui_prop::Color ? Color{0, 0, 0, 1} : Color{0, 0, 0, 0}; }

}  // namespace

bool get_ui_tween_property(Node& n, uint16_t id, TweenValue& out) {
  auto* node = dynamic_cast<UINode*>(&n);
  if (node == nullptr) return false;
  UIStyle& s = node->style;
  switch (id) {
    case ui_prop::Opacity: out = TweenValue::number(s.opacity.value_or(1.0f)); return true;
    case 201: out = TweenValue::vec2(node->effect_translate.x, node->effect_translate.y); return true;
    case 202: out = TweenValue::number(node->effect_translate.x); return true;
    case 203: out = TweenValue::number(node->effect_translate.y); return true;
    case 204: out = TweenValue::vec2(node->effect_scale.x, node->effect_scale.y); return true;
    case 205: out = TweenValue::number(node->effect_scale.x); return true;
    case 206: out = TweenValue::number(node->effect_scale.y); return true;
    case 207: out = TweenValue::number(node->effect_rotation); return true;
    default: break;
  }
  // Only a plain pixel length has a usable number here: 12px reads as 12, while 50%, auto or an
  // unset length reads as 0, still with a true result.
  if (const UiLen* len = style_length_field(s, id)) {
    const bool px = *len && (*len)->kind == CssLengthKind::Value && (*len)->unit == CssLengthUnit::Px;
    out = TweenValue::number(px ? (*len)->value : 0.0f);
    return true;
  }
  if (UiNum* f = flex_factor(s, id)) {
    // An unset factor reads as its CSS initial value, 1 for shrink and 0 for grow.
    out = TweenValue::number(f->value_or(id == ui_prop::FlexShrink ? 1.0f : 0.0f));
    return true;
  }
  if (UiColor* c = color_slot(s, id)) {
    const Color v = c->value_or(default_color(id));
    out = TweenValue::color(v.r, v.g, v.b, v.a);
    return true;
  }
  return false;
}

bool set_ui_tween_property(Node& n, uint16_t id, const TweenValue& v) {
  auto* node = dynamic_cast<UINode*>(&n);
  if (node == nullptr) return false;
  UIStyle& s = node->edit_style();
  // Single-number properties take the scalar of a Float value and the first component of any other
  // kind.
  const float x = v.kind == TweenValueKind::Float ? static_cast<float>(v.scalar) : v.v[0];
  switch (id) {
    case ui_prop::Opacity: s.opacity = x; return true;
    case 201: node->effect_translate = {v.v[0], v.v[1]}; return true;
    case 202: node->effect_translate.x = x; return true;
    case 203: node->effect_translate.y = x; return true;
    case 204: node->effect_scale = {v.v[0], v.v[1]}; return true;
    case 205: node->effect_scale.x = x; return true;
    case 206: node->effect_scale.y = x; return true;
    case 207: node->effect_rotation = x; return true;
    default: break;
  }
  if (UiLen* len = style_length_field(s, id)) {
    // The corner radius only changes the drawing.
    if (id == ui_prop::BorderRadius) set_style_length_px_no_relayout(*len, x);
    else set_style_length_px(*node, *len, x);
    return true;
  }
  if (UiNum* f = flex_factor(s, id)) {
    *f = x;
    // Flex factors decide box sizes, so the change needs a new layout; the colour branch below has
    // no such call because colours move nothing.
    UINode::mark_root_dirty(node);
    return true;
  }
  if (UiColor* c = color_slot(s, id)) {
    *c = Color{v.v[0], v.v[1], v.v[2], v.v[3]};
    return true;
  }
  return false;
}

void set_style_length_px(UINode& node, UiLen& length, float value) {
  set_style_length_px_no_relayout(length, value);
  UINode::mark_root_dirty(&node);
}

// Whatever the length held before, a percentage or auto included, is replaced, and an unset length
// becomes set.
void set_style_length_px_no_relayout(UiLen& length, float value) { length = CssLength(value, CssLengthUnit::Px); }

void set_ui_tween_property_hooks() { set_tween_ui_hooks(&get_ui_tween_property, &set_ui_tween_property); }

}  // namespace game

#include "ui/style_to_layout.h"

#include <cmath>
#include <limits>

namespace game {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

enum class LenForm { Unset, Points, Percent, Auto };

struct Len {
  LenForm form = LenForm::Unset;
  float value = 0;
};

// The length rule: expressions resolve with a percentage base of 0; plain
// percentages pass their number; auto is auto; others resolve to pixels.
Len convert(const UiLen& field, const CssLengthContext& ctx) {
  if (!field) return {};
  const CssLength& l = *field;
  if (!l.is_plain()) return {LenForm::Points, l.resolve(ctx, 0)};
  if (l.unit == CssLengthUnit::Percent) return {LenForm::Percent, l.value};
  if (l.unit == CssLengthUnit::Auto) return {LenForm::Auto, 0};
  return {LenForm::Points, l.resolve(ctx, 0)};
}

const UiLen& side_or(const UiLen& side, const UiLen& all) { return side ? side : all; }

flex::Overflow combine_overflow(const UIStyle& s) {
  const CssOverflow x = s.overflow_x ? *s.overflow_x : CssOverflow::Visible;
  const CssOverflow y = s.overflow_y ? *s.overflow_y : CssOverflow::Visible;
  const bool xv = x == CssOverflow::Visible, yv = y == CssOverflow::Visible;
  if (xv && yv) return flex::Overflow::Visible;
  if (xv != yv) return flex::Overflow::Scroll;
  if (x == CssOverflow::Scroll || y == CssOverflow::Scroll) return flex::Overflow::Scroll;
  return flex::Overflow::Hidden;
}

template <typename E>
E enum_or(const UiInt& v, int32_t lo, int32_t hi, E fallback) {
  if (!v || *v < lo || *v > hi) return fallback;
  return static_cast<E>(*v);
}

}  // namespace

void apply_style_to_flex(flex::Node& n, const UIStyle& s, const CssLengthContext& ctx, bool keep_automatic_minimums) {
  // 1-2 width and height.
  Len w = convert(s.width, ctx);
  if (w.form == LenForm::Points) n.set_width(w.value);
  else if (w.form == LenForm::Percent) n.set_width_percent(w.value);
  else n.set_width_auto();
  Len h = convert(s.height, ctx);
  if (h.form == LenForm::Points) n.set_height(h.value);
  else if (h.form == LenForm::Percent) n.set_height_percent(h.value);
  else n.set_height_auto();
  // 3-6 minimums and maximums; auto counts as unset.
  auto minmax = [&](const UiLen& f, void (flex::Node::*pts)(float), void (flex::Node::*pct)(float)) {
    Len l = convert(f, ctx);
    if (l.form == LenForm::Points) (n.*pts)(l.value);
    else if (l.form == LenForm::Percent) (n.*pct)(l.value);
    else (n.*pts)(kNaN);
  };
  if (s.min_width || !keep_automatic_minimums)
    minmax(s.min_width, &flex::Node::set_min_width, &flex::Node::set_min_width_percent);
  minmax(s.max_width, &flex::Node::set_max_width, &flex::Node::set_max_width_percent);
  if (s.min_height || !keep_automatic_minimums)
    minmax(s.min_height, &flex::Node::set_min_height, &flex::Node::set_min_height_percent);
  minmax(s.max_height, &flex::Node::set_max_height, &flex::Node::set_max_height_percent);
  // 7 edges: border, padding, margin, inset, edge by edge.
  const UiLen* border_side[4] = {&s.border_left_width, &s.border_top_width, &s.border_right_width,
                                 &s.border_bottom_width};
  const UiLen* padding_side[4] = {&s.padding_left, &s.padding_top, &s.padding_right, &s.padding_bottom};
  const UiLen* margin_side[4] = {&s.margin_left, &s.margin_top, &s.margin_right, &s.margin_bottom};
  const UiLen* inset[4] = {&s.left, &s.top, &s.right, &s.bottom};
  const bool no_border = s.border_style_none && *s.border_style_none;
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    float bw = 0;
    if (!no_border) {
      const UiLen& b = side_or(*border_side[e], s.border_width);
      if (b) bw = b->resolve(ctx, 0);
      if (!(bw > 0)) bw = 0;
    }
    n.set_border(edge, bw);
    Len p = convert(side_or(*padding_side[e], s.padding), ctx);
    if (p.form == LenForm::Points) n.set_padding(edge, p.value);
    else if (p.form == LenForm::Percent) n.set_padding_percent(edge, p.value);
    else n.set_padding(edge, 0);
    Len m = convert(side_or(*margin_side[e], s.margin), ctx);
    if (m.form == LenForm::Points) n.set_margin(edge, m.value);
    else if (m.form == LenForm::Percent) n.set_margin_percent(edge, m.value);
    else if (m.form == LenForm::Auto) n.set_margin_auto(edge);
    else n.set_margin(edge, 0);
    Len i = convert(*inset[e], ctx);
    if (i.form == LenForm::Points) n.set_position(edge, i.value);
    else if (i.form == LenForm::Percent) n.set_position_percent(edge, i.value);
    else n.set_position(edge, kNaN);
  }
  // 8 gaps: row to the row gutter, column to the column gutter.
  auto gap = [&](const UiLen& f, flex::Gutter g) {
    if (f && f->is_plain() && f->unit == CssLengthUnit::Percent) {
      n.set_gap_percent(g, f->value > 0 ? f->value : 0);
      return;
    }
    float v = 0;
    if (f && !f->is_auto()) v = f->resolve(ctx, 0);
    n.set_gap(g, v > 0 ? v : 0);
  };
  gap(s.row_gap, flex::Gutter::Row);
  gap(s.column_gap, flex::Gutter::Column);
  // 9-16 keywords, with the engine's defaults for unset fields.
  n.set_display(enum_or(s.display_none, 0, 1, flex::Display::Flex));
  n.set_flex_direction(enum_or(s.flex_direction ? s.flex_direction : s.display_flex_direction, 0, 3,
                               flex::FlexDirection::Column));
  n.set_justify_content(enum_or(s.justify_content, 0, 5, flex::Justify::FlexStart));
  n.set_align_items(enum_or(s.align_items, 0, 8, flex::Align::Stretch));
  n.set_align_content(enum_or(s.align_content, 0, 8, flex::Align::FlexStart));
  n.set_align_self(enum_or(s.align_self, 0, 8, flex::Align::Auto));
  n.set_flex_wrap(enum_or(s.flex_wrap, 0, 2, flex::Wrap::NoWrap));
  n.set_position_type(enum_or(s.position, 0, 2, flex::PositionType::Relative));
  // 17-20 flexing.
  n.set_flex_grow(s.flex_grow ? *s.flex_grow : 0.0f);
  n.set_flex_shrink(s.flex_shrink ? *s.flex_shrink : 1.0f);
  Len basis = convert(s.flex_basis, ctx);
  if (basis.form == LenForm::Points) n.set_flex_basis(basis.value);
  else if (basis.form == LenForm::Percent) n.set_flex_basis_percent(basis.value);
  else n.set_flex_basis_auto();
  n.set_aspect_ratio(s.aspect_ratio ? *s.aspect_ratio : kNaN);
  // 21 overflow, last.
  n.set_overflow(combine_overflow(s));
}

std::string apply_text_transform(std::string_view text, uint8_t mode) {
  std::string out(text);
  if (mode == 0) return out;
  if (mode == 1) {
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  if (mode == 2) {
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  bool word_start = true;
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == ' ' || (b >= 9 && b <= 13)) {
      word_start = true;
    } else if (b >= 128) {
      word_start = false;
    } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
      if (word_start && b >= 'a') c = static_cast<char>(b - 32);
      word_start = false;
    }
  }
  return out;
}

}  // namespace game

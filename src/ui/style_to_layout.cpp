#include "ui/style_to_layout.h"

#include <cmath>
#include <limits>

namespace game {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr flex::Value kAuto{kNaN, flex::Unit::Auto};
constexpr flex::Value kUndefined{kNaN, flex::Unit::Undefined};
constexpr flex::Value kZero{0, flex::Unit::Point};

// The flex setters compare too, but out of line: the copy compares inline
// against the node's value and calls a setter only for a value that
// differs, so an unchanged field costs no call. The values below are already
// in the form the setters store (the node's rules: non-finite sizes and
// insets are undefined, non-finite margins 0, paddings, borders and gaps
// never negative), so "equal" here is the setters' own "unchanged".
bool same(flex::Value a, flex::Value b) {
  return a.unit == b.unit && (a.value == b.value || (std::isnan(a.value) && std::isnan(b.value)));
}
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

float non_negative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
flex::Value length(float v, flex::Unit unit) { return std::isfinite(v) ? flex::Value{v, unit} : kUndefined; }

// Pixels of a length; a plain pixel value needs no call.
float pixels(const CssLength& l, const CssLengthContext& ctx) {
  return l.is_plain() && l.unit == CssLengthUnit::Px ? l.value : l.resolve(ctx, 0);
}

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
  return {LenForm::Points, pixels(l, ctx)};
}

// Width, height and flex-basis: unset and auto are auto.
flex::Value size_value(const Len& l) {
  if (l.form == LenForm::Points) return length(l.value, flex::Unit::Point);
  if (l.form == LenForm::Percent) return length(l.value, flex::Unit::Percent);
  return kAuto;
}

// Minimums, maximums and insets: unset and auto are undefined.
flex::Value limit_value(const Len& l) {
  if (l.form == LenForm::Points) return length(l.value, flex::Unit::Point);
  if (l.form == LenForm::Percent) return length(l.value, flex::Unit::Percent);
  return kUndefined;
}

flex::Value padding_value(const Len& l) {
  if (l.form == LenForm::Points) return {non_negative(l.value), flex::Unit::Point};
  if (l.form == LenForm::Percent) return {non_negative(l.value), flex::Unit::Percent};
  return kZero;
}

flex::Value margin_value(const Len& l) {
  const float v = std::isfinite(l.value) ? l.value : 0.0f;
  if (l.form == LenForm::Points) return {v, flex::Unit::Point};
  if (l.form == LenForm::Percent) return {v, flex::Unit::Percent};
  if (l.form == LenForm::Auto) return kAuto;
  return kZero;
}

// Stores a size-like value through the setter of its unit (the stored form
// passes every setter unchanged).
template <typename Points, typename Percent, typename Auto>
void put(flex::Value current, flex::Value want, Points points, Percent percent, Auto automatic) {
  if (same(current, want)) return;
  if (want.unit == flex::Unit::Percent) percent(want.value);
  else if (want.unit == flex::Unit::Auto) automatic();
  else points(want.unit == flex::Unit::Point ? want.value : kNaN);
}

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
  // The fields are read once each, in the record's order (the record is
  // large, so going through it front to back is what the cache does best).
  auto no_auto = [] {};
  // Width and height.
  put(n.width(), size_value(convert(s.width, ctx)), [&](float v) { n.set_width(v); },
      [&](float v) { n.set_width_percent(v); }, [&] { n.set_width_auto(); });
  put(n.height(), size_value(convert(s.height, ctx)), [&](float v) { n.set_height(v); },
      [&](float v) { n.set_height_percent(v); }, [&] { n.set_height_auto(); });
  // Minimums and maximums; auto counts as unset.
  if (s.min_width || !keep_automatic_minimums)
    put(n.min_width(), limit_value(convert(s.min_width, ctx)), [&](float v) { n.set_min_width(v); },
        [&](float v) { n.set_min_width_percent(v); }, no_auto);
  put(n.max_width(), limit_value(convert(s.max_width, ctx)), [&](float v) { n.set_max_width(v); },
      [&](float v) { n.set_max_width_percent(v); }, no_auto);
  if (s.min_height || !keep_automatic_minimums)
    put(n.min_height(), limit_value(convert(s.min_height, ctx)), [&](float v) { n.set_min_height(v); },
        [&](float v) { n.set_min_height_percent(v); }, no_auto);
  put(n.max_height(), limit_value(convert(s.max_height, ctx)), [&](float v) { n.set_max_height(v); },
      [&](float v) { n.set_max_height_percent(v); }, no_auto);
  // Paddings, margins and insets, edge by edge (left, top, right, bottom);
  // a side the style leaves unset takes the shorthand's value.
  const UiLen* padding_side[4] = {&s.padding_left, &s.padding_top, &s.padding_right, &s.padding_bottom};
  const UiLen* margin_side[4] = {&s.margin_left, &s.margin_top, &s.margin_right, &s.margin_bottom};
  const UiLen* inset[4] = {&s.left, &s.top, &s.right, &s.bottom};
  const Len padding_all = convert(s.padding, ctx);
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    const Len p = *padding_side[e] ? convert(*padding_side[e], ctx) : padding_all;
    put(n.padding(edge), padding_value(p), [&](float v) { n.set_padding(edge, v); },
        [&](float v) { n.set_padding_percent(edge, v); }, no_auto);
  }
  const Len margin_all = convert(s.margin, ctx);
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    const Len m = *margin_side[e] ? convert(*margin_side[e], ctx) : margin_all;
    put(n.margin(edge), margin_value(m), [&](float v) { n.set_margin(edge, v); },
        [&](float v) { n.set_margin_percent(edge, v); }, [&] { n.set_margin_auto(edge); });
  }
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    put(n.position(edge), limit_value(convert(*inset[e], ctx)), [&](float v) { n.set_position(edge, v); },
        [&](float v) { n.set_position_percent(edge, v); }, no_auto);
  }
  // Gaps: row to the row gutter, column to the column gutter.
  auto gap = [&](const UiLen& f, flex::Gutter g) {
    flex::Value want;
    if (f && f->is_plain() && f->unit == CssLengthUnit::Percent) {
      want = {non_negative(f->value), flex::Unit::Percent};
    } else {
      float v = 0;
      if (f && !f->is_auto()) v = pixels(*f, ctx);
      want = {non_negative(v), flex::Unit::Point};
    }
    put(n.gap(g), want, [&](float v) { n.set_gap(g, v); }, [&](float v) { n.set_gap_percent(g, v); }, no_auto);
  };
  gap(s.row_gap, flex::Gutter::Row);
  gap(s.column_gap, flex::Gutter::Column);
  // Keywords, with the engine's defaults for unset fields.
  auto keyword = [](auto current, auto want, auto set) {
    if (current != want) set(want);
  };
  keyword(n.display(), enum_or(s.display_none, 0, 1, flex::Display::Flex), [&](flex::Display v) { n.set_display(v); });
  keyword(n.flex_direction(),
          enum_or(s.flex_direction ? s.flex_direction : s.display_flex_direction, 0, 3, flex::FlexDirection::Column),
          [&](flex::FlexDirection v) { n.set_flex_direction(v); });
  keyword(n.justify_content(), enum_or(s.justify_content, 0, 5, flex::Justify::FlexStart),
          [&](flex::Justify v) { n.set_justify_content(v); });
  keyword(n.align_items(), enum_or(s.align_items, 0, 8, flex::Align::Stretch),
          [&](flex::Align v) { n.set_align_items(v); });
  keyword(n.align_content(), enum_or(s.align_content, 0, 8, flex::Align::FlexStart),
          [&](flex::Align v) { n.set_align_content(v); });
  keyword(n.align_self(), enum_or(s.align_self, 0, 8, flex::Align::Auto), [&](flex::Align v) { n.set_align_self(v); });
  keyword(n.flex_wrap(), enum_or(s.flex_wrap, 0, 2, flex::Wrap::NoWrap), [&](flex::Wrap v) { n.set_flex_wrap(v); });
  keyword(n.position_type(), enum_or(s.position, 0, 2, flex::PositionType::Relative),
          [&](flex::PositionType v) { n.set_position_type(v); });
  // Flexing.
  const float grow = non_negative(s.flex_grow ? *s.flex_grow : 0.0f);
  if (!same(n.flex_grow(), grow)) n.set_flex_grow(grow);
  const float shrink = non_negative(s.flex_shrink ? *s.flex_shrink : 1.0f);
  if (!same(n.flex_shrink(), shrink)) n.set_flex_shrink(shrink);
  put(n.flex_basis(), size_value(convert(s.flex_basis, ctx)), [&](float v) { n.set_flex_basis(v); },
      [&](float v) { n.set_flex_basis_percent(v); }, [&] { n.set_flex_basis_auto(); });
  const float ratio = s.aspect_ratio && std::isfinite(*s.aspect_ratio) && *s.aspect_ratio > 0 ? *s.aspect_ratio : kNaN;
  if (!same(n.aspect_ratio(), ratio)) n.set_aspect_ratio(ratio);
  // Borders: none under border-style none; a side unset takes the shorthand's.
  const bool no_border = s.border_style_none && *s.border_style_none;
  const UiLen* border_side[4] = {&s.border_left_width, &s.border_top_width, &s.border_right_width,
                                 &s.border_bottom_width};
  float border_all = 0;
  if (!no_border && s.border_width) border_all = pixels(*s.border_width, ctx);
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    float bw = 0;
    if (!no_border) bw = *border_side[e] ? pixels(**border_side[e], ctx) : border_all;
    bw = non_negative(bw);
    if (!same(n.border(edge), bw)) n.set_border(edge, bw);
  }
  // Overflow.
  keyword(n.overflow(), combine_overflow(s), [&](flex::Overflow v) { n.set_overflow(v); });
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

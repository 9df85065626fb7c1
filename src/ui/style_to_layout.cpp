#include "ui/style_to_layout.h"

#include <cmath>
#include <limits>

namespace game {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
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

// Stores a converted length through the setter of its form: `other` takes
// unset and auto. The setters compare inline and leave an unchanged value as
// it is, so an unchanged field costs a compare.
template <typename Points, typename Percent, typename Other>
void store(const Len& l, Points points, Percent percent, Other other) {
  if (l.form == LenForm::Points) points(l.value);
  else if (l.form == LenForm::Percent) percent(l.value);
  else other();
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
  // Width and height.
  store(convert(s.width, ctx), [&](float v) { n.set_width(v); }, [&](float v) { n.set_width_percent(v); },
        [&] { n.set_width_auto(); });
  store(convert(s.height, ctx), [&](float v) { n.set_height(v); }, [&](float v) { n.set_height_percent(v); },
        [&] { n.set_height_auto(); });
  // Minimums and maximums; auto counts as unset.
  if (s.min_width || !keep_automatic_minimums)
    store(convert(s.min_width, ctx), [&](float v) { n.set_min_width(v); },
          [&](float v) { n.set_min_width_percent(v); }, [&] { n.set_min_width(kNaN); });
  store(convert(s.max_width, ctx), [&](float v) { n.set_max_width(v); }, [&](float v) { n.set_max_width_percent(v); },
        [&] { n.set_max_width(kNaN); });
  if (s.min_height || !keep_automatic_minimums)
    store(convert(s.min_height, ctx), [&](float v) { n.set_min_height(v); },
          [&](float v) { n.set_min_height_percent(v); }, [&] { n.set_min_height(kNaN); });
  store(convert(s.max_height, ctx), [&](float v) { n.set_max_height(v); },
        [&](float v) { n.set_max_height_percent(v); }, [&] { n.set_max_height(kNaN); });
  // Paddings, margins and insets, edge by edge (left, top, right, bottom);
  // a side the style leaves unset takes the shorthand's value.
  const UiLen* padding_side[4] = {&s.padding_left, &s.padding_top, &s.padding_right, &s.padding_bottom};
  const UiLen* margin_side[4] = {&s.margin_left, &s.margin_top, &s.margin_right, &s.margin_bottom};
  const UiLen* inset[4] = {&s.left, &s.top, &s.right, &s.bottom};
  const Len padding_all = convert(s.padding, ctx);
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    store(*padding_side[e] ? convert(*padding_side[e], ctx) : padding_all, [&](float v) { n.set_padding(edge, v); },
          [&](float v) { n.set_padding_percent(edge, v); }, [&] { n.set_padding(edge, 0); });
  }
  const Len margin_all = convert(s.margin, ctx);
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    const Len m = *margin_side[e] ? convert(*margin_side[e], ctx) : margin_all;
    if (m.form == LenForm::Auto) n.set_margin_auto(edge);
    else store(m, [&](float v) { n.set_margin(edge, v); }, [&](float v) { n.set_margin_percent(edge, v); },
               [&] { n.set_margin(edge, 0); });
  }
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    store(convert(*inset[e], ctx), [&](float v) { n.set_position(edge, v); },
          [&](float v) { n.set_position_percent(edge, v); }, [&] { n.set_position(edge, kNaN); });
  }
  // Gaps: row to the row gutter, column to the column gutter.
  auto gap = [&](const UiLen& f, flex::Gutter g) {
    if (f && f->is_plain() && f->unit == CssLengthUnit::Percent) {
      n.set_gap_percent(g, f->value);
      return;
    }
    n.set_gap(g, f && !f->is_auto() ? pixels(*f, ctx) : 0.0f);
  };
  gap(s.row_gap, flex::Gutter::Row);
  gap(s.column_gap, flex::Gutter::Column);
  // Keywords, with the engine's defaults for unset fields.
  n.set_display(enum_or(s.display_none, 0, 1, flex::Display::Flex));
  n.set_flex_direction(enum_or(s.flex_direction ? s.flex_direction : s.display_flex_direction, 0, 3,
                               flex::FlexDirection::Column));
  n.set_justify_content(enum_or(s.justify_content, 0, 5, flex::Justify::FlexStart));
  n.set_align_items(enum_or(s.align_items, 0, 8, flex::Align::Stretch));
  n.set_align_content(enum_or(s.align_content, 0, 8, flex::Align::FlexStart));
  n.set_align_self(enum_or(s.align_self, 0, 8, flex::Align::Auto));
  n.set_flex_wrap(enum_or(s.flex_wrap, 0, 2, flex::Wrap::NoWrap));
  n.set_position_type(enum_or(s.position, 0, 2, flex::PositionType::Relative));
  // Flexing.
  n.set_flex_grow(s.flex_grow ? *s.flex_grow : 0.0f);
  n.set_flex_shrink(s.flex_shrink ? *s.flex_shrink : 1.0f);
  store(convert(s.flex_basis, ctx), [&](float v) { n.set_flex_basis(v); },
        [&](float v) { n.set_flex_basis_percent(v); }, [&] { n.set_flex_basis_auto(); });
  n.set_aspect_ratio(s.aspect_ratio ? *s.aspect_ratio : kNaN);
  // Borders: none under border-style none; a side unset takes the shorthand's.
  const bool no_border = s.border_style_none && *s.border_style_none;
  const UiLen* border_side[4] = {&s.border_left_width, &s.border_top_width, &s.border_right_width,
                                 &s.border_bottom_width};
  float border_all = 0;
  if (!no_border && s.border_width) border_all = pixels(*s.border_width, ctx);
  for (int e = 0; e < 4; ++e) {
    float bw = 0;
    if (!no_border) bw = *border_side[e] ? pixels(**border_side[e], ctx) : border_all;
    n.set_border(static_cast<flex::Edge>(e), bw);
  }
  // Overflow.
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

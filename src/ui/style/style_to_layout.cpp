#include "ui/style/style_to_layout.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

namespace game {
namespace {

using flex::Unit;
using flex::Value;

// The forms the flex setters store, by their own rules: sizes and insets
// that are not finite are undefined, margins that are not finite are 0,
// paddings, borders, gaps, grow and shrink are never negative.
using flex::detail::length_value;
using flex::detail::non_negative;
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A resolution of a length that is not plain pixels, percent or auto; the
// context parts it reads are added to `reads`.
float resolved(const CssLength& l, const CssLengthContext& ctx, uint8_t& reads) {
  reads |= css_length_context_reads(l);
  return l.resolve(ctx, 0);
}

// Pixels of a length; a plain pixel value needs no call.
float pixels(const CssLength& l, const CssLengthContext& ctx, uint8_t& reads) {
  return l.is_plain() && l.unit == CssLengthUnit::Px ? l.value : resolved(l, ctx, reads);
}

// The length rule: expressions resolve with a percentage base of 0; plain
// percentages pass their number; auto is `auto_value`; others resolve to
// pixels. Sizes and the flex basis take auto as auto, minimums, maximums and
// insets as undefined.
Value size_value(const CssLength& l, const CssLengthContext& ctx, Value auto_value, uint8_t& reads) {
  if (l.is_plain()) {
    if (l.unit == CssLengthUnit::Px) return length_value(l.value, Unit::Point);
    if (l.unit == CssLengthUnit::Percent) return length_value(l.value, Unit::Percent);
    if (l.unit == CssLengthUnit::Auto) return auto_value;
  }
  return length_value(resolved(l, ctx, reads), Unit::Point);
}

Value size_value(const UiLen& field, const CssLengthContext& ctx, Value auto_value, Value unset, uint8_t& reads) {
  return field ? size_value(*field, ctx, auto_value, reads) : unset;
}

// Paddings: auto is 0.
Value padding_value(const CssLength& l, const CssLengthContext& ctx, uint8_t& reads) {
  if (l.is_plain()) {
    if (l.unit == CssLengthUnit::Px) return {non_negative(l.value), Unit::Point};
    if (l.unit == CssLengthUnit::Percent) return {non_negative(l.value), Unit::Percent};
    if (l.unit == CssLengthUnit::Auto) return {0, Unit::Point};
  }
  return {non_negative(resolved(l, ctx, reads)), Unit::Point};
}

Value margin_value(const CssLength& l, const CssLengthContext& ctx, uint8_t& reads) {
  if (l.is_plain()) {
    if (l.unit == CssLengthUnit::Px) return {finite_or_zero(l.value), Unit::Point};
    if (l.unit == CssLengthUnit::Percent) return {finite_or_zero(l.value), Unit::Percent};
    if (l.unit == CssLengthUnit::Auto) return flex::kAutoValue;
  }
  return {finite_or_zero(resolved(l, ctx, reads)), Unit::Point};
}

// Row and column gaps: a plain percentage stays one; auto is 0.
Value gap_value(const UiLen& f, const CssLengthContext& ctx, uint8_t& reads) {
  if (!f) return {0, Unit::Point};
  if (f->is_plain() && f->unit == CssLengthUnit::Percent) return {non_negative(f->value), Unit::Percent};
  return {non_negative(f->is_auto() ? 0.0f : pixels(*f, ctx, reads)), Unit::Point};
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

// What a record with no field set gives.
constexpr flex::Style kCssDefault = [] {
  flex::Style d;
  d.flex_shrink = 1;
  return d;
}();

// The bytes of the flex style fields the copy writes (no padding), as a mask
// per 64-bit word, so that two styles compare bit for bit in a few word
// operations. Bitwise equal fields are equal to the setters too; the reverse
// need not hold (NaNs, signed zeros), which only sends a copy down the
// setters' path, where they compare by value.
constexpr size_t kStyleWords = (sizeof(flex::Style) + 7) / 8;
struct StyleMask {
  uint64_t word[kStyleWords] = {};
};

constexpr StyleMask make_style_mask() {
  StyleMask m;
  auto bytes = [&m](size_t offset, size_t count) {
    for (size_t b = offset; b < offset + count; ++b) {
      const size_t shift = std::endian::native == std::endian::little ? 8 * (b % 8) : 8 * (7 - b % 8);
      m.word[b / 8] |= uint64_t{0xff} << shift;
    }
  };
  auto value = [&](size_t offset) {
    bytes(offset + offsetof(Value, value), sizeof(float));
    bytes(offset + offsetof(Value, unit), sizeof(Unit));
  };
  using S = flex::Style;
  bytes(offsetof(S, display), sizeof(flex::Display));
  bytes(offsetof(S, flex_direction), sizeof(flex::FlexDirection));
  bytes(offsetof(S, justify_content), sizeof(flex::Justify));
  bytes(offsetof(S, align_items), sizeof(flex::Align));
  bytes(offsetof(S, align_content), sizeof(flex::Align));
  bytes(offsetof(S, align_self), sizeof(flex::Align));
  bytes(offsetof(S, flex_wrap), sizeof(flex::Wrap));
  bytes(offsetof(S, position_type), sizeof(flex::PositionType));
  bytes(offsetof(S, overflow), sizeof(flex::Overflow));
  bytes(offsetof(S, flex_grow), sizeof(float));
  bytes(offsetof(S, flex_shrink), sizeof(float));
  bytes(offsetof(S, aspect_ratio), sizeof(float));
  value(offsetof(S, flex_basis));
  value(offsetof(S, width));
  value(offsetof(S, height));
  value(offsetof(S, min_width));
  value(offsetof(S, max_width));
  value(offsetof(S, min_height));
  value(offsetof(S, max_height));
  for (size_t e = 0; e < 4; ++e) {
    value(offsetof(S, margin) + e * sizeof(Value));
    value(offsetof(S, padding) + e * sizeof(Value));
    bytes(offsetof(S, border) + e * sizeof(float), sizeof(float));
    value(offsetof(S, position) + e * sizeof(Value));
  }
  value(offsetof(S, gap));
  value(offsetof(S, gap) + sizeof(Value));
  return m;
}
constexpr StyleMask kStyleMask = make_style_mask();

static_assert(std::is_trivially_copyable_v<flex::Style> && std::is_standard_layout_v<flex::Style>);

bool same_bits(const flex::Style& a, const flex::Style& b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(&a);
  const auto* pb = reinterpret_cast<const unsigned char*>(&b);
  uint64_t diff = 0;
  for (size_t i = 0; i < sizeof(flex::Style) / 8; ++i) {
    uint64_t x, y;
    std::memcpy(&x, pa + 8 * i, 8);
    std::memcpy(&y, pb + 8 * i, 8);
    diff |= (x ^ y) & kStyleMask.word[i];
  }
  if constexpr (sizeof(flex::Style) % 8 != 0) {
    constexpr size_t tail = sizeof(flex::Style) / 8 * 8;
    uint64_t x = 0, y = 0;
    std::memcpy(&x, pa + tail, sizeof(flex::Style) - tail);
    std::memcpy(&y, pb + tail, sizeof(flex::Style) - tail);
    diff |= (x ^ y) & kStyleMask.word[kStyleWords - 1];
  }
  return diff == 0;
}

// Whether any of the fields is set (one test for a group of fields that are
// usually all unset).
template <typename... F>
bool any_set(const F&... fields) {
  return (static_cast<unsigned>(fields.has_value()) | ...) != 0;
}

// Through the setter of the value's unit (which compares and stores).
template <typename Points, typename Percent, typename Other>
void store(Value v, Points points, Percent percent, Other other) {
  if (v.unit == Unit::Point) points(v.value);
  else if (v.unit == Unit::Percent) percent(v.value);
  else other();
}

// The target style through the node's setters: each compares inline and
// leaves an unchanged field as it is.
void set_style(flex::Node& n, const flex::Style& t) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  store(t.width, [&](float v) { n.set_width(v); }, [&](float v) { n.set_width_percent(v); },
        [&] { t.width.unit == Unit::Auto ? n.set_width_auto() : n.set_width(kNaN); });
  store(t.height, [&](float v) { n.set_height(v); }, [&](float v) { n.set_height_percent(v); },
        [&] { t.height.unit == Unit::Auto ? n.set_height_auto() : n.set_height(kNaN); });
  store(t.min_width, [&](float v) { n.set_min_width(v); }, [&](float v) { n.set_min_width_percent(v); },
        [&] { n.set_min_width(kNaN); });
  store(t.max_width, [&](float v) { n.set_max_width(v); }, [&](float v) { n.set_max_width_percent(v); },
        [&] { n.set_max_width(kNaN); });
  store(t.min_height, [&](float v) { n.set_min_height(v); }, [&](float v) { n.set_min_height_percent(v); },
        [&] { n.set_min_height(kNaN); });
  store(t.max_height, [&](float v) { n.set_max_height(v); }, [&](float v) { n.set_max_height_percent(v); },
        [&] { n.set_max_height(kNaN); });
  for (int e = 0; e < 4; ++e) {
    const flex::Edge edge = static_cast<flex::Edge>(e);
    store(t.padding[e], [&](float v) { n.set_padding(edge, v); }, [&](float v) { n.set_padding_percent(edge, v); },
          [&] { n.set_padding(edge, 0); });
    store(t.margin[e], [&](float v) { n.set_margin(edge, v); }, [&](float v) { n.set_margin_percent(edge, v); },
          [&] { n.set_margin_auto(edge); });
    store(t.position[e], [&](float v) { n.set_position(edge, v); },
          [&](float v) { n.set_position_percent(edge, v); }, [&] { n.set_position(edge, kNaN); });
    n.set_border(edge, t.border[e]);
  }
  for (flex::Gutter g : {flex::Gutter::Row, flex::Gutter::Column}) {
    const Value gap = t.gap[static_cast<int>(g)];
    if (gap.unit == Unit::Percent) n.set_gap_percent(g, gap.value);
    else n.set_gap(g, gap.value);
  }
  n.set_display(t.display);
  n.set_flex_direction(t.flex_direction);
  n.set_justify_content(t.justify_content);
  n.set_align_items(t.align_items);
  n.set_align_content(t.align_content);
  n.set_align_self(t.align_self);
  n.set_flex_wrap(t.flex_wrap);
  n.set_position_type(t.position_type);
  n.set_flex_grow(t.flex_grow);
  n.set_flex_shrink(t.flex_shrink);
  store(t.flex_basis, [&](float v) { n.set_flex_basis(v); }, [&](float v) { n.set_flex_basis_percent(v); },
        [&] { t.flex_basis.unit == Unit::Auto ? n.set_flex_basis_auto() : n.set_flex_basis(kNaN); });
  n.set_aspect_ratio(t.aspect_ratio);
  n.set_overflow(t.overflow);
}

}  // namespace

uint8_t apply_style_to_flex(flex::Node& n, const UIStyle& s, const CssLengthContext& ctx,
                            bool keep_automatic_minimums) {
  // The style the record asks for is built in the form the setters store,
  // from the defaults up (most fields of most records are unset), and
  // compared with the node's in one go: most copies change nothing.
  const flex::Style& current = n.style();
  flex::Style t;
  uint8_t reads = 0;
  std::memcpy(&t, &kCssDefault, sizeof t);  // a block copy (the member-wise one is twice the work)
  // The fields are read in the record's order.
  if (s.width) t.width = size_value(*s.width, ctx, flex::kAutoValue, reads);
  if (s.height) t.height = size_value(*s.height, ctx, flex::kAutoValue, reads);
  // Minimums and maximums; auto counts as unset. With
  // `keep_automatic_minimums`, an unset minimum keeps the node's.
  t.min_width = s.min_width || !keep_automatic_minimums
                    ? size_value(s.min_width, ctx, flex::kUndefinedValue, flex::kUndefinedValue, reads)
                    : current.min_width;
  if (s.max_width) t.max_width = size_value(*s.max_width, ctx, flex::kUndefinedValue, reads);
  t.min_height = s.min_height || !keep_automatic_minimums
                     ? size_value(s.min_height, ctx, flex::kUndefinedValue, flex::kUndefinedValue, reads)
                     : current.min_height;
  if (s.max_height) t.max_height = size_value(*s.max_height, ctx, flex::kUndefinedValue, reads);
  // Paddings, margins and insets by edge (left, top, right, bottom); a side
  // the style leaves unset takes the shorthand's value.
  if (any_set(s.padding, s.padding_left, s.padding_top, s.padding_right, s.padding_bottom)) {
    const UiLen* side[4] = {&s.padding_left, &s.padding_top, &s.padding_right, &s.padding_bottom};
    const Value all = s.padding ? padding_value(*s.padding, ctx, reads) : kCssDefault.padding[0];
    for (int e = 0; e < 4; ++e) t.padding[e] = *side[e] ? padding_value(**side[e], ctx, reads) : all;
  }
  if (any_set(s.margin, s.margin_left, s.margin_top, s.margin_right, s.margin_bottom)) {
    const UiLen* side[4] = {&s.margin_left, &s.margin_top, &s.margin_right, &s.margin_bottom};
    const Value all = s.margin ? margin_value(*s.margin, ctx, reads) : kCssDefault.margin[0];
    for (int e = 0; e < 4; ++e) t.margin[e] = *side[e] ? margin_value(**side[e], ctx, reads) : all;
  }
  if (any_set(s.left, s.top, s.right, s.bottom)) {
    const UiLen* inset[4] = {&s.left, &s.top, &s.right, &s.bottom};
    for (int e = 0; e < 4; ++e)
      if (*inset[e]) t.position[e] = size_value(**inset[e], ctx, flex::kUndefinedValue, reads);
  }
  // Gaps: row to the row gutter, column to the column gutter.
  if (s.row_gap) t.gap[static_cast<int>(flex::Gutter::Row)] = gap_value(s.row_gap, ctx, reads);
  if (s.column_gap) t.gap[static_cast<int>(flex::Gutter::Column)] = gap_value(s.column_gap, ctx, reads);
  // Borders: none under border-style none; a side unset takes the shorthand's.
  if (any_set(s.border_width, s.border_left_width, s.border_top_width, s.border_right_width, s.border_bottom_width) &&
      !(s.border_style_none && *s.border_style_none)) {
    const UiLen* side[4] = {&s.border_left_width, &s.border_top_width, &s.border_right_width, &s.border_bottom_width};
    const float all = s.border_width ? pixels(*s.border_width, ctx, reads) : 0.0f;
    for (int e = 0; e < 4; ++e) t.border[e] = non_negative(*side[e] ? pixels(**side[e], ctx, reads) : all);
  }
  // Keywords, with the engine's defaults for unset fields.
  t.display = enum_or(s.display_none, 0, 1, flex::Display::Flex);
  t.flex_direction =
      enum_or(s.flex_direction ? s.flex_direction : s.display_flex_direction, 0, 3, flex::FlexDirection::Column);
  t.justify_content = enum_or(s.justify_content, 0, 5, flex::Justify::FlexStart);
  t.align_items = enum_or(s.align_items, 0, 8, flex::Align::Stretch);
  t.align_content = enum_or(s.align_content, 0, 8, flex::Align::FlexStart);
  t.align_self = enum_or(s.align_self, 0, 8, flex::Align::Auto);
  t.flex_wrap = enum_or(s.flex_wrap, 0, 2, flex::Wrap::NoWrap);
  t.position_type = enum_or(s.position, 0, 2, flex::PositionType::Relative);
  // Flexing.
  if (s.flex_grow) t.flex_grow = non_negative(*s.flex_grow);
  if (s.flex_shrink) t.flex_shrink = non_negative(*s.flex_shrink);
  if (s.flex_basis) t.flex_basis = size_value(*s.flex_basis, ctx, flex::kAutoValue, reads);
  if (s.aspect_ratio && std::isfinite(*s.aspect_ratio) && *s.aspect_ratio > 0) t.aspect_ratio = *s.aspect_ratio;
  t.overflow = combine_overflow(s);
  if (!same_bits(t, current)) set_style(n, t);
  return reads;
}

uint8_t css_length_context_reads(const CssLength& l) {
  if (l.kind != CssLengthKind::Value) {
    uint8_t reads = 0;
    for (const CssLength& arg : l.args) reads |= css_length_context_reads(arg);
    return reads;
  }
  switch (l.unit) {
    case CssLengthUnit::Vw: return 1;
    case CssLengthUnit::Vh: return 2;
    case CssLengthUnit::Vmin:
    case CssLengthUnit::Vmax: return 3;
    case CssLengthUnit::SafeAreaTop: return 4;
    case CssLengthUnit::SafeAreaRight: return 8;
    case CssLengthUnit::SafeAreaBottom: return 16;
    case CssLengthUnit::SafeAreaLeft: return 32;
    case CssLengthUnit::Em: return 64;
    case CssLengthUnit::Rem: return 128;
    default: return 0;
  }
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

/*
 * Turns the text of CSS transforms, origins, filters, backdrop blur and bloom into records. The
 * parse functions return an empty optional on refusal, while the apply functions build their
 * result in locals and touch the UIStyle only after the whole value has been accepted. A filter
 * value is split into words, read_filter_word sorts each one into a FilterState, and
 * store_filter_lists then moves its three lists over together. Colour functions become matrices
 * and blur or drop-shadow become layers, so their relative order survives only as before or after
 * the first drop shadow.
 */
#include "ui/css/properties/css_effects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// Blur and drop-shadow layers count together against this limit, and a fifth one refuses the whole
// filter value instead of being dropped.
constexpr size_t kMaxEffectLayers = 4;
constexpr size_t kMaxBloomLayers = 4;

// The matrix is one flat array: sixteen row-major cells of the 4x4 block, then the per-channel
// offsets from index 16. Row 1, column 2 is m[6], and the offset of channel 2 is m[18].
float& at(ColorMatrix& cm, int row, int col) { return cm.m[static_cast<size_t>(row * 4 + col)]; }
float& offset(ColorMatrix& cm, int channel) { return cm.m[static_cast<size_t>(16 + channel)]; }

bool plain_px_or_percent(const CssLength& l) {
  return l.is_plain() && (l.unit == CssLengthUnit::Px || l.unit == CssLengthUnit::Percent);
}

// Only plain pixels and percentages pass, because read_op keeps just a number and a percent flag
// per axis and could not store another unit or an expression.
std::optional<CssLength> translate_component(std::string_view piece) {
  auto len = parse_css_length_text(piece);
  if (!len || !plain_px_or_percent(*len)) return std::nullopt;
  return len;
}

// The name comes from the table in parse_css_transform. Whatever is neither a scale nor a rotate
// falls through to the translate code, so a new name in that table needs its own branch here. On
// false, op may be half written and the caller drops it.
bool read_op(std::string_view name, std::string_view inner, CssTransformOp& op) {
  const auto pieces = split_css_commas(inner);
  const bool is_scale = css_ident_equals(name, "scale") || css_ident_equals(name, "scaleX") ||
                        css_ident_equals(name, "scaleY");
  if (is_scale) {
    op.kind = CssTransformOpKind::Scale;
    const size_t allowed = css_ident_equals(name, "scale") ? 2 : 1;
    if (pieces.empty() || pieces.size() > allowed) return false;
    auto x = parse_css_number_text(pieces[0]);
    if (!x) return false;
    // With one argument y repeats x, so scale(2) gives a = 2 and b = 2. The single-axis names then
    // put 1 on the other axis: scaleY(3) gives a = 1 and b = 3.
    float y = *x;
    if (pieces.size() == 2) {
      auto yv = parse_css_number_text(pieces[1]);
      if (!yv) return false;
      y = *yv;
    }
    op.a = css_ident_equals(name, "scaleY") ? 1 : *x;
    op.b = css_ident_equals(name, "scaleX") ? 1 : y;
    return true;
  }
  if (css_ident_equals(name, "rotate") || css_ident_equals(name, "rotateZ")) {
    op.kind = CssTransformOpKind::Rotate;
    auto a = parse_css_angle_text(inner);
    if (!a) return false;
    op.a = *a;
    return true;
  }
  op.kind = CssTransformOpKind::Translate;
  const size_t allowed = css_ident_equals(name, "translate") ? 2 : 1;
  if (pieces.empty() || pieces.size() > allowed) return false;
  auto first = translate_component(pieces[0]);
  if (!first) return false;
  // A lone translate argument moves along x only, since y stays at 0px.
  CssLength second(0, CssLengthUnit::Px);
  if (pieces.size() == 2) {
    auto y = translate_component(pieces[1]);
    if (!y) return false;
    second = *y;
  }
  CssLength x = *first, y = second;
  // The single argument was read as x and has to change axis: translateY(50%) ends with a = 0, b =
  // 50 and b_percent set.
  if (css_ident_equals(name, "translateY")) {
    y = *first;
    x = CssLength(0, CssLengthUnit::Px);
  }
  op.a = x.value;
  op.a_percent = x.unit == CssLengthUnit::Percent;
  op.b = y.value;
  op.b_percent = y.unit == CssLengthUnit::Percent;
  return true;
}

// Amount of a colour function other than hue-rotate: empty is 1, a final "%"
// scales by 0.01; finite and not negative.
std::optional<float> filter_amount(std::string_view args) {
  if (args.empty()) return 1.0f;
  float scale = 1;
  if (args.back() == '%') {
    args.remove_suffix(1);
    scale = 0.01f;
  }
  if (!is_css_number_text(args)) return std::nullopt;
  auto n = parse_css_number_text(args);
  if (!n || !std::isfinite(*n) || *n < 0) return std::nullopt;
  return *n * scale;
}

// Returns radians. Only an empty argument or the exact text 0 may go without a unit, and the
// suffix comparison is case-sensitive. For 90deg the number part is 90 and the result 90 *
// 0.017453292, about 1.5708.
std::optional<float> hue_angle(std::string_view args) {
  if (args.empty() || args == "0") return 0.0f;
  struct Unit {
    std::string_view suffix;
    float factor;
  };
  static constexpr Unit kUnits[] = {{"deg", 0.017453292f}, {"rad", 1.0f}, {"turn", 6.2831855f}};
  for (const Unit& u : kUnits) {
    if (args.size() <= u.suffix.size() || args.substr(args.size() - u.suffix.size()) != u.suffix) continue;
    const std::string_view number = args.substr(0, args.size() - u.suffix.size());
    if (!is_css_number_text(number)) return std::nullopt;
    auto n = parse_css_number_text(number);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n * u.factor;
  }
  return std::nullopt;
}

// m[i][j] = (i == j ? w : 0) + c[j] (1 - w) over the R, G, B block.
ColorMatrix luminance_mix(float w, const float (&c)[3]) {
  // Cells outside the R, G, B block keep the ColorMatrix defaults. When the weights c add up to 1,
  // each row sums to w + (1 - w) = 1, so greys are unchanged for any w. A w of 1 gives the
  // identity block, and 0 makes all three rows equal to c.
  ColorMatrix cm;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) at(cm, i, j) = (i == j ? w : 0.0f) + c[j] * (1 - w);
  }
  return cm;
}

bool is_color_function(std::string_view name) {
  static constexpr std::string_view kNames[] = {"brightness", "contrast", "opacity",  "invert",
                                                "grayscale",  "saturate", "sepia",    "hue-rotate"};
  for (std::string_view n : kNames) {
    if (css_ident_equals(name, n)) return true;
  }
  return false;
}

// Collects one filter value until all of it is accepted. The first drop shadow is the split point:
// colour matrices read earlier go to before, later ones to after. A blur does not move the split.
struct FilterState {
  std::vector<ColorMatrix> before;
  std::vector<CssEffectLayer> layers;
  std::vector<ColorMatrix> after;
  bool drop_shadow_seen = false;
};

// Ok goes on to the next word. Silent and Noted both refuse the whole value, and Noted also
// reports it.
enum class Step { Ok, Silent, Noted };

// Lengths fill offset x, offset y and radius in that order, with one optional colour before or
// after all of them. So "red 1px 2px" and "1px 2px red" pass, while "1px red 2px" is refused.
Step read_drop_shadow(std::string_view args, FilterState& st) {
  CssEffectLayer layer;
  layer.kind = CssEffectKind::DropShadow;
  int lengths = 0;
  bool colour_after_length = false;
  for (std::string_view w : split_css_whitespace(args)) {
    // The two offsets may be negative, the radius may not. A negative third length gives no value
    // here and is then tried as a colour.
    if (auto len = parse_effect_length(w, lengths < 2)) {
      if (lengths == 3 || colour_after_length) return Step::Noted;
      (lengths == 0 ? layer.offset_x : lengths == 1 ? layer.offset_y : layer.radius) = std::move(*len);
      ++lengths;
      continue;
    }
    if (layer.has_color) return Step::Noted;
    auto c = parse_css_color_text(w);
    if (!c) return Step::Noted;
    layer.color = *c;
    layer.has_color = true;
    // A colour that comes first leaves this false, so lengths may still follow it.
    colour_after_length = lengths > 0;
  }
  // Both offsets are required. A non-empty after list means a colour function already followed a
  // shadow, and the three lists cannot express a second split such as drop-shadow, brightness,
  // drop-shadow.
  if (lengths < 2 || !st.after.empty()) return Step::Noted;
  if (st.layers.size() >= kMaxEffectLayers) return Step::Noted;
  st.layers.push_back(std::move(layer));
  st.drop_shadow_seen = true;
  return Step::Ok;
}

Step read_filter_word(std::string_view word, FilterState& st) {
  const size_t open = word.find('(');
  if (open == std::string_view::npos || word.back() != ')') return Step::Silent;
  const std::string_view name = word.substr(0, open);
  // The check above ensures that a closing parenthesis follows open, so this length cannot wrap
  // below zero. For blur(4px), open is 4 and the size 9, which leaves the 3 characters 4px.
  const std::string_view args = css_trim(word.substr(open + 1, word.size() - open - 2));
  if (is_color_function(name)) {
    auto cm = css_filter_color_matrix(name, args);
    // A bad amount in a known colour function is refused without a report, unlike a bad blur
    // radius or an unknown function name.
    if (!cm) return Step::Silent;
    (st.drop_shadow_seen ? st.after : st.before).push_back(*cm);
    return Step::Ok;
  }
  if (css_ident_equals(name, "blur")) {
    CssEffectLayer layer;
    layer.kind = CssEffectKind::Blur;
    // An empty blur() is accepted and keeps the radius a new CssEffectLayer starts with.
    if (!args.empty()) {
      auto r = parse_effect_length(args, false);
      if (!r) return Step::Noted;
      layer.radius = std::move(*r);
    }
    if (st.layers.size() >= kMaxEffectLayers) return Step::Noted;
    st.layers.push_back(std::move(layer));
    return Step::Ok;
  }
  if (css_ident_equals(name, "drop-shadow")) return read_drop_shadow(args, st);
  return Step::Noted;
}

}  // namespace

// Axis 2 is y and any other number is x. Writing one form zeroes the other, so a pixel origin does
// not keep a fraction left from before.
void CssTransformOrigin::set_axis(const CssOriginComponent& component, int axis) {
  float& fraction = axis == 2 ? y_fraction : x_fraction;
  float& px = axis == 2 ? y_px : x_px;
  if (component.is_px) {
    px = component.value;
    fraction = 0;
  } else {
    fraction = component.value;
    px = 0;
  }
}

std::optional<CssTransform> parse_css_transform(std::string_view text) {
  static constexpr std::string_view kNames[] = {"scale",      "scaleX",     "scaleY", "translate",
                                                "translateX", "translateY", "rotate", "rotateZ"};
  text = css_trim(text);
  CssTransform t;
  if (css_ident_equals(text, "none")) return t;
  // Each pass takes one function off the front and continues with the rest. Text that matches no
  // name refuses the whole transform, including the functions already read.
  while (true) {
    while (!text.empty() && css_is_space(text.front())) text.remove_prefix(1);
    if (text.empty()) break;
    bool matched = false;
    for (std::string_view name : kNames) {
      auto m = match_css_function(text, name);
      if (!m) continue;
      CssTransformOp op;
      if (!read_op(name, m->inner, op)) return std::nullopt;
      t.ops.push_back(op);
      text = m->rest;
      matched = true;
      break;
    }
    if (!matched) return std::nullopt;
  }
  // Folds the list into summary fields: scales multiply, while rotations and translations add,
  // with pixels and percentages summed apart. "translate(10px, 50%) translateX(5px)" adds 15 to
  // translate_x and 50 to translate_y_percent.
  for (const CssTransformOp& op : t.ops) {
    switch (op.kind) {
      case CssTransformOpKind::Scale:
        t.scale_x *= op.a;
        t.scale_y *= op.b;
        break;
      case CssTransformOpKind::Translate:
        (op.a_percent ? t.translate_x_percent : t.translate_x) += op.a;
        (op.b_percent ? t.translate_y_percent : t.translate_y) += op.b;
        break;
      case CssTransformOpKind::Rotate:
        t.rotation += op.a;
        break;
    }
  }
  return t;
}

// Keywords and percentages both become fractions, so "right" gives 1 and "25%" gives 0.25. Pixels
// keep their value and set is_px. The axis hint lets the caller accept two words in either order.
std::optional<CssOriginComponent> parse_origin_component(std::string_view word) {
  struct Keyword {
    std::string_view name;
    float value;
    CssAxisHint axis;
  };
  static constexpr Keyword kKeywords[] = {{"left", 0, CssAxisHint::Horizontal},
                                          {"right", 1, CssAxisHint::Horizontal},
                                          {"top", 0, CssAxisHint::Vertical},
                                          {"bottom", 1, CssAxisHint::Vertical},
                                          {"center", 0.5f, CssAxisHint::Either}};
  for (const Keyword& k : kKeywords) {
    if (css_ident_equals(word, k.name)) return CssOriginComponent{k.value, k.axis, false};
  }
  auto len = parse_css_length_text(word);
  if (!len || !len->is_plain()) return std::nullopt;
  if (len->unit == CssLengthUnit::Percent) return CssOriginComponent{len->value * 0.01f, CssAxisHint::Either, false};
  if (len->unit == CssLengthUnit::Px) return CssOriginComponent{len->value, CssAxisHint::Either, true};
  return std::nullopt;
}

std::optional<CssTransformOrigin> parse_css_transform_origin(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && css_is_space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !css_is_space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  if (words.empty() || words.size() > 2) return std::nullopt;
  CssTransformOrigin origin;
  auto a = parse_origin_component(words[0]);
  if (!a) return std::nullopt;
  if (words.size() == 1) {
    // A single word sets one axis, and the other keeps its CssTransformOrigin default. Only "top"
    // and "bottom" go to y.
    origin.set_axis(*a, a->axis == CssAxisHint::Vertical ? 2 : 1);
    return origin;
  }
  auto b = parse_origin_component(words[1]);
  if (!b) return std::nullopt;
  // Two words naming the same axis, such as "left right", contradict each other. "center" and
  // lengths carry no axis and cannot clash.
  if (a->axis != CssAxisHint::Either && a->axis == b->axis) return std::nullopt;
  // One word that names its axis is enough to settle both. In "50% left" the second word is
  // horizontal, so 50% goes to y and left to x.
  const bool swap = a->axis == CssAxisHint::Vertical || b->axis == CssAxisHint::Horizontal;
  origin.set_axis(*a, swap ? 2 : 1);
  origin.set_axis(*b, swap ? 1 : 2);
  return origin;
}

std::optional<CssLength> parse_effect_length(std::string_view word, bool allow_negative) {
  auto len = parse_css_length_text(word);
  if (!len) return std::nullopt;
  // An expression has no single unit or sign to test yet, so the checks below apply to plain
  // lengths only.
  if (!len->is_plain()) return len;
  if (len->unit == CssLengthUnit::Percent || len->unit == CssLengthUnit::Auto) return std::nullopt;
  if (len->value < 0 && !allow_negative) return std::nullopt;
  return len;
}

std::optional<ColorMatrix> css_filter_color_matrix(std::string_view name, std::string_view args) {
  args = css_trim(args);
  // Handled before the amounts because its argument is an angle. At angle 0, c is 1 and s is 0,
  // and the rows below reduce to the identity.
  if (css_ident_equals(name, "hue-rotate")) {
    auto t = hue_angle(args);
    if (!t) return std::nullopt;
    const float c = std::cos(*t), s = std::sin(*t);
    ColorMatrix cm;
    const float rows[3][3] = {
        {0.213f + 0.787f * c - 0.213f * s, 0.715f - 0.715f * c - 0.715f * s, 0.072f - 0.072f * c + 0.928f * s},
        {0.213f - 0.213f * c + 0.143f * s, 0.715f + 0.285f * c + 0.140f * s, 0.072f - 0.072f * c - 0.283f * s},
        {0.213f - 0.213f * c - 0.787f * s, 0.715f - 0.715f * c + 0.715f * s, 0.072f + 0.928f * c + 0.072f * s}};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) at(cm, i, j) = rows[i][j];
    }
    return cm;
  }
  auto amount = filter_amount(args);
  if (!amount) return std::nullopt;
  const float a = *amount;
  ColorMatrix cm;
  if (css_ident_equals(name, "brightness")) {
    for (int i = 0; i < 3; ++i) at(cm, i, i) = a;
  } else if (css_ident_equals(name, "contrast")) {
    for (int i = 0; i < 3; ++i) {
      at(cm, i, i) = a;
      // The offset keeps mid-grey fixed: contrast(2) gives 2 * 0.5 - 0.5 = 0.5.
      offset(cm, i) = (1 - a) * 0.5f;
    }
  } else if (css_ident_equals(name, "opacity")) {
    at(cm, 3, 3) = std::min(a, 1.0f);
  } else if (css_ident_equals(name, "invert")) {
    // At w = 1 each channel becomes 1 - x. At w = 0.5 the scale is 0 and the offset 0.5, so every
    // colour turns mid-grey.
    const float w = std::min(a, 1.0f);
    for (int i = 0; i < 3; ++i) {
      at(cm, i, i) = 1 - 2 * w;
      offset(cm, i) = w;
    }
  } else if (css_ident_equals(name, "grayscale")) {
    static constexpr float kLuma[3] = {0.2126f, 0.7152f, 0.0722f};
    // The weight runs opposite to the amount: grayscale(1) passes w = 0 and removes all colour.
    // Amounts above 1 are clamped to keep w from going negative.
    cm = luminance_mix(1 - std::min(a, 1.0f), kLuma);
  } else if (css_ident_equals(name, "saturate")) {
    static constexpr float kLuma[3] = {0.213f, 0.715f, 0.072f};
    // Not clamped, since amounts above 1 strengthen colour: saturate(2) gives the red row 1.787,
    // -0.715, -0.072.
    cm = luminance_mix(a, kLuma);
  } else if (css_ident_equals(name, "sepia")) {
    static constexpr float kSepia[3][3] = {
        {0.393f, 0.769f, 0.189f}, {0.349f, 0.686f, 0.168f}, {0.272f, 0.534f, 0.131f}};
    // Blends linearly from the identity at 0 to the full sepia table at 1.
    const float s = std::min(a, 1.0f);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) at(cm, i, j) = (1 - s) * (i == j ? 1.0f : 0.0f) + s * kSepia[i][j];
    }
  } else {
    // is_color_function keeps its own list of names. A name added there but not here ends in a
    // silent refusal.
    return std::nullopt;
  }
  return cm;
}

void note_filter_value(std::string_view value) { note_value_issue("filter: " + std::string(css_trim(value))); }
void note_bloom_value(std::string_view value) {
  note_value_issue("-tavric-bloom: " + std::string(css_trim(value)));
}

void store_filter_lists(UIStyle& style, std::vector<ColorMatrix> before, std::vector<CssEffectLayer> layers,
                        std::vector<ColorMatrix> after) {
  style.filter_matrices_pre = std::move(before);
  style.filter_layers = std::move(layers);
  style.filter_matrices_post = std::move(after);
}

// The first refused word ends the reading, and because st is local the style keeps its earlier
// filter.
void apply_css_filter(UIStyle& style, std::string_view value) {
  const std::string_view v = css_trim(value);
  if (css_ident_equals(v, "none")) {
    // "none" is a real value: it overwrites an earlier filter with three empty lists, whereas a
    // refusal leaves that filter in place.
    store_filter_lists(style, {}, {}, {});
    return;
  }
  FilterState st;
  for (std::string_view word : split_css_whitespace(v)) {
    const Step step = read_filter_word(word, st);
    if (step == Step::Noted) note_filter_value(v);
    if (step != Step::Ok) return;
  }
  if (st.before.empty() && st.layers.empty() && st.after.empty()) return;
  store_filter_lists(style, std::move(st.before), std::move(st.layers), std::move(st.after));
}

void apply_css_backdrop_filter(UIStyle& style, std::string_view value) {
  const std::string_view v = css_trim(value);
  if (css_ident_equals(v, "none")) {
    style.backdrop_blur = CssLength(0, CssLengthUnit::Px);
    return;
  }
  // The size test comes first so that back() has a character to read and size - 6 cannot wrap. For
  // blur(8px) the size is 9 and the 3 characters from index 5 are read.
  if (v.size() < 6 || !starts_with_ci(v, "blur(") || v.back() != ')') return;
  if (auto len = parse_css_length_text(css_trim(v.substr(5, v.size() - 6)))) style.backdrop_blur = std::move(*len);
}

// Each comma piece is a radius with an optional amount, such as "8px 0.5". One bad piece refuses
// and reports the whole value, leaving the existing layers.
void apply_css_bloom(UIStyle& style, std::string_view value) {
  const std::string_view v = css_trim(value);
  if (css_ident_equals(v, "none")) {
    style.bloom_layers = std::vector<CssEffectLayer>();
    return;
  }
  std::vector<CssEffectLayer> layers;
  for (std::string_view piece : split_css_commas(v)) {
    const auto words = split_css_whitespace(css_trim(piece));
    // The layer count is tested before the piece is read, so a fifth piece is refused whatever it
    // holds.
    if (words.empty() || words.size() > 2 || layers.size() >= kMaxBloomLayers) return note_bloom_value(v);
    auto radius = parse_css_length_text(words[0]);
    if (!radius) return note_bloom_value(v);
    if (radius->is_plain() &&
        (radius->unit == CssLengthUnit::Percent || radius->unit == CssLengthUnit::Auto || radius->value < 0)) {
      return note_bloom_value(v);
    }
    CssEffectLayer layer;
    layer.kind = CssEffectKind::Bloom;
    layer.radius = std::move(*radius);
    if (words.size() == 2) {
      auto amount = is_css_number_text(words[1]) ? parse_css_number_text(words[1]) : std::nullopt;
      if (!amount || !std::isfinite(*amount) || *amount < 0) return note_bloom_value(v);
      // Without a second word the layer keeps its default amount.
      layer.amount = *amount;
    }
    layers.push_back(std::move(layer));
  }
  if (layers.empty()) return note_bloom_value(v);
  style.bloom_layers = std::move(layers);
}

}  // namespace game

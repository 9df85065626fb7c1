// The visual groups that mostly write fields directly: text and typography,
// borders, radii, shadows, backdrop blur and opacity, line height, tracking
// and decoration, transitions, and rings and outlines.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_resolvers.h"
#include "ui/css/utilities/utility_visual.h"

namespace game {
namespace {

// Turns one utility class name into a UIStyle that holds just the fields the class sets. Each
// public expander strips a prefix from the class and hands the rest to a helper or tries its
// possible meanings in a fixed order: bracketed values, fixed name tables, theme tables, plain
// numbers, colours. The first meaning that fits wins, so that order decides what an ambiguous name
// means. A value that fits nothing leaves its field unset, which is how failure reaches the
// caller. Calls share no changing state; the lookup tables are constant, and two of them are built
// on first use.
template <typename Row, size_t N>
const Row* find_named(const Row (&rows)[N], std::string_view name) {
  for (const Row& r : rows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

struct NamedNumber {
  std::string_view name;
  float value;
};
struct NamedCode {
  std::string_view name;
  uint8_t code;
};
struct NamedText {
  std::string_view name;
  std::string_view text;
};

// The codes are not in the order of the rows: right is 1 and center is 2.
constexpr NamedCode kTextAligns[] = {{"left", 0}, {"center", 2}, {"right", 1}, {"justify", 3}};
constexpr NamedCode kTextTransforms[] = {{"uppercase", 1}, {"lowercase", 2}, {"capitalize", 3}, {"normal-case", 0}};
// Multiples of the font size, stored in line_height_factor; a numeric "leading-6" goes to
// line_height as pixels instead.
constexpr NamedNumber kLeading[] = {{"none", 1},    {"tight", 1.25f},   {"snug", 1.375f},
                                    {"normal", 1.5f}, {"relaxed", 1.625f}, {"loose", 2}};
// Em values, so the spacing scales with the font size.
constexpr NamedNumber kTracking[] = {{"tighter", -0.05f}, {"tight", -0.025f}, {"normal", 0},
                                     {"wide", 0.025f},    {"wider", 0.05f},   {"widest", 0.1f}};
constexpr NamedCode kDecorationLines[] = {{"underline", 1}, {"line-through", 2}, {"overline", 3}, {"no-underline", 0}};
// Keyed by the whole class name, because the lookup uses the class before any prefix is stripped.
constexpr NamedNumber kBackdropBlurs[] = {{"backdrop-blur-none", 0}, {"backdrop-blur-sm", 4},
                                          {"backdrop-blur", 8},      {"backdrop-blur-md", 12},
                                          {"backdrop-blur-lg", 16},  {"backdrop-blur-xl", 24},
                                          {"backdrop-blur-2xl", 40}, {"backdrop-blur-3xl", 64}};
// Values are CSS text, parsed on each use by the same declaration parser that reads a written
// box-shadow; a comma separates layers, so "shadow-md" has two.
constexpr NamedText kBoxShadows[] = {
    {"shadow-sm", "0 1px 2px 0 rgba(0,0,0,0.05)"},
    {"shadow", "0 1px 3px 0 rgba(0,0,0,0.1), 0 1px 2px -1px rgba(0,0,0,0.1)"},
    {"shadow-md", "0 4px 6px -1px rgba(0,0,0,0.1), 0 2px 4px -2px rgba(0,0,0,0.1)"},
    {"shadow-lg", "0 10px 15px -3px rgba(0,0,0,0.1), 0 4px 6px -4px rgba(0,0,0,0.1)"},
    {"shadow-xl", "0 20px 25px -5px rgba(0,0,0,0.1), 0 8px 10px -6px rgba(0,0,0,0.1)"},
    {"shadow-2xl", "0 25px 50px -12px rgba(0,0,0,0.25)"},
    {"shadow-inner", "inset 0 2px 4px 0 rgba(0,0,0,0.05)"},
    {"shadow-none", "none"},
};

// Transition property ids: 0 all, 1 opacity, 20 transform, 21 background-color,
// 22 color, 23 border-color.
struct NamedTransitions {
  std::string_view name;
  std::vector<uint8_t> ids;
};
// Rows hold vectors, so the table cannot be constexpr like the others; it is built once, on the
// first call.
const std::vector<NamedTransitions>& transition_classes() {
  static const std::vector<NamedTransitions> rows = {
      {"transition", {22, 21, 23, 1, 20}}, {"transition-all", {0}},       {"transition-colors", {22, 21, 23}},
      {"transition-opacity", {1}},         {"transition-transform", {20}}, {"transition-none", {}}};
  return rows;
}

// Side codes: 0 left, 1 top, 2 right, 3 bottom.
struct BorderSide {
  std::string name;
  std::vector<uint8_t> sides;
};
const std::vector<BorderSide>& border_sides() {
  static const std::vector<BorderSide> table = {{"t", {1}}, {"r", {2}}, {"b", {3}},
                                                {"l", {0}}, {"x", {0, 2}}, {"y", {1, 3}}};
  return table;
}

// Corner codes: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
struct RadiusCorners {
  std::string_view prefix;
  std::array<int8_t, 2> corners;  // -1: none
};
// Each prefix includes its dash, so "tl-md" cannot match "t-", and a plain size such as "lg" is
// not taken for the left side. Row order therefore does not matter.
constexpr RadiusCorners kCorners[] = {{"tl-", {0, -1}}, {"tr-", {1, -1}}, {"br-", {2, -1}}, {"bl-", {3, -1}},
                                      {"t-", {0, 1}},   {"r-", {1, 2}},   {"b-", {2, 3}},   {"l-", {0, 3}}};

CssLength px(float v) { return CssLength(v, CssLengthUnit::Px); }

// An empty result means the key is absent, which lets callers go on to the next meaning of the
// suffix.
std::optional<float> theme_number(const ThemeTable<float>& table, std::string_view key) {
  if (auto it = table.find(key); it != table.end()) return it->second;
  return std::nullopt;
}

// An arbitrary length: the bracketed text with "_" as a space.
std::optional<CssLength> arbitrary_length(std::string_view suffix) {
  if (auto inner = utility_arbitrary_value(suffix)) return parse_css_length_text(*inner);
  return std::nullopt;
}

// The size test keeps a lone "[" from counting as both brackets, and guards front() and back()
// against an empty suffix. Callers use this to commit to the bracket reading: a bracketed value
// that fails to parse is not then tried as a theme key.
bool is_arbitrary(std::string_view suffix) {
  return suffix.size() >= 2 && suffix.front() == '[' && suffix.back() == ']';
}

void hide_overflow(UIStyle& s) {
  s.overflow_x = CssOverflow::Hidden;
  s.overflow_y = CssOverflow::Hidden;
}

// A positive decimal count; anything else, past 32 bits included, is refused.
std::optional<int32_t> read_line_clamp(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests before multiplying, so v never overflows. With v at 214748364, the digit 7 passes and
    // gives 2147483647, while 8 lowers the limit to 214748363 and is refused.
    if (v > (INT32_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // No sign gets past the digit test, so this refuses zero, as in "0" or "00".
  if (v <= 0) return std::nullopt;
  return v;
}

// Reads what follows "text-", which may be a size, an alignment, an overflow mode or a colour.
UIStyle expand_text_prefix(std::string_view suffix, const TailwindTheme& theme) {
  UIStyle s;
  if (auto inner = utility_arbitrary_value(suffix)) {
    // Colour is tried before length, so "[#fff]" sets the colour and "[14px]" falls through to the
    // font size.
    if (auto c = parse_css_color_text(*inner)) {
      s.color = c;
    } else if (auto len = parse_css_length_text(*inner)) {
      s.font_size = std::move(len);
    }
    return s;
  }
  // Theme sizes come first, so a size key hides an alignment or a colour of the same name.
  if (auto size = theme_number(theme.fontSizes, suffix)) {
    s.font_size = px(*size);
    // The line height is optional per size; without an entry, line_height stays unset.
    if (auto lh = theme_number(theme.fontSizeLineHeights, suffix)) s.line_height = px(*lh);
    return s;
  }
  if (const NamedCode* a = find_named(kTextAligns, suffix)) {
    s.text_align = a->code;
  } else if (suffix == "ellipsis") {
    s.text_overflow_ellipsis = true;
  } else if (suffix == "clip") {
    s.text_overflow_ellipsis = false;
  } else if (auto c = resolve_utility_color(suffix, theme)) {
    s.color = c;
  }
  return s;
}

// Drops the -1 filler, so {0, -1} becomes {0}; the cast to unsigned relies on that filter.
std::vector<uint8_t> corner_list(const RadiusCorners& row) {
  std::vector<uint8_t> out;
  for (int8_t c : row.corners) {
    if (c >= 0) out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

// Sets one radius on the listed corners. When the suffix resolves to nothing it returns false and
// leaves s untouched.
bool apply_corner_radius(UIStyle& s, const std::vector<uint8_t>& corners, std::string_view suffix,
                         const TailwindTheme& theme) {
  std::optional<CssLength> radius;
  if (is_arbitrary(suffix)) {
    radius = arbitrary_length(suffix);
  } else if (auto r = theme_number(theme.borderRadius, suffix)) {
    radius = px(*r);
  }
  if (!radius) return false;
  // Indexed by corner code, so the order must stay top-left, top-right, bottom-right, bottom-left.
  UiLen UIStyle::*const fields[] = {&UIStyle::border_top_left_radius, &UIStyle::border_top_right_radius,
                                    &UIStyle::border_bottom_right_radius, &UIStyle::border_bottom_left_radius};
  for (uint8_t c : corners) s.*fields[c] = radius;
  return true;
}

// Tries a side first, then a bracketed value, a number and a colour for the whole border.
UIStyle expand_border_prefix(std::string_view suffix, const TailwindTheme& theme) {
  UIStyle s;
  // Indexed by side code, so the order must stay left, top, right, bottom.
  UiLen UIStyle::*const widths[] = {&UIStyle::border_left_width, &UIStyle::border_top_width,
                                    &UIStyle::border_right_width, &UIStyle::border_bottom_width};
  for (const BorderSide& side : border_sides()) {
    std::optional<CssLength> width;
    if (suffix == side.name) {
      width = px(1);
    } else if (view_starts_with(suffix, side.name) && suffix.size() > side.name.size() &&
               suffix[side.name.size()] == '-') {
      const std::string_view value = suffix.substr(side.name.size() + 1);
      if (is_arbitrary(value)) {
        width = arbitrary_length(value);
      } else if (auto n = read_utility_number(value)) {
        width = px(*n);
      }
      if (!width) return s;  // there are no side colours
    } else {
      continue;
    }
    // For "x-2" the width is 2px and the codes are 0 and 2, so the left and right widths are set.
    for (uint8_t code : side.sides) s.*widths[code] = width;
    return s;
  }
  if (auto inner = utility_arbitrary_value(suffix)) {
    // As with text, colour goes first and a length is the fallback, here for the border width.
    if (auto c = parse_css_color_text(*inner)) {
      s.border_color = c;
    } else if (auto len = parse_css_length_text(*inner)) {
      s.border_width = std::move(len);
    }
    return s;
  }
  if (auto n = read_utility_number(suffix)) {
    s.border_width = px(*n);
  } else if (auto c = resolve_utility_color(suffix, theme)) {
    s.border_color = c;
  }
  return s;
}

UIStyle expand_rounded_prefix(std::string_view suffix, const TailwindTheme& theme) {
  UIStyle s;
  if (is_arbitrary(suffix)) {
    s.border_radius = arbitrary_length(suffix);
    return s;
  }
  for (const RadiusCorners& row : kCorners) {
    // A fresh copy for each row, because consume_prefix shortens the view it is given.
    std::string_view rest = suffix;
    if (consume_prefix(rest, row.prefix)) {
      // A matching corner prefix settles the class even when the radius is unknown; the record
      // then stays empty and the whole suffix is not tried as a theme key.
      apply_corner_radius(s, corner_list(row), rest, theme);
      return s;
    }
  }
  if (auto r = theme_number(theme.borderRadius, suffix)) s.border_radius = px(*r);
  return s;
}

// Named shadows are looked up before colours, so "shadow-md" is never tried as a colour.
UIStyle expand_shadow(std::string_view cls, const TailwindTheme& theme) {
  UIStyle s;
  if (const NamedText* row = find_named(kBoxShadows, cls)) {
    UIStyle scratch = parse_css_declarations("box-shadow:" + std::string(row->text));
    if (scratch.box_shadows) {
      // Marks the preset layers as open to tinting. A class such as "shadow-red-500" writes
      // box_shadow_color alone, and nothing here combines the two.
      for (CssBoxShadow& shadow : *scratch.box_shadows) shadow.tintable = true;
      s.box_shadows = std::move(scratch.box_shadows);
    }
    return s;
  }
  std::string_view rest = cls;
  if (consume_prefix(rest, "shadow-")) {
    if (auto c = resolve_utility_color(rest, theme)) s.box_shadow_color = c;
  }
  return s;
}

// Gives each id the same duration, delay and curve; the curve equals that of "ease-in-out". An
// empty id list still assigns an empty transition list, which is how "transition-none" is
// expressed.
void set_utility_transitions(UIStyle& s, const std::vector<uint8_t>& ids) {
  std::vector<CssTransition> list;
  for (uint8_t id : ids) {
    CssTransition t;
    t.property = id;
    t.duration = 0.15f;
    t.delay = 0;
    t.timing = CssTimingFunction{CssTimingKind::CubicBezier, 0.4f, 0, 0.2f, 1};
    list.push_back(t);
  }
  s.transitions = std::move(list);
}

// Text decoration with nothing set but what the caller adds.
UIStyle with_decoration(const CssTextDecoration& d) {
  UIStyle s;
  s.text_decoration = d;
  return s;
}

}  // namespace

UIStyle expand_text_utility(std::string_view cls, bool, const TailwindTheme& theme) {
  UIStyle s;
  std::string_view suffix = cls;
  // Must return from here: the helper covers all "text-" classes, and the later branches compare
  // the whole class or strip other prefixes.
  if (consume_prefix(suffix, "text-")) return expand_text_prefix(suffix, theme);
  if (const NamedCode* t = find_named(kTextTransforms, cls)) {
    s.text_transform = t->code;
  } else if (cls == "truncate") {
    hide_overflow(s);
    s.no_wrap = true;
    s.text_overflow_ellipsis = true;
  } else if (consume_prefix(suffix, "whitespace-")) {
    // The declaration parser decides which values are valid, so no keyword list is kept here; the
    // same goes for "align-".
    return parse_css_declarations("white-space:" + std::string(suffix));
  } else if (consume_prefix(suffix, "align-")) {
    return parse_css_declarations("vertical-align:" + std::string(suffix));
  } else if (consume_prefix(suffix, "line-clamp-")) {
    if (suffix == "none") {
      // Writes an explicit 0, which read_line_clamp would refuse, and leaves both overflow fields
      // unset.
      s.line_clamp = 0;
    } else if (auto n = read_line_clamp(suffix)) {
      s.line_clamp = *n;
      // Overflow is hidden only once the count is valid, so a malformed clamp changes nothing.
      hide_overflow(s);
    }
  } else if (consume_prefix(suffix, "font-")) {
    // Weights are tried before families, so a key present in both theme tables sets the weight.
    if (auto w = theme.fontWeights.find(suffix); w != theme.fontWeights.end()) {
      s.font_weight = w->second;
    } else if (auto f = theme.fontFamily.find(suffix); f != theme.fontFamily.end()) {
      s.font_family = f->second;
    }
  }
  return s;
}

UIStyle expand_border_utility(std::string_view cls, bool, const TailwindTheme& theme) {
  UIStyle s;
  std::string_view suffix = cls;
  if (cls == "border") {
    s.border_width = px(1);
  } else if (consume_prefix(suffix, "border-")) {
    return expand_border_prefix(suffix, theme);
  } else if (cls == "rounded") {
    // The bare class takes its radius from the theme's "DEFAULT" key; without that key nothing is
    // set.
    if (auto r = theme_number(theme.borderRadius, "DEFAULT")) s.border_radius = px(*r);
  } else if (consume_prefix(suffix, "rounded-")) {
    return expand_rounded_prefix(suffix, theme);
  } else if (cls == "shadow" || view_starts_with(cls, "shadow-")) {
    return expand_shadow(cls, theme);
  } else if (const NamedNumber* b = find_named(kBackdropBlurs, cls)) {
    s.backdrop_blur = px(b->value);
  } else if (consume_prefix(suffix, "opacity-")) {
    size_t used = 0;
    // An empty suffix skips the parser and leaves used at 0, so "opacity-" sets nothing rather
    // than zero. "opacity-50" gives 0.5.
    const float n = suffix.empty() ? 0 : css_strtof(suffix, &used);
    // An infinity or NaN would poison every blend it reaches.
    if (used > 0 && std::isfinite(n)) s.opacity = n / 100.0f;
  }
  return s;
}

UIStyle expand_line_utility(std::string_view cls, bool, const TailwindTheme& theme) {
  UIStyle s;
  std::string_view suffix = cls;
  if (consume_prefix(suffix, "leading-")) {
    if (is_arbitrary(suffix)) {
      s.line_height = arbitrary_length(suffix);
    } else if (const NamedNumber* k = find_named(kLeading, suffix)) {
      // Named steps go before numbers and fill a different field from the one numbers fill.
      s.line_height_factor = k->value;
    } else if (auto n = read_utility_number(suffix)) {
      // One step is 4 pixels, so "leading-6" gives 24px.
      s.line_height = px(*n * 4);
    }
  } else if (consume_prefix(suffix, "tracking-")) {
    if (is_arbitrary(suffix)) {
      s.letter_spacing = arbitrary_length(suffix);
    } else if (const NamedNumber* k = find_named(kTracking, suffix)) {
      s.letter_spacing = CssLength(k->value, CssLengthUnit::Em);
    }
  } else if (const NamedCode* d = find_named(kDecorationLines, cls)) {
    CssTextDecoration deco;
    deco.line = d->code;
    // "no-underline" also returns a decoration, with line code 0, which differs from leaving
    // text_decoration unset.
    return with_decoration(deco);
  } else if (consume_prefix(suffix, "decoration-")) {
    // Filled in first and attached to the record only when the value resolves; the failing
    // branches return s with no decoration at all.
    CssTextDecoration deco;
    if (auto inner = utility_arbitrary_value(suffix)) {
      if (auto c = parse_css_color_text(*inner)) {
        deco.color = c;
      } else if (auto len = parse_css_length_text(*inner)) {
        deco.thickness = std::move(*len);
      } else {
        return s;
      }
    } else if (auto n = read_utility_number(suffix)) {
      deco.thickness = px(*n);
    } else if (suffix == "auto" || suffix == "from-font") {
      // a decoration with no line, colour or thickness
    } else if (auto c = resolve_utility_color(suffix, theme)) {
      deco.color = c;
    } else {
      return s;
    }
    return with_decoration(deco);
  } else if (cls == "break-words" || cls == "break-all") {
    // Both names set the same flag, so the record does not tell them apart.
    s.break_words = true;
  } else if (cls == "break-normal") {
    s.break_words = false;
  }
  return s;
}

UIStyle expand_transition_utility(std::string_view cls, bool, const TailwindTheme&) {
  UIStyle s;
  std::string_view suffix = cls;
  // Whole names are compared first; the prefixes below cover the classes that adjust a single
  // aspect.
  for (const NamedTransitions& row : transition_classes()) {
    if (row.name == cls) {
      set_utility_transitions(s, row.ids);
      return s;
    }
  }
  if (consume_prefix(suffix, "duration-")) {
    s.transition_duration = parse_utility_time(suffix);
  } else if (consume_prefix(suffix, "delay-")) {
    s.transition_delay = parse_utility_time(suffix);
  } else if (consume_prefix(suffix, "ease-")) {
    // Serves as a carrier for the curve: only its timing is filled in here, and the other members
    // keep their defaults.
    CssTransition t;
    if (suffix == "linear") {
      t.timing = CssTimingFunction{CssTimingKind::Linear, 0, 0, 1, 1};
    } else if (suffix == "in") {
      t.timing = CssTimingFunction{CssTimingKind::CubicBezier, 0.4f, 0, 1, 1};
    } else if (suffix == "out") {
      t.timing = CssTimingFunction{CssTimingKind::CubicBezier, 0, 0, 0.2f, 1};
    } else if (suffix == "in-out") {
      t.timing = CssTimingFunction{CssTimingKind::CubicBezier, 0.4f, 0, 0.2f, 1};
    } else {
      // An unknown curve name leaves transition_timing unset instead of storing a default curve.
      return s;
    }
    s.transition_timing = t;
  }
  return s;
}

// Outlines and rings write the same two fields, outline_width and outline_color; the bare names
// differ only in width, 1 against 3.
UIStyle expand_ring_utility(std::string_view cls, bool, const TailwindTheme& theme) {
  UIStyle s;
  std::string_view rest = cls;
  if (cls == "outline") {
    s.outline_width = 1;
  } else if (consume_prefix(rest, "outline-")) {
    // Stops offset classes before the colour lookup; they set nothing.
    if (view_starts_with(rest, "offset-")) return s;
    if (auto n = read_utility_number(rest)) {
      // Stored as a plain number, unlike border widths, which are wrapped as pixel lengths.
      s.outline_width = *n;
    } else if (rest == "dashed" || rest == "dotted" || rest == "double" || rest == "solid") {
      // The four line styles share one result, a width of 1; the style itself is not recorded.
      s.outline_width = 1;
    } else if (auto c = resolve_utility_color(rest, theme)) {
      s.outline_color = c;
    }
  } else if (cls == "ring") {
    s.outline_width = 3;
  } else if (consume_prefix(rest, "ring-")) {
    if (rest == "inset") return s;
    if (auto n = read_utility_number(rest)) {
      s.outline_width = *n;
    } else if (auto c = resolve_utility_color(rest, theme)) {
      s.outline_color = c;
    }
  }
  return s;
}

}  // namespace game

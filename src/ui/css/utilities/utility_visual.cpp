// The visual groups that go through the value parsers: animations, filters,
// transform origin and transforms, gradients, backgrounds and object fitting,
// and the classes accepted without effect. Each group builds the declaration
// text its class stands for and parses it, or writes the fields directly;
// a value that does not resolve gives an empty record.
#include "ui/css/utilities/utility_visual.h"

#include <cmath>
#include <string>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/properties/css_effects.h"
#include "ui/css/values/css_values.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/utilities/utility_resolvers.h"

namespace game {
namespace {

// Whether the text is a whole declaration, a function or a bare value depends on the table and its
// reader.
struct NamedText {
  std::string_view name;
  std::string_view text;
};

// Whole class names with whole declarations. Apart from "none", the first word of each value names
// keyframes and must match their name exactly, or nothing moves.
constexpr NamedText kAnimations[] = {
    {"animate-none", "animation: none"},
    {"animate-spin", "animation: -tavric-tw-spin 1s linear infinite"},
    {"animate-ping", "animation: -tavric-tw-ping 1s cubic-bezier(0,0,.2,1) infinite"},
    {"animate-pulse", "animation: -tavric-tw-pulse 2s cubic-bezier(.4,0,.6,1) infinite"},
    {"animate-bounce", "animation: -tavric-tw-bounce 1s ease-in-out infinite"},
};

// Only the lengths; expand_blur wraps them in blur(). blur-none holds a real zero, so it can
// override an earlier blur in the merge, which an empty record could not.
constexpr NamedText kBlurs[] = {{"blur-none", "0"},    {"blur-sm", "4px"},   {"blur", "8px"},
                                {"blur-md", "12px"},   {"blur-lg", "16px"},  {"blur-xl", "24px"},
                                {"blur-2xl", "40px"},  {"blur-3xl", "64px"}};

// Complete filter functions, some with two shadows, so expand_drop_shadow keeps every parsed layer
// where expand_blur accepts just one.
constexpr NamedText kDropShadows[] = {
    {"drop-shadow-sm", "drop-shadow(0 1px 1px rgba(0,0,0,0.05))"},
    {"drop-shadow", "drop-shadow(0 1px 2px rgba(0,0,0,0.1)) drop-shadow(0 1px 1px rgba(0,0,0,0.06))"},
    {"drop-shadow-md", "drop-shadow(0 4px 3px rgba(0,0,0,0.07)) drop-shadow(0 2px 2px rgba(0,0,0,0.06))"},
    {"drop-shadow-lg", "drop-shadow(0 10px 8px rgba(0,0,0,0.04)) drop-shadow(0 4px 3px rgba(0,0,0,0.1))"},
    {"drop-shadow-xl", "drop-shadow(0 20px 13px rgba(0,0,0,0.03)) drop-shadow(0 8px 5px rgba(0,0,0,0.08))"},
    {"drop-shadow-2xl", "drop-shadow(0 25px 25px rgba(0,0,0,0.15))"},
};

// The filter functions in the order they are tried; the index is the slot.
constexpr std::string_view kFilterFunctions[] = {"brightness", "contrast", "grayscale", "hue-rotate",
                                                 "invert",     "saturate", "sepia"};
// The slot after the seven functions, set by the bare "filter" class. An eighth function in the
// list above would take the same index, so this must move with it and filter_slots must have room.
constexpr size_t kBareFilterSlot = 7;

struct NamedPosition {
  std::string_view name;
  float x, y;  // percent
};
// Names without their prefix, shared by bg- and object-. Corner names exist only with the side
// first: "left-top" is found, "top-left" is not.
constexpr NamedPosition kPositions[] = {{"center", 50, 50},     {"top", 50, 0},          {"bottom", 50, 100},
                                        {"left", 0, 50},        {"right", 100, 50},      {"left-top", 0, 0},
                                        {"left-bottom", 0, 100}, {"right-top", 100, 0}, {"right-bottom", 100, 100}};

struct NamedDirection {
  std::string_view name;
  float x, y;  // y grows downwards
};
constexpr NamedDirection kDirections[] = {{"r", 1, 0},   {"l", -1, 0},  {"t", 0, -1}, {"b", 0, 1},
                                          {"tr", 1, -1}, {"tl", -1, -1}, {"br", 1, 1}, {"bl", -1, 1}};

// A code is cast to CssRepeat or CssSizeKind, or stored directly in object_fit, so a change to
// those values means a change to the tables below.
struct NamedCode {
  std::string_view name;
  uint8_t code;
};
constexpr NamedCode kRepeats[] = {{"bg-repeat", 0},   {"bg-no-repeat", 1},    {"bg-repeat-x", 2},
                                  {"bg-repeat-y", 3}, {"bg-repeat-round", 4}, {"bg-repeat-space", 0}};
constexpr NamedCode kObjectFits[] = {{"object-contain", 1}, {"object-cover", 2},     {"object-fill", 0},
                                     {"object-none", 3},    {"object-scale-down", 4}};
constexpr NamedCode kBackgroundSizes[] = {{"bg-auto", 0}, {"bg-cover", 1}, {"bg-contain", 2}};

// Exact match by linear search; the result points into the table, and null means no such name.
template <typename Row, size_t N>
const Row* find_named(const Row (&rows)[N], std::string_view name) {
  for (const Row& r : rows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

std::string spaces_for_underscores(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

// The inner text of an arbitrary suffix with "_" read as a space, or none.
std::optional<std::string> arbitrary_text(std::string_view suffix) {
  if (auto raw = utility_arbitrary_raw(suffix)) return spaces_for_underscores(*raw);
  return std::nullopt;
}

UIStyle expand_blur(std::string_view cls) {
  std::string value;
  if (const NamedText* row = find_named(kBlurs, cls)) {
    value = row->text;
  } else {
    std::string_view suffix = cls;
    if (!consume_prefix(suffix, "blur-")) return {};
    auto inner = arbitrary_text(suffix);
    if (!inner) return {};
    value = *inner;
  }
  // The text goes through the declaration parser into a scratch record, of which only the blur is
  // kept: "blur-md" becomes "filter:blur(12px)".
  const UIStyle scratch = parse_css_declarations("filter:blur(" + value + ")");
  UIStyle out;
  // Exactly one layer is required, so bracket text that would close the function early and add
  // another gives an empty record.
  if (scratch.filter_layers && scratch.filter_layers->size() == 1) out.filter_blur = scratch.filter_layers->front();
  return out;
}

UIStyle expand_drop_shadow(std::string_view cls) {
  UIStyle out;
  if (cls == "drop-shadow-none") {
    // Set but empty, which differs from unset: it can clear shadows set by an earlier class, while
    // an unset field leaves them.
    out.filter_drop_shadows.emplace();
    return out;
  }
  std::string value;
  if (const NamedText* row = find_named(kDropShadows, cls)) {
    value = row->text;
  } else {
    std::string_view suffix = cls;
    if (!consume_prefix(suffix, "drop-shadow-")) return {};
    auto inner = arbitrary_text(suffix);
    if (!inner) return {};
    value = "drop-shadow(" + *inner + ")";
  }
  UIStyle scratch = parse_css_declarations("filter:" + value);
  if (scratch.filter_layers && !scratch.filter_layers->empty()) out.filter_drop_shadows = std::move(scratch.filter_layers);
  return out;
}

// No sign, point or exponent: "brightness-150" passes, while a factor of 1.5 needs brackets.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One of the seven colour-matrix functions, bare or with a value.
std::optional<UIStyle> expand_filter_function(std::string_view cls, bool negative) {
  // No value from this function means no function name matched; an empty record means a name
  // matched but its value did not read.
  for (size_t slot = 0; slot < std::size(kFilterFunctions); ++slot) {
    const std::string_view name = kFilterFunctions[slot];
    std::string_view rest = cls;
    if (!consume_prefix(rest, name)) continue;
    // Tied to the position of hue-rotate in kFilterFunctions.
    const bool is_hue = slot == 3;
    std::string value;
    if (rest.empty()) {
      // Without a value, only these three default to their full effect; bare "brightness" gives an
      // empty record.
      if (name != "grayscale" && name != "invert" && name != "sepia") return UIStyle{};
      value = "1";
    } else if (consume_prefix(rest, "-")) {
      if (auto inner = arbitrary_text(rest)) {
        value = *inner;
      } else if (all_digits(rest)) {
        // "hue-rotate-90" becomes "90deg" and "contrast-125" becomes "125%".
        value = std::string(rest) + (is_hue ? "deg" : "%");
      } else {
        return UIStyle{};
      }
    } else {
      continue;  // another name that merely begins like this one
    }
    if (negative) value = "-" + value;
    const UIStyle scratch = parse_css_declarations("filter:" + std::string(name) + "(" + value + ")");
    UIStyle out;
    // Each function writes its own slot, so brightness and contrast classes on one node do not
    // take each other's place.
    if (scratch.filter_matrices_pre && scratch.filter_matrices_pre->size() == 1)
      out.filter_slots[slot] = scratch.filter_matrices_pre->front();
    return out;
  }
  return std::nullopt;
}

bool apply_transform_text(UIStyle& style, const std::string& text) {
  auto parsed = parse_css_transform(text);
  if (!parsed) return false;
  style.transform = std::move(*parsed);
  return true;
}

// Returns the argument without the negative marker's sign, which the caller adds. Fixed names come
// first, so a theme key such as "full" does not apply; spacing comes last, "4" giving
// "16.000000px" when the theme does not define that key.
std::optional<std::string> translate_value_text(std::string_view suffix, const TailwindTheme& theme) {
  static constexpr NamedText kFixed[] = {{"full", "100%"}, {"1/2", "50%"}, {"1/3", "33.3333%"},
                                         {"2/3", "66.6667%"}, {"1/4", "25%"}, {"3/4", "75%"}};
  if (const NamedText* row = find_named(kFixed, suffix)) return std::string(row->text);
  if (auto inner = arbitrary_text(suffix)) return inner;
  if (auto px = resolve_spacing_px(suffix, theme)) return format_utility_number(*px) + "px";
  return std::nullopt;
}

// A bare number is in degrees: "45" gives "45.000000deg". Bracket text gets no unit added and must
// carry its own.
std::optional<std::string> rotate_value_text(std::string_view suffix) {
  if (auto inner = arbitrary_text(suffix)) return inner;
  if (auto n = read_utility_number(suffix)) return format_utility_number(*n) + "deg";
  return std::nullopt;
}

// A bare number is a percentage and bracket text a plain factor: "150" and "[1.5]" both scale by
// 1.5.
std::optional<std::string> scale_value_text(std::string_view suffix) {
  if (auto inner = arbitrary_text(suffix)) return inner;
  if (auto n = read_utility_number(suffix)) return format_utility_number(*n / 100.0f);
  return std::nullopt;
}

void set_utility_position(UIStyle& style, float x, float y, bool object) {
  CssPosition p{CssLength(x, CssLengthUnit::Percent), CssLength(y, CssLengthUnit::Percent)};
  if (object) {
    style.object_position = std::move(p);
  } else {
    style.background_position = std::move(p);
  }
}

void set_background_size_keyword(UIStyle& style, uint8_t keyword) {
  CssBackgroundSize size;
  size.kind = static_cast<CssSizeKind>(keyword);
  style.background_size = std::move(size);
}

// The fixed background and object names; false for any other class.
bool expand_fixed_background(std::string_view cls, UIStyle& out) {
  if (cls == "bg-none") {
    out.background_image_url = std::string();
    return true;
  }
  if (const NamedCode* row = find_named(kBackgroundSizes, cls)) {
    set_background_size_keyword(out, row->code);
    return true;
  }
  if (const NamedCode* row = find_named(kRepeats, cls)) {
    out.background_repeat = static_cast<CssRepeat>(row->code);
    return true;
  }
  // Sizes and repeats were compared as whole classes, so what is left under bg- can only be a
  // position here; false hands colours and bracket values back to the caller.
  std::string_view rest = cls;
  if (consume_prefix(rest, "bg-")) {
    if (const NamedPosition* p = find_named(kPositions, rest)) {
      set_utility_position(out, p->x, p->y, false);
      return true;
    }
    return false;
  }
  if (const NamedCode* row = find_named(kObjectFits, cls)) {
    out.object_fit = row->code;
    return true;
  }
  // The failed bg- test left rest unchanged, so it still holds the whole class.
  if (consume_prefix(rest, "object-")) {
    if (const NamedPosition* p = find_named(kPositions, rest)) {
      set_utility_position(out, p->x, p->y, true);
      return true;
    }
  }
  return false;
}

// The member pointers choose which stop is written, so from-, via- and to- share this code. Colour
// is tried first: "from-[10%]" is no colour and becomes a position, as does "from-10%". One class
// sets either the colour or the position, never both.
UIStyle expand_gradient_stop(std::string_view suffix, UiColor UIStyle::*color, UiLen UIStyle::*position,
                             const TailwindTheme& theme) {
  UIStyle out;
  if (auto c = resolve_utility_color(suffix, theme)) {
    out.*color = c;
  } else if (auto inner = utility_arbitrary_value(suffix)) {
    out.*position = parse_css_length_text(*inner);
  } else if (!suffix.empty() && suffix.back() == '%') {
    out.*position = parse_css_length_text(suffix);
  }
  return out;
}

}  // namespace

UIStyle expand_animation_utility(std::string_view cls, bool, const TailwindTheme&) {
  if (const NamedText* row = find_named(kAnimations, cls)) return parse_css_declarations(row->text);
  return {};
}

UIStyle expand_filter_utility(std::string_view cls, bool negative, const TailwindTheme&) {
  if (cls == "filter-none") return parse_css_declarations("filter:none");
  if (cls == "filter") {
    UIStyle out;
    out.filter_slots[kBareFilterSlot] = ColorMatrix{};
    return out;
  }
  if (cls == "blur" || view_starts_with(cls, "blur-")) return expand_blur(cls);
  if (cls == "drop-shadow" || view_starts_with(cls, "drop-shadow-")) return expand_drop_shadow(cls);
  // Only hue-rotate takes the negative marker; the dispatcher refuses it for the rest.
  if (auto out = expand_filter_function(cls, negative)) return std::move(*out);
  return {};
}

UIStyle expand_origin_utility(std::string_view cls, bool, const TailwindTheme&) {
  std::string_view suffix = cls;
  if (!consume_prefix(suffix, "origin-")) return {};
  std::string value;
  if (auto raw = utility_arbitrary_raw(suffix)) {
    value = spaces_for_underscores(*raw);
  } else {
    value = std::string(suffix);
    // Only keywords have their dashes split, "top-left" becoming "top left"; in bracket text a
    // dash can be a minus, so "[-10px_20px]" keeps it.
    for (char& c : value) {
      if (c == '-') c = ' ';
    }
  }
  return parse_css_declarations("transform-origin:" + value);
}

UIStyle expand_transform_utility(std::string_view cls, bool negative, const TailwindTheme& theme) {
  std::string_view suffix = cls;
  // The sign goes into the text of translate and rotate: "-translate-x-4" gives
  // "translateX(-16.000000px)" unless the theme redefines 4.
  const std::string sign = negative ? "-" : "";
  std::optional<std::string> text;
  if (consume_prefix(suffix, "translate-x-")) {
    if (auto v = translate_value_text(suffix, theme)) text = "translateX(" + sign + *v + ")";
  } else if (consume_prefix(suffix, "translate-y-")) {
    if (auto v = translate_value_text(suffix, theme)) text = "translateY(" + sign + *v + ")";
  } else if (consume_prefix(suffix, "rotate-")) {
    if (auto v = rotate_value_text(suffix)) text = "rotate(" + sign + *v + ")";
  } else if (consume_prefix(suffix, "scale-x-")) {
    if (auto v = scale_value_text(suffix)) text = "scaleX(" + *v + ")";
  } else if (consume_prefix(suffix, "scale-y-")) {
    if (auto v = scale_value_text(suffix)) text = "scaleY(" + *v + ")";
  } else if (consume_prefix(suffix, "scale-")) {
    // Tried last of the scales, since "scale-" also matches "scale-x-50" and would leave "x-50",
    // which is not a number.
    if (auto v = scale_value_text(suffix)) text = "scale(" + *v + ")";
  }
  UIStyle out;
  if (text) apply_transform_text(out, *text);
  return out;
}

UIStyle expand_background_utility(std::string_view cls, bool, const TailwindTheme& theme) {
  UIStyle out;
  std::string_view suffix = cls;
  // Must precede the general bg- branch, which would read the rest as a colour. Once this prefix
  // matches the function returns, with an empty record for an unknown direction.
  if (consume_prefix(suffix, "bg-gradient-to-")) {
    if (const NamedDirection* d = find_named(kDirections, suffix)) {
      // No row is (0, 0), so the division is defined; "tr" becomes about (0.707, -0.707).
      const float length = std::sqrt(d->x * d->x + d->y * d->y);
      out.gradient_direction = Vec2{d->x / length, d->y / length};
    }
    return out;
  }
  // Fixed names win over theme colours, so "bg-center" is a position even if the theme has a
  // colour of that name.
  if (expand_fixed_background(cls, out)) return out;
  if (consume_prefix(suffix, "bg-")) {
    if (auto raw = utility_arbitrary_raw(suffix)) {
      // The raw text is used so that underscores in a file name survive; in gradients they become
      // spaces.
      if (view_starts_with(*raw, "url(")) {
        if (auto url = parse_css_url(*raw)) out.background_image_url = std::move(*url);
        return out;
      }
      if (view_starts_with(*raw, "linear-gradient(") || view_starts_with(*raw, "radial-gradient("))
        return parse_css_declarations("background-image:" + spaces_for_underscores(*raw));
    }
    if (auto c = resolve_utility_color(suffix, theme)) out.background_color = c;
    return out;
  }
  if (consume_prefix(suffix, "from-"))
    return expand_gradient_stop(suffix, &UIStyle::gradient_from_color, &UIStyle::gradient_from_position, theme);
  if (consume_prefix(suffix, "via-"))
    return expand_gradient_stop(suffix, &UIStyle::gradient_via_color, &UIStyle::gradient_via_position, theme);
  if (consume_prefix(suffix, "to-"))
    return expand_gradient_stop(suffix, &UIStyle::gradient_to_color, &UIStyle::gradient_to_position, theme);
  return out;
}

UIStyle expand_accepted_utility(std::string_view, bool, const TailwindTheme&) {
  // The dispatcher hands this group only the names of its fixed list.
  UIStyle out;
  // Tells a recognised class without effect from one that did not resolve, whose record is simply
  // empty.
  out.utility_accepted = true;
  return out;
}

}  // namespace game

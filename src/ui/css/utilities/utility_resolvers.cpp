/*
 * Turns the text after a utility prefix into typed values: lengths, colours, opacity factors and
 * seconds. The length and colour resolvers are layered: bracketed text is parsed as CSS and ends
 * the search, then come fixed keywords and fractions, then the theme's tables, and for lengths a
 * plain number last. The size and spacing length resolvers both end in resolve_spacing_px, and the
 * colour resolver first has parse_opacity_modifier cut the modifier off its token. The code keeps
 * no state of its own and only reads the theme; an empty optional means the text did not resolve.
 */
#include "ui/css/utilities/utility_resolvers.h"

#include <cmath>
#include <cstdio>

#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/utilities/tailwind_theme.h"

namespace game {
namespace {

struct Fraction {
  std::string_view key;
  float percent;
};
// The one-third values are the floats nearest the six-digit texts, as the
// texts of the transform utilities say them.
constexpr Fraction kFractions[] = {{"1/2", 50.0f}, {"1/3", 33.3333f}, {"2/3", 66.6667f},
                                   {"1/4", 25.0f}, {"3/4", 75.0f},    {"1/5", 20.0f}};
constexpr size_t kSpacingFractions = 5;  // 1/5 is for sizes only

// Only the first count rows are searched, so rows meant for spacing must come before the size-only
// ones and be counted in kSpacingFractions.
std::optional<CssLength> fraction_length(std::string_view key, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (kFractions[i].key == key) return CssLength(kFractions[i].percent, CssLengthUnit::Percent);
  }
  return std::nullopt;
}

// A base-10 integer with an optional sign, read whole; values past 32 bits
// are clamped (every caller refuses them anyway).
std::optional<int64_t> read_utility_integer(std::string_view text) {
  size_t i = 0;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Digits past this bound are still checked but no longer added, so v stays below about 1.1e13
    // and cannot overflow however long the text is.
    if (v < (int64_t{1} << 40)) v = v * 10 + (text[i] - '0');
  }
  return minus ? -v : v;
}

// A position in this list is used as the index into a hue's shades array, so the two orders must
// agree.
constexpr const char* kShades[] = {"50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "950"};

}  // namespace

// On a mismatch the view is left as it was, so callers can try several prefixes on one view in
// turn.
bool consume_prefix(std::string_view& view, std::string_view prefix) {
  if (!view_starts_with(view, prefix)) return false;
  view.remove_prefix(prefix.size());
  return true;
}

bool view_starts_with(std::string_view view, std::string_view prefix) {
  return view.size() >= prefix.size() && view.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::string> utility_arbitrary_value(std::string_view text) {
  // The size test comes first because front and back need a non-empty view. "[]" passes and gives
  // an empty string, unlike in utility_arbitrary_raw.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::string inner(text.substr(1, text.size() - 2));
  for (char& c : inner) {
    if (c == '_') c = ' ';
  }
  return inner;
}

std::optional<std::string_view> utility_arbitrary_raw(std::string_view text) {
  if (text.size() <= 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

std::optional<float> read_utility_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  const float v = css_strtof(text, &used);
  if (used != text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string format_utility_number(float value) {
  // The longest finite float prints as 47 characters with its sign, so the text fits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
  return buf;
}

std::optional<float> resolve_spacing_px(std::string_view key, const TailwindTheme& theme) {
  // Brackets settle the matter: "[50%]" gives nothing, as only pixels can be returned, and the
  // theme is not asked.
  if (auto inner = utility_arbitrary_value(key)) {
    auto len = parse_css_length_text(*inner);
    if (!len || !len->is_plain() || len->unit != CssLengthUnit::Px) return std::nullopt;
    return len->value;
  }
  // A theme key wins over the numeric reading; without such a key, "2.5" gives 10 px.
  if (auto it = theme.spacing.find(key); it != theme.spacing.end()) return it->second;
  if (auto n = read_utility_number(key)) {
    const float px = *n * 4;
    // A finite number near the float limit can still overflow when multiplied by 4.
    if (std::isfinite(px)) return px;
  }
  return std::nullopt;
}

std::optional<CssLength> resolve_spacing_length(std::string_view key, const TailwindTheme& theme) {
  if (auto inner = utility_arbitrary_value(key)) return parse_css_length_text(*inner);
  if (key == "full") return CssLength(100, CssLengthUnit::Percent);
  if (auto f = fraction_length(key, kSpacingFractions)) return f;
  if (auto px = resolve_spacing_px(key, theme)) return CssLength(*px, CssLengthUnit::Px);
  return std::nullopt;
}

std::optional<CssLength> resolve_size_length(std::string_view key, const TailwindTheme& theme, UtilityAxis axis) {
  if (auto inner = utility_arbitrary_value(key)) return parse_css_length_text(*inner);
  if (key == "full") return CssLength(100, CssLengthUnit::Percent);
  if (key == "screen")
    return CssLength(100, axis == UtilityAxis::Width ? CssLengthUnit::Vw : CssLengthUnit::Vh);
  // The small, large and dynamic forms share the plain viewport unit, and the key picks the unit,
  // not the axis: a width of "dvh" is 100 vh.
  if (key == "dvh" || key == "svh" || key == "lvh") return CssLength(100, CssLengthUnit::Vh);
  if (key == "dvw" || key == "svw" || key == "lvw") return CssLength(100, CssLengthUnit::Vw);
  if (key == "auto" || key == "fit") return CssLength(0, CssLengthUnit::Auto);
  if (auto f = fraction_length(key, std::size(kFractions))) return f;
  if (key == "min" || key == "max") return std::nullopt;
  if (auto px = resolve_spacing_px(key, theme)) return CssLength(*px, CssLengthUnit::Px);
  return std::nullopt;
}

std::optional<float> parse_opacity_modifier(std::string_view& token) {
  const size_t slash = token.find('/');
  if (slash == std::string_view::npos) return 1.0f;
  const std::string_view modifier = token.substr(slash + 1);
  // The token is shortened before the modifier is read, so the caller's view has changed even when
  // nothing is returned.
  token = token.substr(0, slash);
  std::optional<float> factor;
  if (modifier.size() >= 2 && modifier.front() == '[' && modifier.back() == ']') {
    std::string_view inner = modifier.substr(1, modifier.size() - 2);
    if (!inner.empty() && inner.back() == '%') {
      if (auto n = read_utility_number(inner.substr(0, inner.size() - 1))) factor = *n / 100.0f;
    } else {
      factor = read_utility_number(inner);
    }
  } else if (auto n = read_utility_integer(modifier)) {
    factor = static_cast<float>(*n) / 100.0f;
  }
  // "150" reads as 1.5 and is refused here rather than clamped.
  if (!factor || !std::isfinite(*factor) || *factor < 0 || *factor > 1) return std::nullopt;
  return factor;
}

int palette_shade_index(std::string_view name) {
  for (int i = 0; i < static_cast<int>(std::size(kShades)); ++i) {
    if (name == kShades[i]) return i;
  }
  return -1;
}

std::optional<Color> resolve_utility_color(std::string_view token, const TailwindTheme& theme) {
  // This must run first: it strips "/50" from the token that the lookups below use.
  const std::optional<float> factor = parse_opacity_modifier(token);
  if (!factor) return std::nullopt;
  std::optional<Color> color;
  if (auto inner = utility_arbitrary_value(token)) {
    color = parse_css_color_text(*inner);
  } else if (auto it = theme.colors.find(token); it != theme.colors.end() && !it->second.has_shades) {
    color = it->second.base;
  } else if (const size_t dash = token.rfind('-'); dash != std::string_view::npos) {
    // The last dash splits, so a hue name may hold dashes itself. For "red-500/50" the hue is
    // "red", the shade index 5, and the alpha is halved.
    auto hue = theme.colors.find(token.substr(0, dash));
    const int shade = palette_shade_index(token.substr(dash + 1));
    if (hue != theme.colors.end() && hue->second.has_shades && shade >= 0) color = hue->second.shades[shade];
  }
  if (color) color->a *= *factor;
  return color;
}

std::optional<float> parse_utility_time(std::string_view token) {
  float scale = 0.001f;
  std::string_view number = token;
  if (auto inner = utility_arbitrary_raw(token)) {
    number = *inner;
    // "ms" is tested before "s" because it ends in s too: "[150ms]" gives 0.15 and "[0.3s]" gives
    // 0.3.
    if (number.size() > 2 && number.substr(number.size() - 2) == "ms") {
      number.remove_suffix(2);
    } else if (!number.empty() && number.back() == 's') {
      number.remove_suffix(1);
      scale = 1.0f;
    }
  }
  auto n = read_utility_number(number);
  if (!n) return std::nullopt;
  return *n * scale;
}

std::optional<CssLength> css_length_from_dimension(const flex::Value& dimension) {
  switch (dimension.unit) {
    case flex::Unit::Point: return CssLength(dimension.value, CssLengthUnit::Px);
    case flex::Unit::Percent: return CssLength(dimension.value, CssLengthUnit::Percent);
    case flex::Unit::Auto: return CssLength(0, CssLengthUnit::Auto);
    case flex::Unit::Undefined: break;
  }
  return CssLength(0, CssLengthUnit::Px);
}

void assign_optional_css_length(std::optional<CssLength>& length, const flex::Value& dimension) {
  length = css_length_from_dimension(dimension);
}

void negate_utility_length(bool negative, std::optional<CssLength>& length) {
  if (!negative || !length) return;
  if (length->is_plain()) {
    length->value = -length->value;
  } else {
    length.reset();
  }
}

}  // namespace game

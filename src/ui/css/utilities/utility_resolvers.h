#pragma once
// What every utility group shares of the class grammar: prefix tests,
// arbitrary values ("[...]" with "_" for a space), the spacing, size, colour
// and time resolvers over the theme, and the length helpers. Each resolver
// gives no value rather than a partial one and reports nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/math/vec2.h"
#include "ui/css/values/css_length.h"
#include "ui/flex/flex_types.h"

namespace game {

struct TailwindTheme;

// When `view` begins with `prefix`: advances past it and returns true.
bool consume_prefix(std::string_view& view, std::string_view prefix);
bool view_starts_with(std::string_view view, std::string_view prefix);

// "[...]" (at least two characters): the inner text with every "_" a space.
std::optional<std::string> utility_arbitrary_value(std::string_view text);
// The inner text of "[...]" longer than two characters, underscores kept.
std::optional<std::string_view> utility_arbitrary_raw(std::string_view text);

// The whole text read as a finite number (strtof in the C locale).
std::optional<float> read_utility_number(std::string_view text);
// "%f": 16 gives "16.000000".
std::string format_utility_number(float value);

// A pixel length: an arbitrary plain px length, a spacing key of the theme,
// or a number times 4.
std::optional<float> resolve_spacing_px(std::string_view key, const TailwindTheme& theme);
// Any arbitrary length, "full", the fractions 1/2, 1/3, 2/3, 1/4, 3/4, else
// resolve_spacing_px.
std::optional<CssLength> resolve_spacing_length(std::string_view key, const TailwindTheme& theme);

enum class UtilityAxis : uint8_t { Width = 0, Height = 1 };
// As resolve_spacing_length, plus screen and the dynamic viewport units, auto
// and fit, and 1/5; "min" and "max" give nothing.
std::optional<CssLength> resolve_size_length(std::string_view key, const TailwindTheme& theme, UtilityAxis axis);

// Splits `token` at its first "/" (leaving the colour name in it) and reads
// the modifier: "[x%]" x/100, "[x]" x, else a base-10 integer / 100. No "/"
// gives 1; a modifier that does not read or lies outside [0, 1] gives nothing.
std::optional<float> parse_opacity_modifier(std::string_view& token);
// "50" 0, "100" 1, ..., "900" 9, "950" 10; -1 for any other name.
int palette_shade_index(std::string_view name);
// An arbitrary colour, a single colour of the theme, or palette-shade, with
// an optional opacity modifier multiplying the alpha.
std::optional<Color> resolve_utility_color(std::string_view token, const TailwindTheme& theme);
// Seconds: a plain number of milliseconds, "[Nms]", "[Ns]", or "[N]" (ms).
std::optional<float> parse_utility_time(std::string_view token);

// Points to a px length, percent to a percentage, auto to an auto length and
// undefined to 0 px; always set.
std::optional<CssLength> css_length_from_dimension(const flex::Value& dimension);
void assign_optional_css_length(std::optional<CssLength>& length, const flex::Value& dimension);
// With the negative marker: a plain length changes sign, an expression cannot
// and is dropped.
void negate_utility_length(bool negative, std::optional<CssLength>& length);

}  // namespace game

#pragma once
// Gradients, background sizes and repeat modes: the image-like values of
// backgrounds and masks. Each reader gives no value rather than a partial one
// and reports nothing itself.
#include <optional>
#include <string_view>
#include <vector>

#include "ui/css/values/css_value_records.h"

namespace game {

// linear-gradient(), radial-gradient() or conic-gradient() with 2 to 8 stops.
std::optional<CssGradient> parse_css_gradient(std::string_view text);

// One axis of a size: "auto" sets `is_auto`; a length that is not a plain
// auto sets `length` and clears it; anything else fails.
bool parse_background_size_component(std::string_view word, CssLength& length, bool& is_auto);
// One or two words: cover, contain, auto, or explicit axes.
std::optional<CssBackgroundSize> parse_background_size(const std::vector<std::string_view>& words);

// repeat, no-repeat, repeat-x, repeat-y, round, space (space counts as repeat).
std::optional<CssRepeat> parse_repeat_keyword(std::string_view word);
// One keyword, or a horizontal and a vertical one.
std::optional<CssRepeat> parse_background_repeat(const std::vector<std::string_view>& words);

}  // namespace game

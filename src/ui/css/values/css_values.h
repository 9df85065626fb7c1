#pragma once
// The small value readers every property parser shares: colours, angles
// (radians) and url() addresses. Each gives no value rather than a partial one
// and reports nothing itself.
#include <optional>
#include <string>
#include <string_view>

#include "core/math/vec2.h"

namespace game {

// Six names, #rgb / #rrggbb / #rrggbbaa and rgb() / rgba(). A percentage in
// rgb() or rgba() is that share of the channel's range. Leaves `text` trimmed.
std::optional<Color> parse_css_color(std::string_view& text);
std::optional<Color> parse_css_color_text(std::string_view text);

// deg, rad, turn and grad; a bare number is no angle. Leaves `text` trimmed.
std::optional<float> parse_css_angle(std::string_view& text);
std::optional<float> parse_css_angle_text(std::string_view text);

// The address inside url(), unquoted and unescaped; url() gives "".
std::optional<std::string> parse_css_url(std::string_view text);

}  // namespace game

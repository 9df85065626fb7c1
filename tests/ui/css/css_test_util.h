#pragma once
// Shared helpers of the CSS tests: records as parsed JSON.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/values/css_length.h"
#include "ui/css/ui_style.h"

namespace game::css_test {

inline nlohmann::json style_json(const UIStyle& style) { return nlohmann::json::parse(ui_style_to_json(style)); }

// The dump of parse_css_declarations(text).
inline nlohmann::json declared(std::string_view text) { return style_json(parse_css_declarations(text)); }

// The dump of a record holding only `length` in `width`, so a length reads as JSON.
inline nlohmann::json length_json(const CssLength& length) {
  UIStyle s;
  s.width = length;
  return style_json(s)["width"];
}

inline nlohmann::json px(float v) { return {{"unit", "Px"}, {"value", v}}; }
inline nlohmann::json pct(float v) { return {{"unit", "Percent"}, {"value", v}}; }

}  // namespace game::css_test

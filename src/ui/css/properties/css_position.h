#pragma once
// Two-axis positions (background, mask and object positions, the centres of
// gradients and clip shapes).
#include <optional>
#include <string_view>
#include <vector>

#include "ui/css/values/css_value_records.h"

namespace game {

struct CssPositionComponent {
  CssLength length;
  CssAxisHint axis = CssAxisHint::Either;
};

// left / right / top / bottom / center, or a length that is not a plain auto.
std::optional<CssPositionComponent> parse_css_position_component(std::string_view word);
// One or two words; both axes start at 50%.
std::optional<CssPosition> parse_css_position(const std::vector<std::string_view>& words);

}  // namespace game

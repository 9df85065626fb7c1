#pragma once
// The declaration apply chain: one declaration, a property name and its value
// text, written into a style record. Every supported property has one branch;
// a value a branch cannot use writes nothing.
#include <cstdint>
#include <string_view>

#include "ui/css/ui_style.h"

namespace game {

// Unknown and no-op names write nothing. Callers pass name and value trimmed.
void apply_css_declaration(UIStyle& style, std::string_view name, std::string_view value);

// True when the chain has a branch for `name` (any case); the no-op names have none.
bool css_declaration_has_branch(std::string_view name);

// False for nowrap (1) and pre (2), true for every other white-space code.
bool white_space_wraps(int32_t code);

// The padding and margin shorthand: one value writes the all-sides field,
// two to four the side fields (CSS order top, right, bottom, left).
void parse_box_shorthand(std::string_view value, UiLen& all, UiLen& left, UiLen& top, UiLen& right,
                         UiLen& bottom);

}  // namespace game

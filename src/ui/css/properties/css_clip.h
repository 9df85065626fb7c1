#pragma once
// clip-path shapes and the overflow keywords.
#include <optional>
#include <string_view>
#include <vector>

#include "ui/css/values/css_value_records.h"

namespace game {

// A length that is not a plain auto; a negative plain length only when
// `allow_negative`; expressions always.
std::optional<CssLength> parse_clip_length(std::string_view word, bool allow_negative);
// One to four lengths to four by the CSS box rule; false for any other count.
bool expand_box_lengths(const std::vector<CssLength>& in, std::array<CssLength, 4>& out);
// Notes "clip-path: " and the trimmed value as an unsupported value.
void note_clip_path_value(std::string_view value);
// visible, hidden, scroll, and auto as scroll.
std::optional<CssOverflow> parse_overflow_keyword(std::string_view word);
// The clip-path grammar: none, inset(), circle(), ellipse().
std::optional<CssClipPath> parse_css_clip_path(std::string_view value);

}  // namespace game

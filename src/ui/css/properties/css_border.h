#pragma once
// The border-image value readers the border family and the utility classes share.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/css/ui_style.h"

namespace game {

// The record's border image, constructed with its defaults when unset.
CssBorderImage& ensure_border_image(UIStyle& style);

// Each writes its part and sets its bit of set_mask when the pieces read,
// and writes nothing otherwise.
bool parse_border_image_slice(CssBorderImage& image, const std::vector<std::string_view>& pieces);
bool parse_border_image_width(CssBorderImage& image, const std::vector<std::string_view>& pieces);
bool parse_border_image_repeat(CssBorderImage& image, const std::vector<std::string_view>& pieces);
// stretch 0, repeat 1, round 2, space 1 (whole text, any case).
std::optional<uint8_t> parse_border_image_repeat_keyword(std::string_view piece);

}  // namespace game

#pragma once
// Transforms, transform origins, colour filters, blur and drop-shadow layers,
// backdrop blur and the engine's bloom layers. The readers give no value
// rather than a partial one; the two note helpers are the only reports.
#include <optional>
#include <string_view>
#include <vector>

#include "core/math/color_matrix.h"
#include "ui/css/values/css_value_records.h"
#include "ui/css/ui_style.h"

namespace game {

// scale/scaleX/scaleY/translate/translateX/translateY/rotate/rotateZ in any
// number, no separator needed; "none" and the empty text give the identity.
// The summary fields are independent of the order of the functions.
std::optional<CssTransform> parse_css_transform(std::string_view text);

// left/right/top/bottom/center, a plain percentage (a fraction) or plain pixels.
std::optional<CssOriginComponent> parse_origin_component(std::string_view word);
// One or two words of `transform-origin`.
std::optional<CssTransformOrigin> parse_css_transform_origin(std::string_view text);

// A length for blur radii and shadow offsets: an expression always passes; a
// plain percentage or auto never; a negative one only with `allow_negative`.
std::optional<CssLength> parse_effect_length(std::string_view word, bool allow_negative);

// The colour matrix of one filter function from its argument text (trimmed);
// no value for an unknown name or a bad amount.
std::optional<ColorMatrix> css_filter_color_matrix(std::string_view name, std::string_view args);

void note_filter_value(std::string_view value);
void note_bloom_value(std::string_view value);

// Sets all three filter lists of the record at once.
void store_filter_lists(UIStyle& style, std::vector<ColorMatrix> before, std::vector<CssEffectLayer> layers,
                        std::vector<ColorMatrix> after);

// The declarations of this family; each leaves the record unchanged on a refusal.
void apply_css_filter(UIStyle& style, std::string_view value);
void apply_css_backdrop_filter(UIStyle& style, std::string_view value);
void apply_css_bloom(UIStyle& style, std::string_view value);

}  // namespace game

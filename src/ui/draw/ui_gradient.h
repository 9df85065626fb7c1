#pragma once
// Backgrounds and masks as the renderer takes them: the node's gradient
// (written, or the three-colour form of the gradient utilities) prepared for
// one box size, and one image tile placed in a box by size, position and
// repeat (backgrounds, masks) or by object-fit (images).
#include <array>
#include <optional>

#include "ui/css/values/css_length.h"
#include "ui/css/values/css_value_records.h"
#include "ui/css/ui_style.h"

namespace game {

// 48 floats: stop count, kind, 0, 0; geometry (4); eight colours (32);
// eight positions (8). All zero for fewer than 2 stops.
using UIGradientData = std::array<float, 48>;

// x, y, w, h of one tile relative to the positioning area; all 0 when
// nothing is to be drawn.
struct UiTile {
  float x = 0, y = 0, w = 0, h = 0;
};

// The written gradient, else a linear one from the gradient utilities when
// their direction and a from or to colour are set, else none.
std::optional<CssGradient> resolve_background_gradient(const UIStyle& style);
// Whether resolve_background_gradient gives one, without building it.
bool has_background_gradient(const UIStyle& style);
UIGradientData build_gradient_data(const CssGradient& gradient, float w, float h, float opacity,
                                   const CssLengthContext& ctx);

UiTile place_by_position(float area_w, float area_h, float tile_w, float tile_h, const CssPosition& position,
                         const CssLengthContext& ctx);
UiTile place_layer_image(float area_w, float area_h, float image_w, float image_h, const CssBackgroundSize& size,
                         const CssPosition& position, CssRepeat repeat, const CssLengthContext& ctx,
                         bool keep_aspect);
UiTile place_background_image(float area_w, float area_h, float image_w, float image_h, const UIStyle& style,
                              const CssLengthContext& ctx);
// The tiling of a repeat mode: repeat and round tile both ways, no-repeat
// neither, repeat-x and repeat-y one way.
inline void ui_repeat_flags(CssRepeat r, bool& x, bool& y) {
  x = r == CssRepeat::Repeat || r == CssRepeat::RepeatX || r == CssRepeat::Round;
  y = r == CssRepeat::Repeat || r == CssRepeat::RepeatY || r == CssRepeat::Round;
}

// `fit`: 0 fill, 1 contain, 2 cover, 3 none, 4 scale-down.
UiTile place_object_fit(float box_w, float box_h, float image_w, float image_h, uint8_t fit,
                        const CssPosition& position, const CssLengthContext& ctx);

}  // namespace game

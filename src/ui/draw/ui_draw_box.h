#pragma once
// The box step of the UI drawing pass: corner radii, the ring and box
// shadows, and one styled box (background colour, gradient, background
// image, border, border image, shadows, backdrop blur) per node, then the
// per-side border strips.
#include <vector>

#include "renderer/renderer_records.h"
#include "renderer/ui/ui_corner_radii.h"
#include "ui/css/ui_style.h"
#include "ui/draw/ui_draw.h"

namespace game {

class Renderer;
class UINode;

// Each corner's own radius, else border-radius, else 0; horizontal against
// w, vertical against h; then fitted to the box.
CornerRadii resolve_corner_radii(const UIStyle& style, const CssLengthContext& ctx, float w, float h);

// The ring first (when its width or colour is set), then the box-shadow
// entries in their written order.
std::vector<CssBoxShadow> collect_box_shadows(const UIStyle& style);

// What decides whether a node sends a box at all (textures looked up here).
struct UiBoxFeatures {
  float border_width = 0;
  bool has_border = false;
  bool has_radius = false;
  bool has_shadow = false;
  float backdrop_blur = 0;
  bool has_background = false;
  bool has_gradient = false;
  const Texture* background_texture = nullptr;
  const Texture* border_image_texture = nullptr;

  bool any() const {
    return has_border || has_radius || has_shadow || backdrop_blur > 0 || has_background || has_gradient ||
           background_texture != nullptr || border_image_texture != nullptr;
  }
};
UiBoxFeatures compute_box_features(UINode& node, const CssLengthContext& ctx);

// No radii (vertical radii -1), border, shadows, gradient or images; opacity 1.
UIBoxStyle plain_box_style();

// The record for the node's box; `radii` are the node's fitted corner radii.
UIBoxStyle build_box_style(const UINode& node, const UiBoxFeatures& features, float w, float h, float opacity,
                           const CssLengthContext& ctx);
// One draw_ui_box when a feature is present, then the per-side strips.
void draw_node_box(Renderer& renderer, UINode& node, const UiBoxFeatures& features, const UIPlacement& placement,
                   float opacity, const CssLengthContext& ctx);

}  // namespace game

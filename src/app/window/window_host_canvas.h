#pragma once
// Mapping points between window coordinates (points) and a canvas layer's
// logical (design) coordinates through the letterboxed viewport.
#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

struct CanvasMapping {
  float w = 0, h = 0;    // window size in points
  float pw = 0, ph = 0;  // drawable size in pixels
  Rect2 viewport{};      // the layer's viewport in pixels
  Vec2 logical{};        // the layer's logical size
  float scale = 0;       // the layer's stretch scale (not above 0: none)
};

Vec2 window_to_canvas_point(Vec2 p, const CanvasMapping& m);
Vec2 canvas_to_window_point(Vec2 p, const CanvasMapping& m);

}  // namespace game

#pragma once
// The display section's stretch arithmetic: the logical (design-space) size
// and the letterboxed viewport of a drawable, by stretch aspect
// (0 ignore, 1 keep, 2 keep_width, 3 keep_height, 4 expand).
#include <cstdint>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

Vec2 stretch_logical_size(int aspect, uint32_t w, uint32_t h, float dw, float dh);
Rect2 stretch_viewport_rect(int aspect, uint32_t w, uint32_t h, float dw, float dh);
// "viewport" mode with integer scale: the viewport shrunk to a whole multiple
// k = max(1, floor(min(vw / dw, vh / dh))) of the design size, centred.
Rect2 integer_scale_viewport(const Rect2& viewport, float dw, float dh);
// Moves the origin so that it lands on a whole pixel of the viewport.
void snap_origin_to_pixels(Transform2D& t, Vec2 logical, const Rect2& viewport);

}  // namespace game

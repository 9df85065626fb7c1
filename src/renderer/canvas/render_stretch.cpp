/*
 * Works out sizes and rectangles from the arguments alone, with no state kept between calls. The
 * drawable's shape gives a logical size and a viewport, the viewport can be cut to a whole
 * multiple, and an origin can be rounded against both. Sizes that are zero, negative or NaN return
 * early, before any division.
 */
#include "renderer/canvas/render_stretch.h"

#include <algorithm>
#include <cmath>

namespace game {

Vec2 stretch_logical_size(int aspect, uint32_t w, uint32_t h, float dw, float dh) {
  if (w == 0 || h == 0 || !(dw > 0.0f) || !(dh > 0.0f)) return {dw, dh};
  const float a = static_cast<float>(w) / static_cast<float>(h);
  switch (aspect) {
    case 2: return {dw, dw / a};
    case 3: return {a * dh, dh};
    // A drawable wider than the design widens the view, otherwise the height grows. A 1280x720
    // design on 2000x1000 gives a = 2 and 1440x720.
    case 4: return a > dw / dh ? Vec2{a * dh, dh} : Vec2{dw, dw / a};
    default: return {dw, dh};
  }
}

Rect2 stretch_viewport_rect(int aspect, uint32_t w, uint32_t h, float dw, float dh) {
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  if (w == 0 || h == 0 || !(dw > 0.0f) || !(dh > 0.0f)) return {0, 0, W, H};
  if (aspect == 0) return {(W - dw) / 2, (H - dh) / 2, dw, dh};
  if (aspect == 1) {
    const float r = dw / dh;
    if (r < W / H) return {(W - r * H) / 2, 0, r * H, H};
    return {0, (H - W / r) / 2, W, W / r};
  }
  return {0, 0, W, H};
}

Rect2 integer_scale_viewport(const Rect2& v, float dw, float dh) {
  if (!(dw > 0.0f) || !(dh > 0.0f) || !(v.w > 0.0f) || !(v.h > 0.0f)) return v;
  const float k = std::max(1.0f, std::floor(std::min(v.w / dw, v.h / dh)));
  return {v.x + (v.w - dw * k) / 2, v.y + (v.h - dh * k) / 2, dw * k, dh * k};
}

void snap_origin_to_pixels(Transform2D& t, Vec2 logical, const Rect2& viewport) {
  const float sx = logical.x > 0.0f ? viewport.w / logical.x : 0.0f;
  const float sy = logical.y > 0.0f ? viewport.h / logical.y : 0.0f;
  if (!(sx > 0.0f) || !(sy > 0.0f)) return;
  const float px = sx * t.origin.x + viewport.x;
  const float py = sy * t.origin.y + viewport.y;
  const bool even_w = static_cast<long>(std::lround(viewport.w)) % 2 == 0;
  const bool even_h = static_cast<long>(std::lround(viewport.h)) % 2 == 0;
  // A px of 10.3 goes to ceil(9.8) = 10 in a viewport of even width and to ceil(10.3) = 11 in one
  // of odd width.
  t.origin.x = ((even_w ? std::ceil(px - 0.5f) : std::ceil(px)) - viewport.x) / sx;
  t.origin.y = ((even_h ? std::ceil(py - 0.5f) : std::ceil(py)) - viewport.y) / sy;
}

}  // namespace game

// Canvas mapping, and the window host's conversions that gather the
// mapping's inputs from the window and the renderer.
#include "app/window/window_host_canvas.h"

#include <SDL.h>

#include "app/window/window_host.h"

namespace game {
namespace {

// Both directions divide by these sizes, one by the viewport's and the other by the logical size.
// If one of the four is not above 0, both take the fallback that stretches the canvas over the
// whole window.
bool full_viewport(const CanvasMapping& m) {
  return m.viewport.w > 0 && m.viewport.h > 0 && m.logical.x > 0 && m.logical.y > 0;
}

}  // namespace

// Goes from points to pixels, then to the viewport, to logical units, and last through the stretch
// scale. With an 800x600 window, 1600x1200 pixels, viewport (200, 0, 1200, 1200), logical 400x400
// and scale 2, (400, 300) becomes pixel (800, 600), then (600, 600), (200, 200) and (100, 100).
Vec2 window_to_canvas_point(Vec2 p, const CanvasMapping& m) {
  // The negated test also catches NaN, which w <= 0 would let through to the division.
  if (!(m.w > 0) || !(m.h > 0)) return p;
  const float pw = m.pw > 0 ? m.pw : m.w;
  const float ph = m.ph > 0 ? m.ph : m.h;
  Vec2 out;
  if (full_viewport(m)) {
    out.x = (pw / m.w * p.x - m.viewport.x) * (m.logical.x / m.viewport.w);
    out.y = (ph / m.h * p.y - m.viewport.y) * (m.logical.y / m.viewport.h);
  } else {
    const float l = m.logical.x > 0 ? m.logical.x : 1.0f;
    const float mm = m.logical.y > 0 ? m.logical.y : 1.0f;
    out.x = l * p.x / m.w;
    out.y = mm * p.y / m.h;
  }
  if (m.scale > 0) out = out * (1.0f / m.scale);
  return out;
}

Vec2 canvas_to_window_point(Vec2 p, const CanvasMapping& m) {
  if (!(m.w > 0) || !(m.h > 0)) return p;
  const float pw = m.pw > 0 ? m.pw : m.w;
  const float ph = m.ph > 0 ? m.ph : m.h;
  // The forward mapping divides by the scale last, so the inverse has to multiply by it first.
  if (m.scale > 0) p = p * m.scale;
  if (full_viewport(m)) {
    return {(m.viewport.w / m.logical.x * p.x + m.viewport.x) * (m.w / pw),
            (m.viewport.h / m.logical.y * p.y + m.viewport.y) * (m.h / ph)};
  }
  const float l = m.logical.x > 0 ? m.logical.x : 1.0f;
  const float mm = m.logical.y > 0 ? m.logical.y : 1.0f;
  return {p.x * m.w / l, p.y * m.h / mm};
}

// Gathers the mapping of a layer; false without a window of positive size.
static bool layer_mapping(SDL_Window* window, SDLGpuRenderer& renderer, int layer, CanvasMapping& m) {
  if (window == nullptr) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w <= 0 || h <= 0) return false;
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  m.w = static_cast<float>(w);
  m.h = static_cast<float>(h);
  m.pw = static_cast<float>(pw > 0 ? pw : w);
  m.ph = static_cast<float>(ph > 0 ? ph : h);
  m.scale = renderer.layer_stretch_scale(layer);
  m.logical = renderer.layer_logical_size(layer);
  m.viewport = renderer.layer_viewport_rect(layer);
  return true;
}

bool WindowHost::canvas_layer_mapping(int layer, CanvasMapping& out) {
  return layer_mapping(window_, renderer_, layer, out);
}

Vec2 WindowHost::window_to_canvas_layer(Vec2 point, int layer) {
  CanvasMapping m;
  if (!layer_mapping(window_, renderer_, layer, m)) return point;
  return window_to_canvas_point(point, m);
}

Vec2 WindowHost::window_to_world(Vec2 point) {
  return renderer_.camera_2d().affine_inverse().xform(window_to_canvas(point));
}

// Inverse of window_to_world through layer 0. Without a usable window the result stays in canvas
// coordinates, with the camera already applied.
Vec2 WindowHost::world_to_window(Vec2 point) {
  const Vec2 canvas = renderer_.camera_2d().xform(point);
  CanvasMapping m;
  if (!layer_mapping(window_, renderer_, 0, m)) return canvas;
  return canvas_to_window_point(canvas, m);
}

}  // namespace game

/*
 * Accumulates autoscroll in a world offset during process, wrapping it on endless axes, and shifts
 * the global transform by it when drawing. The draw then brings the camera's view into the layer's
 * local space, where the two free functions choose the tile indices per axis and trim the last
 * tile of a finite repeat. Mirroring and trimming end up in the UV and destination rectangles of
 * one draw_sprite call per tile.
 */
#include "scene/nodes2d/parallax_layer_2d.h"

#include <algorithm>
#include <cmath>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "scene/nodes2d/finite_2d.h"

namespace game {

namespace {

// Indices are clamped as doubles before the cast, because converting an out-of-range value to
// int64_t is undefined.
constexpr double kIndexLimit = 1e8;
constexpr int64_t kAxisSpan = 512;
constexpr int64_t kTileBudget = 4096;

double clamp_index(double v) { return std::clamp(v, -kIndexLimit, kIndexLimit); }

}  // namespace

float parallax_tile_fraction(float tile, float repeat, int64_t index) {
  if (repeat <= 0.0f || tile <= 0.0f) return 1.0f;
  // Tile 100 and repeat 250: index 1 gives 1, index 2 gives 0.5 and index 3 clamps to 0.
  const double f = (static_cast<double>(repeat) - static_cast<double>(index) * tile) / tile;
  return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

void parallax_tile_range(float tile, float repeat, float view_min, float view_size, float origin, bool view_known,
                         int64_t& first, int64_t& last) {
  // These defaults stand for no repeat, for an unusable tile or repeat, and for an endless repeat
  // without a known view: just tile 0.
  first = last = 0;
  if (!(tile > 0.0f) || repeat == 0.0f || std::isnan(repeat)) return;
  int64_t f = 0;
  int64_t l = 0;
  if (view_known) {
    // NaN views (a degenerate camera) clamp to 0 through the comparisons.
    double fv = std::floor((static_cast<double>(view_min) - origin) / tile);
    double lv = std::ceil((static_cast<double>(view_min) + view_size - origin) / tile);
    if (std::isnan(fv)) fv = 0.0;
    if (std::isnan(lv)) lv = 0.0;
    f = static_cast<int64_t>(clamp_index(fv));
    l = static_cast<int64_t>(clamp_index(lv));
  }
  if (repeat < 0.0f) {
    if (view_known) {
      first = f;
      last = l;
    }
  } else {
    // Rounds up so a partial tile counts: 250 over 100 gives 3 tiles, indices 0 to 2.
    const double n = std::clamp(std::ceil(static_cast<double>(repeat) / tile), 1.0, kIndexLimit);
    last = static_cast<int64_t>(n) - 1;
    if (view_known) {
      // If the view misses the repeat length, last ends up below first, which draw_2d takes as
      // nothing to draw.
      first = std::max<int64_t>(0, f);
      last = std::min<int64_t>(l, last);
    }
  }
  if (last - first > kAxisSpan) last = first + kAxisSpan;
}

ParallaxLayer::ParallaxLayer(std::string name) : Sprite2D(std::move(name)) {}

void ParallaxLayer::set_repeat_size(Vec2 size) {
  repeat_size = {size.x < 0.0f ? -1.0f : size.x, size.y < 0.0f ? -1.0f : size.y};
}

Vec2 ParallaxLayer::tile_size() const {
  if (region.w > 0.0f && region.h > 0.0f) return {region.w, region.h};
  if (!texture) return {};
  return {static_cast<float>(texture->width), static_cast<float>(texture->height)};
}

void ParallaxLayer::process(float dt) {
  // A non-finite autoscroll (scripts store any number) holds the scroll
  // where it is instead of losing it to an infinity for good.
  const Vec2 step = autoscroll * dt;
  if (is_finite(step)) autoscroll_offset += step;
  if (!texture || !texture->has_gpu_texture()) return;
  if (repeat_size.x >= 0.0f && repeat_size.y >= 0.0f) return;
  const Transform2D g = get_global_transform();
  const float det = g.determinant();
  if (std::fabs(det) < 1e-12f) return;
  const Transform2D basis{g.x_axis, g.y_axis, {0.0f, 0.0f}};
  // The offset is in world space but tiles repeat along the node's own axes, so it is wrapped in
  // local space and mapped back.
  Vec2 local = basis.affine_inverse().basis_xform(autoscroll_offset);
  const Vec2 tile = tile_size();
  if (repeat_size.x < 0.0f) {
    // A mirrored pattern repeats every two tiles: with a tile 64 wide, an offset of 100 stays 100
    // when mirrored and becomes 36 when not.
    const float period = tile.x * (repeat_mirror_x ? 2.0f : 1.0f);
    if (period > 0.0f) local.x = std::fmod(local.x, period);
  }
  if (repeat_size.y < 0.0f) {
    const float period = tile.y * (repeat_mirror_y ? 2.0f : 1.0f);
    if (period > 0.0f) local.y = std::fmod(local.y, period);
  }
  autoscroll_offset = basis.basis_xform(local);
}

void ParallaxLayer::draw_2d(Renderer& renderer) {
  if (!texture || !texture->has_gpu_texture()) return;
  const float tw = static_cast<float>(texture->width);
  const float th = static_cast<float>(texture->height);
  if (tw <= 0.0f || th <= 0.0f) return;
  // Scripts store any number in these; a non-finite one would reach the tile
  // range (a float-to-integer conversion) and the vertex buffer.
  if (!is_finite(region) || !is_finite(offset) || !is_finite(pivot) || !is_finite(modulate) ||
      !is_finite(motion_scale) || !is_finite(scroll_offset) || !is_finite(repeat_size)) {
    return;
  }
  const Rect2 r = (region.w > 0.0f && region.h > 0.0f) ? region : Rect2{0.0f, 0.0f, tw, th};
  const float w = r.w;
  const float h = r.h;
  const float ox = offset.x - w * pivot.x;
  const float oy = offset.y - h * pivot.y;

  Rect2 view{};
  const bool known = renderer.view_rect_2d(view);
  const Vec2 c = known ? Vec2{view.x + view.w * 0.5f, view.y + view.h * 0.5f} : Vec2{};

  float du = w / tw, dv = h / th, us = r.x / tw, vs = r.y / th;
  if (flip_h) {
    us += du;
    du = -du;
  }
  if (flip_v) {
    vs += dv;
    dv = -dv;
  }

  Transform2D t = get_global_transform();
  // A motion_scale of 0.5 with the view centred at x 200 shifts the layer by 100, so it crosses
  // the view at half speed; 0 makes it follow the view fully.
  t.origin.x += (1.0f - motion_scale.x) * c.x + scroll_offset.x + autoscroll_offset.x;
  t.origin.y += (1.0f - motion_scale.y) * c.y + scroll_offset.y + autoscroll_offset.y;
  const float sx = t.x_axis.length();
  const float sy = t.y_axis.length();
  // Written as negated comparisons so that NaN returns too.
  if (!(sx >= 1e-6f) || !(sy >= 1e-6f) || !(std::fabs(t.determinant()) >= 1e-12f)) return;

  Rect2 local_view{};
  if (known) {
    const Transform2D inv = t.affine_inverse();
    const Vec2 corners[4] = {inv.xform({view.x, view.y}), inv.xform({view.x + view.w, view.y}),
                             inv.xform({view.x, view.y + view.h}), inv.xform({view.x + view.w, view.y + view.h})};
    Vec2 lo = corners[0], hi = corners[0];
    for (const Vec2& p : corners) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    local_view = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  }
  // Repeat lengths are in world units and tiles in local ones: 200 at scale 2 is 100 local.
  // Endless keeps its -1 marker.
  const float lx = repeat_size.x < 0.0f ? -1.0f : repeat_size.x / sx;
  const float ly = repeat_size.y < 0.0f ? -1.0f : repeat_size.y / sy;

  int64_t j0 = 0, j1 = 0, i0 = 0, i1 = 0;
  parallax_tile_range(w, lx, local_view.x, local_view.w, ox, known, j0, j1);
  parallax_tile_range(h, ly, local_view.y, local_view.h, oy, known, i0, i1);
  if (j1 < j0 || i1 < i0) return;

  int64_t cols = j1 - j0 + 1;
  int64_t rows = i1 - i0 + 1;
  if (cols * rows > kTileBudget) {
    // Rows are cut first: 513 by 513 tiles leaves 4096 / 513 = 7 rows.
    if (rows > 1) {
      rows = std::max<int64_t>(1, kTileBudget / cols);
      i1 = i0 + rows - 1;
    }
    if (cols * rows > kTileBudget) j1 = j0 + std::max<int64_t>(1, kTileBudget / rows) - 1;
  }

  for (int64_t i = i0; i <= i1; ++i) {
    const float fy = parallax_tile_fraction(h, ly, i);
    if (fy <= 0.0f) continue;
    for (int64_t j = j0; j <= j1; ++j) {
      const float fx = parallax_tile_fraction(w, lx, j);
      if (fx <= 0.0f) continue;
      float u0 = us, uw = du, v0 = vs, vh = dv;
      // Odd tiles read the UVs from the far edge backwards; the bit test also holds for negative
      // indices, so -1 is mirrored.
      if (repeat_mirror_x && (j & 1)) {
        u0 = us + du;
        uw = -du;
      }
      if (repeat_mirror_y && (i & 1)) {
        v0 = vs + dv;
        vh = -dv;
      }
      // The same fraction cuts UV and destination, so a partial tile is cropped, not squeezed.
      const Rect2 uv{u0, v0, uw * fx, vh * fy};
      const Rect2 dest{static_cast<float>(j) * w + ox, static_cast<float>(i) * h + oy, fx * w, fy * h};
      renderer.draw_sprite(t, *texture, uv, dest, modulate, material, false, 0);
    }
  }
}

}  // namespace game

#include "scene/nodes2d/sprite_2d.h"

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "scene/nodes2d/finite_2d.h"

namespace game {

Rect2 sprite_quad_rect(Vec2 offset, Vec2 pivot, Vec2 region_size, Vec2 trim_offset, Vec2 source_size, bool flip_h,
                       bool flip_v, bool rotated, Vec2 atlas_pivot, bool has_atlas_pivot) {
  const float qw = rotated ? region_size.y : region_size.x;
  const float qh = rotated ? region_size.x : region_size.y;
  const bool has_source = source_size.x > 0.0f && source_size.y > 0.0f;
  const float fw = has_source ? source_size.x : qw;
  const float fh = has_source ? source_size.y : qh;
  const float tx = flip_h ? fw - trim_offset.x - qw : trim_offset.x;
  const float ty = flip_v ? fh - trim_offset.y - qh : trim_offset.y;
  float px = 0.0f;
  float py = 0.0f;
  if (has_atlas_pivot) {
    px = flip_h ? fw - atlas_pivot.x : atlas_pivot.x;
    py = flip_v ? fh - atlas_pivot.y : atlas_pivot.y;
  } else {
    px = fw * pivot.x;
    py = fh * pivot.y;
  }
  return {offset.x - px + tx, offset.y - py + ty, qw, qh};
}

Rect2 sprite_uv_rect(const Rect2& region, float tw, float th, bool flip_h, bool flip_v, bool rotated,
                     Rect2* source_out) {
  const Rect2 r = (region.w > 0.0f && region.h > 0.0f) ? region : Rect2{0.0f, 0.0f, tw, th};
  if (source_out) *source_out = r;
  Rect2 uv{r.x / tw, r.y / th, r.w / tw, r.h / th};
  // A rotated region lies turned on the page, so the screen's horizontal
  // flip is the page's v axis and the other way round.
  const bool flip_u = rotated ? flip_v : flip_h;
  const bool flip_vv = rotated ? flip_h : flip_v;
  if (flip_u) uv = {uv.x + uv.w, uv.y, -uv.w, uv.h};
  if (flip_vv) uv = {uv.x, uv.y + uv.h, uv.w, -uv.h};
  return uv;
}

Sprite2D::Sprite2D(std::string name) : Node2D(std::move(name)) {}

void Sprite2D::set_region(const Rect2& r) {
  region = r;
  trim_offset = {};
  source_size = {};
  has_atlas_pivot = false;
  rotated = false;
}

void Sprite2D::draw_2d(Renderer& renderer) {
  if (!texture || !texture->has_gpu_texture()) return;
  const float tw = static_cast<float>(texture->width);
  const float th = static_cast<float>(texture->height);
  if (tw <= 0.0f || th <= 0.0f) return;
  Rect2 r;
  const Rect2 uv = sprite_uv_rect(region, tw, th, flip_h, flip_v, rotated, &r);
  const Rect2 quad = sprite_quad_rect(offset, pivot, {r.w, r.h}, trim_offset, source_size, flip_h, flip_v, rotated,
                                      atlas_pivot, has_atlas_pivot);
  // A script may store any number in the region, pivot, offset or colour:
  // a non-finite one would reach the vertex buffer, so the sprite skips its draw.
  if (!is_finite(quad) || !is_finite(uv) || !is_finite(modulate)) return;
  renderer.draw_sprite(get_global_transform(), *texture, uv, quad, modulate, material, rotated, 0);
}

}  // namespace game

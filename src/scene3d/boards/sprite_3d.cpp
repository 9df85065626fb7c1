/*
 * Turns a board's settings into one quad submission and a matching world box. build_draw does the
 * shared work: it derives the UV and texel rectangles, scales the latter to world units, composes
 * it with the node's transform and fills in the material. render_3d and get_world_aabb both look
 * up the current camera and go through it, so the box follows the same billboard turn as the
 * picture. render_3d seeds the sway phase before build_draw copies it into the draw.
 */
#include "scene3d/boards/sprite_3d.h"

#include <cmath>
#include <vector>

#include "assets/texture.h"
#include "core/world_3d_settings.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"

namespace game {

const char* shading_mode_name(uint8_t mode) {
  return mode == 0 ? "unshaded" : mode == 2 ? "per_pixel" : "flat";
}
const char* alpha_cut_mode_name(uint8_t mode) { return mode == 1 ? "discard" : "disabled"; }
const char* billboard_mode_name(uint8_t mode) {
  return mode == 1 ? "enabled" : mode == 2 ? "y_axis" : "disabled";
}
const char* texture_filter_name(uint8_t filter) { return filter == 1 ? "nearest" : "linear"; }
const char* on_off_name(uint8_t value) { return value == 1 ? "on" : "off"; }

Sprite3D::Sprite3D(std::string name) : Node3D(std::move(name)) {}
Sprite3D::~Sprite3D() = default;

// An explicit size wins even when it is zero or negative, and build_draw then draws nothing.
// Otherwise 100 pixels per unit give 0.01 world units per texel, and a scale that is not positive
// gives 0 instead of a division by zero.
float Sprite3D::pixel_size() const {
  if (pixel_size_set_) return pixel_size_;
  const float ppu = world_3d_pixels_per_unit();
  return ppu > 0.0f ? 1.0f / ppu : 0.0f;
}

// Trim, source size, atlas pivot and rotation describe the previous region; left in place they
// would shift or turn the new one. pivot, offset and the flips stay.
void Sprite3D::set_region(const Rect2& r) {
  region = r;
  trim_offset = {};
  source_size = {};
  atlas_pivot = {};
  has_atlas_pivot = false;
  rotated = false;
}

bool Sprite3D::build_draw(float tw, float th, const Transform3D* camera, SpriteDraw3D& out) {
  // Negated comparisons, so that a NaN size is refused as well.
  if (!(tw > 0.0f) || !(th > 0.0f)) return false;
  Rect2 r;
  const Rect2 uv = sprite_uv_rect(region, tw, th, flip_h, flip_v, rotated, &r);
  // 3D y points up: the offset's y goes the other way than on the canvas.
  const Rect2 rect = sprite_quad_rect({offset.x, -offset.y}, pivot, {r.w, r.h}, trim_offset, source_size, flip_h,
                                      flip_v, rotated, atlas_pivot, has_atlas_pivot);
  const double ps = pixel_size();
  if (!(ps > 0.0) || rect.w == 0.0f || rect.h == 0.0f) return false;

  // The unit square onto the rectangle: the canvas rectangle's top edge
  // (its y) is the higher one in 3D.
  Transform3D local;
  // With 0.01 units per texel, a rectangle at x -16, y -32 and 32 by 32 texels gets the origin
  // (-0.16, 0) and axes 0.32 long, so it stands on the node's origin.
  local.basis.x_axis = {ps * rect.w, 0.0, 0.0};
  local.basis.y_axis = {0.0, ps * rect.h, 0.0};
  local.basis.z_axis = {0.0, 0.0, 1.0};
  local.origin = {ps * rect.x, -ps * (static_cast<double>(rect.y) + rect.h), 0.0};

  Transform3D node = get_global_transform();
  // Only the basis is replaced, so the board turns about its node's origin and does not move away
  // from it.
  if (billboard != kBillboardDisabled && camera) node.basis = billboard_basis(billboard, node.basis, *camera);
  out.transform = node * local;

  out.uv = UvTransform3D{};
  if (!rotated) {
    out.uv.row0[0] = uv.w;
    out.uv.row0[1] = 0.0f;
    out.uv.row0[2] = uv.x;
    out.uv.row1[0] = 0.0f;
    out.uv.row1[1] = uv.h;
    out.uv.row1[2] = uv.y;
  } else {
    // A quarter turn: u follows the quad's second coordinate and v its first. Corner (0,0) reads
    // (uv.x + uv.w, uv.y) and corner (0,1) reads (uv.x, uv.y).
    out.uv.row0[0] = 0.0f;
    out.uv.row0[1] = -uv.w;
    out.uv.row0[2] = uv.x + uv.w;
    out.uv.row1[0] = uv.h;
    out.uv.row1[1] = 0.0f;
    out.uv.row1[2] = uv.y;
  }
  // A pivot, offset, region or colour stored with a NaN or an infinity gives
  // no board: those numbers would reach the instance buffer and the bounds.
  const auto finite4 = [](float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
  };
  const Basis& b = out.transform.basis;
  if (!out.transform.origin.is_finite() || !b.x_axis.is_finite() || !b.y_axis.is_finite() ||
      !finite4(uv.x, uv.y, uv.w, uv.h) || !finite4(modulate.r, modulate.g, modulate.b, modulate.a)) {
    return false;
  }

  DrawParams3D& p = out.params;
  p = DrawParams3D{};
  p.albedo_texture = texture;
  p.albedo_color = modulate;
  p.nearest = texture_filter;
  // A uv.w of 2 repeats the texture across the board, which clamping would smear into edge texels.
  // fabs treats a mirrored span like a plain one.
  p.clamp = (std::fabs(uv.w) <= 1.0f && std::fabs(uv.h) <= 1.0f) ? 1 : 0;
  p.shading = board.shading;
  p.casts_shadows = cast_shadow == 1 ? 1 : 0;
  p.render_layers = render_layers;
  apply_to_draw(p);
  p.cull = double_sided ? 2 : 0;
  // Blending wins over the cut-out: alpha_cut 1 with a modulate alpha of 0.5 gives class 2; with
  // alpha 1 and transparent off it gives 1.
  p.alpha_class = (transparent || modulate.a < 1.0f) ? 2 : alpha_cut == 1 ? 1 : 0;
  p.alpha_threshold = alpha_threshold;
  p.priority = render_priority;
  p.blend_mode = board.blend_mode;
  p.uv_offset[0] = board.uv_offset.x;
  p.uv_offset[1] = board.uv_offset.y;
  p.uv_scroll[0] = board.uv_scroll.x;
  p.uv_scroll[1] = board.uv_scroll.y;
  if (is_vec4_nonzero(p)) p.clamp = 0;  // moving UVs wrap
  p.sway = board.sway;
  p.normal_texture = normal_texture.get();
  p.normal_scale = board.normal_scale;
  p.specular = board.specular;
  p.roughness = board.roughness;
  p.wet_response = board.wet_response;
  p.fog_disabled = board.disable_fog ? 1 : 0;
  return true;
}

void Sprite3D::render_3d(Renderer& renderer) {
  Transform3D camera;
  SceneTree* t = tree();
  const bool has_camera = t && t->current_camera_3d_transform(camera);
  // Seeded once per stay in the tree, ahead of the texture test, so a board moved later keeps its
  // phase.
  if (!instance_angle_ready) {
    const Vec3d o = get_global_transform().origin;
    board.sway.phase = hash_angle_2d(static_cast<float>(o.x), static_cast<float>(o.z));
    instance_angle_ready = true;
  }
  if (!texture || !texture->has_gpu_texture()) return;
  SpriteDraw3D draw;
  if (!build_draw(static_cast<float>(texture->width), static_cast<float>(texture->height),
                  has_camera ? &camera : nullptr, draw)) {
    return;
  }
  renderer.draw_sprite_3d(draw.transform, draw.params, draw.uv, node_id() << 8);
}

bool Sprite3D::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  if (!texture || !texture->has_gpu_texture()) return false;
  Transform3D camera;
  SceneTree* t = tree();
  const bool has_camera = t && t->current_camera_3d_transform(camera);
  SpriteDraw3D draw;
  if (!build_draw(static_cast<float>(texture->width), static_cast<float>(texture->height),
                  has_camera ? &camera : nullptr, draw)) {
    return false;
  }
  const Transform3D& x = draw.transform;
  // The quad is flat and the transform affine, so its four corners bound it.
  const Vec3d corners[4] = {x.origin, x.origin + x.basis.x_axis, x.origin + x.basis.y_axis,
                            x.origin + x.basis.x_axis + x.basis.y_axis};
  out = AABB::from_points(corners, 4);
  return true;
}

bool Sprite3D::check_normal_map(Scene3DDiag& diag) const {
  BoardNormalMapView3D view;
  view.normal_map = normal_texture.get();
  view.sprite = sprite_id;
  atlas_animations(view.atlas_animations);
  view.texture = sheet_texture();
  return check_board_normal_map_view(view, diag);
}

}  // namespace game

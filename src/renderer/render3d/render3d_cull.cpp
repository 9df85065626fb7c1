// Draw culling and the fill of a visible draw's record: world bounds against
// the camera frustum, then pipeline keys, sort depth, camera-relative
// matrices, sway rows and the lighting and material words of its blocks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

Color convert(const ColorConverter3D& f, const Color& c) { return f ? f(c) : c; }

void put_matrix(float* dst, const Mat4d& m) {
  for (size_t i = 0; i < 16; ++i) dst[i] = static_cast<float>(m.m[i]);
}

}  // namespace

bool Render3D::cull_draw(const FrameEnvironment3D& env, const Transform3D& transform, const AABB& local,
                         const DrawParams3D& p, const UvTransform3D& uv, const ColorConverter3D& convert_color,
                         DrawRecord3D& r, bool vertex_colored, const Vec3d& extra_extent) const {
  const Vec3d sway = sway_offset(p.sway, env.wind_x, env.wind_z, env.wind_now, env.time);
  const bool swaying = sway.x != 0.0 || sway.y != 0.0 || sway.z != 0.0;

  const AABB world = draw_world_bounds(transform, local, sway, extra_extent, p.bounds_margin);
  if (box_outside_planes(world, env.planes)) return false;

  const DrawPipelineKeys3D keys = select_draw_pipeline_keys(env, p, r.kind);
  r.cull = keys.cull;
  r.alpha_class = keys.alpha_class;
  r.blend_mode = keys.blend_mode;
  r.pbr = keys.pbr;
  r.surface_shader = keys.shader_id;
  r.swaying = swaying ? 1 : 0;
  const bool uv_animated = is_vec4_nonzero(p);
  r.uv_animated = uv_animated ? 1 : 0;
  r.priority = p.priority;
  r.albedo_texture = p.albedo_texture;
  r.nearest = p.nearest;
  r.clamp = p.clamp;
  r.world_bounds[0] = world.position.x;
  r.world_bounds[1] = world.position.y;
  r.world_bounds[2] = world.position.z;
  r.world_bounds[3] = world.size.x;
  r.world_bounds[4] = world.size.y;
  r.world_bounds[5] = world.size.z;
  r.view_depth = static_cast<float>(world.sort_depth(env.camera.camera, env.camera.orthographic,
                                                     static_cast<double>(env.camera.near_plane)));

  // Vertex block 0: model-view-projection, normal matrix, UV rows.
  Transform3D relative = transform;
  relative.origin = transform.origin - env.origin;
  const Mat4d model = Mat4d::from_transform(relative);
  put_matrix(r.vertex0.f.data(), env.relative_view_projection * model);
  const bool degenerate = std::fabs(transform.basis.determinant()) <= 1e-12;
  const Basis inverse = degenerate ? Basis{} : transform.basis.inverse();
  for (int row = 0; row < 3; ++row) {
    // Row r of the inverse transpose is column r of the inverse.
    const Vec3d n = degenerate ? transform.basis.row(row) : inverse.column(row);
    r.vertex0.set4(64 + 16 * static_cast<uint32_t>(row), static_cast<float>(n.x), static_cast<float>(n.y),
                   static_cast<float>(n.z), 0.0f);
  }
  r.vertex0.set4(112, uv.row0[0], uv.row0[1], uv.row0[2], 0.0f);
  r.vertex0.set4(128, uv.row1[0], uv.row1[1], uv.row1[2], 0.0f);

  // Vertex block 1: the camera-relative model, the flat-shading centre, sway.
  put_matrix(r.vertex1.f.data(), model);
  if (p.shading == 1) {
    Vec3d c = transform.xform(local.center());
    if (swaying) c += sway * static_cast<double>(sway_weight(p.sway.kind, 0.5f, 0.0f, 1.0f));
    c -= env.origin;
    r.vertex1.set4(64, static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), 1.0f);
  }
  if (swaying) {
    const Vec4d v = env.relative_view_projection * Vec4d{sway.x, sway.y, sway.z, 0.0};
    r.vertex1.set4(80, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
                   static_cast<float>(v.w));
    r.vertex1.set(96, static_cast<float>(sway.x));
    r.vertex1.set(100, static_cast<float>(sway.y));
    r.vertex1.set(104, static_cast<float>(sway.z));
    const double height = local.size.y;
    const std::array<float, 2> k = kind_factor_pair(p.sway.kind);
    r.vertex1.set4(112, static_cast<float>(local.position.y), height > 1e-6 ? static_cast<float>(1.0 / height) : 0.0f,
                   k[0], k[1]);
  }

  // Fragment block 0: the frame's template rows, then the draw's words.
  std::memcpy(r.fragment0.f.data(), env.draw_template.data(), sizeof(env.draw_template));
  r.fragment0.set(60, static_cast<float>(p.render_layers & 0xFFFFFu));
  if ((p.render_layers & env.light_cull_mask) == 0) {
    for (uint32_t at = 44; at < 60; at += 4) r.fragment0.set(at, 0.0f);
  }
  const Color albedo = convert(convert_color, p.albedo_color);
  float rgb[3] = {albedo.r, albedo.g, albedo.b};
  r.vertex_colored = vertex_colored ? 1 : 0;
  r.fragment0.set(124, vertex_colored ? 1.0f : 0.0f);
  float wet_amount = 0.0f;
  if (p.shading == 2 && (p.normal_texture != nullptr || p.specular > 0.0f || p.wet_response > 0.0f)) {
    const WetResponse3D w = wet_surface_response(p, env.wetness);
    if (w.albedo_factor != 1.0f) {
      for (float& v : rgb) v *= w.albedo_factor;
    }
    if (p.normal_texture != nullptr && p.normal_scale != 0.0f) {
      r.normal_texture = p.normal_texture;
      r.fragment0.set(112, p.normal_scale);
    }
    if (!keys.pbr) {
      r.fragment0.set(116, w.specular_strength);
      r.fragment0.set(120, w.specular_sharpness);
      r.specular = w.specular_strength > 0.0f ? 1 : 0;
    }
    wet_amount = w.wet_amount;
    r.wet = w.wet_amount > 0.0f ? 1 : 0;
  }
  r.fragment0.set4(0, rgb[0], rgb[1], rgb[2], std::clamp(p.albedo_color.a, 0.0f, 1.0f));

  if (keys.pbr) {
    r.metallic_roughness_texture = p.metallic_roughness_texture;
    r.emission_texture = p.emission_texture;
    r.occlusion_texture = p.occlusion_texture;
    r.fragment2.set(0, std::clamp(p.metallic, 0.0f, 1.0f));
    r.fragment2.set(4, std::clamp(p.roughness, 0.0f, 1.0f));
    r.fragment2.set(8, p.occlusion_texture != nullptr ? std::clamp(p.occlusion_strength, 0.0f, 1.0f) : 0.0f);
    r.fragment2.set(12, wet_amount);
    if (p.emission_energy > 0.0f &&
        any_component_positive(p.emission_color[0], p.emission_color[1], p.emission_color[2])) {
      r.emissive = 1;
      const Color e = convert(convert_color, {p.emission_color[0], p.emission_color[1], p.emission_color[2],
                                              p.emission_color[3]});
      const float energy = std::max(p.emission_energy, 0.0f);
      r.fragment2.set4(16, e.r * energy, e.g * energy, e.b * energy, 0.0f);
    }
    if (p.shading == 2 && any_component_positive(p.backlight_color[0], p.backlight_color[1], p.backlight_color[2])) {
      r.backlit = 1;
      const Color b = convert(convert_color, {p.backlight_color[0], p.backlight_color[1], p.backlight_color[2], 1.0f});
      const float c[3] = {b.r, b.g, b.b};
      copy_nonnegative_params(c, r.fragment2);
    }
  }
  r.thin_occluder = p.thin_occluder != 0 && r.kind != 1 ? 1 : 0;
  if (keys.surface_shader || keys.terrain || keys.water) {
    fill_surface_shader_rows(env, transform, keys.surface_shader ? p.surface_shader.params : nullptr, r.fragment2);
    if (keys.terrain) r.terrain_layers = p.terrain_layers;
    if (keys.water) r.water_surface = p.water_surface;
  }

  r.fragment0.set(76, mode_code_for_kind(keys.alpha_class, static_cast<int>(keys.blend_mode)));
  r.fragment0.set(64, p.shading == 0 ? 1.0f : 0.0f);
  r.fragment0.set(68, keys.alpha_class == 1 ? 1.0f : 0.0f);
  r.fragment0.set(72, p.alpha_threshold);
  r.fragment0.set(128, p.fog_disabled ? 1.0f : 0.0f);
  r.fog_disabled = p.fog_disabled ? 1 : 0;

  if (p.fade < 1.0f) {
    r.vertex1.set(108, p.fade);
    r.fragment0.set(136, env.fade_dither[0]);
    r.fragment0.set(140, env.fade_dither[1]);
    r.vertex1.set(76, fade_dither_word(p.shading == 1, p.fade));
  }

  if (uv_animated) {
    const bool wrap = p.uv_scroll_mode == 1 || p.clamp == 0;
    const std::array<float, 2> off = scroll_uv(p.uv_offset, p.uv_scroll, env.time, wrap);
    if (p.uv_scroll_mode == 1) {
      r.vertex0.set(124, off[0]);
      r.vertex0.set(140, off[1]);
      r.fragment0.set4(80, uv.row0[0], uv.row0[1], uv.row0[2], 1.0f);
      r.fragment0.set(96, uv.row1[0]);
      r.fragment0.set(100, uv.row1[1]);
      r.fragment0.set(104, uv.row1[2]);
    } else {
      r.vertex0.set(120, uv.row0[2] + off[0]);
      r.vertex0.set(136, uv.row1[2] + off[1]);
    }
  }
  return true;
}

}  // namespace game

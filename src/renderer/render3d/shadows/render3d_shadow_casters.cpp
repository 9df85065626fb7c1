// Shadow casters: a submitted draw's bounds and rows are computed once and
// offered to every cascade and every positional face; each view the bounds
// reach gets one shadow draw.
#include <algorithm>
#include <chrono>

#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

bool frame_has_shadows(const FrameEnvironment3D& env) {
  return env.cascade0.valid != 0 || env.positional.used > 0;
}

}  // namespace

bool Render3D::cull_shadow_draw(const FrameEnvironment3D& env, const Transform3D& transform, const AABB& local,
                                const DrawParams3D& p, const UvTransform3D& uv, ShadowCaster3D& c,
                                bool vertex_colored, const Vec3d& extra_extent) const {
  const bool blended = p.blend_mode != 0 || p.alpha_class == 2;
  if (!frame_has_shadows(env) || !p.casts_shadows || blended) return false;

  c.sway = sway_offset(p.sway, env.wind_x, env.wind_z, env.wind_now, env.time);
  c.has_sway = c.sway.x != 0.0 || c.sway.y != 0.0 || c.sway.z != 0.0 ? 1 : 0;

  c.bounds = draw_world_bounds(transform, local, c.sway, extra_extent, p.bounds_margin);

  c.transform = transform;
  c.albedo_texture = p.albedo_texture;
  c.layer_mask = p.render_layers;
  c.nearest = p.nearest;
  c.clamp = p.clamp;
  c.cull = p.cull;
  c.uv_row0 = {uv.row0[0], uv.row0[1], uv.row0[2], 0.0f};
  c.uv_row1 = {uv.row1[0], uv.row1[1], uv.row1[2], 0.0f};
  if (c.has_sway) {
    const double height = local.size.y;
    const std::array<float, 2> k = kind_factor_pair(p.sway.kind);
    c.sway_weight = {static_cast<float>(local.position.y), height > 1e-6 ? static_cast<float>(1.0 / height) : 0.0f,
                     k[0], k[1]};
  } else {
    c.sway_weight = {};
  }
  c.alpha_row = {p.alpha_class == 1 ? 1.0f : 0.0f, p.alpha_threshold, std::clamp(p.albedo_color.a, 0.0f, 1.0f),
                 vertex_colored ? 1.0f : 0.0f};
  c.scroll_row0 = {};
  c.scroll_row1 = {};
  if (is_vec4_nonzero(p)) {
    const bool wrap = p.uv_scroll_mode == 1 || p.clamp == 0;
    const std::array<float, 2> off = scroll_uv(p.uv_offset, p.uv_scroll, env.time, wrap);
    if (p.uv_scroll_mode == 1) {
      c.uv_row0[3] = off[0];
      c.uv_row1[3] = off[1];
      c.scroll_row0 = {uv.row0[0], uv.row0[1], uv.row0[2], 1.0f};
      c.scroll_row1 = {uv.row1[0], uv.row1[1], uv.row1[2], 0.0f};
    } else {
      c.uv_row0[2] += off[0];
      c.uv_row1[2] += off[1];
    }
  }
  return true;
}

void Render3D::queue_shadow_casters(const Transform3D& transform, const AABB& local, const DrawParams3D& params,
                                    const UvTransform3D& uv, bool quad, uint32_t mesh_id, bool vertex_colored,
                                    int32_t palette_index, uint8_t lod_level) {
  const FrameEnvironment3D& env = frame_env_;
  if (!frame_has_shadows(env)) return;
  const auto start = std::chrono::steady_clock::now();
  ShadowCaster3D caster;
  if (cull_shadow_draw(env, transform, local, params, uv, caster, vertex_colored, Vec3d{})) {
    ShadowDraw3D draw;
    draw.quad = quad ? 1 : 0;
    draw.mesh_id = mesh_id;
    draw.palette_index = palette_index;
    draw.lod_level = lod_level;
    // A plain caster whose surface shader moves its vertices casts through
    // the shader's shadow variant, with a hook block for each view.
    const uint16_t shader = quad || palette_index >= 0 ? 0 : select_draw_pipeline_keys(env, params, 0).shader_id;
    draw.surface_shader = shader != 0 && surface_vertex_hook_shader(shader, 2) ? shader : 0;
    const auto hook_for = [&](const Mat4d& view_projection) {
      if (draw.surface_shader != 0) draw.surface_params_index = shadow_hook_block(transform, params, view_projection);
    };

    if (env.cascade0.valid) {
      if ((params.render_layers & env.shadow_caster_mask) == 0) {
        ++shadow_counters_.masked;
      } else {
        for (int32_t i = 0; i < env.cascade_count; ++i) {
          const RenderView3D& v = i == 0 ? env.cascade0 : env.cascades[static_cast<size_t>(i - 1)];
          if (!caster.draw_for_view(v.view_projection, v.planes, draw)) {
            ++shadow_counters_.culled;
            continue;
          }
          draw.view = i;
          hook_for(v.view_projection);
          shadow_draws_.push_back(draw);
        }
      }
    }
    const PositionalShadows3D& pos = env.positional;
    for (int32_t s = 0; s < pos.used; ++s) {
      const ShadowSlot3D& slot = pos.slots[static_cast<size_t>(s)];
      if ((params.render_layers & slot.caster_mask) == 0) {
        ++shadow_counters_.positional_masked;
        continue;
      }
      for (int32_t j = 0; j < slot.faces; ++j) {
        const size_t f = static_cast<size_t>(j);
        if (!caster.draw_for_view(slot.view_projection[f], slot.planes[f], draw)) {
          ++shadow_counters_.positional_culled;
          continue;
        }
        draw.view = 4 + slot.first_tile + j;
        hook_for(slot.view_projection[f]);
        shadow_draws_.push_back(draw);
      }
    }
  }
  shadow_counters_.cpu_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Render3D::offer_shadow_caster(const ShadowCaster3D& caster, ShadowDraw3D& draw, uint32_t render_layers) {
  const FrameEnvironment3D& env = frame_env_;
  if (env.cascade0.valid) {
    if ((render_layers & env.shadow_caster_mask) == 0) {
      ++shadow_counters_.masked;
    } else {
      for (int32_t i = 0; i < env.cascade_count; ++i) {
        const RenderView3D& v = i == 0 ? env.cascade0 : env.cascades[static_cast<size_t>(i - 1)];
        if (!caster.draw_for_view(v.view_projection, v.planes, draw)) {
          ++shadow_counters_.culled;
          continue;
        }
        draw.view = i;
        shadow_draws_.push_back(draw);
      }
    }
  }
  const PositionalShadows3D& pos = env.positional;
  for (int32_t s = 0; s < pos.used; ++s) {
    const ShadowSlot3D& slot = pos.slots[static_cast<size_t>(s)];
    if ((render_layers & slot.caster_mask) == 0) {
      ++shadow_counters_.positional_masked;
      continue;
    }
    for (int32_t j = 0; j < slot.faces; ++j) {
      const size_t f = static_cast<size_t>(j);
      if (!caster.draw_for_view(slot.view_projection[f], slot.planes[f], draw)) {
        ++shadow_counters_.positional_culled;
        continue;
      }
      draw.view = 4 + slot.first_tile + j;
      shadow_draws_.push_back(draw);
    }
  }
}

}  // namespace game

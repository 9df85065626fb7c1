/*
 * Carries shadow data from the light list into the frame environment and then into its uniform
 * block. build_frame_shadows must run first, because write_shadow_uniforms reads the cascades and
 * positional slots it stored. Matrices are shifted to the render origin on the way out, and groups
 * without a valid cascade or a used slot are skipped, leaving their bytes as they were.
 */
#include "renderer/render3d/shadows/shadow_uniforms_3d.h"

#include <algorithm>

#include "renderer/render3d/shadows/shadow_cascades_3d.h"

namespace game {
namespace {

// The absolute matrix times a translation by the render origin: shaders
// multiply it with origin-relative positions.
Mat4 relative_matrix(const Mat4d& m, const Vec3d& origin) {
  Mat4d t;
  t.at(0, 3) = origin.x;
  t.at(1, 3) = origin.y;
  t.at(2, 3) = origin.z;
  // The product is formed in double, so a large origin cancels against the matrix's own
  // translation before the result is narrowed to float.
  return (m * t).to_float();
}

const RenderView3D& cascade_at(const FrameEnvironment3D& env, int32_t i) {
  // The first cascade is stored apart from the other three, hence the shift by one; i must be 0 to
  // 3.
  return i == 0 ? env.cascade0 : env.cascades[static_cast<size_t>(i - 1)];
}

}  // namespace

std::array<float, 4> shadow_tint(const Color& color, float opacity, const ColorConverter3D& convert) {
  const Color c = convert ? convert(color) : color;
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const float rgb[3] = {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f)};
  std::array<float, 4> t{};
  // Opacity pulls each channel toward 1, which means no darkening: black at opacity 0.6 gives 0.4,
  // at opacity 0 gives 1.
  for (int i = 0; i < 3; ++i) t[static_cast<size_t>(i)] = 1.0f - (1.0f - rgb[i]) * o;
  t[3] = t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f ? 1.0f : 0.0f;
  return t;
}

void build_frame_shadows(FrameEnvironment3D& env, const FrameLightSet3D& lights, const Render3DSettings& settings) {
  if (lights.directional_count > 0 && lights.directional.shadow) {
    std::array<RenderView3D, 4> cascades;
    const int32_t count = build_directional_cascades(env.camera, lights.directional, settings, cascades);
    // When no cascade is valid the environment's cascade fields are not written and keep what they
    // held.
    if (count > 0) {
      env.cascade0 = cascades[0];
      env.cascade_count = count;
      env.shadow_mode = lights.directional.shadow_mode;
      env.blend_active = count > 1 && lights.directional.blend_splits ? 1 : 0;
      for (size_t i = 1; i < 4; ++i) env.cascades[i - 1] = cascades[i];
    }
  }
  // Runs whether or not the sun casts a shadow.
  assign_positional_shadows(lights.positional, lights.positional_count, settings, env.positional);
}

void write_shadow_uniforms(FrameEnvironment3D& env, const FrameLightSet3D& lights, const ColorConverter3D& convert) {
  EnvironmentBlock3D& b = env.block;
  const Vec3d& o = env.origin;
  if (env.cascade0.valid) {
    const RenderView3D& c0 = env.cascade0;
    b.set(8, 1.0f);
    b.set_mat(128, relative_matrix(c0.shadow_matrix, o));
    b.set4(192, c0.depth_bias, c0.normal_bias, 1.0f / static_cast<float>(std::max(c0.shadow_map_size, 1)), 0.0f);
    b.set4(208, c0.fade_begin, c0.fade_end, 0.0f, 0.0f);
    b.set4(224, c0.texel_origin_x, c0.texel_origin_y, 0.0f, 0.0f);
    if (lights.directional_count > 0) {
      const std::array<float, 4> t =
          shadow_tint(lights.directional.shadow_color, lights.directional.shadow_opacity, convert);
      b.set4(240, t[0], t[1], t[2], t[3]);
    }
    b.set(896, static_cast<float>(env.cascade_count));
    b.set(900, env.blend_active ? 1.0f : 0.0f);
    if (env.cascade_count > 1) {
      const int32_t n = std::min(env.cascade_count, 4);
      // All four far distances are written, with the last real one repeated: two cascades ending
      // at 20 and 100 give 20, 100, 100, 100.
      for (int32_t i = 0; i < 4; ++i) {
        const RenderView3D& c = cascade_at(env, std::min(i, n - 1));
        b.set(912 + 4 * static_cast<uint32_t>(i), c.view_far);
      }
      for (int32_t i = 0; i < n; ++i) {
        const RenderView3D& c = cascade_at(env, i);
        const uint32_t k = static_cast<uint32_t>(i);
        b.set_mat(928 + 64 * k, relative_matrix(c.shadow_matrix, o));
        b.set4(1184 + 16 * k, c.depth_bias, c.normal_bias, c.blur, c.split_scale);
        // Subtracting the rectangle's corner lets a texel position in the whole map be added
        // directly to get the world-anchored index. The single row at 224 needs no such step,
        // since cascade 0 starts at (0, 0) in every mode.
        b.set4(1248 + 16 * k, c.texel_origin_x - static_cast<float>(c.rect.x),
               c.texel_origin_y - static_cast<float>(c.rect.y), 0.0f, 0.0f);
      }
    }
  }
  const PositionalShadows3D& p = env.positional;
  if (p.used > 0) {
    b.set4(1312, 1.0f / static_cast<float>(std::max(p.header.atlas_size, 1)), 0.0f, 0.0f, 0.0f);
    for (int32_t s = 0; s < p.used; ++s) {
      const ShadowSlot3D& slot = p.slots[static_cast<size_t>(s)];
      const uint32_t k = static_cast<uint32_t>(s);
      b.set4(1328 + 16 * k, slot.depth_bias, slot.normal_bias, slot.blur, static_cast<float>(slot.first_tile));
      // A slot whose light index is out of range still gets its bias row and matrices, but its
      // tint row is not written.
      if (slot.light >= 0 && slot.light < lights.positional_count) {
        const LightRecord3D& l = lights.positional[static_cast<size_t>(slot.light)];
        const std::array<float, 4> t = shadow_tint(l.shadow_color, l.shadow_opacity, convert);
        b.set4(1456 + 16 * k, t[0], t[1], t[2], t[3]);
      }
      for (int32_t j = 0; j < slot.faces; ++j) {
        const uint32_t tile = static_cast<uint32_t>(slot.first_tile + j);
        // Bounds the matrix array at 48 tiles; a negative sum turns into a large unsigned value
        // and fails the test too.
        if (tile < 48) b.set_mat(1584 + 64 * tile, relative_matrix(slot.atlas_matrix[static_cast<size_t>(j)], o));
      }
    }
  }
}

}  // namespace game

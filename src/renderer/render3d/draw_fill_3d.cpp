/*
 * Works out what each draw needs before the passes run: its pipeline keys, its wet-surface terms,
 * the extra shader rows and the drawing order. Key selection turns draw parameters and the frame
 * environment into a shader id and feature set. The fix-up reads a record's fragment block, so
 * that block must be filled beforehand. Sorting leaves the draw list in place and writes only
 * indices.
 */
#include "renderer/render3d/draw_fill_3d.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/pipelines/shader_features_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/render3d/water/water_waves_3d.h"

namespace game {

uint16_t terrain_fragment_shader() {
  static const uint16_t id = intern_shader_stem("mesh3d_terrain.frag");
  return id;
}

bool shader_takes_features(uint16_t id) {
  return id == 0 || id == terrain_fragment_shader() || id == water_fragment_shader();
}

std::string surface_shader_stem_3d(uint16_t id) { return shader_stem_by_id(id); }

DrawPipelineKeys3D select_draw_pipeline_keys(const FrameEnvironment3D& env, const DrawParams3D& p, uint8_t kind) {
  DrawPipelineKeys3D k;
  // Any non-zero blend mode forces class 2, whatever class was asked for; outside class 2 the
  // blend mode is zeroed, so it cannot split otherwise equal keys.
  k.alpha_class = p.blend_mode != 0 ? 2 : p.alpha_class;
  k.blend_mode = k.alpha_class == 2 ? p.blend_mode : 0;
  k.cull = p.cull;
  const bool allowed = env.shading_model == 1 && kind != 1;
  const bool surface = allowed && p.surface_shader.id != 0 && p.shading != 1;
  k.surface_shader = surface ? 1 : 0;
  // A surface shader counts as PBR even when the shading value is not 2.
  k.pbr = allowed && (p.shading == 2 || surface) ? 1 : 0;
  k.shader_id = surface ? p.surface_shader.id : 0;
  // Water is tested before terrain, so a draw with both takes the water shader. Either one
  // replaces the shader id chosen above.
  if (k.pbr && p.shading == 2) {
    if (p.water_surface != nullptr) {
      k.water = 1;
      k.shader_id = water_fragment_shader();
    } else if (p.terrain_layers != nullptr) {
      k.terrain = 1;
      k.shader_id = terrain_fragment_shader();
    }
  }
  // Project shaders are not built per feature set, so their features keep the default value.
  if (shader_takes_features(k.shader_id)) {
    const bool normal_mapped = p.shading == 2 && p.normal_texture != nullptr && p.normal_scale != 0.0f;
    k.features = kind_shader_features(env.shader_features, normal_mapped, p.shading == 0);
    // A layered terrain's kind is its own layers and paths, so the set its
    // load warms covers what each of its draws asks for.
    if (k.terrain) k.features = with_terrain_features(k.features, true, p.terrain_layers);
    // A water surface's kind is its ripple path.
    if (k.water) k.features = with_water_features(k.features, p.water_surface);
  }
  return k;
}

WetResponse3D wet_surface_response(const DrawParams3D& p, float wetness) {
  WetResponse3D w;
  // With response 1, wetness 0.5, roughness 0.8 and specular 0.2, the amount is 0.5: the albedo
  // factor becomes 0.75, roughness 0.525 and specular 0.35.
  const float a = std::clamp(std::clamp(p.wet_response, 0.0f, 1.0f) * std::clamp(wetness, 0.0f, 1.0f), 0.0f, 1.0f);
  float s = std::clamp(p.specular, 0.0f, 1.0f);
  float r = std::clamp(p.roughness, 0.0f, 1.0f);
  if (a > 0.0f) {
    w.albedo_factor = 1.0f - 0.5f * a;
    // The min and max make wetting one-way: a surface already smoother than 0.25 is not roughened,
    // and specular above 0.5 is not lowered.
    r = r + (std::min(0.25f, r) - r) * a;
    s = s + (std::max(0.5f, s) - s) * a;
  }
  w.wet_amount = a;
  if (s > 0.0f) {
    // The floor of 0.2 bounds the highlight: sharpness runs from 0 at roughness 1 to 1248 at 0.2.
    // Strength grows with it, so a tighter highlight is also brighter.
    const float l = std::clamp(r, 0.2f, 1.0f);
    w.specular_sharpness = 2.0f / (l * l * l * l) - 2.0f;
    w.specular_strength = (w.specular_sharpness + 2.0f) * 0.125f * s;
  }
  return w;
}

void fill_surface_shader_rows(const FrameEnvironment3D& env, const Transform3D& transform, const float* params,
                              UniformBlock3D<192>& block) {
  // Offsets into the block are in bytes, so the 16 parameters from 112 end at 176, within the 192
  // bytes.
  block.set(28, static_cast<float>(env.time));
  const std::array<float, 4>& vp = env.viewport;
  block.set4(32, vp[0], vp[1], vp[2] != 0.0f ? 1.0f / vp[2] : 0.0f, vp[3] != 0.0f ? 1.0f / vp[3] : 0.0f);
  block.set4(48, 1.0f, 0.0f, 0.0f, 0.0f);
  Transform3D inverse;
  // A nearly flat basis has no usable inverse, so the default basis is kept and the frame origin
  // serves as the translation.
  if (std::fabs(transform.basis.determinant()) <= 1e-12) {
    inverse.origin = env.origin;
  } else {
    Transform3D relative = transform;
    // Subtracting the frame origin before inverting makes the rows take camera-relative positions
    // into model space.
    relative.origin = transform.origin - env.origin;
    inverse = relative.affine_inverse();
  }
  for (int r = 0; r < 3; ++r) {
    const Vec3d row = inverse.basis.row(r);
    block.set4(64 + 16 * static_cast<uint32_t>(r), static_cast<float>(row.x), static_cast<float>(row.y),
               static_cast<float>(row.z), static_cast<float>(inverse.origin[r]));
  }
  for (uint32_t i = 0; i < 16; ++i) block.set(112 + 4 * i, params != nullptr ? params[i] : 0.0f);
}

void draw_record_fixup(DrawRecord3D& record) {
  // The layered terrain shader is the engine's own and paints decals; a project surface shader does not.
  const bool engine_shaded = record.surface_shader == 0 || record.surface_shader == terrain_fragment_shader();
  // The flag is only ever raised here; a record that does not qualify keeps the value it had.
  if (record.kind == 0 && engine_shaded && record.alpha_class != 2 && record.fragment0.at(64) < 0.5f) {
    record.fragment0.set(108, 1.0f);
  }
}

void sort_draw_order(const std::vector<DrawRecord3D>& draws, std::vector<uint32_t>& out) {
  out.resize(draws.size());
  std::iota(out.begin(), out.end(), 0u);
  // Classes other than 0 and 1 all sort as blended.
  const auto rank = [](uint8_t c) { return c == 0 ? 0 : c == 1 ? 1 : 2; };
  std::stable_sort(out.begin(), out.end(), [&draws, &rank](uint32_t ia, uint32_t ib) {
    const DrawRecord3D& a = draws[ia];
    const DrawRecord3D& b = draws[ib];
    const int ra = rank(a.alpha_class), rb = rank(b.alpha_class);
    if (ra != rb) return ra < rb;
    // Priority outweighs distance: a blended draw of priority 0 at depth 5 comes before one of
    // priority 1 at depth 20. Within a priority the farther goes first, so nearer surfaces blend
    // over it.
    if (ra == 2) {
      if (a.priority != b.priority) return a.priority < b.priority;
      if (a.view_depth != b.view_depth) return a.view_depth > b.view_depth;
    } else {
      // State is compared before depth so that draws sharing it end up adjacent; near to far then
      // lets the depth test reject hidden pixels early.
      if (a.cull != b.cull) return a.cull < b.cull;
      if (a.surface_shader != b.surface_shader) return a.surface_shader < b.surface_shader;
      if (a.state_slot != b.state_slot) return a.state_slot < b.state_slot;
      if (a.nearest != b.nearest) return a.nearest < b.nearest;
      if (a.clamp != b.clamp) return a.clamp < b.clamp;
      if (a.view_depth != b.view_depth) return a.view_depth < b.view_depth;
    }
    return a.submission_index < b.submission_index;
  });
}

// Zero, negative and NaN components all count as not positive.
bool any_component_positive(float x, float y, float z) { return x > 0.0f || y > 0.0f || z > 0.0f; }

}  // namespace game

#pragma once
// The 96-byte per-draw block of the depth and normal-roughness prepass
// (fragment uniform slot 0 of the prepass draws); all 32-bit floats.
#include <cstddef>

#include "core/math/transform3d.h"

namespace game {

struct PrepassDrawUniforms {
  float camera_x[4] = {};  // the camera's axes, made orthonormal; w 0
  float camera_y[4] = {};
  float camera_z[4] = {};
  float albedo_alpha = 1.0f;
  float alpha_tested = 0;
  float alpha_cutoff = 0;
  float vertex_coloured = 0;
  float normal_map_scale = 0;
  float roughness = 1.0f;
  float wetness = 0;
  float metallic_roughness_texture = 0;
  float fade[2] = {};
  float thin_occluder = 0;
  // 0 here; the prepass writes the draw record's decal flag into it.
  float decal = 0;
};
static_assert(sizeof(PrepassDrawUniforms) == 96, "the prepass draws read 96 bytes");
static_assert(offsetof(PrepassDrawUniforms, camera_y) == 16);
static_assert(offsetof(PrepassDrawUniforms, camera_z) == 32);
static_assert(offsetof(PrepassDrawUniforms, albedo_alpha) == 48);
static_assert(offsetof(PrepassDrawUniforms, vertex_coloured) == 60);
static_assert(offsetof(PrepassDrawUniforms, normal_map_scale) == 64);
static_assert(offsetof(PrepassDrawUniforms, metallic_roughness_texture) == 76);
static_assert(offsetof(PrepassDrawUniforms, fade) == 80);
static_assert(offsetof(PrepassDrawUniforms, thin_occluder) == 88);
static_assert(offsetof(PrepassDrawUniforms, decal) == 92);

// One draw's material values as the prepass needs them.
struct PrepassDrawInputs {
  float albedo_alpha = 1.0f;  // the water surfaces pass 1
  bool alpha_tested = false;
  float alpha_cutoff = 0.5f;
  bool vertex_coloured = false;
  float normal_map_scale = 0.0f;  // 0 without a normal map
  bool pbr_material = false;
  float roughness = 1.0f;  // used only with a PBR material
  float wetness = 0.0f;    // used only with a PBR material; 0 without a wet response
  bool metallic_roughness_texture = false;
  float fade[2] = {0.0f, 0.0f};  // 0 unless the draw is fading
  bool thin_occluder = false;
};

PrepassDrawUniforms make_prepass_draw_uniforms(const Transform3D& camera, const PrepassDrawInputs& draw);

}  // namespace game

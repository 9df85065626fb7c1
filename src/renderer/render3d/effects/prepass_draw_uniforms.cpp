/*
 * Fills the prepass's per-draw uniform block from the camera and one draw's material values,
 * turning switches into 0 or 1 because the block holds only floats.
 */
#include "renderer/render3d/effects/prepass_draw_uniforms.h"

namespace game {
namespace {

void put_axis(float (&out)[4], const Vec3d& axis) {
  out[0] = static_cast<float>(axis.x);
  out[1] = static_cast<float>(axis.y);
  out[2] = static_cast<float>(axis.z);
  out[3] = 0.0f;
}

float flag(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

PrepassDrawUniforms make_prepass_draw_uniforms(const Transform3D& camera, const PrepassDrawInputs& draw) {
  PrepassDrawUniforms u;
  // Scale in the camera's transform is removed here, so the axes serve as pure directions.
  const Basis b = camera.basis.orthonormalized();
  put_axis(u.camera_x, b.x_axis);
  put_axis(u.camera_y, b.y_axis);
  put_axis(u.camera_z, b.z_axis);
  u.albedo_alpha = draw.albedo_alpha;
  u.alpha_tested = flag(draw.alpha_tested);
  u.alpha_cutoff = draw.alpha_cutoff;
  u.vertex_coloured = flag(draw.vertex_coloured);
  u.normal_map_scale = draw.normal_map_scale;
  // Without a PBR material the inputs' roughness, wetness and texture switch are ignored in favour
  // of fully rough, dry and untextured.
  u.roughness = draw.pbr_material ? draw.roughness : 1.0f;
  u.wetness = draw.pbr_material ? draw.wetness : 0.0f;
  u.metallic_roughness_texture = flag(draw.pbr_material && draw.metallic_roughness_texture);
  u.fade[0] = draw.fade[0];
  u.fade[1] = draw.fade[1];
  u.thin_occluder = flag(draw.thin_occluder);
  u.decal = 0.0f;
  return u;
}

}  // namespace game

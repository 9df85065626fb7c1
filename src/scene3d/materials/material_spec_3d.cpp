/*
 * Settles two material defaults that depend on whether the block wrote a value, which the
 * given-flags in the records tell.
 */
#include "scene3d/materials/material_spec_3d.h"

namespace game {

float effective_roughness(const NormalSpecular3D& lit, ShadingModel shading_model) {
  if (lit.roughness_given || shading_model != ShadingModel::Pbr) return lit.roughness;
  return 1.0f;
}

void apply_emission_texture_default(PbrInputs3D& pbr) {
  if (!pbr.emission_texture.empty() && !pbr.emission_given) pbr.emission = Color{1.0f, 1.0f, 1.0f, 1.0f};
}

}  // namespace game

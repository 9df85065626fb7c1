// Material record defaults and the roughness and emission rules.
#include "scene3d/materials/material_spec_3d.h"

#include <gtest/gtest.h>

namespace game {
namespace {

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};

TEST(MaterialSpec3D, Defaults) {
  // Nothing is set here, so each check below pins a default of the record itself, and a changed
  // default shows up in this test.
  const MaterialSpec3D m;
  EXPECT_TRUE(m.albedo_texture.empty());
  EXPECT_EQ(m.albedo_color, kWhite);
  EXPECT_EQ(m.texture_filter, 0) << "linear";
  EXPECT_FALSE(m.unshaded);
  EXPECT_EQ(m.cull, 0) << "back";
  EXPECT_EQ(m.transparency, 0) << "opaque";
  EXPECT_EQ(m.alpha_threshold, 0.5f);
  EXPECT_EQ(m.uv_scale, (Vec2{1, 1}));
  EXPECT_EQ(m.blend_mode, 0u);
  EXPECT_EQ(m.uv_offset, (Vec2{0, 0}));
  EXPECT_EQ(m.uv_scroll, (Vec2{0, 0}));
  EXPECT_EQ(m.normal_specular.normal_scale, 1.0f);
  EXPECT_EQ(m.normal_specular.specular, 0.0f);
  EXPECT_EQ(m.normal_specular.roughness, 0.5f);
  EXPECT_EQ(m.normal_specular.wet_response, 0.0f);
  // Both flags must be off. They tell a value that was written from a default that happens to be
  // equal, which the roughness rule below depends on.
  EXPECT_FALSE(m.normal_specular.specular_given || m.normal_specular.roughness_given);
  EXPECT_FALSE(m.disable_fog);
  EXPECT_EQ(m.pbr_inputs.metallic, 0.0f);
  EXPECT_EQ(m.pbr_inputs.emission, kBlack);
  EXPECT_EQ(m.pbr_inputs.emission_energy, 1.0f);
  EXPECT_EQ(m.pbr_inputs.ao_strength, 1.0f);
  EXPECT_EQ(m.shader.shader_id, 0) << "built-in shading";
  for (const auto& p : m.shader.shader_params) EXPECT_EQ(p, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(m.backlight.backlight, kBlack);
  EXPECT_FALSE(m.backlight.thin_occluder);

  // The tint is a separate type with its own defaults. They have to agree with those above, for
  // example roughness 0.5 in both.
  const GltfMaterialTint3D t;
  EXPECT_EQ(t.albedo_color, kWhite);
  EXPECT_EQ(t.uv_scale, (Vec2{1, 1}));
  EXPECT_EQ(t.normal_scale, 1.0f);
  EXPECT_EQ(t.specular, 0.0f);
  EXPECT_EQ(t.roughness, 0.5f);
  EXPECT_EQ(t.wet_response, 0.0f);
  EXPECT_EQ(t.blend_mode, 0u);
  EXPECT_EQ(t.backlight.backlight, kBlack);
}

TEST(MaterialSpec3D, EffectiveRoughness) {
  NormalSpecular3D lit;
  // The stored value is 0.5 in both calls. Under Pbr the unset flag turns it into 1.0, under
  // Lambert the 0.5 is used as it stands.
  EXPECT_EQ(effective_roughness(lit, ShadingModel::Pbr), 1.0f) << "not written: fully rough under pbr";
  EXPECT_EQ(effective_roughness(lit, ShadingModel::Lambert), 0.5f);
  lit.roughness = 0.2f;
  // Setting the number alone would not be enough: without this flag Pbr would still answer 1.0 and
  // not 0.2.
  lit.roughness_given = true;
  EXPECT_EQ(effective_roughness(lit, ShadingModel::Pbr), 0.2f);
  EXPECT_EQ(effective_roughness(lit, ShadingModel::Lambert), 0.2f);
}

TEST(MaterialSpec3D, EmissionTextureAloneShowsWhite) {
  PbrInputs3D pbr;
  apply_emission_texture_default(pbr);
  EXPECT_EQ(pbr.emission, kBlack) << "no texture: no glow";
  pbr.emission_texture = "assets/glow.png";
  // Second call on the same record. The colour is still the default black and not marked as
  // written, so now that a texture is present it becomes white.
  apply_emission_texture_default(pbr);
  EXPECT_EQ(pbr.emission, kWhite);

  PbrInputs3D written;
  written.emission_texture = "assets/glow.png";
  written.emission_given = true;  // the block wrote black itself
  // The only difference from the record above is the flag, so it alone keeps the black.
  apply_emission_texture_default(written);
  EXPECT_EQ(written.emission, kBlack);
}

}  // namespace
}  // namespace game

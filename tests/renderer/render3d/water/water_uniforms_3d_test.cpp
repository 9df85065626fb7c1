// The per-draw water uniforms: what each row carries, the guarded
// reciprocals and logarithms, and the corner's split into two floats.
#include "renderer/render3d/water/water_3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

WaterSurfaceState pond() {
  WaterSurfaceState s;
  s.world_corner = {100000.25, 1.5, -3.0};
  s.world_edge_x = {10, 0, 0};
  s.world_edge_z = {0, 0, 10};
  return s;
}

TEST(WaterUniforms, RowsCarryTheSurfaceAndTheFrame) {
  WaterSurfaceState s = pond();
  s.settings.wave_height = 1.0f;
  float material[48];
  for (int i = 0; i < 48; ++i) material[i] = static_cast<float>(i);
  WaterFrameInputs in;
  in.wind = {0.0f, 1.0f};
  in.time = 12.5;
  in.copy_made = true;
  in.depth_available = true;
  in.copy_width = 200;
  in.copy_height = 100;
  const WaterUniforms u = build_water_uniforms(s, material, in, nullptr);
  EXPECT_EQ(sizeof(u), 752u);
  EXPECT_EQ(u.f[47], 47.0f);  // the draw's material block first
  EXPECT_EQ(u.f[48], 6.0f);   // then the generated waves' count
  // The generated set follows the wind when the surface gives no direction.
  EXPECT_NEAR(u.f[52], 0.0f, 1e-6);
  EXPECT_NEAR(u.f[53], 1.0f, 1e-6);
  EXPECT_EQ(u.f[116], 12.5f);
  EXPECT_EQ(u.f[117], 1.0f);
  EXPECT_EQ(u.f[118], 1.0f);
  EXPECT_EQ(u.f[119], 0.0f);  // procedural ripples
  // The corner in a high and a low float that add back up.
  EXPECT_EQ(static_cast<double>(u.f[120]) + static_cast<double>(u.f[127]), 100000.25);
  EXPECT_EQ(u.f[124], 10.0f);
  EXPECT_EQ(u.f[130], 10.0f);
  EXPECT_NEAR(u.f[150], 0.0f, 1e-6);  // the wave direction row
  EXPECT_NEAR(u.f[151], 1.0f, 1e-6);
  // An identity view-projection is its own inverse.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(u.f[152 + i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  EXPECT_EQ(u.f[184], 1.0f / 200.0f);
  EXPECT_EQ(u.f[185], 1.0f / 100.0f);

  // Without the copy neither the refraction nor the depth is available.
  in.copy_made = false;
  const WaterUniforms deep = build_water_uniforms(s, material, in, nullptr);
  EXPECT_EQ(deep.f[117], 0.0f);
  EXPECT_EQ(deep.f[118], 0.0f);
  // A singular view-projection sends the identity as its inverse.
  in.view_projection = Mat4d{};
  for (double& m : in.view_projection.m) m = 0.0;
  const WaterUniforms flat = build_water_uniforms(s, material, in, nullptr);
  EXPECT_EQ(flat.f[152], 1.0f);
  EXPECT_EQ(flat.f[153], 0.0f);
}

TEST(WaterUniforms, GuardedValuesStayFinite) {
  WaterSurfaceState s = pond();
  s.settings.ripple_scale = 0.0f;
  s.settings.refraction_color = {0, 0, 0, 1};
  s.settings.absorption_distance = 2.0f;
  s.settings.roughness = 3.0f;
  s.settings.crest_foam = -1.0f;
  s.settings.wave_direction_set = true;
  s.settings.wave_direction = {0.0f, 0.0f};
  WaterUniforms u;
  // The colour converter is applied to the colours (not to their alpha).
  const ColorConverter3D halve = [](const Color& c) { return Color{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a}; };
  write_water_material_uniforms(s, s.settings.wave_direction, halve, u);
  EXPECT_EQ(u.f[143], 1.0f);                      // 1 / ripple_scale when it is 0
  EXPECT_NEAR(u.f[136], 6.9078 / 2.0, 1e-3);      // -ln(0.001) / distance
  EXPECT_NEAR(u.f[138], 6.9078 / 2.0, 1e-3);
  EXPECT_EQ(u.f[135], 1.0f);                      // roughness clamped
  EXPECT_EQ(u.f[141], 0.0f);                      // crest foam clamped
  EXPECT_NEAR(u.f[132], 0.02f, 1e-6);             // scattering through the converter
  EXPECT_NEAR(u.f[144], 0.46f, 1e-6);             // foam likewise
  EXPECT_EQ(u.f[150], 1.0f);                      // a zero direction falls back to +x
  EXPECT_EQ(u.f[151], 0.0f);
  s.settings.absorption_distance = 0.0f;
  s.settings.refraction_color = {1, 1, 1, 1};
  write_water_material_uniforms(s, {1, 0}, nullptr, u);
  EXPECT_EQ(u.f[136], 0.0f);  // clear water absorbs nothing, whatever its distance
}

}  // namespace
}  // namespace game

/*
 * Checks the CPU procedural sky from settings to pixels. Each sky test turns plain_sky() and an
 * optional sun into a ProceduralSky record, then inspects that record, evaluates single directions
 * with procedural_sky_radiance or bakes a panorama from it. Expected values are recomputed here
 * from the same formulas, so a changed curve or glow formula has to be changed in both places.
 */
#include "renderer/render3d/sky/procedural_sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace game {
namespace {

// Each gradient end has its own saturated colour, so a result's channels tell which end it came
// from. Curves and sun settings keep their defaults, which the literals 0.15, 0.02 and 30 degrees
// in the next test depend on.
SkySettings plain_sky() {
  SkySettings s;
  s.type = SkyType::Procedural;
  s.sky_top_color = {0.0f, 0.0f, 1.0f, 1.0f};
  s.sky_horizon_color = {1.0f, 1.0f, 1.0f, 1.0f};
  s.ground_bottom_color = {0.0f, 1.0f, 0.0f, 1.0f};
  s.ground_horizon_color = {1.0f, 0.0f, 0.0f, 1.0f};
  return s;
}

TEST(ProceduralSky, SettingsBecomeExponentsAndGlow) {
  const ProceduralSky p = build_procedural_sky(plain_sky(), nullptr, Basis{}, {});
  EXPECT_FLOAT_EQ(p.sky_exponent, 0.6f / 0.15f);
  EXPECT_FLOAT_EQ(p.ground_exponent, 0.6f / 0.02f);
  EXPECT_NEAR(p.glow_cosine, std::cos(30.0 * std::numbers::pi / 180.0), 1e-6);
  EXPECT_FLOAT_EQ(p.glow_exponent, 1.6f / std::pow(0.15f, 1.4f));
  EXPECT_EQ(p.has_sun, 0);
  SkySettings flat = plain_sky();
  flat.sky_curve = 0.0f;  // no division by zero
  // The curve is floored at 0.0001, which gives an exponent of 6000.
  EXPECT_FLOAT_EQ(build_procedural_sky(flat, nullptr, Basis{}, {}).sky_exponent, 0.6f / 0.0001f);
}

TEST(ProceduralSky, SunAtTheZenithBlendsItsGlow) {
  DirectionalLightRecord3D sun;
  sun.direction = {0.0, 0.0, 0.0};  // degenerate: taken as straight up
  sun.color = {1.0f, 0.5f, 0.25f, 1.0f};
  sun.energy = 2.0f;
  SkySettings s = plain_sky();
  ProceduralSky p = build_procedural_sky(s, &sun, Basis{}, {});
  EXPECT_EQ(p.has_sun, 1);
  EXPECT_EQ(p.sun_direction, (std::array<double, 3>{0.0, 1.0, 0.0}));
  EXPECT_EQ(p.sun_colour, (std::array<double, 3>{2.0, 1.0, 0.5}));
  // Rounded to the literal used for t below, so both sides share one cone edge.
  p.glow_cosine = 0.866f;
  // 20 degrees from the zenith (cos 0.9397).
  const double a = 20.0 * std::numbers::pi / 180.0;
  const std::array<double, 3> v{std::sin(a), std::cos(a), 0.0};
  const float c = static_cast<float>(v[1]);
  const float t = 1.0f - (1.0f - c) / (1.0f - 0.866f);
  const float w = std::clamp(std::pow(t, p.glow_exponent), 0.0f, 1.0f);
  // Top and horizon both have blue 1, so the gradient moves red and green alone: 0.0603 to the 4th
  // is about 1.3e-5.
  const float s_mix = std::clamp(std::pow(1.0f - c, p.sky_exponent), 0.0f, 1.0f);
  const std::array<double, 3> base{s_mix, s_mix, 1.0};
  const auto out = procedural_sky_radiance(p, v);
  for (size_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[ch], base[ch] + (p.sun_colour[ch] - base[ch]) * w, 1e-6);
  // t is about 0.55 and the exponent about 22.8, so the weight is tiny, near 1.2e-6, but positive
  // inside the cone.
  EXPECT_GT(w, 0.0f);
  // Straight up is the sun's disc colour.
  EXPECT_EQ(procedural_sky_radiance(p, {0.0, 1.0, 0.0}), p.sun_colour);
}

TEST(ProceduralSky, SunDirectionIsSeenInTheSkysFrame) {
  DirectionalLightRecord3D sun;
  sun.direction = {1.0, 0.0, 0.0};
  const Basis quarter = Basis::from_euler_yxz({0.0, std::numbers::pi / 2, 0.0});
  const ProceduralSky p = build_procedural_sky(plain_sky(), &sun, quarter, {});
  // The transpose of a rotation is its inverse, taking the world direction into the sky's frame; a
  // quarter turn about Y moves X onto the Z axis.
  const Vec3d expect = quarter.transposed() * Vec3d{1.0, 0.0, 0.0};
  EXPECT_NEAR(p.sun_direction[0], expect.x, 1e-9);
  EXPECT_NEAR(p.sun_direction[2], expect.z, 1e-9);
  EXPECT_NEAR(std::abs(p.sun_direction[2]), 1.0, 1e-9);
}

TEST(ProceduralSky, GradientsAndTheBakedImage) {
  const ProceduralSky p = build_procedural_sky(plain_sky(), nullptr, Basis{}, {});
  EXPECT_EQ(procedural_sky_radiance(p, {0.0, 1.0, 0.0}), (std::array<double, 3>{0.0, 0.0, 1.0}));   // top
  // Height 0 counts as sky: white, not the ground's red horizon.
  EXPECT_EQ(procedural_sky_radiance(p, {1.0, 0.0, 0.0}), (std::array<double, 3>{1.0, 1.0, 1.0}));   // horizon
  EXPECT_EQ(procedural_sky_radiance(p, {0.0, -1.0, 0.0}), (std::array<double, 3>{0.0, 1.0, 0.0}));  // ground
  const RgbFloatImage img = bake_procedural_panorama(p, 64);
  EXPECT_EQ(img.width, 64);
  EXPECT_EQ(img.height, 32);
  EXPECT_GT(img.texels[2], 0.9f);                       // row 0 looks up: blue
  EXPECT_GT(img.texels[img.texels.size() - 2], 0.9f);  // the last row looks down: green
  EXPECT_EQ(bake_procedural_panorama(p, 1).width, 2);
  // Bright sun colours are limited to the largest half.
  DirectionalLightRecord3D sun;
  sun.energy = 1e9f;
  const RgbFloatImage hot = bake_procedural_panorama(build_procedural_sky(plain_sky(), &sun, Basis{}, {}), 64);
  float top = 0.0f;
  for (const float v : hot.texels) top = std::max(top, v);
  EXPECT_EQ(top, 65504.0f);
}

TEST(LightRadiance, ConverterResultTimesEnergy) {
  const ColorConverter3D square = [](const Color& c) { return Color{c.r * c.r, c.g * c.g, c.b * c.b, c.a}; };
  // Energy multiplies after conversion: 0.5 squared times 4 is 1, whereas scaling first would give
  // 4.
  EXPECT_EQ(light_radiance(square, {0.5f, 1.0f, 0.0f, 0.2f}, 4.0f), (std::array<double, 3>{1.0, 4.0, 0.0}));
}

}  // namespace
}  // namespace game

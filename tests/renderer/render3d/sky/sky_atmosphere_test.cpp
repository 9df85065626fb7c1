// The atmosphere model on the CPU: the model's clamps, the phase functions'
// normalisation, the integrator's degenerate rays, table lookups, the sun's
// fade at the horizon, the Earth tables' known values and the colours of the
// sky view at noon and at dusk.
#include "renderer/render3d/sky/sky_atmosphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace game {
namespace {

constexpr double kPi = std::numbers::pi;

RgbFloatImage constant_table(int32_t w, int32_t h, float value) {
  RgbFloatImage t;
  t.width = w;
  t.height = h;
  t.texels.assign(static_cast<size_t>(w * h * 3), value);
  return t;
}

// The Earth tables, baked once for the file.
struct EarthTables {
  AtmosphereModel model = build_atmosphere_model(AtmosphereSettings{}, nullptr);
  RgbFloatImage transmittance = bake_transmittance_lut(model);
  RgbFloatImage multiscattering = bake_multiscattering_lut(model, transmittance);
};
const EarthTables& earth() {
  static const EarthTables tables;
  return tables;
}

TEST(AtmosphereModel, SettingsAreClampedAndTheGroundConverted) {
  AtmosphereSettings s;
  s.mie_eccentricity = 0.9999f;
  s.rayleigh_scale_height = 0.0f;
  s.ground_color = {0.8f, 0.4f, 0.2f, 0.3f};
  // The converter sees alpha 1 and its result is clamped to [0, 1].
  const ColorConverter3D convert = [](const Color& c) {
    EXPECT_EQ(c.a, 1.0f);
    return Color{c.r * 2.0f, c.g, -c.b, c.a};
  };
  const AtmosphereModel m = build_atmosphere_model(s, convert);
  EXPECT_FLOAT_EQ(m.mie_g, 0.999f);
  EXPECT_FLOAT_EQ(m.rayleigh_inv_scale_height, 10000.0f);
  EXPECT_FLOAT_EQ(m.top_radius, 6460.0f);
  EXPECT_NEAR(m.mie_extinction, 0.00444f, 1e-7);
  EXPECT_DOUBLE_EQ(m.ground_albedo[0], 1.0);
  EXPECT_NEAR(m.ground_albedo[1], 0.4, 1e-7);
  EXPECT_DOUBLE_EQ(m.ground_albedo[2], 0.0);
  s.mie_eccentricity = -0.9999f;
  EXPECT_FLOAT_EQ(build_atmosphere_model(s, nullptr).mie_g, -0.999f);
  // Without a converter the ground is taken as authored.
  EXPECT_NEAR(build_atmosphere_model(s, nullptr).ground_albedo[0], 0.8, 1e-7);
}

TEST(AtmosphereModel, ViewAltitudeStaysInsideTheAir) {
  AtmosphereSettings s;
  const AtmosphereModel earth_model = build_atmosphere_model(s, nullptr);
  s.atmosphere_height = 1.0f;
  const AtmosphereModel thin = build_atmosphere_model(s, nullptr);
  const struct {
    const AtmosphereModel* model;
    float in, out;
  } cases[] = {
      {&earth_model, -3.0f, 0.002f}, {&earth_model, 0.0f, 0.002f},    {&earth_model, 0.5f, 0.5f},
      {&earth_model, 500.0f, 99.998f}, {&thin, 5.0f, 0.998f}, {&thin, 0.4f, 0.4f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.model->clamp_view_altitude(c.in), c.out, 1e-5) << c.in;
}

TEST(AtmosphereModel, KeyChangesWithAnyModelValue) {
  const AtmosphereModel base = build_atmosphere_model(AtmosphereSettings{}, nullptr);
  AtmosphereSettings s;
  s.mie_scattering = 0.003997f;
  EXPECT_NE(atmosphere_model_key(base), atmosphere_model_key(build_atmosphere_model(s, nullptr)));
  // The sun disc and the aerial perspective do not touch the tables.
  s = AtmosphereSettings{};
  s.sun_disk_scale = 4.0f;
  s.aerial_perspective_distance_scale = 0.0f;
  EXPECT_EQ(atmosphere_model_key(base), atmosphere_model_key(build_atmosphere_model(s, nullptr)));
}

TEST(AtmosphereMedium, OzoneIsATentAt25Km) {
  AtmosphereSettings s;
  s.rayleigh_scattering = {0, 0, 0};
  s.mie_scattering = s.mie_absorption = 0.0f;
  s.ozone_absorption = {1, 1, 1};
  const AtmosphereModel m = build_atmosphere_model(s, nullptr);
  const struct {
    double h, ozone;
  } cases[] = {{5, 0}, {10, 0}, {17.5, 0.5}, {25, 1}, {32.5, 0.5}, {40, 0}, {60, 0}};
  for (const auto& c : cases) EXPECT_NEAR(sample_atmosphere_medium(m, c.h).extinction[1], c.ozone, 1e-9) << c.h;
  // Below the ground counts as the ground.
  const AtmosphereModel e = build_atmosphere_model(AtmosphereSettings{}, nullptr);
  EXPECT_EQ(sample_atmosphere_medium(e, -2.0).rayleigh, sample_atmosphere_medium(e, 0.0).rayleigh);
}

// Each phase function integrates to one over the sphere.
TEST(AtmospherePhase, IntegratesToOne) {
  for (const float g : {0.0f, 0.5f, 0.8f}) {
    double rayleigh = 0.0, mie = 0.0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const float mu = static_cast<float>(-1.0 + (i + 0.5) * 2.0 / n);
      const double w = 2.0 * kPi * 2.0 / n;
      rayleigh += rayleigh_phase(mu) * w;
      mie += cornette_shanks_phase(mu, g) * w;
    }
    EXPECT_NEAR(rayleigh, 1.0, 1e-3);
    EXPECT_NEAR(mie, 1.0, 2e-2) << g;
  }
  EXPECT_NEAR(cornette_shanks_phase(0.3f, 0.0f), rayleigh_phase(0.3f), 1e-6);
}

TEST(AtmosphereLut, SampledBilinearWithCentresOnTheEdges) {
  EXPECT_EQ(sample_rgb_lut(RgbFloatImage{}, 0.5f, 0.5f), (Rgb3d{0, 0, 0}));
  RgbFloatImage t = constant_table(2, 1, 0.0f);
  t.texels = {0, 1, 2, 10, 11, 12};
  const struct {
    float u;
    double r;
  } cases[] = {{0.0f, 0.0}, {0.25f, 2.5}, {0.5f, 5.0}, {1.0f, 10.0}, {-3.0f, 0.0}, {7.0f, 10.0}};
  for (const auto& c : cases) {
    const Rgb3d v = sample_rgb_lut(t, c.u, 0.7f);
    EXPECT_NEAR(v[0], c.r, 1e-6) << c.u;
    EXPECT_NEAR(v[2], c.r + 2.0, 1e-6) << c.u;
  }
}

TEST(AtmosphereLut, EarthTransmittanceStraightUp) {
  const RgbFloatImage& t = earth().transmittance;
  ASSERT_EQ(t.width, 256);
  ASSERT_EQ(t.height, 64);
  EXPECT_NEAR(t.texels[0], 0.941, 0.002);
  EXPECT_NEAR(t.texels[1], 0.869, 0.002);
  EXPECT_NEAR(t.texels[2], 0.764, 0.002);
  // Along the ground to the horizon the air is far thicker, red passes best.
  const float* horizon = &t.texels[3 * 255];
  EXPECT_LT(horizon[0], 0.2f);
  EXPECT_GT(horizon[0], horizon[1]);
  EXPECT_GT(horizon[1], horizon[2]);
}

TEST(AtmosphereSun, FadesAcrossTheHorizon) {
  const AtmosphereModel m = build_atmosphere_model(AtmosphereSettings{}, nullptr);
  const RgbFloatImage ones = constant_table(4, 4, 1.0f);
  const float a = kSunAngularRadius;
  const auto smooth = [&](float mu, float mu_h, float a_r) {
    const float t = std::clamp((mu - mu_h + a_r) / (2.0f * a_r), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  };
  // On the ground the horizon is mu 0; 10 km up it is below it.
  const float r_up = m.bottom_radius + 10.0f;
  const float s_up = m.bottom_radius / r_up;
  const float mu_h_up = -std::sqrt(1.0f - s_up * s_up);
  const struct {
    float r, mu;
    double want;
  } cases[] = {
      {m.bottom_radius, -0.01f, 0.0},
      {m.bottom_radius, -a, 0.0},
      {m.bottom_radius, 0.0f, 0.5},
      {m.bottom_radius, 0.5f * a, smooth(0.5f * a, 0.0f, a)},
      {m.bottom_radius, a, 1.0},
      {m.bottom_radius, 0.7f, 1.0},
      {r_up, mu_h_up - a * s_up * 1.01f, 0.0},
      {r_up, mu_h_up, 0.5},
      {r_up, 0.0f, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(sun_transmittance(m, ones, c.r, c.mu)[1], c.want, 1e-4) << c.r << " " << c.mu;
  }
  // Above the fade it is the table's value; an empty table gives nothing.
  const Rgb3d up = sun_transmittance(m, earth().transmittance, m.bottom_radius, 1.0f);
  EXPECT_NEAR(up[0], earth().transmittance.texels[0], 1e-6);
  EXPECT_EQ(sun_transmittance(m, RgbFloatImage{}, m.bottom_radius, 1.0f), (Rgb3d{0, 0, 0}));
}

TEST(AtmosphereIntegrator, DegenerateRaysNeverStopIt) {
  const EarthTables& e = earth();
  const double R = e.model.bottom_radius;
  // Leaving from above the atmosphere: nothing scattered, nothing dimmed.
  const ScatteringResult away = integrate_scattered_luminance(e.model, e.transmittance, &e.multiscattering,
                                                              {0, R + 200.0, 0}, {0, 1, 0}, {0, 1, 0}, 30, true);
  EXPECT_EQ(away.luminance, (Rgb3d{0, 0, 0}));
  EXPECT_EQ(away.transmittance, (Rgb3d{1, 1, 1}));
  // A zero direction too.
  EXPECT_EQ(integrate_scattered_luminance(e.model, e.transmittance, nullptr, {0, R + 1.0, 0}, {0, 0, 0}, {0, 1, 0},
                                          0, false)
                .transmittance,
            (Rgb3d{1, 1, 1}));
  // Straight down reaches the lit ground, which reflects the sun.
  const ScatteringResult down = integrate_scattered_luminance(e.model, e.transmittance, &e.multiscattering,
                                                              {0, R + 1.0, 0}, {0, -1, 0}, {0, 1, 0}, 30, true);
  EXPECT_TRUE(down.hit_ground);
  EXPECT_GT(down.luminance[0], 0.05);
  // Air without any extinction scatters linearly and stays finite.
  AtmosphereSettings clear;
  clear.rayleigh_scattering = {0, 0, 0};
  clear.mie_scattering = clear.mie_absorption = 0.0f;
  clear.ozone_absorption = {0, 0, 0};
  const AtmosphereModel m = build_atmosphere_model(clear, nullptr);
  const ScatteringResult r = integrate_scattered_luminance(m, e.transmittance, nullptr, {0, R + 1.0, 0}, {0, 1, 0},
                                                           {0, 1, 0}, 20, false);
  EXPECT_EQ(r.transmittance, (Rgb3d{1, 1, 1}));
  EXPECT_EQ(r.transfer, (Rgb3d{0, 0, 0}));
  EXPECT_TRUE(std::isfinite(r.luminance[0]));
}

TEST(AtmosphereLut, MultipleScatteringIsSmallAndPositive) {
  const RgbFloatImage& t = earth().multiscattering;
  ASSERT_EQ(t.width, 32);
  ASSERT_EQ(t.height, 32);
  // A sun overhead on the ground: blue scatters most.
  const float* noon = &t.texels[3 * 31];
  EXPECT_GT(noon[2], noon[0]);
  EXPECT_GT(noon[0], 0.0f);
  EXPECT_LT(noon[2], 0.5f);
  // A sun far below the horizon lights nothing.
  EXPECT_LT(t.texels[2], noon[2] * 0.05f);
}

// Rows 0..53 look above the horizon; row 0 is the zenith, column 0 the sun's side.
TEST(AtmosphereLut, SkyViewIsBlueAtNoonAndRedTowardADuskSun) {
  const EarthTables& e = earth();
  const RgbFloatImage noon = bake_sky_view_lut(e.model, e.transmittance, e.multiscattering, 0.1f, 1.0f);
  ASSERT_EQ(noon.width, 192);
  ASSERT_EQ(noon.height, 108);
  const float* zenith = &noon.texels[3 * 96];
  EXPECT_GT(zenith[2], zenith[1]);
  EXPECT_GT(zenith[1], zenith[0]);
  const float dusk_cos = static_cast<float>(std::sin(2.0 * kPi / 180.0));
  const RgbFloatImage dusk = bake_sky_view_lut(e.model, e.transmittance, e.multiscattering, 0.1f, dusk_cos);
  const float* toward = &dusk.texels[3 * (static_cast<size_t>(50) * 192)];
  EXPECT_GT(toward[0], toward[2]);
  // The far side of the dusk sky stays bluer than the sun's side.
  const float* away = &dusk.texels[3 * (static_cast<size_t>(50) * 192 + 191)];
  EXPECT_GT(away[2] / away[0], toward[2] / toward[0]);
}

TEST(AtmosphereEquirect, DirectionsAndTheSunsHeading) {
  const struct {
    double u, v;
    Rgb3d d;
  } cases[] = {{0.0, 0.5, {0, 0, -1}}, {0.25, 0.5, {1, 0, 0}}, {0.5, 0.5, {0, 0, 1}}, {0.3, 0.0, {0, 1, 0}},
               {0.3, 1.0, {0, -1, 0}}};
  for (const auto& c : cases) {
    const Rgb3d d = equirect_direction(c.u, c.v);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(d[i], c.d[i], 1e-9) << c.u << "," << c.v;
  }
  // A table that grows with the azimuth from the sun: the panorama is darkest
  // toward the sun's heading (+X here) and brightest opposite, times the
  // illuminance; a sun at the zenith has no heading and still converts.
  RgbFloatImage table = constant_table(3, 2, 0.0f);
  table.texels = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 1, 1, 1, 2, 2, 2};
  const std::array<float, 3> horizon = sky_view_horizon(0.1f, 6360.0f, 6460.0f);
  const RgbFloatImage p = sky_view_to_equirect(table, horizon, {1, 0.2, 0}, {2, 2, 2}, 16);
  ASSERT_EQ(p.width, 16);
  ASSERT_EQ(p.height, 8);
  const auto at = [&](int x, int y) { return p.texels[3 * static_cast<size_t>(y * 16 + x)]; };
  EXPECT_LT(at(4, 4), 1.2f);  // column 4 looks toward +X
  EXPECT_GT(at(12, 4), 3.4f);  // column 12 toward -X
  const RgbFloatImage up = sky_view_to_equirect(table, horizon, {0, 1, 0}, {1, 1, 1}, 2);
  EXPECT_EQ(up.width, 2);
  EXPECT_EQ(up.height, 1);
  for (const float v : up.texels) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace game

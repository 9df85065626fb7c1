#pragma once
// The physically based atmosphere on the CPU: a spherical planet under
// Rayleigh air, Mie haze and an ozone layer, a raymarching integrator, the
// three look-up tables it is baked into (transmittance 256 x 64, multiple
// scattering 32 x 32, sky view 192 x 108) and the conversion of the sky
// view into the equirect panorama that lights the world. Lengths are km,
// coefficients per km, angles radians. Pure functions; the table bakes fan
// their rows out through parallel_for.
#include <array>
#include <cstdint>
#include <string>

#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/render3d/sky/sky_image.h"
#include "renderer/render3d/sky/sky_settings.h"

namespace game {

using Rgb3d = std::array<double, 3>;

inline constexpr int32_t kTransmittanceLutWidth = 256, kTransmittanceLutHeight = 64;
inline constexpr int32_t kMultiscatteringLutSize = 32;
inline constexpr int32_t kSkyViewLutWidth = 192, kSkyViewLutHeight = 108;
inline constexpr int32_t kAtmospherePanoramaWidth = 512;
// The sun's angular radius (half of 0.5357 degrees); also the width of the
// fade as the sun sets behind the horizon.
inline constexpr float kSunAngularRadius = 0.004675f;

struct AtmosphereModel {
  float bottom_radius = 6360.0f;  // R
  float top_radius = 6460.0f;     // R_top
  Rgb3d rayleigh_scattering{};
  float rayleigh_inv_scale_height = 0.125f;
  float mie_scattering = 0.0f;
  float mie_extinction = 0.0f;
  float mie_inv_scale_height = 0.0f;
  float mie_g = 0.0f;
  Rgb3d ozone_absorption{};
  Rgb3d ground_albedo{};

  // Keeps a view 2 m off the ground and 2 m under the top.
  float clamp_view_altitude(float h) const;
};

// The medium at one altitude.
struct AtmosphereMedium {
  Rgb3d rayleigh{};
  float mie = 0.0f;
  Rgb3d extinction{};
};

struct ScatteringResult {
  Rgb3d luminance{};
  Rgb3d transmittance{1.0, 1.0, 1.0};
  Rgb3d transfer{};  // multiple-scattering transfer, only without a table
  bool hit_ground = false;
};

// The ground colour goes through `convert` (as authored without one).
AtmosphereModel build_atmosphere_model(const AtmosphereSettings& settings, const ColorConverter3D& convert);

// The key of everything that changes the transmittance and multiple-scattering tables.
std::string atmosphere_model_key(const AtmosphereModel& model);

AtmosphereMedium sample_atmosphere_medium(const AtmosphereModel& model, double altitude);

float rayleigh_phase(float mu);
float cornette_shanks_phase(float mu, float g);

// Without a multiple-scattering table the phase is isotropic and the
// transfer is accumulated (the multiple-scattering bake).
ScatteringResult integrate_scattered_luminance(const AtmosphereModel& model, const RgbFloatImage& transmittance,
                                               const RgbFloatImage* multiscattering, const Rgb3d& origin,
                                               const Rgb3d& direction, const Rgb3d& sun_direction, int32_t steps,
                                               bool quadratic_steps);

Rgb3d optical_depth_to_top(const AtmosphereModel& model, double r, float mu, int32_t steps);

// Bilinear with texel centres on the edges of [0, 1]; zero for an empty table.
Rgb3d sample_rgb_lut(const RgbFloatImage& image, float u, float v);

// Zero once the sun is more than its radius below the horizon, a smoothstep
// across the horizon, the table value above.
Rgb3d sun_transmittance(const AtmosphereModel& model, const RgbFloatImage& transmittance, float r, float mu_s);
Rgb3d multiscattering_at(const AtmosphereModel& model, const RgbFloatImage& multiscattering, float r, float mu_s);

RgbFloatImage bake_transmittance_lut(const AtmosphereModel& model);
RgbFloatImage bake_multiscattering_lut(const AtmosphereModel& model, const RgbFloatImage& transmittance);
// Sky luminance for a sun of unit illuminance seen from `view_altitude` km.
RgbFloatImage bake_sky_view_lut(const AtmosphereModel& model, const RgbFloatImage& transmittance,
                                const RgbFloatImage& multiscattering, float view_altitude, float sun_cos);

// `horizon` is sky_view_horizon's (r, zenith-horizon angle, beta) of the bake.
RgbFloatImage sky_view_to_equirect(const RgbFloatImage& sky_view, const std::array<float, 3>& horizon,
                                   const Rgb3d& sun_direction, const Rgb3d& illuminance, int32_t width);

// v = 0 looks up, u = 0 along -Z, u = 0.25 along +X.
Rgb3d equirect_direction(double u, double v);

// The medium values the lit shaders' aerial perspective reads.
AerialMedium3D aerial_medium(const AtmosphereModel& model);

// Everything of the atmosphere that Sky3D keeps between frames.
struct SkyAtmosphereState {
  std::string model_key;
  AtmosphereModel model{};
  RgbFloatImage transmittance, multiscattering, sky_view;
  std::string sky_view_key;
  std::array<float, 3> horizon{};  // of the last sky-view bake
  std::array<float, 2> sun_azimuth{1.0f, 0.0f};
  SkySunState sun{};
  float camera_altitude = 0.0f;          // km, clamped
  float sky_view_altitude = 0.0f;        // km, after the hysteresis
  float last_sky_view_altitude = -1.0f;  // km of the last sky-view bake
  uint64_t media_generations = 0, view_generations = 0;
  double transmittance_ms = 0.0, multiscattering_ms = 0.0, sky_view_ms = 0.0, bake_ms = 0.0;
  uint8_t sun_light = 0;  // the directional light is tinted by the transmittance
  float aerial_distance_scale = 0.0f;
};

}  // namespace game

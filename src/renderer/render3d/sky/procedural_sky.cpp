/*
 * Reduces the sky settings and the frame's sun to a small record, then evaluates it per view
 * direction. Colours are converted and curves become exponents once in the build step, so a lookup
 * needs just powers and blends. The bake walks an equirect image in parallel rows and stores the
 * clamped radiance of each texel's direction. Directions given to the lookup must be in the sky's
 * own frame, the one the sun is turned into.
 */
#include "renderer/render3d/sky/procedural_sky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

// Alpha is forced to 1 before the conversion; without a converter the colour passes through
// unchanged.
std::array<double, 3> linear(const ColorConverter3D& convert, const Color& c) {
  const Color in{c.r, c.g, c.b, 1.0f};
  const Color out = convert ? convert(in) : in;
  return {out.r, out.g, out.b};
}

std::array<double, 3> mix(const std::array<double, 3>& a, const std::array<double, 3>& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

}  // namespace

// Energy multiplies after the conversion, so it scales the converted light and is not bent by the
// colour curve.
std::array<double, 3> light_radiance(const ColorConverter3D& convert, const Color& colour, float energy) {
  const std::array<double, 3> c = linear(convert, colour);
  return {c[0] * energy, c[1] * energy, c[2] * energy};
}

ProceduralSky build_procedural_sky(const SkySettings& s, const DirectionalLightRecord3D* sun, const Basis& rotation,
                                   const ColorConverter3D& convert) {
  ProceduralSky p;
  p.sky_top = linear(convert, s.sky_top_color);
  p.sky_horizon = linear(convert, s.sky_horizon_color);
  p.ground_bottom = linear(convert, s.ground_bottom_color);
  p.ground_horizon = linear(convert, s.ground_horizon_color);
  // A smaller curve gives a steeper exponent: 0.15 gives 4 and 0.02 gives 30. The floor of 0.0001
  // prevents a division by zero.
  p.sky_exponent = 0.6f / std::max(s.sky_curve, 0.0001f);
  p.ground_exponent = 0.6f / std::max(s.ground_curve, 0.0001f);
  // The setting is in degrees; 30 gives a cosine of about 0.866.
  p.glow_cosine = static_cast<float>(std::cos(static_cast<double>(s.sun_angle_max) * std::numbers::pi / 180.0));
  p.glow_exponent = 1.6f / std::pow(std::max(s.sun_curve, 0.0001f), 1.4f);
  if (sun == nullptr) return p;
  p.has_sun = 1;
  Vec3d d = sun->direction;
  const double len = d.length();
  if (len > 0.0 && std::isfinite(len)) d = d / len;
  // A zero direction falls back to straight up. The comparisons are negated so that a NaN
  // component counts as too small.
  if (!(std::abs(d.x) >= 1e-5) && !(std::abs(d.y) >= 1e-5) && !(std::abs(d.z) >= 1e-5)) d = Vec3d{0.0, 1.0, 0.0};
  Vec3d local = rotation.transposed() * d;
  // Normalised again, as the basis may carry scale or rounding, and the glow test compares
  // cosines.
  const double ll = local.length();
  if (ll > 0.0) local = local / ll;
  p.sun_direction = {local.x, local.y, local.z};
  p.sun_colour = light_radiance(convert, sun->color, std::max(0.0f, sun->energy));
  p.disc_cosine = 1.0f;
  return p;
}

std::array<double, 3> procedural_sky_radiance(const ProceduralSky& p, const std::array<double, 3>& v) {
  const float y = std::clamp(static_cast<float>(v[1]), -1.0f, 1.0f);
  if (v[1] >= 0.0) {
    // The weight is 1 at the horizon and 0 at the zenith. With exponent 4, y = 0.5 gives 0.0625,
    // so the horizon colour stays in a low band. Clamping y keeps the base of the power
    // non-negative.
    const float s = std::clamp(std::pow(1.0f - y, p.sky_exponent), 0.0f, 1.0f);
    std::array<double, 3> colour = mix(p.sky_top, p.sky_horizon, s);
    if (p.has_sun != 0) {
      const float c = static_cast<float>(v[0] * p.sun_direction[0] + v[1] * p.sun_direction[1] +
                                         v[2] * p.sun_direction[2]);
      // The sun is tested in the upper half alone, so the ground covers it, while a sun below the
      // horizon can still glow above it.
      if (c > p.disc_cosine) {
        colour = p.sun_colour;
      } else if (c > p.glow_cosine) {
        // Runs from 0 at the glow's edge to 1 at the disc's. The branch conditions keep the
        // divisor positive. With the edge at 0.866 and exponent 22.78, c = 0.99 gives t of about
        // 0.925 and a weight near 0.17.
        const float t = 1.0f - (p.disc_cosine - c) / (p.disc_cosine - p.glow_cosine);
        const float w = std::clamp(std::pow(t, p.glow_exponent), 0.0f, 1.0f);
        colour = mix(colour, p.sun_colour, w);
      }
    }
    return colour;
  }
  const float g = std::clamp(std::pow(y + 1.0f, p.ground_exponent), 0.0f, 1.0f);
  return mix(p.ground_bottom, p.ground_horizon, g);
}

RgbFloatImage bake_procedural_panorama(const ProceduralSky& sky, int32_t width) {
  RgbFloatImage image;
  image.width = std::max(2, width);
  image.height = image.width / 2;
  image.texels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3u);
  const EquirectTrigTables trig(image.width, image.height);
  parallel_for(image.height, [&](int32_t j) {
    const size_t row = static_cast<size_t>(j);
    const double st = trig.sin_theta[row], ct = trig.cos_theta[row];
    float* out = &image.texels[row * static_cast<size_t>(image.width) * 3u];
    for (int32_t k = 0; k < image.width; ++k) {
      const size_t col = static_cast<size_t>(k);
      // Phi = 0 looks toward -Z and a quarter turn toward +X; theta is measured from the zenith.
      const std::array<double, 3> v{st * trig.sin_phi[col], ct, -st * trig.cos_phi[col]};
      const std::array<double, 3> c = procedural_sky_radiance(sky, v);
      for (int ch = 0; ch < 3; ++ch) {
        const double x = c[static_cast<size_t>(ch)];
        // 65504 is the largest finite half float. The comparison is false for NaN, so NaN is
        // stored as 0.
        out[col * 3u + static_cast<size_t>(ch)] = static_cast<float>(x > 0.0 ? std::min(x, 65504.0) : 0.0);
      }
    }
  });
  return image;
}

}  // namespace game

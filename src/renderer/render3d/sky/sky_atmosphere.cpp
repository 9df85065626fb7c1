/*
 * Turns authored sky settings into an atmosphere model, integrates sunlight scattered along rays
 * through it, and bakes the results into float RGB tables. The order of the bakes matters:
 * transmittance depends on the model alone, multiple scattering reads transmittance, and the sky
 * view reads both, so all three must come from the same model. The panorama step then resamples
 * the sky view without marching again. Each lookup inverts the coordinate mapping of its bake, so
 * a bake and its lookup have to change together. Nothing here keeps state between calls; parallel
 * bake rows share their inputs read-only and write separate texels.
 */
#include "renderer/render3d/sky/sky_atmosphere.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.14159265f;

double dot3(const Rgb3d& a, const Rgb3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Texels are RGB triples in row-major order. The full size is allocated up front, so rows filled
// in parallel never resize the vector.
RgbFloatImage zero_image(int32_t w, int32_t h) {
  RgbFloatImage image;
  image.width = w;
  image.height = h;
  image.texels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0.0f);
  return image;
}

// Does no bounds check: x and y must lie inside the image. Calls for different rows touch
// different floats, which lets the bakes run rows concurrently without a lock.
void store(RgbFloatImage& image, int32_t x, int32_t y, const Rgb3d& c) {
  float* t = &image.texels[3 * (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x))];
  for (size_t ch = 0; ch < 3; ++ch) t[ch] = static_cast<float>(c[ch]);
}

// The second table coordinate of an altitude: 0 for a planet without air.
float altitude_coordinate(const AtmosphereModel& m, float r) {
  const float span = m.top_radius - m.bottom_radius;
  return span > 0.0f ? (r - m.bottom_radius) / span : 0.0f;
}

}  // namespace

float AtmosphereModel::clamp_view_altitude(float h) const {
  // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
  // not allow. An atmosphere 0.003 km thick therefore yields 0.002 for every altitude.
  return std::clamp(h, 0.002f, std::max(0.002f, top_radius - bottom_radius - 0.002f));
}

AtmosphereModel build_atmosphere_model(const AtmosphereSettings& s, const ColorConverter3D& convert) {
  AtmosphereModel m;
  m.bottom_radius = s.planet_radius;
  m.top_radius = s.planet_radius + s.atmosphere_height;
  m.rayleigh_scattering = {s.rayleigh_scattering.x, s.rayleigh_scattering.y, s.rayleigh_scattering.z};
  // Scale heights are stored inverted, so sampling multiplies instead of dividing: 8 km becomes
  // 0.125. The floor keeps a zero height from dividing by zero.
  m.rayleigh_inv_scale_height = 1.0f / std::max(s.rayleigh_scale_height, 0.0001f);
  m.mie_scattering = s.mie_scattering;
  // Extinction is the sum of scattering and absorption, so with non-negative settings haze never
  // scatters more than it removes.
  m.mie_extinction = s.mie_scattering + s.mie_absorption;
  m.mie_inv_scale_height = 1.0f / std::max(s.mie_scale_height, 0.0001f);
  // At g = 1 or -1 the phase function's factor 1 - g * g would be zero, so the range stops just
  // short of both.
  m.mie_g = std::clamp(s.mie_eccentricity, -0.999f, 0.999f);
  m.ozone_absorption = {s.ozone_absorption.x, s.ozone_absorption.y, s.ozone_absorption.z};
  const Color authored{s.ground_color.r, s.ground_color.g, s.ground_color.b, 1.0f};
  const Color g = convert ? convert(authored) : authored;
  // Clamped after the conversion, because a converted colour may leave 0..1 and the ground must
  // not reflect more light than it receives.
  m.ground_albedo = {std::clamp(static_cast<double>(g.r), 0.0, 1.0), std::clamp(static_cast<double>(g.g), 0.0, 1.0),
                     std::clamp(static_cast<double>(g.b), 0.0, 1.0)};
  return m;
}

std::string atmosphere_model_key(const AtmosphereModel& m) {
  char buffer[512];
  // Nine significant digits tell any two different floats apart. Sixteen numbers of at most 16
  // characters plus 15 separators come to 271, so the buffer cannot truncate the key. A new model
  // field that affects the tables has to be added here, or stale tables would keep matching.
  std::snprintf(buffer, sizeof buffer,
                "%.9g,%.9g|%.9g,%.9g,%.9g,%.9g|%.9g,%.9g,%.9g,%.9g|%.9g,%.9g,%.9g|%.9g,%.9g,%.9g",
                static_cast<double>(m.bottom_radius), static_cast<double>(m.top_radius), m.rayleigh_scattering[0],
                m.rayleigh_scattering[1], m.rayleigh_scattering[2], static_cast<double>(m.rayleigh_inv_scale_height),
                static_cast<double>(m.mie_scattering), static_cast<double>(m.mie_extinction),
                static_cast<double>(m.mie_inv_scale_height), static_cast<double>(m.mie_g), m.ozone_absorption[0],
                m.ozone_absorption[1], m.ozone_absorption[2], m.ground_albedo[0], m.ground_albedo[1],
                m.ground_albedo[2]);
  return buffer;
}

AtmosphereMedium sample_atmosphere_medium(const AtmosphereModel& m, double altitude) {
  // Altitudes below the ground count as ground level; otherwise the exponentials would grow past
  // 1.
  const double h = std::max(0.0, altitude);
  const double d_r = std::exp(-h * m.rayleigh_inv_scale_height);
  const double d_m = std::exp(-h * m.mie_inv_scale_height);
  // The ozone layer: a tent peaking at 25 km, zero below 10 and above 40.
  const double d_o = std::max(0.0, 1.0 - std::abs(h - 25.0) / 15.0);
  AtmosphereMedium out;
  out.mie = static_cast<float>(m.mie_scattering * d_m);
  for (size_t c = 0; c < 3; ++c) {
    out.rayleigh[c] = m.rayleigh_scattering[c] * d_r;
    // Air only scatters, haze scatters and absorbs, and ozone only absorbs, so ozone appears here
    // and in neither scattering term. At 17.5 km the tent gives 1 - 7.5 / 15 = 0.5 of the ozone
    // coefficient.
    out.extinction[c] = out.rayleigh[c] + m.mie_extinction * d_m + m.ozone_absorption[c] * d_o;
  }
  return out;
}

// The divisor is 16 pi, which makes the phase integrate to 1 over the sphere. It runs from about
// 0.06 at a right angle to 0.12 straight ahead or back.
float rayleigh_phase(float mu) { return 3.0f * (1.0f + mu * mu) / 50.265484f; }

float cornette_shanks_phase(float mu, float g) {
  const float g2 = g * g;
  // With g = 0.999 and mu = 1 the base is (1 - g) squared, about 0.000001, where float rounding
  // could reach zero; the floor prevents that division. With g = 0 the whole function equals
  // rayleigh_phase.
  const float denominator = std::pow(std::max(0.000001f, 1.0f + g2 - 2.0f * g * mu), 1.5f);
  return 3.0f * (1.0f - g2) * (1.0f + mu * mu) / (25.132742f * (2.0f + g2) * denominator);
}

ScatteringResult integrate_scattered_luminance(const AtmosphereModel& m, const RgbFloatImage& transmittance,
                                               const RgbFloatImage* multiscattering, const Rgb3d& o,
                                               const Rgb3d& direction, const Rgb3d& s, int32_t steps,
                                               bool quadratic_steps) {
  ScatteringResult out;
  const double length = std::sqrt(dot3(direction, direction));
  // A zero or NaN direction returns the defaults: black, with full transmittance. The direction
  // may have any other length, but the sun direction is used as given and must be a unit vector.
  if (!(length > 0.0)) return out;
  const Rgb3d d{direction[0] / length, direction[1] / length, direction[2] / length};
  const int32_t n = std::max(steps, 1);
  const double R = m.bottom_radius, R_top = m.top_radius;

  // 1. Where the ray ends: the ground, else the top of the atmosphere.
  const double b = dot3(d, o), c = dot3(o, o);
  double t_max = 0.0;
  const double ground_disc = b * b - (c - R * R);
  // The nearer root of the ray and ground sphere, with -1 standing for a miss. From 1 km up
  // looking straight down, b = -6361 and the discriminant is 6360 squared, so t = 6361 - 6360 = 1.
  // A root behind the origin is not a hit, and the ray goes on to the top.
  const double t_ground = ground_disc >= 0.0 ? -b - std::sqrt(ground_disc) : -1.0;
  if (ground_disc >= 0.0 && t_ground > 0.0) {
    t_max = t_ground;
    out.hit_ground = true;
  } else {
    const double top_disc = b * b - (c - R_top * R_top);
    if (top_disc < 0.0) return out;
    // The farther root, where the ray leaves the atmosphere. If it is not positive, the whole
    // shell lies behind the origin and there is nothing to march.
    t_max = std::sqrt(top_disc) - b;
    if (t_max <= 0.0) return out;
  }

  // 2. Phases.
  float p_r = 0.07957747f, p_m = 0.07957747f;
  if (multiscattering != nullptr) {
    const float mu = static_cast<float>(dot3(s, d));
    p_r = rayleigh_phase(mu);
    p_m = cornette_shanks_phase(mu, m.mie_g);
  }

  // 3. The march.
  double t_previous = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    const double x = static_cast<double>(i) / n;
    // Quadratic spacing puts short steps near the eye: with 30 steps the first covers 1/900 of the
    // ray and the last 59/900.
    const double t = t_max * (quadratic_steps ? x * x : x);
    const double dt = t - t_previous;
    const double mid = 0.5 * (t_previous + t);
    t_previous = t;
    const Rgb3d p{o[0] + d[0] * mid, o[1] + d[1] * mid, o[2] + d[2] * mid};
    const double r = std::sqrt(dot3(p, p));
    const AtmosphereMedium medium = sample_atmosphere_medium(m, r - R);
    const float r_f = static_cast<float>(r);
    // The sun's cosine is taken against the local up at the sample, not at the origin, since up
    // turns along a long ray over a curved planet.
    const float mu_s = static_cast<float>(dot3(s, p) / r);
    const Rgb3d t_sun = sun_transmittance(m, transmittance, r_f, mu_s);
    Rgb3d psi{};
    if (multiscattering != nullptr) {
      psi = sample_rgb_lut(*multiscattering, mu_s * 0.5f + 0.5f, altitude_coordinate(m, r_f));
    }
    const float dt_f = static_cast<float>(dt);
    for (size_t ch = 0; ch < 3; ++ch) {
      const float scatter = static_cast<float>(medium.rayleigh[ch]) + medium.mie;
      float in_scatter = (static_cast<float>(medium.rayleigh[ch]) * p_r + medium.mie * p_m) *
                         static_cast<float>(t_sun[ch]);
      // Light that has bounced before is treated as arriving evenly from all sides, so it is
      // weighted by the full scattering coefficient and no phase.
      if (multiscattering != nullptr) in_scatter += scatter * static_cast<float>(psi[ch]);
      const float extinction = static_cast<float>(medium.extinction[ch]);
      const float e = std::exp(-extinction * dt_f);
      // The analytic integral over the step; zero extinction is linear.
      const bool thick = extinction > 1e-9f;
      const float step = thick ? (in_scatter - in_scatter * e) / extinction : in_scatter * dt_f;
      out.luminance[ch] += out.transmittance[ch] * step;
      if (multiscattering == nullptr) {
        // The light this step would pass on if its surroundings had a uniform luminance of 1. The
        // isotropic phase integrates to 1, so no phase factor appears.
        const float transfer = thick ? scatter * (1.0f - e) / extinction : scatter * dt_f;
        out.transfer[ch] += out.transmittance[ch] * transfer;
      }
      // Must follow both sums above: they need the transmittance up to the start of this step, as
      // the step's own attenuation is already in the analytic integral.
      out.transmittance[ch] *= e;
    }
  }

  // 4. The lit ground reflects.
  if (out.hit_ground) {
    const Rgb3d p{o[0] + d[0] * t_max, o[1] + d[1] * t_max, o[2] + d[2] * t_max};
    const double len = std::sqrt(dot3(p, p));
    const double mu = len > 0.0 ? dot3(s, p) / len : 0.0;
    const Rgb3d t_sun = sun_transmittance(m, transmittance, m.bottom_radius, static_cast<float>(mu));
    for (size_t ch = 0; ch < 3; ++ch) {
      out.luminance[ch] += t_sun[ch] * out.transmittance[ch] * m.ground_albedo[ch] * std::max(mu, 0.0) / kPi;
    }
  }
  return out;
}

Rgb3d optical_depth_to_top(const AtmosphereModel& m, double r, float mu, int32_t steps) {
  const int32_t n = std::max(steps, 1);
  const double R_top = m.top_radius;
  const double mu_d = mu;
  // Distance to the top sphere; straight up from the ground it is R_top - R. The ground is not
  // tested, so callers should pass rays that clear the planet, as the transmittance bake's mapping
  // does.
  const double D = std::max(0.0, std::sqrt(std::max(0.0, r * r * (mu_d * mu_d - 1.0) + R_top * R_top)) - r * mu_d);
  const double ds = D / n;
  Rgb3d tau{};
  for (int32_t k = 0; k < n; ++k) {
    const double s = (k + 0.5) * ds;
    // The law of cosines gives the radius at distance s without building a position vector.
    const double height = std::sqrt(s * s + 2.0 * r * mu_d * s + r * r) - m.bottom_radius;
    const AtmosphereMedium medium = sample_atmosphere_medium(m, height);
    for (size_t ch = 0; ch < 3; ++ch) tau[ch] += medium.extinction[ch] * ds;
  }
  return tau;
}

Rgb3d sample_rgb_lut(const RgbFloatImage& image, float u, float v) {
  // A texel vector shorter than its stated size counts as empty too, which keeps the reads below
  // in bounds.
  if (image.width <= 0 || image.height <= 0 ||
      image.texels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
    return {};
  }
  // Scaling by size - 1 matches bakes that divide by 31, 63, 107, 191 or 255. In a 32-wide table u
  // = 0.5 gives x = 15.5, an even mix of columns 15 and 16.
  const double x = std::clamp(static_cast<double>(u), 0.0, 1.0) * (image.width - 1);
  const double y = std::clamp(static_cast<double>(v), 0.0, 1.0) * (image.height - 1);
  const int32_t x0 = std::min(static_cast<int32_t>(std::floor(x)), image.width - 1);
  const int32_t y0 = std::min(static_cast<int32_t>(std::floor(y)), image.height - 1);
  const int32_t x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
  const double fx = x - x0, fy = y - y0;
  const auto at = [&](int32_t tx, int32_t ty, size_t ch) {
    return static_cast<double>(
        image.texels[3 * (static_cast<size_t>(ty) * static_cast<size_t>(image.width) + static_cast<size_t>(tx)) + ch]);
  };
  Rgb3d out{};
  for (size_t ch = 0; ch < 3; ++ch) {
    const double top = at(x0, y0, ch) + (at(x1, y0, ch) - at(x0, y0, ch)) * fx;
    const double bottom = at(x0, y1, ch) + (at(x1, y1, ch) - at(x0, y1, ch)) * fx;
    out[ch] = top + (bottom - top) * fy;
  }
  return out;
}

Rgb3d sun_transmittance(const AtmosphereModel& m, const RgbFloatImage& table, float r, float mu_s) {
  const float R = m.bottom_radius, R_top = m.top_radius;
  const float s = R / std::max(r, R);
  // Cosine of the zenith angle at which the horizon lies: 0 on the ground, and about -0.175 at
  // radius 6460 over a 6360 planet, some 10 degrees below horizontal.
  const float mu_h = -std::sqrt(std::max(0.0f, 1.0f - s * s));
  // Converts the sun's angular radius into a difference of cosines; near the horizon a cosine
  // changes by the sine of the angle, which is s. A sun centred on the horizon gets t = 0.5 and so
  // half the light.
  const float a = kSunAngularRadius * s;
  const float t = std::clamp((mu_s - mu_h + a) / (2.0f * a), 0.0f, 1.0f);
  const float w = t * t * (3.0f - 2.0f * t);
  if (w <= 0.0f) return {};
  const float H = std::sqrt(std::max(0.0f, R_top * R_top - R * R));
  const float rc = std::clamp(r, R, R_top);
  const float rho = std::sqrt(std::max(0.0f, rc * rc - R * R));
  const float mu = std::clamp(mu_s, -1.0f, 1.0f);
  const float d = std::sqrt(std::max(0.0f, rc * rc * (mu * mu - 1.0f) + R_top * R_top)) - rc * mu;
  // Inverse of the mapping in bake_transmittance_lut: the shortest path, straight up, lands on x =
  // 0 and the path grazing the horizon on x = 1. Equal limits mean there is no air, so column 0 is
  // used.
  const float d_min = R_top - rc, d_max = rho + H;
  const float x_mu = d_max > d_min ? (std::max(d, 0.0f) - d_min) / (d_max - d_min) : 0.0f;
  const float x_r = H > 0.0f ? rho / H : 0.0f;
  Rgb3d out = sample_rgb_lut(table, x_mu, x_r);
  for (double& c : out) c *= w;
  return out;
}

Rgb3d multiscattering_at(const AtmosphereModel& m, const RgbFloatImage& table, float r, float mu_s) {
  return sample_rgb_lut(table, mu_s * 0.5f + 0.5f, altitude_coordinate(m, r));
}

RgbFloatImage bake_transmittance_lut(const AtmosphereModel& m) {
  RgbFloatImage out = zero_image(kTransmittanceLutWidth, kTransmittanceLutHeight);
  const double R = m.bottom_radius, R_top = m.top_radius;
  const double H = std::sqrt(std::max(0.0, R_top * R_top - R * R));
  parallel_for(kTransmittanceLutHeight, [&](int32_t y) {
    // Rows are even in rho, the distance to the horizon, which crowds them near the ground. With
    // radii 6360 and 6460, H is about 1132 km and row 1 lies only about 25 m up.
    const double x_r = std::clamp(y / 63.0, 0.0, 1.0);
    const double rho = x_r * H;
    const double r = std::sqrt(rho * rho + R * R);
    for (int32_t x = 0; x < kTransmittanceLutWidth; ++x) {
      const double x_mu = std::clamp(x / 255.0, 0.0, 1.0);
      const double d_min = R_top - r, d_max = rho + H;
      const double d = d_min + x_mu * (d_max - d_min);
      // Recovers the zenith cosine from the path length d by the law of cosines. At the top
      // looking up d is zero, which would divide by zero, so the cosine is set to 1.
      const double mu = d == 0.0 ? 1.0 : std::clamp((H * H - rho * rho - d * d) / (2.0 * r * d), -1.0, 1.0);
      const Rgb3d tau =
          optical_depth_to_top(m, static_cast<double>(static_cast<float>(r)), static_cast<float>(mu), 40);
      store(out, x, y, {std::exp(-tau[0]), std::exp(-tau[1]), std::exp(-tau[2])});
    }
  });
  return out;
}

RgbFloatImage bake_multiscattering_lut(const AtmosphereModel& m, const RgbFloatImage& transmittance) {
  RgbFloatImage out = zero_image(kMultiscatteringLutSize, kMultiscatteringLutSize);
  // 64 directions in eight equal-area bands of eight.
  std::array<Rgb3d, 64> directions{};
  for (int32_t i = 0; i < 8; ++i) {
    // Equal steps in y cut a sphere into bands of equal area, so the 64 directions can be averaged
    // without weights. The band centres run from 0.875 down to -0.875.
    const double y = 1.0 - (i + 0.5) / 4.0;
    const double rho = std::sqrt(std::max(0.0, 1.0 - y * y));
    for (int32_t j = 0; j < 8; ++j) {
      const double phi = (j + 0.5) * 2.0 * kPi / 8.0;
      directions[static_cast<size_t>(8 * i + j)] = {rho * std::cos(phi), y, rho * std::sin(phi)};
    }
  }
  const float span = m.top_radius - m.bottom_radius;
  parallel_for(kMultiscatteringLutSize, [&](int32_t y) {
    const float altitude = m.clamp_view_altitude((static_cast<float>(y) / 31.0f) * span);
    const Rgb3d origin{0.0, static_cast<double>(m.bottom_radius) + altitude, 0.0};
    for (int32_t x = 0; x < kMultiscatteringLutSize; ++x) {
      // Inverse of the lookup's mu_s * 0.5 + 0.5: column 0 has the sun straight below, column 31
      // straight above.
      const double mu_s = 2.0 * x / 31.0 - 1.0;
      const Rgb3d sun{std::sqrt(std::max(0.0, 1.0 - mu_s * mu_s)), mu_s, 0.0};
      Rgb3d l{}, f{};
      for (const Rgb3d& d : directions) {
        const ScatteringResult r = integrate_scattered_luminance(m, transmittance, nullptr, origin, d, sun, 20, false);
        for (size_t ch = 0; ch < 3; ++ch) {
          l[ch] += r.luminance[ch];
          f[ch] += r.transfer[ch];
        }
      }
      Rgb3d texel{};
      // Dividing by 64 averages over the sphere. Each further bounce scales the light by the mean
      // transfer f, so all bounces sum to 1 + f + f * f + ... = 1 / (1 - f); f = 0.2 gives 1.25.
      // The floor keeps the sum finite as f nears 1.
      for (size_t ch = 0; ch < 3; ++ch) texel[ch] = (l[ch] / 64.0) / std::max(0.0001, 1.0 - f[ch] / 64.0);
      store(out, x, y, texel);
    }
  });
  return out;
}

RgbFloatImage bake_sky_view_lut(const AtmosphereModel& m, const RgbFloatImage& transmittance,
                                const RgbFloatImage& multiscattering, float view_altitude, float sun_cos) {
  RgbFloatImage out = zero_image(kSkyViewLutWidth, kSkyViewLutHeight);
  const float altitude = m.clamp_view_altitude(view_altitude);
  const std::array<float, 3> horizon = sky_view_horizon(altitude, m.bottom_radius, m.top_radius);
  const float zha = horizon[1], beta = horizon[2];
  const Rgb3d origin{0.0, static_cast<double>(horizon[0]), 0.0};
  const double mu = std::clamp(static_cast<double>(sun_cos), -1.0, 1.0);
  // The sun always sits at azimuth 0, towards +X, so the table depends on its height alone and its
  // real azimuth is applied in sky_view_to_equirect.
  const Rgb3d sun{std::sqrt(std::max(0.0, 1.0 - mu * mu)), mu, 0.0};
  parallel_for(kSkyViewLutHeight, [&](int32_t y) {
    const float v = std::clamp(static_cast<float>(y) / 107.0f, 0.0f, 1.0f);
    // Rows 0..53 above the geometric horizon, 54..107 below; densest at it.
    const float theta = v < 0.5f ? (1.0f - (1.0f - 2.0f * v) * (1.0f - 2.0f * v)) * zha
                                 : zha + (2.0f * v - 1.0f) * (2.0f * v - 1.0f) * beta;
    const double st = std::sin(static_cast<double>(theta)), ct = std::cos(static_cast<double>(theta));
    for (int32_t x = 0; x < kSkyViewLutWidth; ++x) {
      const double u = std::clamp(x / 191.0, 0.0, 1.0);
      // Columns cover half a turn, as the sky mirrors across the sun's vertical plane. Squaring u
      // packs them near the sun: the middle of the table is 45 degrees away, not 90.
      const double phi = kPi * u * u;
      const Rgb3d d{std::cos(phi) * st, ct, std::sin(phi) * st};
      store(out, x, y, integrate_scattered_luminance(m, transmittance, &multiscattering, origin, d, sun, 30, true)
                           .luminance);
    }
  });
  return out;
}

RgbFloatImage sky_view_to_equirect(const RgbFloatImage& sky_view, const std::array<float, 3>& horizon,
                                   const Rgb3d& sun_direction, const Rgb3d& illuminance, int32_t width) {
  const int32_t w = std::max(width, 2), h = w / 2;
  RgbFloatImage out = zero_image(w, h);
  double sx = sun_direction[0], sz = sun_direction[2];
  const double sl = std::sqrt(sx * sx + sz * sz);
  // A sun at the zenith or nadir has no azimuth. The sky is then symmetric about the vertical, so
  // any axis serves.
  if (sl < 0.000001) {
    sx = 1.0;
    sz = 0.0;
  } else {
    sx /= sl;
    sz /= sl;
  }
  const float zha = horizon[1], beta = horizon[2];
  parallel_for(h, [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      Rgb3d d = equirect_direction((x + 0.5) / w, (y + 0.5) / h);
      const double len = std::sqrt(dot3(d, d));
      if (len > 0.0) d = {d[0] / len, d[1] / len, d[2] / len};
      const float theta = static_cast<float>(std::acos(std::clamp(d[1], -1.0, 1.0)));
      const double l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
      // Straight up or down the azimuth is taken as the sun's.
      const double cos_phi = l > 0.000001 ? (d[0] * sx + d[2] * sz) / l : 1.0;
      // The arccosine folds both sides of the sun onto 0..pi, the half turn the table holds.
      const float phi = static_cast<float>(std::acos(std::clamp(cos_phi, -1.0, 1.0)));
      const float u = std::sqrt(std::clamp(phi / kPiF, 0.0f, 1.0f));
      // Undoes the bake's row spacing, so horizon must be the one that bake used. Theta at 0.75 of
      // zha gives 0.5 * (1 - sqrt(0.25)) = 0.25, and the bake maps v = 0.25 back to 0.75 of zha.
      const float v = theta < zha ? 0.5f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - theta / zha)))
                                  : 0.5f + 0.5f * std::sqrt(std::clamp((theta - zha) / std::max(beta, 0.000001f),
                                                                       0.0f, 1.0f));
      Rgb3d c = sample_rgb_lut(sky_view, u, v);
      // The table was baked for a sun of unit illuminance, so brightness and tint can change here
      // without a new bake.
      for (size_t ch = 0; ch < 3; ++ch) c[ch] *= illuminance[ch];
      store(out, x, y, c);
    }
  });
  return out;
}

// The result has unit length. Continuing round, u = 0.5 looks along +Z and u = 0.75 along -X.
Rgb3d equirect_direction(double u, double v) {
  const double a = 2.0 * kPi * u, b = kPi * v;
  return {std::sin(a) * std::sin(b), std::cos(b), -std::cos(a) * std::sin(b)};
}

// Carries over only air and haze; ozone, the radii and the ground albedo are left out. Scale
// heights stay inverted.
AerialMedium3D aerial_medium(const AtmosphereModel& m) {
  AerialMedium3D out;
  out.rayleigh_scattering = m.rayleigh_scattering;
  out.rayleigh_inverse_scale_height = m.rayleigh_inv_scale_height;
  out.mie_scattering = m.mie_scattering;
  out.mie_extinction = m.mie_extinction;
  out.mie_inverse_scale_height = m.mie_inv_scale_height;
  out.mie_g = m.mie_g;
  return out;
}

}  // namespace game

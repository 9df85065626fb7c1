/*
 * Models clouds as a thin spherical shell above the viewer and shades where a view ray meets it.
 * Settings and geometry become a CloudLayer3D, and bake_cloud_lut precomputes the air and light
 * terms for that same geometry, one quantity per table row. cloud_shade intersects the shell,
 * samples coverage from a map or from noise, and combines it with the table into colour and
 * opacity. composite_clouds_equirect repeats this for each panorama pixel and blends in place. The
 * table must come from the geometry the layer was built with, as its rows are indexed by cosines
 * relative to it.
 */
#include "renderer/render3d/sky/cloud_layer.h"

#include <algorithm>
#include <cmath>

#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

constexpr double kPi = 3.14159265358979323846;

double dot3(const Rgb3d& a, const Rgb3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Rgb3d normalised(const Rgb3d& v) {
  const double l = std::sqrt(dot3(v, v));
  // A zero vector stays zero instead of becoming NaN.
  return l > 0.0 ? Rgb3d{v[0] / l, v[1] / l, v[2] / l} : Rgb3d{};
}

CloudLayerGeometry geometry_of(const CloudLayer3D& l) {
  return {l.view_radius, l.layer_radius, l.radius_term, l.horizon_cos};
}

void store(RgbFloatImage& image, int32_t x, int32_t y, const Rgb3d& c) {
  float* t = image.texels.data() + 3 * (static_cast<size_t>(y) * image.width + x);
  for (size_t ch = 0; ch < 3; ++ch) t[ch] = static_cast<float>(c[ch]);
}

// A table row at u (texel centres on the edges of [0, 1]).
Rgb3d table_row(const RgbFloatImage& table, int32_t row, float u) {
  // Lands on the centre of the wanted row, so unrelated rows do not blend: row 2 of five gives
  // 0.5.
  const float v = table.height > 1 ? static_cast<float>(row) / static_cast<float>(table.height - 1) : 0.0f;
  return sample_rgb_lut(table, u, v);
}

float henyey_greenstein(float g, float mu) {
  // The floor keeps the division finite when g nears 1 and the view points straight at the light.
  // With g = 0 the result is 1 / (4 pi), about 0.08, in every direction.
  const float denom = std::max(0.000001f, 1.0f + g * g - 2.0f * g * mu);
  return (1.0f - g * g) / (12.566371f * denom * std::sqrt(denom));
}

// Bilinear lookup of the map's coverage grid in direction d (camera frame).
float sample_map_grid(const CloudLayer3D& layer, const CloudMap& map, float x, float z, float y) {
  // The height is the last parameter, after z, so the vector is put back in x, y, z order here.
  Rgb3d d = normalised({x, y, z});
  const double a = layer.rotation_cos * d[0] - layer.rotation_sin * d[2];
  const double b = layer.rotation_cos * d[2] + layer.rotation_sin * d[0];
  // Azimuth as a fraction of a turn: without rotation, -z gives 0 and +x gives 0.25.
  double u = std::atan2(a, -b) / (2.0 * kPi);
  if (u < 0.0) u += 1.0;
  const int32_t gw = map.grid_width, gh = map.grid_height;
  const double X = gw * u - 0.5;
  // Runs from 0 at the zenith to 1 at the horizon; directions below the horizon reuse the last
  // row.
  const double v = std::min(1.0, std::acos(std::clamp(d[1], -1.0, 1.0)) / (kPi / 2.0));
  const double Y = std::clamp(v * gh - 0.5, 0.0, static_cast<double>(gh - 1));
  const double fx = std::floor(X);
  const int32_t ix = static_cast<int32_t>(fx);
  // Columns wrap around the sky. The second modulo is needed because % keeps the sign of its left
  // side: with 8 columns, u = 0 gives ix = -1, which becomes 7 and blends evenly with column 0.
  const int32_t x0 = ((ix % gw) + gw) % gw, x1 = (((ix + 1) % gw) + gw) % gw;
  const int32_t y0 = std::min(static_cast<int32_t>(Y), gh - 1), y1 = std::min(y0 + 1, gh - 1);
  const double wx = X - fx, wy = Y - y0;
  const auto at = [&](int32_t c, int32_t r) { return static_cast<double>(map.grid[static_cast<size_t>(r) * gw + c]); };
  const double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
  const double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
  return static_cast<float>(top + (bottom - top) * wy);
}

}  // namespace

CloudLayerGeometry cloud_layer_geometry(const AtmosphereModel& model, float view_altitude, float layer_altitude) {
  CloudLayerGeometry g;
  const double R = model.bottom_radius;
  g.view_radius = R + model.clamp_view_altitude(view_altitude);
  g.layer_radius = R + model.clamp_view_altitude(layer_altitude);
  // Written as a product so that a thin slab keeps its precision.
  g.radius_term = (g.layer_radius - g.view_radius) * (g.layer_radius + g.view_radius);
  const double ratio = R / g.view_radius;
  // Cosine of the ray that just grazes the ground: 0 for a viewer on the ground, below 0 for a
  // higher one. The max absorbs rounding that would put a negative number under the root.
  g.horizon_cos = static_cast<float>(-std::sqrt(std::max(0.0, 1.0 - ratio * ratio)));
  return g;
}

std::array<double, 2> cloud_drift(const WindSettings& wind, float wind_speed, double time) {
  // The negated comparisons also turn a NaN speed or strength into no drift.
  if (!(wind_speed > 0.0f) || !(wind.strength > 0.0f)) return {0.0, 0.0};
  double t = time;
  const double f = wind.gust_frequency, A = wind.gust_amplitude;
  // The frequency must be above 0, because the integral divides by w.
  if (f > 0.0 && A != 0.0) {
    // The integral of a speed modulated by 1 + A sin(2 pi f t).
    const double w = 2.0 * kPi * f;
    t = time + A * (1.0 - std::cos(w * time)) / w;
  }
  // Computed from the absolute time with no stored state, so equal times give equal offsets.
  // Strength 1 and speed 10 over 100 seconds without gusts give a distance of 1.
  const double distance = static_cast<double>(wind.strength) * t * wind_speed * 0.001;
  return {wind.direction_x * distance, wind.direction_z * distance};
}

CloudLayer3D build_cloud_layer(const CloudLayerSettings& s, const CloudLayerGeometry& g, const Vec3d& camera,
                               const std::array<double, 2>& drift, const ColorConverter3D& convert) {
  CloudLayer3D l;
  // The layer is active only when it lies above the viewer; a camera at or above it gets no
  // clouds.
  l.active = s.declared && g.radius_term > 0.0 ? 1 : 0;
  l.texture_mode = s.texture.empty() ? 0 : 1;
  l.coverage_share = std::clamp(s.coverage, 0.0f, 1.0f);
  l.opacity = std::clamp(s.opacity, 0.0f, 1.0f);
  l.density = std::max(s.density, 0.0f);
  l.thickness = std::max(s.thickness, 0.001f);
  // Must stay above 0, since cloud_shade divides by it for its shadow footprint.
  l.frequency = std::max(s.frequency, 0.0001f);
  l.octaves = std::clamp(s.fractal_octaves, 1, 10);
  l.gain = std::clamp(s.fractal_gain, 0.0f, 1.0f);
  l.steps = std::clamp(s.steps, 0, 16);
  l.view_radius = g.view_radius;
  l.layer_radius = g.layer_radius;
  l.radius_term = g.radius_term;
  l.horizon_cos = g.horizon_cos;
  // A map is fixed to the sky: it neither drifts nor follows the camera.
  const std::array<double, 2> d = l.texture_mode != 0 ? std::array<double, 2>{0.0, 0.0} : drift;
  // Adding the camera position pins the noise to the world, and subtracting the drift carries the
  // pattern along the wind. The map lookup does not read these offsets.
  l.offset_x = static_cast<float>(camera.x * 0.001 - d[0]);
  l.offset_z = static_cast<float>(camera.z * 0.001 - d[1]);
  const double radians = static_cast<double>(s.rotation) * kPi / 180.0;
  l.rotation_cos = static_cast<float>(std::cos(radians));
  l.rotation_sin = static_cast<float>(std::sin(radians));
  const Color authored{s.tint.r, s.tint.g, s.tint.b, 1.0f};
  const Color c = convert ? convert(authored) : authored;
  // Clamped after the conversion, because the converter may return values outside [0, 1].
  l.tint = {std::clamp(static_cast<double>(c.r), 0.0, 1.0), std::clamp(static_cast<double>(c.g), 0.0, 1.0),
            std::clamp(static_cast<double>(c.b), 0.0, 1.0)};
  return l;
}

float distance_to_cloud_layer(const CloudLayerGeometry& g, float mu) {
  if (!(g.radius_term > 0.0)) return 0.0f;
  const double m = std::clamp(static_cast<double>(mu), -1.0, 1.0);
  // Adding radius_term to the squared projection gives the root's discriminant. A viewer radius of
  // 6360 and a layer radius of 6362 make the term 25444; straight up, f is 6362 + 6360 = 12722 and
  // the distance comes out as 2.
  const double e = std::max(0.0, g.view_radius * g.view_radius * m * m + g.radius_term);
  const double f = std::sqrt(e) + g.view_radius * m;
  // The positive root of the ray-sphere intersection, in the form that does
  // not cancel for a thin slab.
  return f > 1e-12 ? static_cast<float>(g.radius_term / f) : 0.0f;
}

float distance_to_cloud_layer(const CloudLayer3D& layer, float mu) {
  return distance_to_cloud_layer(geometry_of(layer), mu);
}

RgbFloatImage bake_cloud_lut(const AtmosphereModel& model, const RgbFloatImage& T, const RgbFloatImage& MS,
                             const CloudLayerGeometry& g) {
  RgbFloatImage lut;
  lut.width = kCloudLutWidth;
  lut.height = kCloudLutHeight;
  lut.texels.assign(static_cast<size_t>(kCloudLutWidth) * kCloudLutHeight * 3, 0.0f);
  // 32 upward directions: four rings of eight.
  std::array<Rgb3d, 32> directions{};
  for (int32_t i = 0; i < 4; ++i) {
    // Equal steps in height cover equal areas of the sphere, so the plain average of the 32
    // directions below is an even average over the hemisphere.
    const double y = (i + 0.5) * 0.25, rho = std::sqrt(std::max(0.0, 1.0 - y * y));
    for (int32_t j = 0; j < 8; ++j) {
      const double phi = (j + 0.5) * 2.0 * kPi / 8.0;
      directions[static_cast<size_t>(i * 8 + j)] = {rho * std::cos(phi), y, rho * std::sin(phi)};
    }
  }
  const double R = model.bottom_radius;
  const float layer_r = static_cast<float>(g.layer_radius);
  const Rgb3d point{0.0, static_cast<double>(layer_r), 0.0};
  // Each call writes its own column and shares nothing but read-only inputs, so the columns need
  // no locking.
  parallel_for(kCloudLutWidth, [&](int32_t x) {
    const float u = std::clamp(static_cast<float>(x) / 127.0f, 0.0f, 1.0f);
    // Rows 0-1: the air between the camera and the layer.
    const float mu = g.horizon_cos + (1.0f - g.horizon_cos) * u * u;
    const double t = distance_to_cloud_layer(g, mu);
    // Forty equal segments, sampled at their midpoints, add up the extinction up to the layer.
    const double r = g.view_radius, mu_d = mu, ds = t / 40.0;
    Rgb3d tau{};
    for (int32_t k = 0; k < 40; ++k) {
      const double s = (k + 0.5) * ds;
      // The law of cosines gives the distance from the planet's centre after travelling s along
      // the ray.
      const double radius = std::sqrt(s * s + 2.0 * r * mu_d * s + r * r);
      const AtmosphereMedium m = sample_atmosphere_medium(model, radius - R);
      for (size_t ch = 0; ch < 3; ++ch) tau[ch] += m.extinction[ch] * ds;
    }
    const Rgb3d full = optical_depth_to_top(model, r, mu, 40);
    Rgb3d view{}, front{};
    for (size_t ch = 0; ch < 3; ++ch) {
      view[ch] = std::exp(-tau[ch]);
      // The share of the whole column's attenuation that occurs in front of the layer. The floor
      // guards the division where the air barely attenuates at all.
      front[ch] = std::clamp((1.0 - view[ch]) / std::max(0.000001, 1.0 - std::exp(-full[ch])), 0.0, 1.0);
    }
    store(lut, x, 0, view);
    store(lut, x, 1, front);
    // Rows 2-4: sunlight and sky light reaching the layer.
    const float mu_s = 2.0f * u - 1.0f;
    // The sun cosine spans -1 to 1 linearly over the columns; cloud_shade reverses this with mu_s
    // * 0.5 + 0.5.
    store(lut, x, 2, sun_transmittance(model, T, layer_r, mu_s));
    const double ms = mu_s;
    const Rgb3d sun{std::sqrt(std::max(0.0, 1.0 - ms * ms)), ms, 0.0};
    Rgb3d up{}, down{};
    for (const Rgb3d& d : directions) {
      const Rgb3d a = integrate_scattered_luminance(model, T, &MS, point, d, sun, 20, true).luminance;
      // The same direction mirrored downward, so this sum collects the light that reaches the
      // layer from below.
      const Rgb3d b =
          integrate_scattered_luminance(model, T, &MS, point, {d[0], -d[1], d[2]}, sun, 20, true).luminance;
      for (size_t ch = 0; ch < 3; ++ch) {
        up[ch] += a[ch];
        down[ch] += b[ch];
      }
    }
    for (size_t ch = 0; ch < 3; ++ch) {
      up[ch] /= 32.0;
      down[ch] /= 32.0;
    }
    store(lut, x, 3, up);
    store(lut, x, 4, down);
  });
  return lut;
}

float sample_cloud_coverage(const CloudLayer3D& layer, const CloudMap* map, float x, float z, float y,
                            float footprint, bool table_only) {
  if (layer.texture_mode != 0) {
    // A map that is absent, has no size or holds fewer values than its dimensions ask for reads as
    // clear sky.
    if (map == nullptr || map->grid_width <= 0 || map->grid_height <= 0 ||
        map->grid.size() < static_cast<size_t>(map->grid_width) * map->grid_height) {
      return 0.0f;
    }
    return sample_map_grid(layer, *map, x, z, y);
  }
  const float qx = x + layer.offset_x, qz = z + layer.offset_z;
  // Turns the position by the layer's rotation, as the map lookup does, and scales it to noise
  // units; the footprint is scaled by the same frequency.
  const float nx = (layer.rotation_cos * qx - layer.rotation_sin * qz) * layer.frequency;
  const float ny = (layer.rotation_cos * qz + layer.rotation_sin * qx) * layer.frequency;
  return cloud_fbm(nx, ny, layer.octaves, layer.gain, layer.frequency * footprint, table_only);
}

float CloudLayer3D::remap(float raw) const {
  if (!(coverage_share > 0.0f)) return 0.0f;
  // Raw values up to 1 minus the share become clear sky and the rest is stretched to [0, 1]. With
  // a share of 0.4, raw 0.6 gives 0, 0.8 gives 0.5 and 1 gives 1.
  return std::clamp((raw - (1.0f - coverage_share)) / coverage_share, 0.0f, 1.0f);
}

float CloudLayer3D::coverage(const CloudMap* map, float x, float z, float y, float footprint) const {
  return remap(sample_cloud_coverage(*this, map, x, z, y, footprint, false));
}

CloudSample cloud_shade(const CloudLayer3D& layer, const RgbFloatImage& table, const CloudMap* map,
                        const Rgb3d& view_direction, const Rgb3d& sun_direction, const Rgb3d& E, float pixel_angle) {
  CloudSample out;
  if (layer.active == 0) return out;
  // 2. Directions that meet the ground first see no cloud.
  const Rgb3d d = normalised(view_direction);
  const float dy = static_cast<float>(d[1]);
  // The early return leaves hit at its default, unlike the one for zero coverage further down.
  if (dy <= layer.horizon_cos) return out;
  // 3. The hit point and the view and sun cosines there.
  const float t = distance_to_cloud_layer(layer, dy);
  out.distance = t;
  out.hit = true;
  const double r = layer.view_radius;
  const double Rc = static_cast<float>(layer.layer_radius);
  // The dot product of the ray with the vertical at the hit point, not at the viewer; far from the
  // zenith the curvature makes the two differ.
  const float mu_v = static_cast<float>((r * d[1] + t) / Rc);
  const Rgb3d s = normalised(sun_direction);
  const double cos_vs_d = dot3(s, d);
  const float mu_s = static_cast<float>((r * s[1] + t * cos_vs_d) / Rc);
  const float cos_vs = static_cast<float>(cos_vs_d);
  // 4. The air in front of the layer.
  const float h = std::clamp((dy - layer.horizon_cos) / std::max(0.000001f, 1.0f - layer.horizon_cos), 0.0f, 1.0f);
  // The root undoes the squared spacing used in the bake, which gave the columns near the horizon
  // finer steps: h = 0.25 reads u = 0.5.
  const float u = std::sqrt(h);
  out.view_transmittance = table_row(table, 0, u);
  out.front_fraction = table_row(table, 1, u);
  // 5. Coverage, with octaves finer than the pixel faded out.
  const float hx = static_cast<float>(t * d[0]), hy = static_cast<float>(t * d[1]), hz = static_cast<float>(t * d[2]);
  // Width of a pixel on the layer, stretched by the slant. A distance of 10, an angle of 0.001 and
  // a cosine of 0.5 give 0.02; the floor limits the stretch to 20 times.
  const float f0 = t * pixel_angle / std::max(0.05f, mu_v);
  out.coverage = layer.remap(sample_cloud_coverage(layer, map, hx, hz, hy, f0, false));
  if (out.coverage <= 0.0f) return out;
  // 6. Opacity along the slanted path through the slab.
  const float tau_v = layer.thickness * layer.density * out.coverage;
  // The floor on the cosine limits the slanted path to 50 times the vertical depth.
  const float tau = tau_v / std::max(0.02f, mu_v);
  // The authored opacity is the ceiling that a very dense cloud approaches.
  out.alpha = (1.0f - std::exp(-tau)) * layer.opacity;
  // 7. How deep into the cloud the light seen comes from.
  const float k = 1.0f - 0.5f * std::min(1.0f, 1.0f / std::max(0.000001f, tau));
  // k is the depth below the top as a share of the thickness: 0.5 for thin cloud with tau up to 1,
  // and 0.9 at tau = 5, near the underside that is seen. The sun cosine is floored so that a low
  // or set sun does not make the path endless.
  const float m_s = std::max(0.05f, mu_s);
  const float path = std::min(10.0f * layer.thickness, layer.thickness * k / m_s);
  // 8. Self-shadowing: march toward the sun with growing steps.
  float C = out.coverage;
  // With no steps, C keeps the coverage at the hit point and the cloud shadows itself as if it
  // were uniform.
  if (layer.steps > 0) {
    float shx = static_cast<float>(s[0]), shz = static_cast<float>(s[2]);
    const float shl = std::sqrt(shx * shx + shz * shz);
    // A sun straight overhead has no horizontal direction; any unit vector will do, as the reach
    // is then close to 0.
    if (shl < 0.000001f) {
      shx = 1.0f;
      shz = 0.0f;
    } else {
      shx /= shl;
      shz /= shl;
    }
    // Horizontal distance the sunlight covers inside the slab, from the sine of the sun's angle to
    // the vertical.
    const float reach = std::sqrt(std::max(0.0f, 1.0f - m_s * m_s)) * path;
    float min_footprint = f0;
    // Makes the footprint at least a quarter of a noise unit, so the shadow lookups skip detail
    // finer than that.
    if (layer.texture_mode == 0) min_footprint = std::max(min_footprint, 0.25f / layer.frequency);
    const int32_t n = layer.steps;
    const float n2 = static_cast<float>(n * n);
    C = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      const float a = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
      const float o = reach * a * a;
      // The weights sum to 1, so C is an average coverage: four steps give 1/16, 3/16, 5/16 and
      // 7/16. Each is also its segment's share of the reach, which is why w * reach serves as the
      // footprint.
      const float w = static_cast<float>(2 * i + 1) / n2;
      const float fp = std::max(w * reach, min_footprint);
      C += layer.remap(sample_cloud_coverage(layer, map, hx + shx * o, hz + shz * o, hy, fp, true)) * w;
    }
  }
  const float tau_s = C * layer.density * path;
  // 9. Three octaves of multiple scattering: a backward and a forward lobe
  // whose eccentricity, scattering and extinction halve per octave.
  float S = 0.0f;
  for (int32_t j = 0; j < 3; ++j) {
    // Takes the values 1, 0.5 and 0.25; the later octaves are flatter and fade more slowly with
    // depth, which keeps thick cloud from going black.
    const float a = std::pow(0.5f, static_cast<float>(j));
    S += a * (0.3f * henyey_greenstein(-0.3f * a, cos_vs) + 0.7f * henyey_greenstein(0.8f * a, cos_vs)) *
         std::exp(-a * tau_s);
  }
  // 10-11. Sunlight, sky light from above and light from below.
  const float x = mu_s * 0.5f + 0.5f;
  const Rgb3d Ls = table_row(table, 2, x), A = table_row(table, 3, x), B = table_row(table, 4, x);
  // Light from above crosses the part k of the slab before it reaches the visible depth, and light
  // from below crosses the remaining 1 - k.
  const double e1 = std::exp(-0.5 * tau_v * k), e2 = std::exp(-0.5 * tau_v * (1.0 - k));
  for (size_t ch = 0; ch < 3; ++ch) {
    out.radiance[ch] =
        (0.5 * (B[ch] * E[ch] * e2 + A[ch] * E[ch] * e1) + S * Ls[ch] * E[ch]) * layer.tint[ch];
  }
  return out;
}

void composite_clouds_equirect(RgbFloatImage& panorama, const CloudLayer3D& layer, const RgbFloatImage& table,
                               const CloudMap* map, const Rgb3d& sun_direction, const Rgb3d& illuminance) {
  if (layer.active == 0 || panorama.width <= 0 || panorama.height <= 0) return;
  const int32_t w = panorama.width, h = panorama.height;
  // The angle one column spans at the horizon: about 0.003 for a width of 2048.
  const float pixel_angle = static_cast<float>(2.0 * kPi / w);
  parallel_for(h, [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x) {
      const Rgb3d d = equirect_direction((x + 0.5) / w, (y + 0.5) / h);
      // The same test as in cloud_shade, made early to save the call for directions that meet the
      // ground.
      if (static_cast<float>(d[1]) <= layer.horizon_cos) continue;
      const CloudSample c = cloud_shade(layer, table, map, d, sun_direction, illuminance, pixel_angle);
      if (!(c.alpha > 0.0f)) continue;
      float* p = panorama.texels.data() + 3 * (static_cast<size_t>(y) * w + x);
      for (size_t ch = 0; ch < 3; ++ch) {
        // Read before the write below, because the panorama is both the source and the target.
        const double behind = p[ch];
        // At full alpha the old pixel still adds its front_fraction share, the haze lying before
        // the cloud; everything behind is replaced by the cloud's light dimmed by the air in
        // between.
        p[ch] = static_cast<float>(behind * (1.0 - c.alpha) +
                                   c.alpha * (c.view_transmittance[ch] * c.radiance[ch] + c.front_fraction[ch] * behind));
      }
    }
  });
}

}  // namespace game

/*
 * Packs sky, atmosphere, cloud and blur settings into uniform blocks at fixed byte offsets, and
 * works out where each roughness level lies in the radiance atlas. build_sky_uniforms writes the
 * base of the background block, and the atmosphere, cloud and blur writers then fill their own
 * ranges of it. The atmosphere writer also replaces the mode, background level and sun fields, so
 * it must run after the base. sky_background_paths reads the flags back out of the block and
 * therefore comes last. The one thing kept between calls is the constant atlas layout.
 */
#include "renderer/render3d/sky/sky_blocks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "renderer/render3d/environment_settings.h"

namespace game {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float f(double v) { return static_cast<float>(v); }

// Row k of the block holds column k of the rotation (the world-to-sky turn).
template <size_t N>
void write_rotation_rows(UniformBlock3D<N>& b, uint32_t offset, const Basis& rotation) {
  // Writing columns as rows transposes the basis, which equals its inverse only while the rotation
  // is orthonormal; scale in it would reach the shader.
  for (int k = 0; k < 3; ++k) {
    const Vec3d& c = rotation.column(k);
    b.set4(offset + 16 * static_cast<uint32_t>(k), f(c.x), f(c.y), f(c.z), 0.0f);
  }
}

template <size_t N>
void write_rgb(UniformBlock3D<N>& b, uint32_t offset, const std::array<double, 3>& c, float w) {
  b.set4(offset, f(c[0]), f(c[1]), f(c[2]), w);
}

}  // namespace

const SkyAtlasLayout& sky_atlas_layout() {
  static const SkyAtlasLayout layout = [] {
    SkyAtlasLayout l;
    // Each tile takes size + 2 texels, so the 256 tile ends at column 257 and the rest stack from
    // x = 258: 0 + 130 = 130, 130 + 66 = 196, and so on to 258 + 6 = 264, the atlas height.
    l.levels = {{{0, 0, 256}, {258, 0, 128}, {258, 130, 64}, {258, 196, 32}, {258, 230, 16}, {258, 248, 8},
                 {258, 258, 4}}};
    return l;
  }();
  return layout;
}

std::array<float, 4> sky_atlas_level_rect(int32_t level) {
  const SkyAtlasLayout& l = sky_atlas_layout();
  const SkyAtlasLevel& t = l.levels[static_cast<size_t>(std::clamp(level, 0, 6))];
  const float w = static_cast<float>(l.width), h = static_cast<float>(l.height);
  // The + 1 steps over the tile's border texel: level 1 gives (259/388, 1/264, 128/388, 128/264).
  return {static_cast<float>(t.x + 1) / w, static_cast<float>(t.y + 1) / h, static_cast<float>(t.size) / w,
          static_cast<float>(t.size) / h};
}

std::array<float, 2> sky_octahedral_uv(double x, double y, double z) {
  const double n = std::abs(x) + std::abs(y) + std::abs(z);
  if (!(n > 0.0)) return {0.5f, 0.5f};
  double px = x / n, py = y / n;
  if (z / n < 0.0) {
    // The lower half folds outward over the diagonals. Zero must count as positive here: (0, 0,
    // -1) then lands on the corner (1, 1), where a sign of 0 would put it on the centre, on top of
    // +Z.
    const double sx = px >= 0.0 ? 1.0 : -1.0;
    const double sy = py >= 0.0 ? 1.0 : -1.0;
    const double ox = (1.0 - std::abs(py)) * sx;
    const double oy = (1.0 - std::abs(px)) * sy;
    px = ox;
    py = oy;
  }
  return {f(px * 0.5 + 0.5), f(py * 0.5 + 0.5)};
}

SkyEnvironmentBlock build_sky_environment_block(bool ibl_active, float energy, const Basis& rotation,
                                                const SkySH9& sh) {
  SkyEnvironmentBlock b;
  // The sections are contiguous: three rotation rows from 16, nine coefficients from 64 and seven
  // atlas rectangles from 208 end exactly at the block's 320 bytes.
  b.set4(0, ibl_active ? 1.0f : 0.0f, energy, 6.0f, 0.0f);
  write_rotation_rows(b, 16, rotation);
  for (uint32_t i = 0; i < 9; ++i) write_rgb(b, 64 + 16 * i, sh.c[i], 0.0f);
  for (int32_t l = 0; l < 7; ++l) {
    const std::array<float, 4> r = sky_atlas_level_rect(l);
    b.set4(208 + 16 * static_cast<uint32_t>(l), r[0], r[1], r[2], r[3]);
  }
  return b;
}

PrefilterUniforms prefilter_level_uniforms(int32_t level, int32_t w, int32_t h, int32_t levels) {
  const int32_t l = std::clamp(level, 0, 6);
  const double size = sky_atlas_layout().levels[static_cast<size_t>(l)].size;
  // Multiplying as doubles avoids 32-bit overflow, and the floor of 1 keeps the divisions below
  // finite.
  const double texels = std::max(1.0, static_cast<double>(w) * static_cast<double>(h));
  const double highest = std::max(0, levels - 1);
  PrefilterUniforms u;
  u.set(0, static_cast<float>(l) / 6.0f);
  u.set(4, f(size / (size + 2.0)));
  u.set(8, f(highest));
  // Picks the source mip whose texel count is nearest the tile's, as half the log2 of the area
  // ratio: a 2048 x 1024 source for the 256 tile gives 0.5 * log2(32) = 2.5. The clamp keeps it
  // inside the source's own chain.
  u.set(12, f(std::clamp(0.5 * std::log2(std::max(1.0, texels / (size * size))), 0.0, highest)));
  u.set(16, f(4.0 * std::numbers::pi / texels));
  return u;
}

SkyUniforms build_sky_uniforms(const RenderView3D& view, const EnvironmentSettings& env, int32_t mode,
                               const Basis& rotation, const ProceduralSky& p, const ColorConverter3D& convert,
                               float background_level) {
  SkyUniforms u;
  const Basis camera = view.camera.basis.orthonormalized();
  for (int r = 0; r < 3; ++r) {
    // Rows stay rows here, unlike in write_rotation_rows, so the block holds the camera basis
    // itself and not its transpose.
    const Vec3d row = camera.row(r);
    u.set4(16 * static_cast<uint32_t>(r), f(row.x), f(row.y), f(row.z), 0.0f);
  }
  const Mat4d& m = view.projection;
  u.set4(48, f(m.at(0, 2)), f(m.at(0, 0)), f(m.at(1, 2)), f(m.at(1, 1)));
  write_rotation_rows(u, 64, rotation);
  u.set(112, static_cast<float>(mode));
  u.set(116, std::max(0.0f, env.sky.energy));
  u.set(120, env.fog.enabled ? std::clamp(env.fog.sky_affect, 0.0f, 1.0f) : 0.0f);
  u.set(124, background_level);
  const Color fog_in{env.fog.color.r, env.fog.color.g, env.fog.color.b, 1.0f};
  const Color fog = convert ? convert(fog_in) : fog_in;
  u.set4(128, fog.r, fog.g, fog.b, 1.0f);
  write_rgb(u, 144, p.sky_top, 1.0f);
  write_rgb(u, 160, p.sky_horizon, 1.0f);
  write_rgb(u, 176, p.ground_bottom, 1.0f);
  write_rgb(u, 192, p.ground_horizon, 1.0f);
  u.set4(208, p.sky_exponent, p.ground_exponent, p.glow_cosine, p.glow_exponent);
  write_rgb(u, 224, p.sun_direction, p.has_sun != 0 ? 1.0f : 0.0f);
  write_rgb(u, 240, p.sun_colour, p.disc_cosine);
  return u;
}

void write_atmosphere_uniforms(SkyUniforms& u, const std::array<float, 3>& horizon, const std::array<float, 2>& azimuth,
                               const SkySunState& sun, float sun_disk_scale, float sky_energy) {
  u.set(112, 3.0f);
  u.set(124, 0.0f);
  write_rgb(u, 224, sun.direction, sun.present != 0 ? 1.0f : 0.0f);
  const float a = std::max(0.0f, sun_disk_scale) * 0.004675f;
  const float capped = std::min(kPi, a);
  // One over 0.8 times the disc's solid angle, 2 pi (1 - cos a), turns illuminance into disc
  // radiance; a scale of 1 gives about 1.8e4. The floor matters for tiny discs, whose cosine
  // rounds to 1 in float.
  const float disc_factor =
      sun_disk_scale > 0.0f
          ? 1.0f / std::max(1e-12f, 2.0f * kPi * (1.0f - std::cos(capped)) * 0.8f)
          : 0.0f;
  if (sun.present != 0 && disc_factor > 0.0f) {
    // Dividing by the energy holds disc colour times energy to 32768 at most: energy 2 caps each
    // channel at 16384.
    const double limit = 32768.0 / std::max(static_cast<double>(sky_energy), 1e-6);
    for (uint32_t ch = 0; ch < 3; ++ch) {
      u.set(240 + 4 * ch, f(std::min(limit, sun.transmittance[ch] * sun.illuminance[ch] * disc_factor)));
    }
    u.set(252, std::cos(capped));
  } else {
    u.set4(240, 0.0f, 0.0f, 0.0f, 2.0f);  // a disc cosine above 1: no disc
  }
  u.set4(304, horizon[1], horizon[2], 192.0f, 108.0f);
  // The sine falls again past a quarter turn, so the angle stops at pi / 2 here rather than at pi.
  u.set4(320, azimuth[0], azimuth[1], std::sin(std::min(kPi / 2.0f, a)), 0.6f);
  write_rgb(u, 336, sun.illuminance, 0.0f);
}

void write_cloud_uniforms(SkyUniforms& u, const CloudLayer3D& c) {
  // Clears the whole section first, so a reused block keeps no values from an earlier cloud layer.
  for (uint32_t o = 368; o < 464; o += 4) u.set(o, 0.0f);
  if (c.active == 0) return;
  u.set4(368, 1.0f, c.texture_mode != 0 ? 1.0f : 0.0f, c.coverage_share, c.opacity);
  u.set4(384, c.density, c.thickness, c.frequency, static_cast<float>(c.octaves));
  u.set4(400, f(c.view_radius), f(c.layer_radius), f(c.radius_term), c.horizon_cos);
  u.set4(416, c.offset_x, c.offset_z, c.rotation_cos, c.rotation_sin);
  u.set4(432, f(c.tint[0]), f(c.tint[1]), f(c.tint[2]), static_cast<float>(c.steps));
  // The last two floats change meaning with the mode: map size for a texture, noise normalisation
  // and gain otherwise. The flag at 372 tells which.
  if (c.texture_mode != 0) {
    u.set4(448, 128.0f, 5.0f, static_cast<float>(std::max(1, c.map_width)),
           static_cast<float>(std::max(1, c.map_height)));
  } else {
    u.set4(448, 128.0f, 5.0f, fbm_normalisation(c.octaves, c.gain), c.gain);
  }
}

void write_background_blur_uniforms(SkyUniforms& u, const BackgroundBlur& b) {
  if (b.active == 0) {
    for (uint32_t o = 256; o < 304; o += 4) u.set(o, 0.0f);
    return;
  }
  u.set4(256, 1.0f, b.factor, b.blend_from_source != 0 ? 1.0f : 0.0f, 0.0f);
  const std::array<float, 4> lower = sky_atlas_level_rect(b.lower);
  const std::array<float, 4> upper = sky_atlas_level_rect(b.upper);
  u.set4(272, lower[0], lower[1], lower[2], lower[3]);
  u.set4(288, upper[0], upper[1], upper[2], upper[3]);
}

uint32_t sky_background_paths(const SkyUniforms& u, bool fog_volume) {
  const long mode = std::lround(u.at(112));
  if (mode < 1 || mode > 3) return kSkyPathsAtRunTime;
  uint32_t paths = static_cast<uint32_t>(mode);
  if (u.at(256) > 0.5f) paths |= 4u;
  if (u.at(264) > 0.5f) paths |= 8u;
  if (fog_volume) paths |= 16u;
  if (u.at(236) > 0.5f) paths |= 32u;
  if (u.at(368) > 0.5f) {
    // The clamps keep each count inside its bit field: 16 steps need five bits, 15 octaves four.
    // Mode 3 with the sun, 16 steps and 5 octaves gives 3 + 32 + 4096 + 40960 = 45091.
    paths |= static_cast<uint32_t>(std::clamp(std::lround(u.at(444)), 0L, 16L)) << 8;
    paths |= static_cast<uint32_t>(std::clamp(std::lround(u.at(396)), 0L, 15L)) << 13;
  }
  return paths;
}

AerialPerspectiveBlock build_aerial_block(const AerialMedium3D& m, const SkySunState& sun, float altitude_km,
                                          float distance_scale, float sky_energy) {
  AerialPerspectiveBlock b;
  // The negated test also turns away NaN.
  if (!(distance_scale > 0.0f)) return b;
  const double s = distance_scale;
  const double e = std::max(0.0f, sky_energy);
  // Only the scattering and extinction terms take the distance scale; the inverse scale heights
  // and g do not, so the medium thickens without changing its height profile.
  b.set4(0, f(m.rayleigh_scattering[0] * s), f(m.rayleigh_scattering[1] * s), f(m.rayleigh_scattering[2] * s),
         f(m.rayleigh_inverse_scale_height));
  b.set4(16, f(m.mie_scattering * s), f(m.mie_extinction * s), f(m.mie_inverse_scale_height), f(m.mie_g));
  const bool lit = sun.present != 0;
  for (uint32_t ch = 0; ch < 3; ++ch) {
    b.set(32 + 4 * ch, lit ? f(sun.transmittance[ch] * sun.illuminance[ch] * e) : 0.0f);
    b.set(48 + 4 * ch, lit ? f(sun.multiscatter[ch] * sun.illuminance[ch] * e) : 0.0f);
  }
  b.set(44, altitude_km);
  b.set(60, 1.0f);
  write_rgb(b, 64, sun.direction, 0.0f);
  return b;
}

}  // namespace game

/*
 * Packs the fog's grid, camera, medium and lights into the byte-addressed uniform blocks its
 * passes and the colour pass read. One FogViewState made from the camera feeds both the density
 * block and the sampling block. build_volumetric_fog_uniforms returns a fresh block, so the
 * jitter, the previous camera and the lighting must be written after it or they are lost. The
 * filter and integrate blocks are cut from the density block. No state is kept here; the caller
 * holds the last view and the frame counter.
 */
#include "renderer/render3d/effects/volumetric_fog_frame.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kNoSplit = 1e30f;

// Mirrors the digits of index behind the point: 6 in base 2 is 110, which gives 0/2 + 1/4 + 1/8 =
// 0.375. Index 0 gives 0.
float halton(uint32_t index, uint32_t base) {
  float f = 1.0f, r = 0.0f;
  while (index > 0) {
    f /= static_cast<float>(base);
    r += f * static_cast<float>(index % base);
    index /= base;
  }
  return r;
}

void set_vec3(VolumetricFogUniforms& b, uint32_t offset, const Vec3d& v, float w) {
  b.set4(offset, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), w);
}

// Offsets and length count bytes and move one 4-byte float at a time, so the length must be a
// multiple of 4.
void copy_words(VolumetricFogUniforms& to, uint32_t at, const EnvironmentBlock3D& from, uint32_t begin,
                uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; i += 4) to.set(at + i, from.at(begin + i));
}

// Cascade 0 is stored apart from the others, so i = 1 reads cascades[0].
const RenderView3D& cascade_at(const FrameEnvironment3D& env, int32_t i) {
  return i == 0 ? env.cascade0 : env.cascades[static_cast<size_t>(i - 1)];
}

}  // namespace

FroxelGrid froxel_grid_size(const Render3DSettings::VolumetricFog& settings, float width, float height) {
  const float w = std::max(1.0f, width);
  const float h = std::max(1.0f, height);
  // Dividing by the mean of the sides keeps x * y near size squared: 300 x 100 gives r = 1.5, and
  // size 64 becomes 96 x 42 after truncation.
  const float r = w / ((w + h) * 0.5f);
  const float s = static_cast<float>(settings.volume_size);
  FroxelGrid g;
  g.x = static_cast<uint32_t>(std::max(1.0f, std::trunc(s * r)));
  g.y = static_cast<uint32_t>(std::max(1.0f, std::trunc(s / r)));
  g.z = settings.volume_depth > 1 ? static_cast<uint32_t>(settings.volume_depth) : 1u;
  return g;
}

FogViewState make_fog_view_state(const RenderView3D& camera, float length, float detail_spread) {
  FogViewState v;
  v.position = camera.camera.origin;
  const Basis b = camera.camera.basis.orthonormalized();
  v.right = b.x_axis;
  v.up = b.y_axis;
  v.forward = Vec3d{-b.z_axis.x, -b.z_axis.y, -b.z_axis.z};
  constexpr std::array<int, 8> kTerms = {0, 5, 8, 9, 12, 13, 11, 15};
  for (size_t i = 0; i < kTerms.size(); ++i) {
    v.projection[i] = static_cast<float>(camera.projection.m[static_cast<size_t>(kTerms[i])]);
  }
  // Both floors keep the reciprocals 1 / length and 1 / detail_spread finite when a scene sets
  // zero or a negative value.
  v.length = std::max(length, 0.001f);
  v.detail_spread = std::max(detail_spread, 0.001f);
  return v;
}

// Fills 96 bytes, so the current camera ends at 128, where the jitter starts, and the previous one
// at 640, where the lights start. Elements 0 and 5 travel in the w of the right and up rows.
void FogViewState::write_rows(VolumetricFogUniforms& b, uint32_t offset) const {
  set_vec3(b, offset, position, 0.0f);
  set_vec3(b, offset + 16, right, projection[0]);
  set_vec3(b, offset + 32, up, projection[1]);
  set_vec3(b, offset + 48, forward, 0.0f);
  b.set4(offset + 64, projection[2], projection[3], projection[4], projection[5]);
  b.set4(offset + 80, projection[6], projection[7], 0.0f, 0.0f);
}

VolumetricFogUniforms build_volumetric_fog_uniforms(const FroxelGrid& grid, const FogViewState& view,
                                                    const VolumetricFogSettings& fog,
                                                    const std::array<double, 3>& ambient,
                                                    const ColorConverter3D& convert) {
  VolumetricFogUniforms b;
  b.set4(0, static_cast<float>(grid.x), static_cast<float>(grid.y), static_cast<float>(grid.z), view.length);
  b.set4(16, view.detail_spread, 1.0f / view.detail_spread, 0.0f, 0.0f);
  view.write_rows(b, 32);
  // An empty converter leaves the colours as they were authored.
  const Color albedo = convert ? convert(fog.albedo) : fog.albedo;
  const Color emission = convert ? convert(fog.emission) : fog.emission;
  const float d = fog.density;
  // Scattering is density times albedo and extinction is the density itself; emission is scaled by
  // density too, so a density of 0 also removes the glow.
  b.set4(144, d * albedo.r, d * albedo.g, d * albedo.b, d);
  const float e = d * fog.emission_energy;
  b.set4(160, emission.r * e, emission.g * e, emission.b * e, fog.anisotropy);
  const double inject = fog.ambient_inject;
  b.set4(176, static_cast<float>(ambient[0] * inject), static_cast<float>(ambient[1] * inject),
         static_cast<float>(ambient[2] * inject), 0.0f);
  // A preset for frames without a usable previous view; set_previous_fog_view overwrites these
  // rows.
  view.write_rows(b, 544);
  return b;
}

std::array<float, 3> fog_jitter_row(uint32_t i) {
  return {halton(i + 1, 2), halton(i + 1, 3), halton(i + 1, 5)};
}

uint32_t fog_jitter_frame(bool taa_on, uint64_t taa_sequence, uint32_t fog_counter) {
  return taa_on && taa_sequence != 0 ? static_cast<uint32_t>(taa_sequence - 1) : fog_counter;
}

void set_fog_temporal_jitter(VolumetricFogUniforms& b, bool temporal, uint32_t frame, float amount) {
  // The table repeats after 16 rows: frame 17 takes row 1, which is (1/4, 2/3, 2/5). Without
  // temporal blending each sample sits at the froxel centre and the history weight at offset 24 is
  // 0.
  const uint32_t row = frame & 15u;
  const std::array<float, 3> j = temporal ? fog_jitter_row(row) : std::array<float, 3>{0.5f, 0.5f, 0.5f};
  b.set4(128, j[0], j[1], j[2], static_cast<float>(row));
  b.set(24, temporal ? amount : 0.0f);
}

void set_previous_fog_view(VolumetricFogUniforms& b, FogViewState previous, const Vec3d& render_origin) {
  // `previous` must carry its absolute position, unlike the view given to the build. Subtracting
  // this frame's origin puts both cameras in one space: 1003 with the origin at 1000 becomes 3.
  previous.position = previous.position - render_origin;
  previous.write_rows(b, 544);
}

void copy_fog_lighting(VolumetricFogUniforms& b, const FrameEnvironment3D& env, bool clustered) {
  const EnvironmentBlock3D& s = env.block;
  const std::array<float, 4>& dir = env.draw_template[2];
  const std::array<float, 4>& sun = env.draw_template[3];
  const float energy = std::max(sun[0], std::max(sun[1], sun[2]));
  // Without a usable sun, offsets 192 to 543 stay untouched, while the light copies further down
  // still run.
  if (dir[3] > 0.5f && energy > 0.001f) {
    b.set4(192, dir[0], dir[1], dir[2], 1.0f);
    const float scale = static_cast<float>(kPi) * env.volumetric_fog_energy;
    // A valid first cascade counts as at least one even if cascade_count is 0; n = 0 means a sun
    // without shadow maps.
    const int32_t n = env.cascade0.valid ? std::clamp(env.cascade_count, 1, 4) : 0;
    b.set4(208, sun[0] * scale, sun[1] * scale, sun[2] * scale, static_cast<float>(n));
    if (s.at(252) > 0.5f) b.set4(224, s.at(240), s.at(244), s.at(248), 0.0f);
    // The four 64-byte matrices fill 288 to 543 and end right where the previous camera begins, so
    // a fifth cascade would overwrite it. A single cascade takes its matrix from source offset
    // 128, several take theirs from 928 on.
    for (int32_t i = 0; i < 4; ++i) {
      const uint32_t k = static_cast<uint32_t>(i);
      if (i >= n) {
        b.set(240 + 4 * k, kNoSplit);
        continue;
      }
      // The colour pass's shadow matrices, already relative to the render origin.
      copy_words(b, 288 + 64 * k, s, n == 1 ? 128 : 928 + 64 * k, 64);
      // A lone cascade covers the whole depth, so its split is pushed out to 1e30 like those of
      // the unused slots.
      b.set(240 + 4 * k, n == 1 ? kNoSplit : s.at(912 + 4 * k));
      b.set(272 + 4 * k, cascade_at(env, i).depth_range);
    }
    b.set4(256, s.at(208), s.at(212), 0.0f, 0.0f);
  }
  // This is the w of the camera position row, which write_rows sets to 0, so the camera rows must
  // be written first.
  b.set(44, s.at(0));
  // The three ranges abut: 640 + 640 = 1280, 1280 + 96 = 1376, and the last ends at 1456. Changing
  // one size means moving the ranges after it.
  copy_words(b, 640, s, 256, 640);
  copy_words(b, 1280, s, 7184, 96);
  copy_words(b, 1376, s, 5824, 80);
  // Clustered lighting wins even when the value at offset 0 is zero.
  b.set(28, clustered ? 2.0f : (s.at(0) > 0.0f ? 1.0f : 0.0f));
}

// Carries reciprocals so that a depth can be turned back into a slice: with length 64 and spread
// 2, depth 16 gives (16 / 64)^(1/2) = 0.5, halfway through the volume.
FogSamplingUniforms make_fog_sampling_uniforms(const FogViewState& v) {
  FogSamplingUniforms u;
  const auto row = [&u](uint32_t at, const Vec3d& a, float w) {
    u.set4(at, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z), w);
  };
  row(0, v.right, v.projection[0]);
  row(16, v.up, v.projection[1]);
  row(32, v.forward, 1.0f / v.length);
  u.set4(48, v.projection[2], v.projection[3], v.projection[4], v.projection[5]);
  u.set4(64, v.projection[6], v.projection[7], 1.0f / v.detail_spread, 1.0f);
  return u;
}

FogPassUniforms make_fog_pass_uniforms(const VolumetricFogUniforms& block, int32_t index) {
  FogPassUniforms u;
  u.set4(0, block.at(0), block.at(4), block.at(8), block.at(12));
  // This slot has two meanings: the pass index for a filter pass, the detail spread for the
  // integrate pass.
  u.set(16, index >= 0 ? static_cast<float>(index) : block.at(16));
  return u;
}

}  // namespace game

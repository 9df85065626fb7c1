/*
 * Turns probe records, the atlas layout and the capture's sky inputs into the byte-addressed
 * blocks the shaders read. For the colour pass, select_reflection_probes picks record indices and
 * fill_reflection_probe_uniforms writes them into slots, after clear_probe_blocks has zeroed the
 * area, because filling returns early when there is nothing to show. For the integration passes, a
 * build function writes what stays the same over the draws and a header setter then writes the
 * values of one draw. Offsets are in bytes and have to match the shaders' layout.
 */
#include "renderer/render3d/probes/probe_uniforms_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_bake_3d.h"
#include "renderer/render3d/probes/probe_views_3d.h"

namespace game {

void clear_probe_blocks(EnvironmentBlock3D& block) {
  // The GI block ends at 4848 + 64 = 4912, where the reflection block begins, so one run of 240
  // floats from index 1212 covers both. Moving either offset breaks this.
  std::fill_n(block.f.begin() + kProbeGIOffset3D / 4, (kProbeGIBytes3D + kReflectionProbesBytes3D) / 4, 0.0f);
}

std::vector<int32_t> select_reflection_probes(const std::vector<ReflectionProbeRecord3D>& records,
                                              const Vec3d& point) {
  struct Candidate {
    double distance;
    int32_t index;
  };
  std::vector<Candidate> candidates;
  const size_t n = std::min<size_t>(records.size(), kMaxReflectionProbes3D);
  candidates.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const ReflectionProbeRecord3D& r = records[i];
    const Basis b = r.basis();
    const Vec3d v = point - r.transform.origin;
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
      // Distance past the box face along one local axis, 0 within it: with size 4, a point 3 from
      // the centre gives 3 - 2 = 1. The three axes then combine to the Euclidean distance to the
      // box.
      const double e = std::max(std::fabs(v.dot(b.column(a))) - r.size[a] * 0.5, 0.0);
      sum += e * e;
    }
    candidates.push_back({std::sqrt(sum), static_cast<int32_t>(i)});
  }
  // Boxes that all contain the point tie at 0, and the lookup spends its weight in slot order, so
  // a changing order among ties would change the picture.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<int32_t> out;
  for (size_t i = 0; i < candidates.size() && i < static_cast<size_t>(kReflectionProbeSlots3D); ++i) {
    out.push_back(candidates[i].index);
  }
  return out;
}

void fill_reflection_probe_uniforms(const std::vector<ReflectionProbeRecord3D>& records,
                                    const std::vector<int32_t>& selection, const ProbeAtlasLayout& atlas,
                                    EnvironmentBlock3D& block, const Vec3d& origin) {
  // Writes nothing here, not even a zero count, so the block must have been cleared beforehand.
  if (selection.empty() || atlas.width == 0 || atlas.height == 0) return;
  const float w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
  const uint32_t base = kReflectionProbesOffset3D;
  const size_t count = std::min<size_t>(selection.size(), kReflectionProbeSlots3D);
  block.set4(base, static_cast<float>(count), 6.0f, 0.0f, 0.0f);
  const SkyAtlasLayout& sky = sky_atlas_layout();
  for (uint32_t l = 0; l < 7; ++l) {
    // Each rectangle starts one texel in from the level's corner and is scaled to UVs of the probe
    // atlas, not of the sky atlas. The seven fill bytes 16 to 127; the slots follow at 128, and
    // 128 + 8 x 96 = 896 is the whole block.
    const SkyAtlasLevel& t = sky.levels[l];
    block.set4(base + 16 + 16 * l, static_cast<float>(t.x + 1) / w, static_cast<float>(t.y + 1) / h,
               static_cast<float>(t.size) / w, static_cast<float>(t.size) / h);
  }
  const int32_t columns = std::max(atlas.reflection_columns, 1);
  for (size_t k = 0; k < count; ++k) {
    const int32_t i = selection[k];
    // The slot address comes from k, so a skipped index leaves a gap and does not shift the slots
    // after it.
    if (i < 0 || static_cast<size_t>(i) >= records.size()) continue;
    const ReflectionProbeRecord3D& r = records[static_cast<size_t>(i)];
    const uint32_t s = base + 128 + 96 * static_cast<uint32_t>(k);
    const Basis b = r.basis();
    const Vec3d rel = r.transform.origin - origin;
    for (int a = 0; a < 3; ++a) {
      const Vec3d axis = b.column(a);
      // The w term makes dot(axis, p) + w the local coordinate of a point p given relative to
      // `origin`. With the probe at x = 10 and the origin at 8, w is -2, so p = 5 (world 13) gives
      // 3.
      block.set4(s + 16 * static_cast<uint32_t>(a), static_cast<float>(axis.x), static_cast<float>(axis.y),
                 static_cast<float>(axis.z), static_cast<float>(-rel.dot(axis)));
    }
    block.set4(s + 48, static_cast<float>(r.size.x * 0.5), static_cast<float>(r.size.y * 0.5),
               static_cast<float>(r.size.z * 0.5), std::max(r.blend_distance, 0.0f));
    block.set4(s + 64, static_cast<float>(r.origin_offset.x), static_cast<float>(r.origin_offset.y),
               static_cast<float>(r.origin_offset.z), std::clamp(r.intensity, 0.0f, 1.0f));
    // The tile follows the record index, not the slot, so it stays put when the selection changes.
    // With 4 columns, record 5 sits in column 1, row 1.
    const float tx = static_cast<float>((i % columns) * ProbeAtlasLayout::kReflectionTileWidth) / w;
    const float ty =
        static_cast<float>(atlas.reflection_y + (i / columns) * ProbeAtlasLayout::kReflectionTileHeight) / h;
    block.set4(s + 80, tx, ty, r.box_projection ? 1.0f : 0.0f, 0.0f);
  }
}

namespace {

// The axes take three runs of six vec4s, 288 bytes from axes_at, so the next free byte is 416 in
// the integrate block and 400 in the prefilter block. Without a sky block the rotation and
// rectangle stay as they were.
template <typename Block>
void put_sky_and_axes(Block& u, const ProbeSkyInputs& sky, uint32_t rotation_at, uint32_t rect_at, uint32_t axes_at) {
  if (sky.sky != nullptr) {
    for (uint32_t i = 0; i < 12; ++i) u.set(rotation_at + 4 * i, sky.sky->at(16 + 4 * i));
    for (uint32_t i = 0; i < 4; ++i) u.set(rect_at + 4 * i, sky.sky->at(208 + 4 * i));
  }
  const CubeFaceAxes axes = cube_face_axes();
  for (uint32_t f = 0; f < 6; ++f) {
    const auto& x = axes.x[f];
    const auto& y = axes.y[f];
    const auto& z = axes.z[f];
    u.set4(axes_at + 16 * f, x[0], x[1], x[2], 0.0f);
    u.set4(axes_at + 96 + 16 * f, y[0], y[1], y[2], 0.0f);
    u.set4(axes_at + 192 + 16 * f, z[0], z[1], z[2], 0.0f);
  }
}

float inverse_or_zero(uint32_t v) { return v > 0 ? 1.0f / static_cast<float>(v) : 0.0f; }

}  // namespace

ProbeIntegrateUniforms build_probe_integrate_uniforms(const ProbeSkyInputs& sky, float far_plane,
                                                      float max_distance, uint32_t capture_width,
                                                      uint32_t capture_height) {
  ProbeIntegrateUniforms u;
  u.set(8, 16.0f);
  // The near plane has to equal the one the faces are captured with, or stored depths decode to
  // wrong distances.
  const std::array<float, 4> depth = capture_depth_params(0.05f, far_plane);
  u.set4(16, depth[0], depth[1], depth[2], depth[3]);
  u.set4(32, sky.sky_available ? 1.0f : 0.0f, sky.sky_energy, max_distance, 50.0f);
  u.set4(48, sky.ambient[0], sky.ambient[1], sky.ambient[2], 0.0f);
  put_sky_and_axes(u, sky, 64, 112, 128);
  u.set4(416, inverse_or_zero(capture_width), inverse_or_zero(capture_height), 0.0f, 0.0f);
  return u;
}

// Rewrites the whole first vec4, face size included, so it can be called again for each draw on
// one built block. Any kind other than 0 counts as 1.
void set_integrate_header(ProbeIntegrateUniforms& u, int kind, int row) {
  u.set4(0, kind == 0 ? 0.0f : 1.0f, kind == 0 ? 8.0f / 10.0f : 16.0f / 18.0f, 16.0f, static_cast<float>(row));
}

ReflectionPrefilterUniforms build_reflection_prefilter_uniforms(const ProbeSkyInputs& sky, uint32_t capture_width,
                                                                uint32_t capture_height) {
  ReflectionPrefilterUniforms u;
  u.set(8, 256.0f);
  u.set4(16, sky.sky_available ? 1.0f : 0.0f, sky.sky_energy, 0.0f, 0.0f);
  u.set4(32, sky.ambient[0], sky.ambient[1], sky.ambient[2], 0.0f);
  put_sky_and_axes(u, sky, 48, 96, 112);
  u.set4(400, inverse_or_zero(capture_width), inverse_or_zero(capture_height), 0.0f, 0.0f);
  return u;
}

// Touches bytes 0 to 7 only; the face size at byte 8 stays from the build function.
void set_prefilter_header(ReflectionPrefilterUniforms& u, float mode, float source_level) {
  u.set(0, mode);
  u.set(4, source_level);
}

}  // namespace game

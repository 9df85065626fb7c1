/*
 * Turns a GI volume's size and spacing into a regular grid of probes and derives what the shaders
 * need from it. ProbeGrid3D::layout must succeed first, because the other methods read the origin,
 * spacing and counts it stores. fill_uniforms packs those with the atlas layout into the
 * environment block, and takes its bias and maximum distance as arguments; bias_distance and
 * max_distance compute such values from the spacing.
 */
#include "renderer/render3d/probes/probe_grid_3d.h"

#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/render3d/effect_records_3d.h"

namespace game {

bool ProbeGrid3D::layout(const ProbeGIRecord3D& record, ProbeGrid3D& out, std::string* error) {
  // Reset first, so a failure leaves a default grid and not the previous one.
  out = ProbeGrid3D{};
  const double spacing = static_cast<double>(record.spacing);
  const double size[3] = {record.size.x, record.size.y, record.size.z};
  // NaN fails these tests too.
  if (!(spacing > 0.0) || !(size[0] > 0.0) || !(size[1] > 0.0) || !(size[2] > 0.0)) {
    if (error) *error = "the box's size and the spacing must be > 0";
    return false;
  }
  ProbeGrid3D grid;
  double steps[3] = {0.0, 0.0, 0.0};
  int64_t total = 1;
  for (int axis = 0; axis < 3; ++axis) {
    // A NaN ratio, such as infinity over infinity, fails the test below and stops the count too.
    const double ratio = size[axis] / spacing;
    // An axis past the limit stops the count before llround could overflow.
    if (!(ratio < static_cast<double>(kMaxProbes))) {
      total = kMaxProbes + 1;
      break;
    }
    // Size 10 at spacing 3 rounds 3.33 to 3 intervals, so 4 probes stand 3.33 apart and the outer
    // ones lie on the box's faces. The floor of 2 gives a short axis both ends and keeps count - 1
    // from being 0.
    const int64_t count = std::max<int64_t>(std::llround(ratio) + 1, 2);
    if (count > kMaxProbes) {
      total = kMaxProbes + 1;
      break;
    }
    grid.counts[axis] = static_cast<int32_t>(count);
    // Rounded to float so that probe_position works with the same step that fill_uniforms uploads.
    steps[axis] = static_cast<double>(static_cast<float>(size[axis] / static_cast<double>(count - 1)));
    total *= count;
  }
  if (total > kMaxProbes) {
    // After an early stop this total is only the limit plus one, not the real number of probes.
    if (error) *error = "size / spacing makes " + std::to_string(total) + " probes, more than 8192";
    return false;
  }
  grid.spacing = {steps[0], steps[1], steps[2]};
  grid.total = static_cast<int32_t>(total);
  const Vec3d& o = record.transform.origin;
  grid.origin = {o.x - size[0] * 0.5, o.y - size[1] * 0.5, o.z - size[2] * 0.5};
  out = grid;
  return true;
}

// x runs fastest, then y, then z: with counts 4, 3, 2, index 17 is (1, 1, 1), as 1 + 1 x 4 + 1 x
// 12 = 17. The floors of 1 avoid dividing by zero on an empty grid.
Vec3d ProbeGrid3D::probe_position(int32_t index) const {
  const int32_t cx = std::max(counts[0], 1);
  const int32_t cy = std::max(counts[1], 1);
  const double ix = static_cast<double>(index % cx);
  const double iy = static_cast<double>((index / cx) % cy);
  const double iz = static_cast<double>(index / (cx * cy));
  return {origin.x + ix * spacing.x, origin.y + iy * spacing.y, origin.z + iz * spacing.z};
}

float ProbeGrid3D::bias_distance(float bias) const {
  const float smallest = static_cast<float>(std::min({spacing.x, spacing.y, spacing.z}));
  // A smallest spacing of 2 and a bias of 0.5 give 0.75; a negative bias counts as 0.
  return smallest * 0.75f * std::max(bias, 0.0f);
}

void ProbeGrid3D::fill_uniforms(const ProbeAtlasLayout& atlas, float energy, float bias_distance, float max_distance,
                                EnvironmentBlock3D& block, const Vec3d& frame_origin) const {
  const uint32_t at = kProbeGIOffset3D;
  // Subtracts in double before narrowing, which keeps precision when both origins are far from
  // zero. The four vectors lie 16 bytes apart, and their order must match what the shader reads.
  block.set4(at, static_cast<float>(origin.x - frame_origin.x), static_cast<float>(origin.y - frame_origin.y),
             static_cast<float>(origin.z - frame_origin.z), std::max(max_distance, 0.001f));
  block.set4(at + 16, static_cast<float>(spacing.x), static_cast<float>(spacing.y), static_cast<float>(spacing.z),
             bias_distance);
  block.set4(at + 32, static_cast<float>(counts[0]), static_cast<float>(counts[1]), static_cast<float>(counts[2]),
             energy);
  // irradiance_y is not sent; layout_probe_atlas leaves it at 0. The inverse sizes fall back to 0
  // for an empty atlas.
  block.set4(at + 48, static_cast<float>(atlas.gi_columns), static_cast<float>(atlas.distance_y),
             atlas.width > 0 ? 1.0f / static_cast<float>(atlas.width) : 0.0f,
             atlas.height > 0 ? 1.0f / static_cast<float>(atlas.height) : 0.0f);
}

float ProbeGrid3D::max_distance() const {
  // The 0.01 floor keeps the result at 0.04 or more; a largest spacing of 2 gives 8.
  const double largest = std::max({spacing.x, spacing.y, spacing.z, 0.01});
  return 4.0f * static_cast<float>(largest);
}

}  // namespace game

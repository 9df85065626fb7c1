#pragma once
// The regular grid of the first ProbeGI volume: where its probes stand.
#include <cstdint>
#include <string>

#include "core/math/vec3d.h"

namespace game {

struct ProbeGIRecord3D;
struct ProbeAtlasLayout;
struct EnvironmentBlock3D;

// Probe i has grid coordinates (i mod cx, (i div cx) mod cy, i div (cx cy)).
struct ProbeGrid3D {
  static constexpr int64_t kMaxProbes = 8192;

  Vec3d origin{};  // the minimum corner
  Vec3d spacing{};
  int32_t counts[3] = {0, 0, 0};
  int32_t total = 0;  // 0: no grid

  // Per axis max(round(size / spacing) + 1, 2) probes. False, with the grid
  // zeroed and `error` (when given) set, for a size or spacing not above 0 or
  // more than 8192 probes in all (8193 reported when one axis alone is over).
  static bool layout(const ProbeGIRecord3D& record, ProbeGrid3D& out, std::string* error);

  // The world position of probe `index` (x fastest, then y, then z).
  Vec3d probe_position(int32_t index) const;
  // The lookup offset off a surface: bias x 0.75 x the smallest spacing.
  float bias_distance(float bias) const;
  // How far a probe's distance term reaches: four of its largest spacings.
  float max_distance() const;
  // The GI block of the fragment block (at its 4848): the grid relative to
  // `origin`, its counts, the lookup constants and the atlas' GI section.
  void fill_uniforms(const ProbeAtlasLayout& atlas, float energy, float bias_distance, float max_distance,
                     EnvironmentBlock3D& block, const Vec3d& origin) const;
};

}  // namespace game

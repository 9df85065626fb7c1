/*
 * Works out on the CPU how given points are lit, from a snapshot of uniform blocks and half-float
 * atlases. evaluate_probe_points picks the reflection records once and calls evaluate_probe_point
 * for each point, which rebuilds the probe grid from the GI block and measures how far the grid
 * covers the point. For each normal it then mixes environment light with ddgi_irradiance and, when
 * asked, adds a specular term from the sky and the reflection boxes. The functions share no state;
 * byte offsets into the blocks tie them together, so the constants below must match whoever fills
 * those blocks.
 */
#include "renderer/render3d/probes/probe_sample_3d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "renderer/device/half_float.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_uniforms_3d.h"

namespace game {
namespace {

// GI block places (bytes).
constexpr uint32_t kGiMaxDistance = 12;
// The scalars at 12, 28 and 44 use the fourth float of a 16-byte row; the first three floats hold
// the grid's origin (0), spacing (16) and counts (32).
constexpr uint32_t kGiBias = 28;
constexpr uint32_t kGiEnergy = 44;
constexpr uint32_t kGiColumns = 48;
constexpr uint32_t kGiDistanceRow = 52;
constexpr uint32_t kGiInverseWidth = 56;
constexpr uint32_t kGiInverseHeight = 60;

// Reflection block places (bytes); slot k starts at 128 + 96 k.
constexpr uint32_t kReflectionLevels = 4;
// Seven level rectangles of 16 bytes run from 16 to 128, where the slots begin.
constexpr uint32_t kReflectionRects = 16;
// Inside a slot: three rotation rows at 0, 16 and 32 with the translation in their fourth floats,
// half size at 48, blend at 60, the projection's reference point at 64, intensity at 76, atlas
// offset at 80 and 84, box projection flag at 88.
constexpr uint32_t kReflectionSlots = 128;
constexpr uint32_t kReflectionSlotBytes = 96;

// Sky block places (bytes).
constexpr uint32_t kSkyIbl = 0;
constexpr uint32_t kSkyEnergy = 4;
constexpr uint32_t kSkyLevels = 8;
constexpr uint32_t kSkyRows = 16;
// Nine coefficients of 16 bytes end at 64 + 144 = 208, where the level rectangles start.
constexpr uint32_t kSkySh = 64;
constexpr uint32_t kSkyRects = 208;

template <size_t N>
Vec3d vec3_at(const UniformBlock3D<N>& b, uint32_t at) {
  return {b.at(at), b.at(at + 4), b.at(at + 8)};
}

// Multiplies by the 3x3 matrix whose rows start 16 bytes apart. The fourth float of each row is
// ignored, so a caller that needs a translation adds it itself.
template <size_t N>
Vec3d rows_apply(const UniformBlock3D<N>& b, uint32_t at, const Vec3d& d) {
  return {vec3_at(b, at).dot(d), vec3_at(b, at + 16).dot(d), vec3_at(b, at + 32).dot(d)};
}

Vec3d rgb(const std::array<float, 4>& t) { return {t[0], t[1], t[2]}; }

// Two levels of a seven-level atlas mixed for a roughness: the level
// rectangles (x, y, w, h) sit at `rects`, offset by (ox, oy).
template <size_t N>
Vec3d atlas_levels(const UniformBlock3D<N>& b, uint32_t rects, float highest, const RgbaHalfImage& atlas,
                   const Vec3d& direction, float roughness, float ox, float oy) {
  const std::array<float, 2> o = octahedral_uv(direction);
  // Roughness 0.4 with a highest level of 6 gives 2.4: levels 2 and 3 are read and mixed with 0.4
  // of the second.
  const float level = highest * roughness;
  const float lower = std::floor(level);
  // Only seven rectangles exist, so level numbers are held to 0..6; a larger one would read
  // whatever follows them in the block. At roughness 1 both levels are the top one.
  const int32_t top = std::clamp(static_cast<int32_t>(highest), 0, 6);
  const int32_t l0 = std::clamp(static_cast<int32_t>(lower), 0, 6);
  const int32_t l1 = std::min(top, l0 + 1);
  auto level_at = [&](int32_t l) {
    const uint32_t at = rects + 16 * static_cast<uint32_t>(l);
    return rgb(sample_rgba_half(atlas, o[0] * b.at(at + 8) + b.at(at) + ox, b.at(at + 4) + oy + o[1] * b.at(at + 12)));
  };
  const Vec3d a = level_at(l0), c = level_at(l1);
  return a + (c - a) * static_cast<double>(level - lower);
}

// One probe's sums over the normals of a point.
struct ProbeSums {
  // Only probe, cell and position are kept in here while summing; the sums below turn into its
  // other members once the normals are done.
  ProbeGIContribution entry;
  double weight = 0.0;
  double visibility = 0.0;
  Vec3d irradiance{};
  int32_t count = 0;
};

// Adds one normal's eight corners to the running sums, one entry per probe index. Weights are
// first divided by their total so that each normal counts the same, however strongly its probes
// were weighted.
void fold_corners(const std::array<ProbeGIContribution, 8>& corners, float energy, std::vector<ProbeSums>& sums) {
  double total = 0.0;
  for (const ProbeGIContribution& c : corners) total += c.weight;
  for (const ProbeGIContribution& c : corners) {
    auto it = std::find_if(sums.begin(), sums.end(), [&](const ProbeSums& s) { return s.entry.probe == c.probe; });
    if (it == sums.end()) {
      ProbeSums s;
      s.entry.probe = c.probe;
      std::copy(std::begin(c.cell), std::end(c.cell), s.entry.cell);
      s.entry.position = c.position;
      sums.push_back(s);
      // push_back may move the storage, so the iterator has to be taken again.
      it = sums.end() - 1;
    }
    it->weight += total > 0.0 ? c.weight / total : 0.0;
    it->visibility += c.visibility;
    it->irradiance += c.irradiance * static_cast<double>(energy);
    ++it->count;
  }
}

const char* const kNoVolume = "no ProbeGI volume in the frame (or its bake is not published)";
const char* const kBlend = "within one spacing outside the volume's probes: lerp(environment, gi, coverage)";
const char* const kOutside = "outside the ProbeGI volume (more than one spacing beyond its probes)";

}  // namespace

// Returns false so that a caller can record the error and leave with it in a single return
// statement.
bool ProbeSampleReport::fail(std::string code_text, std::string message_text, std::string hint_text) {
  code = std::move(code_text);
  message = std::move(message_text);
  hint = std::move(hint_text);
  return false;
}

// ---- the point ------------------------------------------------------------------

std::vector<ProbeNormalSample> probe_sample_normals(const ProbeSampleRequest& request) {
  std::vector<ProbeNormalSample> out;
  if (request.has_normal) {
    out.push_back({"normal", request.normal.normalized()});
    return out;
  }
  // Without a normal the point is judged from six axis directions, which evaluate_probe_point
  // averages at 1/6 each.
  const std::pair<const char*, Vec3d> axes[6] = {{"+x", {1, 0, 0}},  {"-x", {-1, 0, 0}}, {"+y", {0, 1, 0}},
                                                 {"-y", {0, -1, 0}}, {"+z", {0, 0, 1}},  {"-z", {0, 0, -1}}};
  for (const auto& [name, d] : axes) out.push_back({name, d});
  return out;
}

// Evaluates one point over all its normals and averages them. selection maps a reflection slot to
// an index in records, and so must be the choice the snapshot's reflection block was filled with;
// otherwise a slot is reported under the wrong record.
ProbePointReport evaluate_probe_point(const ProbeSampleSnapshot& snap, const Vec3d& point,
                                      const ProbeSampleRequest& request, const std::vector<int32_t>& selection,
                                      const std::vector<ReflectionProbeRecord3D>& records) {
  ProbePointReport out;
  out.position = point;
  // Points from the surface towards the viewer. An orthographic camera has the same view direction
  // for every point.
  const Vec3d view = snap.orthographic ? -snap.camera_forward : (snap.camera_position - point).normalized();

  // A maximum distance above 0 is the sign that the block holds a volume.
  const bool volume = snap.gi.at(kGiMaxDistance) > 0.0f;
  const ProbeGrid3D grid = grid_from_gi_uniforms(snap.gi);
  out.coverage = volume ? probe_grid_coverage(grid, point) : 0.0f;
  const bool sample_gi = out.coverage > 0.0f && snap.probe_atlas.valid() && grid.total > 0;
  if (!volume) {
    out.source = "environment";
    out.note = kNoVolume;
  } else if (out.coverage >= 1.0f) {
    out.source = "probes";
  } else if (out.coverage > 0.0f) {
    out.source = "blend";
    out.note = kBlend;
  } else {
    out.source = "environment";
    out.note = kOutside;
  }

  // Directional sky light needs the PBR path and the sky flag; otherwise the flat ambient colour
  // stands in for the environment.
  const bool sh9 = snap.pbr && snap.sky.at(kSkyIbl) > 0.5f;
  const float roughness = std::clamp(request.roughness, 0.0f, 1.0f);
  const float energy = snap.gi.at(kGiEnergy);
  const float sky_energy = snap.sky.at(kSkyEnergy);
  const bool reflections = snap.reflections.at(0) > 0.5f;
  out.specular_evaluated = request.has_roughness && snap.pbr;
  const RgbaHalfImage* probe_atlas = snap.probe_atlas.valid() ? &snap.probe_atlas : nullptr;

  // The two lookups read the atlas tiles: irradiance (10, interior 8) from
  // row 0, distance (18, interior 16) from the block's distance row.
  const float max_distance = snap.gi.at(kGiMaxDistance);
  // Irradiance tiles are 10 texels wide with 8 used, leaving a border of one texel on each side
  // for the bilinear filter.
  const ProbeIrradianceLookup irradiance = [&](int32_t probe, const Vec3d& d) {
    const std::array<float, 2> uv = probe_tile_uv(snap.gi, probe, d, 10.0f, 8.0f, 0.0f);
    return rgb(sample_rgba_half(snap.probe_atlas, uv[0], uv[1]));
  };
  const ProbeDistanceLookup distance = [&](int32_t probe, const Vec3d& d) {
    const std::array<float, 2> uv = probe_tile_uv(snap.gi, probe, d, 18.0f, 16.0f, snap.gi.at(kGiDistanceRow));
    const std::array<float, 4> t = sample_rgba_half(snap.probe_atlas, uv[0], uv[1]);
    // The atlas keeps the mean distance as a fraction of the maximum and the mean square as a
    // fraction of its square. With a maximum of 8, texels 0.5 and 0.25 become 4 and 16.
    return std::array<double, 2>{static_cast<double>(max_distance * t[0]),
                                 static_cast<double>(max_distance * max_distance * t[1])};
  };

  out.normals = probe_sample_normals(request);
  const double share = 1.0 / static_cast<double>(out.normals.size());
  std::vector<ProbeSums> sums;
  std::vector<Vec3d> slot_radiance;
  for (ProbeNormalSample& s : out.normals) {
    const Vec3d& n = s.direction;
    s.environment = sh9 ? sky_block_irradiance(snap.sky, n) * static_cast<double>(sky_energy) : snap.ambient;
    s.result = s.environment;
    if (sample_gi) {
      std::array<ProbeGIContribution, 8> corners{};
      const Vec3d g = ddgi_irradiance(grid, snap.gi.at(kGiBias), point, n, view, irradiance, distance, &corners) *
                      static_cast<double>(energy);
      s.gi = g;
      // Coverage moves the result from the environment (0) to the probes (1); inside the grid it
      // is 1 and the environment drops out.
      s.result = s.environment + (g - s.environment) * static_cast<double>(out.coverage);
      fold_corners(corners, energy, sums);
    }
    if (out.specular_evaluated) {
      const Vec3d r = rough_reflection_direction(n, view, roughness);
      const float horizon = specular_horizon(r, n);
      Vec3d spec = snap.ambient;
      if (sh9 && snap.sky_atlas.valid()) {
        spec = sky_block_radiance(snap.sky, snap.sky_atlas, r, roughness) * static_cast<double>(horizon * sky_energy);
      }
      if (reflections) {
        const ReflectionRadiance boxes = reflection_probes_radiance(snap.reflections, probe_atlas, point, r, roughness);
        // The boxes cover the sky by their total weight: a total of 0.75 keeps 0.25 of the sky
        // term and adds the weighted box sum, dimmed by the horizon factor.
        if (boxes.total > 0.0f) {
          spec = spec * static_cast<double>(std::clamp(1.0f - boxes.total, 0.0f, 1.0f)) +
                 boxes.sum * static_cast<double>(horizon);
        }
        // Index k means the same slot for every normal, because which boxes are hit and their
        // weights depend on the point alone, not on the direction. The loop over the slots further
        // down relies on this too.
        if (slot_radiance.size() < boxes.slots.size()) slot_radiance.resize(boxes.slots.size());
        for (size_t k = 0; k < boxes.slots.size(); ++k) slot_radiance[k] += boxes.slots[k].radiance * share;
      }
      s.specular = spec;
    }
    out.result += s.result * share;
    out.gi += s.gi * share;
    out.environment += s.environment * share;
    out.specular += s.specular * share;
  }
  // The three factors add up to 1, so a result of (1, 1, 1) has luminance 1.
  out.luminance = static_cast<float>(0.2126 * out.result.x + 0.7152 * out.result.y + 0.0722 * out.result.z);

  for (const ProbeSums& s : sums) {
    ProbeGIContribution c = s.entry;
    // The weight is averaged over all normals, visibility and irradiance only over those that
    // reached the probe. With six normals, a probe that three of them weight 0.2 gets (3 x 0.2) /
    // 6 = 0.1.
    c.weight = static_cast<float>(share * s.weight);
    c.visibility = s.count >= 1 ? static_cast<float>(s.visibility / s.count) : 0.0f;
    c.irradiance = s.count >= 1 ? s.irradiance / static_cast<double>(s.count) : Vec3d{};
    out.gi_contributions.push_back(c);
  }
  // The heaviest probe comes first; equal weights keep the order in which the probes were met.
  std::stable_sort(out.gi_contributions.begin(), out.gi_contributions.end(),
                   [](const ProbeGIContribution& a, const ProbeGIContribution& b) { return a.weight > b.weight; });

  if (reflections) {
    // The null atlas skips the radiance lookups, so the direction and roughness passed here have
    // no effect; only slots, fades and weights are wanted, and these are reported even without a
    // specular request.
    const ReflectionRadiance boxes = reflection_probes_radiance(snap.reflections, nullptr, point, {0, 1, 0}, roughness);
    out.reflection_weight = boxes.total;
    for (size_t k = 0; k < boxes.slots.size(); ++k) {
      const ReflectionSlotSample& slot = boxes.slots[k];
      ReflectionContribution c;
      const size_t s = static_cast<size_t>(slot.slot);
      // A slot beyond the selection falls back to its own number, and a record index out of range
      // leaves origin and size at their defaults.
      c.record = s < selection.size() ? selection[s] : slot.slot;
      if (c.record >= 0 && static_cast<size_t>(c.record) < records.size()) {
        c.origin = records[static_cast<size_t>(c.record)].transform.origin;
        c.size = records[static_cast<size_t>(c.record)].size;
      }
      c.fade = slot.fade;
      c.weight = slot.weight;
      c.intensity = slot.intensity;
      c.box_projection = slot.box_projection;
      // slot_radiance is empty when no specular was evaluated; the radiance then keeps its
      // default.
      if (k < slot_radiance.size()) c.radiance = slot_radiance[k];
      out.reflections.push_back(c);
    }
  }
  return out;
}

void evaluate_probe_points(const ProbeSampleSnapshot& snapshot, const ProbeSampleRequest& request,
                           const std::vector<ReflectionProbeRecord3D>& records, ProbeSampleReport& report) {
  std::vector<int32_t> selection;
  // The selection depends on the camera and the records, not on the point, so one serves the whole
  // request.
  if (snapshot.reflections.at(0) > 0.5f) selection = select_reflection_probes(records, snapshot.camera_position);
  report.points.reserve(request.points.size());
  for (const Vec3d& p : request.points) {
    report.points.push_back(evaluate_probe_point(snapshot, p, request, selection, records));
  }
}

// ---- the GI volume --------------------------------------------------------------

ProbeGrid3D grid_from_gi_uniforms(const ProbeGIUniforms& block) {
  // Reads back the grid as the block stores it. Points compared with it must be in the same space
  // as the block's origin.
  ProbeGrid3D g;
  g.origin = vec3_at(block, 0);
  g.spacing = vec3_at(block, 16);
  // Counts are capped at 1e6, so the product stays at or below 1e18 and fits 64 bits; a total too
  // large for 32 bits becomes 0, which means no grid.
  int64_t total = 1;
  for (int a = 0; a < 3; ++a) {
    const float c = block.at(32 + 4 * static_cast<uint32_t>(a));
    // Anything below 1 (NaN included) is no probe; far past the probe limit is
    // no grid either.
    const double capped = c >= 1.0f ? std::min(static_cast<double>(c), 1.0e6) : 0.0;
    g.counts[a] = static_cast<int32_t>(std::llround(capped));
    total *= g.counts[a];
  }
  g.total = total <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(total) : 0;
  return g;
}

float point_coverage(const ProbeGIUniforms& block, const Vec3d& point) {
  return probe_grid_coverage(grid_from_gi_uniforms(block), point);
}

// Gives 1 inside the box spanned by the probes and falls linearly to 0 one spacing outside it.
// With origin 0, spacing 2 and 5 probes the last stands at 8, so x = 9 is half a spacing out and
// gives 0.5. A point that is not finite gives 0.
float probe_grid_coverage(const ProbeGrid3D& grid, const Vec3d& point) {
  if (grid.total <= 0 || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return 0.0f;
  double outside = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double s = std::max(grid.spacing[a], 1e-6);
    const double last = grid.origin[a] + (grid.counts[a] - 1) * grid.spacing[a];
    // The axis furthest out decides; the axes are not added up. Inside, both distances are
    // negative or 0 and outside stays 0.
    outside = std::max(outside, std::max(point[a] - last, grid.origin[a] - point[a]) / s);
  }
  return static_cast<float>(std::clamp(1.0 - outside, 0.0, 1.0));
}

// Blends the eight probes around a point, weighting each by position, by facing and by whether its
// stored distances suggest that it sees the point. n and v are expected at unit length, and the
// grid needs at least two probes per axis. corners, when given, receives the raw terms of each
// probe.
Vec3d ddgi_irradiance(const ProbeGrid3D& grid, float bias_distance, const Vec3d& p, const Vec3d& n, const Vec3d& v,
                      const ProbeIrradianceLookup& irradiance, const ProbeDistanceLookup& distance,
                      std::array<ProbeGIContribution, 8>* corners) {
  // The biased point b picks the cell and is tested against the distances, which keeps a surface
  // from shadowing itself; the facing term further down uses the unmoved p.
  const Vec3d b = p + (n * 0.2 + v * 0.8) * static_cast<double>(bias_distance);
  double base[3];
  float alpha[3];
  for (int a = 0; a < 3; ++a) {
    double t = (b[a] - grid.origin[a]) / std::max(grid.spacing[a], 1e-6);
    if (!std::isfinite(t)) t = 0.0;  // the cell index below must stay an integer
    // The cap at counts - 2 leaves room for the upper corner. With 5 probes, t = 4.5 gives base 3
    // and alpha 1, so a point past the grid leans on the last probe.
    base[a] = std::min(std::max(std::floor(t), 0.0), static_cast<double>(grid.counts[a] - 2));
    alpha[a] = static_cast<float>(std::clamp(t - base[a], 0.0, 1.0));
  }
  Vec3d sum{};
  float total = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // Bit 0 of i steps along x, bit 1 along y and bit 2 along z.
    const int bits[3] = {i & 1, (i >> 1) & 1, (i >> 2) & 1};
    int32_t cell[3];
    Vec3d q;
    float tri = 1.0f;
    for (int a = 0; a < 3; ++a) {
      cell[a] = static_cast<int32_t>(base[a]) + bits[a];
      q[a] = grid.origin[a] + static_cast<double>(static_cast<float>(cell[a])) * grid.spacing[a];
      // The floor of 0.001 keeps a corner from dropping to weight 0 when the point lies exactly on
      // a cell face.
      tri *= std::max(0.001f, bits[a] != 0 ? alpha[a] : 1.0f - alpha[a]);
    }
    // Must follow the x, y, z order of probe_position. With counts 5, 3, 4 the cell (1, 2, 3) is 1
    // + (2 + 3 x 3) x 5 = 56.
    const int32_t index = cell[0] + (cell[1] + cell[2] * grid.counts[1]) * grid.counts[0];
    const Vec3d to_probe = (q - p).normalized();
    const float half = static_cast<float>((to_probe.dot(n) + 1.0) * 0.5);
    // Runs from 1.2 for a probe straight above the surface to 0.2 for one behind it, so a probe
    // behind is weakened but not dropped.
    const float wrap = half * half + 0.2f;

    const Vec3d r = b - q;
    const float delta = static_cast<float>(r.length());
    // The direction runs from the probe to the point, as the distance tile is laid out around the
    // probe. A point exactly on the probe has no direction and takes +y.
    const Vec3d dir = delta > 0.0f ? r / static_cast<double>(delta) : Vec3d{0, 1, 0};
    const std::array<double, 2> moments = distance(index, dir);
    const float mean = static_cast<float>(moments[0]);
    float visibility = 1.0f;
    // Chebyshev's bound: a point nearer than the mean distance counts as seen, one beyond it by
    // the odds that the distance reaches that far. Mean 2, variance 0.25 and delta 2.5 give 0.25 /
    // (0.25 + 0.25) = 0.5, cubed 0.125. Here d is above 0, which keeps the divisor from being 0.
    if (!(delta <= mean)) {
      const float variance = std::fabs(mean * mean - static_cast<float>(moments[1]));
      const float d = delta - mean;
      const float c = variance / (d * d + variance);
      visibility = std::max(0.0f, c * c * c);
    }
    const float seen = std::max(visibility, 0.05f);
    float w = std::max(1e-6f, wrap * seen);
    // Weights under 0.2 are pushed down by a cubic that meets the straight line at 0.2: 0.1
    // becomes 0.001 / 0.04 = 0.025, while 0.2 stays 0.2.
    if (w < 0.2f) w = w * w * w / 0.04f;
    w *= tri;

    const Vec3d e = irradiance(index, n);
    // Blending square roots and squaring the mean at the end softens the steps between bright and
    // dark probes: 1 and 9 at equal weight give 4, not 5. Negative texels are cut to 0 before the
    // root.
    sum += Vec3d{std::sqrt(std::max(0.0, e.x)), std::sqrt(std::max(0.0, e.y)), std::sqrt(std::max(0.0, e.z))} *
           static_cast<double>(w);
    total += w;
    if (corners != nullptr) {
      ProbeGIContribution& c = (*corners)[static_cast<size_t>(i)];
      c.probe = index;
      std::copy(std::begin(cell), std::end(cell), c.cell);
      c.position = q;
      c.visibility = seen;
      // Weights are left unnormalised and the irradiance without energy; fold_corners applies
      // both.
      c.weight = w;
      c.irradiance = e;
    }
  }
  if (!(total > 0.0f)) return {};
  const Vec3d mean = sum / static_cast<double>(total);
  return mean * mean;
}

std::array<float, 2> probe_tile_uv(const ProbeGIUniforms& block, int32_t index, const Vec3d& direction, float tile,
                                   float interior, float row_offset) {
  const float columns = std::max(block.at(kGiColumns), 1.0f);
  const float i = static_cast<float>(index);
  // The half keeps the rounded quotient off the row boundaries. With 8 columns, index 19 gives
  // floor(2.4375) = row 2 and column 19 - 16 = 3.
  const float row = std::floor((i + 0.5f) / columns);
  const float column = i - row * columns;
  const std::array<float, 2> o = octahedral_uv(direction);
  // The 1 skips the tile's border texel: column 3 of 10-texel tiles covers texels 31 to 39 of the
  // atlas. The inverse sizes turn texels into 0..1 coordinates.
  return {(column * tile + 1.0f + o[0] * interior) * block.at(kGiInverseWidth),
          (row * tile + row_offset + 1.0f + o[1] * interior) * block.at(kGiInverseHeight)};
}

// ---- images and the sky ---------------------------------------------------------

std::array<float, 4> sample_rgba_half(const RgbaHalfImage& image, float u, float v) {
  // A missing image or a coordinate that is not finite reads as zero in all four channels.
  if (!image.valid() || !std::isfinite(u) || !std::isfinite(v)) return {};
  // Texel centres lie at half positions, hence the 0.5: in an image 4 wide, u = 0.5 gives x = 1.5,
  // an even mix of texels 1 and 2.
  const double x = static_cast<double>(image.width) * u - 0.5;
  const double y = static_cast<double>(image.height) * v - 0.5;
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  const double fx = x - fx0, fy = y - fy0;
  auto clamp_to = [](double c, int32_t size) {
    // Clamped while still a double, since converting a negative or huge value to size_t is
    // undefined. Lookups past the edge repeat the edge texel.
    return static_cast<size_t>(std::clamp(c, 0.0, static_cast<double>(size - 1)));
  };
  const size_t x0 = clamp_to(fx0, image.width), x1 = clamp_to(fx0 + 1.0, image.width);
  const size_t y0 = clamp_to(fy0, image.height), y1 = clamp_to(fy0 + 1.0, image.height);
  const size_t w = static_cast<size_t>(image.width);
  auto texel = [&](size_t tx, size_t ty, int c) {
    return static_cast<double>(half_to_float(image.texels[(ty * w + tx) * 4 + static_cast<size_t>(c)]));
  };
  std::array<float, 4> out{};
  for (int c = 0; c < 4; ++c) {
    const double top = (1.0 - fx) * texel(x0, y0, c) + fx * texel(x1, y0, c);
    const double bottom = (1.0 - fx) * texel(x0, y1, c) + fx * texel(x1, y1, c);
    out[static_cast<size_t>(c)] = static_cast<float>((1.0 - fy) * top + fy * bottom);
  }
  return out;
}

std::array<float, 2> octahedral_uv(const Vec3d& direction) {
  return sky_octahedral_uv(direction.x, direction.y, direction.z);
}

Vec3d sky_block_irradiance(const SkyEnvironmentBlock& sky, const Vec3d& direction) {
  SkySH9 sh;
  for (uint32_t i = 0; i < 9; ++i) {
    const Vec3d c = vec3_at(sky, kSkySh + 16 * i);
    sh.c[i] = {c.x, c.y, c.z};
  }
  // The direction is turned by the sky's rows first, because the coefficients belong to the sky's
  // own frame.
  return sky_sh9_irradiance(sh, rows_apply(sky, kSkyRows, direction));
}

Vec3d sky_sh9_irradiance(const SkySH9& sh, const Vec3d& d) {
  const double x = d.x, y = d.y, z = d.z;
  // These are bare polynomials in d, so constant factors have to be contained in the coefficients
  // already.
  const double basis[9] = {1.0, y, z, x, x * y, y * z, 3.0 * z * z - 1.0, x * z, x * x - y * y};
  Vec3d out;
  for (int ch = 0; ch < 3; ++ch) {
    double v = 0.0;
    for (size_t i = 0; i < 9; ++i) v += sh.c[i][static_cast<size_t>(ch)] * basis[i];
    // A nine-term sum can dip below zero opposite a bright source; light must not be negative.
    out[ch] = std::max(v, 0.0);
  }
  return out;
}

Vec3d sky_block_radiance(const SkyEnvironmentBlock& sky, const RgbaHalfImage& atlas, const Vec3d& direction,
                         float roughness) {
  return atlas_levels(sky, kSkyRects, sky.at(kSkyLevels), atlas, rows_apply(sky, kSkyRows, direction), roughness, 0.0f,
                      0.0f);
}

// ---- the reflection boxes ---------------------------------------------------------

ReflectionRadiance reflection_probes_radiance(const ReflectionProbeUniforms& block, const RgbaHalfImage* atlas,
                                              const Vec3d& point, const Vec3d& direction, float roughness) {
  ReflectionRadiance out;
  // The count is stored as a float; adding 0.5 before the cast rounds it.
  const int32_t count = static_cast<int32_t>(block.at(0) + 0.5f);
  // Earlier slots take precedence, and once the total reaches 1 the later ones could add nothing.
  for (int32_t k = 0; k < kReflectionProbeSlots3D && k < count && out.total < 1.0f; ++k) {
    const uint32_t at = kReflectionSlots + kReflectionSlotBytes * static_cast<uint32_t>(k);
    const Vec3d local = rows_apply(block, at, point) + Vec3d{block.at(at + 12), block.at(at + 28), block.at(at + 44)};
    const Vec3d half = vec3_at(block, at + 48);
    if (std::fabs(local.x) > half.x || std::fabs(local.y) > half.y || std::fabs(local.z) > half.z) continue;
    ReflectionSlotSample slot;
    slot.slot = k;
    slot.fade = reflection_box_fade(local, half, block.at(at + 60));
    slot.intensity = block.at(at + 76);
    slot.box_projection = block.at(at + 88) > 0.5f;
    Vec3d dir = direction;
    if (slot.box_projection) {
      const Vec3d l = box_project_direction(local, rows_apply(block, at, direction), half, vec3_at(block, at + 64));
      // Adding up the rows scaled by the local components applies the transpose, which undoes the
      // rotation only while the rows stay orthonormal.
      dir = vec3_at(block, at) * l.x + vec3_at(block, at + 16) * l.y + vec3_at(block, at + 32) * l.z;
    }
    // A slot gets only what its fade has beyond the total so far, so the total is the largest fade
    // met. Fades 0.6 then 0.9 give weights 0.6 and 0.3; a later 0.5 gets 0 but is still listed.
    slot.weight = std::max(slot.fade - out.total, 0.0f);
    if (atlas != nullptr) {
      slot.radiance = atlas_levels(block, kReflectionRects, block.at(kReflectionLevels), *atlas, dir, roughness,
                                   block.at(at + 80), block.at(at + 84)) *
                      static_cast<double>(slot.intensity);
    }
    out.sum += slot.radiance * static_cast<double>(slot.weight);
    out.total += slot.weight;
    out.slots.push_back(slot);
  }
  return out;
}

float reflection_box_fade(const Vec3d& l, const Vec3d& h, float blend) {
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(l[a]) > h[a]) return 0.0f;
  }
  // Without a blend zone the box ends sharply, with full weight up to its faces.
  if (blend == 0.0f) return 1.0f;
  double k = 1.0;
  for (int a = 0; a < 3; ++a) {
    // The blend zone is held to the half size, so it cannot reach past the centre of a thin box.
    const double m = std::min(h[a], static_cast<double>(blend));
    // Half size 4, blend 1 and position 3.5 give 1 - (3.5 - 4 + 1) / 1 = 0.5 for the axis. The
    // axes multiply, and the square makes that 0.25 when the other two are at 1.
    k *= m > 0.0 ? std::clamp(1.0 - (std::fabs(l[a]) - h[a] + m) / m, 0.0, 1.0) : 1.0;
  }
  const float f = static_cast<float>(k);
  return f * f;
}

// Follows the ray from l to the wall where it leaves the box and returns that hit as seen from c,
// all in the box's frame. l must lie inside the box, which the caller has checked.
Vec3d box_project_direction(const Vec3d& l, const Vec3d& direction, const Vec3d& h, const Vec3d& c) {
  const Vec3d d = direction.normalized();
  double t = 1e30;
  for (int a = 0; a < 3; ++a) {
    if (d[a] == 0.0) continue;
    // The wall lies on the side the ray heads for, and the nearest of the three is hit first. From
    // x = 1 along +x with half size 4, t is 3. An axis with no movement is skipped, as it would
    // divide by 0.
    t = std::min(t, ((d[a] > 0.0 ? h[a] : -h[a]) - l[a]) / d[a]);
  }
  return l + d * t - c;
}

Vec3d rough_reflection_direction(const Vec3d& n, const Vec3d& v, float roughness) {
  const Vec3d r = n * (2.0 * n.dot(v)) - v;
  // Rough surfaces lean towards the normal by the square of the roughness: 0.5 moves a quarter of
  // the way. The result is not brought back to unit length.
  return r + (n - r) * static_cast<double>(roughness * roughness);
}

float specular_horizon(const Vec3d& direction, const Vec3d& normal) {
  // Directions at or above the surface plane keep 1; below it the factor falls off, so a dot
  // product of -0.5 gives 0.5 squared, 0.25.
  const float h = std::min(1.0f, static_cast<float>(1.0 + direction.dot(normal)));
  return h * h;
}

}  // namespace game

#include "scene3d/scatter/scatter_placement_3d.h"

#include <algorithm>
#include <cmath>

#include "core/math/basis.h"

namespace game {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr double kDegToRadWide = 0.01745329238474369;  // kDegToRad widened
constexpr float kPi = 3.1415927410125732f;

bool outside_area(const ScatterRule3D& rule, const Vec3d& p) {
  return p.x < rule.area[0] || p.x > rule.area[2] || p.z < rule.area[1] || p.z > rule.area[3];
}

// from + (to - from) r, r being the channel's draw. Equal ends skip the
// draw: a zero span times any r in [0, 1) is that same signed zero, so the
// value is exactly what the draw would have given.
float span_draw(float from, float to, const ScatterSampleHash& draws, uint32_t channel) {
  const float span = to - from;
  return from + (span == 0.0f ? span : span * draws.draw(channel));
}

// The instance's up: the world up bent toward the ground normal by the
// rule's alignment.
Vec3d instance_up(const ScatterRule3D& rule, const Vec3d& normal) {
  const double t = std::clamp(rule.align_to_normal, 0.0f, 1.0f);
  const Vec3d world_up{0.0, 1.0, 0.0};
  // Upright (the common case): the blend is exactly +Y for any finite normal.
  if (t == 0.0 && normal.is_finite()) return world_up;
  Vec3d up = (world_up + (normal - world_up) * t).normalized();
  if (up.is_zero_approx(1e-5)) up = world_up;
  return up;
}

// The yawed basis turned from +Y to `up`; an up within float rounding of +Y
// keeps it as it is (the identity tilt), one of -Y turns it over about x.
Basis tilted(const Basis& yawed, const Vec3d& up) {
  const float d = static_cast<float>(std::clamp(up.y, -1.0, 1.0));
  if (d > 0.9999999f) return yawed;
  if (d < -0.9999999f) return Basis::from_axis_angle({1.0, 0.0, 0.0}, kPi) * yawed;
  return Basis::from_axis_angle(Vec3d{up.z, 0.0, -up.x}.normalized(), std::acos(d)) * yawed;
}

// A rotation about +Y, as Basis::from_axis_angle((0, 1, 0), angle) gives it.
Basis yaw_rotation(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return Basis::from_rows(c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);
}

}  // namespace

ScatterOutcome3D place_scatter_candidate(const ScatterRule3D& rule, uint32_t rule_index, uint64_t a, uint64_t b,
                                         const ScatterCandidate3D& candidate,
                                         std::vector<MultiMeshInstanceData3D>& instances) {
  const ScatterSampleHash draws =
      scatter_sample_hash(scatter_rule_hash(static_cast<uint32_t>(rule.seed), rule_index), a, b);
  return place_scatter_candidate(rule, draws, candidate, instances);
}

ScatterOutcome3D place_scatter_candidate(const ScatterRule3D& rule, const ScatterSampleHash& draws,
                                         const ScatterCandidate3D& candidate,
                                         std::vector<MultiMeshInstanceData3D>& instances) {
  const Vec3d& p = candidate.position;
  if (rule.has_area && outside_area(rule, p)) return ScatterOutcome3D::Outside;
  if (!rule.exclusions.empty()) {
    const float x = static_cast<float>(p.x), z = static_cast<float>(p.z);
    for (const ScatterExclusion3D& e : rule.exclusions) {
      if (scatter_exclusion_contains(e, x, z)) return ScatterOutcome3D::Excluded;
    }
  }
  if (rule.has_height && (p.y < rule.height[0] || p.y > rule.height[1])) return ScatterOutcome3D::HeightRejected;
  const double ny = std::clamp(candidate.normal.y, -1.0, 1.0);
  const float angle = ny == 1.0 ? 0.0f : static_cast<float>(std::acos(ny) / kDegToRadWide);
  if (angle < rule.slope[0] || angle > rule.slope[1]) return ScatterOutcome3D::SlopeRejected;
  if (rule.density_map_data &&
      !(draws.draw(2) < sample_density_map(*rule.density_map_data, candidate.u, candidate.v))) {
    return ScatterOutcome3D::DensityRejected;
  }

  const float yaw = span_draw(rule.rotation_y[0], rule.rotation_y[1], draws, 3) * kDegToRad;
  const float s = span_draw(rule.scale[0], rule.scale[1], draws, 4);
  const float sy = span_draw(rule.scale_y[0], rule.scale_y[1], draws, 5);
  const Vec3d up = instance_up(rule, candidate.normal);
  Basis basis = tilted(yaw_rotation(yaw), up);
  basis.x_axis *= s;
  basis.y_axis *= static_cast<double>(s * sy);
  basis.z_axis *= s;

  // Built whole here, then written once into the list.
  MultiMeshInstanceData3D inst;
  instance_rows_from_transform(Transform3D{basis, p + up * static_cast<double>(rule.offset_y)}, inst.rows);
  // One colour draw mixes all four components.
  const float c0[4] = {rule.color[0].r, rule.color[0].g, rule.color[0].b, rule.color[0].a};
  const float c1[4] = {rule.color[1].r, rule.color[1].g, rule.color[1].b, rule.color[1].a};
  const float mix = rule.color[0] == rule.color[1] ? 0.0f : draws.draw(6);
  for (int k = 0; k < 4; ++k) {
    const float span = c1[k] - c0[k];
    inst.color[k] = c0[k] + (span == 0.0f ? span : span * mix);
  }
  for (uint32_t k = 0; k < 4; ++k) inst.custom[k] = span_draw(rule.custom[0][k], rule.custom[1][k], draws, 7 + k);
  instances.push_back(inst);
  return ScatterOutcome3D::Placed;
}

float sample_density_map(const ScatterDensityMap& map, float u, float v) {
  if (map.width <= 0 || map.height <= 0 || map.values.empty()) return 1.0f;
  // A map whose values do not cover its size keeps every candidate rather
  // than reading past them.
  if (map.values.size() < static_cast<size_t>(map.width) * static_cast<size_t>(map.height)) return 1.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  const float x = static_cast<float>(map.width) * u - 0.5f;
  const float y = static_cast<float>(map.height) * v - 0.5f;
  const int32_t x0 = std::clamp(static_cast<int32_t>(std::floor(x)), 0, map.width - 1);
  const int32_t y0 = std::clamp(static_cast<int32_t>(std::floor(y)), 0, map.height - 1);
  const float fx = std::clamp(x - static_cast<float>(x0), 0.0f, 1.0f);
  const float fy = std::clamp(y - static_cast<float>(y0), 0.0f, 1.0f);
  const int32_t x1 = std::min(x0 + 1, map.width - 1);
  const int32_t y1 = std::min(y0 + 1, map.height - 1);
  const auto at = [&](int32_t px, int32_t py) { return map.values[size_t(py) * size_t(map.width) + size_t(px)]; };
  const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
  return top + (bottom - top) * fy;
}

bool scatter_exclusion_contains(const ScatterExclusion3D& e, float x, float z) {
  switch (static_cast<ScatterExclusionKind3D>(e.kind)) {
    case ScatterExclusionKind3D::Rect:
      return x >= std::min(e.rect[0], e.rect[2]) && x <= std::max(e.rect[0], e.rect[2]) &&
             z >= std::min(e.rect[1], e.rect[3]) && z <= std::max(e.rect[1], e.rect[3]);
    case ScatterExclusionKind3D::Circle: {
      const float dx = x - e.circle[0], dz = z - e.circle[1];
      return dx * dx + dz * dz <= e.circle[2] * e.circle[2];
    }
    case ScatterExclusionKind3D::Path: {
      const float half = e.width * 0.5f;
      for (size_t k = 1; k < e.points.size(); ++k) {
        const float sx = e.points[k - 1][0], sz = e.points[k - 1][1];
        const float dx = e.points[k][0] - sx, dz = e.points[k][1] - sz;
        const float len2 = dx * dx + dz * dz;
        float q = len2 > 0.0f ? ((x - sx) * dx + (z - sz) * dz) / len2 : 0.0f;
        q = std::clamp(q, 0.0f, 1.0f);
        const float ex = x - (sx + q * dx), ez = z - (sz + q * dz);
        if (std::sqrt(ex * ex + ez * ez) <= half) return true;
      }
      return false;
    }
  }
  return false;
}

void instance_rows_from_transform(const Transform3D& t, float (&rows)[3][4]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) rows[r][c] = static_cast<float>(t.basis.at(r, c));
    rows[r][3] = static_cast<float>(t.origin[r]);
  }
}

}  // namespace game

/*
 * Turns scatter rules into instances, repeatably, because random draws come from hashes of seed,
 * rule index and place instead of a running generator. A surface is first made into a sampler; the
 * rule then walks either the triangles of a mesh or a jittered grid over a plane or terrain. Both
 * walks compare an estimate with the remaining room before placing, then pass each candidate to
 * the shared placement step and tally its outcome. The rectangle that limits the grid also selects
 * the terrain regions a rule needs, so the two agree.
 */
#include "scene3d/scatter/scatter_expand_3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/math/aabb.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/scatter/scatter_placement_3d.h"
#include "scene3d/scatter/scatter_random.h"
#include "scene3d/terrain/terrain_heights_3d.h"

namespace game {

namespace {

// Grid indices and chunk-style keys stay well inside int64 so that their
// sums and differences cannot overflow.
constexpr double kIndexLimit = 4611686018427387904.0;  // 2^62

// Truncation that saturates: NaN and everything from 2^64 up give the
// largest u64.
uint64_t saturate_u64(double v) {
  // Negating the comparison catches NaN, which compares false with everything. In range, 12.9
  // gives 12 and -3 gives 0.
  if (!(v < 18446744073709551616.0)) return std::numeric_limits<uint64_t>::max();
  if (v <= 0.0) return 0;
  return static_cast<uint64_t>(v);
}

// NaN maps to 0 because converting it to an integer is undefined; infinities end at plus or minus
// 2^62.
int64_t clamped_index(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -kIndexLimit, kIndexLimit));
}

template <typename Vertex>
void append_triangles(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, const Transform3D& t,
                      std::vector<Vec3d>& points) {
  // The mesh walk derives normals from corner order, so a mirroring transform needs the swap below
  // or the ground would face the other way.
  const bool mirrored = t.basis.determinant() < 0.0;
  const size_t count = vertices.size();
  const auto corner = [&](uint32_t i) {
    const float* p = vertices[i].position;
    return t.xform(Vec3d{p[0], p[1], p[2]});
  };
  for (size_t k = 0; k + 2 < indices.size(); k += 3) {
    const uint32_t i0 = indices[k], i1 = indices[k + 1], i2 = indices[k + 2];
    // A triangle with an index past the vertices is dropped whole, so points stays a list of
    // complete triples.
    if (i0 >= count || i1 >= count || i2 >= count) continue;
    points.push_back(corner(i0));
    points.push_back(corner(mirrored ? i2 : i1));
    points.push_back(corner(mirrored ? i1 : i2));
  }
}

// Sorts placement outcomes into the rule's statistics. The candidates total is raised by the loops
// themselves.
struct OutcomeCounter {
  ScatterRuleStats3D& stats;
  void count(ScatterOutcome3D outcome) const {
    switch (outcome) {
      case ScatterOutcome3D::Placed: ++stats.placed; break;
      case ScatterOutcome3D::Outside: ++stats.outside; break;
      case ScatterOutcome3D::DensityRejected: ++stats.density_rejected; break;
      case ScatterOutcome3D::SlopeRejected: ++stats.slope_rejected; break;
      case ScatterOutcome3D::HeightRejected: ++stats.height_rejected; break;
      case ScatterOutcome3D::Excluded: ++stats.excluded; break;
    }
  }
};

// Works in two passes: the first sums the area for the cap test, the second gives each triangle
// its share of instances. Returns false with an error only when the estimate exceeds the room.
bool expand_over_mesh(const ScatterRule3D& rule, uint64_t rule_hash, const ScatterSampler3D& sampler, uint64_t room,
                      std::vector<MultiMeshInstanceData3D>& instances, ScatterRuleStats3D& stats,
                      std::string& error) {
  const std::vector<Vec3d>& pts = sampler.points;
  const size_t triangles = pts.size() / 3;
  double area = 0.0;
  for (size_t t = 0; t < triangles; ++t) {
    // Half the length of the cross product is the triangle's area: legs of 3 and 4 at a right
    // angle give 6.
    const double a = (pts[3 * t + 2] - pts[3 * t]).cross(pts[3 * t + 1] - pts[3 * t]).length() * 0.5;
    // A triangle with a NaN corner is skipped below, so it adds nothing here.
    if (!std::isnan(a)) area += a;
  }
  const double estimate = static_cast<double>(rule.density) * area;
  // Written as a negated comparison so that a NaN estimate is refused too. Density 0.5 over an
  // area of 200 estimates 100 instances.
  if (!(estimate <= static_cast<double>(room))) {
    error = format_scatter_cap_message(saturate_u64(estimate), room);
    return false;
  }
  if (pts.size() < 3) return true;
  // The box spans the whole ground in node space and serves to scale u and v. Its point count is
  // capped because from_points takes an int.
  const AABB box = AABB::from_points(pts.data(), static_cast<int>(std::min<size_t>(pts.size(), INT32_MAX)));
  // The list may already hold instances from elsewhere; room is measured from this point on.
  const size_t start = instances.size();
  // Each triangle places at most one more than its share of the estimate.
  // Reserved pages that stay unused are never touched.
  instances.reserve(start + static_cast<size_t>(std::min(static_cast<double>(room), estimate + double(triangles))));
  const OutcomeCounter counter{stats};
  // Rounding up per triangle can pass the estimate, so room is enforced again here and in the
  // inner loop.
  for (size_t t = 0; t < triangles && instances.size() - start < room; ++t) {
    const Vec3d &p0 = pts[3 * t], &p1 = pts[3 * t + 1], &p2 = pts[3 * t + 2];
    const Vec3d c = (p2 - p0).cross(p1 - p0);
    const double len = c.length();
    const float A = static_cast<float>(len * 0.5);
    // Skips degenerate and NaN triangles, which also keeps the division by len away from zero.
    if (!(A > 0.0f)) continue;
    const Vec3d normal = c / len;
    const float e = A * rule.density;
    const float whole = std::floor(e);
    // The all-ones index is outside the range of the candidate numbers below, so this draw has a
    // key of its own. It settles the fraction: a share of 2.5 gives two candidates, and a third
    // when the draw is below 0.5.
    const float carry = scatter_sample_hash(rule_hash, t, ~uint64_t{0}).draw(0);
    const int32_t n = static_cast<int32_t>(whole) + (carry < e - whole ? 1 : 0);
    for (int32_t i = 0; i < n && instances.size() - start < room; ++i) {
      ++stats.candidates;
      const ScatterSampleHash draws = scatter_sample_hash(rule_hash, t, static_cast<uint64_t>(i));
      // The square root spreads points evenly over the triangle; without it they would crowd
      // towards p0. Draws of 0.25 and 0.5 give s = 0.5 and r = 0.5, so the corner weights are 0.5,
      // 0.25 and 0.25.
      const float s = std::sqrt(draws.draw(0));
      const float r = draws.draw(1);
      ScatterCandidate3D cand;
      cand.position = p0 * static_cast<double>(1.0f - s) + p1 * static_cast<double>(s * (1.0f - r)) +
                      p2 * static_cast<double>(s * r);
      cand.normal = normal;
      // Ground with no extent along an axis uses the middle, 0.5, instead of dividing by zero.
      cand.u = box.size.x > 0.0 ? static_cast<float>((cand.position.x - box.position.x) / box.size.x) : 0.5f;
      cand.v = box.size.z > 0.0 ? static_cast<float>((cand.position.z - box.position.z) / box.size.z) : 0.5f;
      counter.count(place_scatter_candidate(rule, draws, cand, instances));
    }
  }
  return true;
}

// Puts one randomly shifted candidate in each square cell touching the rule's rectangle. An empty
// rectangle is a success that places nothing.
bool expand_over_grid(const ScatterRule3D& rule, uint64_t rule_hash, const ScatterSampler3D& sampler, uint64_t room,
                      std::vector<MultiMeshInstanceData3D>& instances, ScatterRuleStats3D& stats,
                      std::string& error) {
  // One cell covers the area of one instance: density 4 gives a spacing of 0.5. The caller has
  // already ruled out a density of zero or below.
  const float spacing = 1.0f / std::sqrt(rule.density);
  float rect[4];
  if (!scatter_rule_bounds(rule, sampler, rect)) return true;
  // The floors and the count in double: an area far larger than the
  // spacing must reach the cap test, not overflow an integer first.
  const double fx0 = std::floor(static_cast<double>(rect[0] / spacing));
  const double fz0 = std::floor(static_cast<double>(rect[1] / spacing));
  const double fx1 = std::floor(static_cast<double>(rect[2] / spacing));
  const double fz1 = std::floor(static_cast<double>(rect[3] / spacing));
  // Both end cells count, hence the added 1: a 10 by 10 rectangle from the origin with spacing 2
  // covers cells 0 to 5 each way, 36 in all.
  const double cells = (fz1 - fz0 + 1.0) * (fx1 - fx0 + 1.0);
  // The limit is looser than the room because rejected candidates use none of it: a room of 1000
  // allows 5024 cells. The loop still stops once the room is full.
  if (!(cells <= static_cast<double>(room) * 4.0 + 1024.0)) {
    error = format_scatter_cap_message(saturate_u64(cells), room);
    return false;
  }
  // A rectangle so far out that its cell numbers leave the integers has no
  // cells to walk.
  for (double f : {fx0, fz0, fx1, fz1}) {
    if (!(std::fabs(f) <= kIndexLimit)) return true;
  }
  const int64_t jx0 = static_cast<int64_t>(fx0), jx1 = static_cast<int64_t>(fx1);
  const int64_t iz0 = static_cast<int64_t>(fz0), iz1 = static_cast<int64_t>(fz1);

  const bool terrain = sampler.kind == static_cast<uint8_t>(ScatterGround3D::Terrain);
  const Basis& b = sampler.to_node.basis;
  // Normals need the inverse transpose to stay perpendicular under uneven scale. A nearly flat
  // basis has no usable inverse, so it is applied as it is.
  const Basis normal_matrix = std::fabs(b.determinant()) > 1e-12 ? b.inverse().transposed() : b;
  const double cell_x0 = static_cast<double>(sampler.cells[0]), cell_z0 = static_cast<double>(sampler.cells[1]);
  // A span of at least 1 keeps the divisions for u and v valid on an empty cell range.
  const double cells_x = std::max(1.0, static_cast<double>(sampler.cells[2]) - cell_x0);
  const double cells_z = std::max(1.0, static_cast<double>(sampler.cells[3]) - cell_z0);

  const size_t start = instances.size();
  instances.reserve(start + static_cast<size_t>(std::min(static_cast<double>(room), cells)));
  const OutcomeCounter counter{stats};
  for (int64_t i = iz0; i <= iz1; ++i) {
    for (int64_t j = jx0; j <= jx1; ++j) {
      // Running out of room here ends the rule as a success, keeping what was placed.
      if (instances.size() - start >= room) return true;
      ++stats.candidates;
      // Draws depend on the cell's number and not on the order of the walk, so a larger area
      // leaves the candidates of the old cells where they were. Negative numbers wrap to distinct
      // unsigned keys.
      const ScatterSampleHash draws =
          scatter_sample_hash(rule_hash, static_cast<uint64_t>(j), static_cast<uint64_t>(i));
      // Cell 3 with a draw of 0.25 and spacing 2 lands at 6.5.
      const float x = (draws.draw(0) + static_cast<float>(j)) * spacing;
      const float z = (draws.draw(1) + static_cast<float>(i)) * spacing;
      // Border cells reach past the rectangle. Their stray candidates are dropped, since clamping
      // them would pile instances along the edge.
      if (x < rect[0] || x > rect[2] || z < rect[1] || z > rect[3]) {
        ++stats.outside;
        continue;
      }
      ScatterCandidate3D cand;
      if (!terrain) {
        cand.position = Vec3d{x, 0.0, z};
        // Cannot divide by zero, as scatter_rule_bounds accepts only rectangles with a positive
        // width and depth.
        cand.u = (x - rect[0]) / (rect[2] - rect[0]);
        cand.v = (z - rect[1]) / (rect[3] - rect[1]);
      } else {
        float height = 0.0f;
        Vec3d n;
        // A point where the terrain gives no height, or a sampler without heights, counts as
        // outside the ground.
        if (!sampler.heights || !sampler.heights->sample_height_normal(x, z, sampler.step, height, n)) {
          ++stats.outside;
          continue;
        }
        // For terrain, x and z are in the terrain's own space, so position and normal are both
        // taken to node space here.
        cand.position = sampler.to_node.xform(Vec3d{x, height, z});
        cand.normal = (normal_matrix * n).normalized();
        // For terrain, u and v run over the terrain's cell range, not over the rule's area.
        cand.u = static_cast<float>((static_cast<double>(x / sampler.step) - cell_x0) / cells_x);
        cand.v = static_cast<float>((static_cast<double>(z / sampler.step) - cell_z0) / cells_z);
      }
      counter.count(place_scatter_candidate(rule, draws, cand, instances));
    }
  }
  return true;
}

}  // namespace

// Mesh ground is converted to node-space triangles right away, while terrain stays in its own
// space and is converted per sample. The heights pointer is borrowed from the surface, which must
// outlive the sampler.
ScatterSampler3D make_scatter_sampler(const ScatterSurface3D& surface) {
  ScatterSampler3D s;
  s.kind = surface.kind;
  s.to_node = surface.to_node;
  if (surface.kind == static_cast<uint8_t>(ScatterGround3D::Terrain)) {
    s.heights = surface.heights.get();
    s.step = surface.step;
    std::copy(std::begin(surface.cells), std::end(surface.cells), s.cells);
  } else if (surface.kind == static_cast<uint8_t>(ScatterGround3D::Mesh)) {
    if (surface.mesh) {
      for (const MeshSurface3D& part : surface.mesh->surfaces) append_surface_triangles(part, s.to_node, s.points);
    } else {
      append_surface_triangles(build_primitive_mesh(surface.primitive), s.to_node, s.points);
    }
  }
  return s;
}

void append_surface_triangles(const MeshSurface3D& surface, const Transform3D& transform, std::vector<Vec3d>& points) {
  append_triangles(surface.vertices, surface.indices, transform, points);
}

void append_surface_triangles(const MeshData3D& mesh, const Transform3D& transform, std::vector<Vec3d>& points) {
  append_triangles(mesh.vertices, mesh.indices, transform, points);
}

// The rectangle is x0, z0, x1, z1, in node space for the plain plane and in terrain space for
// terrain. Mesh ground has none and returns false.
bool scatter_rule_bounds(const ScatterRule3D& rule, const ScatterSampler3D& sampler, float (&rect)[4]) {
  switch (static_cast<ScatterGround3D>(sampler.kind)) {
    case ScatterGround3D::None:
      if (!rule.has_area) return false;
      // The area's corners may come in either order: 4, 0, -4, 8 becomes -4, 0, 4, 8.
      rect[0] = std::min(rule.area[0], rule.area[2]);
      rect[1] = std::min(rule.area[1], rule.area[3]);
      rect[2] = std::max(rule.area[0], rule.area[2]);
      rect[3] = std::max(rule.area[1], rule.area[3]);
      break;
    case ScatterGround3D::Terrain: {
      const float step = sampler.step;
      for (int k = 0; k < 4; ++k) rect[k] = static_cast<float>(sampler.cells[k]) * step;
      if (!rule.has_area) break;
      // The area is given in node space, so its corners are taken back to the terrain before they
      // are compared.
      const Transform3D inv = sampler.to_node.affine_inverse();
      double margin = 0.0;
      const Vec3d node_up = inv.basis.y_axis;
      float lo = 0.0f, hi = 0.0f;
      // Tilted against the node, terrain heights move points sideways in
      // the node's plane: widen by the tallest height.
      if ((node_up.x != 0.0 || node_up.z != 0.0) && sampler.heights && sampler.heights->height_bounds(lo, hi)) {
        margin = std::max(std::fabs(lo), std::fabs(hi));
      }
      double x0 = std::numeric_limits<double>::infinity(), z0 = x0, x1 = -x0, z1 = -x0;
      for (int c = 0; c < 4; ++c) {
        // The bits of c pick the corner: bit 0 chooses the x side and bit 1 the z side. All four
        // are needed because a rotated area has its extremes at any of them.
        const Vec3d p = inv.xform(Vec3d{rule.area[(c & 1) ? 2 : 0], 0.0, rule.area[(c & 2) ? 3 : 1]});
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
      }
      // Keeps the overlap of the widened area and the terrain. With no overlap the far side falls
      // below the near one, and the final test returns false.
      rect[0] = static_cast<float>(std::max(x0 - margin, static_cast<double>(rect[0])));
      rect[1] = static_cast<float>(std::max(z0 - margin, static_cast<double>(rect[1])));
      rect[2] = static_cast<float>(std::min(x1 + margin, static_cast<double>(rect[2])));
      rect[3] = static_cast<float>(std::min(z1 + margin, static_cast<double>(rect[3])));
      break;
    }
    default:
      return false;
  }
  return rect[2] > rect[0] && rect[3] > rect[1];
}

bool expand_scatter_rule(const ScatterRule3D& rule, uint32_t rule_index, const ScatterSampler3D& sampler,
                         uint64_t room, std::vector<MultiMeshInstanceData3D>& instances, ScatterRuleStats3D& stats,
                         std::string& error) {
  stats = {};
  // Zero, negative and NaN densities succeed with nothing placed and cleared statistics.
  if (!(rule.density > 0.0f)) return true;
  // Mixing in the index lets two rules with the same seed draw different patterns.
  const uint64_t rule_hash = scatter_rule_hash(static_cast<uint32_t>(rule.seed), rule_index);
  if (sampler.kind == static_cast<uint8_t>(ScatterGround3D::Mesh)) {
    return expand_over_mesh(rule, rule_hash, sampler, room, instances, stats, error);
  }
  return expand_over_grid(rule, rule_hash, sampler, room, instances, stats, error);
}

void scatter_rule_terrain_regions(const ScatterRule3D& rule, const ScatterSampler3D& sampler, int32_t region_size,
                                  const std::vector<TerrainRegionCoord3D>& resident,
                                  std::vector<TerrainRegionCoord3D>& out) {
  out.clear();
  float rect[4];
  if (sampler.kind != static_cast<uint8_t>(ScatterGround3D::Terrain) || region_size <= 0 ||
      !scatter_rule_bounds(rule, sampler, rect)) {
    return;
  }
  // A step that is not positive is replaced by 1 so that the divisions stay valid.
  const double c = sampler.step > 0.0f ? sampler.step : 1.0;
  // The range reaches past the rectangle for the neighbouring samples that normals read. With step
  // 1, a side from 10 to 20 gives 9 up to but not including 22.
  const int64_t lo_x = clamped_index(std::floor(rect[0] / c) - 1.0);
  const int64_t hi_x = clamped_index(std::floor(rect[2] / c) + 2.0);
  const int64_t lo_z = clamped_index(std::floor(rect[1] / c) - 1.0);
  const int64_t hi_z = clamped_index(std::floor(rect[3] / c) + 2.0);
  const int64_t size = region_size;
  for (const TerrainRegionCoord3D& r : resident) {
    const int64_t ax = size * r.x, az = size * r.z;
    // Both ranges are half-open, so touching is not overlap: with size 64, region 1 starts at 64
    // and is needed when hi_x is 65 but not when it is 64.
    if (ax < hi_x && ax + size > lo_x && az < hi_z && az + size > lo_z) out.push_back(r);
  }
}

// The estimate is an instance count on the mesh path and a cell count on the grid path; one too
// large for the integer shows as the largest u64.
std::string format_scatter_cap_message(uint64_t estimate, uint64_t room) {
  return "the rule would place about " + std::to_string(estimate) + " instances, more than the " +
         std::to_string(room) + " left on this MultiMeshInstance3D (at most " + std::to_string(kMultiMeshInstanceCap) +
         " per node): lower density, narrow area, or split the scatter over several nodes";
}

}  // namespace game

/*
 * Builds a surface's coarser index lists while leaving its vertices untouched. Positions are first
 * posed if the surface is skinned, then vertices that agree are welded so the simplifier sees a
 * connected surface, and a loop simplifies each level from the one before. Indices pass through
 * three numberings: source vertices, welded vertices, and a compact local set made for each pass.
 * They are mapped back to source vertices before being stored, so the levels can be drawn with the
 * surface's original vertex data.
 */
#include "assets/gltf/surface_lods.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace game {
namespace {

// A float position held as bits, so that equality is exact and agrees with the hash; key_bits must
// be used to fill it.
struct WeldKey {
  uint32_t bits[3];
  bool operator==(const WeldKey& o) const {
    return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
  }
};

struct WeldKeyHash {
  size_t operator()(const WeldKey& k) const {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (uint32_t b : k.bits) h = (h ^ b) * 0xff51afd7ed558ccdull;
    // Multiplication carries only upwards, so the high half is folded down to let the low bits
    // depend on it too.
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

uint32_t key_bits(float f) {
  if (f == 0.0f) f = 0.0f;  // -0 and +0 are one position
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Keeps the first source vertex because joins compares newcomers with that one, not with a running
// mean. A chain of small differences therefore cannot drift, but the outcome depends on vertex
// order.
struct WeldSlot {
  uint32_t welded;
  uint32_t first;
};

bool joins(const MeshVertex3D& a, const MeshVertex3D& b, float cos_limit) {
  const double du = static_cast<double>(a.uv[0]) - b.uv[0];
  const double dv = static_cast<double>(a.uv[1]) - b.uv[1];
  // The squared form of a 1e-5 distance: differences of 0.000008 in both u and v sum to 1.28e-10,
  // so the vertices stay apart.
  if (du * du + dv * dv >= 1e-10) return false;
  const double dot = static_cast<double>(a.normal[0]) * b.normal[0] + static_cast<double>(a.normal[1]) * b.normal[1] +
                     static_cast<double>(a.normal[2]) * b.normal[2];
  // Written as a negation so that a NaN dot product also keeps vertices apart. The dot product
  // equals the cosine only for unit normals; at 20 degrees the limit is about 0.94, so normals 10
  // degrees apart (0.985) join.
  if (!(dot > static_cast<double>(cos_limit))) return false;
  return std::memcmp(a.color, b.color, 4) == 0;
}

}  // namespace

float normal_merge_cos_limit(float normal_merge_angle) {
  return std::cos(normal_merge_angle * 3.1415927f / 180.0f);
}

WeldedVertices weld_surface_vertices(const std::vector<MeshVertex3D>& vertices, const std::vector<double>& positions,
                                     float cos_limit) {
  WeldedVertices w;
  const size_t n = vertices.size();
  w.remap.resize(n);
  std::vector<double> normal_sums;
  std::vector<uint32_t> counts;
  std::unordered_map<WeldKey, std::vector<WeldSlot>, WeldKeyHash> map;
  map.reserve(n);
  for (size_t j = 0; j < n; ++j) {
    const float p[3] = {static_cast<float>(positions[j * 3]), static_cast<float>(positions[j * 3 + 1]),
                        static_cast<float>(positions[j * 3 + 2])};
    // One position can hold several welded vertices, one slot for each group that differs in uv,
    // colour or normal.
    std::vector<WeldSlot>& slots = map[WeldKey{{key_bits(p[0]), key_bits(p[1]), key_bits(p[2])}}];
    const MeshVertex3D& v = vertices[j];
    // Slots are tried in the order they were made, and the first that agrees wins even if a later
    // one is closer.
    auto match = std::find_if(slots.begin(), slots.end(),
                              [&](const WeldSlot& s) { return joins(v, vertices[s.first], cos_limit); });
    if (match != slots.end()) {
      w.remap[j] = match->welded;
      for (int c = 0; c < 3; ++c) normal_sums[match->welded * 3 + c] += v.normal[c];
      ++counts[match->welded];
      continue;
    }
    const uint32_t index = static_cast<uint32_t>(w.first_source.size());
    w.remap[j] = index;
    w.first_source.push_back(static_cast<uint32_t>(j));
    w.positions.insert(w.positions.end(), p, p + 3);
    for (int c = 0; c < 3; ++c) normal_sums.push_back(v.normal[c]);
    counts.push_back(1);
    slots.push_back({index, static_cast<uint32_t>(j)});
  }
  w.normals.resize(normal_sums.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    // Never divides by zero, because a welded vertex starts with a count of 1.
    const float inv = 1.0f / static_cast<float>(counts[i]);
    for (int c = 0; c < 3; ++c) w.normals[i * 3 + c] = static_cast<float>(normal_sums[i * 3 + c] * inv);
  }
  return w;
}

void skin_rest_position(const SkinInfluence3D& skin, const std::vector<float>& matrices, const double position[3],
                        double out[3]) {
  const size_t joint_count = matrices.size() / 12;
  double sum[3] = {0.0, 0.0, 0.0};
  bool used = false;
  for (int i = 0; i < 4; ++i) {
    const double weight = skin.weights[i];
    // The negated test drops NaN weights as well as tiny ones, and the joint test keeps the matrix
    // lookup inside the array.
    if (!(weight >= 1.1920929e-7) || skin.joints[i] >= joint_count) continue;
    const float* m = &matrices[static_cast<size_t>(skin.joints[i]) * 12];
    for (int r = 0; r < 3; ++r)
      sum[r] += weight * (m[r * 4] * position[0] + m[r * 4 + 1] * position[1] + m[r * 4 + 2] * position[2] +
                          m[r * 4 + 3]);
    used = true;
  }
  // A lone used weight of 0.5 with an identity matrix takes (2, 0, 0) to (1, 0, 0), as the sum is
  // not normalised.
  for (int r = 0; r < 3; ++r) out[r] = used ? sum[r] : position[r];
}

SurfaceLods generate_surface_lods(const std::vector<MeshVertex3D>& vertices, const std::vector<uint32_t>& indices,
                                  const std::vector<SkinInfluence3D>* skin, const std::vector<float>* matrices,
                                  float normal_merge_angle) {
  SurfaceLods out;
  const size_t vertex_count = vertices.size();
  if (vertex_count == 0 || indices.empty() || indices.size() % 3 != 0) return out;
  for (uint32_t i : indices)
    if (i >= vertex_count) return out;
  // 24 indices (8 triangles) give no levels, while 27 (9 triangles) go on.
  if (indices.size() < 25) return out;

  const bool skinned = skin != nullptr && skin->size() == vertex_count;
  const bool posed = skinned && matrices != nullptr && !matrices->empty();
  std::vector<double> positions(vertex_count * 3);
  for (size_t j = 0; j < vertex_count; ++j) {
    const double p[3] = {vertices[j].position[0], vertices[j].position[1], vertices[j].position[2]};
    if (posed)
      skin_rest_position((*skin)[j], *matrices, p, &positions[j * 3]);
    else
      std::copy(p, p + 3, &positions[j * 3]);
  }
  const WeldedVertices welded =
      weld_surface_vertices(vertices, positions, normal_merge_cos_limit(normal_merge_angle));
  const size_t welded_count = welded.first_source.size();
  const float scale = meshopt_simplifyScale(welded.positions.data(), welded_count, sizeof(float) * 3);

  std::vector<uint32_t> current(indices.size());
  for (size_t i = 0; i < indices.size(); ++i) current[i] = welded.remap[indices[i]];
  // Each level is simplified over only the vertices its input still uses:
  // the simplifier's cost grows with the vertex count it is handed, and the
  // coarse levels use few of them. Its error is relative to the extent of
  // what it was handed, so each result is rescaled to the whole welded set.
  std::vector<uint32_t> local_of(welded_count, UINT32_MAX);
  std::vector<uint32_t> welded_of;
  std::vector<float> local_positions;
  std::vector<uint32_t> local_indices;
  std::vector<uint32_t> result;
  std::vector<uint32_t> level;
  float err = 0.0f;
  // The simplifier of this build has only the border lock; welded-apart
  // vertices at one position are seams it keeps, which holds hard edges and
  // uv and colour seams.
  while (current.size() >= 25) {
    const size_t count = current.size();
    // Half the triangles, rounded down to whole ones: 300 indices aim for 150, and 33 aim for 5 *
    // 3 = 15.
    const size_t target = std::max<size_t>((count / 6) * 3, 12);
    welded_of.clear();
    local_positions.clear();
    local_indices.resize(count);
    for (size_t i = 0; i < count; ++i) {
      // A reference, so the number given at a vertex's first use is found again at its later ones:
      // 7, 3, 7 becomes 0, 1, 0.
      uint32_t& local = local_of[current[i]];
      if (local == UINT32_MAX) {
        local = static_cast<uint32_t>(welded_of.size());
        welded_of.push_back(current[i]);
        const float* p = &welded.positions[static_cast<size_t>(current[i]) * 3];
        local_positions.insert(local_positions.end(), p, p + 3);
      }
      local_indices[i] = local;
    }
    // Only the entries used are reset, which keeps the cost in step with the level's size rather
    // than the whole surface.
    for (uint32_t w : welded_of) local_of[w] = UINT32_MAX;
    const float local_scale = welded_of.size() == welded_count
                                  ? scale
                                  : meshopt_simplifyScale(local_positions.data(), welded_of.size(), sizeof(float) * 3);
    // The simplifier needs room for as many indices as it is given, whatever the target; the
    // buffer is cut to the real count afterwards.
    result.resize(count);
    float result_error = 0.0f;
    const size_t n = meshopt_simplify(result.data(), local_indices.data(), count, local_positions.data(),
                                      welded_of.size(), sizeof(float) * 3, target, 1.0f, meshopt_SimplifyLockBorder,
                                      &result_error);
    result.resize(n);
    // With a local extent of 5 and a whole extent of 10, an error of 0.02 becomes 0.01. The test
    // avoids dividing by zero when all positions coincide.
    if (scale > 0.0f) result_error *= local_scale / scale;
    // The measured error is against the previous level only, so the total is made to grow by at
    // least half each time: 0.01 followed by a measured 0.004 gives 0.015.
    err = std::max(err * 1.5f, result_error);
    current.resize(n);
    for (size_t i = 0; i < n; ++i) current[i] = welded_of[result[i]];
    // Ends before the result is stored when nothing is left, less than about a quarter was removed
    // or the error exceeds the whole extent. From 300 indices, 225 stops and 222 goes on. This
    // also makes the loop finite, as each pass that continues must shrink the list.
    if (n == 0 || static_cast<float>(n) >= 0.75f * static_cast<float>(count) || err > 1.0f) break;
    level.resize(n);
    // A welded vertex is drawn as its first source vertex, with that vertex's own normal and uv.
    for (size_t i = 0; i < n; ++i) level[i] = welded.first_source[current[i]];
    meshopt_optimizeVertexCache(level.data(), level.data(), n, vertex_count);
    // Must come before the insert, since the current size is where this level starts: levels of
    // 150 and 75 indices start at 0 and 150. The error is turned from a fraction of the extent
    // into position units and kept above zero.
    out.levels.push_back({static_cast<uint32_t>(out.indices.size()), static_cast<uint32_t>(n),
                          std::max(err * scale, 1e-10f)});
    out.indices.insert(out.indices.end(), level.begin(), level.end());
  }
  return out;
}

}  // namespace game

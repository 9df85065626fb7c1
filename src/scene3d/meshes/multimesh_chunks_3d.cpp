#include "scene3d/meshes/multimesh_chunks_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr double kKeyLimit = 4611686018427387904.0;  // 2^62

// floor(origin / size) as an integer; an origin out of float range (an
// infinity) or NaN must not reach the conversion unclamped.
int64_t chunk_key(float origin, double size) {
  const double k = std::floor(static_cast<double>(origin) / size);
  if (std::isnan(k)) return 0;
  return static_cast<int64_t>(std::clamp(k, -kKeyLimit, kKeyLimit));
}

struct KeyedInstance {
  int64_t z = 0;
  int64_t x = 0;
};

bool key_less(const KeyedInstance& a, const KeyedInstance& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; }

Vec3d origin_of(const MultiMeshInstanceData3D& inst) { return {inst.rows[0][3], inst.rows[1][3], inst.rows[2][3]}; }

// Corners of a box while it grows; turned into position and size once.
struct Extent {
  Vec3d lo, hi;
  void include(const Extent& o) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], o.lo[a]);
      hi[a] = std::max(hi[a], o.hi[a]);
    }
  }
  AABB box() const { return {lo, hi - lo}; }
};

// The mesh box through the instance's rows: each output axis is a sum of
// three products and the origin, so its least and greatest values over the
// eight corners come from taking, term by term, the lesser and greater
// product (rounded addition is monotonic: the same box as transforming
// every corner).
Extent instance_extent(const MultiMeshInstanceData3D& inst, const Vec3d& lo, const Vec3d& hi) {
  Extent e;
  for (int r = 0; r < 3; ++r) {
    double mn = 0.0, mx = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double m = inst.rows[r][c];
      const double a = m * lo[c], b = m * hi[c];
      mn = c == 0 ? std::min(a, b) : mn + std::min(a, b);
      mx = c == 0 ? std::max(a, b) : mx + std::max(a, b);
    }
    e.lo[r] = mn + inst.rows[r][3];
    e.hi[r] = mx + inst.rows[r][3];
  }
  return e;
}

// The instance indices in chunk order: a counting sort when the keys span
// few chunks (the usual case), else a stable sort; both keep the instances
// of one chunk in their order.
std::vector<uint32_t> chunk_order(const std::vector<KeyedInstance>& keyed) {
  std::vector<uint32_t> order(keyed.size());
  int64_t min_x = keyed[0].x, max_x = min_x, min_z = keyed[0].z, max_z = min_z;
  for (const KeyedInstance& k : keyed) {
    min_x = std::min(min_x, k.x);
    max_x = std::max(max_x, k.x);
    min_z = std::min(min_z, k.z);
    max_z = std::max(max_z, k.z);
  }
  const double span = (static_cast<double>(max_x) - static_cast<double>(min_x) + 1.0) *
                      (static_cast<double>(max_z) - static_cast<double>(min_z) + 1.0);
  if (span > static_cast<double>(keyed.size()) * 4.0 + 4096.0) {
    for (size_t k = 0; k < keyed.size(); ++k) order[k] = static_cast<uint32_t>(k);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return key_less(keyed[a], keyed[b]); });
    return order;
  }
  const uint64_t width = static_cast<uint64_t>(max_x - min_x) + 1;
  std::vector<uint32_t> bucket(keyed.size());
  std::vector<uint32_t> starts(static_cast<size_t>(span) + 1, 0);
  for (size_t k = 0; k < keyed.size(); ++k) {
    bucket[k] = static_cast<uint32_t>(static_cast<uint64_t>(keyed[k].z - min_z) * width +
                                      static_cast<uint64_t>(keyed[k].x - min_x));
    ++starts[bucket[k] + 1];
  }
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  for (size_t k = 0; k < keyed.size(); ++k) order[starts[bucket[k]]++] = static_cast<uint32_t>(k);
  return order;
}

// Moves instances[order[p]] to position p, in place, one cycle of the
// permutation at a time (`order` is used up).
void apply_order(std::vector<MultiMeshInstanceData3D>& instances, std::vector<uint32_t>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    const MultiMeshInstanceData3D first = instances[i];
    size_t j = i;
    for (;;) {
      const size_t k = order[j];
      order[j] = static_cast<uint32_t>(j);
      if (k == i) {
        instances[j] = first;
        break;
      }
      instances[j] = instances[k];
      j = k;
    }
  }
}

}  // namespace

void build_multimesh_chunks(std::vector<MultiMeshInstanceData3D>& instances, float chunk_size, const AABB& mesh_bounds,
                            std::vector<MultiMeshChunk3D>& chunks) {
  chunks.clear();
  if (instances.empty()) return;
  const double s = chunk_size > 0.0f ? chunk_size : 16.0;
  std::vector<KeyedInstance> keyed(instances.size());
  for (size_t k = 0; k < instances.size(); ++k) {
    keyed[k] = {chunk_key(instances[k].rows[2][3], s), chunk_key(instances[k].rows[0][3], s)};
  }
  std::vector<uint32_t> order = chunk_order(keyed);

  const Vec3d lo = mesh_bounds.position, hi = mesh_bounds.position + mesh_bounds.size;
  Extent bounds, origins;
  const auto close_chunk = [&] {
    chunks.back().bounds = bounds.box();
    chunks.back().origins = origins.box();
  };
  for (size_t p = 0; p < order.size(); ++p) {
    const MultiMeshInstanceData3D& inst = instances[order[p]];
    const Extent box = instance_extent(inst, lo, hi);
    const Vec3d origin = origin_of(inst);
    const KeyedInstance& key = keyed[order[p]];
    if (p > 0 && key.z == keyed[order[p - 1]].z && key.x == keyed[order[p - 1]].x) {
      bounds.include(box);
      origins.include({origin, origin});
    } else {
      if (p > 0) close_chunk();
      chunks.push_back({static_cast<int32_t>(p), 0, {}, {}});
      bounds = box;
      origins = {origin, origin};
    }
    ++chunks.back().count;
  }
  close_chunk();
  apply_order(instances, order);
}

}  // namespace game

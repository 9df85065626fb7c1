#include "core/math/triangulate.h"

#include <algorithm>

namespace game {
namespace {

constexpr int32_t kMaxVertices = 65535;  // every index must fit 16 bits
constexpr float kConvexEpsilon = 1e-5f;
constexpr int kScanBlock = 16;

enum class Mode { Strict, Relaxed };

float cross3(const Vec2& a, const Vec2& b, const Vec2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Twice the signed area (positive counter-clockwise in y-up terms).
float twice_signed_area(const Vec2* pts, int32_t count) {
  float area = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const Vec2& prev = pts[i == 0 ? count - 1 : i - 1];
    area += prev.x * pts[i].y - pts[i].x * prev.y;
  }
  return area;
}

// The working list: the polygon's indices still to clip, with their points'
// coordinates beside them in the same order, so the emptiness scan reads
// memory in sequence.
struct WorkingList {
  std::vector<int32_t> index;
  std::vector<float> x, y;
  Vec2 at(int k) const { return {x[static_cast<size_t>(k)], y[static_cast<size_t>(k)]}; }
  void erase(int k) {
    index.erase(index.begin() + k);
    x.erase(x.begin() + k);
    y.erase(y.begin() + k);
  }
};

// Whether any point of positions [lo, hi) lies in the triangle abc: inside or
// on an edge (strict), or strictly inside (relaxed). The same three cross
// products as cross3 (b, c, p), (c, a, p) and (a, b, p); the points are taken
// a block at a time without branches, which the compiler can vectorise.
template <Mode kMode>
bool any_point_in(const WorkingList& wl, int lo, int hi, Vec2 a, Vec2 b, Vec2 c) {
  const float bcx = c.x - b.x, bcy = c.y - b.y;
  const float cax = a.x - c.x, cay = a.y - c.y;
  const float abx = b.x - a.x, aby = b.y - a.y;
  const float* xs = wl.x.data();
  const float* ys = wl.y.data();
  auto in = [&](int k) {
    const float d1 = bcx * (ys[k] - b.y) - bcy * (xs[k] - b.x);
    const float d2 = cax * (ys[k] - c.y) - cay * (xs[k] - c.x);
    const float d3 = abx * (ys[k] - a.y) - aby * (xs[k] - a.x);
    if constexpr (kMode == Mode::Strict) {
      return static_cast<int>(d1 >= 0.0f) & static_cast<int>(d2 >= 0.0f) & static_cast<int>(d3 >= 0.0f);
    } else {
      return static_cast<int>(d1 > 0.0f) & static_cast<int>(d2 > 0.0f) & static_cast<int>(d3 > 0.0f);
    }
  };
  // Beyond the chord ca, where nearly every other point of a convex outline
  // lies, one cross product settles a whole block.
  auto inside_chord = [&](int k) {
    const float d2 = cax * (ys[k] - c.y) - cay * (xs[k] - c.x);
    if constexpr (kMode == Mode::Strict) {
      return static_cast<int>(d2 >= 0.0f);
    } else {
      return static_cast<int>(d2 > 0.0f);
    }
  };
  int k = lo;
  for (; k + kScanBlock <= hi; k += kScanBlock) {
    int near = 0;
    for (int i = 0; i < kScanBlock; ++i) near |= inside_chord(k + i);
    if (near == 0) continue;
    int hit = 0;
    for (int i = 0; i < kScanBlock; ++i) hit |= in(k + i);
    if (hit != 0) return true;
  }
  for (; k < hi; ++k) {
    if (in(k) != 0) return true;
  }
  return false;
}

bool is_ear(const WorkingList& wl, int u, int m, int w, Mode mode) {
  const Vec2 a = wl.at(u);
  const Vec2 b = wl.at(m);
  const Vec2 c = wl.at(w);
  // Relaxed mode lets slightly reflex and zero-area corners through. A NaN
  // cross product does not reject (the comparison is false).
  const float eps = mode == Mode::Strict ? kConvexEpsilon : -kConvexEpsilon;
  if (eps > cross3(a, b, c)) return false;
  const int n = static_cast<int>(wl.index.size());
  // Every position but u, m and w, which follow each other round the list.
  const auto scan = [&](int lo, int hi) {
    if (lo >= hi) return false;
    return mode == Mode::Strict ? any_point_in<Mode::Strict>(wl, lo, hi, a, b, c)
                                : any_point_in<Mode::Relaxed>(wl, lo, hi, a, b, c);
  };
  if (u < w) return !scan(w + 1, n) && !scan(0, u);
  return !scan(w + 1, u);
}

}  // namespace

bool triangulate_polygon(const Vec2* points, int32_t count, std::vector<uint16_t>& indices) {
  indices.clear();
  if (points == nullptr || count < 3 || count > kMaxVertices) return false;

  WorkingList wl;
  const size_t size = static_cast<size_t>(count);
  wl.index.resize(size);
  wl.x.resize(size);
  wl.y.resize(size);
  const bool ccw = twice_signed_area(points, count) > 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = ccw ? i : count - 1 - i;
    wl.index[static_cast<size_t>(i)] = p;
    wl.x[static_cast<size_t>(i)] = points[p].x;
    wl.y[static_cast<size_t>(i)] = points[p].y;
  }
  indices.reserve(static_cast<size_t>(count - 2) * 3);

  int n = count;
  int budget = 2 * n;
  Mode mode = Mode::Strict;
  int p = n - 1;
  while (n > 2) {
    if (budget > 0) {
      --budget;
    } else if (mode == Mode::Relaxed) {
      indices.clear();
      return false;
    } else {
      // 2n attempts in a row found no ear: accept degenerate corners from now on.
      mode = Mode::Relaxed;
      budget = 2 * n;
    }
    const int u = p >= n ? 0 : p;
    const int m = u + 1 >= n ? 0 : u + 1;
    const int w = m + 1 >= n ? 0 : m + 1;
    p = m;
    if (!is_ear(wl, u, m, w, mode)) continue;
    indices.push_back(static_cast<uint16_t>(wl.index[static_cast<size_t>(u)]));
    indices.push_back(static_cast<uint16_t>(wl.index[static_cast<size_t>(m)]));
    indices.push_back(static_cast<uint16_t>(wl.index[static_cast<size_t>(w)]));
    wl.erase(m);
    --n;
    budget = 2 * n;
  }
  return true;
}

}  // namespace game

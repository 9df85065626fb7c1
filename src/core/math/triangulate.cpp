#include "core/math/triangulate.h"

namespace game {
namespace {

constexpr int32_t kMaxVertices = 65535;  // every index must fit 16 bits
constexpr float kConvexEpsilon = 1e-5f;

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

bool is_ear(const Vec2* pts, const std::vector<int32_t>& v, int u, int m, int w, Mode mode) {
  const Vec2& a = pts[v[u]];
  const Vec2& b = pts[v[m]];
  const Vec2& c = pts[v[w]];
  // Relaxed mode lets slightly reflex and zero-area corners through. A NaN
  // cross product does not reject (the comparison is false).
  const float eps = mode == Mode::Strict ? kConvexEpsilon : -kConvexEpsilon;
  if (eps > cross3(a, b, c)) return false;
  const int n = static_cast<int>(v.size());
  for (int k = 0; k < n; ++k) {
    if (k == u || k == m || k == w) continue;
    const Vec2& p = pts[v[k]];
    const float d1 = cross3(b, c, p);
    const float d2 = cross3(c, a, p);
    const float d3 = cross3(a, b, p);
    if (mode == Mode::Strict) {
      if (d1 >= 0.0f && d2 >= 0.0f && d3 >= 0.0f) return false;  // inside or on an edge
    } else if (d1 > 0.0f && d2 > 0.0f && d3 > 0.0f) {
      return false;  // strictly inside only
    }
  }
  return true;
}

}  // namespace

bool triangulate_polygon(const Vec2* points, int32_t count, std::vector<uint16_t>& indices) {
  indices.clear();
  if (points == nullptr || count < 3 || count > kMaxVertices) return false;

  std::vector<int32_t> v(static_cast<size_t>(count));
  const bool ccw = twice_signed_area(points, count) > 0.0f;
  for (int32_t i = 0; i < count; ++i) v[i] = ccw ? i : count - 1 - i;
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
    if (!is_ear(points, v, u, m, w, mode)) continue;
    indices.push_back(static_cast<uint16_t>(v[u]));
    indices.push_back(static_cast<uint16_t>(v[m]));
    indices.push_back(static_cast<uint16_t>(v[w]));
    v.erase(v.begin() + m);
    --n;
    budget = 2 * n;
  }
  return true;
}

}  // namespace game

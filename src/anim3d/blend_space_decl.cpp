/*
 * Checks the form of clip ids and connects blend points into triangles by incremental Delaunay
 * insertion. Starting from one oversized triangle, each point removes the triangles whose
 * circumcircle contains it, and the rim of the hole is joined to that point. The result is a flat
 * list of index triples into the input points.
 */
#include "anim3d/blend_space_decl.h"

#include <cmath>

namespace game {

bool is_clip_id(const std::string& text) {
  const size_t dot = text.find('.');
  // Both sides of the dot must be non-empty: "hero.walk" passes, ".walk" and "hero." do not.
  if (text.empty() || dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
  if (text.find('.', dot + 1) != std::string::npos) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

namespace {

struct P2 {
  double x = 0.0;
  double y = 0.0;
};

struct Triangle {
  int32_t v[3];
  P2 centre;
  double radius_sq = 0.0;
};

// Solves for the circumcentre relative to corner a, so the offset's squared length is the squared
// radius. Corners (0,0), (2,0), (0,2) give d = 8, centre (1,1) and radius_sq 2.
Triangle make_triangle(const std::vector<P2>& p, int32_t a, int32_t b, int32_t c) {
  Triangle t{{a, b, c}, {}, 0.0};
  const P2 A = p[static_cast<size_t>(a)];
  const P2 bv{p[static_cast<size_t>(b)].x - A.x, p[static_cast<size_t>(b)].y - A.y};
  const P2 cv{p[static_cast<size_t>(c)].x - A.x, p[static_cast<size_t>(c)].y - A.y};
  const double d = 2.0 * (bv.x * cv.y - bv.y * cv.x);
  const double bb = bv.x * bv.x + bv.y * bv.y;
  const double cc = cv.x * cv.x + cv.y * cv.y;
  const double ux = (cv.y * bb - bv.y * cc) / d;
  const double uy = (bv.x * cc - cv.x * bb) / d;
  t.centre = P2{A.x + ux, A.y + uy};
  t.radius_sq = ux * ux + uy * uy;
  return t;
}

struct Edge {
  int32_t a;
  int32_t b;
  bool shared = false;
};

// Puts the smaller index first, so an edge met from two triangles in opposite directions compares
// equal.
Edge make_edge(int32_t a, int32_t b) { return a < b ? Edge{a, b} : Edge{b, a}; }

}  // namespace

std::vector<int32_t> delaunay_triangulate(const std::vector<BlendPoint>& points) {
  const size_t n = points.size();
  if (n < 3) return {};
  std::vector<P2> p;
  p.reserve(n + 3);
  double min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const BlendPoint& b : points) {
    p.push_back(P2{b.x, b.y});
    min_x = std::fmin(min_x, b.x);
    max_x = std::fmax(max_x, b.x);
    min_y = std::fmin(min_y, b.y);
    max_y = std::fmax(max_y, b.y);
  }
  const P2 mid{(min_x + max_x) * 0.5, (min_y + max_y) * 0.5};
  // Scales the outer triangle to the points: for a span of 0 to 2 on both axes its corners are
  // (-31,-1), (1,33) and (33,-1).
  const double d = std::fmax(max_x - min_x, max_y - min_y);
  p.push_back(P2{mid.x - 16.0 * d, mid.y - d});
  p.push_back(P2{mid.x, mid.y + 16.0 * d});
  p.push_back(P2{mid.x + 16.0 * d, mid.y - d});
  const auto sn = static_cast<int32_t>(n);

  std::vector<Triangle> triangles{make_triangle(p, sn, sn + 1, sn + 2)};
  std::vector<Edge> edges;
  for (int32_t k = 0; k < sn; ++k) {
    const P2 q = p[static_cast<size_t>(k)];
    edges.clear();
    // Runs backwards so that erasing entry i does not shift the entries still to be visited.
    for (size_t i = triangles.size(); i-- > 0;) {
      const Triangle& t = triangles[i];
      const double dx = q.x - t.centre.x;
      const double dy = q.y - t.centre.y;
      // A point exactly on the circle counts as outside: for the example of make_triangle, (2,2)
      // gives 2 < 2 and the triangle stays.
      if (!(dx * dx + dy * dy < t.radius_sq)) continue;
      edges.push_back(make_edge(t.v[0], t.v[1]));
      edges.push_back(make_edge(t.v[1], t.v[2]));
      edges.push_back(make_edge(t.v[2], t.v[0]));
      triangles.erase(triangles.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (size_t i = 0; i < edges.size(); ++i) {
      if (edges[i].shared) continue;
      for (size_t j = i + 1; j < edges.size(); ++j) {
        if (edges[j].a == edges[i].a && edges[j].b == edges[i].b) {
          // An edge of two removed triangles lies inside the hole; only unshared edges form its
          // rim.
          edges[i].shared = edges[j].shared = true;
          break;
        }
      }
    }
    for (const Edge& e : edges) {
      if (!e.shared) triangles.push_back(make_triangle(p, e.a, e.b, k));
    }
  }

  std::vector<int32_t> out;
  for (const Triangle& t : triangles) {
    // Indices from sn upwards are the outer triangle's corners, which are not input points.
    if (t.v[0] >= sn || t.v[1] >= sn || t.v[2] >= sn) continue;
    const P2 A = p[static_cast<size_t>(t.v[0])];
    const P2 B = p[static_cast<size_t>(t.v[1])];
    const P2 C = p[static_cast<size_t>(t.v[2])];
    // Compares twice the area, so points on one line, which give 0, form no triangle.
    if (!(std::fabs((C.y - A.y) * (B.x - A.x) - (B.y - A.y) * (C.x - A.x)) > 1e-12)) continue;
    out.insert(out.end(), {t.v[0], t.v[1], t.v[2]});
  }
  return out;
}

}  // namespace game

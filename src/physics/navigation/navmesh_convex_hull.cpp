/*
 * Computes a convex hull with Bullet and appends it to a navigation source as a triangle fan per
 * face. The hull works on float copies, while the source receives the points unrounded.
 */
#include "physics/navigation/navmesh_convex_hull.h"

#include <LinearMath/btConvexHullComputer.h>

namespace game {

bool build_convex_hull_triangles(const std::vector<Vec3d>& points, NavmeshSource& source) {
  if (points.size() < 4) return false;
  std::vector<float> coords;
  coords.reserve(points.size() * 3);
  for (const Vec3d& p : points) {
    coords.push_back(static_cast<float>(p.x));
    coords.push_back(static_cast<float>(p.y));
    coords.push_back(static_cast<float>(p.z));
  }
  btConvexHullComputer hull;
  // The stride is in bytes, and the two zeros ask for no shrinking of the hull.
  if (hull.compute(coords.data(), static_cast<int>(3 * sizeof(float)), static_cast<int>(points.size()), 0, 0) < 0) {
    return false;
  }

  const size_t base_vertices = source.vertices.size();
  const size_t base_indices = source.indices.size();
  source.vertices.insert(source.vertices.end(), points.begin(), points.end());
  // The source may already hold other shapes, so new indices start after their vertices.
  const uint32_t base = static_cast<uint32_t>(base_vertices);
  std::vector<uint32_t> loop;
  for (int f = 0; f < hull.faces.size(); ++f) {
    loop.clear();
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = first;
    do {
      const int v = e->getSourceVertex();
      // Maps the hull's own vertex number back to the input order in which the points were
      // appended.
      loop.push_back(static_cast<uint32_t>(hull.original_vertex_index[v]));
      e = e->getNextEdgeOfFace();
    } while (e != first && loop.size() <= static_cast<size_t>(hull.vertices.size()));
    // The loop runs counter-clockwise seen from outside; (first, k + 1, k)
    // turns it into the engine's front faces.
    for (size_t k = 1; k + 1 < loop.size(); ++k) {
      // With base 10, a loop 0, 1, 2, 3 gives (10, 12, 11) and (10, 13, 12).
      source.indices.push_back(base + loop[0]);
      source.indices.push_back(base + loop[k + 1]);
      source.indices.push_back(base + loop[k]);
    }
  }
  // No triangle came out, so the points are taken back and the source is as before.
  if (source.indices.size() == base_indices) {
    source.vertices.resize(base_vertices);
    return false;
  }
  return true;
}

}  // namespace game

#pragma once
// Small surfaces for the level-of-detail tests: a closed sphere that shares
// its vertices, and a box whose faces keep their own vertices (hard edges).
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/mesh_vertex_3d.h"

namespace lod_test {

struct Surface {
  std::vector<game::MeshVertex3D> vertices;
  std::vector<uint32_t> indices;
};

// A latitude-longitude sphere of radius `radius`: `rings` bands, `segments`
// around, one vertex per pole; 2 x segments x (rings - 1) triangles.
inline Surface sphere(int rings, int segments, float radius = 1.0f) {
  Surface s;
  auto add = [&](float x, float y, float z) {
    game::MeshVertex3D v;
    v.position[0] = x * radius;
    v.position[1] = y * radius;
    v.position[2] = z * radius;
    v.normal[0] = x;
    v.normal[1] = y;
    v.normal[2] = z;
    s.vertices.push_back(v);
  };
  add(0, 1, 0);
  for (int r = 1; r < rings; ++r) {
    const double theta = M_PI * r / rings;
    for (int k = 0; k < segments; ++k) {
      const double phi = 2.0 * M_PI * k / segments;
      add(static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::cos(theta)),
          static_cast<float>(std::sin(theta) * std::sin(phi)));
    }
  }
  add(0, -1, 0);
  const uint32_t bottom = static_cast<uint32_t>(s.vertices.size() - 1);
  auto ring = [&](int r, int k) { return static_cast<uint32_t>(1 + (r - 1) * segments + (k % segments)); };
  for (int k = 0; k < segments; ++k) s.indices.insert(s.indices.end(), {0u, ring(1, k + 1), ring(1, k)});
  for (int r = 1; r + 1 < rings; ++r)
    for (int k = 0; k < segments; ++k) {
      s.indices.insert(s.indices.end(), {ring(r, k), ring(r, k + 1), ring(r + 1, k)});
      s.indices.insert(s.indices.end(), {ring(r, k + 1), ring(r + 1, k + 1), ring(r + 1, k)});
    }
  for (int k = 0; k < segments; ++k)
    s.indices.insert(s.indices.end(), {bottom, ring(rings - 1, k), ring(rings - 1, k + 1)});
  return s;
}

// A cube of side 2 around the origin, each face an n x n grid with its own
// vertices and its face normal, so every edge of the cube is a hard edge.
inline Surface hard_box(int n) {
  Surface s;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      const uint32_t base = static_cast<uint32_t>(s.vertices.size());
      const int u_axis = (axis + 1) % 3, v_axis = (axis + 2) % 3;
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
          game::MeshVertex3D v;
          v.position[axis] = static_cast<float>(sign);
          v.position[u_axis] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n);
          v.position[v_axis] = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(n);
          v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
          v.normal[axis] = static_cast<float>(sign);
          s.vertices.push_back(v);
        }
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          const uint32_t a = base + static_cast<uint32_t>(j * (n + 1) + i);
          const uint32_t b = a + 1, c = a + static_cast<uint32_t>(n + 1), d = c + 1;
          if (sign > 0) {
            s.indices.insert(s.indices.end(), {a, b, d, a, d, c});
          } else {
            s.indices.insert(s.indices.end(), {a, d, b, a, c, d});
          }
        }
    }
  return s;
}

}  // namespace lod_test

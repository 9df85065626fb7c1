#pragma once
// Small navigation sources for the tests: floors of quads facing up (or
// down) and boxes standing on them, in the engine's winding.
#include <cstdint>

#include <memory>
#include <string>

#include "physics/navigation/navmesh_3d.h"
#include "physics/navigation/navmesh_bake.h"

namespace navtest {

// A flat quad from (x0, y, z0) to (x1, y, z1) in two triangles, front faces
// up (or down when `up` is false).
inline void add_quad(game::NavmeshSource& s, double x0, double z0, double x1, double z1, double y, bool up = true) {
  const uint32_t b = static_cast<uint32_t>(s.vertices.size());
  s.vertices.push_back({x0, y, z0});
  s.vertices.push_back({x1, y, z0});
  s.vertices.push_back({x0, y, z1});
  s.vertices.push_back({x1, y, z1});
  // (a, b, c) faces along (c - a) x (b - a): up for (x0z0, x1z0, x0z1).
  const uint32_t tris[2][3] = {{b, b + 1, b + 2}, {b + 1, b + 3, b + 2}};
  for (const auto& t : tris) {
    s.indices.push_back(t[0]);
    s.indices.push_back(up ? t[1] : t[2]);
    s.indices.push_back(up ? t[2] : t[1]);
  }
}

// A closed box from (x0, 0, z0) to (x1, h, z1), faces outward.
inline void add_box(game::NavmeshSource& s, double x0, double z0, double x1, double z1, double h) {
  const uint32_t b = static_cast<uint32_t>(s.vertices.size());
  for (int k = 0; k < 8; ++k) s.vertices.push_back({k & 1 ? x1 : x0, k & 2 ? h : 0.0, k & 4 ? z1 : z0});
  // Each face as (a, b, c, d) counter-clockwise seen from outside; the
  // engine's front face runs the other way: (a, c, b), (a, d, c).
  const uint32_t faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& f : faces) {
    const uint32_t tri[2][3] = {{f[0], f[2], f[1]}, {f[0], f[3], f[2]}};
    for (const auto& t : tri)
      for (uint32_t i : t) s.indices.push_back(b + i);
  }
}

// A 20 x 20 m floor centred on the origin.
inline game::NavmeshSource floor_source(bool up = true) {
  game::NavmeshSource s;
  add_quad(s, -10, -10, 10, 10, 0, up);
  return s;
}

// The source baked with the defaults and loaded as a mesh (null on failure).
inline std::unique_ptr<game::NavMesh3D> bake_mesh(const game::NavmeshSource& source) {
  const game::NavmeshBakeResult r = game::bake_navmesh(source, game::NavmeshBakeSettings{});
  if (!r.ok) return nullptr;
  std::string reason;
  return game::add_navmesh_tile(r.tile, reason);
}

}  // namespace navtest

#pragma once
// What the 3D pixel tests share: a box mesh of outward faces and an RGB
// reading of a pixel.
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/math/vec3d.h"
#include "core/mesh_vertex_3d.h"

namespace game::testkit3d {

struct Rgb {
  int r, g, b;
  int sum() const { return r + g + b; }
};
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// An axis-aligned box from lo to hi with outward normals, clockwise seen from outside.
inline void add_box(std::vector<MeshVertex3D>& v, std::vector<uint32_t>& idx, const Vec3d& lo, const Vec3d& hi) {
  const Vec3d c = (lo + hi) * 0.5, e = (hi - lo) * 0.5;
  const Vec3d X{e.x, 0, 0}, Y{0, e.y, 0}, Z{0, 0, e.z};
  // centre offset, normal, u, v of each face
  const Vec3d faces[6][3] = {{Z, X, Y}, {-Z, -X, Y}, {X, -Z, Y}, {-X, Z, Y}, {Y, X, -Z}, {-Y, X, Z}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const auto& f : faces) {
    const uint32_t base = static_cast<uint32_t>(v.size());
    const Vec3d n = f[0].normalized();
    for (int i = 0; i < 4; ++i) {
      const Vec3d p = c + f[0] + f[1] * corners[i][0] + f[2] * corners[i][1];
      MeshVertex3D m{};
      m.position[0] = static_cast<float>(p.x);
      m.position[1] = static_cast<float>(p.y);
      m.position[2] = static_cast<float>(p.z);
      m.normal[0] = static_cast<float>(n.x);
      m.normal[1] = static_cast<float>(n.y);
      m.normal[2] = static_cast<float>(n.z);
      m.uv[0] = uvs[i][0];
      m.uv[1] = uvs[i][1];
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
}

}  // namespace game::testkit3d

/*
 * Turns a primitive's description into one indexed triangle list with bounds. build_primitive_mesh
 * picks the shape by kind; each shape function appends its vertices, then indices offset by the
 * vertex count it found on entry, so several pieces can share one mesh. Four-cornered faces go
 * through add_quad or add_quad_corners. Round bodies lay out rows from top to bottom and columns
 * around the Y axis, which add_grid_triangles joins; the capsule stacks three such grids. Bounds
 * come last, from the finished vertices.
 */
#include "scene3d/meshes/primitive_mesh_3d.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Trig {
  float s = 0.0f;
  float c = 1.0f;
};

// Around the axis; the seam column repeats column 0 bit for bit.
Trig column_trig(int32_t i, int32_t segments) {
  // A float sin(2 pi) is not exactly 0, so computing this column would leave a hairline gap at the
  // seam. The column is still stored twice because its u differs: 0 at the start, 1 at the end.
  if (i == segments) return {0.0f, 1.0f};
  const float u = static_cast<float>(i) / static_cast<float>(segments);
  const float phi = 2.0f * kPi * u;
  return {std::sin(phi), std::cos(phi)};
}

float column_u(int32_t i, int32_t segments) { return static_cast<float>(i) / static_cast<float>(segments); }

// `rings` counts only the rows between the two end rows, so a grid has rings + 2 rows: with rings
// = 1 they sit at t = 0, 0.5 and 1.
float row_t(int32_t j, int32_t rings) { return static_cast<float>(j) / static_cast<float>(rings + 1); }

uint32_t base_of(const MeshData3D& mesh) { return static_cast<uint32_t>(mesh.vertices.size()); }

MeshVertex3D vertex(float px, float py, float pz, float nx, float ny, float nz, float u, float v) {
  MeshVertex3D out;
  out.position[0] = px;
  out.position[1] = py;
  out.position[2] = pz;
  out.normal[0] = nx;
  out.normal[1] = ny;
  out.normal[2] = nz;
  out.uv[0] = u;
  out.uv[1] = v;
  return out;
}

void normalise(float& x, float& y, float& z) {
  const float len = std::sqrt(x * x + y * y + z * z);
  // A zero, infinite or NaN length ends in the zero vector, so a degenerate shape puts no NaN in
  // its normals. NaN already fails the > 0 test; isfinite is there for infinity.
  if (len > 0.0f && std::isfinite(len)) {
    x /= len;
    y /= len;
    z /= len;
  } else {
    x = y = z = 0.0f;
  }
}

// The triangles of a (rings + 2) x (segments + 1) grid starting at `first`.
void add_grid_triangles(MeshData3D& mesh, uint32_t first, int32_t segments, int32_t rings) {
  // The vertices must be pushed in row order, segments + 1 to a row. With 4 segments and 1 ring
  // the stride is 5: the cell at j = 1, i = 2 starts at first + 7, and the 8 cells give 16
  // triangles, 48 indices.
  const uint32_t stride = static_cast<uint32_t>(segments) + 1;
  for (int32_t j = 0; j <= rings; ++j) {
    for (int32_t i = 0; i < segments; ++i) {
      const uint32_t a = first + static_cast<uint32_t>(j) * stride + static_cast<uint32_t>(i);
      mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + stride, a + 1, a + stride + 1, a + stride});
    }
  }
}

MeshVertex3D vertex_at(const Vec3d& p, const Vec3d& n, float u, float v) {
  return vertex(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), static_cast<float>(n.x),
                static_cast<float>(n.y), static_cast<float>(n.z), u, v);
}

// One capsule section: rows from `row` giving (ring radius factor, y, normal
// horizontal part, normal vertical part) for t.
template <typename Row>
void add_capsule_section(MeshData3D& mesh, float radius, int32_t segments, int32_t rings, int section, Row row) {
  const uint32_t first = base_of(mesh);
  for (int32_t j = 0; j <= rings + 1; ++j) {
    const float t = row_t(j, rings);
    // The callback gets j as well as t so that it can return exact values at the end rows, where a
    // float sine or cosine is slightly off.
    Trig th = row(j, t);
    float s = th.s;
    float ny = th.c;
    const float rr = radius * s;
    const float v = (static_cast<float>(section) + t) / 3.0f;
    for (int32_t i = 0; i <= segments; ++i) {
      const Trig ph = column_trig(i, segments);
      // x and z are negated, so column 0 faces -Z, not +Z as on the sphere and cylinder. y stays 0
      // here: each caller fills it in right after, from the normal's vertical part or from the
      // row.
      mesh.vertices.push_back(vertex(-rr * ph.s, 0.0f, -rr * ph.c, -s * ph.s, ny, -s * ph.c, column_u(i, segments), v));
    }
  }
  add_grid_triangles(mesh, first, segments, rings);
}

}  // namespace

const char* primitive_kind_name(uint32_t kind) {
  // The order must match the case numbers in build_primitive_mesh.
  static const char* const kNames[] = {"box", "plane", "sphere", "cylinder", "capsule", "prism"};
  return kind < 6 ? kNames[kind] : "box";
}

// `n` must point along u_axis cross v_axis, as X cross Y = Z does for a box's front; otherwise the
// clockwise side faces away from the normal. Nothing here checks it.
void add_quad(MeshData3D& mesh, const Vec3d& c, const Vec3d& n, const Vec3d& u_axis, const Vec3d& v_axis,
              double half_u, double half_v) {
  const Vec3d du = u_axis * half_u;
  const Vec3d dv = v_axis * half_v;
  add_quad_corners(mesh, c - du + dv, c + du + dv, c - du - dv, c + du - dv, n);
}

void add_quad_corners(MeshData3D& mesh, const Vec3d& p0, const Vec3d& p1, const Vec3d& p2, const Vec3d& p3,
                      const Vec3d& normal) {
  const uint32_t b = base_of(mesh);
  mesh.vertices.push_back(vertex_at(p0, normal, 0.0f, 0.0f));
  mesh.vertices.push_back(vertex_at(p1, normal, 1.0f, 0.0f));
  mesh.vertices.push_back(vertex_at(p2, normal, 0.0f, 1.0f));
  mesh.vertices.push_back(vertex_at(p3, normal, 1.0f, 1.0f));
  mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
}

void add_box(MeshData3D& mesh, const Vec3d& size) {
  const double hx = size.x / 2.0, hy = size.y / 2.0, hz = size.z / 2.0;
  const Vec3d X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
  // Corners are not shared between faces, since each face needs its own normal and uv: 24 vertices
  // and 36 indices in all.
  add_quad(mesh, Z * hz, Z, X, Y, hx, hy);          // front
  add_quad(mesh, Z * -hz, Z * -1.0, X * -1.0, Y, hx, hy);  // back
  add_quad(mesh, X * hx, X, Z * -1.0, Y, hz, hy);   // right
  add_quad(mesh, X * -hx, X * -1.0, Z, Y, hz, hy);  // left
  add_quad(mesh, Y * hy, Y, X, Z * -1.0, hx, hz);   // top
  add_quad(mesh, Y * -hy, Y * -1.0, X, Z, hx, hz);  // bottom
}

void add_sphere(MeshData3D& mesh, float r, float h, int32_t segments, int32_t rings) {
  segments = std::max(segments, 4);
  // With no ring between them, the two poles would enclose no surface.
  rings = std::max(rings, 1);
  const float hh = h / 2.0f;
  const uint32_t first = base_of(mesh);
  for (int32_t j = 0; j <= rings + 1; ++j) {
    const float t = row_t(j, rings);
    Trig th;
    if (j == rings + 1) {
      th = {0.0f, -1.0f};  // the bottom pole, exactly
    } else {
      const float theta = kPi * t;
      th = {std::sin(theta), std::cos(theta)};
    }
    for (int32_t i = 0; i <= segments; ++i) {
      const Trig ph = column_trig(i, segments);
      const float x = r * th.s * ph.s;
      const float y = hh * th.c;
      const float z = r * th.s * ph.c;
      // The spheroid's own normal, not the sphere's.
      float nx = x / (r * r), ny = y / (hh * hh), nz = z / (r * r);
      // Dividing by the squared half axes gives a vector perpendicular to the spheroid: with r = 1
      // and h = 4, the point 0.71 out and 1.41 up gets (0.71, 0.35) before scaling. A zero radius
      // or height makes 0 / 0, which becomes a zero normal.
      normalise(nx, ny, nz);
      mesh.vertices.push_back(vertex(x, y, z, nx, ny, nz, column_u(i, segments), t));
    }
  }
  add_grid_triangles(mesh, first, segments, rings);
}

void add_cylinder(MeshData3D& mesh, float rt, float rb, float h, int32_t segments, int32_t rings, bool cap_top,
                  bool cap_bottom) {
  segments = std::max(segments, 4);
  rings = std::max(rings, 0);
  const float hh = h / 2.0f;
  const uint32_t first = base_of(mesh);
  for (int32_t j = 0; j <= rings + 1; ++j) {
    const float t = row_t(j, rings);
    const float y = hh - h * t;
    const float rr = rt + (rb - rt) * t;
    for (int32_t i = 0; i <= segments; ++i) {
      const Trig ph = column_trig(i, segments);
      // The slope tilts the normal: rt = 0, rb = 1, h = 1 ends as 0.71 outward and 0.71 up. Using
      // the column's angle, not the position, keeps it valid at a cone's tip.
      float nx = ph.s, ny = (rb - rt) / h, nz = ph.c;
      normalise(nx, ny, nz);
      mesh.vertices.push_back(vertex(rr * ph.s, y, rr * ph.c, nx, ny, nz, column_u(i, segments), t));
    }
  }
  add_grid_triangles(mesh, first, segments, rings);
  const auto add_cap = [&](float radius, float y, float ny, float v_sign, bool top) {
    const uint32_t centre = base_of(mesh);
    mesh.vertices.push_back(vertex(0.0f, y, 0.0f, 0.0f, ny, 0.0f, 0.5f, 0.5f));
    for (int32_t i = 0; i <= segments; ++i) {
      const Trig ph = column_trig(i, segments);
      mesh.vertices.push_back(
          vertex(radius * ph.s, y, radius * ph.c, 0.0f, ny, 0.0f, 0.5f + 0.5f * ph.s, 0.5f + v_sign * 0.5f * ph.c));
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
      const uint32_t rim = centre + 1 + i;
      // Columns run anticlockwise seen from above, so the top cap swaps its rim vertices to stay
      // clockwise from outside.
      if (top) {
        mesh.indices.insert(mesh.indices.end(), {centre, rim + 1, rim});
      } else {
        mesh.indices.insert(mesh.indices.end(), {centre, rim, rim + 1});
      }
    }
  };
  if (cap_top && rt > 0.0f) add_cap(rt, hh, 1.0f, 1.0f, true);
  if (cap_bottom && rb > 0.0f) add_cap(rb, -hh, -1.0f, -1.0f, false);
}

void add_capsule_top(MeshData3D& mesh, float radius, float half, int32_t segments, int32_t rings) {
  const size_t first = mesh.vertices.size();
  add_capsule_section(mesh, radius, segments, rings, 0, [&](int32_t j, float t) -> Trig {
    if (j == rings + 1) return {1.0f, 0.0f};  // the equator, exactly
    const float theta = (kPi / 2.0f) * t;
    return {std::sin(theta), std::cos(theta)};
  });
  // y from the ring's vertical part: half + r cos theta.
  for (size_t k = first; k < mesh.vertices.size(); ++k) mesh.vertices[k].position[1] = half + radius * mesh.vertices[k].normal[1];
}

void add_capsule_middle(MeshData3D& mesh, float radius, float half, int32_t segments, int32_t rings) {
  const size_t first = mesh.vertices.size();
  add_capsule_section(mesh, radius, segments, rings, 1, [](int32_t, float) -> Trig { return {1.0f, 0.0f}; });
  const size_t stride = static_cast<size_t>(segments) + 1;
  for (size_t k = first; k < mesh.vertices.size(); ++k) {
    // The row is recovered from the vertex's place in the section: with 4 segments the stride is
    // 5, so offset 7 is in row 1.
    const float t = row_t(static_cast<int32_t>((k - first) / stride), rings);
    mesh.vertices[k].position[1] = half - 2.0f * half * t;
  }
}

void add_capsule_bottom(MeshData3D& mesh, float radius, float half, int32_t segments, int32_t rings) {
  const size_t first = mesh.vertices.size();
  add_capsule_section(mesh, radius, segments, rings, 2, [&](int32_t j, float t) -> Trig {
    if (j == 0) return {1.0f, 0.0f};           // the equator, exactly: meets the straight part
    if (j == rings + 1) return {0.0f, -1.0f};  // the pole, exactly
    const float theta = kPi / 2.0f + (kPi / 2.0f) * t;
    return {std::sin(theta), std::cos(theta)};
  });
  for (size_t k = first; k < mesh.vertices.size(); ++k)
    mesh.vertices[k].position[1] = -half + radius * mesh.vertices[k].normal[1];
}

void add_prism(MeshData3D& mesh, const Vec3d& size, float l) {
  const double hx = size.x / 2.0, hy = size.y / 2.0, hz = size.z / 2.0;
  // The ridge slides from the left edge at l = 0 to the right at l = 1: size.x = 2 and l = 0.25
  // give -0.5.
  const double xr = -hx + static_cast<double>(l) * size.x;
  const uint32_t b = base_of(mesh);
  const Vec3d front{0, 0, 1}, back{0, 0, -1};
  mesh.vertices.push_back(vertex_at({xr, hy, hz}, front, l, 0.0f));
  mesh.vertices.push_back(vertex_at({hx, -hy, hz}, front, 1.0f, 1.0f));
  mesh.vertices.push_back(vertex_at({-hx, -hy, hz}, front, 0.0f, 1.0f));
  mesh.vertices.push_back(vertex_at({xr, hy, -hz}, back, 1.0f - l, 0.0f));
  mesh.vertices.push_back(vertex_at({-hx, -hy, -hz}, back, 1.0f, 1.0f));
  mesh.vertices.push_back(vertex_at({hx, -hy, -hz}, back, 0.0f, 1.0f));
  mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2, b + 3, b + 4, b + 5});
  const auto unit = [](Vec3d v) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0 ? v * (1.0 / len) : Vec3d{};
  };
  // The normal is perpendicular to the slope's edge, ((1 - l) * size.x, -size.y). At l = 1 the
  // side is upright and the normal is (1, 0, 0).
  add_quad_corners(mesh, {xr, hy, hz}, {xr, hy, -hz}, {hx, -hy, hz}, {hx, -hy, -hz},
                   unit({size.y, (1.0 - static_cast<double>(l)) * size.x, 0.0}));
  add_quad_corners(mesh, {xr, hy, -hz}, {xr, hy, hz}, {-hx, -hy, -hz}, {-hx, -hy, hz},
                   unit({-size.y, static_cast<double>(l) * size.x, 0.0}));
  add_quad(mesh, {0.0, -hy, 0.0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, hx, hz);
}

MeshData3D build_primitive_mesh(const PrimitiveSpec3D& s) {
  MeshData3D mesh;
  switch (s.kind) {
    case 0:
      add_box(mesh, {s.box_size[0], s.box_size[1], s.box_size[2]});
      break;
    case 1:
      add_quad(mesh, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, s.plane_size[0] / 2.0, s.plane_size[1] / 2.0);
      break;
    case 2:
      add_sphere(mesh, s.sphere_radius, s.sphere_height, s.sphere_radial_segments, s.sphere_rings);
      break;
    case 3:
      add_cylinder(mesh, s.cylinder_top_radius, s.cylinder_bottom_radius, s.cylinder_height,
                   s.cylinder_radial_segments, s.cylinder_rings, s.cylinder_cap_top, s.cylinder_cap_bottom);
      break;
    case 4: {
      const int32_t rings = std::max(s.capsule_rings, 0);
      const float r = s.capsule_radius;
      // The height includes both half spheres, so it cannot be less than 2r: radius 0.5 with
      // height 0.6 gives h = 1 and half = 0, a plain sphere. The section functions do no clamping
      // of their own.
      const float h = std::max(s.capsule_height, 2.0f * r);
      const int32_t segments = std::max(s.capsule_radial_segments, 4);
      const float half = h / 2.0f - r;
      add_capsule_top(mesh, r, half, segments, rings);
      add_capsule_middle(mesh, r, half, segments, rings);
      add_capsule_bottom(mesh, r, half, segments, rings);
      break;
    }
    case 5:
      add_prism(mesh, {s.prism_size[0], s.prism_size[1], s.prism_size[2]}, s.prism_left_to_right);
      break;
    default:
      break;
  }
  if (!mesh.vertices.empty()) {
    Vec3d lo{mesh.vertices[0].position[0], mesh.vertices[0].position[1], mesh.vertices[0].position[2]};
    Vec3d hi = lo;
    for (const MeshVertex3D& v : mesh.vertices) {
      lo = {std::min(lo.x, double{v.position[0]}), std::min(lo.y, double{v.position[1]}),
            std::min(lo.z, double{v.position[2]})};
      hi = {std::max(hi.x, double{v.position[0]}), std::max(hi.y, double{v.position[1]}),
            std::max(hi.z, double{v.position[2]})};
    }
    // The second value is the extent, not the far corner: a 2 x 4 x 6 box gives (-1, -2, -3) and
    // (2, 4, 6).
    mesh.bounds = AABB{lo, hi - lo};
  }
  return mesh;
}

}  // namespace game

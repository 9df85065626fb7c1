/*
 * Decides which multimesh instances the camera and the shadows keep, and packs the records that
 * decision reads. make_cull_entry and grow_cull_entry describe a chunk's band and a sphere around
 * its mesh, while make_cull_uniforms moves the node transform, camera and planes to the render
 * origin. cull_instance puts one instance through both records and sets a flag per side;
 * cull_instance_checked repeats it to find borderline instances. No state is kept here: each
 * function works from its arguments alone.
 */
#include "renderer/render3d/multimesh/multimesh_cull_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace game {
namespace {

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// rows (3 x 4) applied to (p, 1).
void apply_rows(const float rows[3][4], const float p[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = rows[i][0] * p[0] + rows[i][1] * p[1] + rows[i][2] * p[2] + rows[i][3];
}

}  // namespace

// The floats are hashed by their bits but compared by value, so 0 and -0 would be equal keys with
// different hashes. cull_band_key turns both, and NaN, into -1, which keeps keys built with it
// consistent.
size_t CullEntryKeyHash3D::operator()(const CullEntryKey3D& k) const {
  uint32_t b = 0, e = 0;
  std::memcpy(&b, &k.begin, 4);
  std::memcpy(&e, &k.end, 4);
  uint64_t h = (uint64_t{static_cast<uint32_t>(k.id)} << 32) ^ k.first;
  h = h * 0x9E3779B97F4A7C15ull ^ ((uint64_t{b} << 32) | e);
  return static_cast<size_t>(h ^ (h >> 29));
}

float cull_band_key(float value) { return value > 0.0f ? value : -1.0f; }

std::array<double, 12> transform_doubles(const Transform3D& t) {
  return {t.basis.x_axis.x, t.basis.x_axis.y, t.basis.x_axis.z, t.basis.y_axis.x, t.basis.y_axis.y, t.basis.y_axis.z,
          t.basis.z_axis.x, t.basis.z_axis.y, t.basis.z_axis.z, t.origin.x,       t.origin.y,       t.origin.z};
}

// Both bases stay -1, which cull_instance takes as a side not wanted, until they are set. The
// sphere has half the box's diagonal as radius: size (2, 2, 1) gives 1.5.
MultiMeshCullEntry3D make_cull_entry(uint32_t first, uint32_t count, const MultiMeshDrawArgs3D& band,
                                     const AABB& mesh_bounds, double sway_reach) {
  MultiMeshCullEntry3D e;
  e.first = first;
  e.count = count;
  chunk_band_row(band.begin, band.begin_margin, band.fade_self, e.begin_row);
  chunk_band_row(band.end, band.end_margin, band.fade_self, e.end_row);
  const Vec3d c = mesh_bounds.position + mesh_bounds.size * 0.5;
  e.centre[0] = static_cast<float>(c.x);
  e.centre[1] = static_cast<float>(c.y);
  e.centre[2] = static_cast<float>(c.z);
  e.radius = static_cast<float>(mesh_bounds.size.length() * 0.5);
  e.sway_reach = sway_reach > 0.0 ? static_cast<float>(sway_reach) : 0.0f;
  return e;
}

// The centre stays where it is, so the new box needs its own half diagonal plus the distance
// between centres: 0.5 at 2 units away needs 2.5. The radius never shrinks.
void grow_cull_entry(MultiMeshCullEntry3D& entry, const AABB& mesh_bounds) {
  const Vec3d c = mesh_bounds.position + mesh_bounds.size * 0.5;
  const Vec3d old{entry.centre[0], entry.centre[1], entry.centre[2]};
  const double reach = mesh_bounds.size.length() * 0.5 + (c - old).length();
  entry.radius = std::max(entry.radius, static_cast<float>(reach));
}

MultiMeshCullUniforms3D make_cull_uniforms(const Transform3D& transform, const Vec3d& camera,
                                           const std::array<Plane, 6>& planes, const Vec3d& origin,
                                           uint32_t first_entry) {
  MultiMeshCullUniforms3D u;
  for (int i = 0; i < 3; ++i) {
    const Vec3d row = transform.basis.row(i);
    u.rows[i][0] = static_cast<float>(row.x);
    u.rows[i][1] = static_cast<float>(row.y);
    u.rows[i][2] = static_cast<float>(row.z);
    u.rows[i][3] = static_cast<float>(transform.origin[i] - origin[i]);
  }
  const Vec3d c = camera - origin;
  u.camera[0] = static_cast<float>(c.x);
  u.camera[1] = static_cast<float>(c.y);
  u.camera[2] = static_cast<float>(c.z);
  for (size_t p = 0; p < 6; ++p) {
    u.planes[p][0] = static_cast<float>(planes[p].normal.x);
    u.planes[p][1] = static_cast<float>(planes[p].normal.y);
    u.planes[p][2] = static_cast<float>(planes[p].normal.z);
    // Moving the origin shifts a plane by normal · origin: with normal (1, 0, 0), d 1010 and
    // origin x 1000, d becomes 10.
    u.planes[p][3] = static_cast<float>(planes[p].d - planes[p].normal.dot(origin));
  }
  u.first_entry = first_entry;
  return u;
}

CullFlags3D cull_instance(const MultiMeshGpuInstance3D& g, const MultiMeshCullEntry3D& e,
                          const MultiMeshCullUniforms3D& u, float s, float t) {
  CullFlags3D f;
  const float translation[3] = {g.rows[0][3], g.rows[1][3], g.rows[2][3]};
  float o[3];
  apply_rows(u.rows, translation, o);
  for (int i = 0; i < 3; ++i) o[i] -= u.camera[i];
  const float d = length3(o[0], o[1], o[2]) * s;
  // The slack favours keeping: at distance 100 it is 0.101, so rounding at a band edge does not
  // drop an instance.
  const float tol = d * 0.001f + 0.001f;
  const bool begin_on = e.begin_row[2] > 0.5f, end_on = e.end_row[2] > 0.5f;
  if (e.camera_base != -1) {
    bool keep = true;
    if (begin_on && e.begin_row[0] > d + tol) keep = false;
    // A fading end keeps the instance up to the high edge, since it is still partly visible there;
    // a hard end stops at the low one.
    if (end_on && (e.end_row[3] > 0.5f ? e.end_row[1] : e.end_row[0]) <= d - tol) keep = false;
    if (keep) {
      float local[3], c[3];
      apply_rows(g.rows, e.centre, local);
      apply_rows(u.rows, local, c);
      float scale = 0.0f;
      for (int j = 0; j < 3; ++j) {
        float col[3];
        for (int i = 0; i < 3; ++i) {
          col[i] = u.rows[i][0] * g.rows[0][j] + u.rows[i][1] * g.rows[1][j] + u.rows[i][2] * g.rows[2][j];
        }
        scale = std::max(scale, length3(col[0], col[1], col[2]));
      }
      const float cl = length3(c[0], c[1], c[2]);
      // The mesh sphere grows by the longest column of node times instance, and the sway is added
      // both scaled and unscaled. The small terms cover float rounding, which grows with distance.
      const float reach = (scale * (e.radius + e.sway_reach) + e.sway_reach) * 1.001f + 0.001f + cl * 0.000001f +
                          (cl + 1.0f) * t;
      for (const auto& p : u.planes) {
        if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] - p[3] > reach) {
          keep = false;
          break;
        }
      }
    }
    f.camera = keep;
  }
  if (e.shadow_base != -1) {
    bool keep = true;
    // Shadows switch halfway through a fade: a fading row with low 40 and high 60 switches at 50.
    const float begin_at = e.begin_row[3] > 0.5f ? (e.begin_row[0] + e.begin_row[1]) * 0.5f : e.begin_row[0];
    const float end_at = e.end_row[3] > 0.5f ? (e.end_row[0] + e.end_row[1]) * 0.5f : e.end_row[0];
    if (begin_on && d + tol < begin_at) keep = false;
    if (end_on && end_at <= d - tol) keep = false;
    f.shadow = keep;
  }
  return f;
}

// The flags returned are those of the unnudged run; the four others can only set ambiguous.
CullFlags3D cull_instance_checked(const MultiMeshGpuInstance3D& g, const MultiMeshCullEntry3D& e,
                                  const MultiMeshCullUniforms3D& u) {
  CullFlags3D f = cull_instance(g, e, u, 1.0f, 0.0f);
  for (float s : {0.99999f, 1.00001f}) {
    for (float t : {-0.00001f, 0.00001f}) {
      const CullFlags3D n = cull_instance(g, e, u, s, t);
      if (n.camera != f.camera || n.shadow != f.shadow) f.ambiguous = true;
    }
  }
  return f;
}

uint64_t grown_capacity(uint64_t capacity, uint64_t needed, uint64_t minimum) {
  if (capacity >= needed) return capacity;
  // From 0 with minimum 1024 and 2000 needed: 1024, 1792, 2944. The added 256 makes even a
  // capacity of 0 or 1 grow.
  uint64_t n = std::max(minimum, capacity);
  while (n < needed) n += n / 2 + 256;
  return n;
}

}  // namespace game

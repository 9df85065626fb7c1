/*
 * Prepares the CPU side of instanced drawing: the data of each instance, the distances of a chunk
 * for its visibility band, and the uniform values for placement, band and sway. An instance is
 * converted once by build_gpu_instance, while instanced_vertex_block gathers what changes with
 * camera and time. The chunk helpers measure distance to a box around the instance origins, for
 * use with the band from chunk_band. No state is kept between calls.
 */
#include "renderer/render3d/multimesh/multimesh_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/render3d/draw_values_3d.h"

namespace game {

MultiMeshGpuInstance3D build_gpu_instance(const MultiMeshInstanceData3D& in, const ColorConverter3D& convert) {
  MultiMeshGpuInstance3D g{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) g.rows[r][c] = in.rows[r][c];
  }
  // The converter is given an alpha of 1 and its alpha result is ignored, so the instance's own
  // alpha is not changed by colour conversion. An empty converter leaves the colour as it came.
  Color rgb{in.color[0], in.color[1], in.color[2], 1.0f};
  if (convert) rgb = convert(rgb);
  g.color[0] = rgb.r;
  g.color[1] = rgb.g;
  g.color[2] = rgb.b;
  // NaN alpha reads as 0, like any value below the range.
  g.color[3] = in.color[3] > 0.0f ? std::min(in.color[3], 1.0f) : 0.0f;
  for (int c = 0; c < 4; ++c) g.custom[c] = in.custom[c];
  // Depends only on x and z of the translation, so an instance keeps its angle when its height or
  // its place in the list changes.
  g.angle = hash_angle_2d(in.rows[0][3], in.rows[2][3]);
  return g;
}

VisibilityRange3D chunk_band(const MultiMeshDrawArgs3D& args) {
  VisibilityRange3D r;
  r.begin = args.begin;
  r.begin_margin = args.begin_margin;
  r.end = args.end;
  r.end_margin = args.end_margin;
  r.mode = args.fade_self ? VisibilityFadeMode3D::Self : VisibilityFadeMode3D::Disabled;
  return r;
}

// Clamping gives the nearest point, and the farther face on each axis gives the farthest. On an
// axis from 0 to 10 with p at 3 the offsets are 0 and 7; a point inside the box has a nearest
// distance of 0.
std::array<float, 2> aabb_distance_range(const AABB& box, const Vec3d& p) {
  const Vec3d lo = box.position, hi = box.end();
  const Vec3d nearest{std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
  const Vec3d farthest{std::abs(p.x - lo.x) > std::abs(p.x - hi.x) ? lo.x : hi.x,
                       std::abs(p.y - lo.y) > std::abs(p.y - hi.y) ? lo.y : hi.y,
                       std::abs(p.z - lo.z) > std::abs(p.z - hi.z) ? lo.z : hi.z};
  return {static_cast<float>((nearest - p).length()), static_cast<float>((farthest - p).length())};
}

std::array<float, 2> chunk_origin_distances(const Transform3D& transform, const AABB& origins, const Vec3d& camera) {
  Vec3d corners[8];
  for (int k = 0; k < 8; ++k) {
    // Bits 0, 1 and 2 of k choose the far side in x, y and z, so k = 5 is far in x and z.
    corners[k] = transform.xform({origins.position.x + ((k & 1) ? origins.size.x : 0.0),
                                  origins.position.y + ((k & 2) ? origins.size.y : 0.0),
                                  origins.position.z + ((k & 4) ? origins.size.z : 0.0)});
  }
  // The box is rebuilt around the moved corners, so a rotated chunk gets a looser one. Its range
  // can be wider than the true one but does not miss an origin.
  return aabb_distance_range(AABB::from_points(corners, 8), camera);
}

double sway_phase(double frequency, double t) {
  const double x = frequency * t;
  // Dropping whole cycles first keeps the angle in one turn, so precision holds at large times:
  // 0.5 cycles a second at t = 7 is 3.5 cycles, leaving a phase of pi.
  return 2.0 * M_PI * (x - std::floor(x));
}

// Packs one side of the band as lower edge, upper edge, side in use and fading. A value of 50 with
// margin 5 gives 45, 55, 1, 1 with fading and 50, 50, 1, 0 without; a value of 0 clears the flags.
void chunk_band_row(float value, float margin, bool fade_self, float out[4]) {
  const bool on = value > 0.0f;
  const bool fade = fade_self && on && margin > 0.0f;
  out[0] = fade ? value - margin : value;
  out[1] = fade ? value + margin : value;
  out[2] = on ? 1.0f : 0.0f;
  out[3] = fade ? 1.0f : 0.0f;
}

InstancedVertexBlock3D instanced_vertex_block(const Transform3D& transform, const Vec3d& camera,
                                              const MultiMeshDrawArgs3D& args, double time, double previous_time,
                                              double frequency, const Vec3d& origin) {
  InstancedVertexBlock3D b;
  Transform3D relative = transform;
  // The origin is subtracted in doubles before the narrowing to float, so places far from the
  // world's centre keep their precision. The camera below is moved by the same origin, which
  // leaves distances unchanged.
  relative.origin = transform.origin - origin;
  const Mat4 model = Mat4d::from_transform(relative).to_float();
  for (int i = 0; i < 16; ++i) b.f[i] = model.m[i];
  const Vec3d c = camera - origin;
  b.f[16] = static_cast<float>(c.x);
  b.f[17] = static_cast<float>(c.y);
  b.f[18] = static_cast<float>(c.z);
  chunk_band_row(args.begin, args.begin_margin, args.fade_self, b.f.data() + 20);
  chunk_band_row(args.end, args.end_margin, args.fade_self, b.f.data() + 24);
  // Both phases are sent so that the sway of the previous frame can be rebuilt for motion.
  const double now = sway_phase(frequency, time), before = sway_phase(frequency, previous_time);
  b.f[28] = static_cast<float>(std::sin(now));
  b.f[29] = static_cast<float>(std::cos(now));
  b.f[30] = static_cast<float>(std::sin(before));
  b.f[31] = static_cast<float>(std::cos(before));
  return b;
}

std::array<float, 4> sway_weighting(uint8_t kind, const AABB& mesh_bounds) {
  const float h = static_cast<float>(mesh_bounds.size.y);
  const std::array<float, 2> pair = kind_factor_pair(kind);
  // With the lowest y and the inverse height, (y - base) * inverse runs from 0 at the foot to 1 at
  // the top: a mesh from -1 to 3 gives -1 and 0.25. A flat mesh gets 0 instead of a division by
  // zero.
  return {static_cast<float>(mesh_bounds.position.y), h > 1e-6f ? 1.0f / h : 0.0f, pair[0], pair[1]};
}

}  // namespace game

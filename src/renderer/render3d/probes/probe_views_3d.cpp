/*
 * Supplies the geometry of a probe's cube capture, so that the rendered faces and the shaders that
 * integrate them agree. cube_face_basis is the shared source of orientation for both the face
 * cameras and the axes handed to the shaders. capture_depth_params and capture_depth_distance form
 * a pair: the constants of one are the input of the other. The remaining functions bound the
 * capture's cost by far plane and by draw size.
 */
#include "renderer/render3d/probes/probe_views_3d.h"

#include <algorithm>
#include <cmath>

#include "core/math/mat4.h"

namespace game {

Basis cube_face_basis(int face) {
  static const Vec3d kDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const int f = std::clamp(face, 0, 5);
  // The Y faces look along the usual up vector, which would leave the basis undefined, so they
  // take +Z.
  const Vec3d up = (f == 2 || f == 3) ? Vec3d{0, 0, 1} : Vec3d{0, 1, 0};
  return Basis::looking_at(kDirections[f], up);
}

RenderView3D cube_face_view(const Vec3d& position, int face, float near_plane, float far_plane) {
  Transform3D camera;
  camera.basis = cube_face_basis(face);
  camera.origin = position;
  return RenderView3D(camera, Mat4d::perspective(90.0, 1.0, near_plane, far_plane), false, near_plane, far_plane);
}

CubeFaceAxes cube_face_axes() {
  CubeFaceAxes a;
  for (int f = 0; f < 6; ++f) {
    const Basis b = cube_face_basis(f);
    const auto put = [](std::array<float, 4>& out, const Vec3d& v) {
      out = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), 0.0f};
    };
    put(a.x[static_cast<size_t>(f)], b.column(0));
    put(a.y[static_cast<size_t>(f)], b.column(1));
    put(a.z[static_cast<size_t>(f)], b.column(2));
  }
  return a;
}

std::array<float, 4> capture_depth_params(float near_plane, float far_plane) {
  const Mat4d p = Mat4d::clip_correction(false, true, true) * Mat4d::perspective(90.0, 1.0, near_plane, far_plane);
  return {static_cast<float>(p.at(2, 2)), static_cast<float>(p.at(2, 3)), static_cast<float>(p.at(3, 2)),
          static_cast<float>(p.at(3, 3))};
}

// Solving for z gives (k1 - depth k3) / (depth k2 - k0), negated into a positive distance. With k
// = (0, 0.05, -1, 0), depth 0.5 gives 0.05 / 0.5 = 0.1. A vanishing denominator returns 0, not
// infinity.
float capture_depth_distance(const std::array<float, 4>& k, float depth) {
  // depth = (k0 z + k1) / (k2 z + k3) with z the (negative) view depth.
  const float den = depth * k[2] - k[0];
  if (std::fabs(den) < 1e-20f) return 0.0f;
  return -(k[1] - depth * k[3]) / den;
}

float gi_capture_far(const Vec3d& s) {
  return std::max(4.0f * static_cast<float>(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z)), 200.0f);
}

// The bounds hold the minimum corner, then the size. A 90-degree face spans 2d at distance d, so a
// texel is 2d / face_size wide and the sphere is smaller when r < d / face_size: at d = 64 on a
// 64-texel face, below radius 1. An eye inside the sphere keeps the draw.
bool capture_draw_too_small(const Vec3d& eye, const double b[6], int face_size) {
  const float sx = static_cast<float>(b[3]), sy = static_cast<float>(b[4]), sz = static_cast<float>(b[5]);
  const float r = 0.5f * std::sqrt(sx * sx + sy * sy + sz * sz);
  const float dx = static_cast<float>(b[0] + b[3] * 0.5 - eye.x);
  const float dy = static_cast<float>(b[1] + b[4] * 0.5 - eye.y);
  const float dz = static_cast<float>(b[2] + b[5] * 0.5 - eye.z);
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  return d > r && d / static_cast<float>(std::max(face_size, 1)) > r;
}

}  // namespace game

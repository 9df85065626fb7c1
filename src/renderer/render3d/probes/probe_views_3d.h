#pragma once
// The cameras of a probe capture: six 90-degree cube faces a probe, their
// axes for the integration shaders and the depth constants that turn a
// stored reverse-Z depth back into a view distance.
#include <array>

#include "core/math/basis.h"
#include "core/math/vec3d.h"
#include "renderer/render3d/render_view_3d.h"

namespace game {

// Faces +X, -X, +Y, -Y, +Z, -Z; the up vector is +Z for the two Y faces and
// +Y for the others; the camera looks along its -Z axis.
Basis cube_face_basis(int face);
RenderView3D cube_face_view(const Vec3d& position, int face, float near_plane, float far_plane);

// The x, y and z axes of the six face bases, each a vec4 with w 0.
struct CubeFaceAxes {
  std::array<std::array<float, 4>, 6> x{}, y{}, z{};
};
CubeFaceAxes cube_face_axes();

// (P[2][2], P[2][3], P[3][2], P[3][3]) of the reverse-Z face projection.
std::array<float, 4> capture_depth_params(float near_plane, float far_plane);
// The view distance a stored depth stands for (the shaders' inverse).
float capture_depth_distance(const std::array<float, 4>& params, float depth);

// The far plane of a GI capture: four probe-bounds diagonals, at least 200 m.
float gi_capture_far(const Vec3d& bounds_size);

// A draw whose bounding sphere (radius half its box diagonal) covers less
// than a texel of a `face_size` face seen from `eye` is left out.
bool capture_draw_too_small(const Vec3d& eye, const double world_bounds[6], int face_size);

}  // namespace game

#pragma once
// A plane as the points p with normal . p = d.
#include "core/math/vec3d.h"

namespace game {

struct Plane {
  Vec3d normal;
  double d = 0.0;

  constexpr bool operator==(const Plane&) const = default;
};

// The plane a*x + b*y + c*z + d = 0 read from a projection row: the normal is
// -(a, b, c) / L and d / L with L = |(a, b, c)|, so frustum normals point
// outwards. L = 0 gives an all-zero plane.
Plane make_plane(double a, double b, double c, double d);

}  // namespace game

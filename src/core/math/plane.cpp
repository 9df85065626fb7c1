#include "core/math/plane.h"

#include <cmath>

namespace game {

Plane make_plane(double a, double b, double c, double d) {
  const double len = std::sqrt(a * a + b * b + c * c);
  if (len == 0.0) return {};
  return {Vec3d{-a / len, -b / len, -c / len}, d / len};
}

}  // namespace game

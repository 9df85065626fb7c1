/*
 * Converts between rotation matrices and quaternions, choosing the matrix branch that keeps the
 * square root well above zero.
 */
#include "physics/bullet_rotation_3d.h"

#include <cmath>

namespace game {

Quat bullet_quat_from_basis(const Basis& b) {
  const double m00 = b.at(0, 0), m11 = b.at(1, 1), m22 = b.at(2, 2);
  const double trace = m00 + m11 + m22;
  Quat q;
  if (trace >= 0.0) {
    // A trace of at least 0 keeps s at 1 or more, so the division is sound; the identity gives s =
    // 2 and w = 1.
    const double s = std::sqrt(trace + 1.0);
    const double k = 0.5 / s;
    q = {(b.at(2, 1) - b.at(1, 2)) * k, (b.at(0, 2) - b.at(2, 0)) * k, (b.at(1, 0) - b.at(0, 1)) * k, s * 0.5};
  } else if (m22 > m00 && m22 > m11) {
    // A half turn about z has the diagonal (-1, -1, 1), so s = 2 and z = 1.
    const double s = std::sqrt(m22 - m00 - m11 + 1.0);
    const double k = 0.5 / s;
    q = {(b.at(0, 2) + b.at(2, 0)) * k, (b.at(1, 2) + b.at(2, 1)) * k, s * 0.5, (b.at(1, 0) - b.at(0, 1)) * k};
  } else if (m00 >= m11) {
    const double s = std::sqrt(m00 - m11 - m22 + 1.0);
    const double k = 0.5 / s;
    q = {s * 0.5, (b.at(0, 1) + b.at(1, 0)) * k, (b.at(2, 0) + b.at(0, 2)) * k, (b.at(2, 1) - b.at(1, 2)) * k};
  } else {
    const double s = std::sqrt(m11 - m22 - m00 + 1.0);
    const double k = 0.5 / s;
    q = {(b.at(0, 1) + b.at(1, 0)) * k, s * 0.5, (b.at(1, 2) + b.at(2, 1)) * k, (b.at(0, 2) - b.at(2, 0)) * k};
  }
  const double len = q.length();
  return len > 0.0 ? q * (1.0 / len) : Quat::identity();
}

Basis basis_from_bullet_quat(const Quat& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  // Each triple is where one axis goes: a quarter turn about z sends x to (0, 1, 0).
  return Basis({1 - 2 * y * y - 2 * z * z, 2 * (x * y + w * z), 2 * (x * z - w * y)},
               {2 * (x * y - w * z), 1 - 2 * z * z - 2 * x * x, 2 * (y * z + w * x)},
               {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * x * x - 2 * y * y});
}

}  // namespace game

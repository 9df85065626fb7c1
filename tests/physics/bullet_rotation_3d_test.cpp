// The rotation conversions handed to Bullet: every branch of the basis to
// quaternion conversion, and the way back.
#include "physics/bullet_rotation_3d.h"

#include <gtest/gtest.h>

#include <numbers>

namespace game {
namespace {

// Matrices are compared because q and -q describe the same rotation; comparing quaternions would
// fail on a harmless change of sign.
void expect_basis_near(const Basis& a, const Basis& b, const char* what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.at(r, c), b.at(r, c), 1e-12) << what << " m" << r << c;
  }
}

// A half turn about an axis has the diagonal 1, -1, -1 in some order, so its trace is -1 and the
// largest diagonal entry picks the branch. A turn by 0.3 has a trace of about 2.91.
TEST(BulletRotation3D, RoundTripsThroughEveryBranch) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* what;
    Basis basis;
  };
  const Case cases[] = {
      {"identity (trace branch)", Basis{}},
      {"small turn (trace branch)", Basis::from_axis_angle({0.0, 1.0, 0.0}, 0.3)},
      {"half turn about x (x branch)", Basis::from_axis_angle({1.0, 0.0, 0.0}, pi)},
      {"half turn about y (y branch)", Basis::from_axis_angle({0.0, 1.0, 0.0}, pi)},
      {"half turn about z (z branch)", Basis::from_axis_angle({0.0, 0.0, 1.0}, pi)},
      {"mixed", Basis::from_euler_yxz({2.5, -2.9, 1.7})},
  };
  for (const Case& c : cases) {
    const Quat q = bullet_quat_from_basis(c.basis);
    EXPECT_NEAR(q.length(), 1.0, 1e-12) << c.what;
    expect_basis_near(basis_from_bullet_quat(q), c.basis, c.what);
  }
  const Quat half_y = bullet_quat_from_basis(Basis::from_axis_angle({0.0, 1.0, 0.0}, pi));
  // The y part is sin(pi / 2) = 1 in size, with either sign allowed.
  EXPECT_NEAR(std::abs(half_y.y), 1.0, 1e-12);
}

}  // namespace
}  // namespace game

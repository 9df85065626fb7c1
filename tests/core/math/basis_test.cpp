#include "core/math/basis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/math/quat.h"
#include "math_test_util.h"

namespace game {
namespace {

constexpr double kPi = std::numbers::pi;
const Basis kZero{Vec3d{}, Vec3d{}, Vec3d{}};

TEST(Vec3d, NormalizedAndZeroApprox) {
  EXPECT_EQ(Vec3d{}.normalized(), Vec3d{});
  expect_near(Vec3d{3, 0, 4}.normalized(), {0.6, 0, 0.8});
  EXPECT_TRUE((Vec3d{0.5, -0.5, 0.0}.is_zero_approx(0.6)));
  // Strictly below: a component equal to the tolerance is not zero.
  EXPECT_FALSE((Vec3d{0.6, 0, 0}.is_zero_approx(0.6)));
  EXPECT_EQ((Vec3d{1, 2, 3} * 2.0), (Vec3d{2, 4, 6}));
  EXPECT_TRUE((Vec3d{1, -2, 3}.is_finite()));
  EXPECT_FALSE((Vec3d{1, std::nan(""), 3}.is_finite()));
  EXPECT_FALSE((Vec3d{0, 0, -HUGE_VAL}.is_finite()));
}

TEST(Basis, DeterminantAndInverse) {
  const Basis b = Basis::from_rows(2, 0, 1, 1, 3, 0, 0, 1, 4);
  EXPECT_DOUBLE_EQ(b.determinant(), 2 * (12 - 0) + 1 * (1 * 1 - 0 * 4) + 0);  // 25
  expect_near(b * b.inverse(), Basis{});
  expect_near(b.inverse() * b, Basis{});
  // A zero column makes the determinant exactly 0: the inverse is all zeros.
  EXPECT_EQ(Basis(Vec3d{1, 0, 0}, Vec3d{}, Vec3d{0, 0, 1}).inverse(), kZero);
}

TEST(Basis, ElementalRotationsFollowTheConventions) {
  const double a = 0.3, c = std::cos(a), s = std::sin(a);
  struct Case {
    Vec3d euler;
    Basis expected;
  };
  const Case cases[] = {
      {{a, 0, 0}, Basis::from_rows(1, 0, 0, 0, c, -s, 0, s, c)},
      {{0, a, 0}, Basis::from_rows(c, 0, s, 0, 1, 0, -s, 0, c)},
      {{0, 0, a}, Basis::from_rows(c, -s, 0, s, c, 0, 0, 0, 1)},
  };
  for (const Case& k : cases) expect_near(Basis::from_euler_yxz(k.euler), k.expected);
  // YXZ: R = Ry * Rx * Rz (Z applies first).
  const Vec3d e{0.2, -0.7, 1.1};
  expect_near(Basis::from_euler_yxz(e), Basis::from_euler_yxz({0, e.y, 0}) *
                                            Basis::from_euler_yxz({e.x, 0, 0}) *
                                            Basis::from_euler_yxz({0, 0, e.z}));
  // Rotating X by +90 degrees about Z gives Y (right-handed).
  expect_near(Basis::from_euler_yxz({0, 0, kPi / 2}) * Vec3d{1, 0, 0}, {0, 1, 0});
}

TEST(Basis, FromEulerScaledScalesColumns) {
  const Vec3d e{0.4, 0.5, -0.6}, s{2, 3, -4};
  const Basis r = Basis::from_euler_yxz(e), b = Basis::from_euler_yxz_scaled(e, s);
  expect_near(b.x_axis, r.x_axis * 2.0);
  expect_near(b.y_axis, r.y_axis * 3.0);
  expect_near(b.z_axis, r.z_axis * -4.0);
}

TEST(Basis, FromAxisAngleUsesTheAxisUnchanged) {
  expect_near(Basis::from_axis_angle({0, 0, 1}, kPi / 2), Basis::from_euler_yxz({0, 0, kPi / 2}));
  const Vec3d axis = Vec3d{1, 2, -1}.normalized();
  expect_near(Basis::from_axis_angle(axis, 0.8), Quat::from_axis_angle(axis, 0.8).to_basis());
  // A non-unit axis is not normalised: the diagonal follows the formula with x = 2.
  const Basis b = Basis::from_axis_angle({2, 0, 0}, kPi);
  EXPECT_NEAR(b.at(0, 0), 4 + (1 - 4) * -1.0, 1e-12);
}

TEST(Basis, GetScaleCarriesTheDeterminantSign) {
  struct Case {
    Basis basis;
    Vec3d scale, scale_abs;
  };
  const Case cases[] = {
      {Basis::from_scale({2, 3, 4}), {2, 3, 4}, {2, 3, 4}},
      {Basis::from_scale({2, 3, -4}), {-2, -3, -4}, {2, 3, 4}},   // mirrored
      {Basis::from_scale({2, 0, 4}), {0, 0, 0}, {2, 0, 4}},       // singular
      {Basis::from_euler_yxz_scaled({1, 2, 3}, {5, 6, 7}), {5, 6, 7}, {5, 6, 7}},
  };
  for (const Case& c : cases) {
    expect_near(c.basis.get_scale(), c.scale);
    expect_near(c.basis.get_scale_abs(), c.scale_abs);
  }
}

TEST(Basis, OrthonormalizedIsClassicalGramSchmidtAndKeepsZeros) {
  const Basis b({2, 0, 0}, {1, 3, 0}, {1, 1, 5});
  expect_near(b.orthonormalized(), Basis{});
  EXPECT_EQ(kZero.orthonormalized(), kZero);
  // Y parallel to X collapses to zero rather than NaN.
  const Basis degenerate({1, 0, 0}, {2, 0, 0}, {0, 0, 1});
  const Basis o = degenerate.orthonormalized();
  EXPECT_EQ(o.y_axis, Vec3d{});
  expect_near(o.z_axis, {0, 0, 1});
}

TEST(Basis, EulerRoundTrip) {
  const Vec3d cases[] = {{0.1, 0.2, 0.3},  {-1.2, 2.5, -3.0}, {1.5, -3.1, 3.14159},
                         {0.0, 0.0, 0.0},  {-0.4, kPi, 0.2},  {1.0, 0.0, -2.0}};
  for (const Vec3d& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    expect_near(Basis::from_euler_yxz(e).get_euler_yxz(), e, 1e-9);
  }
}

TEST(Basis, EulerDecisions) {
  // Gimbal lock at x = +pi/2: y = atan2(m_01, m_00), z = 0.
  const Basis up = Basis::from_euler_yxz({kPi / 2, 0.3, 0.4});
  const Vec3d e = up.get_euler_yxz();
  EXPECT_DOUBLE_EQ(e.x, 1.5707963267948966);
  EXPECT_DOUBLE_EQ(e.y, std::atan2(up.at(0, 1), up.at(0, 0)));
  EXPECT_EQ(e.z, 0.0);
  const Vec3d down = Basis::from_euler_yxz({-kPi / 2, 0.3, 0.0}).get_euler_yxz();
  EXPECT_DOUBLE_EQ(down.x, -1.5707963267948966);
  EXPECT_EQ(down.z, 0.0);
  // Near but outside the lock (|m_12| = cos 0.005, below 0.99999975) the
  // general branch keeps all three angles.
  for (double x : {kPi / 2 - 0.005, -(kPi / 2 - 0.005)}) {
    const Vec3d near_lock{x, 0.3, 0.2};
    expect_near(Basis::from_euler_yxz(near_lock).get_euler_yxz(), near_lock, 1e-9);
  }
  // A pure rotation about X keeps y and z exactly zero.
  for (double a : {0.3, 2.0, -2.9, 3.0}) {
    const Vec3d x_only = Basis::from_euler_yxz({a, 0, 0}).get_euler_yxz();
    EXPECT_EQ(x_only.y, 0.0);
    EXPECT_EQ(x_only.z, 0.0);
    EXPECT_NEAR(x_only.x, a, 1e-12);
  }
  // Scale does not change the angles; a mirror is negated first.
  const Vec3d r{0.3, -0.8, 1.2};
  expect_near(Basis::from_euler_yxz_scaled(r, {2, 3, 4}).get_euler_yxz(), r);
  const Basis mirrored = Basis::from_euler_yxz_scaled(r, {-1, -1, -1});
  expect_near(mirrored.get_euler_yxz(), r);
}

TEST(Basis, LookingAt) {
  // Default: -Z looks along the direction.
  const Basis fwd = Basis::looking_at({0, 0, -1}, {0, 1, 0});
  expect_near(fwd, Basis{});
  const Basis model = Basis::looking_at({0, 0, -1}, {0, 1, 0}, true);
  expect_near(model.z_axis, {0, 0, -1});
  expect_near(model.x_axis, {-1, 0, 0});
  const Basis side = Basis::looking_at({1, 0, 0}, {0, 1, 0});
  expect_near(side * Vec3d{0, 0, -1}, {1, 0, 0});
  // Up parallel to the direction: still orthonormal, on the fallback axis.
  const Basis straight = Basis::looking_at({0, 1, 0}, {0, 1, 0});
  EXPECT_NEAR(straight.determinant(), 1.0, 1e-12);
  expect_near(straight * straight.transposed(), Basis{});
  expect_near(straight.x_axis, Vec3d{0, 1, 0}.cross({1, 0, 0}).normalized());
  // |up.x| is not the smallest: the fallback is Y.
  const Basis tilted = Basis::looking_at({1, 0, 0}, {1, 0, 0});
  expect_near(tilted.x_axis, Vec3d{1, 0, 0}.cross({0, 1, 0}));
  // |up.x| tied with the smallest other component still takes X.
  const Basis tie = Basis::looking_at({1, 1, 1}, {1, 1, 1});
  expect_near(tie.x_axis, Vec3d{1, 1, 1}.cross({1, 0, 0}).normalized());
  // Up only nearly parallel (X's largest component 1e-4) is no fallback case.
  const Basis nearly = Basis::looking_at({0, 1, 0}, {1e-4, 1, 0});
  expect_near(nearly.x_axis, {0, 0, -1});
  // A zero up leaves X and Y zero.
  const Basis no_up = Basis::looking_at({0, 0, -1}, {0, 0, 0});
  EXPECT_EQ(no_up.x_axis, Vec3d{});
  EXPECT_EQ(no_up.y_axis, Vec3d{});
  expect_near(no_up.z_axis, {0, 0, 1});
}

}  // namespace
}  // namespace game

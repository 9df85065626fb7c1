/*
 * Checks quaternions and 3D transforms, mostly by comparing two routes to the same result.
 * Quaternion products and Euler angles are converted to a Basis and held against the matrix built
 * directly, and conversions back from a Basis must return the starting quaternion up to sign.
 * Transform3D is then tested for composition, inversion, exact equality and blending.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/math/basis.h"
#include "core/math/quat.h"
#include "core/math/transform3d.h"
#include "math_test_util.h"

namespace game {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Quat, HamiltonProductComposesRightToLeft) {
  const Quat qx = Quat::from_axis_angle({1, 0, 0}, 0.7);
  const Quat qz = Quat::from_axis_angle({0, 0, 1}, -0.4);
  expect_near((qx * qz).to_basis(), qx.to_basis() * qz.to_basis());
  const Quat i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0};
  // Components are ordered x, y, z, w. The sign of i * j fixes the handedness of the product,
  // which matrix agreement depends on.
  EXPECT_EQ(i * j, k);
  EXPECT_EQ(j * i, -k);
  EXPECT_EQ(i * i, (Quat{0, 0, 0, -1}));
}

TEST(Quat, FromAxisAngleDividesByTheAxisLength) {
  expect_near(Quat::from_axis_angle({0, 0, 5}, kPi / 2),
              {0, 0, std::sin(kPi / 4), std::cos(kPi / 4)});
  // A zero axis gives four zeros, w included, which is not the identity quaternion. to_basis turns
  // it into the identity matrix later.
  EXPECT_EQ(Quat::from_axis_angle({0, 0, 0}, 1.0), (Quat{0, 0, 0, 0}));
}

TEST(Quat, FromEulerMatchesBasis) {
  // The second case has x at a quarter turn, where the y and z angles are no longer unique.
  // Comparing rotations rather than angles still works there.
  const Vec3d cases[] = {{0.3, -1.1, 2.2}, {kPi / 2, 0.1, 0.0}, {-0.5, 3.0, -3.0}, {0, 0, 0}};
  for (const Vec3d& e : cases) {
    expect_near(Quat::from_euler_yxz(e).to_basis(), Basis::from_euler_yxz(e));
    const Quat q = Quat::from_euler_yxz(e);
    // Reading right to left, the turn about z comes first, then x, then y. This check also fixes
    // the overall sign.
    expect_near(q, Quat::from_axis_angle({0, 1, 0}, e.y) * Quat::from_axis_angle({1, 0, 0}, e.x) *
                       Quat::from_axis_angle({0, 0, 1}, e.z));
  }
}

TEST(Quat, NormalizedKeepsZero) {
  EXPECT_EQ((Quat{0, 0, 0, 0}.normalized()), (Quat{0, 0, 0, 0}));
  expect_near(Quat{0, 0, 0, 2}.normalized(), Quat{});
}

TEST(Quat, ToBasisAcceptsNonUnitLength) {
  const Quat q = Quat::from_axis_angle({1, 1, 0}, 0.9);
  expect_near((q * 3.0).to_basis(), q.to_basis());
  // A zero quaternion has no rotation to give: identity, not NaN.
  EXPECT_EQ((Quat{0, 0, 0, 0}.to_basis()), Basis{});
}

TEST(Quat, FromBasisRoundTripsEveryBranch) {
  // The trace is 1 + 2 * cos(angle), so 2.9 rad gives about -0.94. The last two cases thus test
  // the negative-trace branches with mixed axes, where the off-diagonal terms matter.
  const Quat cases[] = {
      Quat::from_axis_angle({0, 1, 0}, 0.5),           // trace > 0
      Quat::from_axis_angle({1, 0, 0}, kPi),           // trace -1, i = 0
      Quat::from_axis_angle({0, 1, 0}, kPi),           // i = 1
      Quat::from_axis_angle({0, 0, 1}, kPi),           // i = 2
      Quat::from_axis_angle({1, 2, 3}, 2.9),
      Quat::from_axis_angle({-1, 0.2, 0.1}, -3.0),
  };
  for (const Quat& q : cases) {
    const Quat r = Quat::from_basis(q.to_basis());
    // A basis cannot tell q from -q, so the result is flipped to the side of q before comparing.
    const double sign = r.dot(q) < 0 ? -1.0 : 1.0;
    expect_near(r * sign, q, 1e-9);
  }
  // Rotation by pi about X: trace is -1, the branch with i = 0 gives (1, 0, 0, 0).
  expect_near(Quat::from_basis(Basis::from_rows(1, 0, 0, 0, -1, 0, 0, 0, -1)), {1, 0, 0, 0});
  // Scale and mirror are removed first.
  const Quat q = Quat::from_euler_yxz({0.2, 0.4, 0.6});
  expect_near(Quat::from_basis(q.to_basis().scaled_local({2, 3, 4})), q);
  // Negating three axes gives a negative determinant, which no rotation has; the mirror must go
  // before the conversion.
  expect_near(Quat::from_basis(q.to_basis().scaled_local({-1, -1, -1})), q);
}

TEST(Quat, Slerp) {
  const Quat a = Quat::from_axis_angle({0, 0, 1}, 0.0);
  const Quat b = Quat::from_axis_angle({0, 0, 1}, kPi / 2);
  expect_near(Quat::slerp(a, b, 0.5), Quat::from_axis_angle({0, 0, 1}, kPi / 4));
  expect_near(Quat::slerp(a, b, 0.0), a);
  expect_near(Quat::slerp(a, b, 1.0), b);
  // q and -q: the negated end is flipped to the shorter arc.
  const Quat q = Quat::from_euler_yxz({0.3, 0.2, 0.1});
  // The dot product of q and -q is -1. Without the flip the halfway blend would cancel out instead
  // of giving q.
  expect_near(Quat::slerp(q, -q, 0.5), q);
  // Ends 0.1 rad apart (1 - dot is about 1.2e-3) still take the spherical path.
  expect_near(Quat::slerp(a, Quat::from_axis_angle({0, 0, 1}, 0.1), 0.5), Quat::from_axis_angle({0, 0, 1}, 0.05));
  // Nearly equal ends blend linearly and are not renormalised.
  const Quat c{0, 0, 0, 1}, d{0.001, 0, 0, 1};
  ASSERT_GT(c.dot(d), 1 - 1e-5);
  // The dot product is exactly 1, since the 0.001 meets a zero. Halfway, x is 0.0005 and w stays
  // 1; renormalising would pull w just below 1. Callers that need unit length must normalise.
  const Quat mid = Quat::slerp(c, d, 0.5);
  EXPECT_DOUBLE_EQ(mid.x, 0.0005);
  EXPECT_DOUBLE_EQ(mid.w, 1.0);
}

TEST(Transform3D, CompositionAndInverse) {
  const Transform3D a{Basis::from_euler_yxz({0.1, 0.2, 0.3}), {1, 2, 3}};
  const Transform3D b{Basis::from_euler_yxz_scaled({-0.4, 0.5, 0.6}, {2, 2, 0.5}), {-3, 0, 7}};
  const Vec3d p{0.5, -1.5, 2.0};
  expect_near((a * b).xform(p), a.xform(b.xform(p)));
  expect_near((b.affine_inverse() * b).basis, Basis{});
  expect_near((b * b.affine_inverse()).origin, {});
  expect_near(b.affine_inverse().xform(b.xform(p)), p);
  EXPECT_EQ(Transform3D{} * a, a);
}

// Exact comparison of all twelve components: a NaN anywhere makes a
// transform unequal even to itself, and a change in any one component is seen.
TEST(Transform3D, EqualityComparesEveryComponentExactly) {
  const Transform3D base{Basis({1, 2, 3}, {4, 5, 6}, {7, 8, 9}), {10, 11, 12}};
  EXPECT_TRUE(base == base);
  Transform3D signed_zero = base;
  signed_zero.origin.x = 0.0;
  Transform3D negative_zero = base;
  negative_zero.origin.x = -0.0;
  EXPECT_TRUE(signed_zero == negative_zero) << "0 and -0 are equal numbers";
  // Numbers the components: 0 to 8 walk the basis column by column, 9 to 11 the origin. For
  // example, 7 is entry 1 of column 2.
  const auto component = [](Transform3D& t, int i) -> double& {
    return i < 9 ? t.basis.column(i / 3)[i % 3] : t.origin[i - 9];
  };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    Transform3D with_nan = base;
    component(with_nan, i) = std::nan("");
    // The copy has the same bytes, so a bytewise comparison would wrongly call the two equal.
    const Transform3D copy = with_nan;
    EXPECT_FALSE(with_nan == copy);
    EXPECT_FALSE(with_nan == base);
    Transform3D nudged = base;
    // This is the smallest step a double can take; the components lie below 100, so it goes
    // upwards. A comparison with tolerance or in float would miss it.
    component(nudged, i) = std::nextafter(component(nudged, i), 100.0);
    EXPECT_FALSE(nudged == base);
  }
}

// A flattened axis leaves nothing to invert. The zero result sends points to the origin and keeps
// infinities out of later math.
TEST(Transform3D, SingularInverseIsAllZero) {
  const Transform3D t{Basis({1, 0, 0}, {0, 0, 0}, {0, 0, 1}), {4, 5, 6}};
  const Transform3D inv = t.affine_inverse();
  EXPECT_EQ(inv.basis, Basis(Vec3d{}, Vec3d{}, Vec3d{}));
  EXPECT_EQ(inv.origin, Vec3d{});
}

TEST(Transform3D, InterpolateWith) {
  const Transform3D a{Basis::from_scale({1, 1, 1}), {0, 0, 0}};
  const Transform3D b{Basis::from_euler_yxz_scaled({0, kPi / 2, 0}, {3, 3, 3}), {10, -4, 2}};
  const Transform3D mid = a.interpolate_with(b, 0.5);
  // Origin, scale and rotation are blended separately. Averaging the matrix entries would give an
  // x column of (0.5, 0, -1.5), about 1.58 long, instead of the scale 2.
  expect_near(mid.origin, {5, -2, 1});
  expect_near(mid.basis.get_scale(), {2, 2, 2});
  expect_near(mid.basis.get_euler_yxz(), {0, kPi / 4, 0});
  expect_near(a.interpolate_with(b, 0.0).basis, a.basis);
  expect_near(a.interpolate_with(b, 1.0).basis, b.basis);
}

}  // namespace
}  // namespace game

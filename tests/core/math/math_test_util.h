/*
 * Gives the math tests one tolerance check per type, with an absolute tolerance on every
 * component.
 */
#pragma once
#include <gtest/gtest.h>

#include "core/math/basis.h"
#include "core/math/quat.h"
#include "core/math/vec3d.h"

namespace game {

inline void expect_near(const Vec3d& a, const Vec3d& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

inline void expect_near(const Basis& a, const Basis& b, double tol = 1e-9) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.at(r, c), b.at(r, c), tol) << "m_" << r << c;
}

// Signs are not folded: q and -q are the same rotation but fail here, so callers must align the
// sign first.
inline void expect_near(const Quat& a, const Quat& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

}  // namespace game

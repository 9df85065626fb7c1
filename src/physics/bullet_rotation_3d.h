#pragma once
// The rotation conversions between the engine's bases and the quaternions
// Bullet keeps in a body's transform (double precision on both sides).
#include "core/math/basis.h"
#include "core/math/quat.h"

namespace game {

// Unit quaternion of a rotation basis: the trace branch when the trace is
// at least 0, else the branch of the largest diagonal element (z when m22
// beats both others, else x when m00 >= m11, else y); divided by its length.
Quat bullet_quat_from_basis(const Basis& basis);
// The rotation matrix of `q`, taken as given (not normalised first).
Basis basis_from_bullet_quat(const Quat& q);

}  // namespace game

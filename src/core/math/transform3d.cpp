#include "core/math/transform3d.h"

#include "core/math/quat.h"

namespace game {

Transform3D Transform3D::operator*(const Transform3D& o) const {
  return {basis * o.basis, xform(o.origin)};
}

Transform3D Transform3D::affine_inverse() const {
  const Basis inv = basis.inverse();
  return {inv, -(inv * origin)};
}

Transform3D Transform3D::interpolate_with(const Transform3D& other, double t) const {
  const Vec3d sa = basis.get_scale(), sb = other.basis.get_scale();
  const Quat qa = Quat::from_basis(basis), qb = Quat::from_basis(other.basis);
  const Basis r = Quat::slerp(qa, qb, t).normalized().to_basis();
  const Vec3d s = sa + (sb - sa) * t;
  return {r.scaled_local(s), origin + (other.origin - origin) * t};
}

Transform3D Transform3D::looking_at(const Vec3d& eye, const Vec3d& target, const Vec3d& up) {
  return {Basis::looking_at(target - eye, up), eye};
}

}  // namespace game

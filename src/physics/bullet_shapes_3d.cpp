/*
 * Translates transforms and shapes into Bullet's terms and computes primitive volumes. Primitives
 * are created anew on each call, while payload kinds go through the cache that their users share.
 */
#include "physics/bullet_shapes_3d.h"

#include <numbers>

#include "physics/bullet_rotation_3d.h"

namespace game {

btTransform to_bullet_transform(const Transform3D& t) {
  // The quaternion is of unit length, so a scale in the basis is not carried over.
  const Quat q = bullet_quat_from_basis(t.basis);
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w), to_bullet(t.origin));
}

Transform3D from_bullet_transform(const btTransform& t) {
  const btQuaternion q = t.getRotation();
  return {basis_from_bullet_quat({q.x(), q.y(), q.z(), q.w()}), from_bullet(t.getOrigin())};
}

std::shared_ptr<btCollisionShape> to_bullet_shape(const BodyShape3D& shape, bool with_convex_radius) {
  const double margin = shape_convex_radius_3d(shape, with_convex_radius);
  switch (shape.kind) {
    case BodyShape3D::Box: {
      auto box = std::make_shared<btBoxShape>(to_bullet(shape.half_extents));
      box->setMargin(margin);  // keeps the outer size: the margin rounds the edges inward
      return box;
    }
    case BodyShape3D::Sphere: return std::make_shared<btSphereShape>(shape.radius);
    case BodyShape3D::Capsule: {
      // Bullet's capsule height leaves out the caps: radius 0.5 and height 2 pass 1.0. A height
      // below twice the radius passes 0, which leaves a sphere.
      const double half_cylinder = static_cast<double>(shape.height) * 0.5 - shape.radius;
      return std::make_shared<btCapsuleShape>(shape.radius, half_cylinder > 0.0 ? 2.0 * half_cylinder : 0.0);
    }
    case BodyShape3D::Cylinder: {
      const double r = shape.radius;
      auto cylinder = std::make_shared<btCylinderShape>(btVector3(r, static_cast<double>(shape.height) * 0.5, r));
      cylinder->setMargin(margin);
      return cylinder;
    }
    // `with_convex_radius` has no effect on payload kinds, since one cached shape serves both
    // cases.
    case BodyShape3D::Convex: return shape.convex ? cached_bullet_shape(*shape.convex) : nullptr;
    case BodyShape3D::Trimesh: return shape.trimesh ? cached_bullet_shape(*shape.trimesh) : nullptr;
    case BodyShape3D::Heightfield: return shape.heightfield ? cached_bullet_shape(*shape.heightfield) : nullptr;
    default: return nullptr;
  }
}

double shape_volume_3d(const BodyShape3D& shape) {
  const double pi = std::numbers::pi;
  const double r = shape.radius;
  switch (shape.kind) {
    case BodyShape3D::Box: return 8.0 * shape.half_extents.x * shape.half_extents.y * shape.half_extents.z;
    case BodyShape3D::Sphere: return 4.0 / 3.0 * pi * r * r * r;
    case BodyShape3D::Capsule: {
      // Clamped like the capsule shape above, so a short capsule counts as a full sphere; radius
      // 0.5 and height 2 give about 1.309.
      const double cylinder = std::max(0.0, static_cast<double>(shape.height) - 2.0 * r);
      return pi * r * r * cylinder + 4.0 / 3.0 * pi * r * r * r;
    }
    case BodyShape3D::Cylinder: return pi * r * r * shape.height;
    default: return 0.0;
  }
}

}  // namespace game

#pragma once
// Bullet shapes of the engine's collision shapes. Inside the physics
// library only: it includes Bullet's headers.
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "core/math/transform3d.h"
#include "physics/body_shape_3d.h"

namespace game {

btTransform to_bullet_transform(const Transform3D& t);
Transform3D from_bullet_transform(const btTransform& t);
inline btVector3 to_bullet(const Vec3d& v) { return {v.x, v.y, v.z}; }
inline Vec3d from_bullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// One primitive as a Bullet shape, null when the kind has none here.
std::shared_ptr<btCollisionShape> to_bullet_shape(const BodyShape3D& shape, bool with_convex_radius);

// The volume of a primitive (0 for other kinds): how a body's mass is shared
// between its shapes.
double shape_volume_3d(const BodyShape3D& shape);

}  // namespace game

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

// The Bullet shape of one payload, shared by every body and query using it.
struct PhysicsShapeCache3D {
  std::shared_ptr<btCollisionShape> shape;  // null: the build failed
};

// One shape as a Bullet shape: a new primitive, or the payload's cached
// shape; null when it cannot be built.
std::shared_ptr<btCollisionShape> to_bullet_shape(const BodyShape3D& shape, bool with_convex_radius);

// The payload's shape, built on the first call and cached with the payload
// (a failed build is cached too, and never retried).
std::shared_ptr<btCollisionShape> cached_bullet_shape(const ConvexShape3D& payload);
std::shared_ptr<btCollisionShape> cached_bullet_shape(const TrimeshShape3D& payload);
std::shared_ptr<btCollisionShape> cached_bullet_shape(const HeightfieldShape3D& payload);

// The hull of the points, shrunk by its convex radius so that the rounded
// outer surface (Bullet keeps the margin outside) stays where the points put
// it; null when no hull comes out.
std::shared_ptr<btCollisionShape> build_convex_bullet_shape(const ConvexShape3D& payload);
// A square grid wider than 3 samples without holes becomes a Bullet height
// field; any other grid the mesh of its cell triangles. Null: no triangle.
std::shared_ptr<btCollisionShape> build_heightfield_bullet_shape(const HeightfieldShape3D& payload);
// The grid as a Bullet height field (its split of each cell is the one of
// `cell_triangles`); null when the grid does not qualify.
std::shared_ptr<btCollisionShape> make_bullet_heightfield(const HeightfieldShape3D& payload);
// A triangle soup (three points per triangle, a trailing partial one
// ignored) as a static Bullet mesh with its internal edges recorded, so
// contacts on a shared edge take the faces' normal. Null when empty.
std::shared_ptr<btCollisionShape> make_bullet_mesh(const std::vector<Vec3d>& soup);

// The convex radius of a hull: 0.08 times the smallest half size of its
// bounds, at most 0.04.
double hull_convex_radius(const AABB& bounds);

// The volume of a primitive (0 for other kinds): how a body's mass is shared
// between its shapes.
double shape_volume_3d(const BodyShape3D& shape);

}  // namespace game

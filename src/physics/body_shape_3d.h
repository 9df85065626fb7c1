#pragma once
// One 3D collision shape as a plain value: a primitive (box, sphere,
// capsule, cylinder) or a shared, immutable payload. Only the convex payload
// exists so far (the point cloud whose hull is the shape; no hull is
// computed here); meshes and height fields come with the 3D physics world.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"

namespace game {

struct ConvexShape3D {
  std::vector<Vec3d> points;  // every input point, in input order
  AABB bounds;
};

struct BodyShape3D {
  enum Kind : uint8_t { Box = 0, Sphere = 1, Capsule = 2, Trimesh = 3, Heightfield = 4, Cylinder = 5, Convex = 6 };

  uint8_t kind = Box;
  Vec3d half_extents{0.5, 0.5, 0.5};
  float radius = 0.5f;
  float height = 2.0f;  // capsules and cylinders, along y; a capsule's includes its caps
  std::shared_ptr<const ConvexShape3D> convex;

  // The makers check nothing; range checks belong to their callers.
  static BodyShape3D box(const Vec3d& size);
  static BodyShape3D sphere(float radius);
  static BodyShape3D capsule(float radius, float height);
  static BodyShape3D cylinder(float radius, float height);
  static BodyShape3D convex_hull(std::shared_ptr<const ConvexShape3D> payload);

  // The shape's box in its own frame (all zero for a missing payload).
  AABB local_aabb() const;
};

// One element of a body's shape list: the shape placed by its local transform.
struct BodyShapeEntry3D {
  BodyShape3D shape;
  Transform3D transform;
};

// "box", "sphere", ...; an unknown kind is "sphere".
const char* shape_kind_name(uint8_t kind);

// The rounding of a box's or cylinder's edges, kept inside its outer size:
// 0.08 times the smallest half extent, at most 0.04; only for shapes of rigid
// bodies (`with_convex_radius`), 0 otherwise. Spheres and capsules are round
// already: their radius is their margin.
double shape_convex_radius_3d(const BodyShape3D& shape, bool with_convex_radius);

// Null unless the points are at least 4, finite, and span a volume.
std::shared_ptr<const ConvexShape3D> make_convex_shape_3d(const std::vector<Vec3d>& points);

}  // namespace game

#pragma once
// The colliders of a SpringBoneSimulator3D: spheres, capsules and planes
// directly under it that push the joints out (or, for spheres and capsules
// marked inside, keep them in). A collider stays where the scene puts it or
// follows a bone of the simulator's skeleton with an offset.
#include <cstdint>
#include <string>

#include "core/math/quat.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

// A collider in one chain's centre space. Sphere: a = centre. Capsule: a, b
// = the ends of the axis segment. Plane: a = a point, b = unit normal.
struct SpringCollisionShape {
  uint8_t kind = 0;  // 0 sphere, 1 capsule, 2 plane
  Vec3d a;
  Vec3d b;
  float radius = 0.0f;
  bool inside = false;
};

inline constexpr uint8_t kSpringShapeSphere = 0;
inline constexpr uint8_t kSpringShapeCapsule = 1;
inline constexpr uint8_t kSpringShapePlane = 2;

class SpringBoneCollision3D : public Node3D {
 public:
  using Node3D::Node3D;

  void ready() override;
  // The shape from the current global transform, mapped by `world_to_centre`.
  virtual SpringCollisionShape collide(const Transform3D& world_to_centre) = 0;
  virtual const char* class_name() const = 0;

  std::string bone_name;  // empty: the collider keeps its own transform
  Vec3d position_offset;  // metres from the bone, along its rotation
  Quat rotation_offset = Quat::identity();
  int32_t bone_index = -1;

 protected:
  // The global origin and the orthonormalised basis (scale never sizes a shape).
  void world_frame(Vec3d& origin, Basis& basis);
};

class SpringBoneCollisionSphere3D : public SpringBoneCollision3D {
 public:
  using SpringBoneCollision3D::SpringBoneCollision3D;
  SpringCollisionShape collide(const Transform3D& world_to_centre) override;
  const char* class_name() const override { return "SpringBoneCollisionSphere3D"; }

  float radius = 0.1f;
  bool inside = false;
};

class SpringBoneCollisionCapsule3D : public SpringBoneCollision3D {
 public:
  using SpringBoneCollision3D::SpringBoneCollision3D;
  SpringCollisionShape collide(const Transform3D& world_to_centre) override;
  const char* class_name() const override { return "SpringBoneCollisionCapsule3D"; }

  float radius = 0.1f;
  float height = 0.5f;  // end to end along Y, both caps included; at least 2 x radius
  bool inside = false;
};

class SpringBoneCollisionPlane3D : public SpringBoneCollision3D {
 public:
  using SpringBoneCollision3D::SpringBoneCollision3D;
  SpringCollisionShape collide(const Transform3D& world_to_centre) override;
  const char* class_name() const override { return "SpringBoneCollisionPlane3D"; }
};

// The point p moved out of (or into) the shape for a joint sphere of radius r.
Vec3d collide_point(const SpringCollisionShape& shape, float r, const Vec3d& p);
Vec3d push_from_sphere(const Vec3d& c, float big_r, bool inside, float r, const Vec3d& p);

}  // namespace game

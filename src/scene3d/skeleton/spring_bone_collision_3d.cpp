/*
 * Describes colliders as shapes in the space a spring chain is simulated in, and moves joint
 * points to the allowed side of them. At ready a collider looks up the bone it follows in the
 * skeleton of its parent simulator. collide() then turns its current global transform into a plain
 * shape, and collide_point applies that shape to a joint without touching the scene. Sizes are
 * passed on unscaled, so the mapping into the centre space is expected to keep lengths.
 */
#include "scene3d/skeleton/spring_bone_collision_3d.h"

#include <cmath>

#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "scene3d/skeleton/spring_bone_simulator_3d.h"

namespace game {

namespace {

// Compared with a squared length, so it stands for an axis about 0.0032 long.
constexpr float kTinySquared = 1e-5f;

}  // namespace

void SpringBoneCollision3D::ready() {
  // Cleared first, so each early return below leaves the collider following no bone.
  bone_index = -1;
  auto* simulator = dynamic_cast<SpringBoneSimulator3D*>(parent());
  if (!simulator) {
    const std::string what = parent() ? "'" + parent()->name() + "'" : std::string("missing");
    log_spring_diag(*this, "spring.collision.parent", "type",
                    std::string("a ") + class_name() +
                        " pushes the joints of its PARENT SpringBoneSimulator3D, and the parent is " + what,
                    "put the collision directly under the SpringBoneSimulator3D (godot: \"Parent node should be a "
                    "SpringBoneSimulator3D node\")");
    return;
  }
  MeshInstance3D* mesh = simulator->skinned_parent();
  if (bone_name.empty() || !mesh) return;
  const int32_t index = mesh->skeleton()->skin->find_bone(bone_name);
  if (index >= 0) {
    bone_index = index;
    return;
  }
  const std::string skeleton = mesh->mesh() && !mesh->mesh()->name.empty() ? mesh->mesh()->name : "the glTF";
  log_spring_diag(*this, index == -2 ? "spring.bone.ambiguous" : "spring.bone.unknown", "bone_name",
                  "'" + bone_name + "' " + (index == -2 ? "names more than one node of " : "is not a bone of ") +
                      skeleton,
                  "name a bone of the simulator's skeleton (inspect-scene lists them under the mesh's `skin`), or "
                  "leave bone_name out to keep the collision where the scene puts it");
}

void SpringBoneCollision3D::world_frame(Vec3d& origin, Basis& basis) {
  const Transform3D g = get_global_transform();
  origin = g.origin;
  basis = g.basis.orthonormalized();
}

SpringCollisionShape SpringBoneCollisionSphere3D::collide(const Transform3D& b) {
  Vec3d o;
  Basis basis;
  world_frame(o, basis);
  SpringCollisionShape s;
  s.kind = kSpringShapeSphere;
  s.a = b.xform(o);
  s.radius = radius;
  s.inside = inside;
  return s;
}

SpringCollisionShape SpringBoneCollisionCapsule3D::collide(const Transform3D& b) {
  Vec3d o;
  Basis basis;
  world_frame(o, basis);
  // Half the axis without its caps: height 0.5 and radius 0.1 give 0.15, and the caps reach 0.25
  // from the middle. At height = 2 x radius both ends meet.
  const double h = static_cast<double>(height * 0.5f - radius);
  SpringCollisionShape s;
  s.kind = kSpringShapeCapsule;
  s.a = b.xform(o + basis.y_axis * h);
  s.b = b.xform(o - basis.y_axis * h);
  s.radius = radius;
  s.inside = inside;
  return s;
}

SpringCollisionShape SpringBoneCollisionPlane3D::collide(const Transform3D& b) {
  Vec3d o;
  Basis basis;
  world_frame(o, basis);
  // The normal is a direction, so it takes only the rotation of the mapping, while the plane's
  // point takes its translation too.
  const Quat qb = basis_rotation(b.basis.orthonormalized());
  SpringCollisionShape s;
  s.kind = kSpringShapePlane;
  s.a = b.xform(o);
  s.b = qb.xform(basis.y_axis).normalized();
  return s;
}

// Radii 0.1 and 0.02 give a limit of 0.12 outside: a point 0.05 from the centre moves out along
// its own ray to 0.12, one at 0.2 stays. Inside, the limit is 0.08 and a point at 0.1 is drawn
// back to it.
Vec3d push_from_sphere(const Vec3d& c, float big_r, bool inside, float r, const Vec3d& p) {
  const Vec3d v = p - c;
  const double len = v.length();
  const float d = static_cast<float>(len);
  const float limit = inside ? big_r - r : big_r + r;
  if (inside ? (limit - d > 0.0f) : (d - limit > 0.0f)) return p;
  // A point exactly at the centre has no direction to be pushed in and stays there.
  if (len == 0.0) return c;
  return c + (v / len) * static_cast<double>(limit);
}

Vec3d collide_point(const SpringCollisionShape& shape, float r, const Vec3d& p) {
  switch (shape.kind) {
    case kSpringShapeSphere: return push_from_sphere(shape.a, shape.radius, shape.inside, r, p);
    case kSpringShapeCapsule: {
      const Vec3d ab = shape.b - shape.a;
      // The projection is left undivided until it is known to fall between the ends. With a at the
      // origin, b = (0, 0.3, 0) and p = (0.05, 0.1, 0), t = 0.03 and l2 = 0.09, so the closest
      // point is (0, 0.1, 0). A zero-length axis gives t = 0 and is treated as a sphere at a.
      const float t = static_cast<float>((p - shape.a).dot(ab));
      Vec3d closest = shape.a;
      if (t > 0.0f) {
        const float l2 = static_cast<float>(ab.length_squared());
        if (std::abs(l2) < kTinySquared) return p;
        closest = t >= l2 ? shape.b : shape.a + ab * static_cast<double>(t / l2);
      }
      return push_from_sphere(closest, shape.radius, shape.inside, r, p);
    }
    case kSpringShapePlane: {
      // Gap between the joint's surface and the plane. A point 0.01 above it with r = 0.03 gives
      // -0.02 and is lifted by 0.02; points behind the plane are brought to the front at whatever
      // depth.
      const float d = static_cast<float>((p - shape.a).dot(shape.b)) - r;
      if (d > 0.0f) return p;
      return p + shape.b * static_cast<double>(-d);
    }
    default: return p;
  }
}

}  // namespace game

// CollisionShape3D's debug wireframe and the physics sync after a node moved.
#include <algorithm>
#include <array>
#include <cmath>

#include "renderer/renderer.h"
#include "scene/bodies/physics_body_3d.h"

namespace game {
namespace {

// Given as a literal because standard <cmath> defines no pi constant.
constexpr double kPi = 3.14159265358979323846;

// Grid maps and terrains, which live above this layer, re-place their own
// static bodies through these.
std::array<NodePhysicsSyncHook3D, 4> g_static_body_syncs{};

// Turns shapes into a flat point list in which each consecutive pair is one line segment. Callers
// work in the shape's local space and segment() applies the transform. Both members are
// references, so the transform and the list must outlive the Wire.
struct Wire {
  const Transform3D& to_world;
  std::vector<Vec3d>& out;

  void segment(const Vec3d& a, const Vec3d& b) {
    out.push_back(to_world.xform(a));
    out.push_back(to_world.xform(b));
  }
  // centre + (cos t u + sin t v) r for t from `from` to `to` in n steps.
  void arc(const Vec3d& centre, const Vec3d& u, const Vec3d& v, double r, double from, double to, int n) {
    // The angle is computed afresh from k instead of being accumulated, so the end of one segment
    // and the start of the next are the same point and rounding doesn't build up along the arc.
    auto at = [&](int k) {
      const double t = from + (to - from) * static_cast<double>(k) / static_cast<double>(n);
      return centre + (u * std::cos(t) + v * std::sin(t)) * r;
    };
    for (int k = 0; k < n; ++k) segment(at(k), at(k + 1));
  }
  void circle_xz(double y, double r) { arc({0, y, 0}, {1, 0, 0}, {0, 0, 1}, r, 0.0, 2.0 * kPi, 24); }
  void verticals(double r, double y0, double y1) {
    for (const Vec3d& p : {Vec3d{r, 0, 0}, Vec3d{-r, 0, 0}, Vec3d{0, 0, r}, Vec3d{0, 0, -r}}) {
      segment({p.x, y0, p.z}, {p.x, y1, p.z});
    }
  }
};

}  // namespace

void CollisionShape3D::append_debug_lines(const BodyShape3D& shape, const Transform3D& transform,
                                          std::vector<Vec3d>& out) {
  Wire w{transform, out};
  const double r = shape.radius;
  const Vec3d x{1, 0, 0};
  const Vec3d y{0, 1, 0};
  const Vec3d z{0, 0, 1};
  switch (shape.kind) {
    case BodyShape3D::Sphere:
      w.arc({}, x, y, r, 0.0, 2.0 * kPi, 24);
      w.arc({}, y, z, r, 0.0, 2.0 * kPi, 24);
      w.arc({}, z, x, r, 0.0, 2.0 * kPi, 24);
      return;
    case BodyShape3D::Capsule: {
      // The height includes both caps, so c is half of the straight part: height 2 and radius 0.5
      // give c = 0.5. A height below the diameter would make it negative, and the clamp then draws
      // a plain sphere.
      const double c = std::max(static_cast<double>(shape.height) / 2.0 - r, 0.0);
      w.circle_xz(c, r);
      w.circle_xz(-c, r);
      w.verticals(r, -c, c);
      // With y as the second axis, angles from 0 to pi have a sine of zero or more, so these arcs
      // bulge upwards. The lower cap uses pi to 2 pi for the opposite reason.
      w.arc({0, c, 0}, x, y, r, 0.0, kPi, 12);
      w.arc({0, c, 0}, z, y, r, 0.0, kPi, 12);
      w.arc({0, -c, 0}, x, y, r, kPi, 2.0 * kPi, 12);
      w.arc({0, -c, 0}, z, y, r, kPi, 2.0 * kPi, 12);
      return;
    }
    case BodyShape3D::Cylinder: {
      const double h = static_cast<double>(shape.height) / 2.0;
      w.circle_xz(h, r);
      w.circle_xz(-h, r);
      w.verticals(r, -h, h);
      return;
    }
    // Kinds without a case of their own are drawn as their local bounding box.
    default: {
      const AABB box = shape.local_aabb();
      auto corner = [&](int i) {
        return Vec3d{i & 1 ? box.position.x + box.size.x : box.position.x,
                     i & 2 ? box.position.y + box.size.y : box.position.y,
                     i & 4 ? box.position.z + box.size.z : box.position.z};
      };
      for (int i = 0; i < 8; ++i) {
        for (int a = 1; a <= 4; a <<= 1) {
          // Bits 1, 2 and 4 of a corner's index pick the far side in x, y and z, so an edge joins
          // two indices that differ in one bit. Starting only where that bit is clear draws the 12
          // edges once each: corner 1 leads to 3 and 5, not back to 0.
          if ((i & a) == 0) w.segment(corner(i), corner(i | a));
        }
      }
      return;
    }
  }
}

void CollisionShape3D::render_3d(Renderer& renderer) {
  if (!tree() || !tree()->physics_debug_draw()) return;
  const Transform3D g = get_global_transform();
  std::vector<Vec3d> points;
  // Orthonormalizing drops the scale, so the wire shows the declared size that physics uses.
  append_debug_lines(shape, {g.basis.orthonormalized(), g.origin}, points);
  if (points.empty()) return;
  renderer.draw_lines_3d(points.data(), static_cast<int>(points.size() / 2), Color{0.0f, 0.6f, 0.7f, 1.0f}, 0);
}

void rebuild_parent_body_shapes(CollisionShape3D& shape) {
  if (auto* body = dynamic_cast<PhysicsCollisionObject3D*>(shape.parent())) body->refresh_shape();
}

void sync_node_physics(Node3D& node) {
  SceneTree* t = node.tree();
  // With no bodies the casts and the hooks are skipped altogether.
  if (!t || t->physics_server_3d().body_count() == 0) return;
  // This test must come before the general one: a rigid body is also a PhysicsCollisionObject3D
  // and would otherwise push its pose even while simulated.
  if (auto* rigid = dynamic_cast<RigidBody3D*>(&node)) {
    // An unfrozen rigid body drives its node, not the other way round.
    if (rigid->dynamics().freeze) rigid->push_transform();
    return;
  }
  if (auto* body = dynamic_cast<PhysicsCollisionObject3D*>(&node)) {
    body->push_transform();
    return;
  }
  if (auto* shape = dynamic_cast<CollisionShape3D*>(&node)) {
    rebuild_parent_body_shapes(*shape);
    return;
  }
  for (NodePhysicsSyncHook3D hook : g_static_body_syncs) {
    // The first hook that returns true claims the node, and later ones aren't asked.
    if (hook != nullptr && hook(node)) return;
  }
}

// Slots fill from the front and registering a hook twice changes nothing. The table holds four,
// and a further hook isn't stored.
void add_static_body_physics_sync(NodePhysicsSyncHook3D hook) {
  for (NodePhysicsSyncHook3D& slot : g_static_body_syncs) {
    if (slot == hook) return;
    if (slot == nullptr) {
      slot = hook;
      return;
    }
  }
}

}  // namespace game

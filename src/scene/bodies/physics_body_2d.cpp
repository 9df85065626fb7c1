/*
 * Mirrors 2D body nodes into the tree's PhysicsWorld2D and brings the resulting poses back.
 * Entering the tree creates the body, ready adds its shapes and a rigid body's stored dynamics,
 * and exit removes it; outside that span world() is null and the setters only store. Poses go out
 * through push_transform and come back through set_pose_from_world, for rigid bodies in the
 * physics step and for characters after a slide. A shared count of live body nodes lets the sync
 * helper return early.
 */
#include "scene/bodies/physics_body_2d.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "scene/scene_tree.h"

namespace game {
namespace {

// Bodies alive anywhere: with none, a moved node has nothing to sync, and
// scripts that move many plain sprites skip the casts and the parent walk.
std::atomic<int64_t> g_live_bodies{0};

// The direction of the x axis is the rotation, and a uniform positive scale doesn't alter it: an
// axis of (0, 2) gives pi / 2.
float angle_of(const Transform2D& t) { return std::atan2(t.x_axis.y, t.x_axis.x); }

// The walk starts at the parent, so a body passed in never finds itself.
PhysicsCollisionObject2D* nearest_body_above(Node& node) {
  for (Node* n = node.parent(); n != nullptr; n = n->parent()) {
    if (auto* body = dynamic_cast<PhysicsCollisionObject2D*>(n)) return body;
  }
  return nullptr;
}

}  // namespace

PhysicsCollisionObject2D::PhysicsCollisionObject2D(std::string name, BodyKind2D kind)
    : Node2D(std::move(name)), kind_(kind) {
  // Counts nodes from construction to destruction, in a tree or not. Relaxed order is enough
  // because the count guards no other data.
  g_live_bodies.fetch_add(1, std::memory_order_relaxed);
}

PhysicsCollisionObject2D::~PhysicsCollisionObject2D() { g_live_bodies.fetch_sub(1, std::memory_order_relaxed); }

PhysicsWorld2D* PhysicsCollisionObject2D::world() const {
  return body_ != 0 && tree() != nullptr ? &tree()->physics_world_2d() : nullptr;
}

void PhysicsCollisionObject2D::enter_tree() {
  Node2D::enter_tree();
  if (tree() == nullptr) return;
  PhysicsWorld2D& w = tree()->physics_world_2d();
  // The id has to exist before the calls below, which all address the body by it. Shapes follow in
  // ready.
  body_ = w.create_body(kind_);
  w.set_body_layers(body_, collision_layer_, collision_mask_);
  const Transform2D g = get_global_transform();
  w.set_body_transform(body_, g.origin, angle_of(g));
  w.set_body_friction(body_, friction_);
  w.set_body_node(body_, this);
}

void PhysicsCollisionObject2D::ready() {
  Node2D::ready();
  refresh_shape();
}

void PhysicsCollisionObject2D::exit_tree() {
  // The body goes while the tree can still be reached, and the id is zeroed so that later setters
  // and queries find no world.
  if (body_ != 0 && tree() != nullptr) tree()->physics_world_2d().remove_body(body_);
  body_ = 0;
  Node2D::exit_tree();
}

void PhysicsCollisionObject2D::process(float dt) {
  Node2D::process(dt);
  // The node's pose is sent each frame, so a move made by a plain position change still reaches
  // the body.
  push_transform();
}

void PhysicsCollisionObject2D::push_transform() {
  if (PhysicsWorld2D* w = world()) {
    const Transform2D g = get_global_transform();
    w->set_body_transform(body_, g.origin, angle_of(g));
  }
}

void PhysicsCollisionObject2D::refresh_shape() {
  PhysicsWorld2D* w = world();
  if (!w) return;
  // Old shapes are cleared first; adding alone would pile up duplicates with each refresh.
  w->clear_body_shapes(body_);
  for (const auto& child : children()) {
    const auto* shape = dynamic_cast<const CollisionShape2D*>(child.get());
    if (!shape) continue;
    BodyShape2D s;
    s.kind = shape->shape_kind;
    s.radius = shape->radius;
    s.size = shape->size;
    // The child's local pose places the shape on the body, so moving a shape node needs another
    // refresh, not just a pose push.
    s.offset = shape->position();
    s.rotation = shape->rotation();
    w->add_body_shape(body_, s);
  }
}

void PhysicsCollisionObject2D::set_collision_layer(uint32_t layer) {
  collision_layer_ = layer;
  if (PhysicsWorld2D* w = world()) w->set_body_layers(body_, collision_layer_, collision_mask_);
}

void PhysicsCollisionObject2D::set_collision_mask(uint32_t mask) {
  collision_mask_ = mask;
  if (PhysicsWorld2D* w = world()) w->set_body_layers(body_, collision_layer_, collision_mask_);
}

void PhysicsCollisionObject2D::set_friction(float friction) {
  friction_ = std::max(friction, 0.0f);
  if (PhysicsWorld2D* w = world()) w->set_body_friction(body_, friction_);
}

std::vector<Contact2D> PhysicsCollisionObject2D::get_contacts() const {
  const PhysicsWorld2D* w = world();
  return w ? w->body_contacts(body_) : std::vector<Contact2D>{};
}

std::vector<uint32_t> PhysicsCollisionObject2D::get_overlapping_bodies() const {
  const PhysicsWorld2D* w = world();
  return w ? w->area_overlaps(body_) : std::vector<uint32_t>{};
}

void PhysicsCollisionObject2D::set_pose_from_world(Vec2 position, const float* rotation) {
  Vec2 local = position;
  float local_rotation = rotation ? *rotation : 0.0f;
  if (auto* parent2d = dynamic_cast<Node2D*>(parent())) {
    const Transform2D pg = parent2d->get_global_transform();
    // With an unrotated, unscaled parent at (100, 0), a world position of (130, 5) becomes (30,
    // 5). Without a Node2D parent the world pose is already the local one.
    local = pg.affine_inverse().xform(position);
    // A world angle of 90 degrees under a parent turned by 30 leaves 60 for the node.
    local_rotation -= angle_of(pg);
  }
  set_position(local);
  if (rotation) set_rotation(local_rotation);
}

// ---- RigidBody2D --------------------------------------------------------------

void RigidBody2D::ready() {
  // The base builds the shapes first; then the values stored before the body existed are handed
  // over in one go.
  PhysicsCollisionObject2D::ready();
  PhysicsWorld2D* w = world();
  if (!w) return;
  const uint32_t id = body_id();
  w->set_body_mass(id, mass_);
  w->set_body_gravity_scale(id, gravity_scale_);
  w->set_body_restitution(id, restitution_);
  w->set_body_linear_damping(id, linear_damping_);
  w->set_body_linear_velocity(id, linear_velocity_);
  w->set_body_inertia(id, inertia_);
  w->set_body_angular_velocity(id, angular_velocity_);
  w->set_body_angular_damping(id, angular_damping_);
  w->set_body_ccd(id, ccd_enabled_);
}

void RigidBody2D::physics_process(float dt) {
  PhysicsCollisionObject2D::physics_process(dt);
  const PhysicsWorld2D* w = world();
  if (!w) return;
  // The simulated pose wins here: position and rotation are both copied from the body to the node.
  const float rotation = w->body_rotation(body_id());
  set_pose_from_world(w->body_position(body_id()), &rotation);
}

void RigidBody2D::set_mass(float v) {
  mass_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_mass(body_id(), v);
}
void RigidBody2D::set_inertia(float v) {
  inertia_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_inertia(body_id(), v);
}
void RigidBody2D::set_gravity_scale(float v) {
  gravity_scale_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_gravity_scale(body_id(), v);
}
void RigidBody2D::set_restitution(float v) {
  restitution_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_restitution(body_id(), v);
}
void RigidBody2D::set_linear_damping(float v) {
  linear_damping_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_linear_damping(body_id(), v);
}
void RigidBody2D::set_angular_damping(float v) {
  angular_damping_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_angular_damping(body_id(), v);
}
void RigidBody2D::set_ccd_enabled(bool v) {
  ccd_enabled_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_ccd(body_id(), v);
}
void RigidBody2D::set_linear_velocity(Vec2 v) {
  linear_velocity_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_linear_velocity(body_id(), v);
}
void RigidBody2D::set_angular_velocity(float v) {
  angular_velocity_ = v;
  if (PhysicsWorld2D* w = world()) w->set_body_angular_velocity(body_id(), v);
}

Vec2 RigidBody2D::linear_velocity() const {
  const PhysicsWorld2D* w = world();
  return w ? w->body_linear_velocity(body_id()) : linear_velocity_;
}
float RigidBody2D::angular_velocity() const {
  const PhysicsWorld2D* w = world();
  return w ? w->body_angular_velocity(body_id()) : angular_velocity_;
}
float RigidBody2D::inertia() const {
  PhysicsWorld2D* w = world();
  return w ? w->body_inertia(body_id()) : inertia_;
}
bool RigidBody2D::is_sleeping() const {
  const PhysicsWorld2D* w = world();
  return w && w->body_sleeping(body_id());
}

void RigidBody2D::apply_impulse(Vec2 impulse, Vec2 offset) {
  if (PhysicsWorld2D* w = world()) w->apply_impulse(body_id(), impulse, offset);
}
void RigidBody2D::apply_torque_impulse(float torque) {
  if (PhysicsWorld2D* w = world()) w->apply_torque_impulse(body_id(), torque);
}
void RigidBody2D::wake_up() {
  if (PhysicsWorld2D* w = world()) w->wake_body(body_id());
}

// ---- CharacterBody2D ------------------------------------------------------------

void CharacterBody2D::set_up_direction(Vec2 v) {
  const float len = v.length();
  // Infinite and NaN lengths are turned away as well, and the previous direction stays in force,
  // so up_direction_ keeps its unit length.
  if (len == 0.0f || !std::isfinite(len)) return;
  up_direction_ = v / len;
}

Vec2 CharacterBody2D::move_and_slide(Vec2 velocity, float dt) {
  // Results of the previous call are wiped before the body check, so without a body the flags read
  // false and the velocity comes back unchanged.
  is_on_floor = is_on_ceiling = is_on_wall = false;
  floor_normal = wall_normal = {};
  PhysicsWorld2D* w = world();
  if (!w) return velocity;
  // The sweep starts from the body's pose, which may lag behind a node moved since the last push.
  push_transform();
  Vec2 motion = velocity * dt;
  Vec2 v = velocity;
  bool first = true;
  // The extra 0.01 rad is about 0.57 degrees. With the default of 45 degrees, a slope of exactly
  // 45 still counts as floor despite rounding.
  const float limit = floor_max_angle + 0.01f;
  for (int i = 0; i < 4; ++i) {
    const MoveCollision2D r = w->move_and_collide(body_id(), motion);
    if (!r.collided) break;
    const Vec2 n = r.normal;
    if (motion_mode == Floating) {
      wall_normal = n;
      is_on_wall = true;
    } else {
      // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
      // With up at (0, -1), a normal of (0, -1) gives angle 0 and is floor, while (1, 0) gives 90
      // degrees and is wall.
      const float d = std::clamp(n.dot(up_direction_), -1.0f, 1.0f);
      if (std::acos(d) <= limit) {
        floor_normal = n;
        is_on_floor = true;
      } else if (std::acos(-d) <= limit) {
        is_on_ceiling = true;
      } else {
        wall_normal = n;
        is_on_wall = true;
      }
    }
    // Takes out the part that points into the surface: a remainder of (3, 4) against normal (0,
    // -1) becomes (3, 0).
    const Vec2 slid = r.remainder - n * n.dot(r.remainder);
    Vec2 next = slid;
    // If 10 units were asked for and 4 travelled, the next motion is 6 long, even where the
    // projection alone would be shorter. Later slides use the plain projection.
    if (first && motion_mode == Grounded && is_on_floor) {
      // The first slide keeps the whole remaining length along the floor.
      next = slid.normalized() * std::max(motion.length() - r.travel.length(), 0.0f);
    }
    // The returned velocity is projected separately from the motion, so it stays in units per
    // second and doesn't depend on dt.
    v = v - n * n.dot(v);
    // Stops when less than 1e-4 units remain, or when the slide no longer advances along the
    // requested velocity, which keeps a character from bouncing back and forth in a corner.
    if (next.length_squared() < 1e-8f || next.dot(velocity) <= 0.0f) break;
    motion = next;
    first = false;
  }
  // The null rotation leaves the node's own angle alone; only the position comes from the body.
  set_pose_from_world(w->body_position(body_id()), nullptr);
  return v;
}

// ---- helpers ---------------------------------------------------------------------

void refresh_child_bodies_2d(Node& node) {
  if (PhysicsCollisionObject2D* body = nearest_body_above(node)) body->refresh_shape();
}

void sync_node_physics_2d(Node& node) {
  if (g_live_bodies.load(std::memory_order_relaxed) == 0) return;
  // These checks aren't exclusive: a body nested under another pushes its own pose and then that
  // of the nearest body above. A moved shape also needs a rebuild, as its local pose is stored in
  // the body's shape.
  if (auto* body = dynamic_cast<PhysicsCollisionObject2D*>(&node)) body->push_transform();
  if (PhysicsCollisionObject2D* above = nearest_body_above(node)) above->push_transform();
  if (dynamic_cast<CollisionShape2D*>(&node)) refresh_child_bodies_2d(node);
}

}  // namespace game

/*
 * Keeps 3D body nodes and their bodies in the tree's PhysicsServer3D in step. Entering the tree
 * creates the body and sends the stored settings and pose; refresh_shape then gathers the
 * CollisionShape3D children at ready, on a later entry and when the children change; exit removes
 * the body. Poses go from node to body, except for an unfrozen rigid body, whose physics step
 * copies the simulated pose back. Commands given to a rigid body too early wait in a queue that
 * its refresh_shape replays in order.
 */
#include "scene/bodies/physics_body_3d.h"

#include <algorithm>
#include <cmath>

#include "renderer/renderer.h"

namespace game {
namespace {

constexpr double kScaleTolerance = 1e-4;

// The tolerance absorbs rounding from composed rotations: a length of 1.00005 passes as unit,
// 1.001 doesn't.
bool off_unit(const Vec3d& lengths) {
  return std::abs(lengths.x - 1.0) >= kScaleTolerance || std::abs(lengths.y - 1.0) >= kScaleTolerance ||
         std::abs(lengths.z - 1.0) >= kScaleTolerance;
}

// Rotation doesn't change the length of a basis axis, so these lengths show the scale alone,
// ancestors' included when the basis is global.
Vec3d axis_lengths(const Basis& b) { return {b.x_axis.length(), b.y_axis.length(), b.z_axis.length()}; }

}  // namespace

void log_json_line(platform::LogPriority priority, const JsonLine& line) {
  const std::string text = line.build();
  // The text goes through "%s" because a node name or path may contain a percent sign, which would
  // otherwise be read as a format.
  platform::log(platform::LogCategory::Application, priority, "%s", text.c_str());
}

// ---- PhysicsCollisionObject3D ----

PhysicsCollisionObject3D::PhysicsCollisionObject3D(std::string name, uint8_t kind)
    : Node3D(std::move(name)), body_kind_(kind) {}

PhysicsCollisionObject3D::~PhysicsCollisionObject3D() = default;

// Id 0 means no body. Callers test this pointer instead of checking the id and the tree
// themselves.
PhysicsServer3D* PhysicsCollisionObject3D::world() const {
  return body_id_ != 0 && tree() ? &tree()->physics_server_3d() : nullptr;
}

void PhysicsCollisionObject3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  PhysicsServer3D& w = t->physics_server_3d();
  // The calls below need the new id, so the body comes first. They send settings that were only
  // stored while no body existed.
  body_id_ = w.create_body(body_kind_);
  w.set_body_layers(body_id_, collision_layer_, collision_mask_);
  w.set_body_friction(body_id_, friction_);
  w.set_body_bounce(body_id_, bounce_);
  w.set_body_node(body_id_, this);
  w.set_body_transform(body_id_, get_global_transform());
  // Ready runs once: a node entering a tree again gathers its shapes here.
  if (is_ready()) refresh_shape();
}

void PhysicsCollisionObject3D::exit_tree_3d() {
  // world() needs the id, so the body is removed before the id is zeroed.
  if (PhysicsServer3D* w = world()) w->remove_body(body_id_);
  body_id_ = 0;
}

void PhysicsCollisionObject3D::ready() { refresh_shape(); }

void PhysicsCollisionObject3D::process(float /*dt*/) { push_transform(); }

void PhysicsCollisionObject3D::children_changed() {
  // Children added before ready are left to ready, which gathers them all at once instead of
  // rebuilding for each.
  if (is_ready() && world()) refresh_shape();
}

void PhysicsCollisionObject3D::push_transform() {
  if (PhysicsServer3D* w = world()) w->set_body_transform(body_id_, get_global_transform());
}

void PhysicsCollisionObject3D::set_collision_layer(uint32_t layer) {
  collision_layer_ = layer;
  if (PhysicsServer3D* w = world()) w->set_body_layers(body_id_, collision_layer_, collision_mask_);
}

void PhysicsCollisionObject3D::set_collision_mask(uint32_t mask) {
  collision_mask_ = mask;
  if (PhysicsServer3D* w = world()) w->set_body_layers(body_id_, collision_layer_, collision_mask_);
}

void PhysicsCollisionObject3D::set_friction(float friction) {
  friction_ = friction > 0.0f ? friction : 0.0f;  // NaN too becomes 0
  if (PhysicsServer3D* w = world()) w->set_body_friction(body_id_, friction_);
}

void PhysicsCollisionObject3D::set_bounce(float bounce) {
  // Limits the value to 0..1: 1.5 becomes 1 and -0.2 becomes 0. NaN fails the comparison and
  // becomes 0 too.
  bounce_ = bounce > 0.0f ? std::min(bounce, 1.0f) : 0.0f;
  if (PhysicsServer3D* w = world()) w->set_body_bounce(body_id_, bounce_);
}

void PhysicsCollisionObject3D::refresh_shape() {
  PhysicsServer3D* w = world();
  if (!w) return;
  // The list is rebuilt from nothing, so removed children vanish and kept ones aren't added twice.
  w->clear_body_shapes(body_id_);
  // Uses the global basis, so a scaled ancestor is noticed as well. The flag keeps later refreshes
  // from repeating the warning.
  if (!scale_warned_ && off_unit(axis_lengths(get_global_transform().basis))) {
    scale_warned_ = true;
    log_json_line(platform::LogPriority::Warning,
                  JsonLine()
                      .str("code", "physics3d.body.scale_ignored")
                      .str("node", name())
                      .str("detail",
                           "the body (or an ancestor) is scaled; physics uses its position and rotation only, the "
                           "shapes keep their declared size")
                      .str("fix", "keep bodies at scale [1, 1, 1] and size the CollisionShape3D's shape instead"));
  }
  for (const auto& child : children()) {
    auto* s = dynamic_cast<CollisionShape3D*>(child.get());
    if (!s) continue;
    // Checks the shape node's own scale; a scaled body or ancestor was dealt with above. The flag
    // sits on the shape, so each shape warns for itself.
    if (!s->scale_warned && off_unit(s->get_scale())) {
      s->scale_warned = true;
      log_json_line(platform::LogPriority::Warning,
                    JsonLine()
                        .str("code", "physics3d.shape.scale_ignored")
                        .str("node", s->name())
                        .str("detail", "a CollisionShape3D's scale is not applied to its shape")
                        .str("fix",
                             "set the size in `shape` (box size / radius / height) and keep the CollisionShape3D "
                             "at scale [1, 1, 1]"));
    }
    // The shape's local transform places it on the body. A refused shape doesn't stop the loop,
    // and the remaining children are still added.
    if (w->add_body_shape(body_id_, s->shape, s->get_transform())) continue;
    // Only a refused concave shape gets the message below; other refusals pass without a log line
    // here.
    if (!s->shape.is_concave()) continue;
    const std::string kind = s->shape.kind == BodyShape3D::Trimesh ? "trimesh" : "heightfield";
    log_json_line(platform::LogPriority::Error,
                  JsonLine()
                      .str("code", "physics3d.shape.unsupported_for_body")
                      .str("node", s->name())
                      .str("body", name())
                      .str("detail", "a " + kind +
                                         " is concave: a RigidBody3D / Area3D takes convex shapes only (box / sphere "
                                         "/ capsule / cylinder / convex)")
                      .str("fix", "use a convex shape, or put the trimesh on a StaticBody3D / AnimatableBody3D"));
  }
}

// ---- CharacterBody3D ----

void CharacterBody3D::reset_movement_state() {
  on_floor = on_wall = on_ceiling = false;
  floor_normal = wall_normal = last_motion = real_velocity = platform_velocity = Vec3d{};
  contacts.clear();
  slide_collisions.clear();
  platform_id = 0;
  platform_ceiling_velocity = Vec3d{};
}

void CharacterBody3D::enter_tree_3d() {
  // Contacts, floor flags and platform data from an earlier stay in a tree must not carry over to
  // the new body.
  reset_movement_state();
  PhysicsCollisionObject3D::enter_tree_3d();
}

void CharacterBody3D::render_3d(Renderer& renderer) {
  if (!tree() || !tree()->physics_debug_draw() || contacts.empty()) return;
  std::vector<Vec3d> points;
  points.reserve(contacts.size() * 2);
  for (const Contact& c : contacts) {
    points.push_back(c.point);
    // Two points per contact make one line from the contact to 0.3 units along its normal, so the
    // line count passed below is the number of contacts.
    points.push_back(c.point + c.normal * 0.3);
  }
  renderer.draw_lines_3d(points.data(), static_cast<int>(contacts.size()), Color{1.0f, 0.2f, 0.1f, 1.0f}, 0);
}

// ---- RigidBody3D ----

void RigidBody3D::enter_tree_3d() {
  // The base has to create the body first; until then world() is null and nothing below would be
  // sent.
  PhysicsCollisionObject3D::enter_tree_3d();
  if (PhysicsServer3D* w = world()) {
    w->set_body_dynamics(body_id(), dynamics_);
    w->set_body_linear_velocity(body_id(), linear_velocity_);
    w->set_body_angular_velocity(body_id(), angular_velocity_);
  }
}

void RigidBody3D::refresh_shape() {
  PhysicsCollisionObject3D::refresh_shape();
  // Set before the replay because run() goes through the public methods, which would queue the
  // commands again while this is false. The base call comes earlier still, so impulses meet a body
  // that has its shapes.
  body_ready_ = true;
  std::vector<RigidCommand3D> queue;
  // Swapping empties the member before anything runs. Each command is replayed once, and a push to
  // queue_ during the replay can't disturb the loop.
  queue.swap(queue_);
  for (const RigidCommand3D& c : queue) run(c);
}

void RigidBody3D::run(const RigidCommand3D& c) {
  switch (c.kind) {
    case RigidCommand3D::LinearVelocity: set_linear_velocity(c.a); break;
    case RigidCommand3D::AngularVelocity: set_angular_velocity(c.a); break;
    case RigidCommand3D::Impulse: apply_impulse(c.a, c.b); break;
    case RigidCommand3D::TorqueImpulse: apply_torque_impulse(c.a); break;
    // Goes through apply_force, so the time step is the one in effect at the replay, not when the
    // force was queued.
    case RigidCommand3D::Force: apply_force(c.a, c.b); break;
    case RigidCommand3D::Torque: apply_torque(c.a); break;
    default: break;
  }
}

void RigidBody3D::process(float /*dt*/) {
  // An unfrozen body must not push here, or the node's last pose would overwrite the simulated
  // one.
  if (dynamics_.freeze) push_transform();
}

void RigidBody3D::physics_process(float /*dt*/) {
  PhysicsServer3D* w = world();
  // While frozen the node places the body, so nothing is copied back.
  if (!w || dynamics_.freeze) return;
  const Transform3D body = w->body_transform(body_id());
  const Transform3D node = get_global_transform();
  // A body at rest leaves the node untouched. The node's basis is orthonormalized for the
  // comparison because the body's pose carries no scale; a scaled node would otherwise differ on
  // each step.
  if (body.origin == node.origin && body.basis == node.basis.orthonormalized()) return;
  // Read before the pose is set, since the body's pose would replace the scale. It is put back
  // only when it differs from 1.
  const Vec3d scale = get_scale();
  set_global_transform(body);
  if (off_unit(scale)) set_scale(scale);
}

void RigidBody3D::set_dynamics(const RigidBodyParams3D& params) {
  dynamics_ = params;
  if (PhysicsServer3D* w = world()) w->set_body_dynamics(body_id(), dynamics_);
}

Vec3d RigidBody3D::linear_velocity() const {
  const PhysicsServer3D* w = world();
  return w ? w->body_linear_velocity(body_id()) : linear_velocity_;
}

Vec3d RigidBody3D::angular_velocity() const {
  const PhysicsServer3D* w = world();
  return w ? w->body_angular_velocity(body_id()) : angular_velocity_;
}

void RigidBody3D::set_linear_velocity(const Vec3d& v) {
  // Stored in any case, so that a body created later starts with it. With an empty queue that is
  // enough: the value goes straight to an existing body, or enter_tree_3d sends it.
  linear_velocity_ = v;
  // Behind queued commands it waits its turn, body or not: set at once, it
  // would land before impulses given ahead of it.
  if (!body_ready_ && !queue_.empty()) {
    queue_.push_back({RigidCommand3D::LinearVelocity, v, {}});
  } else if (PhysicsServer3D* w = world()) {
    w->set_body_linear_velocity(body_id(), v);
  }
}

void RigidBody3D::set_angular_velocity(const Vec3d& w_) {
  angular_velocity_ = w_;
  // Order matters here as for the linear velocity: a torque impulse queued earlier must act before
  // this value replaces the spin.
  if (!body_ready_ && !queue_.empty()) {
    queue_.push_back({RigidCommand3D::AngularVelocity, w_, {}});
  } else if (PhysicsServer3D* w = world()) {
    w->set_body_angular_velocity(body_id(), w_);
  }
}

bool RigidBody3D::sleeping() const {
  const PhysicsServer3D* w = world();
  return w ? w->is_body_sleeping(body_id()) : false;
}

void RigidBody3D::set_sleeping(bool sleeping) {
  if (PhysicsServer3D* w = world()) w->set_body_sleeping(body_id(), sleeping);
}

// Forces are applied as impulses, so they need the time they act for: one tick inside the physics
// tick, for example 1/60 s at 60 ticks per second, and the scaled frame time elsewhere. Without a
// tree it is 0.
float RigidBody3D::force_step() const {
  SceneTree* t = tree();
  if (!t) return 0.0f;
  if (t->in_physics_tick()) return 1.0f / static_cast<float>(t->physics_clock().ticks_per_second());
  return t->scaled_frame_time();
}

void RigidBody3D::apply_impulse(const Vec3d& impulse, const Vec3d& offset) {
  if (has_ready_body()) {
    world()->apply_body_impulse(body_id(), impulse, offset);
  } else if (!body_ready_) {
    // Only a body that hasn't become ready queues. Once body_ready_ is set, an impulse given while
    // there is no body is dropped.
    queue_.push_back({RigidCommand3D::Impulse, impulse, offset});
  }
}

void RigidBody3D::apply_torque_impulse(const Vec3d& torque) {
  if (has_ready_body()) {
    world()->apply_body_torque_impulse(body_id(), torque);
  } else if (!body_ready_) {
    queue_.push_back({RigidCommand3D::TorqueImpulse, torque, {}});
  }
}

void RigidBody3D::apply_force(const Vec3d& force, const Vec3d& offset) {
  if (has_ready_body()) {
    // A force of 120 at 60 ticks per second becomes an impulse of 2 per tick. To keep pushing, the
    // caller has to apply it again on each step.
    world()->apply_body_impulse(body_id(), force * static_cast<double>(force_step()), offset);
  } else if (!body_ready_) {
    // The raw force is queued, not an impulse, so the step is multiplied in just once, on replay.
    queue_.push_back({RigidCommand3D::Force, force, offset});
  }
}

void RigidBody3D::apply_torque(const Vec3d& torque) {
  if (has_ready_body()) {
    // The same conversion as for a force: torque times the step gives the angular impulse.
    world()->apply_body_torque_impulse(body_id(), torque * static_cast<double>(force_step()));
  } else if (!body_ready_) {
    // Torque is queued unscaled as well, and run() brings it back through this method once the
    // body is ready.
    queue_.push_back({RigidCommand3D::Torque, torque, {}});
  }
}

}  // namespace game

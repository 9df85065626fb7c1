#pragma once
// The 2D physics nodes: each body node owns one body of its scene tree's
// PhysicsWorld2D from enter_tree to exit_tree, built from its direct
// CollisionShape2D children at ready. Setters store the value and, while the
// body exists, forward it to the world at once.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "physics/physics_world_2d.h"
#include "scene/nodes2d/node2d.h"

namespace game {

class PhysicsCollisionObject2D : public Node2D {
 public:
  PhysicsCollisionObject2D(std::string name, BodyKind2D kind);
  ~PhysicsCollisionObject2D() override;

  void enter_tree() override;
  void ready() override;
  void exit_tree() override;
  void process(float dt) override;

  void set_collision_layer(uint32_t layer);
  void set_collision_mask(uint32_t mask);
  void set_friction(float friction);
  uint32_t collision_layer() const { return collision_layer_; }
  uint32_t collision_mask() const { return collision_mask_; }
  float friction() const { return friction_; }
  uint32_t body_id() const { return body_; }

  // The body's contacts (empty without a body).
  std::vector<Contact2D> get_contacts() const;
  // The ids of the bodies inside an area (empty without a body or for other kinds).
  std::vector<uint32_t> get_overlapping_bodies() const;
  // Rebuilds the body's shapes from the direct CollisionShape2D children.
  void refresh_shape();
  // Sends the node's global pose to its body.
  void push_transform();

 protected:
  // The world while the body exists, else null.
  PhysicsWorld2D* world() const;
  // Takes a world pose into the parent's frame and sets the local pose.
  void set_pose_from_world(Vec2 position, const float* rotation);

 private:
  uint32_t body_ = 0;
  BodyKind2D kind_;
  uint32_t collision_layer_ = 1;
  uint32_t collision_mask_ = 1;
  float friction_ = 0.0f;
};

class StaticBody2D : public PhysicsCollisionObject2D {
 public:
  explicit StaticBody2D(std::string name = {}) : PhysicsCollisionObject2D(std::move(name), BodyKind2D::Static) {}
};

class Area2D : public PhysicsCollisionObject2D {
 public:
  explicit Area2D(std::string name = {}) : PhysicsCollisionObject2D(std::move(name), BodyKind2D::Area) {}
};

class RigidBody2D : public PhysicsCollisionObject2D {
 public:
  explicit RigidBody2D(std::string name = {}) : PhysicsCollisionObject2D(std::move(name), BodyKind2D::Rigid) {}

  void ready() override;
  void physics_process(float dt) override;

  void set_mass(float v);
  void set_inertia(float v);
  void set_gravity_scale(float v);
  void set_restitution(float v);
  void set_linear_damping(float v);
  void set_angular_damping(float v);
  void set_ccd_enabled(bool v);
  void set_linear_velocity(Vec2 v);
  void set_angular_velocity(float v);

  float mass() const { return mass_; }
  float gravity_scale() const { return gravity_scale_; }
  float restitution() const { return restitution_; }
  float linear_damping() const { return linear_damping_; }
  float angular_damping() const { return angular_damping_; }
  bool ccd_enabled() const { return ccd_enabled_; }
  // From the world while the body exists, else the stored values.
  Vec2 linear_velocity() const;
  float angular_velocity() const;
  float inertia() const;
  bool is_sleeping() const;

  void apply_impulse(Vec2 impulse, Vec2 offset = {});
  void apply_torque_impulse(float torque);
  void wake_up();

 private:
  float mass_ = 1.0f;
  float gravity_scale_ = 1.0f;
  float restitution_ = 0.0f;
  float linear_damping_ = 0.0f;
  float angular_damping_ = 0.0f;
  float inertia_ = 0.0f;
  float angular_velocity_ = 0.0f;
  bool ccd_enabled_ = false;
  Vec2 linear_velocity_{};
};

class CharacterBody2D : public PhysicsCollisionObject2D {
 public:
  enum MotionMode : int32_t { Floating = 0, Grounded = 1 };

  explicit CharacterBody2D(std::string name = {})
      : PhysicsCollisionObject2D(std::move(name), BodyKind2D::Character) {}

  // A zero-length direction is ignored; any other is normalised.
  void set_up_direction(Vec2 v);
  Vec2 up_direction() const { return up_direction_; }
  // Moves by velocity * dt, sliding along what it hits (up to four times);
  // returns the velocity without its components into the hit surfaces.
  Vec2 move_and_slide(Vec2 velocity, float dt);

  int32_t motion_mode = Floating;
  float floor_max_angle = 0.7853982f;
  bool is_on_floor = false;
  bool is_on_ceiling = false;
  bool is_on_wall = false;
  Vec2 floor_normal{};
  Vec2 wall_normal{};

 private:
  Vec2 up_direction_{0.0f, -1.0f};
};

// One circle or rectangle, placed on its parent body by its local position
// and rotation (its scale is not used).
class CollisionShape2D : public Node2D {
 public:
  explicit CollisionShape2D(std::string name = {}) : Node2D(std::move(name)) {}

  uint32_t shape_kind = kShapeCircle2D;
  float radius = 16.0f;
  Vec2 size{32.0f, 32.0f};
};

// The nearest body above `node` rebuilds its shapes (a CollisionShape2D changed).
void refresh_child_bodies_2d(Node& node);
// After an animation or a script moved `node`: bodies push their poses and
// shapes make their body rebuild.
void sync_node_physics_2d(Node& node);

}  // namespace game

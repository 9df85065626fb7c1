#pragma once
// The 3D physics nodes: each body node owns one body of its scene tree's
// PhysicsServer3D from enter_tree_3d to exit_tree_3d, built from its direct
// CollisionShape3D children at ready. Static and kinematic bodies follow
// their node; rigid bodies move it. Setters store the value and, while the
// body exists, forward it to the world at once.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json_line.h"
#include "core/math/vec3d.h"
#include "core/mesh_spec_3d.h"
#include "physics/body_shape_3d.h"
#include "physics/physics_server_3d.h"
#include "platform/log.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game {

// Writes the line as compact one-line JSON (keys sorted) to the application
// log at `priority`.
void log_json_line(platform::LogPriority priority, const JsonLine& line);

class PhysicsCollisionObject3D : public Node3D {
 public:
  PhysicsCollisionObject3D(std::string name, uint8_t kind);
  ~PhysicsCollisionObject3D() override;

  void enter_tree_3d() override;
  void exit_tree_3d() override;
  void ready() override;
  void process(float dt) override;
  // A shape child added or removed at run time changes the body.
  void children_changed() override;

  void set_collision_layer(uint32_t layer);
  void set_collision_mask(uint32_t mask);
  // Kept >= 0.
  void set_friction(float friction);
  // Kept within [0, 1].
  void set_bounce(float bounce);
  uint32_t collision_layer() const { return collision_layer_; }
  uint32_t collision_mask() const { return collision_mask_; }
  float friction() const { return friction_; }
  float bounce() const { return bounce_; }
  uint32_t body_id() const { return body_id_; }
  uint8_t body_kind() const { return body_kind_; }

  // Rebuilds the body's shapes from the direct CollisionShape3D children.
  virtual void refresh_shape();
  // Sends the node's global pose to its body.
  void push_transform();

 protected:
  // The world while the body exists, else null.
  PhysicsServer3D* world() const;

 private:
  uint32_t body_id_ = 0;
  uint8_t body_kind_;
  uint32_t collision_layer_ = 1;
  uint32_t collision_mask_ = 1;
  float friction_ = 1.0f;
  float bounce_ = 0.0f;
  bool scale_warned_ = false;
};

class StaticBody3D : public PhysicsCollisionObject3D {
 public:
  explicit StaticBody3D(std::string name = {}) : PhysicsCollisionObject3D(std::move(name), PhysicsServer3D::Static) {}
};

class AnimatableBody3D : public PhysicsCollisionObject3D {
 public:
  explicit AnimatableBody3D(std::string name = {})
      : PhysicsCollisionObject3D(std::move(name), PhysicsServer3D::Kinematic) {}
};

// One colliding cast of a character's move: its first contact, and the
// cast's travel and remainder.
struct SlideCollision3D {
  Vec3d position;
  Vec3d normal;
  uint32_t collider = 0;  // body id
  int32_t collider_shape = 0;
  Vec3d collider_velocity;
  Vec3d travel;
  Vec3d remainder;
  float depth = 0.0f;
};

// A kinematic body moved by its own scripts through move_and_slide (in
// character_body_3d.cpp), which fills the contact list drawn here.
class CharacterBody3D : public PhysicsCollisionObject3D {
 public:
  struct Contact {
    Vec3d point;
    Vec3d normal;
  };
  enum MotionMode : uint8_t { Grounded = 0, Floating = 1 };
  enum PlatformOnLeave : uint8_t { AddVelocity = 0, AddUpwardVelocity = 1, DoNothing = 2 };

  explicit CharacterBody3D(std::string name = {})
      : PhysicsCollisionObject3D(std::move(name), PhysicsServer3D::Kinematic) {}

  void enter_tree_3d() override;
  void render_3d(Renderer& renderer) override;

  Vec3d velocity;
  uint8_t motion_mode = 0;  // 0 grounded, 1 floating
  float floor_max_angle = 0.7853982f;
  float floor_snap_length = 0.1f;
  bool floor_stop_on_slope = true;
  bool floor_block_on_wall = true;
  bool slide_on_ceiling = true;
  int32_t max_slides = 6;
  float safe_margin = 0.001f;
  float wall_min_slide_angle = 0.2617994f;
  uint8_t platform_on_leave = 0;  // 0 add_velocity, 1 add_upward_velocity, 2 do_nothing
  uint32_t platform_floor_layers = 0xFFFFFFFFu;
  uint32_t platform_wall_layers = 0;
  Vec3d up_direction{0.0, 1.0, 0.0};

  // The last move's state, cleared on entering a tree.
  bool on_floor = false;
  bool on_wall = false;
  bool on_ceiling = false;
  Vec3d floor_normal;
  Vec3d wall_normal;
  Vec3d last_motion;
  Vec3d real_velocity;
  Vec3d platform_velocity;
  Vec3d platform_ceiling_velocity;
  Vec3d ceiling_normal;
  uint32_t platform_id = 0;     // body id of the platform, 0 for none
  uint32_t platform_layer = 0;  // its collision_layer when it was recorded
  std::vector<Contact> contacts;  // every contact of the last move
  std::vector<SlideCollision3D> slide_collisions;
  void reset_movement_state();

  // Moves the body by velocity over the step, sliding along what it meets;
  // true when some cast hit something. False without a world or a body.
  bool move_and_slide();
  // Snaps the body down onto a floor within floor_snap_length.
  void apply_floor_snap();
  // False (nothing stored) for a zero or non-finite vector; stores it normalised.
  bool set_up_direction(const Vec3d& v);
  // The tree's 3D gravity, or (0, -9.8, 0) outside a tree.
  Vec3d get_gravity() const;
  int get_slide_collision_count() const { return static_cast<int>(slide_collisions.size()); }

 private:
  struct CollisionState {
    bool floor = false;
    bool wall = false;
    bool ceiling = false;
  };
  double step_length();
  void record_collisions(const MotionResult3D& r);
  CollisionState set_collision_state(const MotionResult3D& r, bool apply_floor, bool apply_wall,
                                     bool apply_ceiling);
  bool snap_to_floor(PhysicsServer3D& w);
  void move_grounded(PhysicsServer3D& w, double h, bool was_on_floor);
  void move_floating(PhysicsServer3D& w, double h);
  void move_body_by(PhysicsServer3D& w, const Vec3d& offset);
};

// A command given to a rigid body before its body had its shapes, replayed
// in order once it has them.
struct RigidCommand3D {
  enum Kind : uint8_t {
    LinearVelocity = 0,
    AngularVelocity = 1,
    Impulse = 2,
    TorqueImpulse = 3,
    Force = 4,
    Torque = 5,
  };
  uint8_t kind = LinearVelocity;
  Vec3d a;  // the velocity, impulse, torque or force
  Vec3d b;  // the offset, where one is used
};

class RigidBody3D : public PhysicsCollisionObject3D {
 public:
  explicit RigidBody3D(std::string name = {}) : PhysicsCollisionObject3D(std::move(name), PhysicsServer3D::Rigid) {}

  void enter_tree_3d() override;
  void process(float dt) override;
  void physics_process(float dt) override;
  // Also marks the body ready and replays the queued commands.
  void refresh_shape() override;

  const RigidBodyParams3D& dynamics() const { return dynamics_; }
  void set_dynamics(const RigidBodyParams3D& params);
  // The world's velocity while the body exists, else the stored one.
  Vec3d linear_velocity() const;
  Vec3d angular_velocity() const;
  void set_linear_velocity(const Vec3d& v);
  void set_angular_velocity(const Vec3d& w);
  bool sleeping() const;
  void set_sleeping(bool sleeping);
  void apply_impulse(const Vec3d& impulse, const Vec3d& offset = {});
  void apply_torque_impulse(const Vec3d& torque);
  // Impulses of force x h: a fixed tick inside one, else the last frame's time.
  void apply_force(const Vec3d& force, const Vec3d& offset = {});
  void apply_torque(const Vec3d& torque);

  bool body_ready() const { return body_ready_; }
  const std::vector<RigidCommand3D>& pending_commands() const { return queue_; }

 private:
  bool has_ready_body() const { return body_ready_ && world() != nullptr; }
  void run(const RigidCommand3D& command);
  float force_step() const;

  RigidBodyParams3D dynamics_;
  Vec3d linear_velocity_;
  Vec3d angular_velocity_;
  std::vector<RigidCommand3D> queue_;
  bool body_ready_ = false;
};

// "body_entered", "body_exited", "area_entered", "area_exited" by index 0-3
// (any other index names "body_entered").
const char* area_signal_name(int index);
bool is_area_signal_name(std::string_view name);

// Delivers one area signal: (tree, area node id, signal index, other node id).
using AreaSignalHook = void (*)(SceneTree& tree, uint64_t area_id, int signal, uint64_t other_id);
// Process-wide; null uninstalls (area events are then dropped).
void set_area_signal_hook(AreaSignalHook hook);

class Area3D : public PhysicsCollisionObject3D, public OverlapArea {
 public:
  enum Signal : int { BodyEntered = 0, BodyExited = 1, AreaEntered = 2, AreaExited = 3 };

  explicit Area3D(std::string name = {}) : PhysicsCollisionObject3D(std::move(name), PhysicsServer3D::Area) {}

  void enter_tree_3d() override;
  void exit_tree_3d() override;

  // The world's current overlaps (body ids), empty without a body.
  std::vector<uint32_t> get_overlapping_bodies() const;
  std::vector<uint32_t> get_overlapping_areas() const;
  // Node ids of the last dispatch, ascending.
  const std::vector<uint64_t>& overlapping_body_nodes() const { return bodies_; }

  // After every fixed tick: signals for what entered and left since the last one.
  void update_overlaps() override;
  // A node leaving the tree: its exit signals, if it was inside.
  void drop_overlap(uint64_t node_id) override { forget_node(node_id); }
  void forget_node(uint64_t node_id);

 private:
  void deliver(int signal, uint64_t other);
  std::vector<uint64_t> node_ids(const std::vector<uint32_t>& body_ids) const;

  std::vector<uint64_t> bodies_;
  std::vector<uint64_t> areas_;
};

class CollisionShape3D : public Node3D {
 public:
  explicit CollisionShape3D(std::string name = {}) : Node3D(std::move(name)) {}

  void render_3d(Renderer& renderer) override;

  // The shape's wireframe as segment pairs, placed by `transform`.
  static void append_debug_lines(const BodyShape3D& shape, const Transform3D& transform, std::vector<Vec3d>& out);

  BodyShape3D shape = BodyShape3D::sphere(0.5f);
  // The mesh declaration a hull or triangle mesh was built from; empty for
  // shapes built from sizes or points.
  std::optional<MeshSpec3D> mesh_source;
  bool scale_warned = false;
};

// After a script or an animation moved `node`: a body pushes its pose, a
// shape makes its parent body rebuild its shapes, a grid map or a terrain
// re-places its static bodies.
void sync_node_physics(Node3D& node);
// Nodes above this layer that place static bodies of their own (grid maps,
// terrains) re-place them through such a hook, which answers whether `node`
// was one. Adding a hook twice keeps one.
using NodePhysicsSyncHook3D = bool (*)(Node3D& node);
void add_static_body_physics_sync(NodePhysicsSyncHook3D hook);
// When the shape's parent is a body, that body rebuilds its shapes.
void rebuild_parent_body_shapes(CollisionShape3D& shape);

}  // namespace game

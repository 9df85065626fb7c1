#pragma once
// The 3D physics world of one scene tree: the engine's own body records,
// addressed by 32-bit ids, mirrored into a Bullet world that exists only
// while the world holds a body. Records are the truth for everything callers
// set; Bullet bodies are built from them lazily (flush) and read back after
// each step for moving rigid bodies. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "physics/body_shape_3d.h"
#include "physics/layer_filter_3d.h"
#include "physics/physics_queries_3d.h"

class btCollisionShape;
class btCollisionWorld;
class btRigidBody;
class btTypedConstraint;

namespace game {

class Node;

// Dynamics of a rigid body (copied whole).
struct RigidBodyParams3D {
  float mass = 1.0f;           // kg
  float gravity_scale = 1.0f;
  float linear_damp = 0.0f;    // added to the world's default
  float angular_damp = 0.0f;   // added to the world's default
  uint8_t can_sleep = 1;
  // Bits 0-2 lock linear x, y, z; bits 3-5 angular x, y, z.
  uint8_t lock_bits = 0;
  uint8_t freeze = 0;       // the body does not move by itself
  uint8_t freeze_mode = 0;  // 0 static, 1 kinematic
};

// What a hinge joint node passes: limits in radians, applied only with use_limit.
struct HingeParams3D {
  uint8_t use_limit = 0;
  float lower = -1.5707964f;
  float upper = 1.5707964f;
};

// What a slider joint node passes: limits in metres along the joint's X
// axis; lower > upper slides without limit.
struct SliderParams3D {
  float lower = -1.0f;
  float upper = 1.0f;
};

// How Bullet holds a body right now; for tests and debug views.
struct PhysicsBodyBackend3D {
  enum Motion : int8_t { None = -1, Static = 0, Kinematic = 1, Dynamic = 2 };
  Motion motion = None;      // None: no Bullet body
  int compound_children = 0;  // 0 when the body's shape is a single shape
};

// Radians between two unit vectors: acos of their dot product limited to
// [-1, 1], so rounding never gives NaN.
float angle_between(const Vec3d& a, const Vec3d& b);

// The one-line diagnostic the world prints (keys sorted, texts escaped).
std::string physics3d_diagnostic_line(std::string_view code, std::string_view detail, std::string_view fix);

class PhysicsServer3D {
 public:
  enum BodyKind : uint8_t { Static = 0, Kinematic = 1, Rigid = 2, Area = 3 };
  // Bullet bodies the world holds at most (areas have none).
  static constexpr uint32_t kMaxBodies = 8192;

  struct BodyRecord {
    uint8_t kind = Static;
    Transform3D transform;
    std::vector<BodyShapeEntry3D> shapes;
    // One per entry, built at the last rebuild; null when it could not be built.
    std::vector<std::shared_ptr<btCollisionShape>> built_shapes;
    // The single shape of the Bullet body (an entry's shape or a compound).
    std::shared_ptr<btCollisionShape> combined_shape;
    // Entry index of each compound child.
    std::vector<int> compound_entries;
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    float friction = 1.0f;  // kept >= 0
    float bounce = 0.0f;    // kept within [0, 1]
    Node* owner = nullptr;  // not owned
    RigidBodyParams3D rigid;
    btRigidBody* bullet_body = nullptr;
    // Bullet's body frame is the centre of mass (with principal axes): this is
    // where it sits in the record's frame. Identity for a lone centred shape.
    Transform3D mass_frame;
    Vec3d unit_inertia;  // principal inertia of one kilogram, in the mass frame
    bool needs_rebuild = false;
    Transform3D applied_transform;  // the pose last given to Bullet
    Vec3d linear_velocity;          // kept while the body has no Bullet body
    Vec3d angular_velocity;
    std::vector<uint32_t> overlapping_bodies;
    std::vector<uint32_t> overlapping_areas;
    std::vector<uint32_t> joints;
  };

  // A hinge turns about its frame's Z axis (X is the angle's reference); a
  // slider moves along its frame's X axis without turning.
  enum JointKind : uint8_t { Hinge = 0, Slider = 1 };
  struct JointRecord {
    uint8_t kind = Hinge;
    uint32_t body_a = 0;  // 0: the world
    uint32_t body_b = 0;
    Transform3D frame_a;  // the joint frame in body A's space (world space without body A)
    Transform3D frame_b;
    uint8_t hinge_use_limit = 0;
    float hinge_lower = -1.5707964f;
    float hinge_upper = 1.5707964f;
    float slider_lower = -1.0f;
    float slider_upper = 1.0f;
    btTypedConstraint* constraint = nullptr;  // owned; built at flush
    bool pending = true;                      // the constraint is (re)built at the next flush
  };

  PhysicsServer3D();
  ~PhysicsServer3D();
  PhysicsServer3D(const PhysicsServer3D&) = delete;
  PhysicsServer3D& operator=(const PhysicsServer3D&) = delete;

  // The Bullet world exists from the first body to the last.
  bool has_system() const { return bullet_ != nullptr; }

  // ---- bodies (unknown ids: setters do nothing, getters answer defaults) ----
  uint32_t create_body(uint8_t kind);
  void remove_body(uint32_t id);
  // False (nothing changes) for an unknown id, a mesh or height field on a
  // rigid body or area, or a payload kind without its payload.
  bool add_body_shape(uint32_t id, const BodyShape3D& shape, const Transform3D& local);
  void clear_body_shapes(uint32_t id);
  int body_shape_count(uint32_t id) const;
  const BodyShapeEntry3D* body_shape(uint32_t id, int index) const;
  void set_body_node(uint32_t id, Node* node);
  Node* body_node(uint32_t id) const;
  Transform3D body_transform(uint32_t id) const;
  void set_body_transform(uint32_t id, const Transform3D& t);
  void set_body_layers(uint32_t id, uint32_t collision_layer, uint32_t collision_mask);
  std::pair<uint32_t, uint32_t> body_layers(uint32_t id) const;
  void set_body_friction(uint32_t id, float friction);
  void set_body_bounce(uint32_t id, float bounce);
  // Rigid bodies only, like the velocity, impulse and sleep calls below.
  void set_body_dynamics(uint32_t id, const RigidBodyParams3D& params);
  void set_body_linear_velocity(uint32_t id, const Vec3d& v) { set_body_velocity(id, v, false); }
  void set_body_angular_velocity(uint32_t id, const Vec3d& w) { set_body_velocity(id, w, true); }
  Vec3d body_linear_velocity(uint32_t id) const { return body_velocity(id, false); }
  Vec3d body_angular_velocity(uint32_t id) const { return body_velocity(id, true); }
  // Linear + angular x (point - centre of mass); zero without a moving Bullet body.
  Vec3d body_point_velocity(uint32_t id, const Vec3d& point) const;
  // At the world point record origin + offset.
  void apply_body_impulse(uint32_t id, const Vec3d& impulse, const Vec3d& offset);
  void apply_body_torque_impulse(uint32_t id, const Vec3d& impulse);
  void set_body_sleeping(uint32_t id, bool sleeping);
  bool is_body_sleeping(uint32_t id) const;
  bool has_body(uint32_t id) const { return bodies_.count(id) != 0; }
  const BodyRecord* find_body(uint32_t id) const;
  size_t body_count() const { return bodies_.size(); }
  PhysicsBodyBackend3D body_backend(uint32_t id) const;
  // Builds every body waiting for its Bullet body.
  void flush();

  // ---- joints (the frame is given in world space) ----
  // 0 (nothing stored) for no body at all, equal bodies or an unknown body id.
  uint32_t create_hinge_joint(uint32_t body_a, uint32_t body_b, const Transform3D& frame, const HingeParams3D& params);
  uint32_t create_slider_joint(uint32_t body_a, uint32_t body_b, const Transform3D& frame,
                               const SliderParams3D& params);
  // `joint` holds the kind, the bodies and the limits; its frames are taken
  // from `frame` and the bodies' transforms now.
  uint32_t insert_joint(JointRecord joint, const Transform3D& frame);
  void remove_joint(uint32_t id);
  const JointRecord* find_joint(uint32_t id) const;
  size_t joint_count() const { return joints_.size(); }
  bool joined(uint32_t body_a, uint32_t body_b) const { return joint_pairs_.joined(body_a, body_b); }

  // ---- world ----
  // Added to every rigid body's own damping; re-applied to each at once.
  void set_default_damping(float linear, float angular);
  Vec3d gravity() const { return gravity_; }
  // One fixed step of dt (nothing but the overlap lists without a Bullet
  // world or with dt <= 0).
  void step(float dt, const Vec3d& gravity);
  // Rebuilds every area's overlap lists.
  void collect_contacts();
  const std::vector<uint32_t>& area_overlapping_bodies(uint32_t id) const;
  const std::vector<uint32_t>& area_overlapping_areas(uint32_t id) const;

  // ---- queries (each flushes first; no Bullet world: no hit) ----
  // The first body, or area when asked for, along the segment. A body wins
  // over an area at the same fraction; convex shapes holding the start are
  // not hit, nor are the back faces of triangles.
  RayHit3D cast_ray(const RayQuery3D& query);
  // Bodies only; the low 32 bits are the query's layer, the high its mask;
  // exclude_id 0 excludes nothing.
  RayHit3D cast_ray_simple(const Vec3d& from, const Vec3d& to, uint64_t layer_and_mask, uint32_t exclude_id);
  // The ray against one body only, whatever its layers.
  RayHit3D cast_ray_body(uint32_t id, const Vec3d& from, const Vec3d& to);
  // Where a convex shape moved from -> to first touches a body; bodies it
  // overlaps at `from` are skipped. Meshes and height fields are not cast.
  ShapeCastHit3D cast_shape(const BodyShape3D& shape, const Vec3d& from, const Vec3d& to,
                            uint64_t layer_and_mask);
  // How far the body placed at `from` can move by `motion`: pushed out of
  // what it overlaps within the margin, swept, and the contacts where it
  // stops. True when it stops on something.
  bool body_test_motion(uint32_t id, const Transform3D& from, const Vec3d& motion, const MotionParams3D& params,
                        MotionResult3D& result);
  // The motion test from the body's own transform; moves the body by the
  // travel unless test_only. cancel_sliding drops a travel's small deviation
  // from the motion's direction.
  bool move_and_collide(uint32_t id, const Vec3d& motion, const MotionParams3D& params, MotionResult3D& result,
                        bool test_only, bool cancel_sliding);

  // The Bullet world itself (null without one), for benchmarks that compare
  // the queries with Bullet's own.
  btCollisionWorld* bullet_collision_world();

  // Step statistics of the steps that advanced Bullet: their count, the last
  // one's wall time, and the count, sum and longest of the timed ones.
  uint64_t step_count() const { return step_count_; }
  double last_step_ms() const { return last_step_ms_; }
  uint64_t timed_steps() const { return timed_steps_; }
  double total_step_ms() const { return total_step_ms_; }
  double max_step_ms() const { return max_step_ms_; }

 private:
  struct Bullet;

  void set_body_velocity(uint32_t id, const Vec3d& v, bool angular);
  Vec3d body_velocity(uint32_t id, bool angular) const;
  // A rigid body with a Bullet body that is not frozen (after a flush), else null.
  BodyRecord* moving_rigid(uint32_t id);
  void ensure_system();
  void release_system_if_empty();
  BodyRecord* record(uint32_t id);
  const BodyRecord* record(uint32_t id) const;
  void rebuild_body(uint32_t id, BodyRecord& r);
  void build_combined_shape(BodyRecord& r);
  void destroy_bullet_body(BodyRecord& r);
  void apply_rigid_params(BodyRecord& r);
  void configure_motion(BodyRecord& r, bool motion_changed);
  void place_bullet_body(BodyRecord& r, const Transform3D& t, bool also_previous);
  void wake(BodyRecord& r);
  bool moves_dynamically(const BodyRecord& r) const;
  void refilter(BodyRecord& r);
  // After the two bodies became joined or stopped being joined.
  void refilter_pair(BodyRecord& a, BodyRecord& b);
  bool areas_overlap(const BodyRecord& a, const BodyRecord& b) const;
  void drop_joint_constraints(BodyRecord& r);
  void release_constraint(JointRecord& j);
  void build_joint(JointRecord& j);
  void detach_joints(uint32_t id, BodyRecord& r);

  std::unique_ptr<Bullet> bullet_;
  JointPairs joint_pairs_;
  std::map<uint32_t, BodyRecord> bodies_;
  std::map<uint32_t, JointRecord> joints_;
  uint32_t next_joint_id_ = 1;
  std::vector<uint32_t> kinematic_ids_;
  std::vector<uint32_t> area_ids_;
  std::vector<uint32_t> rigid_ids_;
  uint32_t next_body_id_ = 1;
  uint32_t bullet_body_count_ = 0;
  bool dirty_ = false;
  Vec3d gravity_{0.0, static_cast<double>(-9.8f), 0.0};
  float default_linear_damp_ = 0.1f;
  float default_angular_damp_ = 0.1f;
  const std::vector<uint32_t> no_ids_{};  // an initializer keeps the defaulted constructor (clang)
  uint64_t step_count_ = 0;
  double last_step_ms_ = 0.0;
  uint64_t timed_steps_ = 0;
  double total_step_ms_ = 0.0;
  double max_step_ms_ = 0.0;
};

// The scene tree's owner of its world.
struct PhysicsServer3DDeleter {
  void operator()(PhysicsServer3D* world) const;
};
using PhysicsServer3DPtr = std::unique_ptr<PhysicsServer3D, PhysicsServer3DDeleter>;
PhysicsServer3DPtr make_physics_server_3d();
void destroy_physics_server_3d(PhysicsServer3D* world);

}  // namespace game

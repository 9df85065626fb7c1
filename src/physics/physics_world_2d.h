#pragma once
// The 2D scene's own rigid-body world: bodies of circles and rectangles
// addressed by ids that count up and are never reused, a uniform grid broad
// phase, a sequential impulse solver that pushes bodies apart by their whole
// overlap, swept integration against static geometry, area overlap lists,
// and the move and ray queries characters and scripts use. It knows no node:
// a body's owner is an opaque pointer the node layer sets and reads back.
// Units are those of Node2D positions (pixels, y down), seconds and radians.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/math/vec2.h"
#include "physics/narrow_phase_2d.h"

namespace game {

enum class BodyKind2D : uint8_t { Static = 0, Character = 1, Rigid = 2, Area = 3 };

// The normal points from the other body towards this one.
struct Contact2D {
  uint32_t other = 0;
  Vec2 normal{};
  Vec2 point{};
  float depth = 0.0f;  // 0 for contacts recorded by swept motion
};

struct MoveCollision2D {
  Vec2 travel{};
  Vec2 remainder{};
  bool collided = false;
  Vec2 normal{};
  uint32_t collider = 0;
};

struct RayHit2D {
  bool hit = false;
  uint32_t body = 0;
  Vec2 point{};
  Vec2 normal{};
  float distance = 0.0f;
};

struct Body2D {
  uint32_t id = 0;
  BodyKind2D kind = BodyKind2D::Static;
  std::vector<BodyShape2D> shapes;
  Vec2 position{};
  float rotation = 0.0f;
  Vec2 linear_velocity{};
  float angular_velocity = 0.0f;
  float mass = 1.0f;  // <= 0: immovable
  float inertia = 0.0f;  // 0: derived from the shapes
  float derived_inertia = 0.0f;
  bool mass_dirty = true;
  float gravity_scale = 1.0f;
  float restitution = 0.0f;
  float friction = 0.0f;
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  bool ccd_enabled = false;
  bool sleeping = false;
  float sleep_timer = 0.0f;
  uint32_t collision_layer = 1;
  uint32_t collision_mask = 1;
  std::vector<uint32_t> overlaps;
  std::vector<Contact2D> contacts;
  std::vector<Contact2D> previous_contacts;
  void* node = nullptr;  // the owning node, not owned
};

class PhysicsWorld2D {
 public:
  using ContactListener = std::function<void(uint32_t first, uint32_t second, const ContactManifold2D&)>;

  uint32_t create_body(BodyKind2D kind);
  void remove_body(uint32_t id);
  void add_body_shape(uint32_t id, const BodyShape2D& shape);
  void clear_body_shapes(uint32_t id);

  void set_body_transform(uint32_t id, Vec2 position, float rotation);
  void set_body_layers(uint32_t id, uint32_t layer, uint32_t mask);
  void set_body_node(uint32_t id, void* node);
  void set_body_friction(uint32_t id, float friction);
  void set_body_mass(uint32_t id, float mass);
  void set_body_inertia(uint32_t id, float inertia);
  void set_body_gravity_scale(uint32_t id, float scale);
  void set_body_restitution(uint32_t id, float restitution);
  void set_body_linear_damping(uint32_t id, float damping);
  void set_body_angular_damping(uint32_t id, float damping);
  void set_body_ccd(uint32_t id, bool enabled);
  void set_body_linear_velocity(uint32_t id, Vec2 velocity);
  void set_body_angular_velocity(uint32_t id, float velocity);
  void apply_impulse(uint32_t id, Vec2 impulse, Vec2 offset);
  void apply_torque_impulse(uint32_t id, float torque);
  void wake_body(uint32_t id);

  Vec2 body_position(uint32_t id) const;
  float body_rotation(uint32_t id) const;
  Vec2 body_linear_velocity(uint32_t id) const;
  float body_angular_velocity(uint32_t id) const;
  float body_inertia(uint32_t id);
  bool body_sleeping(uint32_t id) const;
  void* body_node(uint32_t id) const;
  // The current frame's contacts, or the previous frame's while the current list is empty.
  const std::vector<Contact2D>& body_contacts(uint32_t id) const;
  // The bodies inside an area (empty for any other kind).
  const std::vector<uint32_t>& area_overlaps(uint32_t id) const;
  const Body2D* body(uint32_t id) const;
  size_t body_count() const { return bodies_.size(); }

  MoveCollision2D move_and_collide(uint32_t id, Vec2 motion);
  RayHit2D cast_ray(Vec2 from, Vec2 to, uint32_t layer, uint32_t mask, uint32_t exclude);

  void set_solver_iterations(int32_t n) { solver_iterations_ = n <= 0 ? 1 : n; }
  int32_t solver_iterations() const { return solver_iterations_; }
  void set_contact_listener(ContactListener listener) { contact_listener_ = std::move(listener); }

  // Once per frame before its ticks: the current contacts become the previous ones.
  void begin_frame();
  // One fixed step: integrate, rebuild the grid, solve contacts, refresh areas.
  void step(float dt, Vec2 gravity);

 private:
  struct Bounds {
    Vec2 min{};
    Vec2 size{};
  };
  struct Pair {
    uint32_t first;   // indices into bodies_
    uint32_t second;
    uint64_t key;     // (smaller id, larger id)
  };

  Body2D* find(uint32_t id);
  const Body2D* find(uint32_t id) const;
  uint32_t index_of(uint32_t id) const;  // bodies_.size() when missing
  float effective_inertia(Body2D& b);
  Bounds bounds_of(const Body2D& b) const;
  void rebuild_grid();
  // Indices of bodies whose cells meet the box (plus the oversized ones), each once.
  void query(Vec2 min, Vec2 max, std::vector<uint32_t>& out);
  void integrate(Body2D& b, float dt, Vec2 gravity);
  bool sweep_body(const Body2D& a, Vec2 motion, const Body2D& b, ShapeCastHit2D& hit) const;
  ContactManifold2D collide(const Body2D& a, const Body2D& b) const;
  void build_pairs();
  void solve_contacts();
  void refresh_areas();

  int32_t solver_iterations_ = 4;
  float cell_size_ = 64.0f;
  float sleep_linear_velocity_ = 1.0f;
  float sleep_angular_velocity_ = 0.05f;
  float time_to_sleep_ = 0.5f;
  // Cells keep their lists (and capacity) between rebuilds; a cleared list
  // stands for an empty cell.
  std::unordered_map<uint64_t, std::vector<uint32_t>> grid_;
  std::vector<uint64_t> used_cells_;
  // Bodies too large for the grid: every query and the pair pass visit them.
  std::vector<uint32_t> oversized_;
  std::vector<uint8_t> in_grid_;  // per body index: takes part (in a cell or oversized)
  bool grid_dirty_ = true;
  uint32_t next_body_id_ = 1;
  std::vector<Body2D> bodies_;  // ascending by id, so every visit repeats exactly
  std::vector<Pair> pairs_;
  std::vector<uint64_t> pair_keys_;
  std::vector<uint32_t> query_marks_;
  uint32_t query_stamp_ = 0;
  std::vector<uint32_t> scratch_;
  const std::vector<uint32_t> empty_ids_{};
  const std::vector<Contact2D> empty_contacts_{};
  ContactListener contact_listener_;
};

}  // namespace game

#pragma once
// RaycastHitbox3D: melee hit detection. While an attack is active, every
// fixed tick casts one ray per point from where the point was at the last
// tick to where it is now, so a fast swing cannot pass through a target
// between two ticks. Each collider is reported once per activation.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3d.h"
#include "scene/nodes3d/node3d.h"

namespace game {

class SceneTree;

// One hit found during a pass; delivered after every hitbox has swept.
struct HitboxHit {
  uint64_t hitbox_id = 0;
  uint64_t collider_id = 0;
  Vec3d position;
  Vec3d normal;
  int32_t point_index = 0;  // from 0
  uint32_t activation = 0;
};

class RaycastHitbox3D : public Node3D {
 public:
  static constexpr size_t kMaxPoints = 64;

  explicit RaycastHitbox3D(std::string name = {}) : Node3D(std::move(name)) {}
  ~RaycastHitbox3D() override;

  void ready() override;
  void render_3d(Renderer& renderer) override;
  void enter_tree_3d() override;
  void exit_tree_3d() override;

  void hit_start();
  void hit_stop() { active_ = false; }
  void add_exception(uint64_t node_id);
  void remove_exception(uint64_t node_id);
  void clear_exceptions() { exception_ids_.clear(); }
  void set_points(std::vector<Vec3d> points);
  void update_world_points();
  // Casts this tick's rays and appends the new hits.
  void sweep(std::vector<HitboxHit>& hits);

  uint32_t collision_mask = 1;
  bool collide_with_bodies = true;
  bool collide_with_areas = false;
  std::vector<std::string> exclude_paths;

  const std::vector<Vec3d>& points() const { return points_; }
  const std::vector<Vec3d>& previous_world_points() const { return previous_world_points_; }
  const std::vector<uint64_t>& exception_ids() const { return exception_ids_; }
  const std::vector<uint64_t>& hit_ids() const { return hit_ids_; }
  const std::vector<Vec3d>& debug_segments() const { return debug_segments_; }
  bool is_active() const { return active_; }
  uint32_t activation() const { return activation_; }

 private:
  std::vector<Vec3d> points_;
  std::vector<Vec3d> previous_world_points_;
  std::vector<uint64_t> exception_ids_;
  std::vector<uint64_t> hit_ids_;
  bool active_ = false;
  uint32_t activation_ = 0;
  std::vector<Vec3d> debug_segments_;
  SceneTree* registered_ = nullptr;
};

// The per-tick pass: every hitbox sweeps (in node id order), then the hits
// still valid at that moment are handed to the reporter. Nothing in editor mode.
void update_raycast_hitboxes(SceneTree& tree);

// Process-wide; the script layer installs the one that emits "hit". Without
// one, hits are collected and dropped.
using HitboxHitReporter = void (*)(SceneTree& tree, const HitboxHit& hit);
void set_hitbox_hit_reporter(HitboxHitReporter reporter);

// True exactly for "hit".
bool is_hitbox_signal(const char* name);

}  // namespace game

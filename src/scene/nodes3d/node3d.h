#pragma once
// The 3D transform base. The local transform has two equivalent forms, a
// basis and (rotation, scale); stale flags say which one is authoritative,
// and reading either form refreshes it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/gizmo_lines.h"
#include "core/math/transform3d.h"
#include "scene/node.h"

namespace game {

struct FrameLightSet3D;
struct LightRecord3D;

class GeometryInstance3D;
// What a bounds query may know of the view: the camera's world transform.
struct WorldAabbContext {
  Transform3D camera{};
};

class Node3D : public Node {
 public:
  static constexpr double kDegToRad = 0.01745329238474369;
  static constexpr double kRadToDeg = 57.2957763671875;
  // Stale flags.
  static constexpr uint8_t kEulerStale = 1;
  static constexpr uint8_t kBasisStale = 2;

  // Answers of a node's own ray test (intersect_ray): not handled (the
  // editor tries the node's bounds instead), handled without a hit, or a hit.
  static constexpr int kRayNotHandled = 0;
  static constexpr int kRayMissed = 1;
  static constexpr int kRayHit = 2;

  explicit Node3D(std::string name = {});

  void enter_tree() override;
  void exit_tree() override;
  void parent_changed() override { mark_global_transform_dirty(); }

  virtual void render_3d(Renderer& /*renderer*/) {}
  // Whether render_3d runs in a frame without a camera too: the probes'
  // records keep a bake waiting for one.
  virtual bool renders_without_camera() const { return false; }
  // A light node adds its record to the frame's lights: a directional light
  // fills the directional slot of `set` while it is empty and otherwise
  // counts as an extra one; omni and spot lights append to `positional`.
  virtual void add_light_record(FrameLightSet3D& /*set*/, std::vector<LightRecord3D>& /*positional*/) {}
  virtual const GeometryInstance3D* as_geometry_instance() const { return nullptr; }
  virtual GeometryInstance3D* as_geometry_instance() { return nullptr; }
  virtual bool get_world_aabb(const WorldAabbContext* /*context*/, AABB& /*out*/) { return false; }
  virtual int intersect_ray(const Vec3d& /*from*/, const Vec3d& /*direction*/, double& /*distance*/) {
    return kRayNotHandled;
  }
  // The editor overlay's own gizmo of the node: lines appended in the view
  // plane of `right` and `up` (unit vectors), drawn in `color` (preset to
  // white) when it returns true.
  virtual bool draw_gizmo(const Vec3d& /*right*/, const Vec3d& /*up*/, std::vector<DebugLine3D>& /*lines*/,
                          Color& /*color*/) {
    return false;
  }
  virtual void enter_tree_3d() {}
  virtual void exit_tree_3d() {}

  Transform3D get_transform();
  Vec3d get_position() const { return origin_; }
  Vec3d get_rotation();
  Vec3d get_scale();
  Vec3d get_rotation_degrees();
  Transform3D get_global_transform();
  void mark_global_transform_dirty();

  void set_transform(const Transform3D& local);
  void set_position(const Vec3d& v);
  void set_rotation(const Vec3d& v);
  void set_rotation_degrees(const Vec3d& v);
  void set_scale(const Vec3d& v);
  void set_global_transform(const Transform3D& g);
  void rotate(const Vec3d& axis, double angle);
  void rotate_object_local(const Vec3d& axis, double angle);
  // Turns -Z toward `target`, keeping the scale; false when the target is
  // the node's own position or `up` is zero.
  bool look_at(const Vec3d& target, const Vec3d& up);

  Vec3d get_forward();
  Vec3d get_right();
  Vec3d get_up();
  Vec3d to_global(const Vec3d& p);
  Vec3d to_local(const Vec3d& p);
  Vec3d vector_to_global(const Vec3d& v);
  Vec3d vector_to_local(const Vec3d& v);

  void reset_physics_interpolation();
  // Puts the full local state back without interpolation notes.
  void restore_transform_state(const Basis& basis, const Vec3d& origin, const Vec3d& rotation, const Vec3d& scale,
                               uint8_t stale);

  // Raw local state, for saving and restoring around drawing.
  const Basis& raw_basis() const { return basis_; }
  const Vec3d& raw_rotation() const { return rotation_; }
  const Vec3d& raw_scale() const { return scale_; }
  uint8_t stale_flags() const { return stale_; }

  bool visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }
  const std::string& visibility_parent_path() const { return visibility_parent_path_; }
  void set_visibility_parent_path(std::string path) { visibility_parent_path_ = std::move(path); }
  uint64_t visibility_parent_id() const { return visibility_parent_id_; }
  void set_visibility_parent_id(uint64_t id) { visibility_parent_id_ = id; }
  Node3D* visibility_scope() const { return visibility_scope_; }
  bool interpolated() const { return interpolated_; }
  void set_interpolated(bool on) { interpolated_ = on; }

 private:
  // Brackets a local-transform change with the physics-interpolation notes.
  class MoveNote;
  void set_transform_unnoted(const Transform3D& local);

  std::string visibility_parent_path_;
  uint64_t visibility_parent_id_ = 0;
  Basis basis_{};
  Vec3d origin_{};
  Vec3d rotation_{};
  Vec3d scale_{1.0, 1.0, 1.0};
  uint8_t stale_ = 0;
  Transform3D global_{};
  bool global_dirty_ = true;
  bool visible_ = true;
  Node3D* visibility_scope_ = nullptr;
  bool counted_ = false;
  bool interpolated_ = false;
};

}  // namespace game

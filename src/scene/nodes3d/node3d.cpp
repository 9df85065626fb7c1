/*
 * Keeps a node's local transform in two forms and derives its global transform lazily from the
 * chain of Node3D parents. Changing the basis, rotation or scale marks the other form stale and
 * dirties the cached globals below; getters rebuild what they need. The public setters and
 * rotations hold a MoveNote across the change so the tree can note it for interpolation, while
 * restore_transform_state bypasses that. Entering and leaving the tree also keep the node count
 * balanced and set or clear the visibility scope.
 */
#include "scene/nodes3d/node3d.h"

#include <optional>

#include "scene/scene_tree.h"

namespace game {

// Taken before a local-transform change and checked after it, so that moves
// inside physics ticks are blended and moves outside them snap.
class Node3D::MoveNote {
 public:
  explicit MoveNote(Node3D& node) : node_(node), tree_(node.tree()) {
    if (tree_) before_ = tree_->interp_note_moved(node_);
  }
  ~MoveNote() {
    if (tree_ && before_) tree_->interp_snap(node_, *before_);
  }
  MoveNote(const MoveNote&) = delete;
  MoveNote& operator=(const MoveNote&) = delete;

 private:
  Node3D& node_;
  SceneTree* tree_;
  std::optional<Transform3D> before_;
};

Node3D::Node3D(std::string name) : Node(std::move(name)) {}

void Node3D::enter_tree() {
  if (tree() && !counted_) {
    tree()->add_node3d_count(1);
    counted_ = true;
  }
  if (!visibility_parent_path_.empty()) {
    visibility_scope_ = this;
  } else if (auto* p = dynamic_cast<Node3D*>(parent())) {
    // Inherits the parent's scope, so the parent must have entered first; a path set later takes
    // effect on the next entry.
    visibility_scope_ = p->visibility_scope_;
  } else {
    visibility_scope_ = nullptr;
  }
  enter_tree_3d();
}

void Node3D::exit_tree() {
  exit_tree_3d();
  visibility_scope_ = nullptr;
  visibility_parent_id_ = 0;
  if (SceneTree* t = tree()) {
    t->drop_from_areas(node_id());
    if (interpolated_) t->interp_forget(*this);
  }
  interpolated_ = false;
  if (counted_) {
    if (tree()) tree()->add_node3d_count(-1);
    counted_ = false;
  }
}

Transform3D Node3D::get_transform() {
  if (stale_ & kBasisStale) {
    basis_ = Basis::from_euler_yxz_scaled(rotation_, scale_);
    stale_ &= static_cast<uint8_t>(~kBasisStale);
  }
  return Transform3D{basis_, origin_};
}

Vec3d Node3D::get_rotation() {
  if (stale_ & kEulerStale) {
    // Scale and rotation are decomposed together because one flag covers both.
    scale_ = basis_.get_scale();
    rotation_ = basis_.get_euler_yxz();
    stale_ &= static_cast<uint8_t>(~kEulerStale);
  }
  return rotation_;
}

Vec3d Node3D::get_scale() {
  get_rotation();
  return scale_;
}

Vec3d Node3D::get_rotation_degrees() { return get_rotation() * kRadToDeg; }

Transform3D Node3D::get_global_transform() {
  if (!global_dirty_) return global_;
  const Transform3D local = get_transform();
  if (auto* p = dynamic_cast<Node3D*>(parent())) {
    global_ = p->get_global_transform() * local;
  } else {
    global_ = local;
  }
  global_dirty_ = false;
  return global_;
}

void Node3D::mark_global_transform_dirty() {
  // A dirty node has only dirty Node3D children, since computing a child's global cleans its
  // parent first, so the walk can stop here.
  if (global_dirty_) return;
  global_dirty_ = true;
  for (const auto& c : children()) {
    if (auto* n = dynamic_cast<Node3D*>(c.get())) n->mark_global_transform_dirty();
  }
}

void Node3D::set_transform_unnoted(const Transform3D& local) {
  basis_ = local.basis;
  origin_ = local.origin;
  stale_ = kEulerStale;
  mark_global_transform_dirty();
}

void Node3D::set_transform(const Transform3D& local) {
  MoveNote note(*this);
  set_transform_unnoted(local);
}

void Node3D::set_position(const Vec3d& v) {
  MoveNote note(*this);
  origin_ = v;
  mark_global_transform_dirty();
}

void Node3D::set_rotation(const Vec3d& v) {
  MoveNote note(*this);
  // The basis is about to go stale, so its scale must be saved first: after set_transform with a
  // basis of scale 2, skipping this would rebuild from the older scale_, such as the initial 1.
  if (stale_ & kEulerStale) scale_ = basis_.get_scale();
  rotation_ = v;
  stale_ = kBasisStale;
  mark_global_transform_dirty();
}

void Node3D::set_rotation_degrees(const Vec3d& v) { set_rotation(v * kDegToRad); }

void Node3D::set_scale(const Vec3d& v) {
  MoveNote note(*this);
  if (stale_ & kEulerStale) rotation_ = basis_.get_euler_yxz();
  scale_ = v;
  stale_ = kBasisStale;
  mark_global_transform_dirty();
}

void Node3D::set_global_transform(const Transform3D& g) {
  if (auto* p = dynamic_cast<Node3D*>(parent())) {
    // Global is parent times local, so the parent's inverse recovers the local: under an unrotated
    // parent at x = 10 with scale 2, a global x of 14 becomes local 2.
    set_transform(p->get_global_transform().affine_inverse() * g);
  } else {
    set_transform(g);
  }
}

void Node3D::rotate(const Vec3d& axis, double angle) {
  MoveNote note(*this);
  const Basis b = get_transform().basis;
  // Multiplying on the left turns about an axis in the parent's space; rotate_object_local
  // multiplies on the right to use the node's own axes.
  basis_ = Basis::from_axis_angle(axis, angle) * b;
  stale_ = kEulerStale;
  mark_global_transform_dirty();
}

void Node3D::rotate_object_local(const Vec3d& axis, double angle) {
  MoveNote note(*this);
  const Basis b = get_transform().basis;
  basis_ = b * Basis::from_axis_angle(axis, angle);
  stale_ = kEulerStale;
  mark_global_transform_dirty();
}

bool Node3D::look_at(const Vec3d& target, const Vec3d& up) {
  const Transform3D g = get_global_transform();
  if ((target - g.origin).is_zero_approx(1e-5) || up.is_zero_approx(1e-5)) return false;
  const Vec3d kept_scale = get_scale();  // decomposes when the Euler form is stale
  const Transform3D world{Basis::looking_at(target - g.origin, up), g.origin};
  if (auto* p = dynamic_cast<Node3D*>(parent())) {
    set_transform(p->get_global_transform().affine_inverse() * world);
  } else {
    MoveNote note(*this);
    set_transform_unnoted(world);
  }
  MoveNote note(*this);
  // The parent's inverse may have brought scale into the new basis, so only its rotation is kept
  // and the earlier local scale is put back.
  if (stale_ & kEulerStale) rotation_ = basis_.get_euler_yxz();
  scale_ = kept_scale;
  stale_ = kBasisStale;
  mark_global_transform_dirty();
  return true;
}

Vec3d Node3D::get_forward() { return (-get_global_transform().basis.z_axis).normalized(); }
Vec3d Node3D::get_right() { return get_global_transform().basis.x_axis.normalized(); }
Vec3d Node3D::get_up() { return get_global_transform().basis.y_axis.normalized(); }
Vec3d Node3D::to_global(const Vec3d& p) { return get_global_transform() * p; }
Vec3d Node3D::to_local(const Vec3d& p) { return get_global_transform().affine_inverse() * p; }
// Vectors skip the origin: for an unrotated, unscaled node at x = 5, (1, 0, 0) stays as it is
// here, while to_global gives (6, 0, 0).
Vec3d Node3D::vector_to_global(const Vec3d& v) { return get_global_transform().basis * v; }
Vec3d Node3D::vector_to_local(const Vec3d& v) { return get_global_transform().affine_inverse().basis * v; }

void Node3D::reset_physics_interpolation() {
  if (tree()) tree()->reset_interpolation_for(*this);
}

// The values must be saved at the same moment, because stale decides which form is believed.
void Node3D::restore_transform_state(const Basis& basis, const Vec3d& origin, const Vec3d& rotation,
                                     const Vec3d& scale, uint8_t stale) {
  basis_ = basis;
  origin_ = origin;
  rotation_ = rotation;
  scale_ = scale;
  stale_ = stale;
  mark_global_transform_dirty();
}

}  // namespace game

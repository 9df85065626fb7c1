/*
 * Caches global transforms: a write marks the node and the Node2D chain below it dirty, and the
 * next read recomputes through the parents.
 */
#include "scene/nodes2d/node2d.h"

#include "core/sorting_layers.h"

namespace game {

Node2D::Node2D(std::string name) : Node(std::move(name)) {}

Transform2D Node2D::get_global_transform() {
  if (!global_dirty_) return global_;
  const Transform2D local = Transform2D::from_rotation_scale(position_, rotation_, scale_);
  if (auto* p = dynamic_cast<Node2D*>(parent())) {
    // The parent's call cleans it too, which leaves no dirty Node2D parent above a clean node; the
    // early return in mark_global_transform_dirty relies on this.
    global_ = p->get_global_transform() * local;
  } else {
    global_ = local;
  }
  global_dirty_ = false;
  return global_;
}

void Node2D::mark_global_transform_dirty() {
  if (global_dirty_) return;  // the subtree below is dirty already
  global_dirty_ = true;
  for (const auto& c : children()) {
    if (auto* n = dynamic_cast<Node2D*>(c.get())) n->mark_global_transform_dirty();
  }
}

int32_t Node2D::effective_sorting_layer() const {
  for (const Node* n = this; n; n = n->parent()) {
    // Other node types are skipped, not treated as the chain's end.
    if (auto* n2 = dynamic_cast<const Node2D*>(n); n2 && n2->sorting_layer_ >= 0) return n2->sorting_layer_;
  }
  return sorting_layers().default_index;
}

}  // namespace game

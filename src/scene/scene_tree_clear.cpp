/*
 * Detaches and destroys the root's first child until none remain, rereading the count each pass.
 */
#include "scene/scene_tree.h"

namespace game {

void SceneTree::clear_scene_nodes() {
  shutting_down_ = true;
  while (root_ && root_->child_count() > 0) {
    std::unique_ptr<Node> child = root_->remove_child(root_->child(0));
    child.reset();
  }
  shutting_down_ = false;
}

}  // namespace game

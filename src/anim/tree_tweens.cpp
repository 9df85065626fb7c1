#include "anim/tree_tweens.h"

#include <memory>

#include "anim/tween_manager.h"
#include "scene/scene_tree.h"

namespace game {

TweenManager& attach_tween_manager(SceneTree& tree) {
  if (TweenManager* existing = tween_manager_of(tree)) return *existing;
  auto owned = std::make_unique<TweenManager>(&tree);
  TweenManager* manager = owned.get();
  tree.set_tween_extension(std::move(owned));
  SceneTreeServices& services = tree.services();
  services.step_tweens = [manager](float scaled, float unscaled) { manager->step(scaled, unscaled); };
  services.kill_tweens_of_node = [manager](uint64_t id) { manager->kill_tweens_of_node(id); };
  services.kill_environment_tweens = [manager] { manager->kill_environment_tweens(); };
  services.tweens_apply_for_render = [manager] { manager->apply_for_render(); };
  services.tweens_restore_after_render = [manager] { manager->restore_after_render(); };
  return *manager;
}

TweenManager* tween_manager_of(SceneTree& tree) { return dynamic_cast<TweenManager*>(tree.tween_extension()); }

void attach_tween_managers_to_new_trees() {
  SceneTree::set_tree_created_hook([](SceneTree& tree) { attach_tween_manager(tree); });
}

}  // namespace game

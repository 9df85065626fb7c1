#pragma once
// Gives a scene tree its tween manager: owned by the tree, destroyed with it,
// and driven through the tree's service slots (step, node frees, render-time
// overrides).
namespace game {

class SceneTree;
class TweenManager;

// The tree's manager, made and wired on first use.
TweenManager& attach_tween_manager(SceneTree& tree);
// The tree's manager, or null when none was attached.
TweenManager* tween_manager_of(SceneTree& tree);
// Every tree constructed from now on gets its manager at once.
void attach_tween_managers_to_new_trees();

}  // namespace game

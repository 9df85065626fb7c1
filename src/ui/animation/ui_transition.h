#pragma once
// CSS transitions as the UI tick sees them: one record per running
// transition of a node's property (the value change itself runs as a
// tween), advanced every frame to send "transitionstart" and "transitionend".
#include <cstdint>
#include <vector>

namespace game {

class SceneTree;

struct UITransitionState {
  uint64_t node_id = 0;
  uint8_t property = 0;  // transition property id (20 is the transform)
  float elapsed = 0;
  float delay = 0;     // never negative
  float duration = 0;  // positive
  uint8_t started = 0;  // "transitionstart" queued
  uint8_t done = 0;     // ended or replaced; removed at the next advance
};

using UITransitionList = std::vector<UITransitionState>;

// The tree's list, created empty on first request; dropped when the tree is
// torn down.
UITransitionList& ui_transition_states(SceneTree& tree);
// Drops the tree's list now (a tree's UI state is forgotten at teardown).
void forget_ui_transition_states(const SceneTree& tree);

// Records a transition; a running one of the same node and property is
// replaced silently, and when it had started the new one counts as started.
void start_ui_transition(UITransitionList& list, uint64_t node_id, uint8_t property, float delay, float duration);

// Advances every entry by `dt` seconds, removes the done ones, then
// dispatches "transitionstart" (elapsed 0) and "transitionend" (elapsed =
// the duration) with the property's name.
void fire_transition_events(UITransitionList& list, SceneTree& tree, float dt);

}  // namespace game

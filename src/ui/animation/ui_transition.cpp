/*
 * Keeps one list of running transitions per scene tree and turns frame time into start and end
 * events. New entries are appended by start_ui_transition, while fire_transition_events advances
 * them, drops the finished ones and only then calls handlers. The lists live in one map keyed by
 * tree address, which is why a list has to go when its tree does.
 */
#include "ui/animation/ui_transition.h"

#include <algorithm>
#include <unordered_map>

#include "scene/scene_tree.h"
#include "ui/css/properties/css_motion.h"
#include "ui/animation/ui_animation_events.h"
#include "ui/ui_node.h"

namespace game {
namespace {

using TransitionRegistry = std::unordered_map<const SceneTree*, UITransitionList>;

TransitionRegistry& registry() {
  static TransitionRegistry* map = [] {
    // Registered once, on the first use of the map; without it a later tree at the same address
    // would inherit old entries.
    SceneTree::add_teardown_listener([](SceneTree& tree) { registry().erase(&tree); });
    return new TransitionRegistry();
  }();
  return *map;
}

struct QueuedTransitionEvent {
  uint64_t node_id;
  const char* event;
  uint8_t property;
  float elapsed;
};

}  // namespace

UITransitionList& ui_transition_states(SceneTree& tree) { return registry()[&tree]; }

void forget_ui_transition_states(const SceneTree& tree) { registry().erase(&tree); }

void start_ui_transition(UITransitionList& list, uint64_t node_id, uint8_t property, float delay, float duration) {
  if (!(duration > 0)) return;
  bool started = false;
  for (UITransitionState& t : list) {
    if (t.done || t.node_id != node_id || t.property != property) continue;
    t.done = 1;
    if (t.started) started = true;
  }
  UITransitionState entry;
  entry.node_id = node_id;
  entry.property = property;
  entry.delay = std::max(delay, 0.0f);
  entry.duration = duration;
  entry.started = started ? 1 : 0;
  list.push_back(entry);
}

void fire_transition_events(UITransitionList& list, SceneTree& tree, float dt) {
  if (!(dt > 0)) return;
  std::vector<QueuedTransitionEvent> queue;
  for (UITransitionState& t : list) {
    if (t.done) continue;
    t.elapsed += dt;
    // Both tests can pass in one step: delay 0.1, duration 0.2 and a dt of 0.5 queue the start and
    // then the end.
    if (!t.started && t.elapsed >= t.delay) {
      t.started = 1;
      queue.push_back({t.node_id, "transitionstart", t.property, 0.0f});
    }
    if (t.elapsed >= t.delay + t.duration) {
      t.done = 1;
      queue.push_back({t.node_id, "transitionend", t.property, t.duration});
    }
  }
  std::erase_if(list, [](const UITransitionState& t) { return t.done != 0; });
  // Handlers run outside the loop over the list because one that starts a transition may grow the
  // vector. Each node is looked up by id here, as an earlier handler may have removed it.
  for (const QueuedTransitionEvent& e : queue) {
    auto* node = dynamic_cast<UINode*>(tree.find_node(e.node_id));
    if (!node) continue;
    UIRoot* root = find_ui_root(node);
    if (!root) continue;
    dispatch_ui_transition_handler(*root, *node, e.event, transition_property_name(e.property), e.elapsed);
  }
}

}  // namespace game

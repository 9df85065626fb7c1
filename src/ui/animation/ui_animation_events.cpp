/*
 * Keeps one program-wide handler for animation events and one for transition events, both empty
 * until set, and forwards each dispatch to the matching one. An empty handler makes the dispatch a
 * no-op.
 */
#include "ui/animation/ui_animation_events.h"

#include <utility>

namespace game {
namespace {

UIAnimationEventHandler& animation_handler() {
  static UIAnimationEventHandler handler;
  return handler;
}

UITransitionEventHandler& transition_handler() {
  static UITransitionEventHandler handler;
  return handler;
}

}  // namespace

void set_ui_animation_event_handler(UIAnimationEventHandler handler) { animation_handler() = std::move(handler); }
void set_ui_transition_event_handler(UITransitionEventHandler handler) { transition_handler() = std::move(handler); }

void dispatch_ui_animation_handler(UIRoot& root, UINode& node, std::string_view event, std::string_view name,
                                   int32_t iteration) {
  // A copy: the handler may replace itself while it runs.
  if (UIAnimationEventHandler h = animation_handler()) h(root, node, event, name, iteration);
}

void dispatch_ui_transition_handler(UIRoot& root, UINode& node, std::string_view event, std::string_view property,
                                    float elapsed) {
  // Copied here too: assigning to the stored std::function during its own call would destroy the
  // callable that is still running.
  if (UITransitionEventHandler h = transition_handler()) h(root, node, event, property, elapsed);
}

}  // namespace game

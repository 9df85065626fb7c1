#pragma once
// Where animation and transition events leave for the document's handlers.
// The UI runtime installs the handlers; until it does (and in tests that
// record instead) the dispatch does nothing.
#include <cstdint>
#include <functional>
#include <string_view>

namespace game {

class UIRoot;
class UINode;

// (root, node, event name, animation name, iteration index)
using UIAnimationEventHandler =
    std::function<void(UIRoot&, UINode&, std::string_view, std::string_view, int32_t)>;
// (root, node, event name, property name, elapsed seconds)
using UITransitionEventHandler = std::function<void(UIRoot&, UINode&, std::string_view, std::string_view, float)>;

// Replaces the installed handler; an empty one uninstalls it.
void set_ui_animation_event_handler(UIAnimationEventHandler handler);
void set_ui_transition_event_handler(UITransitionEventHandler handler);

// "animationstart", "animationiteration" or "animationend" for `node`, whose
// nearest UI root is `root`.
void dispatch_ui_animation_handler(UIRoot& root, UINode& node, std::string_view event, std::string_view name,
                                   int32_t iteration);
// "transitionstart" or "transitionend".
void dispatch_ui_transition_handler(UIRoot& root, UINode& node, std::string_view event, std::string_view property,
                                    float elapsed);

}  // namespace game

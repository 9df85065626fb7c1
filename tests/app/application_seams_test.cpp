// The seams of the application's tick that already run real code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application_seams.h"
#include "scene/scene_tree.h"
#include "ui/css/css_stylesheet.h"
#include "ui/ui_animation.h"
#include "ui/ui_animation_events.h"
#include "ui/ui_node.h"
#include "ui/ui_transition.h"

namespace game {
namespace {

// Gives one UI element both a running transition and a keyframe animation, then drives the tree
// with two half-second ticks. The handlers put both kinds of event into one list, so the list
// shows which system ran first.
TEST(ApplicationSeams, TheUiTickPrimesThenAdvancesTransitionsThenAnimations) {
  SceneTree tree;
  auto root = std::make_unique<UIRoot>();
  root->stylesheets.push_back(parse_stylesheet("@keyframes fade { from { opacity: 0 } to { opacity: 1 } }", "ui/a.css"));
  auto child = std::make_unique<UINode>();
  // the cascade of the attach recomputes the style: the animation comes
  // from the element's own style attribute
  child->attributes["style"] = "animation: fade 1s linear";
  UINode* node = static_cast<UINode*>(root->add_child(std::move(child)));
  tree.root()->add_child(std::move(root));
  start_ui_transition(ui_transition_states(tree), node->node_id(), 1, 0, 0.5f);

  std::vector<std::string> events;
  set_ui_animation_event_handler([&](UIRoot&, UINode&, std::string_view e, std::string_view, int32_t) {
    events.emplace_back(e);
  });
  set_ui_transition_event_handler([&](UIRoot&, UINode&, std::string_view e, std::string_view, float) {
    events.emplace_back(e);
  });
  // The element's animation has not started yet, so this one call must both start it and move it
  // on. Half of the 1 s linear fade from 0 to 1 gives opacity 0.5, and the 0.5 s transition starts
  // and ends within the same step.
  seam_tick_ui_animations(tree, 0.5f);
  EXPECT_EQ(events, (std::vector<std::string>{"transitionstart", "transitionend", "animationstart"}));
  EXPECT_FLOAT_EQ(node->style.opacity.value_or(-1), 0.5f);
  seam_tick_ui_animations(tree, 0.5f);
  EXPECT_EQ(events.back(), "animationend");
  // The handlers hold a reference to the local event list, so they are removed before it goes
  // away.
  set_ui_animation_event_handler(nullptr);
  set_ui_transition_event_handler(nullptr);
}

}  // namespace
}  // namespace game

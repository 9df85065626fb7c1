#pragma once
// A scene tree holding one UI document, with the animation and transition
// events recorded as the tick dispatches them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_events.h"
#include "ui/animation/ui_transition.h"
#include "ui_test_tree.h"

namespace game::ui_test {

struct RecordedEvent {
  int frame = 0;
  std::string event;
  std::string id;    // the node's id attribute
  std::string name;  // animation or property name
  float value = 0;   // iteration index, or elapsed seconds
  bool operator==(const RecordedEvent&) const = default;
};

inline void PrintTo(const RecordedEvent& e, std::ostream* os) {
  *os << "{" << e.frame << " " << e.event << " " << e.id << " " << e.name << " " << e.value << "}";
}

class UiAnimationEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_animation_event_handler([this](UIRoot&, UINode& n, std::string_view ev, std::string_view name, int32_t i) {
      events.push_back({frame, std::string(ev), id_of(n), std::string(name), static_cast<float>(i)});
    });
    set_ui_transition_event_handler([this](UIRoot&, UINode& n, std::string_view ev, std::string_view p, float t) {
      events.push_back({frame, std::string(ev), id_of(n), std::string(p), t});
    });
  }
  void TearDown() override {
    set_ui_animation_event_handler(nullptr);
    set_ui_transition_event_handler(nullptr);
  }

  static std::string id_of(const UINode& n) {
    const std::string* id = n.find_attribute("id");
    return id ? *id : std::string();
  }

  // A document with `sheets` and one child per shape, cascaded and put into
  // the tree (not yet primed).
  UIRoot* load(std::initializer_list<const char*> sheets, std::initializer_list<NodeShape> children) {
    auto r = make_root(sheets, {"body", "body"});
    for (const NodeShape& s : children) add(*r, s);
    cascade(*r);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(r)));
    return root;
  }

  UINode* node(const std::string& id) {
    UINode* found = nullptr;
    std::vector<Node*> stack{tree.root()};
    while (!stack.empty() && !found) {
      Node* n = stack.back();
      stack.pop_back();
      if (auto* ui = dynamic_cast<UINode*>(n); ui && id_of(*ui) == id) found = ui;
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    return found;
  }

  UIAnimationList& animations() { return ui_animation_states(tree); }
  UITransitionList& transitions() { return ui_transition_states(tree); }

  // One UI tick: prime, transitions, animations.
  void tick(float dt) {
    ++frame;
    prime_ui_roots(tree);
    fire_transition_events(transitions(), tree, dt);
    fire_animation_events(animations(), tree, dt);
  }

  std::vector<RecordedEvent> take() { return std::exchange(events, {}); }

  SceneTree tree;
  UIRoot* root = nullptr;
  int frame = 0;
  std::vector<RecordedEvent> events;
};

inline float opacity(const UINode* n) { return n->style.opacity.value_or(-1.0f); }

}  // namespace game::ui_test

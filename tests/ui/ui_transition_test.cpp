// CSS transition records: start and end events, restarts, removal.
#include <gtest/gtest.h>

#include "ui_animation_test_env.h"

namespace game {
namespace {

using namespace ui_test;
using Events = std::vector<RecordedEvent>;

class UiTransition : public UiAnimationEnv {
 protected:
  void SetUp() override {
    UiAnimationEnv::SetUp();
    load({}, {{"div", "a"}, {"div", "b"}});
    a = node("a")->node_id();
    b = node("b")->node_id();
  }
  uint64_t a = 0, b = 0;
};

TEST_F(UiTransition, ARestartBeforeTheDelaySendsOneStart) {
  start_ui_transition(transitions(), a, 1, 0.5f, 1.0f);
  tick(0.25f);
  start_ui_transition(transitions(), a, 1, 0.5f, 1.0f);  // replaces the waiting entry
  EXPECT_EQ(transitions().size(), 2u);                   // the old one goes at the next advance
  tick(0.25f);
  EXPECT_EQ(transitions().size(), 1u);
  tick(0.25f);
  tick(1.0f);
  EXPECT_EQ(take(), (Events{{3, "transitionstart", "a", "opacity", 0}, {4, "transitionend", "a", "opacity", 1}}));
}

TEST_F(UiTransition, ARestartAfterTheStartSendsNoSecondStart) {
  start_ui_transition(transitions(), a, 20, 0, 1.0f);
  tick(0.5f);
  start_ui_transition(transitions(), a, 20, 0, 2.0f);
  start_ui_transition(transitions(), b, 20, 0, 2.0f);  // another node: its own entry
  tick(1.0f);
  tick(1.0f);
  EXPECT_EQ(take(), (Events{{1, "transitionstart", "a", "transform", 0},
                            {2, "transitionstart", "b", "transform", 0},
                            {3, "transitionend", "a", "transform", 2},
                            {3, "transitionend", "b", "transform", 2}}));
  EXPECT_TRUE(transitions().empty());
}

TEST_F(UiTransition, EdgesOfStartAndAdvance) {
  start_ui_transition(transitions(), a, 21, -3.0f, 0.1f);  // a negative delay counts as 0
  EXPECT_EQ(transitions().back().delay, 0.0f);
  start_ui_transition(transitions(), a, 22, 0, 0);  // no duration: nothing
  start_ui_transition(transitions(), a, 22, 0, -1);
  EXPECT_EQ(transitions().size(), 1u);
  tick(0);  // advances nothing
  EXPECT_TRUE(take().empty());
  tick(1.0f);  // start and end in one frame
  EXPECT_EQ(take(), (Events{{2, "transitionstart", "a", "background-color", 0},
                            {2, "transitionend", "a", "background-color", 0.1f}}));
  // Events of a node that is gone are dropped.
  start_ui_transition(transitions(), b, 1, 0, 1.0f);
  start_ui_transition(transitions(), 999, 1, 0, 1.0f);
  auto gone = root->remove_child(node("b"));
  gone.reset();
  tick(2.0f);
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(transitions().empty());
}

}  // namespace
}  // namespace game

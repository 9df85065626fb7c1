// CSS animations on a scene tree: starting, the per-frame advance and its
// events, restyles, script handles, priming, the keyframes lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/css/properties/css_motion.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui_animation_test_env.h"

namespace game {
namespace {

using namespace ui_test;
using Events = std::vector<RecordedEvent>;

// Runs animations over several frames on a scene tree and checks the events sent, the values shown
// and the states kept. A test loads sheets and elements, calls tick for each frame, and drains the
// recorded events with take. Animations begin in three ways: from the element's style when its
// root is primed, from a changed list through sync_from_style, or from a direct start call that
// returns a handle. Each leaves a state that ticks advance until it ends, is stopped or its node
// leaves the tree. The shared fade runs from 0.2 to 0.8, so a linear run shows 0.2 + 0.6 * t at
// fraction t.
constexpr const char* kFade = "@keyframes fade { from { opacity: 0.2 } to { opacity: 0.8 } }";

// The first word is the animation's name. It has to match a keyframes rule only when started from
// style; a direct start is handed its keyframes, so names such as ui-animate or x will do there.
CssAnimation item(const char* text) { return *parse_css_animation(text); }

class UiAnimation : public UiAnimationEnv {};

TEST_F(UiAnimation, ACountOfTwoStartsIteratesAndEnds) {
  load({kFade}, {{"div", "a", "", "animation: fade 1s linear 2"}});
  UINode* a = node("a");
  // The first tick both starts the animation and advances it by the full delta, so 0.5 s already
  // shows the midpoint.
  tick(0.5f);
  EXPECT_FLOAT_EQ(opacity(a), 0.5f);
  tick(0.5f);
  EXPECT_FLOAT_EQ(opacity(a), 0.2f);  // the second iteration begins
  tick(0.25f);
  EXPECT_FLOAT_EQ(opacity(a), 0.35f);
  tick(0.75f);
  // An event holds the tick's number counted from 1, the event, the element's id, the animation's
  // name and the iteration index counted from 0. Reaching 2 s sends only the end, with the last
  // index 1, and no further iteration event.
  EXPECT_EQ(take(), (Events{{1, "animationstart", "a", "fade", 0},
                            {2, "animationiteration", "a", "fade", 1},
                            {4, "animationend", "a", "fade", 1}}));
  EXPECT_FALSE(a->style.opacity.has_value());  // fill none: back to the style at start
  EXPECT_TRUE(animations().states().empty());
  tick(1.0f);
  EXPECT_TRUE(take().empty());
}

TEST_F(UiAnimation, OneLongFrameSendsEveryCompletedIteration) {
  load({kFade}, {{"div", "inf", "", "animation: fade 1s linear infinite"},
                 {"div", "three", "", "animation: fade 1s linear 3 forwards"}});
  // 3.5 s pass three boundaries of the endless run, leaving it halfway through index 3. For the
  // run of three, the third boundary is its end. All events of one animation come before those of
  // the next.
  tick(3.5f);
  EXPECT_EQ(take(), (Events{{1, "animationstart", "inf", "fade", 0},
                            {1, "animationiteration", "inf", "fade", 1},
                            {1, "animationiteration", "inf", "fade", 2},
                            {1, "animationiteration", "inf", "fade", 3},
                            {1, "animationstart", "three", "fade", 0},
                            {1, "animationiteration", "three", "fade", 1},
                            {1, "animationiteration", "three", "fade", 2},
                            {1, "animationend", "three", "fade", 2}}));
  EXPECT_FLOAT_EQ(opacity(node("inf")), 0.5f);
  EXPECT_FLOAT_EQ(opacity(node("three")), 0.8f);  // forwards keeps the last sample
  // The finished animation's state is gone although its value stays on the node, so filling
  // forwards needs no live state.
  ASSERT_EQ(animations().states().size(), 1u);
  EXPECT_EQ(animations().states()[0].iteration, 3);
}

TEST_F(UiAnimation, DuringTheDelayTheFirstKeyframeShows) {
  load({kFade}, {{"div", "n", "", "animation: fade 1s linear 2s"},
                 {"div", "r", "", "animation: fade 1s linear 2s reverse"},
                 {"div", "ar", "", "animation: fade 1s linear 2s alternate-reverse"}});
  prime_ui_roots(tree);  // the initial keyframe shows at once, before any frame samples it
  EXPECT_FLOAT_EQ(opacity(node("n")), 0.2f);
  EXPECT_FLOAT_EQ(opacity(node("r")), 0.8f);
  EXPECT_FLOAT_EQ(opacity(node("ar")), 0.8f);
  node("n")->style.opacity = 0.5f;  // sampled again every frame of the delay
  tick(1.0f);
  EXPECT_FLOAT_EQ(opacity(node("n")), 0.2f);
  EXPECT_TRUE(take().empty());
  // The two ticks add up to exactly the 2 s delay, which is enough to start. Priming therefore
  // added no time of its own.
  tick(1.0f);
  EXPECT_EQ(take().size(), 3u);  // the three starts
}

TEST_F(UiAnimation, ARestyleKeepsARunningNameAndItsPlayStatePausesIt) {
  load({kFade}, {{"div", "a", "", "animation: fade 1s linear infinite"}});
  UINode* a = node("a");
  tick(0.25f);
  const UiList<CssAnimation> before = a->style.animations;
  ASSERT_TRUE(before.has_value() && before->size() == 1);
  std::vector<CssAnimation> items = *before;
  // Play state 1 is paused. Nothing else in the item changes, so the sync below must freeze the
  // running state at 0.25 s and not restart it.
  items[0].play_state = 1;
  const UiList<CssAnimation> paused = items;
  animations().sync_from_style(*a, before, before);  // the same list: nothing restarts
  ASSERT_EQ(animations().states().size(), 1u);
  EXPECT_FLOAT_EQ(animations().states()[0].elapsed, 0.25f);
  animations().sync_from_style(*a, before, paused);
  tick(0.5f);
  EXPECT_FLOAT_EQ(animations().states()[0].elapsed, 0.25f);
  a->style.opacity = 0.9f;
  tick(0.5f);
  EXPECT_FLOAT_EQ(opacity(a), 0.9f);  // a paused animation is not sampled by the tick
  animations().sample_for_node(*a);    // but a restyle re-applies it at its frozen time
  EXPECT_FLOAT_EQ(opacity(a), 0.35f);
  animations().sync_from_style(*a, paused, before);
  // Resuming goes on from the frozen time: 0.25 + 0.25 = 0.5, with nothing added for the two ticks
  // spent paused.
  tick(0.25f);
  EXPECT_FLOAT_EQ(animations().states()[0].elapsed, 0.5f);
  EXPECT_FLOAT_EQ(opacity(a), 0.5f);
  // A list without the name stops it, reverted and without an event.
  take();
  // This list is set but has no items, unlike an unset list, which
  // SyncStartsNewNamesAndStopsDroppedOnes covers.
  animations().sync_from_style(*a, before, UiList<CssAnimation>{std::vector<CssAnimation>{}});
  EXPECT_TRUE(animations().states().empty());
  EXPECT_FALSE(a->style.opacity.has_value());
  tick(1.0f);
  EXPECT_TRUE(take().empty());
}

TEST_F(UiAnimation, SyncStartsNewNamesAndStopsDroppedOnes) {
  load({kFade, "@keyframes grow { to { width: 100px } }"}, {{"div", "a"}});
  UINode* a = node("a");
  const UiList<CssAnimation> unset;
  // Four items give two states: the two grow items collapse into one, and the last item, which has
  // no name, starts nothing.
  UiList<CssAnimation> both{{item("fade 1s"), item("grow 2s"), item("grow 4s"), item("1s")}};
  animations().sync_from_style(*a, unset, both);  // an unset previous list starts every name
  ASSERT_EQ(animations().states().size(), 2u);
  EXPECT_EQ(animations().states()[1].spec.duration, 4.0f);  // the last item of a name wins
  animations().sync_from_style(*a, both, unset);             // an unset new list stops every name
  EXPECT_TRUE(animations().states().empty());
  UINode loose;  // not in a tree: nothing
  animations().sync_from_style(loose, unset, both);
  EXPECT_TRUE(animations().states().empty());
}

TEST_F(UiAnimation, ScriptAnimationsRunSideBySideAndCancelRevertsSilently) {
  load({kFade}, {{"div", "a", "", "opacity: 0.6"}});
  UINode* a = node("a");
  const CssKeyframes& fade = root->stylesheets[0].keyframes.at("fade");
  const uint64_t h1 = animations().start(*a, fade, item("ui-animate 1s linear"));
  // Same node and same name, yet the first one stays: direct starts do not replace each other,
  // while start_css further down does.
  const uint64_t h2 = animations().start(*a, fade, item("ui-animate 2s linear"));
  EXPECT_GT(h1, 0u);
  EXPECT_EQ(h2, h1 + 1);
  EXPECT_EQ(animations().states().size(), 2u);
  // A handle of 0 means nothing was started: here for a zero duration, then for keyframes without
  // frames and for a node outside any tree. The pause calls answer false for it.
  EXPECT_EQ(animations().start(*a, fade, item("ui-animate 0s")), 0u);
  EXPECT_EQ(animations().start(*a, CssKeyframes{}, item("ui-animate 1s")), 0u);
  UINode loose;
  EXPECT_EQ(animations().start(loose, fade, item("ui-animate 1s")), 0u);

  EXPECT_TRUE(animations().set_paused(h1, true));
  EXPECT_TRUE(animations().is_paused(h1));
  EXPECT_FALSE(animations().is_paused(h2));
  EXPECT_FALSE(animations().set_paused(0, true));
  EXPECT_FALSE(animations().is_paused(0));
  tick(0.5f);
  take();
  animations().cancel(tree, h2);
  animations().cancel(tree, h1);
  EXPECT_TRUE(animations().states().empty());
  EXPECT_FLOAT_EQ(opacity(a), 0.6f);
  // A cancelled handle no longer refers to anything, so the call reports false and the next tick
  // has no event to send.
  EXPECT_FALSE(animations().set_paused(h1, false));
  tick(0.5f);
  EXPECT_TRUE(take().empty());

  // A style start of the name removes both script animations, without a revert.
  animations().start(*a, fade, item("ui-animate 1s"));
  animations().start(*a, fade, item("ui-animate 1s"));
  // States of the same name are removed even when no keyframes are found for the replacement, so a
  // failed style start still ends the script animations.
  animations().start_css(*a, item("ui-animate 3s"));  // no keyframes of that name: nothing starts
  EXPECT_TRUE(animations().states().empty());
  animations().start(*a, fade, item("fade 1s"));
  animations().start(*a, fade, item("fade 1s"));
  animations().start_css(*a, item("fade 3s"));
  ASSERT_EQ(animations().states().size(), 1u);
  // Handle 0 marks a state that came from style, which the calls taking a handle therefore cannot
  // address.
  EXPECT_EQ(animations().states()[0].handle, 0u);
}

TEST_F(UiAnimation, CancelWithFillForwardsKeepsTheValues) {
  load({kFade}, {{"div", "a"}});
  UINode* a = node("a");
  const uint64_t h = animations().start(*a, root->stylesheets[0].keyframes.at("fade"), item("x 1s linear forwards"));
  tick(0.5f);
  animations().cancel(tree, h);
  // The node had no opacity of its own, so a revert would have left it unset; the sampled 0.2 +
  // 0.6 * 0.5 = 0.5 shows that cancel respects the fill mode.
  EXPECT_FLOAT_EQ(opacity(a), 0.5f);
}

// Only a count above 0 ends: 0 and negative counts repeat without end.
TEST_F(UiAnimation, ACountOfZeroOrLessRepeatsWithoutEnd) {
  load({kFade}, {{"div", "z", "", "animation: fade 1s linear 0"},
                 {"div", "neg", "", "animation: fade 1s linear -3 forwards"}});
  // Both elements send events in the same tick, so the list is split by id, keeping the order,
  // before comparing.
  const auto of = [](const Events& e, const char* id) {
    Events out;
    for (const RecordedEvent& r : e)
      if (r.id == id) out.push_back(r);
    return out;
  };
  tick(0.25f);
  Events e = take();
  EXPECT_EQ(of(e, "z"), (Events{{1, "animationstart", "z", "fade", 0}}));
  EXPECT_EQ(of(e, "neg"), (Events{{1, "animationstart", "neg", "fade", 0}}));
  // With the first 0.25 s this makes 3.25 s. Each tick crosses one boundary, giving three
  // iteration events per element and no end, even for the one that fills forwards.
  for (int i = 0; i < 3; ++i) tick(1.0f);
  e = take();
  EXPECT_EQ(of(e, "z"), (Events{{2, "animationiteration", "z", "fade", 1},
                                {3, "animationiteration", "z", "fade", 2},
                                {4, "animationiteration", "z", "fade", 3}}));
  EXPECT_EQ(of(e, "neg").size(), 3u);
  EXPECT_NEAR(opacity(node("z")), 0.35f, 1e-4f);  // a quarter into its fourth iteration
  EXPECT_EQ(animations().states().size(), 2u);
}

TEST_F(UiAnimation, TinyDurationsCountIterationsAtOnce) {
  // The duration is 1e-9 s, so one tick of 1 s completes about a thousand million iterations.
  // Events per frame are capped: the leading ones count up from 1, and the last one jumps to the
  // true index.
  load({kFade}, {{"div", "inf", "", "animation: fade 0.000001ms linear infinite"},
                 {"div", "five", "", "animation: fade 0.000001ms linear 5"}});
  tick(1.0f);
  const Events e = take();
  std::vector<float> inf_indices;
  for (const RecordedEvent& r : e)
    if (r.id == "inf" && r.event == "animationiteration") inf_indices.push_back(r.value);
  ASSERT_EQ(inf_indices.size(), static_cast<size_t>(kMaxIterationEventsPerFrame));
  for (int i = 0; i < 63; ++i) EXPECT_EQ(inf_indices[static_cast<size_t>(i)], static_cast<float>(i + 1));
  const int32_t true_index = animations().states().at(0).iteration;
  EXPECT_GT(true_index, 900'000'000);  // about 1 s / 1e-9 s
  // The event carries the index as a float, which cannot hold every integer of this size, so the
  // expected index goes through the same conversion.
  EXPECT_EQ(inf_indices.back(), static_cast<float>(true_index));
  // The finite one still ends in this frame.
  Events five;
  for (const RecordedEvent& r : e)
    if (r.id == "five") five.push_back(r);
  EXPECT_EQ(five, (Events{{1, "animationstart", "five", "fade", 0},
                          {1, "animationiteration", "five", "fade", 1},
                          {1, "animationiteration", "five", "fade", 2},
                          {1, "animationiteration", "five", "fade", 3},
                          {1, "animationiteration", "five", "fade", 4},
                          {1, "animationend", "five", "fade", 4}}));
  ASSERT_EQ(animations().states().size(), 1u);
  // The index saturates at the 32-bit limit.
  for (int i = 0; i < 4; ++i) tick(1.0f);
  // Five ticks make about 5e9 iterations, more than 2147483647, so the index must clamp and not
  // wrap to a negative number.
  EXPECT_EQ(animations().states()[0].iteration, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(take().back().value, static_cast<float>(std::numeric_limits<int32_t>::max()));
}

TEST_F(UiAnimation, TimesPastTheFloatRangeStayDefined) {
  // 1e39 exceeds the largest float, about 3.4e38. A huge negative delay puts the endless run at
  // the clamped index and the single run past its end at once. A huge positive delay is never used
  // up, and a huge duration keeps progress at 0, so both of those show 0.2.
  load({kFade}, {{"div", "inf", "", "animation: fade 1s linear infinite -1e39s"},
                 {"div", "once", "", "animation: fade 1s linear -1e39s"},
                 {"div", "never", "", "animation: fade 1s linear 1e39s"},
                 {"div", "long", "", "animation: fade 1e39s linear"}});
  for (int i = 0; i < 3; ++i) tick(0.5f);
  ASSERT_EQ(animations().states().size(), 3u);  // "once" ended in its first frame
  EXPECT_EQ(animations().states()[0].iteration, std::numeric_limits<int32_t>::max());
  EXPECT_FLOAT_EQ(opacity(node("never")), 0.2f);  // waits in its delay
  EXPECT_FLOAT_EQ(opacity(node("long")), 0.2f);
}

TEST_F(UiAnimation, AZeroDeltaAdvancesNothing) {
  load({kFade}, {{"div", "a", "", "animation: fade 1s linear"}});
  tick(0.0f);  // primes, advances nothing
  tick(-1.0f);
  // NaN compares false with everything, so checking only for a delta of 0 or less would let it
  // through, and the elapsed time would then stay NaN.
  tick(std::nanf(""));
  ASSERT_EQ(animations().states().size(), 1u);
  EXPECT_EQ(animations().states()[0].elapsed, 0.0f);
  EXPECT_TRUE(take().empty());
}

TEST_F(UiAnimation, PrimingStartsEachRootOnceAndSkipsNonUiSubtrees) {
  load({kFade}, {{"div", "a", "", "animation: fade 1s linear infinite"}});
  EXPECT_TRUE(animations().states().empty());
  tick(0.5f);
  EXPECT_EQ(root->primed, 1);
  tick(0.25f);
  ASSERT_EQ(animations().states().size(), 1u);
  EXPECT_FLOAT_EQ(animations().states()[0].elapsed, 0.75f);  // not restarted by later frames
  // A UI node under a plain node is not reached by the depth-first start.
  auto r = make_root({kFade}, {"body", "second"});
  Node* plain = r->add_child(std::make_unique<Node>("plain"));
  auto hidden = std::make_unique<UINode>();
  fill(*hidden, {"div", "hidden", "", "animation: fade 1s"});
  plain->add_child(std::move(hidden));
  add(*r, {"div", "shown", "", "animation: fade 1s"});
  cascade(*r);
  tree.root()->add_child(std::move(r));
  // Set by hand so that this node certainly carries an animation. Its missing state then shows
  // that the start did not reach it, and not merely that it had no style.
  static_cast<UINode*>(node("hidden"))->style = parse_css_declarations("animation: fade 1s");
  tick(0.1f);
  EXPECT_EQ(animations().states().size(), 2u);  // "a" and "shown"
}

TEST_F(UiAnimation, KeyframesComeFromTheNearestRootThenTheBuiltInSheet) {
  load({"@keyframes outer { to { opacity: 1 } } @keyframes -tavric-tw-pulse { to { opacity: 0.1 } }"},
       {{"div", "a"}});
  UINode* a = node("a");
  ASSERT_NE(find_ui_keyframes(*a, "outer"), nullptr);
  EXPECT_EQ(find_ui_keyframes(*a, "Outer"), nullptr);  // exact bytes
  // The document's own rule of a built-in name comes first.
  EXPECT_EQ(find_ui_keyframes(*a, "-tavric-tw-pulse")->frames.size(), 1u);
  auto inner = std::make_unique<UIRoot>();
  fill(*inner, {"div", "inner"});
  UINode* leaf = add(*inner, {"span", "leaf"});
  a->add_child(std::move(inner));
  // The search ends at the nearest root: the inner one has no such rule, and the outer document's
  // rule is not considered. The built-in pulse below likewise shows its own 3 frames and not the
  // outer rule's 1.
  EXPECT_EQ(find_ui_keyframes(*leaf, "outer"), nullptr);
  ASSERT_NE(find_ui_keyframes(*leaf, "-tavric-tw-pulse"), nullptr);
  EXPECT_EQ(find_ui_keyframes(*leaf, "-tavric-tw-pulse")->frames.size(), 3u);
  UINode loose;
  // Without a root above it, a node does not even get the built-in sheet.
  EXPECT_EQ(find_ui_keyframes(loose, "-tavric-tw-spin"), nullptr);
}

TEST(UiAnimationBuiltins, TheSheetHoldsTheFourUtilityAnimations) {
  // The length and both ends are pinned, whitespace included, so even a changed indent in the
  // built-in text fails here.
  EXPECT_EQ(builtin_ui_keyframes_text().size(), 441u);
  EXPECT_TRUE(builtin_ui_keyframes_text().starts_with("\n        @keyframes -tavric-tw-spin {"));
  EXPECT_TRUE(builtin_ui_keyframes_text().ends_with("} }\n    "));
  const CssStylesheet& s = builtin_ui_keyframes_sheet();
  EXPECT_EQ(s.source, "<tailwind-animations>");
  EXPECT_EQ(&s, &builtin_ui_keyframes_sheet());  // parsed once
  struct Case {
    const char* name;
    std::vector<float> offsets;
  };
  for (const Case& c : std::vector<Case>{{"-tavric-tw-spin", {0, 100}},
                                         {"-tavric-tw-ping", {0, 75, 100}},
                                         {"-tavric-tw-pulse", {0, 50, 100}},
                                         {"-tavric-tw-bounce", {0, 50, 100}}}) {
    ASSERT_EQ(s.keyframes.count(c.name), 1u) << c.name;
    std::vector<float> offsets;
    for (const CssKeyframe& k : s.keyframes.at(c.name).frames) offsets.push_back(k.offset);
    EXPECT_EQ(offsets, c.offsets) << c.name;
  }
  // Together with the four lookups above, this rules out any extra rule in the sheet.
  EXPECT_EQ(s.keyframes.size(), 4u);
}

TEST_F(UiAnimation, TheSpinTurnsThroughEveryAngle) {
  load({}, {{"div", "s", "", "animation: -tavric-tw-spin 1s linear infinite"}});
  UINode* s = node("s");
  tick(0.5f);
  // Half of a full turn is pi. The angle has to mix as a plain number: reducing 360 degrees to 0,
  // or taking the shorter way round, would leave the node still.
  EXPECT_NEAR(s->effect_rotation, 3.14159265f, 1e-5f);
  tick(0.49f);
  EXPECT_NEAR(s->effect_rotation, 2 * 3.14159265f * 0.99f, 1e-4f);
  EXPECT_EQ(s->effect_matrix_set, 0);
}

TEST_F(UiAnimation, StatesOfNodesThatLeftAreDroppedWithTheirEvents) {
  load({kFade}, {{"div", "a", "", "animation: fade 1s linear"}, {"div", "b", "", "animation: fade 1s linear"}});
  tick(0.25f);
  take();
  root->remove_child(node("a"));
  tick(0.25f);
  ASSERT_EQ(animations().states().size(), 1u);
  // After 0.5 s of a 1 s run, the remaining animation has nothing to report, so an event here
  // could only come from the removed node.
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(animations().animated_properties(node("b")->node_id()), (std::set<uint16_t>{ui_prop::Opacity}));
}

TEST(UiAnimationRegistry, ANewTreeAtTheSameAddressStartsEmpty) {
  // Two trees built in one storage, one after the other.
  alignas(SceneTree) static unsigned char storage[sizeof(SceneTree)];
  SceneTree* first = new (storage) SceneTree();
  auto r = make_root({kFade});
  UINode* a = add(*r, {"div", "a"});
  first->root()->add_child(std::move(r));
  // Two blank keyframes are enough for the start to be accepted; keyframes without frames would be
  // refused and leave no state to look for.
  ui_animation_states(*first).start(*a, CssKeyframes{"k", {CssKeyframe{}, CssKeyframe{}}}, item("k 1s"));
  start_ui_transition(ui_transition_states(*first), a->node_id(), 1, 0, 1);
  EXPECT_EQ(find_ui_animation_states(first), &ui_animation_states(*first));
  first->~SceneTree();
  EXPECT_EQ(find_ui_animation_states(first), nullptr);
  SceneTree* second = new (storage) SceneTree();
  // This check must come before the next line: find only looks, while ui_animation_states creates
  // the entry when there is none.
  EXPECT_EQ(find_ui_animation_states(second), nullptr);
  EXPECT_TRUE(ui_animation_states(*second).states().empty());
  EXPECT_TRUE(ui_transition_states(*second).empty());
  second->~SceneTree();
}

}  // namespace
}  // namespace game

#pragma once
// CSS animations on UI nodes: the per-tree list of running animations, the
// keyframes lookup with the built-in sheet, priming new UI roots, and the
// per-frame advance that samples animations and sends their events.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/values/css_value_records.h"
#include "ui/css/ui_style.h"
#include "ui/animation/ui_animation_sample.h"

namespace game {

class SceneTree;
class UINode;

// A node's transform state as animations write it.
struct UIAnimationTransform {
  Vec2 scale{1, 1};
  Vec2 translate{0, 0};
  Vec2 translate_percent{0, 0};
  float rotation = 0;
  Transform2D matrix{};
  uint8_t matrix_set = 0;
};

// One running animation.
struct UIAnimationState {
  uint64_t node_id = 0;
  std::string name;
  CssKeyframes keyframes;  // copied at start, var() resolved against the node
  CssAnimation spec;       // its play_state is the paused flag
  uint64_t handle = 0;     // 0 for style animations
  float elapsed = 0;       // seconds since start, less the completed iterations
  int32_t iterations_left = 1;
  int32_t iteration = 0;
  uint8_t finished = 0;
  uint8_t started = 0;  // "animationstart" queued
  UIAnimationTransform base_transform;
  UIStyle base_style;  // the node's live style at start
  // Read from `keyframes` and `base_style` at start (one entry per keyframe);
  // a state filled by hand without them is read as it is sampled.
  std::vector<UIAnimatedValues> frame_values;
  UIAnimatedValues base_values;
  uint8_t values_ready = 0;
};

// The animations of one scene tree, in start order.
class UIAnimationList {
 public:
  // Starts (or restarts) one item of the node's style; the node's other
  // animations of that name, script ones included, stop without events.
  void start_css(UINode& node, const CssAnimation& item);
  // A script animation beside any others; its handle, or 0 when nothing
  // started (no keyframes, a duration not above 0, a node without id).
  uint64_t start(UINode& node, const CssKeyframes& keyframes, const CssAnimation& item);
  // After a restyle: names that left the list stop (reverted), names that
  // stayed only take the new play state, new names start.
  void sync_from_style(UINode& node, const UiList<CssAnimation>& previous, const UiList<CssAnimation>& next);
  // Applies every unfinished animation of the node at its current time
  // (paused ones included).
  void sample_for_node(UINode& node);
  // The property ids the node's unfinished animations drive.
  std::set<uint16_t> animated_properties(uint64_t node_id) const;
  // Reverts and removes every animation with the handle, without events.
  void cancel(SceneTree& tree, uint64_t handle);
  // The first unfinished animation with the handle; false when none.
  bool set_paused(uint64_t handle, bool paused);
  bool is_paused(uint64_t handle) const;

  std::vector<UIAnimationState>& states() { return states_; }
  const std::vector<UIAnimationState>& states() const { return states_; }

 private:
  void fill_state(UIAnimationState& state, UINode& node, const CssKeyframes& keyframes, const CssAnimation& item);

  std::vector<UIAnimationState> states_;
};

// The tree's list, created empty on first request; dropped when the tree is
// torn down.
UIAnimationList& ui_animation_states(SceneTree& tree);
// The tree's list, or null when it has none (never made, or the tree is gone).
UIAnimationList* find_ui_animation_states(const SceneTree* tree);
// Drops the tree's list now (a tree's UI state is forgotten at teardown).
void forget_ui_animation_states(const SceneTree& tree);

// The keyframes of `name` for `node`: the sheets of its nearest UI root in
// order, then the built-in sheet; null when neither has them.
const CssKeyframes* find_ui_keyframes(UINode& node, std::string_view name);
// The built-in keyframes of the animation utilities, and the sheet parsed
// from it once under "<tailwind-animations>".
std::string_view builtin_ui_keyframes_text();
const CssStylesheet& builtin_ui_keyframes_sheet();

// Starts the style animations of every UI root of the tree not yet primed.
void prime_ui_roots(SceneTree& tree);

// Advances, samples, ends and removes the list's animations by `dt` seconds,
// then dispatches their events.
void fire_animation_events(UIAnimationList& list, SceneTree& tree, float dt);

// A frame queues at most this many "animationiteration" events for one
// animation (the last with the true index).
inline constexpr int64_t kMaxIterationEventsPerFrame = 64;

}  // namespace game

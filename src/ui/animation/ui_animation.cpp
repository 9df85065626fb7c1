/*
 * Plays keyframe animations on UI nodes, whether started by a style or by a script. Each scene
 * tree has one list of states, and a state carries its own copy of the keyframes plus the node's
 * look from before the start. Once per frame `fire_animation_events` moves the clocks, samples the
 * nodes, removes finished states and only then calls the event handlers. States and queued events
 * name their node by id and look it up again, so a node may disappear while it is animated.
 */
#include "ui/animation/ui_animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "scene/scene_tree.h"
#include "ui/css/values/css_vars.h"
#include "ui/animation/ui_animation_events.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui/ui_node.h"

namespace game {
namespace {

constexpr std::string_view kBuiltinKeyframes =
    "\n        @keyframes -tavric-tw-spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }"
    "\n        @keyframes -tavric-tw-ping { 0% { transform: scale(1); opacity: 1; } 75%, 100% { transform: "
    "scale(2); opacity: 0; } }"
    "\n        @keyframes -tavric-tw-pulse { 0%, 100% { opacity: 1; } 50% { opacity: .5; } }"
    "\n        @keyframes -tavric-tw-bounce { 0%, 100% { transform: translateY(-25%); } 50% { transform: "
    "translateY(0); } }"
    "\n    ";

using AnimationRegistry = std::unordered_map<const SceneTree*, UIAnimationList>;

// Created on first use and never destroyed, so a tree torn down during exit
// still finds it.
AnimationRegistry& registry() {
  // The listener enters `registry()` again, so it must not run until this initialiser has
  // returned. Erasing at teardown also keeps a later tree at the same address from inheriting old
  // states.
  static AnimationRegistry* map = [] {
    SceneTree::add_teardown_listener([](SceneTree& tree) { registry().erase(&tree); });
    return new AnimationRegistry();
  }();
  return *map;
}

// Counts from 1, because 0 stands for "no animation": `start` returns it on refusal and the calls
// that take a handle ignore it.
uint64_t next_script_handle() {
  static uint64_t counter = 0;
  return ++counter;
}

// Null when the id is no longer in the tree or belongs to a node that is not a UI node; callers
// have to test for it.
UINode* ui_node_of(const SceneTree& tree, uint64_t id) { return dynamic_cast<UINode*>(tree.find_node(id)); }

UIAnimationTransform node_transform(const UINode& node) {
  UIAnimationTransform t;
  t.scale = node.effect_scale;
  t.translate = node.effect_translate;
  t.translate_percent = node.effect_translate_percent;
  t.rotation = node.effect_rotation;
  t.matrix = node.effect_matrix;
  t.matrix_set = node.effect_matrix_set;
  return t;
}

// The first keyframe, or the last for reverse and alternate-reverse, shows
// from the moment the animation starts.
void apply_initial_keyframe(UINode& node, const UIAnimationState& state) {
  // `front()` and `back()` need at least one frame; both start functions turn away empty keyframes
  // before they get here.
  const bool reversed = state.spec.direction == 1 || state.spec.direction == 3;
  const CssKeyframe& k = reversed ? state.keyframes.frames.back() : state.keyframes.frames.front();
  if (k.style.transform) apply_transform_to_node(node, *k.style.transform);
  // The same frame is passed as both ends with progress 0, so the node shows that frame unblended.
  apply_keyframe_properties(node, k, k, 0, state.base_style);
}

// Outlives the state it came from, which may be erased before the event is dispatched: hence the
// copied name and the node id. `event` points at string literals only.
struct QueuedAnimationEvent {
  uint64_t node_id;
  const char* event;
  std::string name;
  int32_t index;
};

// Converting a double beyond the int32_t range is undefined, so larger counts stop at 2147483647.
int32_t saturate_index(double v) {
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return v >= kMax ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

// Counts `completed` iterations at once: one event per iteration up to the
// per-frame cap, the last always with the true index.
void complete_iterations(UIAnimationState& s, double completed, std::vector<QueuedAnimationEvent>& queue) {
  // From iteration 2, three completed ones queue the indexes 3, 4 and 5. Above the cap the middle
  // ones are left out: with a cap of 3, ten completed from 0 would queue 1, 2 and 10.
  if (completed < 1) return;
  const double base = s.iteration;
  const double shown = std::min(completed, static_cast<double>(kMaxIterationEventsPerFrame));
  for (double j = 1; j < shown; ++j) queue.push_back({s.node_id, "animationiteration", s.name, saturate_index(base + j)});
  s.iteration = saturate_index(base + completed);
  queue.push_back({s.node_id, "animationiteration", s.name, s.iteration});
}

// Only marks the state as finished. The frame loop still walks the list at this point, so the
// state is erased after it.
void end_animation(UIAnimationState& s, UINode& node, std::vector<QueuedAnimationEvent>& queue) {
  sample_css_animation(s, node);
  s.finished = 1;
  revert_ui_animation(node, s);
  queue.push_back({s.node_id, "animationend", s.name, s.iteration});
}

// The running part of one frame, once the delay is over.
void advance_running(UIAnimationState& s, UINode& node, std::vector<QueuedAnimationEvent>& queue) {
  // `k` is the position counted in iterations. With delay 1, duration 2 and elapsed 6 it is 2.5:
  // two iterations completed, half of the third done, and elapsed is set back to 1 + 0.5 * 2 = 2.
  const double delay = s.spec.delay;
  const double duration = s.spec.duration;
  // Only a count above 0 ends: 0 or less repeats as infinite does.
  double k = (static_cast<double>(s.elapsed) - delay) / duration;
  // An infinite delay from the style (a time past the float range) leaves no
  // finite position: count it as endlessly many iterations.
  if (std::isnan(k)) k = std::numeric_limits<double>::infinity();
  if (k < 1) {
    sample_css_animation(s, node);
    return;
  }
  const double completed = std::floor(k);
  // The final iteration reports animationend instead of animationiteration, hence one less. With 3
  // left and k = 3.2, two iteration events come before the end.
  if (s.iterations_left > 0 && completed >= s.iterations_left) {
    complete_iterations(s, s.iterations_left - 1.0, queue);
    s.iterations_left = 0;
    // Pinned to the exact end, so the last sample does not depend on how far the frame overshot.
    s.elapsed = static_cast<float>(delay + duration);
    end_animation(s, node, queue);
    return;
  }
  // `completed` is below the remaining count here, so the cast fits and at least one iteration
  // stays.
  if (s.iterations_left > 0) s.iterations_left -= static_cast<int32_t>(completed);
  complete_iterations(s, completed, queue);
  const double rest = k - completed;
  // Taking the completed iterations out keeps `elapsed` small, so a long-running animation does
  // not lose float precision. An infinite `k` leaves no usable remainder and restarts at the end
  // of the delay.
  s.elapsed = static_cast<float>(std::isfinite(rest) ? delay + rest * duration : delay);
  sample_css_animation(s, node);
}

}  // namespace

std::string_view builtin_ui_keyframes_text() { return kBuiltinKeyframes; }

// Parsed on first use and kept until exit, so pointers into the sheet stay valid meanwhile.
const CssStylesheet& builtin_ui_keyframes_sheet() {
  static const CssStylesheet sheet = parse_stylesheet(kBuiltinKeyframes, "<tailwind-animations>");
  return sheet;
}

// Adds an empty list when the tree has none; `find_ui_animation_states` looks without adding. The
// reference survives the arrival of other trees, but not the erasure of this one.
UIAnimationList& ui_animation_states(SceneTree& tree) { return registry()[&tree]; }

void forget_ui_animation_states(const SceneTree& tree) { registry().erase(&tree); }

UIAnimationList* find_ui_animation_states(const SceneTree* tree) {
  auto it = registry().find(tree);
  return it == registry().end() ? nullptr : &it->second;
}

// The root's stylesheets come first, in order, so a project can replace a built-in animation by
// reusing its name. Without a UI root not even the built-in ones are found. The result points into
// a sheet and is copied by `fill_state`.
const CssKeyframes* find_ui_keyframes(UINode& node, std::string_view name) {
  UIRoot* root = find_ui_root(&node);
  if (!root) return nullptr;
  const std::string key(name);
  for (const CssStylesheet& sheet : root->stylesheets) {
    if (auto it = sheet.keyframes.find(key); it != sheet.keyframes.end()) return &it->second;
  }
  const CssStylesheet& builtin = builtin_ui_keyframes_sheet();
  auto it = builtin.keyframes.find(key);
  return it == builtin.keyframes.end() ? nullptr : &it->second;
}

// Must run before the initial keyframe is applied, or the base transform and style would record
// the animation's own first frame.
void UIAnimationList::fill_state(UIAnimationState& state, UINode& node, const CssKeyframes& keyframes,
                                 const CssAnimation& item) {
  state.node_id = node.node_id();
  state.name = item.name;
  state.keyframes = keyframes;
  // Variables resolve against this node in the state's own copy, leaving the shared sheet usable
  // for nodes with other values.
  for (CssKeyframe& k : state.keyframes.frames) resolve_css_var(k, node.custom_properties);
  state.spec = item;
  state.iterations_left = item.iteration_count;
  state.base_transform = node_transform(node);
  state.base_style = node.style;
  state.frame_values.clear();
  // Built after the variables are resolved; entry i belongs to frame i.
  for (const CssKeyframe& k : state.keyframes.frames) state.frame_values.push_back(animated_values_of(k.style));
  state.base_values = animated_values_of(state.base_style);
  state.values_ready = 1;
}

void UIAnimationList::start_css(UINode& node, const CssAnimation& item) {
  // Written as a negation so that a NaN duration is refused as well. Id 0 means the node cannot be
  // found again later.
  if (item.name.empty() || !(item.duration > 0) || node.node_id() == 0) return;
  const uint64_t id = node.node_id();
  // Starting a name again replaces its running state. This comes before the lookup, so the old run
  // goes even when the name no longer has keyframes.
  std::erase_if(states_, [&](const UIAnimationState& s) { return s.node_id == id && s.name == item.name; });
  const CssKeyframes* keyframes = find_ui_keyframes(node, item.name);
  if (!keyframes || keyframes->frames.empty()) return;
  UIAnimationState state;
  fill_state(state, node, *keyframes, item);
  apply_initial_keyframe(node, state);
  states_.push_back(std::move(state));
}

// Unlike `start_css` it does not replace a state of the same name, so several runs can coexist on
// one node, told apart by handle.
uint64_t UIAnimationList::start(UINode& node, const CssKeyframes& keyframes, const CssAnimation& item) {
  if (!(item.duration > 0) || keyframes.frames.empty() || node.node_id() == 0) return 0;
  UIAnimationState state;
  state.handle = next_script_handle();
  fill_state(state, node, keyframes, item);
  apply_initial_keyframe(node, state);
  states_.push_back(std::move(state));
  return states_.back().handle;
}

// Compares the two lists by name: a name that disappeared stops, a new one starts, and one in both
// keeps its progress and takes over only the play state.
void UIAnimationList::sync_from_style(UINode& node, const UiList<CssAnimation>& previous,
                                      const UiList<CssAnimation>& next) {
  SceneTree* tree = node.tree();
  const uint64_t id = node.node_id();
  if (!tree || id == 0) return;
  // By name, the last item of a name winning; empty names are not animations.
  auto index = [](const UiList<CssAnimation>& list) {
    std::unordered_map<std::string, const CssAnimation*> out;
    if (list)
      for (const CssAnimation& a : *list)
        if (!a.name.empty()) out[a.name] = &a;
    return out;
  };
  const auto prev_index = index(previous);
  const auto next_index = index(next);
  // A node that its tree no longer finds under this id has its states dropped without being
  // reverted.
  const bool still_in_tree = tree->find_node(id) == &node;
  // In list order, so that two stopping names revert in a fixed order.
  static const std::vector<CssAnimation> kNone;
  for (const CssAnimation& item : previous ? *previous : kNone) {
    const std::string& name = item.name;
    auto it = prev_index.find(name);
    // The index holds pointers into the list, so comparing addresses picks one item per name: in
    // "a, b, a" the first a is skipped and the last one counts.
    if (it == prev_index.end() || it->second != &item || next_index.count(name)) continue;
    std::erase_if(states_, [&](const UIAnimationState& s) {
      if (s.node_id != id || s.name != name) return false;
      if (still_in_tree) revert_ui_animation(node, s);
      return true;
    });
  }
  if (!next) return;
  for (const CssAnimation& item : *next) {
    auto it = next_index.find(item.name);
    if (it == next_index.end() || it->second != &item) continue;  // empty, or not the last of its name
    if (prev_index.count(item.name)) {
      auto s = std::find_if(states_.begin(), states_.end(),
                            [&](const UIAnimationState& st) { return st.node_id == id && st.name == item.name; });
      // No state is found when the animation has already ended; it is then not played again just
      // because the style was applied anew.
      if (s != states_.end()) s->spec.play_state = item.play_state;
    } else {
      start_css(node, item);
    }
  }
}

// Writes the current position again without moving the clock, so it can be called between frames.
void UIAnimationList::sample_for_node(UINode& node) {
  const uint64_t id = node.node_id();
  if (id == 0) return;
  for (const UIAnimationState& s : states_)
    if (s.node_id == id && !s.finished) sample_css_animation(s, node);
}

std::set<uint16_t> UIAnimationList::animated_properties(uint64_t node_id) const {
  std::set<uint16_t> out;
  for (const UIAnimationState& s : states_) {
    if (s.node_id != node_id || s.finished) continue;
    // Collects from all frames, not just the current pair, so the set stays the same while the
    // animation runs.
    for (const CssKeyframe& k : s.keyframes.frames) add_driven_properties(k, out);
  }
  return out;
}

// No event is queued for a cancelled animation. If the node is gone, the state is simply removed.
void UIAnimationList::cancel(SceneTree& tree, uint64_t handle) {
  if (handle == 0) return;
  std::erase_if(states_, [&](const UIAnimationState& s) {
    if (s.handle != handle) return false;
    if (UINode* node = ui_node_of(tree, s.node_id)) revert_ui_animation(*node, s);
    return true;
  });
}

bool UIAnimationList::set_paused(uint64_t handle, bool paused) {
  if (handle == 0) return false;
  for (UIAnimationState& s : states_) {
    if (s.handle == handle && !s.finished) {
      // A paused state is skipped by the frame step, so its elapsed time stands still and it
      // resumes where it stopped.
      s.spec.play_state = paused ? 1 : 0;
      return true;
    }
  }
  return false;
}

// False means running, finished or unknown alike; `set_paused` is the call that tells whether the
// handle is live.
bool UIAnimationList::is_paused(uint64_t handle) const {
  if (handle == 0) return false;
  for (const UIAnimationState& s : states_)
    if (s.handle == handle && !s.finished) return s.spec.play_state == 1;
  return false;
}

void UINode::start_css_animations() {
  SceneTree* tree = this->tree();
  if (!tree) return;
  UIAnimationList& list = ui_animation_states(*tree);
  // Depth first, children in order; only UI children are descended into.
  std::vector<UINode*> stack{this};
  while (!stack.empty()) {
    UINode* n = stack.back();
    stack.pop_back();
    if (n->style.animations && n->is_inside_tree())
      for (const CssAnimation& item : *n->style.animations) list.start_css(*n, item);
    const auto& kids = n->children();
    // Pushed last to first, so the first child is popped first. Testing before the decrement lets
    // the unsigned index stop at 0.
    for (size_t i = kids.size(); i-- > 0;)
      if (auto* ui = dynamic_cast<UINode*>(kids[i].get())) stack.push_back(ui);
  }
}

// Visits all nodes, since a UI root may sit below one that is not a UI node. `primed` makes the
// start happen once per root, so calling this repeatedly does not restart animations.
void prime_ui_roots(SceneTree& tree) {
  Node* root = tree.root();
  if (!root) return;
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* ui = dynamic_cast<UINode*>(n); ui && ui->is_ui_root()) {
      auto* ui_root = static_cast<UIRoot*>(ui);
      if (!ui_root->primed && ui_root->is_inside_tree()) {
        ui_root->start_css_animations();
        ui_root->primed = 1;
      }
    }
    const auto& kids = n->children();
    for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i].get());
  }
}

void fire_animation_events(UIAnimationList& list, SceneTree& tree, float dt) {
  // Also turns away a NaN step, which would otherwise spoil `elapsed` for good.
  if (!(dt > 0)) return;
  std::vector<QueuedAnimationEvent> queue;
  std::vector<UIAnimationState>& states = list.states();
  // Events are only queued inside this loop: a handler that started an animation could reallocate
  // the vector and leave `s` dangling.
  for (UIAnimationState& s : states) {
    if (s.finished || s.spec.play_state == 1) continue;
    UINode* node = ui_node_of(tree, s.node_id);
    if (!node) {
      // The node is gone, so the state ends silently, without an animationend event.
      s.finished = 1;
      continue;
    }
    s.elapsed += dt;
    // With delay 0.5 and steps of 0.2 the start event comes on the third frame, at 0.6. A negative
    // delay has passed from the first frame and begins partway in: delay -1 and duration 2 at
    // elapsed 0.1 give position 0.55.
    const bool past_delay = s.elapsed >= s.spec.delay;
    if (!s.started && past_delay) {
      s.started = 1;
      queue.push_back({s.node_id, "animationstart", s.name, s.iteration});
    }
    if (past_delay && s.spec.duration > 0) advance_running(s, *node, queue);
    else sample_css_animation(s, *node);  // within the delay: progress 0
  }
  std::erase_if(states, [](const UIAnimationState& s) { return s.finished != 0; });
  // Handlers run after the list is compacted: they may start or cancel
  // animations, and the node may be gone by the time its event comes up.
  for (const QueuedAnimationEvent& e : queue) {
    UINode* node = ui_node_of(tree, e.node_id);
    if (!node) continue;
    UIRoot* root = find_ui_root(node);
    if (!root) continue;
    dispatch_ui_animation_handler(*root, *node, e.event, e.name, e.index);
  }
}

}  // namespace game

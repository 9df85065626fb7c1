// Restyles: when the cascade runs again for a node or a subtree, and what a
// new computed style sets off (animation sync, transitions as tweens).
#include "ui/style/ui_restyle.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "anim/tree_tweens.h"
#include "anim/tween_manager.h"
#include "anim/tween_registry.h"
#include "scene/scene_tree.h"
#include "ui/css/properties/css_motion.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_sample.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_node.h"
#include "ui/style/ui_structural.h"
#include "ui/animation/ui_transition.h"

namespace game {
namespace {

// Transforms have no single tween property: transition_tween_property gives 0 for this key, so
// transition_property never runs with it. start_transform_transition handles it instead, with one
// tween each for translate, scale and rotation.
constexpr uint8_t kTransformKey = 20;

// Null means the id is not a number property. Callers rely on that to try the colours next and
// then the lengths.
const UiNum* number_slot(const UIStyle& s, uint16_t id) {
  if (id == ui_prop::Opacity) return &s.opacity;
  if (id == ui_prop::FlexGrow) return &s.flex_grow;
  if (id == ui_prop::FlexShrink) return &s.flex_shrink;
  return nullptr;
}
// Casting const away is sound because the style came in as non-const. Both overloads then share
// one id table and cannot drift apart.
UiNum* number_slot(UIStyle& s, uint16_t id) {
  return const_cast<UiNum*>(number_slot(static_cast<const UIStyle&>(s), id));
}
const UiColor* color_slot(const UIStyle& s, uint16_t id) {
  if (id == ui_prop::BackgroundColor) return &s.background_color;
  if (id == ui_prop::Color) return &s.color;
  if (id == ui_prop::BorderColor) return &s.border_color;
  return nullptr;
}
UiColor* color_slot(UIStyle& s, uint16_t id) {
  return const_cast<UiColor*>(color_slot(static_cast<const UIStyle&>(s), id));
}
// An unset text colour counts as opaque black, the other colours as transparent black. A
// background going from unset to opaque red therefore starts at 0,0,0,0 and gains alpha along with
// red.
Color default_color(uint16_t id) { return id == ui_prop::Color ? Color{0, 0, 0, 1} : Color{0, 0, 0, 0}; }

uint64_t start_tween(SceneTree& tree, const UINode& node, uint16_t property, const TweenValue& from,
                     const TweenValue& to, float duration, float delay, const CssTimingFunction& timing) {
  TweenManager& tweens = attach_tween_manager(tree);
  TweenRequest r;
  r.target_node_id = node.node_id();
  r.target_type = TweenTargetType::UINode;
  r.property_id = property;
  // For a property without a row, the conflict group and value kind stay as TweenRequest
  // initialises them.
  if (const TweenPropertyRow* row = find_tween_property(TweenTargetType::UINode, property)) {
    r.conflict_group = row->conflict_group();
    r.value_kind = row->value_kind();
  }
  r.from = from;
  r.to = to;
  r.duration = duration;
  r.delay = delay;
  r.ease = static_cast<uint8_t>(css_timing_easing_id(timing.kind));
  r.x1 = timing.x1;
  r.y1 = timing.y1;
  r.x2 = timing.x2;
  r.y2 = timing.y2;
  r.capture_from = 0;  // the transition's start is the old style, not the node now
  return tweens.start(r);
}

// One numeric or colour property of one transition entry.
void transition_property(UINode& node, const UIStyle& previous, const CssTransition& entry, uint8_t key,
                         const std::set<uint16_t>& animated) {
  const uint16_t property = transition_tween_property(key);
  // A property that one of the node's animations drives gets no transition, so the two never
  // compete for the same value.
  if (animated.count(property) != 0) return;
  const std::optional<TweenValue> from = read_transition_value(previous, property);
  const std::optional<TweenValue> to = read_transition_value(node.style, property);
  // Either end may have no value to move, such as a width going from auto to 100px. The new style
  // then stands as the cascade left it.
  if (!from || !to) return;
  if (color_slot(node.style, property) != nullptr) {
    const Color a{from->v[0], from->v[1], from->v[2], from->v[3]};
    const Color b{to->v[0], to->v[1], to->v[2], to->v[3]};
    if (colors_nearly_equal(a, b)) return;
  } else if (std::fabs(to->scalar - from->scalar) < 1e-5) {
    return;
  }
  // An entry with nothing to run shows the new value at once.
  if (!(entry.duration > 0)) return;
  // A negative delay counts as 0: the transition starts at its beginning, not partway in.
  const float delay = std::max(0.0f, entry.delay);
  SceneTree& tree = *node.tree();
  // The cascade has already put the new value in the style, so the old one goes back as the
  // starting point for the tween. Both ends must be read before this, since reading `to`
  // afterwards would give the old value.
  copy_transition_value(node.edit_style(), previous, property);
  start_tween(tree, node, property, *from, *to, entry.duration, delay, entry.timing);
  start_ui_transition(ui_transition_states(tree), node.node_id(), key, delay, entry.duration);
}

// An empty list counts as one kind: the loop never runs, so front() is not called on it. Two
// rotations pass, a translation followed by a scale does not.
bool one_kind(const CssTransform& t) {
  for (const CssTransformOp& op : t.ops)
    if (op.kind != t.ops.front().kind) return false;
  return true;
}

// The tolerance is absolute, whatever the size of the values. A NaN on either side compares as
// different.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-5f; }

}  // namespace

uint16_t transition_tween_property(uint8_t key) {
  switch (key) {
    case 1: return ui_prop::Opacity;
    case 2: return ui_prop::FlexGrow;
    case 3: return ui_prop::FlexShrink;
    case 18: return ui_prop::BorderRadius;
    case 19: return ui_prop::FontSize;
    case 21: return ui_prop::BackgroundColor;
    case 22: return ui_prop::Color;
    case 23: return ui_prop::BorderColor;
    default: break;
  }
  // Keys 4 to 17 rely on the fourteen ids from Width on being consecutive and in key order: key 4
  // gives Width, key 7 gives Width + 3. Reordering those ids would silently animate the wrong
  // field.
  if (key >= 4 && key <= 17) return static_cast<uint16_t>(ui_prop::Width + (key - 4));
  return 0;
}

std::optional<TweenValue> read_transition_value(const UIStyle& s, uint16_t id) {
  if (const UiNum* n = number_slot(s, id)) {
    // Unset opacity and flex-shrink count as 1 and unset flex-grow as 0, so opacity going from
    // unset to 0.5 moves from 1 to 0.5.
    const float fallback = id == ui_prop::FlexShrink || id == ui_prop::Opacity ? 1.0f : 0.0f;
    return TweenValue::number(n->value_or(fallback));
  }
  if (const UiColor* c = color_slot(s, id)) {
    const Color v = c->value_or(default_color(id));
    return TweenValue::color(v.r, v.g, v.b, v.a);
  }
  if (const UiLen* len = style_length_field(s, id)) {
    // An unset, auto, percent or em length falls through to no value, as there is no pixel number
    // here to interpolate.
    if (*len && (*len)->kind == CssLengthKind::Value && (*len)->unit == CssLengthUnit::Px)
      return TweenValue::number((*len)->value);
  }
  return std::nullopt;
}

// The whole optional is assigned, so an unset source field unsets the target's too. The source
// pointer needs no null test, because the same id picks the same field in both styles. An id with
// no field changes nothing.
void copy_transition_value(UIStyle& target, const UIStyle& source, uint16_t id) {
  if (UiNum* n = number_slot(target, id)) *n = *number_slot(source, id);
  else if (UiColor* c = color_slot(target, id)) *c = *color_slot(source, id);
  else if (UiLen* len = style_length_field(target, id)) *len = *style_length_field(source, id);
}

bool colors_nearly_equal(const Color& a, const Color& b) {
  return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

// The comparison is exact and follows the order of the functions, with no tolerance as for
// colours. A set but empty list differs from an unset one.
bool transforms_equal(const UiBigRec<CssTransform>& a, const UiBigRec<CssTransform>& b) {
  if (!a || !b) return !a && !b;
  if (a->ops.size() != b->ops.size()) return false;
  for (size_t i = 0; i < a->ops.size(); ++i) {
    const CssTransformOp& x = a->ops[i];
    const CssTransformOp& y = b->ops[i];
    if (x.kind != y.kind || x.a != y.a || x.b != y.b || x.a_percent != y.a_percent || x.b_percent != y.b_percent)
      return false;
  }
  return true;
}

// ---- restyle entry points ------------------------------------------------

void UINode::restyle() {
  UIRoot* root = find_ui_root(this);
  if (root == nullptr) return;
  mark_root_dirty(this);
  // The cascade overwrites `style`, so the old one is copied first. apply_style_change needs both
  // to see what changed.
  const UIStyle previous = style;
  apply_root_rules_to_node(root->sheet_list(), &root->theme, *this, state_flags, root->media_context);
  // The direct parent only, as the whole-subtree cascade inherits: a plain
  // scene node in between passes nothing down.
  if (auto* parent = dynamic_cast<UINode*>(this->parent())) inherit_style_from_parent(*parent, *this);
  apply_style_change(previous);
  // Descendants depend on this node's style only through inherited fields. When those are equal,
  // the restyle ends at this node.
  if (UIStyle::inherited_equal(previous, style)) return;
  for (const auto& c : children()) {
    if (auto* ui = dynamic_cast<UINode*>(c.get())) ui->restyle_subtree();
  }
}

// Lists each node before its descendants, with a copy of its style. Children are pushed in reverse
// so that they pop in document order. A plain scene node is not entered, so UI nodes below it are
// not listed.
void UINode::collect_styles(std::vector<std::pair<UINode*, UIStyle>>& out) {
  // Explicit stack: documents may nest deeper than the call stack likes.
  std::vector<UINode*> stack{this};
  while (!stack.empty()) {
    UINode* n = stack.back();
    stack.pop_back();
    out.emplace_back(n, n->style);
    const auto& kids = n->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (auto* ui = dynamic_cast<UINode*>(it->get())) stack.push_back(ui);
    }
  }
}

void UINode::restyle_subtree() {
  UIRoot* root = find_ui_root(this);
  if (root == nullptr) return;
  std::vector<std::pair<UINode*, UIStyle>> before;
  // All old styles are taken before the cascade rewrites the subtree. The list holds bare node
  // pointers, so no listed node may be destroyed until the loop below ends.
  collect_styles(before);
  apply_stylesheet_to_node(root->sheet_list(), &root->theme, *this, root->media_context);
  for (auto& [node, previous] : before) node->apply_style_change(previous);
}

void UINode::update_classes(std::string_view changed) { set_attr(&changed, 1); }

void UINode::set_attr(const std::string_view* names, size_t count) {
  UIRoot* root = find_ui_root(this);
  if (root == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    // One name that selectors use to reach other nodes is enough to restyle the whole subtree,
    // which already covers the names left. With no such name, even with a count of 0, only the
    // node itself is restyled, and its children if inherited fields change.
    if (root->subtree_selector_names.count(std::string(names[i])) != 0) {
      restyle_subtree();
      return;
    }
  }
  restyle();
}

void UIRoot::apply_pending_changes() {
  if (!children_dirty) return;
  children_dirty = 0;
  const bool all = children_changed_all != 0;
  children_changed_all = 0;
  // The flags and the list are emptied before any restyling, so changes recorded meanwhile wait
  // for the next call instead of being lost. The clear() is needed because a moved-from vector has
  // no guaranteed content.
  std::vector<uint64_t> ids = std::move(children_changed_ids);
  children_changed_ids.clear();
  // Without structural selectors a changed child list cannot alter which rules match, so the
  // recorded changes are simply dropped.
  if (structural_selectors.empty()) return;
  // Ids can be looked up only through a tree; without one, the whole root is restyled.
  if (all || tree() == nullptr) {
    restyle_subtree();
    return;
  }
  std::vector<UINode*> done;
  for (uint64_t id : ids) {
    auto* node = dynamic_cast<UINode*>(tree()->find_node(id));
    if (node == nullptr) continue;
    bool skip = false;
    UIRoot* owner = nullptr;
    // Climbs to the nearest UI root, starting at the node itself. The node is passed over if it or
    // an ancestor on the way was already restyled as a subtree, or if that root is not this one,
    // as for a node since moved elsewhere.
    for (Node* n = node; n != nullptr; n = n->parent()) {
      auto* ui = dynamic_cast<UINode*>(n);
      if (ui == nullptr) continue;
      if (std::find(done.begin(), done.end(), ui) != done.end()) skip = true;
      if (ui->is_ui_root()) {
        owner = static_cast<UIRoot*>(ui);
        break;
      }
    }
    if (skip || owner != this) continue;
    for (const auto& c : node->children()) {
      auto* child = dynamic_cast<UINode*>(c.get());
      if (child == nullptr || child->find_attribute("__inline_anonymous") != nullptr) continue;
      const int match = match_structural_selectors(structural_selectors, *child);
      if (match == 1) {
        child->restyle();
      } else if (match == 2) {
        child->restyle_subtree();
        // Remembered so that later ids inside this child are skipped. If A's child C is restyled
        // here and a node below C comes next in the list, its climb meets C.
        done.push_back(child);
      }
    }
  }
}

// ---- a new computed style ---------------------------------------------------

void UINode::apply_style_change(const UIStyle& previous) {
  std::set<uint16_t> animated;
  if (SceneTree* t = tree()) {
    UIAnimationList& list = ui_animation_states(*t);
    // The order matters: animations are synced with the new style and sampled before the animated
    // properties are read, so one that starts with this very change already blocks transitions on
    // its properties.
    list.sync_from_style(*this, previous.animations, style.animations);
    list.sample_for_node(*this);
    animated = list.animated_properties(node_id());
  }
  if (!transforms_equal(previous.transform, style.transform) && animated.count(ui_prop::Translate) == 0 &&
      animated.count(ui_prop::Scale) == 0 && animated.count(ui_prop::Rotation) == 0) {
    start_transform_transition();
  }
  // Tweens address their target by node id within a tree, so a node lacking either just keeps its
  // new values.
  if (!style.transitions || style.transitions->empty() || tree() == nullptr || node_id() == 0) return;
  // Entries are copied: a transition writes old values back into the style.
  const std::vector<CssTransition> entries = *style.transitions;
  for (const CssTransition& entry : entries) {
    if (entry.property == 0) {
      // Property 0 stands for all properties. The two loops leave out key 20, the transform, which
      // was dealt with above.
      for (uint8_t key = 1; key <= 19; ++key) transition_property(*this, previous, entry, key, animated);
      for (uint8_t key = 21; key <= 23; ++key) transition_property(*this, previous, entry, key, animated);
    } else if (transition_tween_property(entry.property) != 0) {
      transition_property(*this, previous, entry, entry.property, animated);
    }
  }
}

void UINode::start_transform_transition() {
  const CssTransform t = style.transform.value_or(CssTransform{});
  // The percent parts of the translation are not tweened: they take their new values at once, on
  // every path below.
  effect_translate_percent = {t.translate_x_percent, t.translate_y_percent};
  const bool scale_same = near(effect_scale.x, t.scale_x) && near(effect_scale.y, t.scale_y);
  const bool translate_same = near(effect_translate.x, t.translate_x) && near(effect_translate.y, t.translate_y);
  const bool rotation_same = near(effect_rotation, t.rotation);
  SceneTree* tr = tree();
  if (tr == nullptr || node_id() == 0) {
    apply_transform_effects(t);
    return;
  }
  const CssTimingFunction linear{CssTimingKind::Linear, 0, 0, 1, 1};
  // Mixed kinds, or a node that now holds a matrix, are not interpolated. The three tweens get no
  // duration or delay, and the new transform is applied directly. A translation followed by a
  // rotation goes this way, two rotations do not.
  if (!one_kind(t) || effect_matrix_set) {
    start_tween(*tr, *this, ui_prop::Scale, TweenValue::vec2(effect_scale.x, effect_scale.y),
                TweenValue::vec2(t.scale_x, t.scale_y), 0, 0, linear);
    start_tween(*tr, *this, ui_prop::Translate, TweenValue::vec2(effect_translate.x, effect_translate.y),
                TweenValue::vec2(t.translate_x, t.translate_y), 0, 0, linear);
    start_tween(*tr, *this, ui_prop::Rotation, TweenValue::number(effect_rotation), TweenValue::number(t.rotation),
                0, 0, linear);
    apply_transform_effects(t);
    return;
  }
  // Points into style.transitions, so that list must not be replaced before the last use of
  // `entry` below.
  const CssTransition* entry = nullptr;
  if (style.transitions) {
    for (const CssTransition& e : *style.transitions) {
      if (e.duration > 0 && (e.property == kTransformKey || e.property == 0)) {
        entry = &e;
        break;
      }
    }
  }
  if (entry == nullptr) {
    apply_transform_effects(t);
    return;
  }
  const float delay = std::max(0.0f, entry->delay);
  // Tweens start from the effect values the node has now, not from the previous style, so a change
  // in mid-transition continues from where the node is. All three are started, but an unchanged
  // part gets duration 0: when only the translation differs, scale and rotation have nothing to
  // run.
  start_tween(*tr, *this, ui_prop::Translate, TweenValue::vec2(effect_translate.x, effect_translate.y),
              TweenValue::vec2(t.translate_x, t.translate_y), translate_same ? 0 : entry->duration, delay,
              entry->timing);
  start_tween(*tr, *this, ui_prop::Scale, TweenValue::vec2(effect_scale.x, effect_scale.y),
              TweenValue::vec2(t.scale_x, t.scale_y), scale_same ? 0 : entry->duration, delay, entry->timing);
  start_tween(*tr, *this, ui_prop::Rotation, TweenValue::number(effect_rotation), TweenValue::number(t.rotation),
              rotation_same ? 0 : entry->duration, delay, entry->timing);
  // The three tweens count as one transition under the transform key, recorded only if at least
  // one part really moves.
  if (!(scale_same && translate_same && rotation_same))
    start_ui_transition(ui_transition_states(*tr), node_id(), kTransformKey, delay, entry->duration);
}

}  // namespace game

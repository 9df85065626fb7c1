#include "ui/flex/node.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/log_once.h"
#include "platform/log.h"

namespace game::flex {

bool operator==(const Value& a, const Value& b) {
  if (a.unit != b.unit) return false;
  if (std::isnan(a.value) && std::isnan(b.value)) return true;
  return a.value == b.value;
}

bool operator==(const Style& a, const Style& b) {
  auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  if (a.display != b.display || a.flex_direction != b.flex_direction ||
      a.justify_content != b.justify_content || a.align_items != b.align_items ||
      a.align_content != b.align_content || a.align_self != b.align_self ||
      a.flex_wrap != b.flex_wrap || a.position_type != b.position_type || a.overflow != b.overflow ||
      !same(a.flex_grow, b.flex_grow) || !same(a.flex_shrink, b.flex_shrink) ||
      !same(a.aspect_ratio, b.aspect_ratio) || !(a.flex_basis == b.flex_basis) ||
      !(a.width == b.width) || !(a.height == b.height) || !(a.min_width == b.min_width) ||
      !(a.max_width == b.max_width) || !(a.min_height == b.min_height) ||
      !(a.max_height == b.max_height))
    return false;
  for (int e = 0; e < 4; ++e) {
    if (!(a.margin[e] == b.margin[e]) || !(a.padding[e] == b.padding[e]) ||
        !same(a.border[e], b.border[e]) || !(a.position[e] == b.position[e]))
      return false;
  }
  return a.gap[0] == b.gap[0] && a.gap[1] == b.gap[1];
}

namespace {

int idx(Edge e) { return static_cast<int>(e); }

// A size or inset length; non-finite numbers read as undefined.
Value length_value(float v, Unit unit) {
  if (!std::isfinite(v)) return kUndefinedValue;
  return {v, unit};
}

// Grow, shrink, gaps, paddings and borders: non-finite or negative is 0.
float non_negative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

// Stamps take the current epoch. Changes between two reads of any stamp
// share one epoch, so a change walks up only until it meets an ancestor
// already stamped with it (whose own ancestors then carry it too); a read
// makes the next change start a new epoch.
std::atomic<uint64_t> g_stamp_epoch{1};
std::atomic<bool> g_stamp_read{false};

void refuse(const char* key, const char* message) {
  if (log_once(key)) platform::log_warning("%s", message);
}

}  // namespace

Node::Node(const Config& config) : config_(&config) { stamp_chain(); }

Node::~Node() {
  if (parent_) parent_->remove_child(this);
  for (Node* c : children_) c->parent_ = nullptr;
}

void Node::invalidate_caches() {
  has_layout_cache_ = false;
  measure_count_ = 0;
  measure_next_ = 0;
}

void Node::dirty_chain() {
  // A dirty node's ancestors are dirty already, so the walk stops there.
  for (Node* n = this; n && !n->dirty_; n = n->parent_) n->dirty_ = true;
  stamp_chain();
}

void Node::stamp_chain() {
  // Unlike the dirty flag, the stamp goes up past dirty ancestors: a clean
  // layout can leave a dirty node behind, and the stamp must still move.
  if (g_stamp_read.exchange(false, std::memory_order_relaxed)) g_stamp_epoch.fetch_add(1, std::memory_order_relaxed);
  const uint64_t s = g_stamp_epoch.load(std::memory_order_relaxed);
  for (Node* n = this; n && n->subtree_stamp_ != s; n = n->parent_) n->subtree_stamp_ = s;
}

uint64_t Node::subtree_stamp() const {
  g_stamp_read.store(true, std::memory_order_relaxed);
  return subtree_stamp_;
}

void Node::changed() {
  changed_ = true;
  dirty_ = false;
  dirty_chain();
}

void Node::mark_dirty() {
  // An explicit mark also drops results the node got in this state before
  // (its measure function's answers may have changed).
  invalidate_caches();
  changed();
}

void Node::style_changing() {
  // The first change since the last layout keeps the style that layout saw.
  if (style_is_laid_out_) {
    laid_out_style_ = style_;
    style_is_laid_out_ = false;
  }
  box_valid_ = false;
}

template <class T>
void Node::set_field(T& field, const T& value) {
  if (field == value) return;
  style_changing();
  field = value;
  dirty_chain();
}

void Node::set_size(Value& field, Value value) {
  if (field == value) return;
  style_changing();
  field = value;
  dirty_chain();
}

bool Node::insert_child(Node* child, size_t index) {
  if (!child) return false;
  if (child->parent_) {
    refuse("flex.insert.has_parent", "flex: insert_child refused: the node already has a parent");
    return false;
  }
  // Only a node with children can be an ancestor, so a childless one needs
  // no walk up the tree.
  for (Node* n = this; n && (n == child || !child->children_.empty()); n = n->parent_) {
    if (n == child) {
      refuse("flex.insert.cycle", "flex: insert_child refused: the node is this node or one of its ancestors");
      return false;
    }
  }
  // A node with children is laid out from them, never measured.
  measure_ = nullptr;
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->parent_ = this;
  changed();
  return true;
}

void Node::remove_child(Node* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  child->parent_ = nullptr;
  changed();
}

void Node::remove_all_children() {
  if (children_.empty()) return;
  for (Node* c : children_) c->parent_ = nullptr;
  children_.clear();
  changed();
}

void Node::set_measure_func(MeasureFunc func) {
  if (func == measure_) return;
  if (func && !children_.empty()) {
    refuse("flex.measure.has_children", "flex: set_measure_func refused: the node has children");
    return;
  }
  measure_ = func;
  invalidate_caches();
  changed();
}

void Node::set_baseline_func(BaselineFunc func) {
  if (func == baseline_) return;
  baseline_ = func;
  changed();
}

void Node::set_display(Display v) { set_field(style_.display, v); }
void Node::set_flex_direction(FlexDirection v) { set_field(style_.flex_direction, v); }
void Node::set_justify_content(Justify v) { set_field(style_.justify_content, v); }
void Node::set_align_items(Align v) { set_field(style_.align_items, v); }
void Node::set_align_content(Align v) { set_field(style_.align_content, v); }
void Node::set_align_self(Align v) { set_field(style_.align_self, v); }
void Node::set_flex_wrap(Wrap v) { set_field(style_.flex_wrap, v); }
void Node::set_position_type(PositionType v) { set_field(style_.position_type, v); }
void Node::set_overflow(Overflow v) { set_field(style_.overflow, v); }

void Node::set_flex_grow(float v) { set_field(style_.flex_grow, non_negative(v)); }
void Node::set_flex_shrink(float v) { set_field(style_.flex_shrink, non_negative(v)); }
void Node::set_aspect_ratio(float v) {
  float r = std::isfinite(v) && v > 0 ? v : NAN;
  if (std::isnan(r) && std::isnan(style_.aspect_ratio)) return;
  set_field(style_.aspect_ratio, r);
}

void Node::set_flex_basis(float v) { set_size(style_.flex_basis, length_value(v, Unit::Point)); }
void Node::set_flex_basis_percent(float v) { set_size(style_.flex_basis, length_value(v, Unit::Percent)); }
void Node::set_flex_basis_auto() { set_size(style_.flex_basis, kAutoValue); }
void Node::set_width(float v) { set_size(style_.width, length_value(v, Unit::Point)); }
void Node::set_width_percent(float v) { set_size(style_.width, length_value(v, Unit::Percent)); }
void Node::set_width_auto() { set_size(style_.width, kAutoValue); }
void Node::set_height(float v) { set_size(style_.height, length_value(v, Unit::Point)); }
void Node::set_height_percent(float v) { set_size(style_.height, length_value(v, Unit::Percent)); }
void Node::set_height_auto() { set_size(style_.height, kAutoValue); }

void Node::set_min_width(float v) { set_size(style_.min_width, length_value(v, Unit::Point)); }
void Node::set_min_width_percent(float v) { set_size(style_.min_width, length_value(v, Unit::Percent)); }
void Node::set_max_width(float v) { set_size(style_.max_width, length_value(v, Unit::Point)); }
void Node::set_max_width_percent(float v) { set_size(style_.max_width, length_value(v, Unit::Percent)); }
void Node::set_min_height(float v) { set_size(style_.min_height, length_value(v, Unit::Point)); }
void Node::set_min_height_percent(float v) { set_size(style_.min_height, length_value(v, Unit::Percent)); }
void Node::set_max_height(float v) { set_size(style_.max_height, length_value(v, Unit::Point)); }
void Node::set_max_height_percent(float v) { set_size(style_.max_height, length_value(v, Unit::Percent)); }

void Node::set_margin(Edge e, float v) {
  set_size(style_.margin[idx(e)], {std::isfinite(v) ? v : 0.0f, Unit::Point});
}
void Node::set_margin_percent(Edge e, float v) {
  set_size(style_.margin[idx(e)], {std::isfinite(v) ? v : 0.0f, Unit::Percent});
}
void Node::set_margin_auto(Edge e) { set_size(style_.margin[idx(e)], kAutoValue); }
void Node::set_padding(Edge e, float v) { set_size(style_.padding[idx(e)], {non_negative(v), Unit::Point}); }
void Node::set_padding_percent(Edge e, float v) {
  set_size(style_.padding[idx(e)], {non_negative(v), Unit::Percent});
}
void Node::set_border(Edge e, float v) { set_field(style_.border[idx(e)], non_negative(v)); }
void Node::set_position(Edge e, float v) { set_size(style_.position[idx(e)], length_value(v, Unit::Point)); }
void Node::set_position_percent(Edge e, float v) {
  set_size(style_.position[idx(e)], length_value(v, Unit::Percent));
}
void Node::set_gap(Gutter g, float v) {
  set_size(style_.gap[static_cast<int>(g)], {non_negative(v), Unit::Point});
}
void Node::set_gap_percent(Gutter g, float v) {
  set_size(style_.gap[static_cast<int>(g)], {non_negative(v), Unit::Percent});
}

}  // namespace game::flex

#include "ui/flex/node.h"

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/log_once.h"
#include "platform/log.h"
#include "ui/flex/layout_internal.h"
#include "ui/flex/node_pool.h"

namespace game::flex {

bool operator==(const Style& a, const Style& b) {
  auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  // The minimum sizes first: between two calculations they are what changes.
  if (!(a.min_height == b.min_height) || !(a.min_width == b.min_width)) return false;
  if (a.display != b.display || a.flex_direction != b.flex_direction ||
      a.justify_content != b.justify_content || a.align_items != b.align_items ||
      a.align_content != b.align_content || a.align_self != b.align_self ||
      a.flex_wrap != b.flex_wrap || a.position_type != b.position_type || a.overflow != b.overflow ||
      !same(a.flex_grow, b.flex_grow) || !same(a.flex_shrink, b.flex_shrink) ||
      !same(a.aspect_ratio, b.aspect_ratio) || !(a.flex_basis == b.flex_basis) ||
      !(a.width == b.width) || !(a.height == b.height) || !(a.max_width == b.max_width) ||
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

void* Node::operator new(std::size_t size) { return detail::allocate_node(size); }
void* Node::operator new(std::size_t size, std::align_val_t) { return detail::allocate_node(size); }
void Node::operator delete(void* p) noexcept { detail::free_node(p); }
void Node::operator delete(void* p, std::align_val_t) noexcept { detail::free_node(p); }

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
  // The plain load first: most changes follow another change, not a read,
  // and a locked exchange on every setter stalls the stores around it.
  if (g_stamp_read.load(std::memory_order_relaxed) && g_stamp_read.exchange(false, std::memory_order_relaxed))
    g_stamp_epoch.fetch_add(1, std::memory_order_relaxed);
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

// Saved fields are found by their byte offset in the style.
static_assert(sizeof(Style) <= 0xff);
// Every length has a bit of its own in the masks of percent_bit; each count
// of `percent_counts_` fits its four bits.
static_assert(std::popcount(detail::kOwnerLengths) < 16 && std::popcount(detail::kHeightLengths) < 16);
static_assert(offsetof(Style, flex_basis) % sizeof(Value) == 0 && offsetof(Style, position) % sizeof(Value) == 0 &&
              offsetof(Style, gap) % sizeof(Value) == 0 && sizeof(Style) / sizeof(Value) <= 32);

void Node::take_saved_from_box() {
  // The saved values are those of an earlier layout: this one starts afresh.
  const Value& field = style_state_ == StyleState::kMinHeightInBox ? style_.min_height : style_.max_height;
  style_state_ = StyleState::kDiffers;
  saved_count_ = 0;
  if (changed_) return;
  saved_offset_[0] = static_cast<uint8_t>(reinterpret_cast<const unsigned char*>(&field) -
                                          reinterpret_cast<const unsigned char*>(&style_));
  saved_size_[0] = sizeof(Value);
  std::memcpy(&saved_value_[0], box_owner_, sizeof(Value));
  saved_count_ = 1;
}

void Node::save_whole_style() {
  // More fields than the node keeps: the whole laid-out style, rebuilt from
  // the current one (the field being changed not written yet) and the
  // values kept.
  if (!saved_style_) saved_style_ = std::make_unique<Style>();
  *saved_style_ = style_;
  auto* bytes = reinterpret_cast<unsigned char*>(saved_style_.get());
  for (int i = 0; i < saved_count_; ++i) std::memcpy(bytes + saved_offset_[i], &saved_value_[i], saved_size_[i]);
  saved_count_ = kSavedWhole;
}

namespace {

// What a length, by its place in the style, adds to `percent_counts_` while
// it is a percentage.
constexpr std::array<uint8_t, sizeof(Style) / sizeof(Value)> kPercentStep = [] {
  std::array<uint8_t, sizeof(Style) / sizeof(Value)> steps{};
  for (size_t i = 0; i < steps.size(); ++i) {
    const uint32_t bit = detail::percent_bit(i * sizeof(Value));
    steps[i] = static_cast<uint8_t>(((bit & detail::kOwnerLengths) ? 1 : 0) + ((bit & detail::kHeightLengths) ? 16 : 0));
  }
  return steps;
}();

// Which count of lengths set (`Style::inner_set`, `outer_set`) a length, by
// its place in the style, belongs to, and what it counts as set.
enum class Counted : uint8_t { kNone, kInnerLength, kInnerDefined, kOuterLength, kOuterDefined };
constexpr std::array<Counted, sizeof(Style) / sizeof(Value)> kCounted = [] {
  std::array<Counted, sizeof(Style) / sizeof(Value)> kinds{};
  auto mark = [&](size_t offset, int count, Counted kind) {
    for (int i = 0; i < count; ++i) kinds[offset / sizeof(Value) + i] = kind;
  };
  mark(offsetof(Style, max_width), 1, Counted::kInnerDefined);
  mark(offsetof(Style, max_height), 1, Counted::kInnerDefined);
  mark(offsetof(Style, padding), 4, Counted::kInnerLength);
  mark(offsetof(Style, margin), 4, Counted::kOuterLength);
  mark(offsetof(Style, position), 4, Counted::kOuterDefined);
  return kinds;
}();

// Not the initial value: a padding or margin other than +0 points (a -0 margin
// counts, so that an unset one resolves to +0 exactly); a maximum or inset
// that is defined.
bool counts_as_set(Value v, Counted kind) {
  if (kind == Counted::kInnerDefined || kind == Counted::kOuterDefined) return v.unit != Unit::Undefined;
  return !(v.unit == Unit::Point && v.value == 0 && !std::signbit(v.value));
}

}  // namespace

void Node::store_size(Value& field, Value value) {
  // A new minimum or maximum height changes one number of the remembered
  // box, so the box is mended instead of dropped (the minimum-size pass sets
  // one on most nodes between two calculations).
  const bool is_min = &field == &style_.min_height;
  const bool mend = box_valid_ && box_owner_free_ && (is_min || &field == &style_.max_height) &&
                    value.unit != Unit::Percent;
  if (mend && style_state_ == StyleState::kLaidOut && !changed_) {
    // The box stays valid; its owner sizes are not read.
    static_assert(sizeof box_owner_ == sizeof(Value));
    std::memcpy(box_owner_, &field, sizeof(Value));
    style_state_ = is_min ? StyleState::kMinHeightInBox : StyleState::kMaxHeightInBox;
  } else {
    style_changing(field);
  }
  const size_t at = static_cast<size_t>(reinterpret_cast<const unsigned char*>(&field) -
                                        reinterpret_cast<const unsigned char*>(&style_)) /
                    sizeof(Value);
  const int step = kPercentStep[at];
  percent_counts_ = static_cast<uint8_t>(percent_counts_ + step * ((value.unit == Unit::Percent) -
                                                                   (field.unit == Unit::Percent)));
  if (const Counted kind = kCounted[at]; kind != Counted::kNone) {
    const bool inner = kind == Counted::kInnerLength || kind == Counted::kInnerDefined;
    uint8_t& count = inner ? style_.inner_set : style_.outer_set;
    count = static_cast<uint8_t>(count + counts_as_set(value, kind) - counts_as_set(field, kind));
  }
  field = value;
  if (mend) {
    detail::Layouter::mend_box_height_limit(*this, is_min);
    box_valid_ = true;
  }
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
  has_measure_ = false;
  measure_ignores_height_ = false;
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

void Node::set_measure_func(MeasureFunc func, bool ignores_height) {
  if (!func) ignores_height = false;
  if (func == measure_ && ignores_height == measure_ignores_height_) return;
  if (func && !children_.empty()) {
    refuse("flex.measure.has_children", "flex: set_measure_func refused: the node has children");
    return;
  }
  measure_ = func;
  has_measure_ = func != nullptr;
  measure_ignores_height_ = ignores_height;
  invalidate_caches();
  changed();
}

void Node::set_baseline_func(BaselineFunc func) {
  if (func == baseline_) return;
  baseline_ = func;
  changed();
}

}  // namespace game::flex

#pragma once
// One box of the flexbox layout. Nodes form a tree (a node does not own its
// children); style setters mark the node and its ancestors dirty only when
// the value changes, and a layout redoes only dirty subtrees and changed
// constraints, measuring a clean leaf only for new constraints.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "ui/flex/config.h"
#include "ui/flex/flex_types.h"
#include "ui/flex/style.h"

namespace game::flex {

namespace detail {
struct Layouter;

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

// Leading and trailing physical edge of an axis (0 horizontal, 1 vertical).
inline int lead(int axis) { return axis == 0 ? kLeft : kTop; }
inline int trail(int axis) { return axis == 0 ? kRight : kBottom; }

// A node's resolved box against its parent's content box.
struct Box {
  float margin[4];
  bool margin_auto[4];
  // What a flex run asks of an item's style, kept with the box it reads
  // anyway: a relative offset from a defined inset; a percentage in the
  // height, its minimum or maximum, or the top or bottom inset.
  bool relative_offset;
  bool percent_heights;
  float padding[4];
  float border[4];
  float size[2];  // style width and height, NaN when auto
  float min[2];
  float max[2];

  float pb(int axis) const {
    return padding[lead(axis)] + padding[trail(axis)] + border[lead(axis)] + border[trail(axis)];
  }
  float mar(int axis) const { return margin[lead(axis)] + margin[trail(axis)]; }
  // Within min and max, never below padding and border.
  float clamp(float v, int axis) const {
    if (std::isnan(v)) v = 0;
    if (v > max[axis]) v = max[axis];
    if (v < min[axis]) v = min[axis];
    return std::max(v, pb(axis));
  }
};

// The bit of a length of the style, by its byte offset there, in a node's
// record of which lengths are percentages.
inline constexpr uint32_t percent_bit(size_t offset_in_style) { return 1u << (offset_in_style / sizeof(Value)); }

// A remembered result: border-box constraints and percentage bases in, size out.
struct CacheEntry {
  float width;
  float height;
  MeasureMode width_mode;
  MeasureMode height_mode;
  // Flags in one byte, so that two entries fill a cache line; a whole byte
  // (not bit-fields), so that storing an entry writes it without reading.
  // Per axis: the result is the size the content asked for (a leaf's
  // measure, not raised to a minimum or to its padding and border).
  static constexpr uint8_t kFittedWidth = 1, kFittedHeight = 2;
  // A container's answer for a height that was not exact, R its height:
  // `kBoundFree`, any height bound from R up, or none, gives the same result;
  // `kExactFree`, so does exactly R (with an exact width); children's boxes
  // included.
  static constexpr uint8_t kBoundFree = 4, kExactFree = 8;
  // A measure of a column of fixed width whose items' heights no bound
  // changes: under any bound that is not exact its height follows from the
  // lines' extent `content` alone.
  static constexpr uint8_t kAnyBound = 16;
  // A container's layout entry that also answers the measure which laid it
  // out: the ring gets it only once the entry is replaced or dropped (most
  // such entries never are, and the ring's line is not written).
  static constexpr uint8_t kPending = 32;
  uint8_t flags;
  float content;
  float owner_width;
  float owner_height;
  Size result;

  static uint8_t flags_of(bool fitted_width, bool fitted_height, bool bound_free, bool exact_free, bool any_bound) {
    return static_cast<uint8_t>(fitted_width | fitted_height << 1 | bound_free << 2 | exact_free << 3 | any_bound << 4);
  }
  bool fitted_width() const { return flags & kFittedWidth; }
  bool fitted_height() const { return flags & kFittedHeight; }
  bool bound_free() const { return flags & kBoundFree; }
  bool exact_free() const { return flags & kExactFree; }
  bool any_bound() const { return flags & kAnyBound; }
  bool pending() const { return flags & kPending; }
};
}  // namespace detail

class alignas(64) Node {
 public:
  explicit Node(const Config& config);
  // Detaches the node from its parent and its children from it; frees none.
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Nodes made with new come from slabs of their own (ui/flex/node_pool.h).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t align);
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, std::align_val_t align) noexcept;

  const Config& config() const { return *config_; }
  void set_context(void* context) { context_ = context; }
  void* context() const { return context_; }

  // Tree. An insert removes the node's measure function first (a node with
  // children measures nothing). Inserting a child that has a parent, or this
  // node or an ancestor of it, is refused and logged once; returns false.
  bool insert_child(Node* child, size_t index);
  void remove_child(Node* child);
  void remove_all_children();
  Node* parent() const { return parent_; }
  size_t child_count() const { return children_.size(); }
  Node* child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }

  // Callbacks. Null removes; setting one on a node with children is refused
  // and logged once.
  void set_measure_func(MeasureFunc func) { set_measure_func(func, false); }
  // `ignores_height`: the function's answer never depends on a height that
  // is not exact (text wrapped by its width), so measures that differ only
  // there share one answer. The promise goes with the function: setting
  // another clears it.
  void set_measure_func(MeasureFunc func, bool ignores_height);
  bool measure_ignores_height() const { return measure_ignores_height_; }
  bool has_measure_func() const { return has_measure_; }
  MeasureFunc measure_func() const { return measure_; }
  void set_baseline_func(BaselineFunc func);
  bool has_baseline_func() const { return baseline_ != nullptr; }

  // Dirties the node and its ancestors: the next layout measures it again.
  void mark_dirty();
  bool is_dirty() const { return dirty_; }
  // Rises whenever this node or one below it changes (a style value, the
  // children, a callback, a mark): an equal value means the subtree is as it
  // was, so results computed from it still hold.
  uint64_t subtree_stamp() const;

  // Lays out the tree below this node for an available size (NaN: undefined,
  // the node takes its content size), left to right.
  void calculate_layout(float width, float height);
  const Layout& layout() const { return layout_; }

  // Style. Non-finite sizes read as undefined; non-finite or negative grow,
  // shrink, gaps, paddings and borders as 0; non-finite margins as 0.
  const Style& style() const { return style_; }

  void set_display(Display v);
  Display display() const { return style_.display; }
  void set_flex_direction(FlexDirection v);
  FlexDirection flex_direction() const { return style_.flex_direction; }
  void set_justify_content(Justify v);
  Justify justify_content() const { return style_.justify_content; }
  void set_align_items(Align v);
  Align align_items() const { return style_.align_items; }
  void set_align_content(Align v);
  Align align_content() const { return style_.align_content; }
  void set_align_self(Align v);
  Align align_self() const { return style_.align_self; }
  void set_flex_wrap(Wrap v);
  Wrap flex_wrap() const { return style_.flex_wrap; }
  void set_position_type(PositionType v);
  PositionType position_type() const { return style_.position_type; }
  void set_overflow(Overflow v);
  Overflow overflow() const { return style_.overflow; }

  void set_flex_grow(float v);
  float flex_grow() const { return style_.flex_grow; }
  void set_flex_shrink(float v);
  float flex_shrink() const { return style_.flex_shrink; }
  // Width divided by height; NaN, zero or negative: none.
  void set_aspect_ratio(float v);
  float aspect_ratio() const { return style_.aspect_ratio; }

  void set_flex_basis(float points);
  void set_flex_basis_percent(float percent);
  void set_flex_basis_auto();
  Value flex_basis() const { return style_.flex_basis; }
  void set_width(float points);
  void set_width_percent(float percent);
  void set_width_auto();
  Value width() const { return style_.width; }
  void set_height(float points);
  void set_height_percent(float percent);
  void set_height_auto();
  Value height() const { return style_.height; }

  void set_min_width(float points);
  void set_min_width_percent(float percent);
  Value min_width() const { return style_.min_width; }
  void set_max_width(float points);
  void set_max_width_percent(float percent);
  Value max_width() const { return style_.max_width; }
  void set_min_height(float points);
  void set_min_height_percent(float percent);
  Value min_height() const { return style_.min_height; }
  void set_max_height(float points);
  void set_max_height_percent(float percent);
  Value max_height() const { return style_.max_height; }

  void set_margin(Edge edge, float points);
  void set_margin_percent(Edge edge, float percent);
  void set_margin_auto(Edge edge);
  Value margin(Edge edge) const { return style_.margin[static_cast<int>(edge)]; }
  void set_padding(Edge edge, float points);
  void set_padding_percent(Edge edge, float percent);
  Value padding(Edge edge) const { return style_.padding[static_cast<int>(edge)]; }
  void set_border(Edge edge, float points);
  float border(Edge edge) const { return style_.border[static_cast<int>(edge)]; }
  // Insets: NaN leaves the edge undefined.
  void set_position(Edge edge, float points);
  void set_position_percent(Edge edge, float percent);
  Value position(Edge edge) const { return style_.position[static_cast<int>(edge)]; }
  void set_gap(Gutter gutter, float points);
  void set_gap_percent(Gutter gutter, float percent);
  Value gap(Gutter gutter) const { return style_.gap[static_cast<int>(gutter)]; }

 private:
  friend struct detail::Layouter;
  static constexpr int kMeasureCacheSize = 8;

  void dirty_chain();
  void stamp_chain();
  void changed();
  void invalidate_caches();
  // The setters are inline: most calls set the value a node already has.
  template <class T>
  void set_field(T& field, const T& value) {
    if (field == value) return;
    style_changing(field);
    field = value;
    dirty_chain();
  }
  void set_size(Value& field, Value value) {
    if (!(field == value)) store_size(field, value);
  }
  void store_size(Value& field, Value value);
  // A gap with `Style::has_gap` kept up.
  void set_gap_value(Gutter g, Value value) {
    Value& field = style_.gap[static_cast<int>(g)];
    if (field == value) return;
    store_size(field, value);
    auto zero = [](Value v) { return v.unit == Unit::Point && v.value == 0; };
    style_.has_gap = !(zero(style_.gap[0]) && zero(style_.gap[1]));
  }
  // Before a style field takes a new value: keeps what the last layout saw
  // of it and drops the remembered box.
  template <class T>
  void style_changing(const T& field) {
    // A changed node lays out again whatever its style: nothing to keep (and
    // its saved values are not read until it is laid out).
    if (style_state_ == StyleState::kLaidOut) {
      style_state_ = StyleState::kDiffers;
      if (!changed_) saved_count_ = 0;
    } else if (style_state_ >= StyleState::kMinHeightInBox) {
      take_saved_from_box();
    }
    if (!changed_) save_field(field);
    box_valid_ = false;
  }
  template <class T>
  void save_field(const T& field) {
    static_assert(sizeof(T) == 1 || sizeof(T) == sizeof(float) || sizeof(T) == sizeof(Value));
    if (saved_count_ == kSavedWhole) {
      style_state_ = StyleState::kMayDiffer;
      return;
    }
    const auto offset = static_cast<uint8_t>(reinterpret_cast<const unsigned char*>(&field) -
                                             reinterpret_cast<const unsigned char*>(&style_));
    for (int i = 0; i < saved_count_; ++i)
      if (saved_offset_[i] == offset) {
        // The first change kept the laid-out value; this one may put it back.
        style_state_ = StyleState::kMayDiffer;
        return;
      }
    if (saved_count_ == kSavedFields) {
      save_whole_style();
      return;
    }
    saved_offset_[saved_count_] = offset;
    saved_size_[saved_count_] = sizeof(T);
    std::memcpy(&saved_value_[saved_count_], &field, sizeof(T));
    ++saved_count_;
  }
  void save_whole_style();
  // The laid-out value kept in `box_owner_` into the saved values.
  void take_saved_from_box();
  // Whether the style differs from the one the last layout saw (valid while
  // `style_state_` is not kLaidOut and `changed_` is not set).
  bool style_differs_from_laid_out() const;

  // Grouped by cache line (the node is aligned to one), so that each walk
  // over the tree touches few lines of a node. First what every walk reads:
  // the links, the flags, the pass state.
  Node* parent_ = nullptr;
  std::vector<Node*> children_;
  // The UI's node behind this one, which a measure function reads.
  void* context_ = nullptr;
  uint64_t subtree_stamp_ = 0;
  // Layout state: the caches are valid while the node is clean or were
  // filled during the current pass (`cache_pass_`).
  uint32_t cache_pass_ = 0;
  // Dirty: something in the subtree may have changed since the last layout.
  // Changed: the children or callbacks did change, or mark_dirty was called.
  // A dirty node whose style is back to the one it was laid out with and
  // whose children are all unchanged keeps its caches.
  bool dirty_ = true;
  bool changed_ = true;
  // Whether the style is the one the last layout saw. Once a setter changes
  // it, the laid-out values of the fields it changed are kept (a layout
  // copies nothing): up to kSavedFields in the node, beyond that the whole
  // laid-out style in `saved_style_`. While every change was the first of
  // its field, the style differs for sure (a setter stores only a new
  // value), and the next layout need not read the saved values' line.
  // When the first change is to a minimum or maximum height that mends a
  // box standing for every owner size (what the minimum-size pass does to
  // most nodes), the laid-out value goes into `box_owner_`, unused then, in
  // the line the mend writes anyway; a further change moves it to the saved
  // values.
  // (Ordered so that one test finds the states that differ for sure, and
  // one those that keep a value in the box.)
  enum class StyleState : uint8_t { kLaidOut, kMayDiffer, kDiffers, kMinHeightInBox, kMaxHeightInBox };
  StyleState style_state_ = StyleState::kDiffers;
  bool has_measure_ = false;  // measure_ is set
  bool measure_ignores_height_ = false;
  bool has_layout_cache_ = false;
  // `box_` is the style resolved against `box_owner_`; without percentages
  // in its edges and sizes it stands for every owner size. A style change
  // drops it.
  bool box_valid_ = false;
  bool box_owner_free_ = false;
  // Laid out in a flex line after its parent's first.
  bool later_line_ = false;
  uint8_t measure_count_ = 0;
  uint8_t measure_next_ = 0;
  // How many lengths of the style are percentages: the low four bits count
  // those a box resolves against its owner (margins, paddings, sizes and
  // their limits), the high four those behind `Box::percent_heights`. Kept
  // by store_size from a length's old and new unit; here, so that resolving
  // a box asks this line instead of every unit.
  uint8_t percent_counts_ = 0;

  // The style's lines (its order puts what a flex run reads of an item
  // first), then, in its last line, the saved laid-out values and what is
  // rarely read.
  Style style_;
  static constexpr int kSavedFields = 2;
  uint64_t saved_value_[kSavedFields] = {};
  uint8_t saved_offset_[kSavedFields] = {};
  uint8_t saved_size_[kSavedFields] = {};
  // Read and written with the saved values only.
  static constexpr uint8_t kSavedWhole = 0xff;
  uint8_t saved_count_ = 0;  // kSavedWhole: `saved_style_` holds it all
  const Config* config_;
  BaselineFunc baseline_ = nullptr;
  std::unique_ptr<Style> saved_style_;

  // The result, alone in its line: the UI reads it back.
  alignas(64) Layout layout_;

  // What a layout call reads beyond the first line: the box and the
  // remembered results.
  // The first entry shares the box's second line, which resolving the box
  // writes anyway: a leaf's ring starts there (a leaf is measured right after
  // its box is resolved, and keeps no layout entry), a container's layout
  // entry goes there and its ring follows (a container is laid out in every
  // pass that reaches it, measured only in some). Whether the node is a
  // leaf changes only with its measure function, which drops both.
  // The box, its owner and the entries are left unset by the constructor:
  // each is read only once written (`box_valid_`, `measure_count_`,
  // `has_layout_cache_` say so), and a new node writes no line it may never
  // use (most of the ring stays unused on most nodes).
  detail::Box box_;
  float box_owner_[2];
  MeasureFunc measure_ = nullptr;
  detail::CacheEntry cache_entries_[kMeasureCacheSize + 1];
  detail::CacheEntry& layout_cache() { return cache_entries_[0]; }
};

namespace detail {
// A size or inset length; non-finite numbers read as undefined.
inline Value length_value(float v, Unit unit) {
  if (!std::isfinite(v)) return kUndefinedValue;
  return {v, unit};
}

// Grow, shrink, gaps, paddings and borders: non-finite or negative is 0.
inline float non_negative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }
}  // namespace detail

inline bool Node::style_differs_from_laid_out() const {
  if (saved_count_ == kSavedWhole) return !(style_ == *saved_style_);
  // Field by field as the style's own comparison: enumerations by value,
  // numbers with NaN equal to NaN, lengths by unit and number.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&style_);
  for (int i = 0; i < saved_count_; ++i) {
    const unsigned char* now = bytes + saved_offset_[i];
    switch (saved_size_[i]) {
      case sizeof(float): {
        float a, b;
        std::memcpy(&a, now, sizeof a);
        std::memcpy(&b, &saved_value_[i], sizeof b);
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) return true;
        break;
      }
      case sizeof(Value): {
        Value a, b;
        std::memcpy(&a, now, sizeof a);
        std::memcpy(&b, &saved_value_[i], sizeof b);
        if (!(a == b)) return true;
        break;
      }
      default: {
        unsigned char b;
        std::memcpy(&b, &saved_value_[i], 1);
        if (*now != b) return true;
        break;
      }
    }
  }
  return false;
}

inline void Node::set_display(Display v) { set_field(style_.display, v); }
inline void Node::set_flex_direction(FlexDirection v) { set_field(style_.flex_direction, v); }
inline void Node::set_justify_content(Justify v) { set_field(style_.justify_content, v); }
inline void Node::set_align_items(Align v) { set_field(style_.align_items, v); }
inline void Node::set_align_content(Align v) { set_field(style_.align_content, v); }
inline void Node::set_align_self(Align v) { set_field(style_.align_self, v); }
inline void Node::set_flex_wrap(Wrap v) { set_field(style_.flex_wrap, v); }
inline void Node::set_position_type(PositionType v) { set_field(style_.position_type, v); }
inline void Node::set_overflow(Overflow v) { set_field(style_.overflow, v); }

inline void Node::set_flex_grow(float v) { set_field(style_.flex_grow, detail::non_negative(v)); }
inline void Node::set_flex_shrink(float v) { set_field(style_.flex_shrink, detail::non_negative(v)); }
inline void Node::set_aspect_ratio(float v) {
  float r = std::isfinite(v) && v > 0 ? v : NAN;
  if (std::isnan(r) && std::isnan(style_.aspect_ratio)) return;
  set_field(style_.aspect_ratio, r);
}

inline void Node::set_flex_basis(float v) { set_size(style_.flex_basis, detail::length_value(v, Unit::Point)); }
inline void Node::set_flex_basis_percent(float v) { set_size(style_.flex_basis, detail::length_value(v, Unit::Percent)); }
inline void Node::set_flex_basis_auto() { set_size(style_.flex_basis, kAutoValue); }
inline void Node::set_width(float v) { set_size(style_.width, detail::length_value(v, Unit::Point)); }
inline void Node::set_width_percent(float v) { set_size(style_.width, detail::length_value(v, Unit::Percent)); }
inline void Node::set_width_auto() { set_size(style_.width, kAutoValue); }
inline void Node::set_height(float v) { set_size(style_.height, detail::length_value(v, Unit::Point)); }
inline void Node::set_height_percent(float v) { set_size(style_.height, detail::length_value(v, Unit::Percent)); }
inline void Node::set_height_auto() { set_size(style_.height, kAutoValue); }

inline void Node::set_min_width(float v) { set_size(style_.min_width, detail::length_value(v, Unit::Point)); }
inline void Node::set_min_width_percent(float v) { set_size(style_.min_width, detail::length_value(v, Unit::Percent)); }
inline void Node::set_max_width(float v) { set_size(style_.max_width, detail::length_value(v, Unit::Point)); }
inline void Node::set_max_width_percent(float v) { set_size(style_.max_width, detail::length_value(v, Unit::Percent)); }
inline void Node::set_min_height(float v) { set_size(style_.min_height, detail::length_value(v, Unit::Point)); }
inline void Node::set_min_height_percent(float v) { set_size(style_.min_height, detail::length_value(v, Unit::Percent)); }
inline void Node::set_max_height(float v) { set_size(style_.max_height, detail::length_value(v, Unit::Point)); }
inline void Node::set_max_height_percent(float v) { set_size(style_.max_height, detail::length_value(v, Unit::Percent)); }

inline void Node::set_margin(Edge e, float v) {
  set_size(style_.margin[static_cast<int>(e)], {std::isfinite(v) ? v : 0.0f, Unit::Point});
}
inline void Node::set_margin_percent(Edge e, float v) {
  set_size(style_.margin[static_cast<int>(e)], {std::isfinite(v) ? v : 0.0f, Unit::Percent});
}
inline void Node::set_margin_auto(Edge e) { set_size(style_.margin[static_cast<int>(e)], kAutoValue); }
inline void Node::set_padding(Edge e, float v) { set_size(style_.padding[static_cast<int>(e)], {detail::non_negative(v), Unit::Point}); }
inline void Node::set_padding_percent(Edge e, float v) {
  set_size(style_.padding[static_cast<int>(e)], {detail::non_negative(v), Unit::Percent});
}
inline void Node::set_border(Edge e, float v) {
  float& field = style_.border[static_cast<int>(e)];
  const float value = detail::non_negative(v);
  if (field == value) return;
  style_changing(field);
  style_.inner_set = static_cast<uint8_t>(style_.inner_set + (value != 0) - (field != 0));
  field = value;
  dirty_chain();
}
inline void Node::set_position(Edge e, float v) { set_size(style_.position[static_cast<int>(e)], detail::length_value(v, Unit::Point)); }
inline void Node::set_position_percent(Edge e, float v) {
  set_size(style_.position[static_cast<int>(e)], detail::length_value(v, Unit::Percent));
}
inline void Node::set_gap(Gutter g, float v) { set_gap_value(g, {detail::non_negative(v), Unit::Point}); }
inline void Node::set_gap_percent(Gutter g, float v) { set_gap_value(g, {detail::non_negative(v), Unit::Percent}); }

}  // namespace game::flex

#pragma once
// Shared pieces of the layout passes (layout.cpp drives and caches,
// flex_lines.cpp runs the flex algorithm, absolute_layout.cpp places
// absolutely positioned children). Private to ui/flex.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "ui/flex/node.h"

namespace game::flex::detail {

inline bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Constraint {
  float size;
  MeasureMode mode;
};
inline constexpr Constraint kUndefined{NAN, MeasureMode::Undefined};
inline Constraint exactly(float v) { return {std::max(0.0f, v), MeasureMode::Exactly}; }
inline Constraint at_most(float v) { return {std::max(0.0f, v), MeasureMode::AtMost}; }

// A length against a percentage base; NaN when it does not resolve.
inline float resolve(Value v, float base) {
  switch (v.unit) {
    case Unit::Point:
      return v.value;
    case Unit::Percent:
      return std::isnan(base) ? NAN : v.value * base / 100.0f;
    default:
      return NAN;
  }
}

inline float resolve_or_zero(Value v, float base) {
  float r = resolve(v, base);
  return std::isfinite(r) ? r : 0.0f;
}

inline bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
inline bool is_reverse(FlexDirection d) {
  return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse;
}
// The setter stores a ratio only when finite and positive, NaN otherwise,
// so the sign test alone tells one.
inline bool has_ratio(const Style& s) { return s.aspect_ratio > 0; }

// A box's minimum and maximum from a resolved length.
inline float box_min(float r) { return std::isfinite(r) ? std::max(0.0f, r) : 0.0f; }
inline float box_max(float r) { return std::isfinite(r) ? std::max(0.0f, r) : kInf; }

// `OwnerFree`: no margin, padding, size, minimum or maximum of the style is
// a percentage (none of kOwnerLengths). `percent_heights` comes from the
// node's record of its percentages. Then every such length resolves to
// its stored number, which the setters keep finite for points and NaN for
// auto and undefined, so the unit need not be looked at.
template <bool OwnerFree>
inline float box_length(Value v, float base) {
  if constexpr (OwnerFree) return v.value;
  else return resolve(v, base);
}

template <bool OwnerFree>
inline Box box_of(const Style& s, float owner_w, float owner_h, bool percent_heights) {
  Box b;
  b.percent_heights = percent_heights;
  // The lines of maximums, paddings and borders and of margins and insets
  // are read only when something in them is set; unset, each resolves to
  // what is written here.
  if (s.outer_set) {
    for (int e = 0; e < 4; ++e) {
      b.margin_auto[e] = s.margin[e].unit == Unit::Auto;
      // Margins and paddings take percentages of the parent's content width.
      const float m = box_length<OwnerFree>(s.margin[e], owner_w);
      b.margin[e] = std::isfinite(m) ? m : 0.0f;
    }
    const Value* p = s.position;
    b.relative_offset = s.position_type == PositionType::Relative &&
                        (p[kLeft].unit != Unit::Undefined || p[kTop].unit != Unit::Undefined ||
                         p[kRight].unit != Unit::Undefined || p[kBottom].unit != Unit::Undefined);
  } else {
    for (int e = 0; e < 4; ++e) {
      b.margin_auto[e] = false;
      b.margin[e] = 0.0f;
    }
    b.relative_offset = false;
  }
  float maxs[2] = {NAN, NAN};
  if (s.inner_set) {
    for (int e = 0; e < 4; ++e) {
      const float p = box_length<OwnerFree>(s.padding[e], owner_w);
      b.padding[e] = std::max(0.0f, std::isfinite(p) ? p : 0.0f);
      b.border[e] = s.border[e];
    }
    maxs[0] = box_length<OwnerFree>(s.max_width, owner_w);
    maxs[1] = box_length<OwnerFree>(s.max_height, owner_h);
  } else {
    for (int e = 0; e < 4; ++e) b.padding[e] = b.border[e] = 0.0f;
  }
  b.size[0] = box_length<OwnerFree>(s.width, owner_w);
  b.size[1] = box_length<OwnerFree>(s.height, owner_h);
  float mins[2] = {box_length<OwnerFree>(s.min_width, owner_w), box_length<OwnerFree>(s.min_height, owner_h)};
  for (int a = 0; a < 2; ++a) {
    if (!std::isfinite(b.size[a]) || b.size[a] < 0) b.size[a] = std::isfinite(b.size[a]) ? 0 : NAN;
    b.min[a] = box_min(mins[a]);
    b.max[a] = box_max(maxs[a]);
  }
  return b;
}

// Sets of lengths of a style, a bit per length (percent_bit).
inline constexpr uint32_t length_bits(size_t offset, int count = 1) {
  uint32_t bits = 0;
  for (int i = 0; i < count; ++i) bits |= percent_bit(offset + i * sizeof(Value));
  return bits;
}
// A box from the style depends on the owner's size when one of these is a
// percentage.
inline constexpr uint32_t kOwnerLengths =
    length_bits(offsetof(Style, margin), 4) | length_bits(offsetof(Style, padding), 4) |
    length_bits(offsetof(Style, width)) | length_bits(offsetof(Style, height)) | length_bits(offsetof(Style, min_width)) |
    length_bits(offsetof(Style, max_width)) | length_bits(offsetof(Style, min_height)) |
    length_bits(offsetof(Style, max_height));
// A box's `percent_heights`.
inline constexpr uint32_t kHeightLengths =
    length_bits(offsetof(Style, height)) | length_bits(offsetof(Style, min_height)) |
    length_bits(offsetof(Style, max_height)) | length_bits(offsetof(Style, position) + kTop * sizeof(Value)) |
    length_bits(offsetof(Style, position) + kBottom * sizeof(Value));

inline float size_of(const Size& s, int axis) { return axis == 0 ? s.width : s.height; }

// One layout pass. Constraints are on border boxes; owner sizes are the
// parent's content box (NaN where it is not definite), the base of the node's
// percentages. `perform` lays the subtree out; without it only the size is
// wanted (children keep their boxes).
struct Layouter {
  // About 800 bytes of call stack a level: 2048 levels stay well inside the
  // main thread's stack, also under a nested layout from a measure function.
  static constexpr int kMaxDepth = 2048;

  uint32_t pass;
  int depth = 0;
  // The last `layout` answer's `bound_free` (see CacheEntry), for the caller;
  // a container's only.
  bool answer_bound_free = false;
  // What the last `flex` run proved about its result (see CacheEntry).
  bool run_bound_free = false;
  bool run_exact_free = false;
  bool run_any_bound = false;
  float run_content = 0;
  // Set by `flex` for its next measure call: the item's final layout will
  // most likely be at the size measured.
  bool lay_out_next = false;

  // `known`, when given, is box_of<...>(n's style, owner_w, owner_h), already resolved by the caller.
  Size layout(Node& n, Constraint cw, Constraint ch, float owner_w, float owner_h, bool perform,
              const Box* known = nullptr) {
    return layout_apart(n, cw.size, cw.mode, ch.size, ch.mode, owner_w, owner_h, perform, known);
  }
  // `layout` with each constraint's size and mode apart: every argument then
  // comes in a register of its own, not two packed in one to be taken apart.
  Size layout_apart(Node& n, float width, MeasureMode width_mode, float height, MeasureMode height_mode,
                    float owner_w, float owner_h, bool perform, const Box* known);
  // `fitted` tells per axis whether the size is the measure's own answer.
  Size measure_leaf(Node& n, const Box& b, const Constraint c[2], bool fitted[2]);
  Size flex(Node& n, const Box& b, const Constraint c[2], bool perform);
  // `inner` is n's final content size, `out` its border box.
  void layout_absolute(Node& n, Node& child, const Box& b, const float inner[2], Size out);
  static float baseline_of(Node& n);
  static void zero(Node& n);
  // Clears the dirty flag of subtrees that are back to how they were laid
  // out; true when something below `n` did change.
  static bool settle(Node& n);
  // Its children or callbacks changed, or its style is not the one it was
  // laid out with.
  static bool own_change(const Node& n) {
    return n.changed_ || n.style_state_ >= Node::StyleState::kDiffers ||
           (n.style_state_ == Node::StyleState::kMayDiffer && n.style_differs_from_laid_out());
  }
  // On a layout's first visit to a dirty n in this pass that did not change
  // itself: what `settle` from the root would decide for it, n's caches
  // dropped when something below it changed.
  void settle_on_visit(Node& n);
  static void mark_laid_out(Node& n);
  // box_of<...>(n's style, owner_w, owner_h), remembered on the node.
  static const Box& box(Node& n, float owner_w, float owner_h);
  // Whether the box remembered on n is the one `box` would give; inline, so
  // a flex run takes its children's boxes without a call when they hold.
  static bool box_holds(const Node& n, float owner_w, float owner_h) {
    return n.box_valid_ && (n.box_owner_free_ || (same(n.box_owner_[0], owner_w) && same(n.box_owner_[1], owner_h)));
  }
  // After n's minimum (`is_min`) or maximum height took a new value that is
  // not a percentage, n's box standing for every owner size: brings the box
  // up to date (what box_of now gives). Heights are what the minimum-size
  // pass sets between two calculations; widths it sets before the first one,
  // when there is no box to mend.
  static void mend_box_height_limit(Node& n, bool is_min) {
    const Value& field = is_min ? n.style_.min_height : n.style_.max_height;
    const float r = field.unit == Unit::Point ? field.value : NAN;
    // Neither the old value nor the new one is a percentage: `percent_heights` holds.
    if (is_min) n.box_.min[1] = box_min(r);
    else n.box_.max[1] = box_max(r);
  }
  // Into n's ring of measure answers, over the oldest once it is full.
  // `ring` is n's ring (cache_entries_ from 0 on a leaf, from 1 on a
  // container), from what the caller knows of n.
  static void remember_measure(Node& n, CacheEntry* ring, const CacheEntry& entry) {
    ring[n.measure_next_] = entry;
    n.measure_next_ = static_cast<uint8_t>((n.measure_next_ + 1) % Node::kMeasureCacheSize);
    n.measure_count_ = static_cast<uint8_t>(std::min(n.measure_count_ + 1, Node::kMeasureCacheSize));
  }
  // Before n's layout entry is replaced or dropped: one that also answers a
  // measure goes into the ring, where that measure would have left it.
  static void keep_pending(Node& n) {
    if (!n.has_layout_cache_ || !n.layout_cache().pending()) return;
    CacheEntry e = n.layout_cache();
    e.flags = static_cast<uint8_t>(e.flags & ~CacheEntry::kPending);
    remember_measure(n, n.cache_entries_ + 1, e);
  }
  static void drop_layout_entry(Node& n) {
    keep_pending(n);
    n.has_layout_cache_ = false;
  }
  // The size and the resolved edges into n's layout, which then is current.
  static void write_layout(Node& n, const Box& b, Size s);
  static bool usable(const CacheEntry& e, Constraint cw, Constraint ch, float ow, float oh,
                     bool leaf);
  // A container's answer for another height it provably gives the same for.
  static bool repeat_usable(const Node& n, const CacheEntry& e, Constraint cw, Constraint ch, float ow, float oh);
  static bool axis_usable(float old_size, MeasureMode old_mode, float old_result, bool old_fitted,
                          Constraint c, bool leaf);
  // `flex` for one main axis and wrapping (flex_lines.cpp): the axis indexes
  // and the single line of a container that does not wrap are then fixed.
  template <bool kRow, bool kWrap>
  Size flex_run(Node& n, const Box& b, const Constraint c[2], bool perform);
};

}  // namespace game::flex::detail

// The flex algorithm (CSS Flexible Box Layout §9) over border-box sizes:
// base sizes, lines, flexible lengths, cross sizes, alignment.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/flex/layout_internal.h"

namespace game::flex::detail {
namespace {

// The child's box is the one remembered on the child (nothing rewrites it
// while its parent lays it out); the sums of its edges along each axis are
// taken once.
struct Item {
  Item() {}  // every field is set before it is read
  Node* node;
  const Box* box;
  float mar_m;
  float mar_x;
  float pb_m;
  float pb_x;
  float grow;
  float shrink;
  Align align;
  bool stretch;
  bool ratio;  // the item has an aspect ratio
  bool baseline;
  bool frozen;
  float base;
  float hypo;
  float target;
  float cross;
  float ascent;
  float pos_main;
  float pos_cross;
  float violation;
  // What shrinking may take: the base size above padding and border (set
  // for the items a shrinking line leaves flexible).
  float shrink_room;
  // The tallest answer of this item's calls whose height bound follows the
  // container's (for the run's proofs).
  float need_h;
};

struct Line {
  size_t begin;
  size_t end;
  float hypo;  // the items' outer hypothetical main sizes and the gaps between them
  float gaps;  // the gaps between its items
  float cross;
  float pos;
  float max_ascent;
};

// The buffers of one flex call, kept per thread with their capacity so that
// laying out allocates nothing once warm. Calls nest (a child's flex run, a
// measure function laying out another tree) and end in reverse order, so the
// buffer sets form a stack; each set has a place of its own, so pointers
// into it stay valid while deeper calls add sets. The items are a plain
// array (every field of an item is set before it is read); only a container
// that wraps uses the line vector.
struct Buffers {
  std::unique_ptr<Item[]> items;
  size_t item_capacity = 0;
  std::vector<Line> lines;
  std::vector<Node*> absolutes;
};

class Scratch {
 public:
  // Most containers have one or two children: a run over them that needs no
  // line vector keeps its items in its own frame.
  static constexpr size_t kLocal = 2;

  Scratch(size_t items, bool lines) {
    if (!lines && items <= kLocal) {
      items_ = local_items_;
      return;
    }
    take(items);
  }
  ~Scratch() {
    if (b_) give_back();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  Item* items() { return items_; }
  // Only for a run that asked for lines.
  std::vector<Line>& lines() { return b_->lines; }
  void add_absolute(Node* child) {
    if (b_) b_->absolutes.push_back(child);
    else local_absolutes_[local_absolute_count_++] = child;
  }
  Node* const* absolutes() const { return b_ ? b_->absolutes.data() : local_absolutes_; }
  size_t absolute_count() const { return b_ ? b_->absolutes.size() : local_absolute_count_; }

 private:
  struct Stack {
    std::vector<std::unique_ptr<Buffers>> sets;
    size_t used = 0;
  };
  static Stack& stack() {
    thread_local Stack s;
    return s;
  }
  // The growing steps are out of line: the run's own code stays small.
  void take(size_t items) {
    stack_ = &stack();
    if (stack_->used == stack_->sets.size()) add_set();
    b_ = stack_->sets[stack_->used++].get();
    if (b_->item_capacity < items) grow_items(items);
    items_ = b_->items.get();
  }
  [[gnu::noinline, gnu::cold]] void add_set() { stack_->sets.push_back(std::make_unique<Buffers>()); }
  [[gnu::noinline, gnu::cold]] void grow_items(size_t items) {
    b_->items.reset(new Item[items]);
    b_->item_capacity = items;
  }
  void give_back() {
    // A very wide container's buffers are not worth keeping. There are never
    // more lines than items.
    if (b_->item_capacity > 1024 || b_->absolutes.capacity() > 1024) drop();
    else b_->absolutes.clear();
    --stack_->used;
  }
  [[gnu::noinline, gnu::cold]] void drop() { *b_ = Buffers{}; }

  Stack* stack_ = nullptr;
  Buffers* b_ = nullptr;
  Item* items_;
  size_t local_absolute_count_ = 0;
  Item local_items_[kLocal];
  Node* local_absolutes_[kLocal];
};

// Box::clamp with the box's padding and border along the axis already summed.
// An item's outer cross size into its line's: the tallest item that is not
// baseline-aligned, and the largest ascent and descent of those that are.
inline void take_line_cross(const Item& it, float& biggest, float& ascent, float& descent) {
  const float outer = it.cross + it.mar_x;
  if (it.baseline) {
    ascent = std::max(ascent, it.ascent);
    descent = std::max(descent, outer - it.ascent);
  } else {
    biggest = std::max(biggest, outer);
  }
}

inline float clamp_pb(const Box& b, float v, int axis, float pb) {
  if (std::isnan(v)) v = 0;
  if (v > b.max[axis]) v = b.max[axis];
  if (v < b.min[axis]) v = b.min[axis];
  return std::max(v, pb);
}

bool percent(Value v) { return v.unit == Unit::Percent; }

// What a run with a height that was not exact proves (see CacheEntry):
// `content` is the lines' extent and `inner` the content height the run
// took, `height` its result. Any bound from the result up leaves every
// followed call inside its answer's range and the content unclipped; exactly
// the result also makes the content box definite, so it must come out as
// `inner` again and nothing may take a percentage of it or stretch to it
// (`reads_height`: some item would, found while the items were built).
template <bool kColumn, bool kWrap>
[[gnu::always_inline]] inline void prove_height_repeats(const Style& st, const Box& b, float pb_h,
                                                        const Constraint c[2], const Item* items, size_t count,
                                                        bool calls_free, bool reads_height, float content,
                                                        float inner, float height, bool& bound_free,
                                                        bool& exact_free) {
  bound_free = exact_free = false;
  if (c[1].mode == MeasureMode::Exactly || !calls_free || (kColumn && kWrap)) return;
  const float room = std::max(0.0f, height - pb_h);
  // The items' vertical margins are their sums along the axis that is vertical.
  for (size_t i = 0; i < count; ++i)
    if (!(items[i].need_h <= std::max(0.0f, room - (kColumn ? items[i].mar_m : items[i].mar_x)))) return;
  // Unclipped under any such bound, the content height comes out as this run's.
  if (!(content <= room) || !(std::max(content, b.min[1] - pb_h) == inner)) return;
  bound_free = true;
  const bool percent_gap = st.has_gap && percent(st.gap[static_cast<int>(Gutter::Row)]);
  if (c[0].mode != MeasureMode::Exactly || !(room == inner) || percent_gap) return;
  exact_free = !reads_height;
}

}  // namespace

Size Layouter::flex(Node& n, const Box& b, const Constraint c[2], bool perform) {
  const bool row = is_row(n.style_.flex_direction);
  if (n.style_.flex_wrap == Wrap::NoWrap)
    return row ? flex_run<true, false>(n, b, c, perform) : flex_run<false, false>(n, b, c, perform);
  return row ? flex_run<true, true>(n, b, c, perform) : flex_run<false, true>(n, b, c, perform);
}

template <bool kRow, bool kWrap>
Size Layouter::flex_run(Node& n, const Box& b, const Constraint c[2], bool perform) {
  const Style& st = n.style_;
  constexpr bool row = kRow;
  constexpr bool wrap = kWrap;
  const bool main_rev = is_reverse(st.flex_direction);
  const bool cross_rev = wrap && st.flex_wrap == Wrap::WrapReverse;
  constexpr int m = row ? 0 : 1;
  constexpr int x = 1 - m;

  const float pb[2] = {b.pb(0), b.pb(1)};
  float avail[2];
  bool definite[2];
  for (int a = 0; a < 2; ++a) {
    avail[a] = c[a].mode == MeasureMode::Undefined ? NAN : std::max(0.0f, c[a].size - pb[a]);
    definite[a] = c[a].mode == MeasureMode::Exactly;
  }
  // Children's percentages resolve against this content box where it is definite.
  const float pct[2] = {definite[0] ? avail[0] : NAN, definite[1] ? avail[1] : NAN};
  auto gap_of = [&](Gutter g, float base) {
    if (!st.has_gap) return 0.0f;
    float v = resolve(st.gap[static_cast<int>(g)], base);
    return std::isfinite(v) && v > 0 ? v : 0.0f;
  };
  const float gap_col = gap_of(Gutter::Column, pct[0]);
  const float gap_row = gap_of(Gutter::Row, pct[1]);
  const float gap_main = row ? gap_col : gap_row;
  const float gap_cross = row ? gap_row : gap_col;

  Scratch scratch(n.children_.size(), wrap);
  Item* const item = scratch.items();
  size_t item_count = 0;
  // Whether every call whose height bound follows this container's gives the
  // same answer under any bound from that answer's height up. A leaf does
  // when its measure ignores a height that is not exact, or when an exact
  // width fixes its height through an aspect ratio.
  bool calls_free = true;
  // Whether they all went to such leaves, whose answers no bound changes.
  bool calls_leaves = true;
  // Both only serve a run whose own height is not exact, and once a call is
  // not free neither proof holds: the calls after it need no following.
  bool follows = !definite[1];
  auto follow = [&](Item& it, const Constraint cc[2], Size got) {
    const Node& child = *it.node;
    const bool leaf = child.has_measure_ && child.children_.empty();
    const bool free = leaf ? (it.ratio ? cc[0].mode == MeasureMode::Exactly : child.measure_ignores_height_)
                           : answer_bound_free;
    if (!free) {
      calls_free = calls_leaves = follows = false;
      return;
    }
    calls_leaves = calls_leaves && leaf;
    it.need_h = std::max(it.need_h, got.height);
  };
  // Whether an item would take a percentage of the content height, or
  // stretch to it, once that height is definite (for the run's proofs).
  bool reads_height = false;
  // Without wrapping, the one line's sum of outer sizes, items first.
  float line_sum = 0;
  for (Node* child : n.children_) {
    const Style& cs = child->style_;
    if (cs.display == Display::None) {
      if (perform) zero(*child);
      continue;
    }
    if (cs.position_type == PositionType::Absolute) {
      scratch.add_absolute(child);
      continue;
    }
    // Built in place: the array holds a place for every child, and nested
    // layouts use buffers of their own.
    Item& it = item[item_count++];
    it.node = child;
    const Box& bx = box_holds(*child, pct[0], pct[1]) ? child->box_ : box(*child, pct[0], pct[1]);
    it.box = &bx;
    it.mar_m = bx.mar(m);
    it.mar_x = bx.mar(x);
    it.pb_m = bx.pb(m);
    it.pb_x = bx.pb(x);
    it.grow = cs.flex_grow;
    it.shrink = cs.flex_shrink;
    it.need_h = 0;
    it.ratio = has_ratio(cs);
    it.align = cs.align_self == Align::Auto ? st.align_items : cs.align_self;
    if (!row && it.align == Align::Baseline) it.align = Align::FlexStart;
    it.baseline = it.align == Align::Baseline;
    bool cross_auto = bx.margin_auto[lead(x)] || bx.margin_auto[trail(x)];
    // A stretched cross size is definite, so it also fixes an aspect-ratio
    // item's main size; the ratio then keeps the cross size.
    const bool stretched = it.align == Align::Stretch && std::isnan(bx.size[x]) && !cross_auto;
    it.stretch = stretched && !it.ratio;
    // Stretched in the one line of a container of definite cross size: that
    // size less the margins is the item's cross size from the start.
    const bool fill = it.stretch && !wrap && definite[x];
    if (fill) it.cross = clamp_pb(bx, avail[x] - it.mar_x, x, it.pb_x);

    // Flex base size.
    float basis = resolve(cs.flex_basis, pct[m]);
    if (!std::isfinite(basis) || basis < 0) basis = bx.size[m];
    if (std::isnan(basis)) {
      float cross_def = std::isnan(bx.size[x]) ? NAN : clamp_pb(bx, bx.size[x], x, it.pb_x);
      if (std::isnan(cross_def) && stretched && !wrap && definite[x])
        cross_def = fill ? it.cross : clamp_pb(bx, avail[x] - it.mar_x, x, it.pb_x);
      if (it.ratio && !std::isnan(cross_def)) {
        basis = row ? cross_def * cs.aspect_ratio : cross_def / cs.aspect_ratio;
      } else {
        Constraint cc[2];
        // A scroll container lets its children run past its main-axis bound.
        cc[m] = st.overflow == Overflow::Scroll || std::isnan(avail[m])
                    ? kUndefined
                    : at_most(avail[m] - it.mar_m);
        cc[x] = !std::isnan(cross_def) ? exactly(cross_def)
                : std::isnan(avail[x]) ? kUndefined
                                       : at_most(avail[x] - it.mar_x);
        // Nothing grows or shrinks along a main axis without a bound, nor
        // shrinks below a minimum (mostly the content's own): an item of fixed
        // cross size is then laid out next at the size measured.
        lay_out_next = perform && cc[x].mode == MeasureMode::Exactly &&
                       (std::isnan(avail[m]) || bx.min[m] > it.pb_m);
        const Size got = layout(*child, cc[0], cc[1], pct[0], pct[1], false, &bx);
        basis = size_of(got, m);
        // A scroll column gives its children no height bound at all.
        if (follows && cc[1].mode != MeasureMode::Exactly && !(m == 1 && st.overflow == Overflow::Scroll))
          follow(it, cc, got);
      }
    }
    it.base = std::max(basis, it.pb_m);
    it.hypo = clamp_pb(bx, it.base, m, it.pb_m);
    if (follows)
      reads_height |= bx.percent_heights | (!row && percent(cs.flex_basis)) |
                      (row && !wrap && it.align == Align::Stretch && std::isnan(bx.size[1]));
    if constexpr (!wrap) line_sum += it.hypo + it.mar_m;
  }

  // Lines.
  Line one;
  Line* lines;
  size_t line_count;
  if constexpr (!wrap) {
    // One line, its gaps added after its items.
    const float gaps = item_count > 0 ? gap_main * static_cast<float>(item_count - 1) : 0.0f;
    if (item_count > 0) line_sum += gaps;
    one = {0, item_count, line_sum, gaps, 0, 0, 0};
    lines = &one;
    line_count = 1;
  } else {
    std::vector<Line>& list = scratch.lines();
    list.clear();
    const float limit = !std::isnan(avail[m]) ? avail[m] : kInf;
    float used = 0;
    // The line's sum of outer sizes, added as `used` is not: first the
    // items, then the gaps.
    float sum = 0;
    size_t begin = 0;
    auto close = [&](size_t end) {
      const float gaps = end > begin ? gap_main * static_cast<float>(end - begin - 1) : 0.0f;
      if (end > begin) sum += gaps;
      list.push_back({begin, end, sum, gaps, 0, 0, 0});
    };
    for (size_t i = 0; i < item_count; ++i) {
      float outer = item[i].hypo + item[i].mar_m;
      if (i > begin && used + gap_main + outer > limit + 0.001f) {
        close(i);
        begin = i;
        used = outer;
        sum = 0;
      } else {
        used += (i > begin ? gap_main : 0) + outer;
      }
      sum += outer;
    }
    close(item_count);
    lines = list.data();
    line_count = list.size();
  }

  float inner_main;
  float content = 0;
  if (definite[m]) {
    inner_main = avail[m];
  } else {
    for (size_t li = 0; li < line_count; ++li) content = std::max(content, lines[li].hypo);
    inner_main = c[m].mode == MeasureMode::AtMost ? std::min(content, avail[m]) : content;
    inner_main = std::max(inner_main, b.min[m] - pb[m]);
  }

  // Resolve the flexible lengths of each line.
  for (size_t li = 0; li < line_count; ++li) {
    const Line& l = lines[li];
    const size_t count = l.end - l.begin;
    if (count == 0) continue;
    const float gaps = l.gaps;
    const bool grow = l.hypo < inner_main;
    // The first round's sums come with the freezing of inflexible items, in
    // the order the rounds add them.
    bool any = false;
    float factors = 0, scaled = 0;
    float used = gaps;
    for (size_t i = l.begin; i < l.end; ++i) {
      Item& it = item[i];
      it.target = it.hypo;
      float factor = grow ? it.grow : it.shrink;
      it.frozen = factor <= 0 || (grow && it.base > it.hypo) || (!grow && it.base < it.hypo);
      used += (it.frozen ? it.target : it.base) + it.mar_m;
      if (!it.frozen) {
        any = true;
        factors += factor;
        // Only shrinking reads the scaled factors.
        if (!grow) {
          it.shrink_room = std::max(0.0f, it.base - it.pb_m);
          scaled += it.shrink * it.shrink_room;
        }
      }
    }
    // Nothing flexible: every item keeps its hypothetical size.
    if (!any) continue;
    const float initial_free = inner_main - used;
    float free = initial_free;
    for (size_t round = 0; round <= count; ++round) {
      if (round > 0) {
        any = false;
        factors = 0;
        scaled = 0;
        used = gaps;
        for (size_t i = l.begin; i < l.end; ++i) {
          const Item& it = item[i];
          used += (it.frozen ? it.target : it.base) + it.mar_m;
          if (it.frozen) continue;
          any = true;
          factors += grow ? it.grow : it.shrink;
          if (!grow) scaled += it.shrink * it.shrink_room;
        }
        free = inner_main - used;
      }
      if (!any) break;
      if (factors < 1) {
        float part = initial_free * factors;
        if (std::fabs(part) < std::fabs(free)) free = part;
      }
      float total_violation = 0;
      for (size_t i = l.begin; i < l.end; ++i) {
        Item& it = item[i];
        if (it.frozen) continue;
        float t = it.base;
        if (grow && factors > 0) {
          t = it.base + free * it.grow / factors;
        } else if (!grow && scaled > 0) {
          t = it.base + free * it.shrink * it.shrink_room / scaled;
        }
        float clamped = clamp_pb(*it.box, t, m, it.pb_m);
        total_violation += clamped - t;
        it.target = clamped;
        it.violation = clamped - t;
      }
      // No violation freezes every item left, which ends the line.
      if (std::fabs(total_violation) < 1e-4f) break;
      for (size_t i = l.begin; i < l.end; ++i) {
        Item& it = item[i];
        if (it.frozen) continue;
        float v = it.violation;
        if ((total_violation > 0 && v > 0) || (total_violation < 0 && v < 0)) it.frozen = true;
      }
    }
  }

  // Hypothetical cross sizes, and baselines of baseline-aligned items; the
  // one line of a container that does not wrap takes its extent on the way.
  float biggest = 0, ascent = 0, descent = 0;
  for (size_t i = 0; i < item_count; ++i) {
    Item& it = item[i];
    const Box& bx = *it.box;
    if (!std::isnan(bx.size[x])) {
      it.cross = clamp_pb(bx, bx.size[x], x, it.pb_x);
    } else if (it.ratio) {
      const float r = it.node->style_.aspect_ratio;
      it.cross = clamp_pb(bx, row ? it.target / r : it.target * r, x, it.pb_x);
    } else if (it.stretch && !wrap && definite[x]) {
      // Set while the item was built.
    } else {
      Constraint cc[2];
      cc[m] = exactly(it.target);
      cc[x] = std::isnan(avail[x]) ? kUndefined : at_most(avail[x] - it.mar_x);
      const Size got = layout(*it.node, cc[0], cc[1], pct[0], pct[1], false, &bx);
      it.cross = size_of(got, x);
      if (follows && cc[1].mode != MeasureMode::Exactly) follow(it, cc, got);
    }
    if (it.baseline) {
      float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
      layout(*it.node, exactly(w), exactly(h), pct[0], pct[1], true, &bx);
      // Laying a child out while only measuring leaves the last layouts of
      // this node and its ancestors out of step with it: they are redone.
      if (!perform)
        for (Node* a = &n; a; a = a->parent_) drop_layout_entry(*a);
      it.ascent = bx.margin[kTop] + baseline_of(*it.node);
    }
    if constexpr (!wrap) take_line_cross(it, biggest, ascent, descent);
  }
  float total_cross = 0;
  if constexpr (!wrap) {
    one.cross = std::max(biggest, ascent + descent);
    one.max_ascent = ascent;
    // With one line there is no gap between lines to add.
    total_cross += one.cross;
  } else {
    for (size_t li = 0; li < line_count; ++li) {
      Line& l = lines[li];
      biggest = 0, ascent = 0, descent = 0;
      for (size_t i = l.begin; i < l.end; ++i) take_line_cross(item[i], biggest, ascent, descent);
      l.cross = std::max(biggest, ascent + descent);
      l.max_ascent = ascent;
      total_cross += l.cross;
    }
    total_cross += gap_cross * static_cast<float>(line_count - 1);
  }

  float inner_cross;
  if (definite[x]) {
    inner_cross = avail[x];
  } else {
    inner_cross = c[x].mode == MeasureMode::AtMost ? std::min(total_cross, avail[x]) : total_cross;
    inner_cross = std::max(inner_cross, b.min[x] - pb[x]);
  }
  // A single line fills the container's cross size.
  if constexpr (!wrap) one.cross = inner_cross;

  float out[2];
  out[m] = definite[m] ? c[m].size : clamp_pb(b, inner_main + pb[m], m, pb[m]);
  out[x] = definite[x] ? c[x].size : clamp_pb(b, inner_cross + pb[x], x, pb[x]);
  const Size result{out[0], out[1]};
  bool proof_bound = false, proof_exact = false;
  if (follows)
    prove_height_repeats<!row, wrap>(st, b, pb[1], c, item, item_count, calls_free, reads_height,
                                     m == 1 ? content : total_cross, m == 1 ? inner_main : inner_cross,
                                     result.height, proof_bound, proof_exact);
  // A column of fixed width: its measured height follows from the content
  // under any bound when no item's base size depends on the bound.
  const bool any_bound = !row && !wrap && definite[0] && !definite[1] && calls_leaves;
  if (!perform) {
    run_bound_free = proof_bound;
    run_exact_free = proof_exact;
    run_any_bound = any_bound;
    run_content = content;
    return result;
  }

  // Lines along the cross axis (align-content); one line starts at 0.
  float between = gap_cross;
  if constexpr (wrap) {
    const size_t nl = line_count;
    float free = inner_cross - total_cross;
    float offset = 0;
    switch (st.align_content) {
      case Align::FlexEnd: offset = free; break;
      case Align::Center: offset = free / 2; break;
      case Align::Stretch:
        if (free > 0)
          for (size_t li = 0; li < nl; ++li) lines[li].cross += free / static_cast<float>(nl);
        break;
      case Align::SpaceBetween:
        if (free > 0 && nl > 1) between += free / static_cast<float>(nl - 1);
        break;
      case Align::SpaceAround:
        if (free > 0) {
          offset = free / (2.0f * static_cast<float>(nl));
          between += free / static_cast<float>(nl);
        } else {
          offset = free / 2;
        }
        break;
      case Align::SpaceEvenly:
        if (free > 0) {
          offset = free / static_cast<float>(nl + 1);
          between += offset;
        } else {
          offset = free / 2;
        }
        break;
      default: break;
    }
    float cursor = offset;
    for (size_t li = 0; li < nl; ++li) {
      lines[li].pos = cursor;
      cursor += lines[li].cross + between;
    }
  }

  const int ml = main_rev ? trail(m) : lead(m), mt = main_rev ? lead(m) : trail(m);
  // Children's positions start at this box's content edge.
  const float content_left = b.border[kLeft] + b.padding[kLeft];
  const float content_top = b.border[kTop] + b.padding[kTop];
  const int xl = cross_rev ? trail(x) : lead(x), xt = cross_rev ? lead(x) : trail(x);
  for (size_t li = 0; li < line_count; ++li) {
    const Line& l = lines[li];
    const size_t count = l.end - l.begin;
    if (count == 0) continue;
    // Main axis: auto margins take positive free space first, else justify-content.
    float used = l.gaps;
    int autos = 0;
    for (size_t i = l.begin; i < l.end; ++i) {
      const Item& it = item[i];
      used += it.target + it.mar_m;
      autos += it.box->margin_auto[ml] + it.box->margin_auto[mt];
    }
    const float free = inner_main - used;
    float offset = 0, between = gap_main, per_auto = 0;
    if (free > 0 && autos > 0) {
      per_auto = free / static_cast<float>(autos);
    } else {
      const float nc = static_cast<float>(count);
      switch (st.justify_content) {
        case Justify::Center: offset = free / 2; break;
        case Justify::FlexEnd: offset = free; break;
        case Justify::SpaceBetween:
          if (free > 0 && count > 1) between += free / (nc - 1);
          break;
        case Justify::SpaceAround:
          if (free > 0) {
            offset = free / (2 * nc);
            between += free / nc;
          } else {
            offset = free / 2;
          }
          break;
        case Justify::SpaceEvenly:
          if (free > 0) {
            offset = free / (nc + 1);
            between += offset;
          } else {
            offset = free / 2;
          }
          break;
        default: break;
      }
    }
    float cursor = offset;
    for (size_t i = l.begin; i < l.end; ++i) {
      Item& it = item[i];
      const Box& bx = *it.box;
      float start = bx.margin[ml] + (bx.margin_auto[ml] ? per_auto : 0);
      float end = bx.margin[mt] + (bx.margin_auto[mt] ? per_auto : 0);
      float pos = cursor + start;
      cursor = pos + it.target + end + between;
      it.pos_main = main_rev ? inner_main - pos - it.target : pos;

      // Cross axis: stretch, auto margins, then align-self.
      // The one line of a container of definite cross size is that size:
      // the stretched cross size was taken from it already.
      if (it.stretch && (wrap || !definite[x])) it.cross = clamp_pb(bx, l.cross - it.mar_x, x, it.pb_x);
      float xs = bx.margin[xl], xe = bx.margin[xt];
      bool auto_s = bx.margin_auto[xl], auto_e = bx.margin_auto[xt];
      float off;
      if (auto_s || auto_e) {
        float extra = std::max(0.0f, l.cross - it.cross - xs - xe);
        off = xs + (auto_s && auto_e ? extra / 2 : auto_s ? extra : 0);
      } else {
        switch (it.align) {
          case Align::FlexEnd: off = l.cross - it.cross - xe; break;
          case Align::Center: off = xs + (l.cross - it.cross - xs - xe) / 2; break;
          case Align::Baseline: off = l.max_ascent - it.ascent + xs; break;
          default: off = xs; break;
        }
      }
      float fwd = l.pos + off;
      it.pos_cross = cross_rev ? inner_cross - fwd - it.cross : fwd;

      Node& child = *it.node;
      float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
      layout(child, exactly(w), exactly(h), pct[0], pct[1], true, &bx);
      child.later_line_ = li > 0;
      float dx = 0, dy = 0;
      // Undefined insets resolve to nothing: no offset.
      if (bx.relative_offset) {
        const Value* p = child.style_.position;
        float left = resolve(p[kLeft], pct[0]), right = resolve(p[kRight], pct[0]);
        float top = resolve(p[kTop], pct[1]), bottom = resolve(p[kBottom], pct[1]);
        dx = std::isfinite(left) ? left : std::isfinite(right) ? -right : 0.0f;
        dy = std::isfinite(top) ? top : std::isfinite(bottom) ? -bottom : 0.0f;
      }
      float px = row ? it.pos_main : it.pos_cross, py = row ? it.pos_cross : it.pos_main;
      child.layout_.left = content_left + px + dx;
      child.layout_.top = content_top + py + dy;
    }
  }

  float inner[2];
  inner[m] = inner_main;
  inner[x] = inner_cross;
  Node* const* absolutes = scratch.absolutes();
  for (size_t i = 0, count = scratch.absolute_count(); i < count; ++i)
    layout_absolute(n, *absolutes[i], b, inner, result);
  run_bound_free = proof_bound;
  run_exact_free = proof_exact;
  run_any_bound = any_bound;
  run_content = content;
  return result;
}

}  // namespace game::flex::detail

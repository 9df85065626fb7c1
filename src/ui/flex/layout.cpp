// The flexbox algorithm (CSS Flexible Box Layout §9) over border-box sizes,
// with per-node caches of measured and laid-out results.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "ui/flex/node.h"

namespace game::flex {
namespace detail {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

// Leading and trailing physical edge of an axis (0 horizontal, 1 vertical).
int lead(int axis) { return axis == 0 ? kLeft : kTop; }
int trail(int axis) { return axis == 0 ? kRight : kBottom; }

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Constraint {
  float size;
  MeasureMode mode;
};
constexpr Constraint kUndefined{NAN, MeasureMode::Undefined};
Constraint exactly(float v) { return {std::max(0.0f, v), MeasureMode::Exactly}; }
Constraint at_most(float v) { return {std::max(0.0f, v), MeasureMode::AtMost}; }

// A length against a percentage base; NaN when it does not resolve.
float resolve(Value v, float base) {
  switch (v.unit) {
    case Unit::Point:
      return v.value;
    case Unit::Percent:
      return std::isnan(base) ? NAN : v.value * base / 100.0f;
    default:
      return NAN;
  }
}

float resolve_or_zero(Value v, float base) {
  float r = resolve(v, base);
  return std::isfinite(r) ? r : 0.0f;
}

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) {
  return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse;
}
bool has_ratio(const Style& s) { return std::isfinite(s.aspect_ratio) && s.aspect_ratio > 0; }

// A node's resolved box against its parent's content box.
struct Box {
  float margin[4];
  bool margin_auto[4];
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

Box box_of(const Style& s, float owner_w, float owner_h) {
  Box b;
  for (int e = 0; e < 4; ++e) {
    b.margin_auto[e] = s.margin[e].unit == Unit::Auto;
    // Margins and paddings take percentages of the parent's content width.
    b.margin[e] = resolve_or_zero(s.margin[e], owner_w);
    b.padding[e] = std::max(0.0f, resolve_or_zero(s.padding[e], owner_w));
    b.border[e] = s.border[e];
  }
  b.size[0] = resolve(s.width, owner_w);
  b.size[1] = resolve(s.height, owner_h);
  float mins[2] = {resolve(s.min_width, owner_w), resolve(s.min_height, owner_h)};
  float maxs[2] = {resolve(s.max_width, owner_w), resolve(s.max_height, owner_h)};
  for (int a = 0; a < 2; ++a) {
    if (!std::isfinite(b.size[a]) || b.size[a] < 0) b.size[a] = std::isfinite(b.size[a]) ? 0 : NAN;
    b.min[a] = std::isfinite(mins[a]) ? std::max(0.0f, mins[a]) : 0.0f;
    b.max[a] = std::isfinite(maxs[a]) ? std::max(0.0f, maxs[a]) : kInf;
  }
  return b;
}

float size_of(const Size& s, int axis) { return axis == 0 ? s.width : s.height; }

struct Item {
  Node* node;
  Box box;
  Align align;
  bool stretch;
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
};

struct Line {
  size_t begin;
  size_t end;
  float cross;
  float pos;
  float max_ascent;
};

std::atomic<uint32_t> g_pass_counter{0};

}  // namespace

struct Layouter {
  uint32_t pass;

  static Style& style(Node& n) { return n.style_; }

  Size layout(Node& n, Constraint cw, Constraint ch, float owner_w, float owner_h, bool perform);
  Size measure_leaf(Node& n, const Box& b, const Constraint c[2]);
  Size flex(Node& n, const Box& b, const Constraint c[2], bool perform);
  void layout_absolute(Node& n, Node& child, const Box& b, const float pct[2], const float inner[2],
                       Size out);
  static float baseline_of(Node& n);
  static void zero(Node& n);
  // Clears the dirty flag of subtrees that are back to how they were laid
  // out; true when something below `n` did change.
  static bool settle(Node& n);
  static void mark_laid_out(Node& n);
  static bool usable(const CacheEntry& e, Constraint cw, Constraint ch, float ow, float oh,
                     bool leaf);
  static bool axis_usable(float old_size, MeasureMode old_mode, float old_result, Constraint c,
                          bool leaf);
};

bool Layouter::axis_usable(float old_size, MeasureMode old_mode, float old_result, Constraint c,
                           bool leaf) {
  if (old_mode == c.mode && same(old_size, c.size)) return true;
  // Only a plain leaf's size grows with its bound, so only its answers carry
  // over: a container (an aspect ratio below it, a shrinking sibling) can
  // come out larger under a tighter bound.
  if (!leaf) return false;
  // A size measured to exactly this one answers for it.
  if (c.mode == MeasureMode::Exactly && same(old_result, c.size)) return true;
  if (c.mode == MeasureMode::AtMost) {
    // Content that fitted without a bound, or under a looser one, still fits.
    if (old_mode == MeasureMode::Undefined && old_result <= c.size) return true;
    if (old_mode == MeasureMode::AtMost && old_size > c.size && old_result <= c.size) return true;
  }
  return false;
}

bool Layouter::usable(const CacheEntry& e, Constraint cw, Constraint ch, float ow, float oh,
                      bool leaf) {
  return same(e.owner_width, ow) && same(e.owner_height, oh) &&
         axis_usable(e.width, e.width_mode, e.result.width, cw, leaf) &&
         axis_usable(e.height, e.height_mode, e.result.height, ch, leaf);
}

bool Layouter::settle(Node& n) {
  if (!n.dirty_) return false;
  bool changed = n.changed_ || !(n.style_ == n.laid_out_style_);
  // Every dirty child is settled, changed or not.
  for (Node* c : n.children_)
    if (settle(*c)) changed = true;
  if (!changed) n.dirty_ = false;
  return changed;
}

void Layouter::mark_laid_out(Node& n) {
  if (!n.dirty_) return;
  n.dirty_ = false;
  n.changed_ = false;
  n.laid_out_style_ = n.style_;
}

void Layouter::zero(Node& n) {
  if (n.dirty_) n.invalidate_caches();
  mark_laid_out(n);
  n.has_layout_cache_ = false;
  n.layout_ = Layout{};
  for (Node* c : n.children_) zero(*c);
}

Size Layouter::layout(Node& n, Constraint cw, Constraint ch, float ow, float oh, bool perform) {
  // A dirty node's results from before this pass no longer hold.
  if (n.dirty_ && n.cache_pass_ != pass) n.invalidate_caches();
  n.cache_pass_ = pass;
  const bool leaf = n.measure_ && n.children_.empty();
  // A leaf's answers stand for related constraints, unless an aspect ratio
  // turns an exact axis into a fixed other one.
  const bool exact_reuse = leaf && !has_ratio(n.style_);

  const Box b = box_of(n.style_, ow, oh);
  auto finish = [&](Size s) {
    if (perform) {
      n.layout_.width = s.width;
      n.layout_.height = s.height;
      for (int e = 0; e < 4; ++e) {
        n.layout_.margin[e] = b.margin[e];
        n.layout_.border[e] = b.border[e];
        n.layout_.padding[e] = b.padding[e];
      }
      mark_laid_out(n);
    }
    return s;
  };

  if (perform && !leaf) {
    if (n.has_layout_cache_ && same(n.layout_cache_.width, cw.size) &&
        n.layout_cache_.width_mode == cw.mode && same(n.layout_cache_.height, ch.size) &&
        n.layout_cache_.height_mode == ch.mode && same(n.layout_cache_.owner_width, ow) &&
        same(n.layout_cache_.owner_height, oh))
      return finish(n.layout_cache_.result);
  } else {
    if (n.has_layout_cache_ && usable(n.layout_cache_, cw, ch, ow, oh, exact_reuse))
      return finish(n.layout_cache_.result);
    for (int i = 0; i < n.measure_count_; ++i)
      if (usable(n.measure_cache_[i], cw, ch, ow, oh, exact_reuse)) return finish(n.measure_cache_[i].result);
  }

  // The node's own maximum bounds what it may take; an aspect ratio fills an
  // axis from the other when only one is fixed.
  Constraint c[2] = {cw, ch};
  for (int a = 0; a < 2; ++a) {
    if (c[a].mode == MeasureMode::Exactly) {
      c[a].size = std::max(c[a].size, b.pb(a));
    } else if (std::isfinite(b.max[a]) && (c[a].mode == MeasureMode::Undefined || b.max[a] < c[a].size)) {
      c[a] = at_most(b.max[a]);
    }
  }
  if (has_ratio(n.style_)) {
    float r = n.style_.aspect_ratio;
    if (c[0].mode == MeasureMode::Exactly && c[1].mode != MeasureMode::Exactly)
      c[1] = exactly(b.clamp(c[0].size / r, 1));
    else if (c[1].mode == MeasureMode::Exactly && c[0].mode != MeasureMode::Exactly)
      c[0] = exactly(b.clamp(c[1].size * r, 0));
  }

  Size s;
  if (leaf) {
    s = measure_leaf(n, b, c);
  } else if (n.children_.empty()) {
    float out[2];
    for (int a = 0; a < 2; ++a)
      out[a] = c[a].mode == MeasureMode::Exactly ? c[a].size : b.clamp(b.pb(a), a);
    s = {out[0], out[1]};
  } else {
    s = flex(n, b, c, perform);
  }

  CacheEntry entry{cw.size, ch.size, cw.mode, ch.mode, ow, oh, s};
  if (perform && !leaf) {
    n.layout_cache_ = entry;
    n.has_layout_cache_ = true;
  } else {
    n.measure_cache_[n.measure_next_] = entry;
    n.measure_next_ = (n.measure_next_ + 1) % Node::kMeasureCacheSize;
    n.measure_count_ = std::min(n.measure_count_ + 1, Node::kMeasureCacheSize);
  }
  return finish(s);
}

Size Layouter::measure_leaf(Node& n, const Box& b, const Constraint c[2]) {
  float out[2];
  if (c[0].mode == MeasureMode::Exactly && c[1].mode == MeasureMode::Exactly) {
    out[0] = c[0].size;
    out[1] = c[1].size;
  } else {
    float inner[2];
    for (int a = 0; a < 2; ++a)
      inner[a] = c[a].mode == MeasureMode::Undefined ? NAN : std::max(0.0f, c[a].size - b.pb(a));
    Size m = n.measure_(&n, inner[0], c[0].mode, inner[1], c[1].mode);
    float got[2] = {m.width, m.height};
    for (int a = 0; a < 2; ++a) {
      float v = std::isfinite(got[a]) && got[a] > 0 ? got[a] : 0.0f;
      out[a] = c[a].mode == MeasureMode::Exactly ? c[a].size : b.clamp(v + b.pb(a), a);
    }
  }
  return {out[0], out[1]};
}

float Layouter::baseline_of(Node& n) {
  if (n.baseline_) {
    float v = n.baseline_(&n, n.layout_.width, n.layout_.height);
    if (std::isfinite(v)) return v;
  }
  const bool row = is_row(n.style_.flex_direction);
  Node* first = nullptr;
  Node* aligned = nullptr;
  for (Node* c : n.children_) {
    const Style& cs = c->style_;
    if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
    if (c->line_index_ > 0) break;
    Align a = cs.align_self == Align::Auto ? n.style_.align_items : cs.align_self;
    if (row && a == Align::Baseline) {
      aligned = c;
      break;
    }
    if (!first) first = c;
  }
  Node* pick = aligned ? aligned : first;
  if (pick) return baseline_of(*pick) + pick->layout_.top;
  return n.layout_.height;
}

Size Layouter::flex(Node& n, const Box& b, const Constraint c[2], bool perform) {
  const Style& st = n.style_;
  const bool row = is_row(st.flex_direction);
  const bool main_rev = is_reverse(st.flex_direction);
  const bool wrap = st.flex_wrap != Wrap::NoWrap;
  const bool cross_rev = st.flex_wrap == Wrap::WrapReverse;
  const int m = row ? 0 : 1;
  const int x = 1 - m;

  float avail[2];
  bool definite[2];
  for (int a = 0; a < 2; ++a) {
    avail[a] = c[a].mode == MeasureMode::Undefined ? NAN : std::max(0.0f, c[a].size - b.pb(a));
    definite[a] = c[a].mode == MeasureMode::Exactly;
  }
  // Children's percentages resolve against this content box where it is definite.
  const float pct[2] = {definite[0] ? avail[0] : NAN, definite[1] ? avail[1] : NAN};
  auto gap_of = [&](Gutter g, float base) {
    float v = resolve(st.gap[static_cast<int>(g)], base);
    return std::isfinite(v) && v > 0 ? v : 0.0f;
  };
  const float gap_col = gap_of(Gutter::Column, pct[0]);
  const float gap_row = gap_of(Gutter::Row, pct[1]);
  const float gap_main = row ? gap_col : gap_row;
  const float gap_cross = row ? gap_row : gap_col;

  std::vector<Item> items;
  items.reserve(n.children_.size());
  std::vector<Node*> absolutes;
  for (Node* child : n.children_) {
    const Style& cs = child->style_;
    if (cs.display == Display::None) {
      if (perform) zero(*child);
      continue;
    }
    if (cs.position_type == PositionType::Absolute) {
      absolutes.push_back(child);
      continue;
    }
    Item it{};
    it.node = child;
    it.box = box_of(cs, pct[0], pct[1]);
    it.align = cs.align_self == Align::Auto ? st.align_items : cs.align_self;
    if (!row && it.align == Align::Baseline) it.align = Align::FlexStart;
    it.baseline = it.align == Align::Baseline;
    bool cross_auto = it.box.margin_auto[lead(x)] || it.box.margin_auto[trail(x)];
    // A stretched cross size is definite, so it also fixes an aspect-ratio
    // item's main size; the ratio then keeps the cross size.
    const bool stretched = it.align == Align::Stretch && std::isnan(it.box.size[x]) && !cross_auto;
    it.stretch = stretched && !has_ratio(cs);

    // Flex base size.
    float basis = resolve(cs.flex_basis, pct[m]);
    if (!std::isfinite(basis) || basis < 0) basis = it.box.size[m];
    if (std::isnan(basis)) {
      float cross_def = std::isnan(it.box.size[x]) ? NAN : it.box.clamp(it.box.size[x], x);
      if (std::isnan(cross_def) && stretched && !wrap && definite[x])
        cross_def = it.box.clamp(avail[x] - it.box.mar(x), x);
      if (has_ratio(cs) && !std::isnan(cross_def)) {
        basis = row ? cross_def * cs.aspect_ratio : cross_def / cs.aspect_ratio;
      } else {
        Constraint cc[2];
        // A scroll container lets its children run past its main-axis bound.
        cc[m] = st.overflow == Overflow::Scroll || std::isnan(avail[m])
                    ? kUndefined
                    : at_most(avail[m] - it.box.mar(m));
        cc[x] = !std::isnan(cross_def) ? exactly(cross_def)
                : std::isnan(avail[x]) ? kUndefined
                                       : at_most(avail[x] - it.box.mar(x));
        basis = size_of(layout(*child, cc[0], cc[1], pct[0], pct[1], false), m);
      }
    }
    it.base = std::max(basis, it.box.pb(m));
    it.hypo = it.box.clamp(it.base, m);
    items.push_back(it);
  }

  // Lines.
  std::vector<Line> lines;
  {
    const float limit = wrap && !std::isnan(avail[m]) ? avail[m] : kInf;
    float used = 0;
    size_t begin = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      float outer = items[i].hypo + items[i].box.mar(m);
      if (i > begin && used + gap_main + outer > limit + 0.001f) {
        lines.push_back({begin, i, 0, 0, 0});
        begin = i;
        used = outer;
      } else {
        used += (i > begin ? gap_main : 0) + outer;
      }
    }
    lines.push_back({begin, items.size(), 0, 0, 0});
  }
  auto line_hypo = [&](const Line& l) {
    float sum = 0;
    for (size_t i = l.begin; i < l.end; ++i) sum += items[i].hypo + items[i].box.mar(m);
    if (l.end > l.begin) sum += gap_main * static_cast<float>(l.end - l.begin - 1);
    return sum;
  };

  float inner_main;
  if (definite[m]) {
    inner_main = avail[m];
  } else {
    float content = 0;
    for (const Line& l : lines) content = std::max(content, line_hypo(l));
    inner_main = c[m].mode == MeasureMode::AtMost ? std::min(content, avail[m]) : content;
    inner_main = std::max(inner_main, b.min[m] - b.pb(m));
  }

  // Resolve the flexible lengths of each line.
  for (const Line& l : lines) {
    const size_t count = l.end - l.begin;
    if (count == 0) continue;
    const float gaps = gap_main * static_cast<float>(count - 1);
    const bool grow = line_hypo(l) < inner_main;
    for (size_t i = l.begin; i < l.end; ++i) {
      Item& it = items[i];
      const Style& cs = it.node->style_;
      it.target = it.hypo;
      float factor = grow ? cs.flex_grow : cs.flex_shrink;
      it.frozen = factor <= 0 || (grow && it.base > it.hypo) || (!grow && it.base < it.hypo);
    }
    auto free_space = [&]() {
      float used = gaps;
      for (size_t i = l.begin; i < l.end; ++i) {
        const Item& it = items[i];
        used += (it.frozen ? it.target : it.base) + it.box.mar(m);
      }
      return inner_main - used;
    };
    const float initial_free = free_space();
    for (size_t round = 0; round <= count; ++round) {
      bool any = false;
      float factors = 0, scaled = 0;
      for (size_t i = l.begin; i < l.end; ++i) {
        const Item& it = items[i];
        if (it.frozen) continue;
        any = true;
        const Style& cs = it.node->style_;
        factors += grow ? cs.flex_grow : cs.flex_shrink;
        scaled += cs.flex_shrink * std::max(0.0f, it.base - it.box.pb(m));
      }
      if (!any) break;
      float free = free_space();
      if (factors < 1) {
        float part = initial_free * factors;
        if (std::fabs(part) < std::fabs(free)) free = part;
      }
      float total_violation = 0;
      for (size_t i = l.begin; i < l.end; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        const Style& cs = it.node->style_;
        float t = it.base;
        if (grow && factors > 0) {
          t = it.base + free * cs.flex_grow / factors;
        } else if (!grow && scaled > 0) {
          t = it.base + free * cs.flex_shrink * std::max(0.0f, it.base - it.box.pb(m)) / scaled;
        }
        float clamped = it.box.clamp(t, m);
        total_violation += clamped - t;
        it.target = clamped;
        it.violation = clamped - t;
      }
      for (size_t i = l.begin; i < l.end; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        float v = it.violation;
        if (std::fabs(total_violation) < 1e-4f || (total_violation > 0 && v > 0) ||
            (total_violation < 0 && v < 0))
          it.frozen = true;
      }
    }
  }

  // Hypothetical cross sizes, and baselines of baseline-aligned items.
  for (Item& it : items) {
    const Style& cs = it.node->style_;
    if (!std::isnan(it.box.size[x])) {
      it.cross = it.box.clamp(it.box.size[x], x);
    } else if (has_ratio(cs)) {
      it.cross = it.box.clamp(row ? it.target / cs.aspect_ratio : it.target * cs.aspect_ratio, x);
    } else if (it.stretch && !wrap && definite[x]) {
      it.cross = it.box.clamp(avail[x] - it.box.mar(x), x);
    } else {
      Constraint cc[2];
      cc[m] = exactly(it.target);
      cc[x] = std::isnan(avail[x]) ? kUndefined : at_most(avail[x] - it.box.mar(x));
      it.cross = size_of(layout(*it.node, cc[0], cc[1], pct[0], pct[1], false), x);
    }
    if (it.baseline) {
      float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
      layout(*it.node, exactly(w), exactly(h), pct[0], pct[1], true);
      // Laying a child out while only measuring leaves the last layouts of
      // this node and its ancestors out of step with it: they are redone.
      if (!perform)
        for (Node* a = &n; a; a = a->parent_) a->has_layout_cache_ = false;
      it.ascent = it.box.margin[kTop] + baseline_of(*it.node);
    }
  }
  float total_cross = 0;
  for (Line& l : lines) {
    float biggest = 0, ascent = 0, descent = 0;
    for (size_t i = l.begin; i < l.end; ++i) {
      const Item& it = items[i];
      float outer = it.cross + it.box.mar(x);
      if (it.baseline) {
        ascent = std::max(ascent, it.ascent);
        descent = std::max(descent, outer - it.ascent);
      } else {
        biggest = std::max(biggest, outer);
      }
    }
    l.cross = std::max(biggest, ascent + descent);
    l.max_ascent = ascent;
    total_cross += l.cross;
  }
  total_cross += gap_cross * static_cast<float>(lines.size() - 1);

  float inner_cross;
  if (definite[x]) {
    inner_cross = avail[x];
  } else {
    inner_cross = c[x].mode == MeasureMode::AtMost ? std::min(total_cross, avail[x]) : total_cross;
    inner_cross = std::max(inner_cross, b.min[x] - b.pb(x));
  }
  // A single line fills the container's cross size.
  if (!wrap) lines[0].cross = inner_cross;

  float out[2];
  out[m] = definite[m] ? c[m].size : b.clamp(inner_main + b.pb(m), m);
  out[x] = definite[x] ? c[x].size : b.clamp(inner_cross + b.pb(x), x);
  const Size result{out[0], out[1]};
  if (!perform) return result;

  // Lines along the cross axis (align-content).
  {
    const size_t nl = lines.size();
    float free = inner_cross - total_cross;
    float offset = 0, between = gap_cross;
    if (wrap) {
      switch (st.align_content) {
        case Align::FlexEnd: offset = free; break;
        case Align::Center: offset = free / 2; break;
        case Align::Stretch:
          if (free > 0)
            for (Line& l : lines) l.cross += free / static_cast<float>(nl);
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
    }
    float cursor = offset;
    for (Line& l : lines) {
      l.pos = cursor;
      cursor += l.cross + between;
    }
  }

  const int ml = main_rev ? trail(m) : lead(m), mt = main_rev ? lead(m) : trail(m);
  const int xl = cross_rev ? trail(x) : lead(x), xt = cross_rev ? lead(x) : trail(x);
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    const size_t count = l.end - l.begin;
    if (count == 0) continue;
    // Main axis: auto margins take positive free space first, else justify-content.
    float used = gap_main * static_cast<float>(count - 1);
    int autos = 0;
    for (size_t i = l.begin; i < l.end; ++i) {
      const Item& it = items[i];
      used += it.target + it.box.mar(m);
      autos += it.box.margin_auto[ml] + it.box.margin_auto[mt];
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
      Item& it = items[i];
      float start = it.box.margin[ml] + (it.box.margin_auto[ml] ? per_auto : 0);
      float end = it.box.margin[mt] + (it.box.margin_auto[mt] ? per_auto : 0);
      float pos = cursor + start;
      cursor = pos + it.target + end + between;
      it.pos_main = main_rev ? inner_main - pos - it.target : pos;

      // Cross axis: stretch, auto margins, then align-self.
      if (it.stretch) it.cross = it.box.clamp(l.cross - it.box.mar(x), x);
      float xs = it.box.margin[xl], xe = it.box.margin[xt];
      float xfree = l.cross - it.cross - xs - xe;
      bool auto_s = it.box.margin_auto[xl], auto_e = it.box.margin_auto[xt];
      float off;
      if (auto_s || auto_e) {
        float extra = std::max(0.0f, xfree);
        off = xs + (auto_s && auto_e ? extra / 2 : auto_s ? extra : 0);
      } else {
        switch (it.align) {
          case Align::FlexEnd: off = l.cross - it.cross - xe; break;
          case Align::Center: off = xs + xfree / 2; break;
          case Align::Baseline: off = l.max_ascent - it.ascent + xs; break;
          default: off = xs; break;
        }
      }
      float fwd = l.pos + off;
      it.pos_cross = cross_rev ? inner_cross - fwd - it.cross : fwd;

      Node& child = *it.node;
      float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
      layout(child, exactly(w), exactly(h), pct[0], pct[1], true);
      child.line_index_ = static_cast<uint32_t>(li);
      float dx = 0, dy = 0;
      if (child.style_.position_type == PositionType::Relative) {
        const Value* p = child.style_.position;
        float left = resolve(p[kLeft], pct[0]), right = resolve(p[kRight], pct[0]);
        float top = resolve(p[kTop], pct[1]), bottom = resolve(p[kBottom], pct[1]);
        dx = std::isfinite(left) ? left : std::isfinite(right) ? -right : 0.0f;
        dy = std::isfinite(top) ? top : std::isfinite(bottom) ? -bottom : 0.0f;
      }
      float px = row ? it.pos_main : it.pos_cross, py = row ? it.pos_cross : it.pos_main;
      child.layout_.left = b.border[kLeft] + b.padding[kLeft] + px + dx;
      child.layout_.top = b.border[kTop] + b.padding[kTop] + py + dy;
    }
  }

  float inner[2];
  inner[m] = inner_main;
  inner[x] = inner_cross;
  for (Node* child : absolutes) layout_absolute(n, *child, b, pct, inner, result);
  return result;
}

void Layouter::layout_absolute(Node& n, Node& child, const Box& b, const float pct[2],
                               const float inner[2], Size out) {
  const Style& st = n.style_;
  const Style& cs = child.style_;
  const bool row = is_row(st.flex_direction);
  const int m = row ? 0 : 1;
  // Insets are measured from the padding box.
  const float cb[2] = {out.width - b.border[kLeft] - b.border[kRight],
                       out.height - b.border[kTop] - b.border[kBottom]};
  const Box cbx = box_of(cs, pct[0], pct[1]);
  float ins[4];
  for (int e = 0; e < 4; ++e) {
    float v = resolve(cs.position[e], cb[e % 2]);
    ins[e] = std::isfinite(v) ? v : NAN;
  }
  float size[2];
  for (int a = 0; a < 2; ++a) {
    size[a] = cbx.size[a];
    if (std::isnan(size[a]) && !std::isnan(ins[lead(a)]) && !std::isnan(ins[trail(a)]))
      size[a] = cb[a] - ins[lead(a)] - ins[trail(a)] - cbx.mar(a);
    if (!std::isnan(size[a])) size[a] = cbx.clamp(size[a], a);
  }
  if (has_ratio(cs)) {
    if (!std::isnan(size[0]) && std::isnan(size[1])) size[1] = cbx.clamp(size[0] / cs.aspect_ratio, 1);
    else if (!std::isnan(size[1]) && std::isnan(size[0])) size[0] = cbx.clamp(size[1] * cs.aspect_ratio, 0);
  }
  if (std::isnan(size[0]) || std::isnan(size[1])) {
    float room = cb[0] - cbx.mar(0) - (std::isnan(ins[kLeft]) ? 0 : ins[kLeft]) -
                 (std::isnan(ins[kRight]) ? 0 : ins[kRight]);
    Constraint cw = !std::isnan(size[0]) ? exactly(size[0]) : at_most(room);
    Constraint ch = !std::isnan(size[1]) ? exactly(size[1]) : kUndefined;
    Size s = layout(child, cw, ch, pct[0], pct[1], false);
    size[0] = s.width;
    size[1] = s.height;
  }
  layout(child, exactly(size[0]), exactly(size[1]), pct[0], pct[1], true);
  child.line_index_ = 0;

  float pos[2];
  for (int a = 0; a < 2; ++a) {
    const int l = lead(a), t = trail(a);
    const float edge_sum = a == 0 ? out.width : out.height;
    if (!std::isnan(ins[l])) {
      pos[a] = b.border[l] + ins[l] + cbx.margin[l];
    } else if (!std::isnan(ins[t])) {
      pos[a] = edge_sum - b.border[t] - ins[t] - cbx.margin[t] - size[a];
    } else {
      // Where a sole item of the container would stand.
      const bool main = a == m;
      const bool rev = main ? is_reverse(st.flex_direction) : st.flex_wrap == Wrap::WrapReverse;
      const int sl = rev ? t : l;
      float free = inner[a] - size[a] - cbx.mar(a);
      float off = 0;
      if (main) {
        switch (st.justify_content) {
          case Justify::Center:
          case Justify::SpaceAround:
          case Justify::SpaceEvenly: off = free / 2; break;
          case Justify::FlexEnd: off = free; break;
          default: break;
        }
      } else {
        Align al = cs.align_self == Align::Auto ? st.align_items : cs.align_self;
        if (al == Align::Center) off = free / 2;
        else if (al == Align::FlexEnd) off = free;
      }
      float fwd = off + cbx.margin[sl];
      float p = rev ? inner[a] - fwd - size[a] : fwd;
      pos[a] = b.border[l] + b.padding[l] + p;
    }
  }
  child.layout_.left = pos[0];
  child.layout_.top = pos[1];
}

}  // namespace detail

void Node::calculate_layout(float width, float height) {
  detail::Layouter lay{++detail::g_pass_counter};
  if (!std::isfinite(width)) width = NAN;
  if (!std::isfinite(height)) height = NAN;
  detail::Layouter::settle(*this);
  if (style_.display == Display::None) {
    detail::Layouter::zero(*this);
    return;
  }
  const detail::Box b = detail::box_of(style_, width, height);
  const float given[2] = {width, height};
  detail::Constraint c[2];
  for (int a = 0; a < 2; ++a) {
    if (!std::isnan(b.size[a])) c[a] = detail::exactly(b.clamp(b.size[a], a));
    else if (!std::isnan(given[a])) c[a] = detail::exactly(b.clamp(given[a] - b.mar(a), a));
    else c[a] = detail::kUndefined;
  }
  lay.layout(*this, c[0], c[1], width, height, true);
  layout_.left = b.margin[detail::kLeft];
  layout_.top = b.margin[detail::kTop];
}

}  // namespace game::flex

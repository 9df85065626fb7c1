// The flex algorithm (CSS Flexible Box Layout §9) over border-box sizes:
// base sizes, lines, flexible lengths, cross sizes, alignment.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/flex/layout_internal.h"

namespace game::flex::detail {
namespace {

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
  // The tallest answer of this item's calls whose height bound follows the
  // container's (for the run's proofs).
  float need_h;
};

struct Line {
  size_t begin;
  size_t end;
  float cross;
  float pos;
  float max_ascent;
};

// The vectors of one flex call, taken from a per-thread pool and given back
// with their capacity, so that laying out allocates nothing once warm. Nested
// calls take buffers of their own; moving a vector leaves its elements where
// they are, so references into it stay valid.
struct Buffers {
  std::vector<Item> items;
  std::vector<Line> lines;
  std::vector<Node*> absolutes;
};

class Scratch {
 public:
  Scratch() {
    std::vector<Buffers>& pool = free_list();
    if (!pool.empty()) {
      b_ = std::move(pool.back());
      pool.pop_back();
    }
  }
  ~Scratch() {
    // A very wide container's buffers are not worth keeping.
    if (b_.items.capacity() > 1024 || b_.lines.capacity() > 1024 || b_.absolutes.capacity() > 1024) return;
    b_.items.clear();
    b_.lines.clear();
    b_.absolutes.clear();
    free_list().push_back(std::move(b_));
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  Buffers& get() { return b_; }

 private:
  static std::vector<Buffers>& free_list() {
    thread_local std::vector<Buffers> pool;
    return pool;
  }
  Buffers b_;
};

bool percent(Value v) { return v.unit == Unit::Percent; }

// What a run with a height that was not exact proves (see CacheEntry):
// `content` is the lines' extent and `inner` the content height the run
// took, `height` its result. Any bound from the result up leaves every
// followed call inside its answer's range and the content unclipped; exactly
// the result also makes the content box definite, so it must come out as
// `inner` again and nothing may take a percentage of it or stretch to it.
void prove_height_repeats(const Node& n, const Box& b, const Constraint c[2], const Item* items, size_t count,
                          bool calls_free, float content, float inner, float height, bool& bound_free,
                          bool& exact_free) {
  bound_free = exact_free = false;
  const Style& st = n.style();
  const bool column = !is_row(st.flex_direction);
  const bool wrap = st.flex_wrap != Wrap::NoWrap;
  if (c[1].mode == MeasureMode::Exactly || !calls_free || (column && wrap)) return;
  const float room = std::max(0.0f, height - b.pb(1));
  for (size_t i = 0; i < count; ++i)
    if (!(items[i].need_h <= std::max(0.0f, room - items[i].box.mar(1)))) return;
  // Unclipped under any such bound, the content height comes out as this run's.
  if (!(content <= room) || !(std::max(content, b.min[1] - b.pb(1)) == inner)) return;
  bound_free = true;
  if (c[0].mode != MeasureMode::Exactly || !(room == inner) || percent(st.gap[static_cast<int>(Gutter::Row)]))
    return;
  for (size_t i = 0; i < count; ++i) {
    const Item& it = items[i];
    const Style& cs = it.node->style();
    if (percent(cs.height) || percent(cs.min_height) || percent(cs.max_height) || percent(cs.position[kTop]) ||
        percent(cs.position[kBottom]) || (column && percent(cs.flex_basis)))
      return;
    if (!column && !wrap && it.align == Align::Stretch && std::isnan(it.box.size[1])) return;
  }
  exact_free = true;
}

}  // namespace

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

  Scratch scratch;
  std::vector<Item>& items = scratch.get().items;
  items.reserve(n.children_.size());
  std::vector<Node*>& absolutes = scratch.get().absolutes;
  // Whether every call whose height bound follows this container's gives the
  // same answer under any bound from that answer's height up. A leaf does
  // when its measure ignores a height that is not exact, or when an exact
  // width fixes its height through an aspect ratio.
  bool calls_free = true;
  // Whether they all went to such leaves, whose answers no bound changes.
  bool calls_leaves = true;
  auto follow = [&](Item& it, const Constraint cc[2], Size got) {
    const Node& child = *it.node;
    const bool leaf = child.measure_ && child.children_.empty();
    const bool free = leaf ? (has_ratio(child.style_) ? cc[0].mode == MeasureMode::Exactly : child.measure_ignores_height_)
                           : answer_bound_free;
    calls_free = calls_free && free;
    calls_leaves = calls_leaves && leaf && free;
    it.need_h = std::max(it.need_h, got.height);
  };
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
    // Built in place: the vector was reserved for every child, and nested
    // layouts use buffers of their own.
    Item& it = items.emplace_back();
    it.node = child;
    it.need_h = 0;
    it.box = box(*child, pct[0], pct[1]);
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
        // Nothing grows or shrinks along a main axis without a bound, nor
        // shrinks below a minimum (mostly the content's own): an item of fixed
        // cross size is then laid out next at the size measured.
        lay_out_next = perform && cc[x].mode == MeasureMode::Exactly &&
                       (std::isnan(avail[m]) || it.box.min[m] > it.box.pb(m));
        const Size got = layout(*child, cc[0], cc[1], pct[0], pct[1], false, &it.box);
        basis = size_of(got, m);
        // A scroll column gives its children no height bound at all.
        if (cc[1].mode != MeasureMode::Exactly && !(m == 1 && st.overflow == Overflow::Scroll)) follow(it, cc, got);
      }
    }
    it.base = std::max(basis, it.box.pb(m));
    it.hypo = it.box.clamp(it.base, m);
  }

  // Lines.
  std::vector<Line>& lines = scratch.get().lines;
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
  float content = 0;
  if (definite[m]) {
    inner_main = avail[m];
  } else {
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
      const Size got = layout(*it.node, cc[0], cc[1], pct[0], pct[1], false, &it.box);
      it.cross = size_of(got, x);
      if (cc[1].mode != MeasureMode::Exactly) follow(it, cc, got);
    }
    if (it.baseline) {
      float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
      layout(*it.node, exactly(w), exactly(h), pct[0], pct[1], true, &it.box);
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
  bool proof_bound = false, proof_exact = false;
  prove_height_repeats(n, b, c, items.data(), items.size(), calls_free, m == 1 ? content : total_cross,
                       m == 1 ? inner_main : inner_cross, result.height, proof_bound, proof_exact);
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
      layout(child, exactly(w), exactly(h), pct[0], pct[1], true, &it.box);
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
  for (Node* child : absolutes) layout_absolute(n, *child, b, inner, result);
  run_bound_free = proof_bound;
  run_exact_free = proof_exact;
  run_any_bound = any_bound;
  run_content = content;
  return result;
}

}  // namespace game::flex::detail

// Drives a layout: per-node caches of measured and laid-out results, leaves,
// baselines and the root's constraints.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log_once.h"
#include "platform/log.h"
#include "ui/flex/layout_internal.h"

namespace game::flex {
namespace detail {
namespace {

std::atomic<uint32_t> g_pass_counter{0};

}  // namespace

bool Layouter::axis_usable(float old_size, MeasureMode old_mode, float old_result, bool old_fitted,
                           Constraint c, bool leaf) {
  if (old_mode == c.mode && same(old_size, c.size)) return true;
  // Only a plain leaf's size grows with its bound, so only its answers carry
  // over: a container (an aspect ratio below it, a shrinking sibling) can
  // come out larger under a tighter bound.
  if (!leaf) return false;
  // A size measured to exactly this one answers for it; a size raised to a
  // minimum does not: the content laid out at that size may take another
  // extent on the other axis (text wraps less in a wider box).
  if (c.mode == MeasureMode::Exactly && old_fitted && same(old_result, c.size)) return true;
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
         axis_usable(e.width, e.width_mode, e.result.width, e.fitted_width(), cw, leaf) &&
         axis_usable(e.height, e.height_mode, e.result.height, e.fitted_height(), ch, leaf);
}

bool Layouter::repeat_usable(const Node& n, const CacheEntry& e, Constraint cw, Constraint ch, float ow, float oh) {
  if (e.height_mode == MeasureMode::Exactly || e.width_mode != cw.mode || !same(e.width, cw.size)) return false;
  // A box without percentages makes the owner's size matter nowhere.
  if (!(same(e.owner_width, ow) && same(e.owner_height, oh)) && !(n.box_valid_ && n.box_owner_free_)) return false;
  if (ch.mode == MeasureMode::Exactly)
    return e.exact_free() && cw.mode == MeasureMode::Exactly && ch.size == e.result.height;
  return e.bound_free() && (ch.mode == MeasureMode::Undefined || ch.size >= e.result.height);
}

namespace {

struct SettleFrame {
  Node* node;
  size_t next;
  bool changed;
};

}  // namespace

bool Layouter::settle(Node& root) {
  // Post-order over the dirty part of the tree, with a stack of our own:
  // trees may be deeper than the call stack allows.
  if (!root.dirty_) return false;
  // The walk calls nothing outside this file, so one buffer per thread serves
  // every settle, nested layouts included.
  thread_local std::vector<SettleFrame> buffer;
  std::vector<SettleFrame>& stack = buffer;
  stack.clear();
  stack.push_back({&root, 0, own_change(root)});
  bool result = false;
  while (!stack.empty()) {
    SettleFrame& top = stack.back();
    if (top.next < top.node->children_.size()) {
      Node* c = top.node->children_[top.next++];
      if (!c->dirty_) continue;
      // A childless node settles at once, without a frame of its own.
      if (c->children_.empty()) {
        if (own_change(*c)) top.changed = true;
        else c->dirty_ = false;
        continue;
      }
      stack.push_back({c, 0, own_change(*c)});
      continue;
    }
    SettleFrame done = top;
    stack.pop_back();
    if (!done.changed) done.node->dirty_ = false;
    if (stack.empty()) result = done.changed;
    else if (done.changed) stack.back().changed = true;
  }
  return result;
}

void Layouter::settle_on_visit(Node& root) {
  // What `settle` from the layout's root would have decided for this node,
  // decided when the layout first reaches it, while its lines are being read
  // anyway. A node that changed itself is decided by the caller at once (its
  // children when the layout reaches them); below one that did not, the walk
  // stops at the nodes that changed themselves, deciding them and every node
  // above them. A node decided to have changed drops its caches and counts as
  // visited.
  thread_local std::vector<SettleFrame> buffer;  // as in settle: nothing reenters
  std::vector<SettleFrame>& stack = buffer;
  stack.clear();
  stack.push_back({&root, 0, false});
  while (!stack.empty()) {
    SettleFrame& top = stack.back();
    if (top.next < top.node->children_.size()) {
      Node* c = top.node->children_[top.next++];
      if (!c->dirty_) continue;
      if (own_change(*c)) {
        c->invalidate_caches();
        c->cache_pass_ = pass;
        top.changed = true;
        continue;
      }
      if (c->children_.empty()) {
        c->dirty_ = false;
        continue;
      }
      stack.push_back({c, 0, false});
      continue;
    }
    SettleFrame done = top;
    stack.pop_back();
    if (!done.changed) {
      done.node->dirty_ = false;
      continue;
    }
    done.node->invalidate_caches();
    done.node->cache_pass_ = pass;
    if (!stack.empty()) stack.back().changed = true;
  }
}

void Layouter::mark_laid_out(Node& n) {
  if (!n.dirty_) return;
  n.dirty_ = false;
  n.changed_ = false;
  n.style_state_ = Node::StyleState::kLaidOut;
}

const Box& Layouter::box(Node& n, float ow, float oh) {
  if (!box_holds(n, ow, oh)) {
    const bool owner_free = (n.percent_counts_ & 0x0f) == 0;
    const bool heights = (n.percent_counts_ & 0xf0) != 0;
    n.box_ = owner_free ? box_of<true>(n.style_, ow, oh, heights) : box_of<false>(n.style_, ow, oh, heights);
    n.box_owner_[0] = ow;
    n.box_owner_[1] = oh;
    n.box_owner_free_ = owner_free;
    n.box_valid_ = true;
  }
  return n.box_;
}

void Layouter::write_layout(Node& n, const Box& b, Size s) {
  n.layout_.width = s.width;
  n.layout_.height = s.height;
  // Whole edge arrays at once (the same bits as edge by edge).
  std::memcpy(n.layout_.margin, b.margin, sizeof b.margin);
  std::memcpy(n.layout_.border, b.border, sizeof b.border);
  std::memcpy(n.layout_.padding, b.padding, sizeof b.padding);
  mark_laid_out(n);
}

void Layouter::zero(Node& root) {
  // Unchanged nodes keep their caches: settled first, as from the root.
  settle(root);
  thread_local std::vector<Node*> buffer;  // as in settle: nothing reenters
  std::vector<Node*>& stack = buffer;
  stack.clear();
  stack.push_back(&root);
  while (!stack.empty()) {
    Node& n = *stack.back();
    stack.pop_back();
    if (n.dirty_) n.invalidate_caches();
    mark_laid_out(n);
    drop_layout_entry(n);
    n.layout_ = Layout{};
    for (Node* c : n.children_) stack.push_back(c);
  }
}

// Inline into its one caller: a leaf is measured on most layout calls.
[[gnu::always_inline]] inline Size Layouter::measure_leaf(Node& n, const Box& b, const Constraint c[2], bool fitted[2]) {
  float out[2];
  if (c[0].mode == MeasureMode::Exactly && c[1].mode == MeasureMode::Exactly) {
    out[0] = c[0].size;
    out[1] = c[1].size;
    fitted[0] = fitted[1] = true;
  } else {
    float inner[2];
    for (int a = 0; a < 2; ++a)
      inner[a] = c[a].mode == MeasureMode::Undefined ? NAN : std::max(0.0f, c[a].size - b.pb(a));
    Size m = n.measure_(&n, inner[0], c[0].mode, inner[1], c[1].mode);
    float got[2] = {m.width, m.height};
    for (int a = 0; a < 2; ++a) {
      float v = std::isfinite(got[a]) && got[a] > 0 ? got[a] : 0.0f;
      out[a] = c[a].mode == MeasureMode::Exactly ? c[a].size : b.clamp(v + b.pb(a), a);
      fitted[a] = c[a].mode == MeasureMode::Exactly || out[a] == v + b.pb(a);
    }
  }
  return {out[0], out[1]};
}

Size Layouter::layout_apart(Node& n, float width, MeasureMode width_mode, float height, MeasureMode height_mode,
                            float ow, float oh, bool perform, const Box* known) {
  const Constraint cw{width, width_mode};
  const Constraint ch{height, height_mode};
  // A changed node's results from before this pass no longer hold.
  if (n.cache_pass_ != pass) {
    if (n.dirty_) {
      if (own_change(n)) n.invalidate_caches();
      else settle_on_visit(n);
    }
    n.cache_pass_ = pass;
  }
  // A node with children never keeps a measure function (node.cpp).
  const bool leaf = n.has_measure_;
  const bool lay_out_now = lay_out_next;
  lay_out_next = false;

  // A remembered answer needs only the box's edges, and only when laying out.
  const CacheEntry* hit = nullptr;
  if (perform && !leaf) {
    if (n.has_layout_cache_ &&
        ((same(n.layout_cache().width, cw.size) && n.layout_cache().width_mode == cw.mode &&
          same(n.layout_cache().height, ch.size) && n.layout_cache().height_mode == ch.mode &&
          same(n.layout_cache().owner_width, ow) && same(n.layout_cache().owner_height, oh)) ||
         repeat_usable(n, n.layout_cache(), cw, ch, ow, oh)))
      hit = &n.layout_cache();
  } else {
    // A leaf's answers stand for related constraints, unless an aspect ratio
    // turns an exact axis into a fixed other one.
    const bool exact_reuse = leaf && !has_ratio(n.style_);
    if (n.has_layout_cache_ && usable(n.layout_cache(), cw, ch, ow, oh, exact_reuse)) {
      hit = &n.layout_cache();
    } else {
      const CacheEntry* ring = n.cache_entries_ + !leaf;
      for (int i = 0; i < n.measure_count_; ++i)
        if (usable(ring[i], cw, ch, ow, oh, exact_reuse)) {
          hit = &ring[i];
          break;
        }
      if (!hit && !leaf) {
        if (n.has_layout_cache_ && repeat_usable(n, n.layout_cache(), cw, ch, ow, oh)) hit = &n.layout_cache();
        for (int i = 0; i < n.measure_count_ && !hit; ++i)
          if (repeat_usable(n, ring[i], cw, ch, ow, oh)) hit = &ring[i];
      }
    }
  }
  if (hit) {
    if (perform) write_layout(n, known ? *known : box(n, ow, oh), hit->result);
    answer_bound_free = hit->bound_free();
    return hit->result;
  }
  const Box& b = known ? *known : box(n, ow, oh);
  if (!perform && !leaf && cw.mode == MeasureMode::Exactly && ch.mode != MeasureMode::Exactly) {
    const CacheEntry* base = nullptr;
    for (int i = 0; i < n.measure_count_ && !base; ++i) {
      const CacheEntry& e = n.cache_entries_[1 + i];
      if (e.any_bound() && e.width_mode == cw.mode && same(e.width, cw.size) &&
          ((same(e.owner_width, ow) && same(e.owner_height, oh)) || n.box_owner_free_))
        base = &e;
    }
    if (!base && n.has_layout_cache_) {
      const CacheEntry& e = n.layout_cache();
      if (e.pending() && e.any_bound() && e.width_mode == cw.mode && same(e.width, cw.size) &&
          ((same(e.owner_width, ow) && same(e.owner_height, oh)) || n.box_owner_free_))
        base = &e;
    }
    if (base) {
      // The height the run would reach from the same content (as `flex`).
      Constraint c = ch;
      if (std::isfinite(b.max[1]) && (c.mode == MeasureMode::Undefined || b.max[1] < c.size)) c = at_most(b.max[1]);
      const float avail = c.mode == MeasureMode::Undefined ? NAN : std::max(0.0f, c.size - b.pb(1));
      float inner = c.mode == MeasureMode::AtMost ? std::min(base->content, avail) : base->content;
      inner = std::max(inner, b.min[1] - b.pb(1));
      const Size s{base->result.width, b.clamp(inner + b.pb(1), 1)};
      remember_measure(n, n.cache_entries_ + 1, {cw.size, ch.size, cw.mode, ch.mode, CacheEntry::kAnyBound, base->content, ow, oh, s});
      answer_bound_free = false;
      return s;
    }
  }
  bool proof_bound = false, proof_exact = false, any_bound = false;
  float content = 0;
  auto finish = [&](Size s) {
    if (perform) write_layout(n, b, s);
    answer_bound_free = proof_bound;
    return s;
  };

  // Deeper than the call stack can safely go: the node is laid out empty.
  ++depth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth};
  const bool too_deep = depth > kMaxDepth && !n.children_.empty();
  if (too_deep && log_once("flex.too_deep"))
    platform::log_warning("flex: the tree is deeper than %d levels; deeper nodes are laid out empty",
                          kMaxDepth);

  // The node's own maximum bounds what it may take; an aspect ratio fills an
  // axis from the other when only one is fixed.
  // Field by field: copying the two whole constraints made the compiler
  // repack them from their registers bit by bit.
  Constraint c[2];
  c[0].size = cw.size;
  c[0].mode = cw.mode;
  c[1].size = ch.size;
  c[1].mode = ch.mode;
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

  // An exact width fixes an aspect-ratio node's height whatever bound it had.
  const bool ratio_fixed = ch.mode != MeasureMode::Exactly && c[1].mode == MeasureMode::Exactly;
  Size s;
  bool fitted[2] = {false, false};
  bool laid_out = perform;
  if (leaf) {
    // A measure that ignores a height that is not exact answers as it did for
    // the same width: the result and the entry kept are the ones measuring
    // again would give.
    const CacheEntry* width_match = nullptr;
    if (n.measure_ignores_height_ && ch.mode != MeasureMode::Exactly && !has_ratio(n.style_)) {
      const bool owner_free = n.box_owner_free_;
      for (int i = 0; i < n.measure_count_ && !width_match; ++i) {
        const CacheEntry& e = n.cache_entries_[i];
        if (e.height_mode != MeasureMode::Exactly && e.width_mode == cw.mode && same(e.width, cw.size) &&
            (owner_free || (same(e.owner_width, ow) && same(e.owner_height, oh))))
          width_match = &e;
      }
    }
    if (width_match) {
      s = width_match->result;
      fitted[0] = width_match->fitted_width();
      fitted[1] = width_match->fitted_height();
    } else {
      s = measure_leaf(n, b, c, fitted);
    }
  } else if (n.children_.empty() || too_deep) {
    if (perform)
      for (Node* child : n.children_) zero(*child);
    float out[2];
    for (int a = 0; a < 2; ++a)
      out[a] = c[a].mode == MeasureMode::Exactly ? c[a].size : b.clamp(b.pb(a), a);
    s = {out[0], out[1]};
    proof_bound = proof_exact = ch.mode != MeasureMode::Exactly;
  } else {
    // Measured with an exact width where its parent will lay it out at the
    // size measured, a container is laid out at once, and the run's proof
    // answers that layout. Its ancestors' last layouts no longer hold.
    laid_out = perform || (lay_out_now && cw.mode == MeasureMode::Exactly && ch.mode != MeasureMode::Exactly);
    s = flex(n, b, c, laid_out);
    proof_bound = run_bound_free || ratio_fixed;
    proof_exact = run_exact_free || ratio_fixed;
    any_bound = run_any_bound && !ratio_fixed;
    content = run_content;
    if (!perform && laid_out)
      for (Node* a = n.parent_; a; a = a->parent_) drop_layout_entry(*a);
  }

  CacheEntry entry{cw.size, ch.size, cw.mode, ch.mode,
                   CacheEntry::flags_of(fitted[0], fitted[1], proof_bound, proof_exact, any_bound),
                   content, ow, oh, s};
  if (laid_out && !leaf) {
    keep_pending(n);
    if (!perform) entry.flags = static_cast<uint8_t>(entry.flags | CacheEntry::kPending);
    n.layout_cache() = entry;
    n.has_layout_cache_ = true;
  } else if (!perform || leaf) {
    remember_measure(n, n.cache_entries_ + !leaf, entry);
  }
  return finish(s);
}

float Layouter::baseline_of(Node& start) {
  // Down the chain of chosen children, adding their tops.
  float offset = 0;
  for (Node* n = &start;;) {
    if (n->baseline_) {
      float v = n->baseline_(n, n->layout_.width, n->layout_.height);
      if (std::isfinite(v)) return offset + v;
    }
    const bool row = is_row(n->style_.flex_direction);
    Node* first = nullptr;
    Node* aligned = nullptr;
    for (Node* c : n->children_) {
      const Style& cs = c->style_;
      if (cs.display == Display::None || cs.position_type == PositionType::Absolute) continue;
      if (c->later_line_) break;
      Align a = cs.align_self == Align::Auto ? n->style_.align_items : cs.align_self;
      if (row && a == Align::Baseline) {
        aligned = c;
        break;
      }
      if (!first) first = c;
    }
    Node* pick = aligned ? aligned : first;
    if (!pick) return offset + n->layout_.height;
    offset += pick->layout_.top;
    n = pick;
  }
}

}  // namespace detail

void Node::calculate_layout(float width, float height) {
  detail::Layouter lay{++detail::g_pass_counter};
  if (!std::isfinite(width)) width = NAN;
  if (!std::isfinite(height)) height = NAN;
  // Nodes settle as the layout reaches them (Layouter::settle_on_visit).
  if (style_.display == Display::None) {
    detail::Layouter::zero(*this);
    return;
  }
  const detail::Box b = detail::Layouter::box(*this, width, height);
  const float given[2] = {width, height};
  detail::Constraint c[2];
  for (int a = 0; a < 2; ++a) {
    if (!std::isnan(b.size[a])) c[a] = detail::exactly(b.clamp(b.size[a], a));
    else if (!std::isnan(given[a])) c[a] = detail::exactly(b.clamp(given[a] - b.mar(a), a));
    else c[a] = detail::kUndefined;
  }
  lay.layout(*this, c[0], c[1], width, height, true, &b);
  layout_.left = b.margin[detail::kLeft];
  layout_.top = b.margin[detail::kTop];
}

}  // namespace game::flex

/*
 * Measures how far a UI node's content overflows its inner box and keeps scroll offsets within
 * that range. Wheel and drag deltas travel along a list of containers, where each takes what it
 * has room for and leaves the rest to the next. A momentum step instead moves one node's offset by
 * its own velocity and slows it. Offsets and velocities are stored on the nodes, and the limit
 * comes from scroll_extent on each path, so a change to the content measurement affects them all.
 */
#include "ui/input/ui_scroll.h"

#include <algorithm>
#include <cmath>

#include "ui/ui_node.h"
#include "ui/ui_node_cast.h"
#include "ui/ui_seams.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

bool laid_out(const UINode& n) {
  const bool none = n.style.display_none && *n.style.display_none == yoga_code::DisplayNone;
  return !n.skip_layout && !n.grid_hidden && !none;
}

const flex::Layout* flex_layout(const UINode& n) { return n.flex_node ? &n.flex_node->layout() : nullptr; }

// Starts at the inner box, so content smaller than the box leaves nothing to scroll. A box 200
// wide with a right border of 2 starts at 198; a child at x 150, 100 wide, with margin 5 and
// parent padding 10 raises that to 265, which leaves an extent of 67.
Vec2 content_size(const UINode& node, int depth) {
  const UiRect box = node.layout_box();
  const flex::Layout* l = flex_layout(node);
  const float border_r = l ? l->border[2] : 0, border_b = l ? l->border[3] : 0;
  const float pad_r = l ? l->padding[2] : 0, pad_b = l ? l->padding[3] : 0;
  float w = box.width - border_r, h = box.height - border_b;
  if (node.inline_layout_active) {
    // The content of an inline formatting context is its placed items.
    for (const InlineItem& it : node.inline_layout_result.items) {
      w = std::max(w, it.x + it.width + pad_r);
      h = std::max(h, it.y + it.height + pad_b);
    }
    return {w, h};
  }
  if (!node.text_lines.empty() && !is_exactly<UIInput>(node) && l) {
    w = std::max(w, l->border[0] + l->padding[0] + node.text_width + pad_r);
    h = std::max(h, l->border[1] + l->padding[1] + static_cast<float>(node.text_lines.size()) * node.text_line_height +
                        pad_b);
  }
  for (size_t i = 0; i < node.child_count(); ++i) {
    const UINode* c = as_ui_node(node.child(i));
    if (!c || !laid_out(*c)) continue;
    const UiRect cb = c->layout_box();
    w = std::max(w, cb.x + cb.width);
    h = std::max(h, cb.y + cb.height);
    // An absolutely positioned child counts with its bare box; its margin and the parent's end
    // padding are added only for the other children.
    const bool absolute = c->style.position && *c->style.position == yoga_code::PositionAbsolute;
    if (!absolute) {
      const flex::Layout* cl = flex_layout(*c);
      w = std::max(w, cb.x + cb.width + (cl ? cl->margin[2] : 0) + pad_r);
      h = std::max(h, cb.y + cb.height + (cl ? cl->margin[3] : 0) + pad_b);
    }
    // What overflows a child that does not clip also extends this node, shifted by the child's
    // position. The depth limit bounds the recursion, so overflow nested deeper is not measured.
    if (!c->clips_content() && depth < 512) {
      const Vec2 s = content_size(*c, depth + 1);
      w = std::max(w, cb.x + s.x);
      h = std::max(h, cb.y + s.y);
    }
  }
  return {w, h};
}

}  // namespace

bool is_scroll_container(const UINode& node) { return node.scrolls_x() || node.scrolls_y(); }

Vec2 scroll_content_size(const UINode& node) { return content_size(node, 0); }

Vec2 scroll_extent(const UINode& node) {
  if (!node.clips_content()) return {0, 0};
  const Vec2 size = scroll_content_size(node);
  const UiRect box = node.layout_box();
  const flex::Layout* l = flex_layout(node);
  const float ex = size.x - (box.width - (l ? l->border[2] : 0));
  const float ey = size.y - (box.height - (l ? l->border[3] : 0));
  return {std::isfinite(ex) ? std::max(0.0f, ex) : 0.0f, std::isfinite(ey) ? std::max(0.0f, ey) : 0.0f};
}

ScrollChainResult scroll_chain_by(const std::vector<UINode*>& chain, Vec2 delta, bool stop_momentum) {
  ScrollChainResult r;
  r.remaining = delta;
  for (UINode* n : chain) {
    if (!n || !is_scroll_container(*n)) continue;
    if (std::fabs(r.remaining.x) <= 0.001f && std::fabs(r.remaining.y) <= 0.001f) break;
    if (stop_momentum) n->scroll_velocity = {0, 0};
    const Vec2 share{n->scrolls_x() ? r.remaining.x : 0.0f, n->scrolls_y() ? r.remaining.y : 0.0f};
    const Vec2 extent = scroll_extent(*n);
    // The old offset is clamped first so that `moved` holds real travel only. With a delta of 50
    // and 30 left in the inner container, 20 remain for the next one and the total can reach 50.
    const Vec2 old{std::clamp(n->scroll_offset.x, 0.0f, extent.x), std::clamp(n->scroll_offset.y, 0.0f, extent.y)};
    const Vec2 now{std::clamp(old.x + share.x, 0.0f, extent.x), std::clamp(old.y + share.y, 0.0f, extent.y)};
    n->scroll_offset = now;
    const Vec2 moved{now.x - old.x, now.y - old.y};
    if (std::fabs(moved.x) > 0.001f || std::fabs(moved.y) > 0.001f) {
      r.last_moved = moved;
      r.last_container = n;
      r.remaining = Vec2{r.remaining.x - moved.x, r.remaining.y - moved.y};
      r.total = Vec2{r.total.x + moved.x, r.total.y + moved.y};
    }
  }
  return r;
}

void integrate_scroll_momentum(Vec2& offset, Vec2& velocity, Vec2 extent, float dt) {
  float* off[2] = {&offset.x, &offset.y};
  float* vel[2] = {&velocity.x, &velocity.y};
  const float ext[2] = {std::max(0.0f, extent.x), std::max(0.0f, extent.y)};
  for (int a = 0; a < 2; ++a) *off[a] = std::clamp(*off[a], 0.0f, ext[a]);
  // The negated comparison also returns for a NaN time step, not just for zero and negative ones.
  if (!(dt > 0)) return;
  for (int a = 0; a < 2; ++a) {
    float& o = *off[a];
    float& v = *vel[a];
    if (ext[a] == 0) {
      o = 0;
      v = 0;
    } else if (!(std::fabs(v) > 5)) {
      v = 0;
    } else {
      // A velocity of 600 over 0.016 s moves the offset by 9.6 and leaves a velocity of 584.
      const float p = o + v * dt;
      if (p <= 0) {
        o = 0;
        v = 0;
      } else if (p >= ext[a]) {
        o = ext[a];
        v = 0;
      } else {
        o = p;
        const float speed = std::fabs(v) - 1000 * dt;
        v = speed <= 5 ? 0 : std::copysign(speed, v);
      }
    }
  }
}

// Drawing reads the offset every frame, so a scroll needs no relayout.
void ui_seam_scroll_momentum_step(UINode& node, float dt) {
  integrate_scroll_momentum(node.scroll_offset, node.scroll_velocity, scroll_extent(node), dt);
}

void clamp_scroll_offset(UINode& n) {
  // An offset of 0 stays 0 whatever the extent: most nodes never scroll,
  // and their extent would read the whole style.
  if (n.scroll_offset.x == 0 && n.scroll_offset.y == 0) return;
  const Vec2 extent = scroll_extent(n);
  n.scroll_offset.x = std::clamp(n.scroll_offset.x, 0.0f, std::max(0.0f, extent.x));
  n.scroll_offset.y = std::clamp(n.scroll_offset.y, 0.0f, std::max(0.0f, extent.y));
  // std::clamp passes a NaN offset through, since comparisons with NaN are false, so it is reset
  // here.
  if (!std::isfinite(n.scroll_offset.x)) n.scroll_offset.x = 0;
  if (!std::isfinite(n.scroll_offset.y)) n.scroll_offset.y = 0;
}

void clamp_scroll_subtree(UINode& node) {
  // Iterative: documents can nest deeper than the stack likes. The layout's
  // read-back calls this for every subtree it passes over: one stack per
  // thread keeps its capacity.
  thread_local std::vector<UINode*> stack;
  stack.assign(1, &node);
  while (!stack.empty()) {
    UINode* n = stack.back();
    stack.pop_back();
    clamp_scroll_offset(*n);
    for (UINode* c : n->ui_children()) stack.push_back(c);
  }
}

}  // namespace game

// The hit test: the chain of UI nodes under a canvas point, innermost first.
// Rounded corners, clip paths, overflow clips and transforms all shape it.
#include <algorithm>
#include <cmath>

#include "ui/style/ui_fonts.h"
#include "ui/input/ui_input.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// Counts only clips that are rounded or lie under a rotation or skew; an upright rectangular clip
// uses up no level.
constexpr int kMaxClipDepth = 16;
// The largest sum of filters allowed over a node and all its UI ancestors; exactly 16 still
// passes.
constexpr int kFilterChainLimit = 16;

// In these three tests an unset style value never hides the node.
bool display_none(const UINode& n) { return n.style.display_none && *n.style.display_none == yoga_code::DisplayNone; }
bool visibility_hidden(const UINode& n) { return n.style.visible && !*n.style.visible; }
bool pointer_events_none(const UINode& n) { return n.style.pointer_events && !*n.style.pointer_events; }

// Looks at the off-diagonal terms only, so scaling and moving do not count. The tolerance absorbs
// rounding noise.
bool rotates_or_skews(const Transform2D& m) {
  return std::fabs(m.x_axis.y) > 1e-6f || std::fabs(m.y_axis.x) > 1e-6f;
}

// Entries 0 to 3 are the horizontal radii and 4 to 7 the vertical ones, in the order top-left,
// top-right, bottom-right, bottom-left. A corner is round only if both of its radii are positive.
bool has_round_corner(const std::array<float, 8>& r) {
  for (int i = 0; i < 4; ++i)
    if (r[i] > 0 && r[i + 4] > 0) return true;
  return false;
}

// As soon as one of the three lists is set, the slots are ignored.
int filter_count(const UINode& n) {
  const UIStyle& s = n.style;
  if (s.filter_matrices_pre || s.filter_layers || s.filter_matrices_post) {
    size_t count = 0;
    if (s.filter_matrices_pre) count += s.filter_matrices_pre->size();
    if (s.filter_layers) count += s.filter_layers->size();
    if (s.filter_matrices_post) count += s.filter_matrices_post->size();
    // The cap keeps the cast and the caller's running sum within int, and is still far above the
    // limit.
    return static_cast<int>(std::min<size_t>(count, 1u << 20));
  }
  int count = 0;
  for (const auto& slot : s.filter_slots) count += slot ? 1 : 0;
  return count;
}

// The radii drawing wrote, or while nothing drew the node, the computed
// border-radius of its box (each corner at most half the shorter side).
std::array<float, 8> box_radii(const UINode& n, float w, float h) {
  // One nonzero entry is enough to take the whole drawn array, square corners included.
  for (float r : n.corner_radii)
    if (r != 0) return n.corner_radii;
  std::array<float, 8> out{};
  const UiLen* corners[4] = {&n.style.border_top_left_radius, &n.style.border_top_right_radius,
                             &n.style.border_bottom_right_radius, &n.style.border_bottom_left_radius};
  const bool any = n.style.border_radius || *corners[0] || *corners[1] || *corners[2] || *corners[3];
  if (!any) return out;
  const CssLengthContext ctx = to_css_length_context(n.length_context);
  // A box of 100 by 40 has the limit 20, so a radius of 30 becomes 20 on both axes.
  const float limit = std::max(0.0f, 0.5f * std::min(w, h));
  for (int i = 0; i < 4; ++i) {
    // A corner's own length wins over the shared border_radius.
    const UiLen& len = *corners[i] ? *corners[i] : n.style.border_radius;
    if (!len) continue;
    const float rx = std::clamp(len->resolve(ctx, w), 0.0f, limit);
    const float ry = std::clamp(len->resolve(ctx, h), 0.0f, limit);
    // std::clamp lets NaN through, so a length that resolves to NaN ends here as a square corner.
    out[i] = std::isfinite(rx) ? rx : 0;
    out[i + 4] = std::isfinite(ry) ? ry : 0;
  }
  return out;
}

bool finite(const Transform2D& m) {
  return std::isfinite(m.x_axis.x) && std::isfinite(m.x_axis.y) && std::isfinite(m.y_axis.x) &&
         std::isfinite(m.y_axis.y) && std::isfinite(m.origin.x) && std::isfinite(m.origin.y);
}

// An inline element lies on its lines, not on the box around them: the point
// must fall in one of its line rectangles (an inline image in its own rounded
// box placed in the fragment).
bool inline_node_hit(const UINode& node, const Transform2D& content, const Vec2& q, float x, float y, int depth) {
  // `q` is the point in the formatting root's content space, where the line rectangles lie. `x`
  // and `y` stay in canvas space, because an image fragment has its own transform to invert.
  for (const UiRect& r : node.line_rects) {
    if (!(r.width > 0) || !(r.height > 0)) continue;
    if (dynamic_cast<const UIImage*>(&node) == nullptr) {
      if (q.x >= r.x && q.x < r.x + r.width && q.y >= r.y && q.y < r.y + r.height) return true;
      continue;
    }
    const UiDrawFrame frame = node.compose_draw_frame(content, r);
    const Transform2D& m = frame.node;
    // The negated comparison also rejects a NaN determinant, so no unusable matrix is inverted.
    if (!finite(m) || !(std::fabs(m.determinant()) > 1e-12f)) continue;
    if ((has_round_corner(node.corner_radii) || rotates_or_skews(m)) && depth > kMaxClipDepth - 1) continue;
    const Vec2 p = m.affine_inverse().xform(Vec2{x, y});
    if (point_in_rounded_rect(node.corner_radii, p.x, p.y, r.width, r.height)) return true;
  }
  return false;
}

// Nothing between an inline element and its formatting root hides it from
// the pointer.
bool inline_node_eligible(const UINode& node, const UINode& root) {
  // Visibility is read from the node alone, while pointer events and display are checked on each
  // ancestor below the root. The root is left out because hit_test has already checked it.
  if (visibility_hidden(node) || !node.filter_chain_within_limit()) return false;
  for (const UINode* n = &node; n != nullptr && n != &root; n = n->parent_ui_node())
    if (pointer_events_none(*n) || display_none(*n)) return false;
  return true;
}

}  // namespace

// Left and top edges are inside, right and bottom edges outside, and the negated comparisons make
// NaN a miss. With a radius of 10, the point (1, 1) gives 0.81 + 0.81 = 1.62, which is over 1 and
// outside; (5, 5) gives 0.5 and is inside.
bool point_in_rounded_rect(const std::array<float, 8>& radii, float x, float y, float w, float h) {
  if (!(x >= 0) || !(y >= 0) || !(x < w) || !(y < h)) return false;
  for (int i = 0; i < 4; ++i) {
    const float rx = radii[i], ry = radii[i + 4];
    if (!(rx > 0) || !(ry > 0)) continue;
    const float dx = (i == 1 || i == 2) ? w - x : x;
    const float dy = (i == 0 || i == 1) ? y : h - y;
    // The ellipse matters only within the corner's own rx by ry area; elsewhere the box test above
    // is enough.
    if (dx < rx && dy < ry) {
      const float fy = (dy - ry) / ry, fx = (dx - rx) / rx;
      if (fy * fy + fx * fx > 1) return false;
    }
  }
  return true;
}

// Clipping on one axis is treated as clipping on both, since hit_test then tests the whole box.
bool UINode::clips_content() const {
  return (style.overflow_x && *style.overflow_x != CssOverflow::Visible) ||
         (style.overflow_y && *style.overflow_y != CssOverflow::Visible);
}

bool UINode::filter_chain_within_limit() const {
  int total = 0;
  for (const UINode* n = this; n; n = n->parent_ui_node()) {
    total += filter_count(*n);
    if (total > kFilterChainLimit) return false;
  }
  return true;
}

// A node is appended after the child that was hit, as the recursion unwinds, which gives the
// innermost-first order. A miss appends nothing. `parent` maps into canvas space, and `clip` is a
// canvas rectangle or null.
bool UINode::hit_test(float x, float y, const Transform2D& parent, const UiRect* clip, std::vector<UINode*>& chain,
                      int depth) {
  // These conditions drop the whole subtree. Hidden visibility is not among them: it only clears
  // `self_hit` below, so children of a hidden node can still be hit.
  if (skip_layout || grid_hidden || display_none(*this) || pointer_events_none(*this)) return false;
  // A node without filters of its own has its UI parent's chain count, which
  // the parent's test checked before it came here: only roots (where the
  // walk starts) and nodes with filters count the chain again.
  if ((is_ui_root() || filter_count(*this) > 0) && !filter_chain_within_limit()) return false;
  const UiDrawFrame frame = draw_frame(parent);
  const Transform2D& m = frame.node;
  const float w = frame.width, h = frame.height;
  const float det = m.determinant();
  // Written as a negation so that a NaN determinant also counts as singular and is never inverted.
  const bool singular = !(std::fabs(det) > 1e-12f);
  Vec2 p{x, y};
  if (!singular) p = m.affine_inverse().xform(Vec2{x, y});
  if (clip && (x < clip->x || y < clip->y || x >= clip->x + clip->width || y >= clip->y + clip->height)) return false;
  if (singular) return false;

  // The shape holds x, y, width and height, then eight radii, all in the node's own space. A miss
  // drops the node with its children.
  if (clip_path_active) {
    const std::array<float, 8> radii{clip_path_shape[4], clip_path_shape[5], clip_path_shape[6],  clip_path_shape[7],
                                     clip_path_shape[8], clip_path_shape[9], clip_path_shape[10], clip_path_shape[11]};
    if (!point_in_rounded_rect(radii, p.x - clip_path_shape[0], p.y - clip_path_shape[1], clip_path_shape[2],
                               clip_path_shape[3]))
      return false;
    if (has_round_corner(radii) || rotates_or_skews(m)) {
      if (depth > kMaxClipDepth - 1) return false;
      ++depth;
    }
  }

  const std::array<float, 8> radii = box_radii(*this, w, h);
  // `inside` ignores rounding and visibility, and `self_hit` respects both. Without clipping, a
  // point outside the box still goes on to the children, since they may overflow it.
  const bool inside = p.x >= 0 && p.x < w && p.y >= 0 && p.y < h;
  const bool self_hit = !visibility_hidden(*this) && point_in_rounded_rect(radii, p.x, p.y, w, h);
  const bool clips = clips_content();
  if (!inside && clips) return false;

  bool children_allowed = true;
  UiRect child_clip_rect{};
  const UiRect* child_clip = clip;
  if (clips) {
    float border[4] = {0, 0, 0, 0};  // left, top, right, bottom
    if (flex_node)
      for (int i = 0; i < 4; ++i) border[i] = std::max(0.0f, flex_node->layout().border[i]);
    const float cw = w - border[0] - border[2], ch = h - border[1] - border[3];
    // Inner radii: each corner shrinks by the borders beside it.
    std::array<float, 8> inner{};
    // The borders beside each corner, in corner order. A radius of 12 with a left border of 4 and
    // a top border of 2 leaves an inner radius of 8 by 10.
    const float bx[4] = {border[0], border[2], border[2], border[0]};
    const float by[4] = {border[1], border[1], border[3], border[3]};
    for (int i = 0; i < 4; ++i) {
      inner[i] = std::max(0.0f, radii[i] - bx[i]);
      inner[i + 4] = std::max(0.0f, radii[i + 4] - by[i]);
    }
    // A miss here rules out only the children; a point on the border can still hit the node
    // itself.
    children_allowed = point_in_rounded_rect(inner, p.x - border[0], p.y - border[1], cw, ch);
    if (children_allowed && (has_round_corner(inner) || rotates_or_skews(m))) {
      if (depth >= kMaxClipDepth) children_allowed = false;
      ++depth;
    }
    // The children's clip is the upright canvas rectangle around the transformed box. Under
    // rotation it is larger than the box, but the exact shape was already tested just above in
    // local space.
    const Vec2 corners[4] = {m.xform({0, 0}), m.xform({w, 0}), m.xform({w, h}), m.xform({0, h})};
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Vec2& c : corners) {
      x0 = std::min(x0, c.x);
      x1 = std::max(x1, c.x);
      y0 = std::min(y0, c.y);
      y1 = std::max(y1, c.y);
    }
    if (clip) {
      x0 = std::max(x0, clip->x);
      y0 = std::max(y0, clip->y);
      x1 = std::min(x1, clip->x + clip->width);
      y1 = std::min(y1, clip->y + clip->height);
    }
    // Clips that do not overlap give a zero width or height, which rejects every point because the
    // far edges are exclusive.
    child_clip_rect = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    child_clip = &child_clip_rect;
  }

  if (children_allowed && inline_layout_active) {
    const Transform2D& content = frame.content;
    const float cdet = content.determinant();
    if (std::fabs(cdet) > 1e-12f) {
      const Vec2 q = content.affine_inverse().xform(Vec2{x, y});
      // Backwards, so that of two overlapping inline nodes the later one wins.
      for (auto it = inline_nodes.rbegin(); it != inline_nodes.rend(); ++it) {
        UINode* n = *it;
        if (!inline_node_eligible(*n, *this) || !inline_node_hit(*n, content, q, x, y, depth)) continue;
        // Inline nodes are found directly and not by recursion, so the ancestors between the hit
        // node and this one have to be added here to keep the chain complete.
        for (UINode* a = n; a != nullptr && a != this; a = a->parent_ui_node()) chain.push_back(a);
        chain.push_back(this);
        return true;
      }
    }
  } else if (children_allowed) {
    // Reversed paint order tries the topmost child first. The first hit ends the search, so
    // siblings underneath do not join the chain.
    const std::vector<UINode*>& order = children_in_paint_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      if ((*it)->hit_test(x, y, frame.content, child_clip, chain, depth)) {
        chain.push_back(this);
        return true;
      }
    }
  }
  // Nothing inside was hit, so the node's own rounded shape and visibility decide.
  if (!self_hit) return false;
  chain.push_back(this);
  return true;
}

}  // namespace game

// The UI drawing pass: each frame the root lays itself out and walks its
// tree depth first, turning every displayed node into renderer commands in
// paint order. Opacity multiplies down the tree (no offscreen group); the
// brackets of a node are mask, clip path, filter group, colour filter, then
// its box, scroll clip, content and children, popped in reverse.
#include "ui/draw/ui_draw.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "renderer/ui/ui_corner_radii.h"
#include "ui/draw/ui_draw_box.h"
#include "ui/draw/ui_draw_content.h"
#include "ui/draw/ui_draw_inline.h"
#include "ui/draw/ui_draw_effects.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {

namespace {

UiTickSource g_tick_source = nullptr;

// False drops the node with its whole subtree. Hidden visibility is not tested here, because a
// hidden node's children may still draw.
bool displayed(const UINode& n) {
  const bool none = n.style.display_none && *n.style.display_none == yoga_code::DisplayNone;
  return !n.skip_layout && !n.grid_hidden && !none;
}

// One axis other than visible is enough: the clip is a single rectangle, so both axes are then
// cut.
bool clips_overflow(const UINode& n) {
  return (n.style.overflow_x && *n.style.overflow_x != CssOverflow::Visible) ||
         (n.style.overflow_y && *n.style.overflow_y != CssOverflow::Visible);
}

// The padding box, with the inner corner radii.
void push_scroll_clip(Renderer& renderer, const UINode& node, const UIPlacement& p) {
  const UiInsets b = layout_border(node);
  // Borders wider than the box leave an empty clip instead of a negative one: a width of 10 with 6
  // on both sides gives 0, not -2.
  const float w = std::max(p.w - b.left - b.right, 0.0f), h = std::max(p.h - b.top - b.bottom, 0.0f);
  const CornerRadii radii = inset_rounded_rect(node.corner_radii, b.left, b.top, b.right, b.bottom);
  renderer.push_clip_shape(Rect2{p.x + b.left, p.y + b.top, w, h}, radii, p.ui_transform());
}

}  // namespace

CssLengthContext css_length_context(const LengthContext& c) {
  return CssLengthContext{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}

UIPlacement make_ui_placement(const Transform2D& t, float w, float h) {
  UIPlacement p;
  p.w = w;
  p.h = h;
  // An exact comparison with the identity axes. A pure move to (30, 40) becomes x = 30, y = 40;
  // with a scale of 2 the origin stays inside the transform and x and y stay 0, so callers can add
  // local offsets to p.x and p.y in both cases.
  p.transformed = !(t.x_axis.x == 1.0f && t.x_axis.y == 0.0f && t.y_axis.x == 0.0f && t.y_axis.y == 1.0f);
  if (p.transformed) {
    p.transform = t;
  } else {
    p.x = t.origin.x;
    p.y = t.origin.y;
  }
  return p;
}

Transform2D translated(const Transform2D& t, float x, float y) {
  Transform2D out = t;
  out.origin = t.xform(Vec2{x, y});
  return out;
}

// Zero on all sides for a node whose rectangle was overridden or that has no flex node. The
// layout's sides are indexed left, top, right, bottom.
UiInsets layout_border(const UINode& node) {
  if (node.has_layout_override || !node.flex_node) return {};
  const flex::Layout& l = node.flex_node->layout();
  return {l.border[0], l.border[1], l.border[2], l.border[3]};
}

UiInsets layout_content_insets(const UINode& node) {
  if (node.has_layout_override || !node.flex_node) return {};
  const flex::Layout& l = node.flex_node->layout();
  return {l.border[0] + l.padding[0], l.border[1] + l.padding[1], l.border[2] + l.padding[2],
          l.border[3] + l.padding[3]};
}

bool resolve_cached_texture(const UINode& node, const std::string& source, std::string& key,
                            const Texture*& texture) {
  // A null result is remembered as well: the resolver is not asked again until the source text
  // differs from the key.
  if (source != key) {
    key = source;
    texture = source.empty() || !node.texture_resolver ? nullptr : node.texture_resolver(source);
  }
  return texture != nullptr && texture->has_gpu_texture();
}

// Only the direct parent counts, and it must clip its overflow; otherwise the offset is zero.
// Insets resolve against a base of 0.
Vec2 compute_sticky_offset(const UINode& child, const UINode& parent, const LengthContext& ctx) {
  if (!child.style.position_sticky.value_or(false) || !clips_overflow(parent)) return {0, 0};
  const CssLengthContext lc = css_length_context(ctx);
  const UiRect box = child.layout_box();
  const UiRect pbox = parent.layout_box();
  const Vec2 scroll = parent.scroll_offset;
  const UIStyle& s = child.style;
  float v = box.y;
  // With top 10, a scroll of 100 and the child laid out at y = 50, v becomes max(110, 50) = 110
  // and the offset 60. The bottom limit is applied afterwards, so it wins when both cannot hold;
  // left and right follow the same order.
  if (s.top) v = std::max(s.top->resolve(lc, 0) + scroll.y, v);
  if (s.bottom) v = std::min(v, pbox.height + scroll.y - s.bottom->resolve(lc, 0) - box.height);
  float hpos = box.x;
  if (s.left) hpos = std::max(s.left->resolve(lc, 0) + scroll.x, hpos);
  if (s.right) hpos = std::min(hpos, pbox.width + scroll.x - s.right->resolve(lc, 0) - box.width);
  return {hpos - box.x, v - box.y};
}

void set_ui_tick_source(UiTickSource source) { g_tick_source = source; }
uint32_t ui_ticks() { return g_tick_source ? g_tick_source() : SDL_GetTicks(); }

// The local copy of the shared flag stays readable even if this root is destroyed during
// prepare_draw, so it has to be tested before any member is touched again.
void UIRoot::draw_2d(Renderer& renderer) {
  // A blur handler run by the layout may close this document.
  const std::shared_ptr<bool> life = alive;
  const Vec2 viewport = prepare_draw(renderer);
  if (!*life) return;
  const std::array<float, 4> insets = renderer.ui_base_rect();
  // The root's font size fills both the em and the rem slot; draw_node overwrites the em slot for
  // each node and leaves rem alone.
  const LengthContext ctx{viewport.x, viewport.y, insets[0], insets[1], insets[2], insets[3], font_size, font_size};
  draw_node(renderer, *this, Transform2D{}, 1.0f, ctx);
  update_text_input_area(false);
}

void UIRoot::draw_node(Renderer& renderer, UINode& node, const Transform2D& parent_transform, float parent_opacity,
                       const std::array<float, 8>& parent_ctx) {
  if (!displayed(node)) return;
  const std::vector<ColorMatrix> matrices = collect_color_matrices(node.style);
  // A copy, so one node's font size does not leak into its siblings.
  LengthContext ctx = parent_ctx;
  ctx[6] = node.font_size;
  const CssLengthContext lc = css_length_context(ctx);
  const UiDrawFrame frame = node.draw_frame(parent_transform);
  const float w = frame.width, h = frame.height;
  // Clamped before multiplying, so a node cannot become more opaque than its parent: 0.5 inside
  // 0.5 draws at 0.25.
  const float opacity = std::clamp(node.style.opacity.value_or(1.0f), 0.0f, 1.0f) * parent_opacity;
  // Has to come before the features, the box and the scroll clip, which all read the radii stored
  // on the node.
  node.corner_radii = resolve_corner_radii(node.style, lc, w, h);
  const UiBoxFeatures features = compute_box_features(node, lc);
  const UIPlacement placement = make_ui_placement(frame.node, w, h);

  // Each flag records whether its bracket was opened, and the matching pop at the end depends on
  // it. A return added between here and the pops would leave the renderer's stacks unbalanced.
  const bool masked = push_node_mask(renderer, node, frame.node, w, h, lc);
  const bool clipped = push_node_clip_path(renderer, node, placement, lc);
  const bool grouped = begin_node_filter_group(renderer, node, frame.node, lc);
  const bool filtered = !matrices.empty();
  if (filtered) renderer.push_color_filter(matrices);

  const bool visible = node.style.visible.value_or(true);
  if (visible) draw_node_box(renderer, node, features, placement, opacity, lc);
  const bool scroll_clip = clips_overflow(node);
  // Pushed after the box, so the node's own border and shadows are not cut by the clip that holds
  // its content.
  if (scroll_clip) push_scroll_clip(renderer, node, placement);
  if (visible) {
    if (auto* image = dynamic_cast<UIImage*>(&node)) draw_node_image(renderer, *image, placement, opacity, lc);
    draw_node_text(renderer, node, placement, opacity, lc);
  }
  // An inline formatting context draws its runs itself, not child by child;
  // it skips the hidden elements itself, so a hidden paragraph's visible
  // spans still draw.
  if (node.inline_layout_active) {
    draw_ui_node_box(renderer, node, frame.content, 0, 0, opacity, ctx, false);
  } else {
    for (UINode* child : node.children_in_paint_order()) {
      // Computed on each draw, since it depends on the parent's current scroll offset, and stored
      // before the child is drawn.
      child->sticky_offset = compute_sticky_offset(*child, node, ctx);
      draw_node(renderer, *child, frame.content, opacity, ctx);
    }
  }

  if (scroll_clip) renderer.pop_clip();
  if (filtered) renderer.pop_color_filter();
  if (grouped) renderer.end_filter_group();
  if (clipped) renderer.pop_clip();
  if (masked) renderer.pop_ui_mask();
}

}  // namespace game

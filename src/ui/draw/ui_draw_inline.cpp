/*
 * Draws a laid-out inline context in two passes over one shared target: first the fills and
 * borders of the inline elements, then the placed items in layout order. Both passes derive
 * opacity by walking from the element up to the context's root, and both bracket their draws with
 * a scope that pushes the colour filters found on the same walk and pops them on exit. The root's
 * inline nodes, runs and items and the nodes' line rectangles must be filled before the call,
 * since this code only reads them.
 */
#include "ui/draw/ui_draw_inline.h"

#include <algorithm>
#include <cmath>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "ui/draw/ui_draw_box.h"
#include "ui/draw/ui_draw_content.h"
#include "ui/draw/ui_draw_effects.h"
#include "ui/style/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

Color with_alpha(Color c, float opacity) {
  c.a *= opacity;
  return c;
}

// An unset visibility counts as shown.
bool hidden(const UINode& n) { return n.style.visible && !*n.style.visible; }

// The context's opacity times the element's and its ancestors' below it.
float effective_opacity(const UINode& element, const UINode& root, float root_opacity) {
  // The walk stops before the root because root_opacity already stands for it, so the root's own
  // text gets root_opacity unchanged. With 0.8 for the root and 0.5 on both an element and its
  // parent, the result is 0.2.
  float o = root_opacity;
  for (const UINode* n = &element; n != nullptr && n != &root; n = n->parent_ui_node())
    o *= std::clamp(n->style.opacity.value_or(1.0f), 0.0f, 1.0f);
  return o;
}

// Hides the difference between screen and world drawing from the passes. It holds references to
// the caller's renderer and transform, so it must not outlive the draw call. The screen branch of
// box() leaves x and y out, which relies on them being 0 there.
struct Target {
  Renderer& renderer;
  const Transform2D& parent;
  float x, y;
  bool world;

  void box(float bx, float by, float w, float h, const Color& fill, const UIBoxStyle& style) const {
    if (world) {
      renderer.draw_world_ui_box(parent, x + bx, y + by, w, h, fill, style);
      return;
    }
    const UIPlacement p = make_ui_placement(translated(parent, bx, by), w, h);
    renderer.draw_ui_box(p.x, p.y, p.w, p.h, fill, style, p.ui_transform());
  }

  // A box whose own transform places its top-left corner.
  void box_at(const Transform2D& transform, float w, float h, const Color& fill, const UIBoxStyle& style) const {
    if (world) {
      renderer.draw_world_ui_box(transform, 0, 0, w, h, fill, style);
      return;
    }
    const UIPlacement p = make_ui_placement(transform, w, h);
    renderer.draw_ui_box(p.x, p.y, p.w, p.h, fill, style, p.ui_transform());
  }
};

void draw_fragments(const Target& t, UINode& node, const UINode& root, float root_opacity, const LengthContext& ctx) {
  LengthContext own = ctx;
  // The font size goes into a copy, so font-relative lengths follow this element while the
  // caller's context stays as it was for the next one.
  own[6] = node.font_size;
  const CssLengthContext lc = css_length_context(own);
  const UIStyle& s = node.style;
  const float o = effective_opacity(node, root, root_opacity);
  float border = 0;
  if (s.border_width && !s.border_style_none.value_or(false)) border = std::max(s.border_width->resolve(lc, 0), 0.0f);
  const Color fill_color = s.background_color.value_or(Color{0, 0, 0, 0});
  const bool bordered = border > 0;
  // Written as a negated comparison so that a NaN alpha also counts as no fill. A border alone is
  // enough to go on.
  if (!(fill_color.a > 0) && !bordered) return;
  const bool image = dynamic_cast<const UIImage*>(&node) != nullptr;
  for (const UiRect& r : node.line_rects) {
    if (!(r.width > 0) || !(r.height > 0)) continue;
    UIBoxStyle style = plain_box_style();
    // Radii are resolved for each rectangle, since an element broken over two lines has fragments
    // of different widths.
    const CornerRadii radii = resolve_corner_radii(s, lc, r.width, r.height);
    for (size_t i = 0; i < 8; ++i) style.radii[i] = radii[i];
    style.border_width = border;
    style.border_color = s.border_color ? with_alpha(*s.border_color, o) : Color{0, 0, 0, 0};
    if (image) {
      // An image's box follows its own transform, as its picture does.
      const UiDrawFrame frame = node.compose_draw_frame(t.parent, UiRect{t.x + r.x, t.y + r.y, r.width, r.height});
      t.box_at(frame.node, r.width, r.height, with_alpha(fill_color, o), style);
      continue;
    }
    t.box(r.x, r.y, r.width, r.height, with_alpha(fill_color, o), style);
  }
}

void draw_decoration(const Target& t, const UINode& element, const InlineItem& item, const FontMetrics& m,
                     const Color& text_color, float o, const CssLengthContext& lc) {
  const UIStyle& s = element.style;
  if (!s.text_decoration || s.text_decoration->line.value_or(0) == 0) return;
  const CssTextDecoration& d = *s.text_decoration;
  // The early return above has ruled out an unset line, so the dereference holds.
  const uint8_t line = *d.line;
  const Color color = d.color ? with_alpha(*d.color, o) : text_color;
  // Font positions count upwards from the baseline while y grows downwards, hence the subtraction:
  // baseline 20 and underline position -2 give y 22.
  float offset = item.baseline_y - m.underline_position;
  float thickness = m.underline_thickness;
  if (line == 2) {
    offset = item.baseline_y - m.strikeout_position;
    thickness = m.strikeout_thickness;
  } else if (line == 3) {
    offset = item.baseline_y - m.ascent;
  }
  if (d.thickness) thickness = d.thickness->resolve(lc, 0);
  // The offset is the middle of the line, so half the thickness goes above it: offset 22 and
  // thickness 2 cover 21 to 23.
  t.box(item.x, offset - thickness / 2, item.width, thickness, color, plain_box_style());
}

// An ellipsis, or a run whose node index is out of range, is drawn with the root's own style;
// other items take the style of their run's element.
void draw_item(const Target& t, UINode& root, const InlineItem& item, float root_opacity, const LengthContext& ctx) {
  UINode* element = &root;
  const InlineRun* run = nullptr;
  if (!item.is_ellipsis && item.run < root.inline_runs.size()) {
    run = &root.inline_runs[item.run];
    if (run->node_index < root.inline_nodes.size()) element = root.inline_nodes[run->node_index];
  }
  if (hidden(*element)) return;
  if (run != nullptr && (run->is_edge || run->is_line_break)) return;
  // Must stay a named local: its destructor pops the filter on each of the returns below.
  InlineColorFilterScope scope(t.renderer, *element, root, t.world);
  LengthContext own = ctx;
  own[6] = element->font_size;
  const CssLengthContext lc = css_length_context(own);
  const float o = effective_opacity(*element, root, root_opacity);
  const Color color = with_alpha(element->inherited_color(), o);
  if (auto* image = dynamic_cast<UIImage*>(element); image != nullptr && run != nullptr && run->is_box) {
    if (image->texture == nullptr || !image->texture->has_gpu_texture()) return;
    const UiDrawFrame frame = element->compose_draw_frame(t.parent, UiRect{item.x, item.y, item.width, item.height});
    if (t.world) {
      // White leaves the picture's colours alone and only carries the opacity.
      const Color tint = image->tint_with_text_color ? color : Color{1, 1, 1, o};
      t.renderer.draw_sprite(t.parent, *image->texture, Rect2{0, 0, 1, 1},
                             Rect2{t.x + item.x, t.y + item.y, item.width, item.height}, tint, nullptr, false, 0);
      return;
    }
    // Stored on the node before the draw call that receives it, because the radii depend on the
    // size this item was given.
    image->corner_radii = resolve_corner_radii(element->style, lc, item.width, item.height);
    draw_node_image(t.renderer, *image, make_ui_placement(frame.node, item.width, item.height), o, lc);
    return;
  }
  if (item.text.empty()) return;
  const UINode& font_node = *element;
  const int face = resolve_font_family(t.renderer, font_node);
  const float size = font_node.font_size;
  const FontMetrics m = t.renderer.font_metrics(size, face);
  UITextStyle effects;
  effects.face = face;
  effects.letter_spacing = font_node.letter_spacing_px();
  if (font_node.style.text_stroke) {
    effects.outline_width = std::max(font_node.style.text_stroke->width.resolve(lc, 0), 0.0f);
    effects.outline_color = with_alpha(font_node.style.text_stroke->color, o);
  }
  collect_shadow_layers(font_node.style, lc, 1.0f, o, effects);
  // Text is placed by its top edge, but items carry the baseline they share with their line.
  const float top = item.baseline_y - m.ascent;
  if (t.world) {
    t.renderer.draw_text(t.parent, item.text.c_str(), t.x + item.x, t.y + top, size, color, effects);
  } else {
    const UIPlacement p = make_ui_placement(translated(t.parent, item.x, top), 0, 0);
    t.renderer.draw_ui_text(item.text.c_str(), p.x, p.y, size, color, p.ui_transform(), effects);
  }
  draw_decoration(t, font_node, item, m, color, o, lc);
}

}  // namespace

InlineColorFilterScope::InlineColorFilterScope(Renderer& renderer, const UINode& element, const UINode& root,
                                               bool world)
    : renderer_(renderer) {
  if (world) return;
  std::vector<ColorMatrix> chain;
  for (const UINode* n = &element; n != nullptr && n != &root; n = n->parent_ui_node()) {
    const std::vector<ColorMatrix> own = collect_color_matrices(n->style);
    chain.insert(chain.end(), own.begin(), own.end());
  }
  // An empty chain pushes nothing and leaves pushed_ false, which keeps pushes and pops balanced.
  if (chain.empty()) return;
  renderer_.push_color_filter(chain);
  pushed_ = true;
}

InlineColorFilterScope::~InlineColorFilterScope() {
  if (pushed_) renderer_.pop_color_filter();
}

void draw_ui_node_box(Renderer& renderer, UINode& root, const Transform2D& parent, float x, float y, float opacity,
                      const LengthContext& ctx, bool world) {
  const Target t{renderer, parent, x, y, world};
  // All boxes come before any item, so the background of one element cannot cover the text of
  // another.
  for (UINode* node : root.inline_nodes) {
    if (hidden(*node)) continue;
    const InlineColorFilterScope scope(renderer, *node, root, world);
    draw_fragments(t, *node, root, opacity, ctx);
  }
  for (const InlineItem& item : root.inline_layout_result.items) draw_item(t, root, item, opacity, ctx);
}

}  // namespace game

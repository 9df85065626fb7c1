/*
 * Draws a UI document as a panel under a 2D node's transform. On a draw, the panel applies pending
 * changes, resolves font sizes, lays the root out and then walks the tree, passing position,
 * opacity and length context from parent to child. Layout and drawing have to keep that order,
 * because drawing reads the boxes and text lines the layout stored on the nodes. The nodes get
 * scene ids both when the panel enters the tree and when a subtree is built, so either may happen
 * first.
 */
#include "ui/world_ui.h"

#include <SDL2/SDL_log.h>

#include <algorithm>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "renderer/ui/ui_corner_radii.h"
#include "scene/scene_tree.h"
#include "ui/draw/ui_draw.h"
#include "ui/draw/ui_draw_box.h"
#include "ui/draw/ui_draw_content.h"
#include "ui/draw/ui_draw_inline.h"
#include "ui/style/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {

WorldUI::WorldUI(std::string name) : Node2D(std::move(name)) {}

// Sources and html go first, then the root with its whole UI subtree.
WorldUI::~WorldUI() {
  sources_.clear();
  html_.clear();
  root_.reset();
}

void WorldUI::enter_tree() { register_ui_ids(); }

namespace {

// The color is a copy, so the node's style keeps its own alpha.
Color with_alpha(Color c, float opacity) {
  c.a *= opacity;
  return c;
}

bool has_ui_children(const UINode& node) {
  for (const auto& c : node.children())
    if (dynamic_cast<const UINode*>(c.get()) != nullptr) return true;
  return false;
}

// Draws the node's stored lines inside its content insets, with stroke, shadows and letter
// spacing; (bx, by) is the box's corner in panel space.
void draw_world_text(Renderer& renderer, const Transform2D& t, const UINode& node, float bx, float by, float opacity,
                     const CssLengthContext& lc) {
  const UIStyle& s = node.style;
  const Color color = with_alpha(s.color.value_or(Color{0.95f, 0.95f, 0.95f, 1.0f}), opacity);
  UITextStyle effects;
  effects.face = resolve_font_family(renderer, node);
  if (s.text_stroke) {
    effects.outline_width = std::max(s.text_stroke->width.resolve(lc, 0), 0.0f);
    effects.outline_color = with_alpha(s.text_stroke->color, opacity);
  }
  collect_shadow_layers(s, lc, 1.0f, opacity, effects);
  effects.letter_spacing = node.letter_spacing_px();
  const FontMetrics m = renderer.font_metrics(node.font_size, effects.face);
  // A negative line height means none is set, and the font's own metrics give it.
  const float lh = node.line_height >= 0 ? node.line_height : std::max(m.ascent - m.descent + m.line_gap, 0.0f);
  const UiInsets in = layout_content_insets(node);
  const float tx = bx + in.left;
  // Centres the glyph height in the line: ascent 16, descent -4 and line height 30 leave (30 - 16
  // - 4) / 2 = 5 above.
  const float ty = by + in.top + (lh - m.ascent + m.descent) / 2;
  // Without stored lines the text is drawn as a single piece.
  if (node.text_lines.empty()) {
    renderer.draw_text(t, node.text.c_str(), tx, ty, node.font_size, color, effects);
    return;
  }
  for (size_t j = 0; j < node.text_lines.size(); ++j) {
    renderer.draw_text(t, node.text_lines[j].c_str(), tx, ty + static_cast<float>(j) * lh, node.font_size, color,
                       effects);
  }
}

}  // namespace

// Paints the box, the text, the image and then the children, so children cover their parent.
void draw_ui_world(Renderer& renderer, const Transform2D& t, UINode& node, float x, float y, float opacity,
                   const std::array<float, 8>& parent_ctx) {
  const UIStyle& s = node.style;
  const bool none = s.display_none && *s.display_none == yoga_code::DisplayNone;
  // Returning here drops the whole subtree, since children are reached from this call.
  if (node.skip_layout || node.grid_hidden || none || !s.visible.value_or(true)) return;
  LengthContext ctx = parent_ctx;
  // Slot 6 is the em base and has to be this node's font size before its lengths resolve.
  ctx[6] = node.font_size;
  const CssLengthContext lc = css_length_context(ctx);
  const UiRect box = node.layout_box();
  const float bx = box.x + x, by = box.y + y, bw = box.width, bh = box.height;
  // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25.
  const float o = opacity * std::clamp(s.opacity.value_or(1.0f), 0.0f, 1.0f);
  node.corner_radii = resolve_corner_radii(s, lc, bw, bh);
  float border = 0;
  if (s.border_width && !s.border_style_none.value_or(false)) border = std::max(s.border_width->resolve(lc, 0), 0.0f);
  const bool bordered = border > 0 && s.border_color && s.border_color->a > 0;
  bool rounded = false;
  // Horizontal radii sit in slots 0 to 3, vertical ones in 4 to 7; a corner is round when both of
  // its radii are positive.
  for (size_t i = 0; i < 4; ++i) rounded = rounded || (node.corner_radii[i] > 0 && node.corner_radii[i + 4] > 0);
  const bool filled = s.background_color && s.background_color->a > 0;
  if (filled || bordered || rounded) {
    UIBoxStyle style;
    style.radii = node.corner_radii;
    style.border_width = bordered ? border : 0.0f;
    style.border_color = bordered ? with_alpha(*s.border_color, o) : Color{0, 0, 0, 0};
    style.opacity = o;
    const Color fill = filled ? with_alpha(*s.background_color, o) : Color{0, 0, 0, 0};
    renderer.draw_world_ui_box(t, bx, by, bw, bh, fill, style);
  }
  // A node with UI children leaves its text to them.
  if (!node.text.empty() && !has_ui_children(node)) draw_world_text(renderer, t, node, bx, by, o, lc);
  if (auto* image = dynamic_cast<UIImage*>(&node); image && image->texture && image->texture->has_gpu_texture()) {
    // A tinted image takes the inherited text colour; others use white, which changes just the
    // opacity.
    const Color tint = image->tint_with_text_color ? with_alpha(image->inherited_color(), o) : Color{1, 1, 1, o};
    renderer.draw_sprite(t, *image->texture, Rect2{0, 0, 1, 1}, Rect2{bx, by, bw, bh}, tint, nullptr, false, 0);
  }
  // Inline formatting contexts draw their runs themselves.
  if (node.inline_layout_active) {
    draw_ui_node_box(renderer, node, t, bx, by, o, ctx, true);
    return;
  }
  for (UINode* child : node.children_in_paint_order()) draw_ui_world(renderer, t, *child, bx, by, o, ctx);
}

void WorldUI::draw_2d(Renderer& renderer) {
  // The negated comparison also turns away NaN sizes.
  if (!root_ || !(size_.x > 0) || !(size_.y > 0)) return;
  auto* root = dynamic_cast<UIRoot*>(root_.get());
  if (root) root->apply_pending_changes();
  float rem = 16;
  LengthContext ctx{size_.x, size_.y, 0, 0, 0, 0, 16, 16};
  // The root's own font size resolves against 16, and the result becomes the rem for the whole
  // panel.
  if (root_->style.font_size) rem = root_->style.font_size->resolve(css_length_context(ctx), 16);
  ctx[7] = rem;
  // The panel has no per-frame layout pass of its own: sizes, line heights
  // and em bases resolve here, from the panel's rem down.
  root_->resolve_font_metrics(ctx, 16, true);
  if (root) root->layout(renderer, size_.x, size_.y);
  Transform2D panel{};
  // Moves the panel so that its pivot lands on the offset: 200 x 50 with pivot (0.5, 1) and no
  // offset starts at (-100, -50).
  panel.origin = Vec2{offset_.x - pivot_.x * size_.x, offset_.y - pivot_.y * size_.y};
  draw_ui_world(renderer, get_global_transform() * panel, *root_, 0, 0, 1.0f, ctx);
}

// A null root empties the panel. Ids are registered at once if the node is already in a tree.
void WorldUI::build_subtree(std::unique_ptr<UINode> root) {
  if (root.get() != root_.get()) root_ = std::move(root);
  if (root_) {
    SDL_LogDebug(SDL_LOG_CATEGORY_APPLICATION, "[world-ui] '%s' subtree built (size %.0fx%.0f, html '%s')",
                 name().c_str(), static_cast<double>(size_.x), static_cast<double>(size_.y), html_.c_str());
  }
  register_ui_ids();
}

// Walks the UI nodes with an explicit stack; children that are not UI nodes are skipped with their
// subtrees.
void WorldUI::register_ui_ids() {
  SceneTree* t = tree();
  if (!t || !root_) return;
  std::vector<Node*> stack{root_.get()};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    t->ensure_node_id(n);
    const auto& kids = n->children();
    // Pushed last to first, so they come off the stack in document order.
    for (size_t i = kids.size(); i-- > 0;) {
      if (dynamic_cast<UINode*>(kids[i].get())) stack.push_back(kids[i].get());
    }
  }
}

}  // namespace game

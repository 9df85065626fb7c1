/*
 * Turns a node's computed style into box commands for the renderer. compute_box_features finds out
 * which parts would show, build_box_style fills the renderer's record from them, and draw_node_box
 * sends that one box and then the per-side borders as plain strips on top. The node's corner radii
 * must already be stored from resolve_corner_radii, because both the features and the style read
 * them. Node opacity is multiplied into the colours here, and looked-up textures stay cached on
 * the node.
 */
#include "ui/draw/ui_draw_box.h"

#include <algorithm>
#include <cmath>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "ui/draw/ui_gradient.h"
#include "ui/ui_node.h"

namespace game {

namespace {

// Used when an outline has a width but no colour. compute_box_features and collect_box_shadows
// must share it, or they would disagree on whether a ring shows.
const Color kRingColor{59.0f / 255.0f, 130.0f / 255.0f, 246.0f / 255.0f, 0.5f};

Color with_alpha(Color c, float opacity) {
  c.a *= opacity;
  return c;
}

bool border_style_hidden(const UIStyle& s) { return s.border_style_none.value_or(false); }

// An unset length and a negative one both count as 0.
float resolved_nonnegative(const UiLen& len, const CssLengthContext& ctx, float base) {
  return len ? std::max(len->resolve(ctx, base), 0.0f) : 0.0f;
}

// Needs a border image texture in the features, and reads the style's border image unchecked: the
// texture is looked up from that image's source.
void fill_border_image(const UINode& node, const UiBoxFeatures& f, float w, float h, float opacity,
                       const CssLengthContext& ctx, UIBoxStyle& out) {
  const Texture* tex = f.border_image_texture;
  const CssBorderImage& bi = *node.style.border_image;
  const UiInsets border = layout_border(node);
  // Reordered from the layout's left, top, right, bottom to top, right, bottom, left, the index
  // order of the slices and widths below.
  const float side_border[4] = {border.top, border.right, border.bottom, border.left};
  for (size_t i = 0; i < 4; ++i) {
    const bool vertical_side = i == 0 || i == 2;  // top, bottom
    const float tex_size = static_cast<float>(vertical_side ? tex->height : tex->width);
    float slice = bi.slice[i];
    // Percentages refer to the texture, not the box: 25 on a texture 64 high gives a top slice of
    // 16. The clamp then keeps a slice within the texture.
    if (bi.slice_percent[i]) slice = slice * tex_size / 100.0f;
    out.border_image_slice[i] = std::clamp(slice, 0.0f, std::max(tex_size, 0.0f));
    float width = 0;
    if (bi.width_length[i]) {
      // An explicit length wins over a number; top and bottom resolve against the height, left and
      // right against the width.
      width = std::max(bi.width_length[i]->resolve(ctx, vertical_side ? h : w), 0.0f);
    } else {
      // A number multiplies that side's laid-out border: 2 on a border of 4 gives 8. Unset or
      // negative numbers count as 1, the border's own width.
      const float n = bi.width_number[i].set && bi.width_number[i].number >= 0 ? bi.width_number[i].number : 1.0f;
      width = n * side_border[i];
    }
    out.border_image_width[i] = width;
  }
  // Widths wider than the box shrink together.
  float factor = 1.0f;
  // Left and right of 80 each on a box 100 wide sum to 160, so the factor is 0.625 and each
  // becomes 50. Top and bottom shrink by the same factor, which keeps the proportions between the
  // sides.
  const float lr = out.border_image_width[1] + out.border_image_width[3];
  const float tb = out.border_image_width[0] + out.border_image_width[2];
  if (lr > w && lr > 0) factor = std::min(factor, w / lr);
  if (tb > h && tb > 0) factor = std::min(factor, h / tb);
  if (factor < 1.0f)
    for (float& v : out.border_image_width) v *= factor;
  out.border_image_texture = tex;
  out.border_image_repeat_h = bi.repeat_x;
  out.border_image_repeat_v = bi.repeat_y;
  out.border_image_fill = bi.fill;
  out.border_image_tint = Color{1, 1, 1, opacity};
}

void draw_border_strips(Renderer& renderer, const UINode& node, const UiBoxFeatures& f, const UIPlacement& p,
                        float opacity, const CssLengthContext& ctx) {
  const UIStyle& s = node.style;
  // A loaded border image replaces the strips; while its texture is not available, they are drawn.
  if (f.border_image_texture != nullptr || border_style_hidden(s)) return;
  if (!s.border_left_width && !s.border_top_width && !s.border_right_width && !s.border_bottom_width) return;
  // Without a border colour the strips take the inherited colour, whereas the uniform border in
  // compute_box_features needs a colour of its own.
  const Color color = with_alpha(s.border_color ? *s.border_color : node.inherited_color(), opacity);
  if (!(color.a > 0)) return;
  const float top = resolved_nonnegative(s.border_top_width, ctx, 0);
  const float bottom = resolved_nonnegative(s.border_bottom_width, ctx, 0);
  const float left = resolved_nonnegative(s.border_left_width, ctx, 0);
  const float right = resolved_nonnegative(s.border_right_width, ctx, 0);
  const UIBoxStyle plain = plain_box_style();
  const UITransform t = p.ui_transform();
  const float x = p.x, y = p.y, w = p.w, h = p.h;
  if (top > 0) renderer.draw_ui_box(x, y, w, top, color, plain, t);
  if (bottom > 0) renderer.draw_ui_box(x, y + h - bottom, w, bottom, color, plain, t);
  if (left > 0) renderer.draw_ui_box(x, y, left, h, color, plain, t);
  if (right > 0) renderer.draw_ui_box(x + w - right, y, right, h, color, plain, t);
}

}  // namespace

// Entries 0 to 3 are horizontal radii and 4 to 7 vertical ones, clockwise from the top left. A
// radius of 50% on a box of 200 by 100 resolves to 100 and 50, an elliptical corner, before the
// fitting step.
CornerRadii resolve_corner_radii(const UIStyle& style, const CssLengthContext& ctx, float w, float h) {
  const UiLen* corners[4] = {&style.border_top_left_radius, &style.border_top_right_radius,
                             &style.border_bottom_right_radius, &style.border_bottom_left_radius};
  CornerRadii r{};
  for (size_t i = 0; i < 4; ++i) {
    const UiLen& own = *corners[i];
    // A corner that is set wins even when it is 0, so one corner can stay square under a general
    // radius.
    const UiLen& len = own ? own : style.border_radius;
    if (!len) continue;
    r[i] = len->resolve(ctx, w);
    r[i + 4] = len->resolve(ctx, h);
  }
  return fit_corner_radii(r, w, h);
}

std::vector<CssBoxShadow> collect_box_shadows(const UIStyle& style) {
  std::vector<CssBoxShadow> out;
  // The outline is drawn as a shadow whose spread is its width, 3 when only a colour is given. It
  // goes first in the list, so it is kept when build_box_style cuts the list short.
  if (style.outline_width || style.outline_color) {
    const float width = style.outline_width.value_or(3.0f);
    if (width > 0) {
      CssBoxShadow ring;
      ring.spread = CssLength{width, CssLengthUnit::Px};
      ring.color = style.outline_color.value_or(kRingColor);
      out.push_back(std::move(ring));
    }
  }
  if (style.box_shadows) {
    for (const CssBoxShadow& s : *style.box_shadows) {
      out.push_back(s);
      if (s.tintable && style.box_shadow_color) out.back().color = *style.box_shadow_color;
    }
  }
  return out;
}

// The node is not const because the texture lookups update the keys and pointers cached on it.
UiBoxFeatures compute_box_features(UINode& node, const CssLengthContext& ctx) {
  const UIStyle& s = node.style;
  UiBoxFeatures f;
  if (s.border_width && !border_style_hidden(s)) f.border_width = std::max(s.border_width->resolve(ctx, 0), 0.0f);
  f.has_border = f.border_width > 0 && s.border_color && s.border_color->a > 0;
  // A corner counts as rounded only if both its radii are positive.
  for (size_t i = 0; i < 4; ++i) f.has_radius = f.has_radius || (node.corner_radii[i] > 0 && node.corner_radii[i + 4] > 0);
  // Decided without building the shadow list: most nodes have none.
  if (s.outline_width || s.outline_color) {
    // Repeats the defaults and the tint rule of collect_box_shadows without allocating; a change
    // to either has to be made in both.
    f.has_shadow = s.outline_width.value_or(3.0f) > 0 && s.outline_color.value_or(kRingColor).a > 0;
  }
  if (s.box_shadows) {
    for (const CssBoxShadow& sh : *s.box_shadows) {
      const Color& c = sh.tintable && s.box_shadow_color ? *s.box_shadow_color : sh.color;
      f.has_shadow = f.has_shadow || c.a > 0;
    }
  }
  if (s.backdrop_blur) f.backdrop_blur = std::max(s.backdrop_blur->resolve(ctx, 0), 0.0f);
  f.has_background = s.background_color && s.background_color->a > 0;
  f.has_gradient = has_background_gradient(s);
  // The lookup runs with an empty source too, so a background that was removed also drops its
  // cached texture.
  const std::string background = s.background_image_url.value_or(std::string());
  if (resolve_cached_texture(node, background, node.background_image_key, node.background_texture))
    f.background_texture = node.background_texture;
  const std::string border_source = s.border_image ? s.border_image->source : std::string();
  if (resolve_cached_texture(node, border_source, node.border_image_key, node.border_image_texture))
    f.border_image_texture = node.border_image_texture;
  return f;
}

UIBoxStyle plain_box_style() {
  UIBoxStyle s;
  s.radii = {0, 0, 0, 0, -1, -1, -1, -1};
  s.opacity = 1.0f;
  return s;
}

UIBoxStyle build_box_style(const UINode& node, const UiBoxFeatures& f, float w, float h, float opacity,
                           const CssLengthContext& ctx) {
  const UIStyle& s = node.style;
  UIBoxStyle out;
  out.radii = node.corner_radii;
  out.border_width = f.border_width;
  out.border_color = s.border_color ? with_alpha(*s.border_color, opacity) : Color{0, 0, 0, 0};
  int n = 0;
  for (const CssBoxShadow& sh : collect_box_shadows(s)) {
    // The record takes five shadows and later ones are dropped; with an outline ring in front,
    // four of the style's own remain.
    if (n == 5) break;
    UIBoxShadow& o = out.shadows[static_cast<size_t>(n++)];
    o.offset_x = sh.offset_x.resolve(ctx, 0);
    o.offset_y = sh.offset_y.resolve(ctx, 0);
    o.blur = std::max(sh.blur.resolve(ctx, 0), 0.0f);
    o.spread = sh.spread.resolve(ctx, 0);
    o.color = with_alpha(sh.color, opacity);
    o.inset = sh.inset;
  }
  out.shadow_count = n;
  out.backdrop_blur = f.backdrop_blur;
  out.opacity = opacity;
  if (std::optional<CssGradient> g = resolve_background_gradient(s)) {
    out.has_gradient = true;
    out.gradient_a = g->direction_x;
    out.gradient_b = g->direction_y;
    out.gradient_flag = g->has_middle_color;
    // The three colours fill entries 0 to 11, four per colour, so the last colour's alpha lands at
    // 11 and the data from build_gradient_data starts at 12. Moving one part means moving the
    // other.
    const Color simple[3] = {g->first_color, g->middle_color, g->last_color};
    for (size_t i = 0; i < 3; ++i) {
      out.gradient_data[4 * i + 0] = simple[i].r;
      out.gradient_data[4 * i + 1] = simple[i].g;
      out.gradient_data[4 * i + 2] = simple[i].b;
      out.gradient_data[4 * i + 3] = simple[i].a * opacity;
    }
    const UIGradientData data = build_gradient_data(*g, w, h, opacity, ctx);
    std::copy(data.begin(), data.end(), out.gradient_data.begin() + 12);
  }
  if (const Texture* tex = f.background_texture) {
    const UiInsets border = layout_border(node);
    // The image is placed inside the borders and then shifted back into box coordinates: with a
    // left border of 4, a tile at x = 0 ends up at 4.
    const float aw = w - border.left - border.right, ah = h - border.top - border.bottom;
    const UiTile tile = place_background_image(aw, ah, static_cast<float>(tex->width),
                                               static_cast<float>(tex->height), s, ctx);
    // An empty tile leaves the background texture unset, so the box draws without an image.
    if (tile.w > 0 && tile.h > 0) {
      out.background_texture = tex;
      out.background_rect = Rect2{tile.x + border.left, tile.y + border.top, tile.w, tile.h};
      ui_repeat_flags(s.background_repeat.value_or(CssRepeat::Repeat), out.background_repeat_x,
                   out.background_repeat_y);
      out.background_tint = Color{1, 1, 1, opacity};
    }
  }
  if (f.border_image_texture != nullptr) fill_border_image(node, f, w, h, opacity, ctx, out);
  return out;
}

void draw_node_box(Renderer& renderer, UINode& node, const UiBoxFeatures& f, const UIPlacement& p, float opacity,
                   const CssLengthContext& ctx) {
  if (f.any()) {
    // A box may be needed for its border, shadow or image alone; its fill is then fully
    // transparent.
    const Color fill = f.has_background ? with_alpha(*node.style.background_color, opacity) : Color{0, 0, 0, 0};
    const UIBoxStyle style = build_box_style(node, f, p.w, p.h, opacity, ctx);
    renderer.draw_ui_box(p.x, p.y, p.w, p.h, fill, style, p.ui_transform());
  }
  // Called even when no box was sent, since a node may have nothing but per-side borders.
  draw_border_strips(renderer, node, f, p, opacity, ctx);
}

}  // namespace game

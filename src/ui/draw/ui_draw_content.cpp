/*
 * Draws what sits inside a node's box: the fitted picture of an image, or the text of a text node
 * or input. draw_node_text gathers font, colour, effects and content box into one TextContext, and
 * both text paths place their lines and bars from it. draw_input also changes the input: it
 * consumes a pending click, moves the caret, updates the scroll and records the caret rectangle.
 * Its order matters, because the click is read against the old scroll and the caret must be
 * settled before the new scroll is worked out.
 */
#include "ui/draw/ui_draw_content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "renderer/ui/ui_corner_radii.h"
#include "ui/css/properties/css_text.h"
#include "ui/draw/ui_draw_box.h"
#include "ui/style/ui_fonts.h"
#include "ui/draw/ui_gradient.h"
#include "ui/ui_node.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/style/style_to_layout.h"
#include "ui/ui_widgets.h"

namespace game {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr uint8_t kFocusBit = 1u << 1;

Color with_alpha(Color c, float opacity) {
  c.a *= opacity;
  return c;
}

// UTF-8 continuation bytes have the top bits 10. "é" is C3 A9: C3 & C0 gives C0, so it starts a
// character, while A9 & C0 gives 80 and does not.
bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Character boundaries of a UTF-8 string: 0, each lead byte, the end.
std::vector<size_t> char_boundaries(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size(); ++i)
    if (is_lead_byte(s[i])) out.push_back(i);
  // The list starts at 0 and ends at the size even when the string is empty or begins with a
  // continuation byte. "aé" gives 0, 1, 3 and an empty string gives 0, 0, so size() - 1 cannot
  // underflow in ellipsize_text.
  if (out.empty() || out.front() != 0) out.insert(out.begin(), 0);
  out.push_back(s.size());
  return out;
}

// The values a node's text is drawn with, computed once per node.
struct TextContext {
  Renderer* renderer = nullptr;
  const UINode* node = nullptr;
  UIPlacement placement;
  Color color;
  int face = 0;
  float size = 16;
  FontMetrics metrics;
  float line_height = 0;  // M
  float spacing = 0;
  UITextStyle effects;
  // The content box in placement coordinates.
  float left = 0, top = 0, width = 0, height = 0;
  int transform = 0;
  float opacity = 1;
  CssLengthContext length;

  float measure(const std::string& s) const { return renderer->measure_text(s.c_str(), size, face, spacing); }
  // Centres the ascent-to-descent span in the line; descent counts as negative. With line height
  // 24, ascent 16 and descent -4 the glyphs start (24 - 16 - 4) / 2 = 2 below the line top.
  float glyph_top(float line_top) const {
    return line_top + (line_height - metrics.ascent + metrics.descent) / 2;
  }
  float aligned_x(float text_width) const {
    return align_offset(node->style.text_align.value_or(0), left, width, 0, 0, text_width);
  }
};

TextContext make_text_context(Renderer& renderer, const UINode& node, const UIPlacement& p, float opacity,
                              const CssLengthContext& ctx) {
  TextContext t;
  t.renderer = &renderer;
  t.node = &node;
  t.placement = p;
  t.color = with_alpha(node.style.color.value_or(Color{0.95f, 0.95f, 0.95f, 1.0f}), opacity);
  // The face the layout measured the text with, so that the drawn width and
  // the ellipsis budget agree with the box.
  t.face = resolve_font_family(renderer, node);
  t.size = node.font_size;
  t.metrics = renderer.font_metrics(t.size, t.face);
  t.line_height = node.line_height >= 0
                      ? node.line_height
                      : std::max(t.metrics.ascent - t.metrics.descent + t.metrics.line_gap, 0.0f);
  t.spacing = node.letter_spacing_px();
  t.effects.face = t.face;
  if (node.style.text_stroke) {
    t.effects.outline_width = std::max(node.style.text_stroke->width.resolve(ctx, 0), 0.0f);
    t.effects.outline_color = with_alpha(node.style.text_stroke->color, opacity);
  }
  collect_shadow_layers(node.style, ctx, 1.0f, opacity, t.effects);
  t.effects.letter_spacing = t.spacing;
  const UiInsets in = layout_content_insets(node);
  t.left = p.x + in.left;
  t.top = p.y + in.top;
  // Insets larger than the box leave a width of zero, not a negative one, and draw_plain_text
  // shortens no line at zero width.
  t.width = std::max(p.w - in.left - in.right, 0.0f);
  t.height = std::max(p.h - in.top - in.bottom, 0.0f);
  // A scrolling text node scrolls its own text; an input scrolls by text_scroll.
  const bool clips = (node.style.overflow_x && *node.style.overflow_x != CssOverflow::Visible) ||
                     (node.style.overflow_y && *node.style.overflow_y != CssOverflow::Visible);
  if (clips && dynamic_cast<const UIInput*>(&node) == nullptr) {
    t.left -= node.scroll_offset.x;
    t.top -= node.scroll_offset.y;
  }
  t.transform = node.style.text_transform.value_or(0);
  t.opacity = opacity;
  t.length = ctx;
  return t;
}

// Draws one bar for one line of text. Kind 1 sits at the underline position, kind 2 at the
// strikeout position, and other non-zero kinds stay at the top of the glyphs. The metric positions
// are measured up from the baseline, hence ascent minus position.
void draw_block_text_decoration(const TextContext& t, float x, float line_top, float width) {
  const UIStyle& s = t.node->style;
  if (!s.text_decoration || !s.text_decoration->line || *s.text_decoration->line == 0 || !(width > 0.5f)) return;
  const CssTextDecoration& d = *s.text_decoration;
  const uint8_t line = *d.line;
  const Color color = d.color ? with_alpha(*d.color, t.opacity) : t.color;
  float thickness = line == 1 ? t.metrics.underline_thickness : t.metrics.strikeout_thickness;
  if (d.thickness) thickness = d.thickness->resolve(t.length, 0);
  thickness = std::max(thickness, 1.0f);
  float g = (t.line_height - t.metrics.ascent + t.metrics.descent) / 2;
  if (line == 1) g += t.metrics.ascent - t.metrics.underline_position;
  if (line == 2) g += t.metrics.ascent - t.metrics.strikeout_position;
  t.renderer->draw_ui_box(x, line_top + g - thickness / 2, width, thickness, color, plain_box_style(),
                          t.placement.ui_transform());
}

void draw_plain_text(const TextContext& t, UINode& node) {
  Renderer& r = *t.renderer;
  const bool ellipsis_overflow = node.style.text_overflow_ellipsis.value_or(false);
  const bool decorated = node.style.text_decoration && node.style.text_decoration->line.value_or(0) != 0;
  if (!node.text_lines.empty()) {
    const uint8_t align = node.style.text_align.value_or(0);
    const bool need_width = align == 1 || align == 2 || decorated || ellipsis_overflow;
    for (size_t i = 0; i < node.text_lines.size(); ++i) {
      const std::string& line = node.text_lines[i];
      const float line_top = t.top + static_cast<float>(i) * t.line_height;
      const bool last = i + 1 == node.text_lines.size();
      const float width = need_width || (last && node.text_truncated) ? t.measure(line) : 0.0f;
      // A truncated last line gets its ellipsis even if it fits. Other lines need ellipsis
      // overflow and more than half a pixel of excess: in a width of 100, a line of 100.4 stays
      // whole and one of 100.6 is shortened.
      const bool shorten =
          t.width > 0 && ((last && node.text_truncated) || (ellipsis_overflow && width > t.width + 0.5f));
      std::string shown = line;
      float shown_width = width;
      if (shorten) {
        shown = ellipsize_text(r, line, t.size, t.width, t.face, t.spacing);
        shown_width = decorated ? t.measure(shown) : t.width;
      }
      const float x = t.aligned_x(shorten ? t.width : width);
      r.draw_ui_text(shown.c_str(), x, t.glyph_top(line_top), t.size, t.color, t.placement.ui_transform(), t.effects);
      draw_block_text_decoration(t, x, line_top, shown_width);
    }
    return;
  }
  const std::string shown = apply_text_transform(node.display_text(), t.transform);
  const uint8_t align = node.style.text_align.value_or(0);
  const float width = align == 1 || align == 2 || decorated ? t.measure(shown) : 0.0f;
  const float x = t.aligned_x(width);
  r.draw_ui_text(shown.c_str(), x, t.glyph_top(t.top), t.size, t.color, t.placement.ui_transform(), t.effects);
  draw_block_text_decoration(t, x, t.top, width);
}

float prefix_width(const TextContext& t, const std::string& s, uint64_t n) {
  const size_t bytes = static_cast<size_t>(std::min<uint64_t>(n, s.size()));
  if (bytes == 0) return 0.0f;
  return t.measure(s.substr(0, bytes));
}

void draw_input(const TextContext& base, UIInput& input, float opacity) {
  TextContext t = base;
  Renderer& r = *t.renderer;
  const bool focused = (input.state_flags & kFocusBit) != 0;
  const bool composing = !input.composition.empty();
  const bool placeholder = input.value.empty() && !composing && !input.placeholder.empty();
  // Caret and anchor are byte offsets that can lie past the end of a value that has become
  // shorter, so they are cut to its size before use, and the result stays on the input.
  input.caret = std::min<uint64_t>(input.caret, input.value.size());
  input.anchor = std::min<uint64_t>(input.anchor, input.value.size());
  std::string shown = placeholder ? input.placeholder
                                  : (composing ? compose_ime_text(input.value, input.composition, input.caret)
                                               : input.value);
  shown = apply_text_transform(shown, t.transform);
  Color color = t.color;
  if (placeholder) {
    if (input.style.placeholder_color) {
      color = with_alpha(*input.style.placeholder_color, opacity);
    } else {
      color.a *= 0.5f;
    }
  }
  const float text_width = t.measure(shown);
  // Text wider than the box ignores its alignment and starts at the left edge, so scroll 0 shows
  // its beginning.
  const float start_x = text_width > t.width ? t.left : t.aligned_x(text_width);
  const UITransform ui = t.placement.ui_transform();

  if (input.pending_click_set) {
    // The flag is cleared first, so a click during composition or on a placeholder is dropped
    // instead of waiting for a later draw. text_scroll still holds the value of the previous draw
    // here, which is what the click has to be measured against.
    input.pending_click_set = 0;
    if (!composing && !placeholder && !input.value.empty()) {
      Vec2 click = input.pending_click;
      if (t.placement.transformed) click = t.placement.transform.affine_inverse().xform(click);
      const float target = click.x - start_x + input.text_scroll;
      const std::string value = apply_text_transform(input.value, t.transform);
      uint64_t best = 0;
      float best_distance = INFINITY;
      for (size_t b : char_boundaries(value)) {
        // Finds the boundary nearest to the click; the strict comparison keeps the earlier one on
        // a tie. With boundaries at 0, 10 and 20 and a target of 14 the distances are 14, 4 and 6,
        // so the second wins.
        const float d = std::fabs(prefix_width(t, value, b) - target);
        if (d < best_distance) {
          best_distance = d;
          best = b;
        }
      }
      best = std::min<uint64_t>(best, input.value.size());
      if (best != input.caret || input.caret != input.anchor) input.caret = input.anchor = best;
    }
  }

  // While composing, the caret lies inside the inserted text. With value "ab", caret 1,
  // composition "xyz" and composition_start 2, the shown string is "axyzb" and the index is 3.
  const uint64_t caret_index = input.caret + (composing ? input.composition_start : 0);
  const float caret_x = placeholder ? 0.0f : prefix_width(t, shown, caret_index);
  const float p = caret_x + (start_x - t.left);
  float s = 0.0f;
  if (focused && text_width > t.width) {
    s = input.text_scroll;
    // Scrolls just far enough to keep the caret in view, with 2 left over at the right edge for
    // it. With width 100, text 300 and the caret at 150, a scroll of 0 becomes 150 - 100 + 2 = 52,
    // within the limit of 202. The clamp also pulls the scroll back after text was deleted.
    if (p - s > t.width - 2) s = p - t.width + 2;
    if (p - s < 0) s = p;
    s = std::clamp(s, 0.0f, std::max(0.0f, text_width - t.width + 2));
  }
  input.text_scroll = s;

  const float line_top = t.top + std::max((t.height - t.line_height) / 2, 0.0f);
  // Scrolled text runs past the content box, so everything down to pop_clip is clipped to it. A
  // return added in between would leave the clip pushed.
  r.push_clip_rect(Rect2{t.left, t.top, t.width, t.height}, ui);
  const float x = start_x - s;
  if (focused && !composing && !placeholder && input.anchor != input.caret) {
    const float a = prefix_width(t, shown, std::min(input.anchor, input.caret));
    const float b = prefix_width(t, shown, std::max(input.anchor, input.caret));
    r.draw_ui_box(x + a, line_top, b - a, t.line_height, Color{0.45f, 0.6f, 0.8f, 0.25f * opacity}, plain_box_style(),
                  ui);
  }
  r.draw_ui_text(shown.c_str(), x, t.glyph_top(line_top), t.size, color, ui, t.effects);
  TextContext decorated = t;
  decorated.color = color;
  draw_block_text_decoration(decorated, x, line_top, text_width);
  const bool clause = composing && input.composition_length > 0;
  if (composing) {
    const float thick = std::max(t.metrics.underline_thickness, 1.0f);
    const float y = t.glyph_top(line_top) + t.metrics.ascent - t.metrics.underline_position;
    const float a = prefix_width(t, shown, input.caret);
    const float b = prefix_width(t, shown, input.caret + input.composition.size());
    r.draw_ui_box(x + a, y - thick / 2, b - a, thick, t.color, plain_box_style(), ui);
    // The active clause gets a bar three times as thick, centred on the same y as the thin
    // underline, and it also suppresses the blinking caret below.
    if (clause) {
      const float ca = prefix_width(t, shown, caret_index);
      const float cb = prefix_width(t, shown, caret_index + input.composition_length);
      r.draw_ui_box(x + ca, y - 1.5f * thick, cb - ca, 3 * thick, t.color, plain_box_style(), ui);
    }
  }
  if (focused && !clause && ui_ticks() % 1000 < 650) {
    r.draw_ui_box(x + caret_x, line_top + 1, 1, t.line_height - 2, t.color, plain_box_style(), ui);
  }
  // Recorded whether or not the caret is in its visible blink phase. The rectangle runs from the
  // caret to the right edge of the content box. A transform can swap or tilt its two corners, so
  // they are sorted again and each side is kept at 1 or more.
  if (focused) {
    Vec2 a{x + caret_x, line_top};
    Vec2 b{t.left + t.width, line_top + t.line_height};
    if (t.placement.transformed) {
      a = t.placement.transform.xform(a);
      b = t.placement.transform.xform(b);
    }
    input.caret_rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(std::fabs(b.x - a.x), 1.0f),
                        std::max(std::fabs(b.y - a.y), 1.0f)};
    input.caret_rect_valid = 1;
  }
  r.pop_clip();
}

}  // namespace

void collect_shadow_layers(const UIStyle& style, const CssLengthContext& ctx, float scale, float opacity,
                           UITextStyle& out) {
  out.shadow_count = 0;
  if (!style.text_shadows) return;
  for (const CssTextShadow& s : *style.text_shadows) {
    if (out.shadow_count == 4) break;
    UITextShadow& o = out.shadows[out.shadow_count++];
    o.x = s.offset_x.resolve(ctx, 0) * scale;
    o.y = s.offset_y.resolve(ctx, 0) * scale;
    o.blur = std::max(s.blur.resolve(ctx, 0) * scale, 0.0f);
    o.color = with_alpha(s.color, opacity);
  }
}

std::string ellipsize_text(Renderer& renderer, const std::string& line, float font_size, float max_width, int face,
                           float letter_spacing) {
  const float ellipsis = renderer.measure_text(kEllipsis, font_size, face, letter_spacing);
  if (max_width <= ellipsis) return kEllipsis;
  const float budget = max_width - ellipsis;
  const std::vector<size_t> bounds = char_boundaries(line);
  // The widest prefix within the budget, by bisection over the boundaries.
  size_t lo = 0, hi = bounds.size() - 1;
  while (lo < hi) {
    // The prefix at lo is known to fit, starting from the empty one, and those above hi are known
    // not to. Rounding mid up is what ends the loop: with lo 0 and hi 1, rounding down would give
    // mid 0 and set lo to 0 again forever.
    const size_t mid = (lo + hi + 1) / 2;
    const std::string prefix = line.substr(0, bounds[mid]);
    if (renderer.measure_text(prefix.c_str(), font_size, face, letter_spacing) <= budget) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string out = line.substr(0, bounds[lo]);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + kEllipsis;
}

std::string compose_ime_text(const std::string& value, const std::string& composition, uint64_t caret) {
  const size_t at = static_cast<size_t>(std::min<uint64_t>(caret, value.size()));
  return value.substr(0, at) + composition + value.substr(at);
}

void draw_node_image(Renderer& renderer, UIImage& image, const UIPlacement& p, float opacity,
                     const CssLengthContext& ctx) {
  const Texture* tex = image.texture;
  if (tex == nullptr || !tex->has_gpu_texture()) return;
  const Color tint = image.tint_with_text_color ? with_alpha(image.inherited_color(), opacity) : Color{1, 1, 1, opacity};
  const UiInsets in = layout_content_insets(image);
  const float cw = std::max(p.w - in.left - in.right, 0.0f), ch = std::max(p.h - in.top - in.bottom, 0.0f);
  const bool svg = image.svg_width > 0 && image.svg_height > 0;
  const float iw = svg ? image.svg_width : static_cast<float>(tex->width);
  const float ih = svg ? image.svg_height : static_cast<float>(tex->height);
  const CssPosition position = image.style.object_position.value_or(
      CssPosition{CssLength{50, CssLengthUnit::Percent}, CssLength{50, CssLengthUnit::Percent}});
  const UiTile fit = place_object_fit(cw, ch, iw, ih, image.style.object_fit.value_or(0), position, ctx);
  const CornerRadii radii = inset_rounded_rect(image.corner_radii, in.left, in.top, in.right, in.bottom);
  const UITransform ui = p.ui_transform();
  // Object-fit may place the picture larger than the content box, so it is cut to that box, with
  // the corner radii reduced by the insets. The clip is pushed outside the size test below so that
  // pop_clip always has its match.
  renderer.push_clip_shape(Rect2{p.x + in.left, p.y + in.top, cw, ch}, radii, ui);
  if (fit.w > 0 && fit.h > 0) {
    // An untransformed placement holds its position in x and y, so it is first turned into a plain
    // translation. The insets and then the fit offset are added: x 10, inset 5 and fit.x 3 give
    // 18.
    const Transform2D clip = translated(p.transformed ? p.transform : Transform2D{{1, 0}, {0, 1}, {p.x, p.y}},
                                        in.left, in.top);
    const UIPlacement placed = make_ui_placement(translated(clip, fit.x, fit.y), fit.w, fit.h);
    if (!image.shader.empty()) {
      renderer.draw_ui_material(placed.x, placed.y, placed.w, placed.h, *tex, tint, image.shader, image.shader_params,
                                placed.ui_transform());
    } else {
      renderer.draw_ui_texture(placed.x, placed.y, placed.w, placed.h, *tex, tint, placed.ui_transform());
    }
  }
  renderer.pop_clip();
}

void draw_node_text(Renderer& renderer, UINode& node, const UIPlacement& placement, float opacity,
                    const CssLengthContext& ctx) {
  auto* input = dynamic_cast<UIInput*>(&node);
  // An input goes on even when empty, since it may still show a placeholder, a composition or the
  // caret. Other nodes draw nothing without text, or when a child is itself a UINode.
  if (input == nullptr) {
    if (node.text.empty()) return;
    for (const auto& c : node.children())
      if (dynamic_cast<UINode*>(c.get()) != nullptr) return;
  }
  const TextContext t = make_text_context(renderer, node, placement, opacity, ctx);
  if (input != nullptr) {
    draw_input(t, *input, opacity);
  } else {
    draw_plain_text(t, node);
  }
}

}  // namespace game

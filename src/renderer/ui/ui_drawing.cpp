// Recording the UI draws: solid, textured and material rectangles, styled
// boxes (shadows, backdrop, box, inset shadows, border image), text layers,
// world-space boxes, the clip and colour-filter stacks, and the layer
// commands of masks and filter groups. Nothing is drawn here: the UI pass
// replays the list after the scene.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/texture.h"
#include "renderer/sdl_gpu_renderer.h"
#include "renderer/ui/ui_corner_radii.h"

namespace game {
namespace {

bool positive(float v) { return v > 0.0f; }  // false for NaN

// Splits the eight radii into the command's horizontal and vertical halves, which keep the same
// corner order.
void set_radii(UIDrawCommand& c, const CornerRadii& r) {
  for (size_t i = 0; i < 4; ++i) {
    c.radius_x[i] = r[i];
    c.radius_y[i] = r[i + 4];
  }
}

// An outer shadow with no blur, spread or offset lies exactly under its box, so it counts as
// invisible; an inset one needs just a positive alpha.
bool shadow_visible(const UIBoxShadow& s) {
  return positive(s.color.a) && (s.inset || s.blur > 0.0f || s.spread != 0.0f || s.offset_x != 0.0f ||
                                 s.offset_y != 0.0f);
}

Transform2D uitransform_or_identity(const UITransform& t) { return t.present ? t.transform : Transform2D{}; }

}  // namespace

// Captures the clip and filter state in force at recording time. The lists are shared pointers, so
// commands recorded under the same stack entry hold the same pointer, which is what the batching
// in the UI pass compares. An unbounded entry clears has_clip_rect even though its rect is copied.
void SDLGpuRenderer::attach_ui_state(UIDrawCommand& c) const {
  if (!ui_filters_.empty()) c.color_filters = ui_filters_.top().chain;
  if (!ui_clips_.empty()) {
    const UIClipEntry& top = ui_clips_.top();
    c.clip_rect = top.rect;
    c.has_clip_rect = !top.unbounded;
    c.clip_shapes = top.shapes;
  }
}

// The way into the list for drawing commands: state is attached here, so a caller must not set
// clips or filters itself. An absent transform leaves has_transform false, which the replay reads
// as identity.
void SDLGpuRenderer::append_ui_command(UIDrawCommand&& c, const UITransform* transform) {
  attach_ui_state(c);
  if (transform != nullptr && transform->present) {
    c.has_transform = true;
    c.transform = transform->transform;
  }
  ui_draw_list_.push_back(std::move(c));
}

void SDLGpuRenderer::draw_ui_rect(float x, float y, float width, float height, const Color& color) {
  if (!frame_active_ || !positive(width) || !positive(height) || !positive(color.a)) return;
  UIDrawCommand c;
  c.kind = kUIPlain;
  c.rect = Rect2{x, y, width, height};
  c.color = color;
  append_ui_command(std::move(c), nullptr);
}

void SDLGpuRenderer::draw_ui_texture(float x, float y, float width, float height, const Texture& texture,
                                     const Color& tint, const UITransform& transform) {
  if (!frame_active_ || !positive(width) || !positive(height) || !positive(tint.a) || !texture.has_gpu_texture()) {
    return;
  }
  UIDrawCommand c;
  c.kind = kUIPlain;
  c.rect = Rect2{x, y, width, height};
  c.color = tint;
  c.texture = texture.texture;
  append_ui_command(std::move(c), &transform);
}

void SDLGpuRenderer::draw_ui_material(float x, float y, float width, float height, const Texture& texture,
                                      const Color& tint, const std::string& shader_name,
                                      const std::array<float, 4>& params, const UITransform& transform) {
  if (!frame_active_ || !positive(width) || !positive(height) || !positive(tint.a) || !texture.has_gpu_texture()) {
    return;
  }
  UIDrawCommand c;
  c.kind = kUIMaterial;
  c.rect = Rect2{x, y, width, height};
  c.color = tint;
  c.texture = texture.texture;
  c.shader_name = shader_name;
  c.material_params = params;
  append_ui_command(std::move(c), &transform);
}

void SDLGpuRenderer::draw_ui_box(float x, float y, float w, float h, const Color& fill, const UIBoxStyle& style,
                                 const UITransform& transform) {
  if (!frame_active_ || !positive(w) || !positive(h)) return;
  const CornerRadii r = resolve_corner_radii(style.radii, w, h);
  const bool rounded = corner_radii_rounded(r);
  const bool bordered = positive(style.border_width) && positive(style.border_color.a);
  // The count comes from the caller, so it is held to the range 0 to 5 before it indexes the
  // shadows.
  const int n = std::clamp(style.shadow_count, 0, 5);
  bool shadowed = false;
  for (int i = 0; i < n; ++i) shadowed = shadowed || shadow_visible(style.shadows[static_cast<size_t>(i)]);
  const bool backdrop = positive(style.backdrop_blur) && positive(style.opacity);
  const Texture* bgt = style.background_texture;
  const bool bg = bgt != nullptr && bgt->has_gpu_texture() && positive(style.background_rect.w) &&
                  positive(style.background_rect.h) && positive(style.background_tint.a);
  const Texture* bit = style.border_image_texture;
  const bool bimg = bit != nullptr && bit->has_gpu_texture() && positive(style.border_image_tint.a);

  // A box without styling becomes a plain quad, or nothing when its fill is transparent. An inset
  // shadow sets shadowed too, so it keeps the box on the styled path below.
  if (!rounded && !bordered && !shadowed && !style.has_gradient && !backdrop && !bg && !bimg) {
    if (!positive(fill.a)) return;
    UIDrawCommand c;
    c.kind = kUIPlain;
    c.rect = Rect2{x, y, w, h};
    c.color = fill;
    append_ui_command(std::move(c), &transform);
    return;
  }
  // Outer shadows, the last first so that the first ends on top.
  for (int i = n - 1; i >= 0; --i) {
    const UIBoxShadow& s = style.shadows[static_cast<size_t>(i)];
    if (s.inset || !shadow_visible(s)) continue;
    // A negative spread can shrink the shadow to nothing: a width of 20 with spread -10 leaves 0,
    // and the shadow is dropped.
    if (!positive(w + 2.0f * s.spread) || !positive(h + 2.0f * s.spread)) continue;
    const float b = std::max(s.blur, 0.0f);
    const float margin = 1.5f * b + 1.0f;
    // The quad must hold the spread shape plus the reach of its blur. A 100 wide box with blur 10
    // and spread 5 has margin 16 and o = 21, so the quad is 142 wide; the replay takes two margins
    // off again and finds the shape's 110.
    const float o = margin + s.spread;
    UIDrawCommand c;
    c.kind = kUIOuterShadow;
    c.rect = Rect2{x + s.offset_x - o, y + s.offset_y - o, w + 2.0f * o, h + 2.0f * o};
    c.color = s.color;
    c.shadow_blur = b;
    c.shadow_margin = margin;
    set_radii(c, offset_corner_radii(r, s.spread));
    append_ui_command(std::move(c), &transform);
  }
  if (backdrop) {
    UIDrawCommand c;
    c.kind = kUIBackdrop;
    c.rect = Rect2{x, y, w, h};
    c.color = Color{1, 1, 1, 1};
    set_radii(c, r);
    c.backdrop_blur = style.backdrop_blur;
    c.opacity = style.opacity;
    append_ui_command(std::move(c), &transform);
  }
  // A backdrop or shadow alone adds no box command, and a border replaced by a border image does
  // not count as a reason to draw one.
  if (positive(fill.a) || (bordered && !bimg) || style.has_gradient || bg) {
    UIDrawCommand c;
    c.kind = kUIBox;
    c.rect = Rect2{x, y, w, h};
    c.color = fill;
    set_radii(c, r);
    c.border_width = bordered && !bimg ? style.border_width : 0.0f;
    c.border_color = style.border_color;
    c.has_gradient = style.has_gradient;
    c.gradient_flag = style.gradient_flag;
    c.gradient_a = style.gradient_a;
    c.gradient_b = style.gradient_b;
    c.gradient_data = style.gradient_data;
    if (bg) {
      c.texture = bgt->texture;
      c.image_mode = 1.0f;
      c.image_params = {style.background_repeat_x ? 1.0f : 0.0f, style.background_repeat_y ? 1.0f : 0.0f, 0.0f};
      c.image_rect = {style.background_rect.x, style.background_rect.y, style.background_rect.w,
                      style.background_rect.h};
      c.image_tint = style.background_tint;
    }
    append_ui_command(std::move(c), &transform);
  }
  // Inset shadows start inside the border (also when a border image
  // replaces the drawn border).
  const float bw = bordered ? style.border_width : 0.0f;
  // The padding box is what the border leaves: 100 wide with a border of 4 gives 92. When borders
  // meet or cross, nothing remains and the inset shadows are skipped.
  const float pw = w - 2.0f * bw, ph = h - 2.0f * bw;
  if (positive(pw) && positive(ph)) {
    const CornerRadii padding = offset_corner_radii(r, -bw);
    for (int i = n - 1; i >= 0; --i) {
      const UIBoxShadow& s = style.shadows[static_cast<size_t>(i)];
      if (!s.inset || !positive(s.color.a)) continue;
      UIDrawCommand c;
      c.kind = kUIInsetShadow;
      c.rect = Rect2{x + bw, y + bw, pw, ph};
      c.color = s.color;
      c.shadow_blur = std::max(s.blur, 0.0f);
      set_radii(c, padding);
      // The unshadowed hole, relative to the padding box's corner. Spread moves its origin inwards
      // and takes twice its value off the size, which stops at 0.
      c.image_rect = {s.offset_x + s.spread, s.offset_y + s.spread, std::max(pw - 2.0f * s.spread, 0.0f),
                      std::max(ph - 2.0f * s.spread, 0.0f)};
      const CornerRadii inner = offset_corner_radii(padding, -s.spread);
      for (size_t k = 0; k < 4; ++k) {
        c.image_slice[k] = inner[k];
        c.image_width[k] = inner[k + 4];
      }
      append_ui_command(std::move(c), &transform);
    }
  }
  // Recorded last so that it covers the fill and the inset shadows. The box colour is transparent
  // because the fill has already been drawn by its own command.
  if (bimg) {
    UIDrawCommand c;
    c.kind = kUIBox;
    c.rect = Rect2{x, y, w, h};
    c.color = Color{0, 0, 0, 0};
    c.texture = bit->texture;
    set_radii(c, r);
    c.image_mode = 2.0f;
    c.image_params = {static_cast<float>(style.border_image_repeat_h), static_cast<float>(style.border_image_repeat_v),
                      style.border_image_fill ? 1.0f : 0.0f};
    // In this mode the rectangle carries the texture's pixel size in its first two values, not a
    // placement as for a background image.
    c.image_rect = {static_cast<float>(bit->width), static_cast<float>(bit->height), 0.0f, 0.0f};
    c.image_slice = style.border_image_slice;
    c.image_width = style.border_image_width;
    c.image_tint = style.border_image_tint;
    append_ui_command(std::move(c), &transform);
  }
}

void SDLGpuRenderer::draw_ui_text(const char* text, float x, float y, float size, const Color& color,
                                  const UITransform& transform, const UITextStyle& style) {
  if (!frame_active_ || text == nullptr || *text == '\0') return;
  if (fonts_available()) {
    // At most four shadows are drawn, last one first, so the first ends on top and the text covers
    // them. A count of zero or less skips the loop.
    const int layers = std::min<int>(static_cast<int>(style.shadow_count), 4);
    for (int i = layers - 1; i >= 0; --i) {
      const UITextShadow& s = style.shadows[static_cast<size_t>(i)];
      if (!positive(s.color.a)) continue;
      emit_ui_text_layer(text, x + s.x, y + s.y, size, s.color, transform, style.face, 0.0f, Color{0, 0, 0, 0},
                         std::max(s.blur, 0.5f), style.letter_spacing);
    }
    emit_ui_text_layer(text, x, y, size, color, transform, style.face, style.outline_width, style.outline_color, 0.0f,
                       style.letter_spacing);
    return;
  }
  // No font: a bar where the text would be, so the layout stays visible.
  float width = measure_text(text, size, style.face, style.letter_spacing);
  // Without a measured width the bar takes half the size per byte: four bytes at size 20 give 40.
  if (!positive(width)) width = static_cast<float>(std::strlen(text)) * size * 0.5f;
  UIDrawCommand c;
  c.kind = kUIPlain;
  // At size 20 and y = 100 the bar starts at 114 and is 2 high.
  c.rect = Rect2{x, y + 0.7f * size, width, 0.1f * size};
  c.color = color;
  if (!positive(c.rect.w) || !positive(c.rect.h)) return;
  append_ui_command(std::move(c), &transform);
}

void SDLGpuRenderer::draw_world_ui_box(const Transform2D& world, float x, float y, float w, float h,
                                       const Color& color, const UIBoxStyle& style) {
  if (!frame_active_ || current_draw_list_ == nullptr || !positive(w) || !positive(h)) return;
  bool rounded = false;
  for (size_t i = 0; i < 4; ++i) rounded = rounded || positive(style.radii[i]);
  const bool bordered = positive(style.border_width) && positive(style.border_color.a);
  if (!rounded && !bordered && !positive(color.a)) return;
  // A world rect of the current layer's list, never culled: styled ones
  // draw with the box pipeline from a copy of the style, plain ones as a
  // single quad in the colour of the target stage.
  const Transform2D model = world * Transform2D{{w, 0.0f}, {0.0f, h}, {x, y}};
  DrawCommand2D cmd = make_command_head(kDrawWorldRect, model);
  cmd.transform = world;
  cmd.shader = "quad.frag";
  cmd.dest_rect = Rect2{x, y, w, h};
  // The current 2D opacity is multiplied in at recording, because the draw happens later, when the
  // state may have changed.
  const float opacity = draw_state_2d.alpha;
  if (!rounded && !bordered) {
    cmd.sampler = pick_sampler(false);
    // A plain rectangle is converted to the stage's colours here; a styled one keeps its source
    // colours, and draw_world_rect_command converts them when it draws.
    cmd.color = stage_color(color, recording_stage(), 0);
    cmd.color.a *= opacity;
    current_draw_list_->commands.push_back(std::move(cmd));
    return;
  }
  cmd.color = color;
  cmd.color.a *= opacity;
  // The command outlives this call, so it holds its own copy of the style, in which the alphas can
  // be scaled without touching the caller's.
  auto copy = std::make_shared<UIBoxStyle>(style);
  copy->border_color.a *= opacity;
  for (UIBoxShadow& s : copy->shadows) s.color.a *= opacity;
  // Indexes 3, 7 and 11 are the alphas of the three gradient colours at the front of
  // gradient_data.
  for (size_t i = 3; i < 12; i += 4) copy->gradient_data[i] *= opacity;
  cmd.box_style = std::move(copy);
  current_draw_list_->commands.push_back(std::move(cmd));
}

// ---- clips and colour filters ------------------------------------------------------

void SDLGpuRenderer::push_scissor(const Rect2& rect) {
  if (frame_active_) ui_clips_.push_scissor(rect);
}

void SDLGpuRenderer::push_clip_rect(const Rect2& rect, const UITransform& transform) {
  push_clip_shape(rect, CornerRadii{}, transform);
}

void SDLGpuRenderer::push_clip_shape(const Rect2& rect, const std::array<float, 8>& radii,
                                     const UITransform& transform) {
  if (!frame_active_) return;
  // The shape's local space starts at the rectangle's corner.
  const Transform2D t = uitransform_or_identity(transform) * Transform2D{{1, 0}, {0, 1}, {rect.x, rect.y}};
  // Size and radii are passed unscaled because the transform carries the shape into place.
  // push_clip_rect comes through here with zero radii.
  ui_clips_.push_clip_shape(t, rect.w, rect.h, radii);
}

void SDLGpuRenderer::pop_clip() {
  if (frame_active_) ui_clips_.pop();
}

void SDLGpuRenderer::push_color_filter(const std::vector<ColorMatrix>& chain) { ui_filters_.push(chain); }
void SDLGpuRenderer::pop_color_filter() { ui_filters_.pop(); }

// ---- masks and filter groups ---------------------------------------------------------

void SDLGpuRenderer::push_ui_mask(std::shared_ptr<UIMask> mask) {
  if (!frame_active_ || !mask) return;
  UIDrawCommand c;
  c.kind = kUIGroupBegin;
  // A snapshot of the mask: the replay runs later, so changes the caller makes to its object
  // afterwards do not reach this frame. No clip or filter state is attached, as the replay
  // composites a mask over the whole viewport.
  c.mask = std::make_shared<const UIMask>(*mask);
  ui_draw_list_.push_back(std::move(c));
}

// The end command names no partner. The replay pairs ends with begins by nesting, so pushes and
// pops have to be balanced and in order.
void SDLGpuRenderer::pop_ui_mask() {
  if (!frame_active_) return;
  UIDrawCommand c;
  c.kind = kUIGroupEnd;
  ui_draw_list_.push_back(std::move(c));
}

void SDLGpuRenderer::begin_filter_group(std::shared_ptr<UIFilterGroup> group) {
  if (!frame_active_ || !group) return;
  UIDrawCommand c;
  c.kind = kUIGroupBegin;
  c.filter_group = std::make_shared<const UIFilterGroup>(*group);
  // The group's own functions first, applied once when it is composited.
  ui_filters_.push(group->color_filters);
  // With the group's own chain on top, the begin command takes the filters and the clip that apply
  // to its composite. The chain is popped straight away so that the group's content does not get
  // them as well.
  attach_ui_state(c);
  ui_filters_.pop();
  ui_draw_list_.push_back(std::move(c));
  // Content is recorded without the outer clip, since effects such as a blur need pixels beyond
  // it; the clip is applied when the group is composited.
  ui_clips_.push_unbounded();
  ui_filters_.push_budget(group->color_filters.size());
}

void SDLGpuRenderer::end_filter_group() {
  if (!frame_active_) return;
  // Undoes the two pushes left standing by begin_filter_group, so that later commands see the
  // outer filters and clip again.
  ui_filters_.pop();
  ui_clips_.pop();
  UIDrawCommand c;
  c.kind = kUIGroupEnd;
  ui_draw_list_.push_back(std::move(c));
}

}  // namespace game

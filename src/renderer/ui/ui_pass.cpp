// The UI pass: the frame's UI draw list replayed into the UI target after
// the output transform, one quad per command with the pipeline of its kind;
// masks and filter groups drawn into pooled offscreen layers, their effects
// (blur, drop shadow, bloom) applied with the group blur, and composited
// back. Also the UI pipelines and the styled world boxes of the 2D lists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/texture.h"
#include "core/math/mat4.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "renderer/ui/ui_corner_radii.h"

namespace game {
namespace {

using gpu::BlendFactor;

// The batch shader's features (kFeatures of ui_rect_batch_body.glsl): a run
// is drawn by the build holding the union of its boxes' features.
constexpr uint32_t kUIBoxBorder = 1, kUIBoxShadow = 2, kUIBoxClip = 4, kUIBoxElliptic = 8;
// Also the mask applied to requested features, so a stray bit cannot create a further pipeline
// key.
constexpr uint32_t kUIBoxAllFeatures = kUIBoxBorder | kUIBoxShadow | kUIBoxClip | kUIBoxElliptic;
// The same for glyph runs (kFeatures of ui_text_sdf.frag).
constexpr uint32_t kUITextOutline = 1, kUITextClip = 2, kUITextAllFeatures = kUITextOutline | kUITextClip;

gpu::ColorTargetBlendState make_blend(BlendFactor sc, BlendFactor dc, BlendFactor sa, BlendFactor da) {
  gpu::ColorTargetBlendState b;
  b.enable_blend = true;
  b.src_color_blendfactor = sc;
  b.dst_color_blendfactor = dc;
  b.src_alpha_blendfactor = sa;
  b.dst_alpha_blendfactor = da;
  return b;
}

void put_color(float* out, const Color& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = c.a;
}

// Goes from the half-open corner form to origin and size; {10, 20, 30, 50} becomes x 10, y 20, w
// 20, h 30.
gpu::Rect to_gpu_rect(const PixelRect& r) { return gpu::Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}; }

// The pixel box of a rectangle in logical units under a transform.
PixelRect pixel_bounds(const Transform2D& t, const Rect2& r, bool& finite) {
  const Vec2 c[4] = {t.xform({r.x, r.y}), t.xform({r.x + r.w, r.y}), t.xform({r.x + r.w, r.y + r.h}),
                     t.xform({r.x, r.y + r.h})};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  finite = true;
  for (const Vec2& p : c) {
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // Converting NaN, infinity or a value out of range to int32_t is undefined, so the corners are
  // tested for being finite before the casts. The caller has to read the flag, as an empty result
  // alone does not tell why.
  if (!finite) return PixelRect{};
  return PixelRect{static_cast<int32_t>(std::floor(x0)), static_cast<int32_t>(std::floor(y0)),
                   static_cast<int32_t>(std::ceil(x1)), static_cast<int32_t>(std::ceil(y1))};
}

}  // namespace

// ---- pipelines ----------------------------------------------------------------------

gpu::GraphicsPipeline SDLGpuRenderer::ui_plain_pipeline(RenderStage stage) {
  // The key holds the shader variant and the slot of the stage's target format, because a pipeline
  // fits one combination of these. If the shader is not available, an empty handle is returned
  // before anything is cached under the key. The other pipeline getters follow the same pattern.
  const std::string variant = srgb_variant_stem("ui_plain.frag", stage);
  const std::string key = "ui_plain|" + variant + "|" + std::to_string(stages_[stage].format_slot);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::Sprite, vertex_shaders_["quad.vert"], fs, stage, 0, "ui_plain");
}

// Picks one of three builds of the box shader: 0 the general one, 1 the fill, 2 the outer shadow.
// A path outside that range takes the general build, so a wrong number costs speed and not the
// draw.
gpu::GraphicsPipeline SDLGpuRenderer::ui_sdf_pipeline(RenderStage stage, int path) {
  // Builds of the box shader holding one path (see ui_rect_body.glsl).
  static constexpr const char* kPaths[3] = {"ui_rect.frag", "ui_rect_fill.frag", "ui_rect_shadow.frag"};
  const std::string variant = srgb_variant_stem(kPaths[path >= 0 && path < 3 ? path : 0], stage);
  const std::string key = "ui_sdf|" + variant + "|" + std::to_string(stages_[stage].format_slot);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::Sprite, vertex_shaders_["quad.vert"], fs, stage, 0, "ui_sdf");
}

gpu::GraphicsPipeline SDLGpuRenderer::ui_backdrop_pipeline(RenderStage stage) {
  const std::string variant = srgb_variant_stem("ui_backdrop.frag", stage);
  const std::string key = "ui_backdrop|" + variant + "|" + std::to_string(stages_[stage].format_slot);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::Sprite, vertex_shaders_["quad.vert"], fs, stage, 0, "ui_backdrop");
}

gpu::GraphicsPipeline SDLGpuRenderer::ui_mask_pipeline(RenderStage stage) {
  const std::string key = "ui_mask|" + std::to_string(stages_[stage].format_slot);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader("ui_mask.frag", 1, 0);
  if (!fs) return {};
  // Source-over for premultiplied colours: result = source + target * (1 - source alpha).
  // Premultiplied white at alpha 0.5 over 0.2 gives 0.5 + 0.2 * 0.5 = 0.6. Layers hold
  // premultiplied pixels, so scaling the source by its alpha again would darken soft edges.
  const gpu::ColorTargetBlendState b =
      make_blend(BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendFactor::One, BlendFactor::OneMinusSrcAlpha);
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs, stage, 0,
                         "ui_mask", 0, &b);
}

gpu::GraphicsPipeline SDLGpuRenderer::ui_group_pipeline(int mode, RenderStage stage, int shader_mode) {
  // `mode` picks the blending, `shader_mode` (the block's mode; by default
  // the same) the shader's arithmetic, built into the pipeline.
  mode = std::clamp(mode, 0, 3);
  // The two modes can differ. A partial layer clear asks for blending 0 with shader mode 1, and
  // the composite of the whole UI layer asks for blending 2 with shader mode 0 or 4. A negative
  // shader_mode follows the blending. Both numbers are in the key, so such pairs do not share a
  // pipeline.
  shader_mode = shader_mode < 0 ? mode : std::clamp(shader_mode, 0, 4);
  const std::string key = "ui_group|" + std::to_string(stages_[stage].format_slot) + "|" + std::to_string(mode) + "|" +
                          std::to_string(shader_mode);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader("ui_group.frag", 1, 0);
  if (!fs) return {};
  gpu::ColorTargetBlendState b;  // 0 replace: blending off
  if (mode == 1) {
    // Draws beneath what is there: the source is weighted by 1 - target alpha. A shadow adds
    // nothing under an opaque pixel, its full value on an empty one and half of it where the
    // layer's alpha is 0.5.
    b = make_blend(BlendFactor::OneMinusDstAlpha, BlendFactor::One, BlendFactor::OneMinusDstAlpha, BlendFactor::One);
  } else if (mode == 2) {
    b = make_blend(BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendFactor::One, BlendFactor::OneMinusSrcAlpha);
  } else if (mode == 3) {
    // Adds the glow's colour and leaves the layer's alpha as it was, so the light does not make
    // transparent pixels cover what lies behind the group.
    b = make_blend(BlendFactor::One, BlendFactor::One, BlendFactor::Zero, BlendFactor::One);
  }
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs, stage, 0,
                         "ui_group", 0, &b, {static_cast<uint32_t>(shader_mode)});
}

gpu::GraphicsPipeline SDLGpuRenderer::ui_blur_down_pipeline() {
  // The stage is fixed, because ui_blur_targets creates its textures in the UiOffscreen format
  // whatever the final target is.
  const std::string key = "ui_blur_down|" + std::to_string(stages_[RenderStage::UiOffscreen].format_slot);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader("ui_blur_down.frag", 1, 0);
  if (!fs) return {};
  // The down-sampled value must replace the old texel; blending would mix in what an earlier blur
  // left in the reused texture.
  const gpu::ColorTargetBlendState off;
  return cached_pipeline(key, PipelineKind::Fullscreen, vertex_shaders_["quad_fullscreen.vert"], fs,
                         RenderStage::UiOffscreen, 0, "ui_blur_down", 0, &off);
}

// Has no early return for a pipeline that exists already: samplers has to be filled on each
// successful call, since the replay sizes its bindings by it. On failure samplers keeps the value
// the caller gave it.
gpu::GraphicsPipeline SDLGpuRenderer::ui_material_pipeline(const std::string& shader, RenderStage stage,
                                                           uint32_t& samplers) {
  const std::string variant = srgb_variant_stem(shader, stage);
  const std::string key = "ui_material|" + variant + "|" + std::to_string(stages_[stage].format_slot);
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  samplers = registered_samplers(variant);
  // insert reports whether the name is new, so a shader that is drawn in each frame warns once.
  if (samplers > 1 && ui_sampler_warned_.insert(shader).second) {
    platform::log_warning(
        "[shader] UI shader %s declares %u samplers; the UI pass binds one (t0), extra samplers read nothing "
        "(docs/ui-materials.md)",
        shader.c_str(), samplers);
  }
  return cached_pipeline(key, PipelineKind::Sprite, vertex_shaders_["quad.vert"], fs, stage, 0, "ui_material");
}

gpu::GraphicsPipeline SDLGpuRenderer::ui_text_batch_pipeline(RenderStage stage, uint32_t features) {
  features &= kUITextAllFeatures;
  const std::string variant = srgb_variant_stem("ui_text_sdf.frag", stage);
  const std::string key = "ui_text_batch|" + variant + "|" + std::to_string(stages_[stage].format_slot) + "|" +
                          std::to_string(features);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  // Looked up with find so that a vertex shader that is absent does not leave an empty entry in
  // the map.
  auto vs = vertex_shaders_.find("sprite_batch.vert");
  if (vs == vertex_shaders_.end()) return {};
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::SpriteBatch, vs->second, fs, stage, 0, "ui_text", 0, nullptr, {features});
}

namespace {
// The first command's kind is not tested here; build_ui_glyph_batches does that before it calls.
// Rectangle, uv and transform may differ because they go into the instances, while what is
// compared lives in the uniform block shared by the run. Clip and filter lists are compared by
// pointer, so equal lists in separate allocations split a run.
bool same_glyph_state(const UIDrawCommand& a, const UIDrawCommand& b) {
  return b.kind == kUITextGlyph && a.texture == b.texture && a.color == b.color && a.text_params == b.text_params &&
         a.has_clip_rect == b.has_clip_rect && (!a.has_clip_rect || a.clip_rect == b.clip_rect) &&
         a.clip_shapes == b.clip_shapes && a.color_filters == b.color_filters;
}
// A null list and an empty one both mean that the shader has no clip or filter work to do.
bool clips_or_filters(const UIDrawCommand& c) {
  return (c.clip_shapes && !c.clip_shapes->empty()) || (c.color_filters && !c.color_filters->empty());
}
// A glyph's distance field has (range + 1) / 2 texels of padding around the
// ink, and its quad's uv starts half a texel in. A pixel farther from the ink
// than its antialiasing edge (half the field's change across the pixel: at
// most about 0.7 texels per texel a pixel spans) has zero coverage, so the
// quad keeps one texel plus a pixel's span of texels and sheds the rest, its
// uv moved with it: every pixel left samples the same texel as before.
void trim_glyph_quad(Rect2& rect, std::array<float, 4>& uv, float range, uint32_t page_w, uint32_t page_h,
                     float px_x, float px_y) {
  const float tex_w = (uv[2] - uv[0]) * static_cast<float>(page_w);
  const float tex_h = (uv[3] - uv[1]) * static_cast<float>(page_h);
  const float drawn_w = rect.w * std::fabs(px_x), drawn_h = rect.h * std::fabs(px_y);
  // Written as a negated test so that NaN sizes leave the quad as it is, as do zero or mirrored
  // ones.
  if (!(tex_w > 0.0f && tex_h > 0.0f && drawn_w > 0.0f && drawn_h > 0.0f)) return;
  const float texels_per_px = std::max(tex_w / drawn_w, tex_h / drawn_h);
  const float padding = std::floor((range + 1.0f) / 2.0f);
  // With a range of 8 the padding is floor(4.5) = 4 texels. At one texel per pixel, t = floor(4 -
  // 1 - 1) = 2, so a quad 20 texels wide and 20 units wide becomes 16 and its uv moves in by 2
  // texels on both sides. Drawn at half size, texels_per_px is 2 and t falls to 1.
  const float t = std::floor(padding - 1.0f - texels_per_px);
  // Less than a whole texel is not worth trimming, and a trim that would use up the quad's width
  // or height is refused.
  if (!(t >= 1.0f) || 2.0f * t >= tex_w || 2.0f * t >= tex_h) return;
  const float dx = t * rect.w / tex_w, dy = t * rect.h / tex_h;
  rect = Rect2{rect.x + dx, rect.y + dy, rect.w - 2.0f * dx, rect.h - 2.0f * dy};
  const float du = t / static_cast<float>(page_w), dv = t / static_cast<float>(page_h);
  uv = {uv[0] + du, uv[1] + dv, uv[2] - du, uv[3] - dv};
}
// What a glyph run needs of the text shader (kFeatures of ui_text_sdf.frag).
uint32_t glyph_features(const UIDrawCommand& c) {
  // Reads text_params[1], the outline, which the run shares. Softness is not a feature of the
  // shader build, so the trimming test checks it separately.
  return (c.text_params[1] != 0.0f ? kUITextOutline : 0u) | (clips_or_filters(c) ? kUITextClip : 0u);
}
}  // namespace

// Finds stretches of neighbouring glyph commands with equal state and writes their quads to
// instances_, so that run_ui_pass can draw a stretch with one call. Runs refer to the draw list by
// index, so the list must not change between this and the replay. Order is kept, because a run
// contains adjacent commands alone.
void SDLGpuRenderer::build_ui_glyph_batches() {
  ui_glyph_runs_.clear();
  if (!sprite_batching_ || !batch_shaders_ok_ || ui_draw_list_.empty()) return;
  const float s = layer_stretch_scale(ui_canvas_layer_);
  const Transform2D stretch{{s, 0}, {0, s}, {0, 0}};
  // Target pixels per stretched logical unit (the UI pass's projection and viewport).
  const Rect2 vp = layer_viewport_rect(ui_canvas_layer_);
  const Vec2 logical = layer_logical_size(ui_canvas_layer_);
  // Pixels per stretched unit in both directions; the floor of 1 keeps a layer with no logical
  // size from dividing by zero.
  const float px_x = vp.w / std::max(logical.x, 1.0f), px_y = vp.h / std::max(logical.y, 1.0f);
  for (size_t i = 0; i < ui_draw_list_.size();) {
    const UIDrawCommand& head = ui_draw_list_[i];
    size_t j = i + 1;
    if (head.kind == kUITextGlyph) {
      while (j < ui_draw_list_.size() && same_glyph_state(head, ui_draw_list_[j])) ++j;
    }
    // A lone glyph gains nothing from an instanced draw and is left to the ordinary path, as are
    // commands of other kinds, for which j stays at i + 1.
    if (j - i < 2) {
      i = j;
      continue;
    }
    UIGlyphRun run;
    run.first = i;
    run.count = static_cast<uint32_t>(j - i);
    run.first_instance = static_cast<uint32_t>(instances_.size());
    run.features = glyph_features(head);  // the run shares text parameters, clips and filters
    // Plain glyphs (no outline, softness, clip or filter) lose the part of
    // their distance field's padding where the coverage is zero.
    uint32_t page_w = 0, page_h = 0;
    // An outline, softness, clip or filter rules trimming out, and so does a page whose size is
    // unknown, because the trim is computed in texels of the page.
    const bool trims = run.features == 0 && head.text_params[2] == 0.0f && head.texture &&
                       device_->texture_size(head.texture, &page_w, &page_h) && page_w > 0 && page_h > 0;
    for (size_t k = i; k < j; ++k) {
      const UIDrawCommand& c = ui_draw_list_[k];
      Rect2 rect = c.rect;
      std::array<float, 4> uv = c.uv;
      // A glyph with its own transform keeps its whole quad: the pixel scale passed here covers
      // the layer's stretch and viewport, not a further scale or rotation.
      if (trims && !c.has_transform) trim_glyph_quad(rect, uv, c.text_params[0], page_w, page_h, s * px_x, s * px_y);
      const Transform2D own = c.has_transform ? c.transform : Transform2D{};
      // Read from the right: the unit square becomes the glyph's rectangle, then the command's
      // transform applies, then the layer's stretch. Projection follows in the shader from the
      // matrix pushed by draw_instance_run.
      const Transform2D m = stretch * own * Transform2D{{rect.w, 0}, {0, rect.h}, {rect.x, rect.y}};
      // The uv is stored as origin and extent. The four ones are neutral, since the text colour
      // reaches the shader through the run's uniform block.
      instances_.push_back(SpriteInstance{m.x_axis.x, m.x_axis.y, m.y_axis.x, m.y_axis.y, m.origin.x, m.origin.y,
                                          uv[0], uv[1], uv[2] - uv[0], uv[3] - uv[1], 1, 1, 1, 1, 0, 0, 0, 0, 0});
    }
    ui_glyph_runs_.push_back(run);
    i = j;
  }
}

// The batched counterpart of ui_sdf_pipeline. Features are part of the key, so runs with a
// different mix of borders, blurs, clips and elliptic corners use different builds. Empty when
// either shader cannot be had, in which case the boxes are drawn one at a time.
gpu::GraphicsPipeline SDLGpuRenderer::ui_box_batch_pipeline(RenderStage stage, uint32_t features) {
  features &= kUIBoxAllFeatures;
  const std::string variant = srgb_variant_stem("ui_rect_batch.frag", stage);
  const std::string key = "ui_box_batch|" + variant + "|" + std::to_string(stages_[stage].format_slot) + "|" +
                          std::to_string(features);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader vs = engine_vertex_shader("ui_box_batch.vert", 1);
  if (!vs) return {};
  gpu::Shader fs = material_shader(variant, 1, 0);
  if (!fs) return {};
  return cached_pipeline(key, PipelineKind::UIBoxBatch, vs, fs, stage, 0, "ui_sdf", 0, nullptr, {features});
}

namespace {
// A box the batched shader draws: no gradient, no image; or an outer shadow.
bool batchable_box(const UIDrawCommand& c) {
  return (c.kind == kUIBox && !c.has_gradient && !(c.image_mode > 0.5f)) || c.kind == kUIOuterShadow;
}
// Colours, radii, borders and transforms are not compared because they travel in the instances.
// Plain boxes and outer shadows can therefore share a run; clip and filters cannot differ, as one
// uniform block serves the whole run.
bool same_box_state(const UIDrawCommand& a, const UIDrawCommand& b) {
  return batchable_box(b) && a.has_clip_rect == b.has_clip_rect && (!a.has_clip_rect || a.clip_rect == b.clip_rect) &&
         a.clip_shapes == b.clip_shapes && a.color_filters == b.color_filters;
}

// What a box adds to its run's shader (kFeatures of ui_rect_batch_body.glsl).
uint32_t box_features(const UIDrawCommand& c) {
  uint32_t f = 0;
  if (c.kind == kUIBox && c.border_width > 0.0f) f |= kUIBoxBorder;
  if (c.kind == kUIOuterShadow && c.shadow_blur > 0.0f) f |= kUIBoxShadow;
  if (clips_or_filters(c)) f |= kUIBoxClip;
  for (size_t i = 0; i < 4; ++i) {
    // Horizontal and vertical radii that differ at a corner need the elliptic build. The negated
    // comparison sends NaN there too.
    if (!(c.radius_x[i] == c.radius_y[i])) f |= kUIBoxElliptic;
  }
  return f;
}

// One box's instance values: seven vec4 (ui_box_batch.vert), padded to two
// sprite instance records so that it rides the frame's instance buffer.
struct UIBoxInstance {
  // The transform's x axis in the first two values and its y axis in the last two, as they map the
  // unit quad to logical units.
  float basis[4];
  // The transform's origin, then the quad's width and height before any transform.
  float origin_quad[4];
  float color[4];
  float border_color[4];
  float radius_x[4];
  float radius_y[4];
  float geom[4];  // shape w, h, border width, shadow blur
  // Seven vec4 are 28 floats; ten more make 38, or 152 bytes, which is twice the 76-byte sprite
  // record.
  float pad[10];
};
// draw_instance_run computes offsets in sprite records, so a box that is not exactly two of them
// would shift the boxes that follow it.
static_assert(sizeof(UIBoxInstance) == 2 * sizeof(SpriteInstance));
}  // namespace

// Does for boxes what build_ui_glyph_batches does for glyphs, and appends to the same instances_.
// Colours are converted here for ui_pass_stage_, so declare_ui_pass must have set the stage
// beforehand; the replay uses the runs just when it draws for that stage.
void SDLGpuRenderer::build_ui_box_batches() {
  ui_box_runs_.clear();
  // The build with all features is asked for as a probe: if it cannot be made, no runs are
  // recorded and the replay draws the boxes singly.
  if (!sprite_batching_ || ui_draw_list_.empty() || !ui_box_batch_pipeline(ui_pass_stage_, kUIBoxAllFeatures)) return;
  const RenderStage stage = ui_pass_stage_;
  const float s = layer_stretch_scale(ui_canvas_layer_);
  const Transform2D stretch{{s, 0}, {0, s}, {0, 0}};
  for (size_t i = 0; i < ui_draw_list_.size();) {
    const UIDrawCommand& head = ui_draw_list_[i];
    size_t j = i + 1;
    if (batchable_box(head)) {
      while (j < ui_draw_list_.size() && same_box_state(head, ui_draw_list_[j])) ++j;
    }
    if (j - i < 2) {
      i = j;
      continue;
    }
    UIGlyphRun run;
    run.first = i;
    run.count = static_cast<uint32_t>(j - i);
    run.first_instance = static_cast<uint32_t>(instances_.size());
    // Space for the whole run is made at once, two records a box, before the boxes are written. In
    // a run whose first_instance is 10, the third box starts at record 14.
    instances_.resize(instances_.size() + 2 * (j - i));
    for (size_t k = i; k < j; ++k) {
      const UIDrawCommand& c = ui_draw_list_[k];
      // The run needs the union of its boxes' features: one bordered box among plain ones makes
      // the run use the build with borders.
      run.features |= box_features(c);
      const Transform2D own = c.has_transform ? c.transform : Transform2D{};
      const Transform2D m = stretch * own * Transform2D{{c.rect.w, 0}, {0, c.rect.h}, {c.rect.x, c.rect.y}};
      UIBoxInstance b{};
      b.basis[0] = m.x_axis.x;
      b.basis[1] = m.x_axis.y;
      b.basis[2] = m.y_axis.x;
      b.basis[3] = m.y_axis.y;
      b.origin_quad[0] = m.origin.x;
      b.origin_quad[1] = m.origin.y;
      b.origin_quad[2] = c.rect.w;
      b.origin_quad[3] = c.rect.h;
      put_color(b.color, stage_color(c.color, stage, 0));
      std::memcpy(b.radius_x, c.radius_x.data(), 16);
      std::memcpy(b.radius_y, c.radius_y.data(), 16);
      if (c.kind == kUIBox) {
        put_color(b.border_color, stage_color(c.border_color, stage, 0));
        b.geom[0] = c.rect.w;
        b.geom[1] = c.rect.h;
        b.geom[2] = c.border_width;
      } else {
        // The command's rectangle includes the blur's margin on both sides; taking it off gives
        // back the shadow's shape. A 142 wide quad with margin 16 has a shape 110 wide. The size
        // stops at 0 so that the shader gets no negative extent.
        b.geom[0] = std::max(c.rect.w - 2.0f * c.shadow_margin, 0.0f);
        b.geom[1] = std::max(c.rect.h - 2.0f * c.shadow_margin, 0.0f);
        b.geom[3] = c.shadow_blur;
      }
      // Copied as bytes because the vector's element is a different type, which a box must not be
      // written through directly.
      std::memcpy(&instances_[run.first_instance + 2 * (k - i)], &b, sizeof b);
    }
    ui_box_runs_.push_back(run);
    i = j;
  }
}

// ---- group blur -------------------------------------------------------------------

void SDLGpuRenderer::release_ui_targets() {
  // The release calls need a device, but the records below are reset without one as well, so stale
  // handles and sizes do not survive into a later setup.
  if (device_ != nullptr) {
    for (UIOffscreen& o : ui_offscreen_) device_->release_texture(o.texture);
    for (UIBlurLevel& l : ui_blur_levels_) {
      device_->release_texture(l.a);
      device_->release_texture(l.b);
    }
  }
  ui_offscreen_ = {};
  ui_blur_levels_ = {};
  // The UI layer and the above_ui layer are pooled (released with the pools).
  above_ui_layer_ = {};
  ui_layer_rt_ = {};
  ui_layer_w_ = ui_layer_h_ = 0;
}

bool SDLGpuRenderer::ui_blur_targets(int level, uint32_t& w, uint32_t& h, bool two) {
  // Rounding up to a multiple of 32 makes all five halvings exact: a height of 1080 becomes 1088,
  // which is 34 at level 5. Texels of a reduced level then cover whole blocks of level 0 pixels.
  const uint32_t bw = (static_cast<uint32_t>(frame_drawable_size_.x) + 31u) / 32u * 32u;
  const uint32_t bh = (static_cast<uint32_t>(frame_drawable_size_.y) + 31u) / 32u * 32u;
  w = std::max<uint32_t>(bw >> level, 1);
  h = std::max<uint32_t>(bh >> level, 1);
  UIBlurLevel& l = ui_blur_levels_[static_cast<size_t>(level)];
  // A change of the drawable's size drops both textures of the level; otherwise they are kept from
  // call to call and created when first needed.
  if (l.width != w || l.height != h) {
    device_->release_texture(l.a);
    device_->release_texture(l.b);
    l = UIBlurLevel{};
    l.width = w;
    l.height = h;
  }
  gpu::TextureCreateInfo info;
  info.format = stages_[RenderStage::UiOffscreen].format;
  info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
  info.width = w;
  info.height = h;
  info.label = "ui blur";
  if (!l.a) l.a = device_->create_texture(info);
  if (two && !l.b) l.b = device_->create_texture(info);
  // The second texture is required just when the caller runs Gaussian passes. One that exists
  // already is kept even if it is not asked for now.
  return l.a && (!two || l.b);
}

// Blurs a region of source into the reduced textures and returns the final level's texture, with
// its size and level in the output parameters. An empty handle means failure or an empty region,
// and the outputs are then left unset. The textures are shared between calls, so the result has to
// be used or copied before the next blur.
gpu::Texture SDLGpuRenderer::blur_ui_group(gpu::Texture source, uint32_t source_w, uint32_t source_h, int32_t x,
                                           int32_t y, int32_t w, int32_t h, float sigma, int& levels, int& out_w,
                                           int& out_h) {
  const UIBlurPlan plan = plan_ui_blur(sigma);
  if (plan.clamped && !ui_sigma_warned_) {
    ui_sigma_warned_ = true;
    platform::log(platform::LogCategory::Render, platform::LogPriority::Warning,
                  "UI filter blur sigma exceeds %.0f physical px; clamped", static_cast<double>(kUIBlurMaxSigma));
  }
  ui_pass_stats_.blurs.push_back(plan);
  gpu::GraphicsPipeline down = ui_blur_down_pipeline();
  // A sigma too small for Gaussian passes gives a plan without pairs, and then neither this
  // pipeline nor the second texture is needed.
  gpu::GraphicsPipeline gauss =
      plan.pass_pairs > 0 ? fullscreen_pipeline("quad_blur.frag", RenderStage::UiOffscreen) : gpu::GraphicsPipeline{};
  if (!down || (plan.pass_pairs > 0 && !gauss)) return {};
  uint32_t lw = 0, lh = 0;
  if (!ui_blur_targets(plan.levels, lw, lh, plan.pass_pairs > 0)) return {};
  uint32_t base_w = 0, base_h = 0;
  // Level 0 supplies the size that the region is clamped to. It is requested even if no pass
  // writes to it.
  if (!ui_blur_targets(0, base_w, base_h, false)) return {};
  const PixelRect region = ui_blur_region(plan, x, y, w, h, static_cast<int32_t>(base_w), static_cast<int32_t>(base_h));
  if (region.empty()) return {};
  // The region in texels of a level, with the far edges rounded up: x1 = 100 at level 3 gives (100
  // + 7) >> 3 = 13. Rounding down would lose the last partly covered texel.
  auto level_rect = [&](int level) {
    return PixelRect{region.x0 >> level, region.y0 >> level, (region.x1 + (1 << level) - 1) >> level,
                     (region.y1 + (1 << level) - 1) >> level};
  };
  auto pass = [&](const char* name, gpu::GraphicsPipeline pipeline, gpu::Texture src, gpu::Texture dst,
                  uint32_t dw, uint32_t dh, const PixelRect& scissor, const void* block, uint32_t size) {
    const gpu::TextureSamplerBinding binding{src, sampler(kLinearClamp)};
    const gpu::Rect r = to_gpu_rect(scissor);
    // Existing content is loaded and the scissor limits the write, so the work follows the size of
    // the region and not that of the texture. Texels outside it may be left from earlier blurs.
    return draw_fullscreen_pass_bound(name, pipeline, &binding, 1, dst, dw, dh, nullptr, gpu::LoadOp::Load, block,
                                      size, -1, &r);
  };
  // Down-sampling: 1:1 at level 0, else two levels (one when L is odd) a pass.
  gpu::Texture src = source;
  uint32_t sw = source_w, sh = source_h;
  int at = 0;
  std::vector<int> steps;
  if (plan.levels == 0) {
    steps.push_back(0);
  } else {
    // Starting with a single step when L is odd lets the rest go in twos: L = 5 visits levels 1, 3
    // and 5, L = 4 visits 2 and 4.
    int l = plan.levels % 2 == 1 ? 1 : 2;
    steps.push_back(l);
    while (l < plan.levels) steps.push_back(l += 2);
  }
  for (int l : steps) {
    uint32_t tw = 0, th = 0;
    if (!ui_blur_targets(l, tw, th, l == plan.levels && plan.pass_pairs > 0)) return {};
    // The number of source pixels that one target texel spans: 1 for the plain copy, 2 for one
    // level and 4 for two. It is counted from the level just written, not from level 0.
    const float step = static_cast<float>(1 << (l - at));
    UIBlurDownBlock b;
    b.step_uv[0] = step / static_cast<float>(sw);
    b.step_uv[1] = step / static_cast<float>(sh);
    b.step = step;
    b.texel[0] = 1.0f / static_cast<float>(sw);
    b.texel[1] = 1.0f / static_cast<float>(sh);
    const gpu::Texture dst = ui_blur_levels_[static_cast<size_t>(l)].a;
    if (!pass("ui_blur.down", down, src, dst, tw, th, level_rect(l), &b, sizeof b)) return {};
    // The level just written is the next pass's source, so its size and level must move along with
    // it; the next step and texel sizes are computed from them.
    src = dst;
    sw = tw;
    sh = th;
    at = l;
  }
  UIBlurLevel& lvl = ui_blur_levels_[static_cast<size_t>(plan.levels)];
  for (int i = 0; i < plan.pass_pairs; ++i) {
    // quad_blur's nine taps span a sigma of two steps.
    const float su = plan.pass_sigma * 0.5f / static_cast<float>(lw), sv = plan.pass_sigma * 0.5f / static_cast<float>(lh);
    float bh[16], bv[16];
    fill_time_block(bh, {1, 1, 1, 1}, {su, sv, 1, 0});
    fill_time_block(bv, {1, 1, 1, 1}, {su, sv, 0, 1});
    // The horizontal pass goes from a to b and the vertical one back from b to a, because a
    // texture cannot be read while it is the target. Whatever the number of pairs, the result ends
    // in a, which is what is returned.
    if (!pass("ui_blur.gauss_h", gauss, lvl.a, lvl.b, lw, lh, level_rect(plan.levels), bh, sizeof bh)) return {};
    if (!pass("ui_blur.gauss_v", gauss, lvl.b, lvl.a, lw, lh, level_rect(plan.levels), bv, sizeof bv)) return {};
  }
  levels = plan.levels;
  out_w = static_cast<int>(lw);
  out_h = static_cast<int>(lh);
  return lvl.a;
}

// ---- the UI pass ------------------------------------------------------------------

void SDLGpuRenderer::run_ui_pass(gpu::Texture target, RenderStage stage, uint32_t tw, uint32_t th) {
  // The stacks are cleared with the list, so a clip or filter left pushed in this frame does not
  // reach the next one.
  auto finish = [&] {
    ui_draw_list_.clear();
    ui_clips_.clear();
    ui_filters_.clear();
  };
  if (ui_draw_list_.empty()) return;
  // Without a target or a plain pipeline the frame's UI is dropped and not kept for later, as the
  // list would otherwise go on growing.
  if (!target || ui_target_disabled_ || tw == 0 || th == 0 || !ui_plain_pipeline(stage)) return finish();

  // The layer mapping: logical UI pixels to target pixels.
  const int layer = ui_canvas_layer_;
  const Rect2 vp = layer_viewport_rect(layer);
  const Vec2 logical = layer_logical_size(layer);
  const float s = layer_stretch_scale(layer);
  // One scale and offset per axis take logical units to target pixels. With a logical width of
  // 1280, a viewport 1920 wide and s = 1, scale_x is 1.5, so logical x = 100 falls on pixel 150
  // plus the viewport's origin.
  UILayerMapping mapping;
  mapping.origin_x = vp.x;
  mapping.origin_y = vp.y;
  mapping.scale_x = s * vp.w / std::max(logical.x, 1.0f);
  mapping.scale_y = s * vp.h / std::max(logical.y, 1.0f);
  const Transform2D layer_t = mapping.transform();
  // Limited to the target, because a viewport may reach beyond it. Scissors and bounds below are
  // intersected with this rectangle, so they too stay inside the texture.
  const PixelRect viewport_px = intersect_pixel_rects(
      PixelRect{static_cast<int32_t>(std::floor(vp.x)), static_cast<int32_t>(std::floor(vp.y)),
                static_cast<int32_t>(std::floor(vp.x)) + static_cast<int32_t>(std::ceil(vp.w)),
                static_cast<int32_t>(std::floor(vp.y)) + static_cast<int32_t>(std::ceil(vp.h))},
      PixelRect{0, 0, static_cast<int32_t>(tw), static_cast<int32_t>(th)});
  // Draws use this projection together with the viewport, which supplies the offset. The mapping
  // above holds the same transformation in one step, for the work done directly in pixels such as
  // clips, masks and bounds.
  const Mat4 projection = Mat4::ortho_2d(std::max(logical.x, 1.0f), std::max(logical.y, 1.0f));
  const Transform2D stretch{{s, 0}, {0, s}, {0, 0}};
  // A command's scissor: the clip rectangle rounded outwards to whole pixels and cut to the
  // viewport. Negative sizes count as 0, and the result can be empty, which hides the command.
  auto clip_px = [&](const UIDrawCommand& c) {
    if (!c.has_clip_rect) return viewport_px;
    const Rect2& r = c.clip_rect;
    PixelRect p{static_cast<int32_t>(std::floor(r.x * mapping.scale_x + mapping.origin_x)),
                static_cast<int32_t>(std::floor(r.y * mapping.scale_y + mapping.origin_y)),
                static_cast<int32_t>(std::ceil((r.x + std::max(r.w, 0.0f)) * mapping.scale_x + mapping.origin_x)),
                static_cast<int32_t>(std::ceil((r.y + std::max(r.h, 0.0f)) * mapping.scale_y + mapping.origin_y))};
    return intersect_pixel_rects(p, viewport_px);
  };
  auto quad_px = [&](const UIDrawCommand& c, bool& finite) {
    const Transform2D own = c.has_transform ? c.transform : Transform2D{};
    return pixel_bounds(layer_t * own, c.rect, finite);
  };

  // One entry for each layer being drawn, innermost last. begin points into the draw list, which
  // holds as long as the list is not changed during the pass. bounds stays empty for a mask.
  struct OpenLayer {
    gpu::Texture previous;
    size_t slot;
    const UIDrawCommand* begin;
    PixelRect bounds;
  };
  std::vector<OpenLayer> open;
  gpu::Texture current = target;
  gpu::GraphicsPipeline bound_pipeline{};
  gpu::Texture bound_texture{};
  // No real scissor equals this value, so the first draw of a pass sets its own.
  PixelRect bound_scissor{-1, -1, -1, -1};
  auto begin_on = [&](gpu::Texture tex, bool clear) {
    gpu::ColorTargetInfo ct;
    ct.texture = tex;
    ct.load_op = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
    ct.clear_color = {0, 0, 0, 0};
    current_pass_ = gpu::begin_render_pass(command_buffer_, &ct, 1, nullptr);
    // A new render pass starts without bindings, so the record of what is bound has to be
    // forgotten; keeping it would make later draws skip binds that they need.
    bound_pipeline = {};
    bound_texture = {};
    bound_scissor = PixelRect{-1, -1, -1, -1};
    if (current_pass_ == nullptr) return false;
    gpu::set_viewport(current_pass_, {vp.x, vp.y, vp.w, vp.h, 0, 1});
    const gpu::BufferBinding vb{quad_vb_, 0};
    gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
    gpu::bind_index_buffer(current_pass_, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
    return true;
  };
  // Binds `p` unless it is bound already; a new pipeline forgets the bound
  // texture.
  auto use_pipeline = [&](gpu::GraphicsPipeline p) {
    if (p == bound_pipeline) return;
    gpu::bind_graphics_pipeline(current_pass_, p);
    bound_pipeline = p;
    ++ui_pass_stats_.pipeline_binds;
    bound_texture = {};
  };
  // One instanced draw of a batched run (boxes or glyphs), its pipeline and
  // texture bound by the caller; the unit quad is bound again afterwards for
  // the commands that follow.
  auto draw_instance_run = [&](const UIGlyphRun& r, const PixelRect& scissor, const void* block, uint32_t size) {
    if (!(scissor == bound_scissor)) {
      gpu::set_scissor(current_pass_, to_gpu_rect(scissor));
      bound_scissor = scissor;
    }
    // The run is selected by a byte offset into the instance buffer, at 76 bytes a record, and the
    // draw itself starts at instance 0. For boxes r.count counts pairs of records, for glyphs
    // single ones.
    const gpu::BufferBinding vbs[2] = {{quad_vb_, 0}, {instance_buffer_, r.first_instance * 76u}};
    gpu::bind_vertex_buffers(current_pass_, 0, vbs, 2);
    gpu::push_vertex_uniform_data(command_buffer_, 0, projection.m.data(), 64);
    gpu::push_fragment_uniform_data(command_buffer_, 0, block, size);
    gpu::draw_indexed_primitives(current_pass_, 6, r.count, 0, 0, 0);
    const gpu::BufferBinding vb{quad_vb_, 0};
    gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
    ++ui_pass_stats_.draw_calls;
    ++ui_pass_stats_.instanced_runs;
  };
  auto end_current = [&] {
    if (current_pass_ != nullptr) gpu::end_render_pass(current_pass_);
    current_pass_ = nullptr;
  };
  auto warn_layer = [&] {
    if (!ui_layer_warned_) {
      ui_layer_warned_ = true;
      platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                    "UI mask / filter group unavailable (max 4 nesting levels / 128 MiB / GPU allocation); affected "
                    "group hidden");
    }
  };
  // A full-target quad drawn in its own pass (composites, effects).
  auto fullscreen = [&](gpu::Texture dst, gpu::GraphicsPipeline pipeline, const gpu::TextureSamplerBinding* samplers,
                        uint32_t n, const PixelRect& scissor, const void* block, uint32_t size) {
    // Nothing to cover is a success: the effect lies outside the viewport, and the group must not
    // be hidden as if a pass had failed.
    if (scissor.empty()) return true;
    const gpu::Rect r = to_gpu_rect(scissor);
    return draw_fullscreen_pass_bound(nullptr, pipeline, samplers, n, dst, tw, th, nullptr, gpu::LoadOp::Load, block,
                                      size, -1, &r);
  };
  // A full-target quad (a layer's composite, a group's partial clear) drawn
  // in the open pass; the commands that follow bind their own state again.
  auto draw_composite = [&](gpu::GraphicsPipeline pipeline, const gpu::TextureSamplerBinding* samplers, uint32_t n,
                            const PixelRect& scissor, const void* block, uint32_t size) {
    if (scissor.empty() || !pipeline) return;
    gpu::bind_graphics_pipeline(current_pass_, pipeline);
    ++ui_pass_stats_.pipeline_binds;
    // A composite covers the target and not the UI viewport, so the viewport is widened for this
    // draw and put back after it. The bindings are forgotten because this draw replaced them.
    gpu::set_viewport(current_pass_, {0, 0, static_cast<float>(tw), static_cast<float>(th), 0, 1});
    gpu::set_scissor(current_pass_, to_gpu_rect(scissor));
    gpu::bind_fragment_samplers(current_pass_, 0, samplers, n);
    gpu::push_fragment_uniform_data(command_buffer_, 0, block, size);
    gpu::draw_indexed_primitives(current_pass_, 6, 1, 0, 0, 0);
    ++ui_pass_stats_.draw_calls;
    gpu::set_viewport(current_pass_, {vp.x, vp.y, vp.w, vp.h, 0, 1});
    bound_pipeline = {};
    bound_texture = {};
    bound_scissor = PixelRect{-1, -1, -1, -1};
  };
  // The frame's first top-level group or mask is drawn, effects and all,
  // before the UI pass begins, so that the pass runs unbroken (each pass
  // break costs a software rasteriser a flush and a wait); its composite is
  // kept here and drawn where its commands stood.
  struct EarlyLayer {
    size_t begin = SIZE_MAX, end = SIZE_MAX;  // the group's begin and end commands
    bool drawing = false;                     // its commands are being drawn
    bool ready = false;                       // its composite is kept
    gpu::GraphicsPipeline pipeline{};
    gpu::TextureSamplerBinding samplers[2]{};
    uint32_t count = 0;
    PixelRect scissor;
    // The uniform bytes are copied because the block they come from is a local of the replay step
    // that made the composite and is gone when the pass draws it.
    std::vector<uint8_t> block;
  } early;
  // A layer composited over the target it was opened on, inside the UI
  // pass resumed there (a pass of its own costs a flush on a software
  // rasteriser).
  auto composite = [&](gpu::Texture dst, gpu::GraphicsPipeline pipeline, const gpu::TextureSamplerBinding* samplers,
                       uint32_t n, const PixelRect& scissor, const void* block, uint32_t size) {
    // An empty stack means that the early group itself is ending, since its entry has just been
    // popped. Layers nested in it still have a parent open and are composited into that parent
    // straight away.
    if (early.drawing && open.empty()) {
      early.ready = true;
      early.pipeline = pipeline;
      early.count = std::min<uint32_t>(n, 2);
      for (uint32_t i = 0; i < early.count; ++i) early.samplers[i] = samplers[i];
      early.scissor = scissor;
      early.block.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
      return true;
    }
    // The target is loaded and not cleared, as it holds what was drawn before the layer was
    // opened. The pass stays open for the commands that follow.
    if (!begin_on(dst, false)) return false;
    draw_composite(pipeline, samplers, n, scissor, block, size);
    return true;
  };
  // Sigma of an effect in target pixels, and an offset mapped the same way.
  auto group_transform = [&](const Renderer::UIFilterGroup& g) { return layer_t * g.transform; };

  // Content bounds of the group opened at `index`.
  auto group_bounds = [&](size_t index) {
    PixelRect bounds;
    // A stack of the margins that the nested groups add around their content. The first entry
    // belongs to the group being measured and is zero, because its own effects widen the bounds
    // later, when it ends.
    std::vector<std::pair<int32_t, int32_t>> margins{{0, 0}};
    int depth = 0;
    for (size_t k = index + 1; k < ui_draw_list_.size(); ++k) {
      const UIDrawCommand& c = ui_draw_list_[k];
      if (c.kind == kUIGroupBegin) {
        ++depth;
        std::pair<int32_t, int32_t> m = margins.back();
        if (c.filter_group) {
          const Transform2D t = group_transform(*c.filter_group);
          // The square root of the determinant is the transform's mean scale: a scale of 2 by 2
          // gives 2, and 4 by 1 gives 2 as well. It turns a sigma in the group's units into
          // pixels.
          const float root = std::sqrt(std::fabs(t.determinant()));
          float mx = 0, my = 0;
          for (const Renderer::UIFilterEffect& e : c.filter_group->effects) {
            // Three sigma is taken as the reach of a blur. Sigma 4 under a scale of 2 is 8 pixels
            // and reaches 24; with the pixel added below, the margin is 25.
            const float sg = 3.0f * std::min(root * std::max(e.sigma, 0.0f), kUIBlurMaxSigma);
            mx += sg;
            my += sg;
            if (e.kind == 1) {
              const Vec2 d = t.basis_xform({e.offset_x, e.offset_y});
              mx += std::fabs(d.x);
              my += std::fabs(d.y);
            }
          }
          m.first += static_cast<int32_t>(std::ceil(mx)) + 1;
          m.second += static_cast<int32_t>(std::ceil(my)) + 1;
        }
        // A mask pushes its parent's margin unchanged, so that the pops at the ends match the
        // pushes at the begins.
        margins.push_back(m);
        continue;
      }
      if (c.kind == kUIGroupEnd) {
        // An end at depth 0 is the measured group's own.
        if (depth == 0) break;
        --depth;
        margins.pop_back();
        continue;
      }
      bool finite = true;
      PixelRect q = quad_px(c, finite);
      if (!finite) continue;
      // The clip is applied before the margin: a nested blur spreads from the visible part, and
      // its halo may pass the clip of the content.
      q = intersect_pixel_rects(q, clip_px(c));
      if (q.empty()) continue;
      const auto [mx, my] = margins.back();
      q = intersect_pixel_rects(PixelRect{q.x0 - mx, q.y0 - my, q.x1 + mx, q.y1 + my}, viewport_px);
      bounds = unite_pixel_rects(bounds, q);
    }
    return bounds;
  };

  // What a group's effects and composite may read of its layer: the content
  // bounds widened, effect by effect, by each effect's margin, its blur's
  // margin and level alignment (with a texel for filtering) and its offset;
  // inside the target. Wider than needed, never narrower.
  auto group_read_rect = [&](const Renderer::UIFilterGroup& g, const PixelRect& content) {
    const Transform2D t = group_transform(g);
    const float root = std::sqrt(std::fabs(t.determinant()));
    // Summed in 64 bits, so that several large effects cannot overflow before the result is
    // clamped to the target.
    int64_t mx = 0, my = 0;
    for (const Renderer::UIFilterEffect& e : g.effects) {
      const float sigma = root * std::max(e.sigma, 0.0f);
      const UIBlurPlan plan = plan_ui_blur(sigma);
      // For sigma 10 this is 31 for the effect, 42 for the plan's margin, 2 << 3 = 16 for
      // alignment and filtering, and 2 more: 91 pixels.
      const int64_t m = static_cast<int64_t>(ui_effect_margin(sigma)) +
                        static_cast<int64_t>(std::ceil(std::max(plan.margin, 0.0f))) + (int64_t{2} << plan.levels) + 2;
      const Vec2 d = t.basis_xform({e.offset_x, e.offset_y});
      // An offset that is not finite gives an empty rectangle, which the caller answers by
      // clearing the whole layer.
      if (!std::isfinite(d.x) || !std::isfinite(d.y)) return PixelRect{};
      mx += m + static_cast<int64_t>(std::ceil(std::min(std::fabs(d.x), 1e6f))) + 1;
      my += m + static_cast<int64_t>(std::ceil(std::min(std::fabs(d.y), 1e6f))) + 1;
    }
    const int64_t tx = static_cast<int64_t>(tw), ty = static_cast<int64_t>(th);
    return PixelRect{static_cast<int32_t>(std::clamp<int64_t>(content.x0 - mx, 0, tx)),
                     static_cast<int32_t>(std::clamp<int64_t>(content.y0 - my, 0, ty)),
                     static_cast<int32_t>(std::clamp<int64_t>(content.x1 + mx, 0, tx)),
                     static_cast<int32_t>(std::clamp<int64_t>(content.y1 + my, 0, ty))};
  };

  auto skip_layer = [&](size_t& k) {
    // Moves k to the end command that matches the group at k, stepping over nested pairs. The
    // replay loop's own increment then goes past it, so a hidden layer's content and its end are
    // both skipped.
    int depth = 0;
    for (++k; k < ui_draw_list_.size(); ++k) {
      const uint8_t kind = ui_draw_list_[k].kind;
      if (kind == kUIGroupBegin) ++depth;
      if (kind == kUIGroupEnd && depth-- == 0) return;
    }
  };

  auto block_tail = [&](UIClipFilterPart& part, const UIDrawCommand& c) {
    fill_clip_section(part, c.clip_shapes.get(), mapping);
    fill_color_section(part, c.color_filters.get());
  };
  // Colours are converted to the encoding of the stage being drawn at the moment they enter a
  // uniform block; the commands themselves keep the colours they were recorded with.
  auto col = [&](float* out, const Color& c) { put_color(out, stage_color(c, stage, 0)); };
  // The glyph block of a text command: colours, clip and the SDF parameters.
  auto text_block = [&](const UIDrawCommand& c) {
    TextUniformBlock b;
    col(b.color, c.color);
    block_tail(b.clip, c);
    col(b.outline_color, Color{c.text_params[3], c.text_params[4], c.text_params[5], c.text_params[6]});
    b.pixel_range = c.text_params[0];
    b.outline = c.text_params[1];
    b.softness = c.text_params[2];
    return b;
  };

  // Positions in the glyph and box run lists. They move forwards only within a replay, as k grows,
  // so finding the run that starts at a command needs no search.
  size_t run_cursor = 0, box_cursor = 0;
  // Replays commands [from, to) into `current`.
  auto replay = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      const UIDrawCommand& c = ui_draw_list_[k];
      if (k == early.begin && !early.drawing) {
        // Drawn before the pass: its composite alone (none if it was hidden).
        if (early.ready && current_pass_ != nullptr) {
          draw_composite(early.pipeline, early.samplers, early.count, early.scissor, early.block.data(),
                         static_cast<uint32_t>(early.block.size()));
        }
        // Jumps to the group's end command, which the loop's increment then passes. The same
        // condition is false while the early group itself is being drawn, so its content is
        // replayed that once.
        k = early.end;
        continue;
      }
      if (c.kind == kUIGroupBegin) {
        const bool is_mask = static_cast<bool>(c.mask);
        bool ok = is_mask ? static_cast<bool>(ui_mask_pipeline(stage))
                          : ui_group_pipeline(0, stage) && ui_group_pipeline(1, stage) && ui_group_pipeline(2, stage) &&
                                ui_group_pipeline(3, stage);
        const uint64_t bytes = static_cast<uint64_t>(open.size() + 1) * tw * th * 4;
        // Layers cost four bytes a pixel in this count. At 3840 x 2160 one takes 33177600 bytes,
        // so four come to 132710400 and just fit; at 5120 x 2880 two fit and a third is hidden.
        ok = ok && open.size() < 4 && bytes <= 134217728ull;
        const size_t slot = open.size();
        if (ok) {
          // Layers are filled from slot 0 upwards and share one size, so the first slot tells
          // whether the pool still suits the target. After a resize all slots are released
          // together.
          if (ui_offscreen_[0].width != tw || ui_offscreen_[0].height != th) {
            for (UIOffscreen& o : ui_offscreen_) {
              device_->release_texture(o.texture);
              o = UIOffscreen{};
            }
          }
          UIOffscreen& o = ui_offscreen_[slot];
          if (!o.texture) {
            gpu::TextureCreateInfo info;
            info.format = stages_[stage].format;
            info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
            info.width = tw;
            info.height = th;
            info.label = "ui layer";
            o.texture = device_->create_texture(info);
            o.width = tw;
            o.height = th;
          }
          ok = static_cast<bool>(o.texture);
        }
        if (!ok) {
          warn_layer();
          ++ui_pass_stats_.layers_hidden;
          skip_layer(k);
          continue;
        }
        PixelRect bounds;
        if (is_mask) {
          // The composite inverts the mask's transform, which is impossible when it is flattened
          // to a line or a point. Such a mask covers no area, so its layer is hidden.
          if (std::fabs(c.mask->transform.determinant()) < 1e-8f) {
            ++ui_pass_stats_.layers_hidden;
            skip_layer(k);
            continue;
          }
        } else {
          bounds = group_bounds(k);
          // Content that is outside the viewport, clipped away or missing needs no layer at all.
          if (bounds.empty()) {
            ++ui_pass_stats_.layers_hidden;
            skip_layer(k);
            continue;
          }
        }
        // The pass on the outer target must be closed before one on the layer begins. That target
        // is stored with the layer, so the end command can return to it.
        end_current();
        open.push_back({current, slot, &c, bounds});
        current = ui_offscreen_[slot].texture;
        // A mask composite reads the whole layer; a group's effects and
        // composite read no farther than its bounds widened by their margins,
        // so a small group clears only that much of the layer.
        const PixelRect cleared = is_mask ? PixelRect{} : group_read_rect(*c.filter_group, bounds);
        // A quad clears the layer when the area is under half of the target. At 1920 x 1080
        // (2073600 pixels) a 900 x 900 area doubles to 1620000 and gets the quad, while 1000 x
        // 1100 doubles to 2200000 and gets a full clear.
        const bool quad_clear = !cleared.empty() && 2 * static_cast<uint64_t>(cleared.x1 - cleared.x0) *
                                                            static_cast<uint64_t>(cleared.y1 - cleared.y0) <
                                                        static_cast<uint64_t>(tw) * th;
        gpu::GraphicsPipeline clear_pipeline = quad_clear ? ui_group_pipeline(0, stage, 1) : gpu::GraphicsPipeline{};
        // Without the clear pipeline the pass falls back to clearing the whole texture on load, so
        // the layer does not show what an earlier group left in it.
        if (!begin_on(current, !clear_pipeline)) break;
        if (clear_pipeline) {
          // Mode 1 with a transparent colour writes zero, blending off.
          UIGroupBlock zero;
          reset_clip_filter_part(zero.clip);
          zero.mode = 1.0f;
          const gpu::TextureSamplerBinding sb{white_texture_, sampler(kNearestClamp)};
          draw_composite(clear_pipeline, &sb, 1, cleared, &zero, sizeof zero);
        }
        continue;
      }
      if (c.kind == kUIGroupEnd) {
        // An end without an open layer is ignored.
        if (open.empty()) continue;
        end_current();
        // Taken as a copy, because pop_back destroys the entry. The layer's pass was ended just
        // before, since its texture is now going to be sampled.
        const OpenLayer layer_rec = open.back();
        open.pop_back();
        const gpu::Texture content = ui_offscreen_[layer_rec.slot].texture;
        current = layer_rec.previous;
        const UIDrawCommand& b = *layer_rec.begin;
        if (b.mask) {
          const Renderer::UIMask& m = *b.mask;
          UIMaskBlock mb;
          // The shader starts from a target pixel and needs the point in the mask's own space,
          // hence the inverse of the forward mapping, stored as two rows with the mask's size in
          // the fourth places.
          const Transform2D inv = (layer_t * m.transform).affine_inverse();
          mb.row_x[0] = inv.x_axis.x;
          mb.row_x[1] = inv.y_axis.x;
          mb.row_x[2] = inv.origin.x;
          mb.row_x[3] = m.width;
          mb.row_y[0] = inv.x_axis.y;
          mb.row_y[1] = inv.y_axis.y;
          mb.row_y[2] = inv.origin.y;
          mb.row_y[3] = m.height;
          mb.image_rect[0] = m.image_rect.x;
          mb.image_rect[1] = m.image_rect.y;
          mb.image_rect[2] = m.image_rect.w;
          mb.image_rect[3] = m.image_rect.h;
          const bool image = m.image != nullptr && m.image->has_gpu_texture();
          // A gradient table whose first value is at least 2 wins over an image; with neither, the
          // mode is 0.
          mb.mode[0] = m.gradient[0] >= 2.0f ? 2.0f : image ? 1.0f : 0.0f;
          mb.mode[1] = m.repeat_x ? 1.0f : 0.0f;
          mb.mode[2] = m.repeat_y ? 1.0f : 0.0f;
          mb.mode[3] = m.luminance ? 1.0f : 0.0f;
          mb.target[0] = static_cast<float>(tw);
          mb.target[1] = static_cast<float>(th);
          std::memcpy(mb.gradient, m.gradient.data(), sizeof mb.gradient);
          // The layer has the target's size, so nearest sampling reads its pixels one to one,
          // while the mask image may be scaled and is filtered. The white texture fills the second
          // slot when there is no image.
          const gpu::TextureSamplerBinding sb[2] = {{content, sampler(kNearestClamp)},
                                                    {image ? m.image->texture : white_texture_, sampler(kLinearClamp)}};
          if (!composite(current, ui_mask_pipeline(stage), sb, 2, viewport_px, &mb, sizeof mb)) break;
          ++ui_pass_stats_.layers_composited;
        } else {
          const Renderer::UIFilterGroup& g = *b.filter_group;
          const Transform2D t = group_transform(g);
          const float root = std::sqrt(std::fabs(t.determinant()));
          PixelRect bounds = layer_rec.bounds;
          bool failed = false;
          // A blur replaces the layer's pixels with its blurred texture's; when
          // it is the last effect the composite reads that texture instead (the
          // copy would be a pass of its own), else it is copied back first.
          struct PendingBlur {
            gpu::Texture texture{};
            UIGroupBlock block;
            PixelRect dest;
          } pending;
          // Writes a pending blur back into the layer, so that the next effect works on the
          // blurred content. It must run before blur_ui_group, which would overwrite the texture
          // the pending result lives in. The handle is cleared so that the copy happens once.
          auto copy_pending = [&] {
            if (!pending.texture) return true;
            const gpu::TextureSamplerBinding sb{pending.texture, sampler(kLinearClamp)};
            pending.texture = {};
            return fullscreen(content, ui_group_pipeline(0, stage), &sb, 1, pending.dest, &pending.block,
                              sizeof pending.block);
          };
          for (const Renderer::UIFilterEffect& e : g.effects) {
            const float sigma = root * std::max(e.sigma, 0.0f);
            // A bloom needs strength and a plain blur a sigma above the planner's threshold of
            // 0.05. A drop shadow is drawn at sigma 0 too, as an unblurred copy moved by its
            // offset.
            const bool applies = e.kind == 2 ? e.strength > 0.0f : e.kind == 1 ? true : sigma > 0.05f;
            if (!applies) continue;
            const int32_t margin = ui_effect_margin(sigma);
            // Starts from the bounds as the earlier effects left them, so the effects are chained:
            // a shadow after a blur is cast by the blurred shape.
            const PixelRect region = intersect_pixel_rects(
                PixelRect{bounds.x0 - margin, bounds.y0 - margin, bounds.x1 + margin, bounds.y1 + margin}, viewport_px);
            if (region.empty()) continue;
            if (!copy_pending()) {
              failed = true;
              break;
            }
            int levels = 0, bw = 0, bh = 0;
            const gpu::Texture blurred = blur_ui_group(content, tw, th, region.x0, region.y0, region.x1 - region.x0,
                                                       region.y1 - region.y0, sigma, levels, bw, bh);
            if (!blurred) {
              failed = true;
              break;
            }
            const Vec2 d = t.basis_xform({e.offset_x, e.offset_y});
            const PixelRect dest = e.kind == 1 ? drop_shadow_destination(region, d.x, d.y, viewport_px) : region;
            UIGroupBlock gb;
            reset_clip_filter_part(gb.clip);
            // The size of one target pixel in the blurred texture's uv. A result 240 wide at level
            // 3 stands for 240 * 8 = 1920 pixels. The padded size is used and not the target's: a
            // height of 1080 is blurred in 1088 rows, so its texel is 1 / 1088.
            gb.texel[0] = 1.0f / (static_cast<float>(bw) * static_cast<float>(1 << levels));
            gb.texel[1] = 1.0f / (static_cast<float>(bh) * static_cast<float>(1 << levels));
            int mode = 0;
            if (e.kind == 1) {
              gb.offset[0] = d.x;
              gb.offset[1] = d.y;
              col(gb.color, e.color);
              gb.mode = 1.0f;
              mode = 1;
            } else if (e.kind == 2) {
              gb.color[0] = gb.color[1] = gb.color[2] = e.strength;
              gb.mode = 3.0f;
              mode = 3;
            }
            // A blur replaces the content, so its region becomes the new bounds. A shadow or bloom
            // is added to the content, and the bounds grow to hold both.
            bounds = e.kind == 0 ? region : unite_pixel_rects(bounds, dest);
            if (e.kind == 0) {
              pending.texture = blurred;
              pending.block = gb;
              pending.dest = dest;
              continue;
            }
            const gpu::TextureSamplerBinding sb{blurred, sampler(kLinearClamp)};
            if (!fullscreen(content, ui_group_pipeline(mode, stage), &sb, 1, dest, &gb, sizeof gb)) {
              failed = true;
              break;
            }
          }
          // After a failed effect the layer is not composited, because its pixels may be half
          // processed. The log message appears once, the counter goes up for each such group.
          if (failed) {
            if (!ui_layer_warned_) {
              ui_layer_warned_ = true;
              platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                            "UI filter group: blur target unavailable (GPU allocation / shader); affected group hidden");
            }
            ++ui_pass_stats_.layers_hidden;
          } else {
            UIGroupBlock gb;
            // The texel size has to belong to the texture bound below: the padded blur texture
            // while a blur is pending, otherwise the layer at the target's size.
            gb.texel[0] = pending.texture ? pending.block.texel[0] : 1.0f / static_cast<float>(tw);
            gb.texel[1] = pending.texture ? pending.block.texel[1] : 1.0f / static_cast<float>(th);
            gb.mode = 2.0f;
            // The begin command carries the group's clip shapes and filters, which are applied
            // here to the finished group. Its content was recorded without them.
            fill_clip_section(gb.clip, b.clip_shapes.get(), mapping);
            fill_color_section(gb.clip, b.color_filters.get());
            // A pending blur is at reduced resolution and is enlarged with linear filtering; the
            // untouched layer maps one to one.
            const gpu::TextureSamplerBinding sb = pending.texture
                                                      ? gpu::TextureSamplerBinding{pending.texture, sampler(kLinearClamp)}
                                                      : gpu::TextureSamplerBinding{content, sampler(kNearestClamp)};
            if (!composite(current, ui_group_pipeline(2, stage), &sb, 1, intersect_pixel_rects(clip_px(b), bounds),
                           &gb, sizeof gb)) {
              break;
            }
            ++ui_pass_stats_.layers_composited;
          }
        }
        // The early layer ends here, before the UI pass is begun.
        if (early.drawing && open.empty()) return;
        // The composites resumed the pass; a hidden group resumes it here.
        if (current_pass_ == nullptr && !begin_on(current, false)) break;
        continue;
      }
      if (current_pass_ == nullptr) break;

      // A drawing command: scissor, pipeline, texture, uniforms, one quad.
      while (run_cursor < ui_glyph_runs_.size() && ui_glyph_runs_[run_cursor].first < k) ++run_cursor;
      const UIGlyphRun* run =
          run_cursor < ui_glyph_runs_.size() && ui_glyph_runs_[run_cursor].first == k ? &ui_glyph_runs_[run_cursor] : nullptr;
      while (box_cursor < ui_box_runs_.size() && ui_box_runs_[box_cursor].first < k) ++box_cursor;
      const UIGlyphRun* box_run =
          box_cursor < ui_box_runs_.size() && ui_box_runs_[box_cursor].first == k ? &ui_box_runs_[box_cursor] : nullptr;
      const PixelRect scissor = clip_px(c);
      if (scissor.empty() || (c.color_filters && c.color_filters->size() > 16)) {  // over the chain limit: hidden
        // A run's commands share their clip and filters, so they are hidden together. Adding count
        // - 1 leaves k on the run's last command, and the loop's increment moves past it.
        if (run != nullptr) k += run->count - 1;
        if (box_run != nullptr) k += box_run->count - 1;
        continue;
      }
      // The instances hold colours converted for ui_pass_stage_, so another stage has to draw the
      // boxes singly from the commands.
      if (box_run != nullptr && stage == ui_pass_stage_ && instance_buffer_) {
        gpu::GraphicsPipeline batch = ui_box_batch_pipeline(stage, box_run->features);
        if (batch) {
          use_pipeline(batch);
          if (!(white_texture_ == bound_texture)) {
            const gpu::TextureSamplerBinding sb{white_texture_, sampler(kLinearClamp)};
            gpu::bind_fragment_samplers(current_pass_, 0, &sb, 1);
            bound_texture = white_texture_;
          }
          // Just the clip and filter sections are filled: colour, radii and geometry come from the
          // instances.
          UIBoxBlock b;
          block_tail(b.clip, c);
          draw_instance_run(*box_run, scissor, &b, sizeof b);
          k += box_run->count - 1;
          continue;
        }
      }
      if (run != nullptr) {
        gpu::GraphicsPipeline batch = ui_text_batch_pipeline(stage, run->features);
        // If the batch cannot be drawn, the code falls through and draws this glyph alone. The
        // rest of the run follows in the same way, as the cursor then passes the run by.
        if (batch && instance_buffer_) {
          gpu::bind_graphics_pipeline(current_pass_, batch);
          bound_pipeline = batch;
          ++ui_pass_stats_.pipeline_binds;
          const gpu::TextureSamplerBinding sb{c.texture ? c.texture : white_texture_, sampler(kLinearClamp)};
          gpu::bind_fragment_samplers(current_pass_, 0, &sb, 1);
          bound_texture = sb.texture;
          const TextUniformBlock b = text_block(c);
          draw_instance_run(*run, scissor, &b, sizeof b);
          k += run->count - 1;
          continue;
        }
      }
      gpu::GraphicsPipeline pipeline{};
      gpu::Texture texture = c.texture ? c.texture : white_texture_;
      uint32_t samplers = 1;
      switch (c.kind) {
        case kUIPlain: pipeline = ui_plain_pipeline(stage); break;
        // The smaller fill build handles colour and border; gradients and images need the general
        // one.
        case kUIBox: pipeline = ui_sdf_pipeline(stage, c.has_gradient || c.image_mode > 0.5f ? 0 : 1); break;
        case kUIOuterShadow: pipeline = ui_sdf_pipeline(stage, 2); break;
        case kUIInsetShadow: pipeline = ui_sdf_pipeline(stage); break;
        case kUITextGlyph: pipeline = ui_text_pipeline(stage); break;
        case kUIBackdrop: {
          // The blurred scene is a render graph resource that exists only in frames that prepared
          // it. Without it the pipeline stays empty, and the command is dropped just below.
          const gpu::Texture backdrop = backdrop_blur_ready_ ? graph_.resource_texture(backdrop_blur_handle_) : gpu::Texture{};
          if (backdrop) {
            pipeline = ui_backdrop_pipeline(stage);
            texture = backdrop;
          }
          break;
        }
        case kUIMaterial: pipeline = ui_material_pipeline(c.shader_name, stage, samplers); break;
        default: break;
      }
      if (!pipeline) continue;
      use_pipeline(pipeline);
      if (!(texture == bound_texture)) {
        gpu::TextureSamplerBinding sb[4];
        const uint32_t n = std::min<uint32_t>(std::max<uint32_t>(samplers, 1), 4);
        sb[0] = {texture, sampler(kLinearClamp)};
        // A material that declares more samplers gets the white texture in the extra slots, up to
        // four in total, so that they are bound to something valid.
        for (uint32_t i = 1; i < n; ++i) sb[i] = {white_texture_, sampler(kLinearClamp)};
        gpu::bind_fragment_samplers(current_pass_, 0, sb, n);
        // bound_texture describes a single binding. After several it is cleared, which makes the
        // next draw bind its texture again even if the first slot would match.
        bound_texture = n == 1 ? texture : gpu::Texture{};
      }
      if (!(scissor == bound_scissor)) {
        gpu::set_scissor(current_pass_, to_gpu_rect(scissor));
        bound_scissor = scissor;
      }
      const Transform2D own = c.has_transform ? c.transform : Transform2D{};
      const Transform2D quad{{c.rect.w, 0}, {0, c.rect.h}, {c.rect.x, c.rect.y}};
      const Mat4 mvp = projection * (stretch * own * quad).to_mat4();
      // The matrix fills the first 16 floats, the uv origin and extent the next four; the last
      // four stay zero.
      float vblock[24] = {};
      std::memcpy(vblock, mvp.m.data(), 64);
      vblock[16] = c.uv[0];
      vblock[17] = c.uv[1];
      vblock[18] = c.uv[2] - c.uv[0];
      vblock[19] = c.uv[3] - c.uv[1];
      gpu::push_vertex_uniform_data(command_buffer_, 0, vblock, sizeof vblock);
      switch (c.kind) {
        case kUIPlain: {
          UIPlainBlock b;
          col(b.color, c.color);
          block_tail(b.clip, c);
          gpu::push_fragment_uniform_data(command_buffer_, 0, &b, sizeof b);
          break;
        }
        case kUITextGlyph: {
          const TextUniformBlock b = text_block(c);
          gpu::push_fragment_uniform_data(command_buffer_, 0, &b, sizeof b);
          break;
        }
        case kUIBackdrop: {
          UIBackdropBlock b;
          b.opacity = c.opacity;
          std::memcpy(b.radius_x, c.radius_x.data(), 16);
          std::memcpy(b.radius_y, c.radius_y.data(), 16);
          b.size[0] = c.rect.w;
          b.size[1] = c.rect.h;
          block_tail(b.clip, c);
          // Target pixel -> backdrop uv (the scene behind the UI viewport).
          b.map_x[0] = 1.0f / std::max(vp.w, 1.0f);
          // Subtracts the viewport's origin: with vp.x = 100 and a width of 800, pixel 500 maps to
          // 500 / 800 - 100 / 800 = 0.5.
          b.map_x[2] = -vp.x / std::max(vp.w, 1.0f);
          b.map_y[1] = 1.0f / std::max(vp.h, 1.0f);
          b.map_y[2] = -vp.y / std::max(vp.h, 1.0f);
          const PostSettings& p = post_settings_;
          b.tonemap[0] = std::exp2(p.exposure);
          // The knee curve needs a knee below 1 and a white above 1. With other settings the clamp
          // operator is used in its place. The backdrop needs the scene's exposure and tone curve
          // here because it is drawn after the output transform.
          const bool knee_ok = p.tonemap_knee < 1.0f && p.tonemap_white > 1.0f;
          b.tonemap[1] = p.tonemap_operator == TonemapOperator::knee && !knee_ok ? static_cast<float>(TonemapOperator::clamp)
                                                                                  : static_cast<float>(p.tonemap_operator);
          b.tonemap[2] = p.tonemap_knee;
          b.tonemap[3] = p.tonemap_white;
          gpu::push_fragment_uniform_data(command_buffer_, 0, &b, sizeof b);
          break;
        }
        case kUIMaterial: {
          UIMaterialBlock b;
          col(b.color, c.color);
          std::memcpy(b.params, c.material_params.data(), 16);
          b.time = shader_time_;
          b.delta = shader_delta_;
          b.width = c.rect.w;
          b.height = c.rect.h;
          b.mouse_x = mouse_logical_.x;
          b.mouse_y = mouse_logical_.y;
          block_tail(b.clip, c);
          gpu::push_fragment_uniform_data(command_buffer_, 0, &b, sizeof b);
          break;
        }
        default: {  // the box kinds
          UIBoxBlock b;
          col(b.color, c.color);
          std::memcpy(b.radius_x, c.radius_x.data(), 16);
          std::memcpy(b.radius_y, c.radius_y.data(), 16);
          b.quad_size[0] = c.rect.w;
          b.quad_size[1] = c.rect.h;
          b.shape_size[0] = c.rect.w;
          b.shape_size[1] = c.rect.h;
          // Plain boxes use a fixed softness of 1; both shadow kinds replace it below with their
          // blur.
          b.softness = 1.0f;
          block_tail(b.clip, c);
          if (c.kind == kUIBox) {
            col(b.border_color, c.border_color);
            b.border_width = c.border_width;
            for (int i = 0; i < 3; ++i) {
              col(&b.gradient_colors[i * 4], Color{c.gradient_data[static_cast<size_t>(i * 4)],
                                                   c.gradient_data[static_cast<size_t>(i * 4 + 1)],
                                                   c.gradient_data[static_cast<size_t>(i * 4 + 2)],
                                                   c.gradient_data[static_cast<size_t>(i * 4 + 3)]});
            }
            b.has_gradient = c.has_gradient ? 1.0f : 0.0f;
            b.gradient_a = c.gradient_a;
            b.gradient_b = c.gradient_b;
            b.gradient_flag = c.gradient_flag ? 1.0f : 0.0f;
            // gradient_data holds three colours in its first 12 floats and the table in the other
            // 48. Within the table, the eight colours begin at float 8, so these 32 values are
            // converted for the stage and the rest is copied as it is.
            if (c.has_gradient) {
              std::memcpy(b.gradient_table, c.gradient_data.data() + 12, sizeof b.gradient_table);
              for (int i = 0; i < 8; ++i) {  // the table's eight colours
                float* t = &b.gradient_table[8 + i * 4];
                col(t, Color{t[0], t[1], t[2], t[3]});
              }
            }
            b.image[0] = c.image_mode;
            std::memcpy(&b.image[1], c.image_params.data(), 12);
            std::memcpy(&b.image[4], c.image_rect.data(), 16);
            std::memcpy(&b.image[8], c.image_slice.data(), 16);
            std::memcpy(&b.image[12], c.image_width.data(), 16);
            put_color(&b.image[16], c.image_tint);
          } else if (c.kind == kUIOuterShadow) {
            b.mode = 1.0f;
            b.softness = c.shadow_blur;
            // The quad was enlarged by the margin when the shadow was recorded, and the shader
            // needs the size of the shape inside it. The batched path does the same calculation,
            // so both give the same picture.
            b.shape_size[0] = std::max(c.rect.w - 2.0f * c.shadow_margin, 0.0f);
            b.shape_size[1] = std::max(c.rect.h - 2.0f * c.shadow_margin, 0.0f);
          } else {
            b.mode = 2.0f;
            b.softness = c.shadow_blur;
            // The inset shape's rectangle and radii travel in the image fields. The mode value in
            // image[0] stays 0, so they are not taken for an image.
            std::memcpy(&b.image[4], c.image_rect.data(), 16);
            std::memcpy(&b.image[8], c.image_slice.data(), 16);
            std::memcpy(&b.image[12], c.image_width.data(), 16);
          }
          gpu::push_fragment_uniform_data(command_buffer_, 0, &b, sizeof b);
          break;
        }
      }
      gpu::draw_indexed_primitives(current_pass_, 6, 1, 0, 0, 0);
      ++ui_pass_stats_.draw_calls;
    }
  };

  // The first top-level group with its end.
  for (size_t k = 0, depth = 0; k < ui_draw_list_.size(); ++k) {
    const uint8_t kind = ui_draw_list_[k].kind;
    // depth is raised by each begin through the first two operands, but the index is kept just for
    // a begin at depth 0 while none has been found.
    if (kind == kUIGroupBegin && depth++ == 0 && early.begin == SIZE_MAX) early.begin = k;
    if (kind == kUIGroupEnd && depth > 0 && --depth == 0 && early.begin != SIZE_MAX) {
      early.end = k;
      break;
    }
  }
  // A first group that is not closed cannot be drawn ahead. Its index is cleared again, and the
  // main replay meets it like any other command.
  if (early.end == SIZE_MAX) {
    early.begin = SIZE_MAX;
  } else {
    early.drawing = true;
    // No pass is open at this point: the group's begin command opens one on its layer, and its
    // composite is stored in early and not drawn to the target.
    replay(early.begin, early.end + 1);
    early.drawing = false;
    end_current();
    // The early replay may have stopped halfway after a failure, so the stack and the target are
    // reset. The cursors go back as well, because the main replay starts again from the first
    // command.
    open.clear();
    current = target;
    run_cursor = box_cursor = 0;
  }
  if (!begin_on(target, take_ui_layer_clear(target))) return finish();
  record_pass("ui", -1);
  ui_pass_stats_.drawn = true;
  replay(0, ui_draw_list_.size());
  end_current();
  finish();
}

bool SDLGpuRenderer::take_ui_layer_clear(gpu::Texture target) {
  // Answers true once a frame, for the first pass that draws into the UI layer.
  // run_ui_composite_pass reads the same flag: if it is still set, nothing was drawn and the layer
  // holds old content.
  if (!ui_layer_pending_clear_ || !(target == ui_layer_rt_)) return false;
  ui_layer_pending_clear_ = false;
  return true;
}

void SDLGpuRenderer::run_ui_composite_pass(gpu::Texture target, RenderStage stage, uint32_t tw, uint32_t th,
                                           float white) {
  // Nothing drew into the layer this frame: nothing to composite.
  if (ui_layer_pending_clear_ || !ui_layer_rt_ || !target) return;
  UIGroupBlock b;
  reset_clip_filter_part(b.clip);
  b.texel[0] = 1.0f / static_cast<float>(std::max<uint32_t>(ui_layer_w_, 1));
  b.texel[1] = 1.0f / static_cast<float>(std::max<uint32_t>(ui_layer_h_, 1));
  // The layer holds SDR colours in its own stage's encoding; the display's
  // SDR white may lie above 1.0 (HDR output) and its encoding differ: then
  // the colours go through linear to the display's white and encoding.
  const bool source_encoded = stage_encoded(RenderStage::Composite), target_encoded = stage_encoded(stage);
  // Mode 4 converts the colours on the way out. With white at 1 and equal encodings the mode stays
  // 0 and the layer is copied unchanged. A NaN white also gets here and is replaced by 1 below.
  if (!(white == 1.0f) || source_encoded != target_encoded) {
    b.mode = 4.0f;
    b.color[0] = std::isfinite(white) && white > 0.0f ? white : 1.0f;
    b.color[1] = source_encoded ? 1.0f : 0.0f;
    b.color[2] = target_encoded ? 1.0f : 0.0f;
  }
  // Blending 2 lays the layer over the scene as premultiplied colour, whichever arithmetic the
  // shader uses.
  gpu::GraphicsPipeline pipeline = ui_group_pipeline(2, stage, static_cast<int>(b.mode));
  if (!pipeline) return;
  const gpu::TextureSamplerBinding sb{ui_layer_rt_, sampler(kNearestClamp)};
  const Rect2 viewport{0, 0, static_cast<float>(ui_layer_w_), static_cast<float>(ui_layer_h_)};
  draw_fullscreen_pass_bound("ui_composite", pipeline, &sb, 1, target, ui_layer_w_, ui_layer_h_, &viewport,
                             gpu::LoadOp::Load, &b, sizeof b);
  (void)tw;
  (void)th;
}

void SDLGpuRenderer::declare_ui_pass(int32_t target, gpu::Texture target_tex, RenderStage stage, uint32_t w,
                                     uint32_t h) {
  if (ui_draw_list_.empty()) return;
  RGPass pass;
  pass.name = "ui";
  // Declaring the read ties this pass to the one that produces the blurred backdrop, which has to
  // come first.
  if (backdrop_blur_handle_ >= 0) pass.reads.push_back(backdrop_blur_handle_);
  if (target >= 0) pass.writes.push_back(target);
  // Without a graph resource to write to, the pass has no output that the graph can see, so it is
  // marked as having an effect of its own.
  pass.side_effect = target < 0;
  pass.internal = {"ui_group", "ui_blur"};
  // Runs later, when the graph is executed, so the arguments are captured by value. The draw list
  // is reached through this and is read as it stands at that time.
  pass.execute = [this, target_tex, stage, w, h] { run_ui_pass(target_tex, stage, w, h); };
  // Recorded for build_ui_box_batches, which converts colours for this stage and must therefore
  // run after the declaration.
  ui_pass_stage_ = stage;
  graph_.add_pass(std::move(pass));
}

// ---- styled world boxes ----------------------------------------------------------

void SDLGpuRenderer::draw_world_rect_command(const DrawCommand2D& cmd) {
  // draw_world_ui_box attaches a style when the box has a border or rounding; plain rectangles go
  // through the sprite path.
  if (!cmd.box_style) return draw_sprite_command(cmd);
  gpu::GraphicsPipeline pipeline = ui_sdf_pipeline(current_stage_, 1);  // colour and border only
  if (!pipeline) return;
  bind_pipeline(pipeline);
  const gpu::BufferBinding vb{quad_vb_, 0};
  gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
  gpu::bind_index_buffer(current_pass_, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
  const gpu::TextureSamplerBinding binding{white_texture_, sampler(kLinearClamp)};
  gpu::bind_fragment_samplers(current_pass_, 0, &binding, 1);
  float vblock[24] = {};
  std::memcpy(vblock, cmd.mvp.m.data(), 64);
  // The uv origin stays 0 and the extent is 1, so the quad spans the full 0 to 1 range that the
  // box shader works from.
  vblock[18] = vblock[19] = 1.0f;
  gpu::push_vertex_uniform_data(command_buffer_, 0, vblock, sizeof vblock);
  const UIBoxStyle& st = *cmd.box_style;
  const float w = cmd.dest_rect.w, h = cmd.dest_rect.h;
  // The recorded radii are the style's raw ones, so negative vertical values and oversized corners
  // are settled here against the box's size.
  const CornerRadii r = resolve_corner_radii(st.radii, w, h);
  UIBoxBlock b;
  put_color(b.color, stage_color(cmd.color, current_stage_, 0));
  const bool bordered = st.border_width > 0.0f && st.border_color.a > 0.0f;
  if (bordered) {
    put_color(b.border_color, stage_color(st.border_color, current_stage_, 0));
    b.border_width = st.border_width;
  }
  for (size_t i = 0; i < 4; ++i) {
    b.radius_x[i] = r[i];
    b.radius_y[i] = r[i + 4];
  }
  b.shape_size[0] = b.quad_size[0] = w;
  b.shape_size[1] = b.quad_size[1] = h;
  b.softness = 1.0f;
  // World boxes take no part in the UI's clip and filter stacks, so the section is reset instead
  // of filled.
  reset_clip_filter_part(b.clip);
  gpu::push_fragment_uniform_data(command_buffer_, 0, &b, sizeof b);
  gpu::draw_indexed_primitives(current_pass_, 6, 1, 0, 0, 0);
  ++stats_.draw_calls;  // a 2D list's draw, counted as every other one
}

}  // namespace game

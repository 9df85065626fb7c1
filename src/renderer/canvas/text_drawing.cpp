// Text on the GPU: the font library's atlas pages as R8 textures, world text
// recorded as one WorldText command per layer (one quad per glyph), one
// layer of UI text as text_glyph commands, the text pipeline, and the text
// questions (measuring, wrapping, face choice, metrics) with their fixed
// answers when no font is loaded.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/math/mat4.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "renderer/canvas/text_block.h"
#include "renderer/canvas/text_measure.h"
#include "text/font_library.h"
#include "text/utf8.h"

namespace game {
namespace {

// Per-glyph distance-field widths in source pixels for a drawing scale t.
struct SdfWidths {
  // Factor that turns a width in drawn pixels into source pixels; at t = 0.5 one drawn pixel
  // covers two source pixels, so k is 2.
  float k = 1.0f;  // source pixels per drawn pixel
  // Widest outline the field can carry, in source pixels; the UI text warning compares the
  // unclamped request with it.
  float budget = 0.0f;
  float outline = 0.0f;
  float softness = 0.0f;
};

// Example: pixel_range 8, t 0.5, outline_width 1 and softness 3 give half 4, k 2 and budget 3. The
// outline becomes min(2, 3) = 2 and the softness min(4, 6) = 4.
SdfWidths sdf_widths(float pixel_range, float t, float outline_width, float softness) {
  SdfWidths w;
  const float half = pixel_range / 2.0f;
  // The floor keeps the division finite when t is zero or negative.
  w.k = 1.0f / std::max(t, 0.000001f);
  // One source pixel of the half range is held back from the outline; a range of 2 or less leaves
  // no budget, so the outline is then 0.
  w.budget = std::max(0.0f, half - 1.0f);
  w.outline = std::min(w.k * outline_width, w.budget);
  w.softness = std::min(half, w.k * softness);
  return w;
}

// Decides only whether a quad is emitted. Callers still move the pen for a glyph that fails here,
// so a glyph with an empty box keeps its advance.
bool drawable(const GlyphLookup& lookup) {
  const GlyphRecord* g = lookup.glyph;
  return g != nullptr && g->page >= 0 && g->width > 0.0f && g->height > 0.0f && lookup.page_handle != 0;
}

// Scales alpha alone and leaves r, g and b as they are, which is what straight-alpha blending
// expects.
Color with_alpha_scaled(const Color& c, float opacity) { return Color{c.r, c.g, c.b, c.a * opacity}; }

}  // namespace

// ---- the library and its pages ------------------------------------------------

void SDLGpuRenderer::set_font_library(FontLibrary* library) {
  // The raw pointer is kept, so the library has to stay alive while it is set here. Null detaches
  // it and sends the text questions to their fallback answers.
  font_library_ = library;
  if (library == nullptr) return;
  // The page callbacks cast their user argument back to SDLGpuRenderer, so page_user has to be
  // this renderer.
  library->page_user = this;
  library->create_page_fn = &SDLGpuRenderer::create_font_page;
  library->upload_region_fn = &SDLGpuRenderer::upload_font_region;
}

// Guards every use of font_library_ in the text paths: a library with no faces counts as no fonts,
// just as a null one does.
bool SDLGpuRenderer::fonts_available() const { return font_library_ != nullptr && !font_library_->faces.empty(); }

uint64_t SDLGpuRenderer::create_font_page(void* user, int width, int height) {
  auto* self = static_cast<SDLGpuRenderer*>(user);
  // A handle of 0 means failure, and drawable() rejects glyphs whose page handle is 0.
  if (self == nullptr || self->device_ == nullptr || width <= 0 || height <= 0) return 0;
  gpu::TextureCreateInfo info;
  info.format = gpu::TextureFormat::R8_UNORM;
  info.usage = gpu::TextureUsage::Sampler;
  info.width = static_cast<uint32_t>(width);
  info.height = static_cast<uint32_t>(height);
  info.label = "font page";
  const gpu::Texture texture = self->device_->create_texture(info);
  if (!texture) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUTexture (font page)", self->device_->error().c_str());
    return 0;
  }
  const uint64_t handle = font_page_handle(texture);
  // A new page starts transparent.
  const std::vector<uint8_t> zeros(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  upload_font_region(self, handle, 0, 0, width, height, zeros.data());
  // Ownership stays with the renderer: this list is what release_font_pages walks, while the
  // library only gets the handle.
  self->font_pages_.push_back(texture);
  return handle;
}

// Expects tightly packed pixels, one byte each and width bytes per row. The transfer buffer is
// released on each path that created it.
void SDLGpuRenderer::upload_font_region(void* user, uint64_t handle, int x, int y, int width, int height,
                                        const uint8_t* pixels) {
  auto* self = static_cast<SDLGpuRenderer*>(user);
  if (self == nullptr || self->device_ == nullptr || handle == 0 || width <= 0 || height <= 0 || pixels == nullptr) {
    return;
  }
  gpu::Device& device = *self->device_;
  auto fail = [&](const char* call) { platform::log_error("[SDL] %s failed: %s", call, device.error().c_str()); };
  const uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  const gpu::TransferBuffer tb = device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, bytes});
  if (!tb) return fail("SDL_CreateGPUTransferBuffer (font page)");
  void* map = device.map_transfer_buffer(tb, false);
  if (map == nullptr) {
    fail("SDL_MapGPUTransferBuffer (font page)");
    device.release_transfer_buffer(tb);
    return;
  }
  std::memcpy(map, pixels, bytes);
  device.unmap_transfer_buffer(tb);
  // Its own command buffer, submitted at once: pages may grow outside frames
  // and a glyph baked mid-frame is ready before the frame's draws run.
  gpu::CommandBuffer* cb = device.acquire_command_buffer();
  // From here on a failure has to give back the transfer buffer, and once a command buffer is
  // held, cancel that too.
  if (cb == nullptr) {
    fail("SDL_AcquireGPUCommandBuffer (font page)");
    device.release_transfer_buffer(tb);
    return;
  }
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  if (copy == nullptr) {
    fail("SDL_BeginGPUCopyPass (font page)");
    device.cancel(cb);
    device.release_transfer_buffer(tb);
    return;
  }
  gpu::TextureRegion region;
  region.texture = font_page_texture(handle);
  region.x = static_cast<uint32_t>(x);
  region.y = static_cast<uint32_t>(y);
  region.w = static_cast<uint32_t>(width);
  region.h = static_cast<uint32_t>(height);
  gpu::upload_to_texture(copy, {tb, 0, 0, 0}, region, false);
  gpu::end_copy_pass(copy);
  if (!device.submit(cb)) fail("SDL_SubmitGPUCommandBuffer (font page)");
  // Comes after submit because the recorded copy reads from this buffer.
  device.release_transfer_buffer(tb);
}

// Handles returned earlier by create_font_page no longer name live textures after this call.
// Without a device the list is just emptied.
void SDLGpuRenderer::release_font_pages() {
  if (device_ != nullptr) {
    for (gpu::Texture t : font_pages_) device_->release_texture(t);
  }
  font_pages_.clear();
}

// ---- world text ------------------------------------------------------------------

void SDLGpuRenderer::draw_text(const Transform2D& transform, const char* text, float x, float y, float size,
                               const Color& color, const UITextStyle& style) {
  // Written as !(size > 0) so that NaN is turned away along with zero and negative sizes. The font
  // check matters for record_world_text, which dereferences font_library_ without testing it.
  if (!frame_active_ || current_draw_list_ == nullptr || text == nullptr || *text == '\0' || !(size > 0.0f) ||
      !fonts_available()) {
    return;
  }
  // Shadows first, the last layer lowest; each layer is its own command.
  const int layers = std::min<int>(static_cast<int>(style.shadow_count), 4);
  for (int i = layers - 1; i >= 0; --i) {
    const UITextShadow& s = style.shadows[static_cast<size_t>(i)];
    if (!(s.color.a > 0.0f)) continue;
    // A shadow is the same text moved by its offset, with no outline. Its softness is at least
    // 0.5, so a blur of 0 still gets a slightly soft edge.
    record_world_text(transform, text, x + s.x, y + s.y, size, s.color, style.face, 0.0f, Color{0, 0, 0, 0},
                      std::max(s.blur, 0.5f));
  }
  record_world_text(transform, text, x, y, size, color, style.face, style.outline_width, style.outline_color, 0.0f);
}

// Lays the string out once and stores finished quads in the command; draw_world_text_command later
// replays them without asking the font library again.
void SDLGpuRenderer::record_world_text(const Transform2D& transform, const char* text, float x, float y, float size,
                                       const Color& color, int face, float outline_width, const Color& outline_color,
                                       float softness) {
  Transform2D model = transform;
  DrawCommand2D cmd = make_command_head(kDrawWorldText, model);
  cmd.transform = transform;
  snap_command(cmd, model);
  // The opacity is baked in at recording time, so later changes to draw_state_2d do not reach this
  // command. Alpha 0.8 under an opacity of 0.5 is stored as 0.4.
  cmd.color = with_alpha_scaled(color, draw_state_2d.alpha);
  cmd.outline_color = with_alpha_scaled(outline_color, draw_state_2d.alpha);
  cmd.rect = Rect2{x, y, 0.0f, size};
  cmd.shader = "quad.frag";

  FontLibrary& fonts = *font_library_;
  // The caller's y is the top of the line, whereas glyph y offsets count from the baseline, hence
  // the added ascent.
  const float baseline = y + fonts.ascent(face, size);
  float pen = x;
  const size_t n = std::strlen(text);
  for (size_t pos = 0; pos < n;) {
    uint32_t cp = 0;
    // The loop has no step of its own: it ends only if decode_utf8 returns a nonzero byte count
    // for all input, malformed bytes included.
    pos += decode_utf8(text, n, pos, cp);
    const GlyphLookup lookup = fonts.glyph(face, cp);
    if (lookup.glyph == nullptr) {
      // A code point without a glyph leaves a blank gap, 6 units wide at size 20.
      pen += 0.3f * size;
      continue;
    }
    const GlyphRecord& g = *lookup.glyph;
    // Drawn units per source pixel: a glyph baked at 40 and drawn at 20 has t = 0.5, which scales
    // its offsets, box and advance.
    const float t = size / lookup.source_size_px;
    if (drawable(lookup)) {
      const SdfWidths w = sdf_widths(lookup.pixel_range, t, outline_width, softness);
      GlyphQuad q;
      q.x = t * g.x_offset + pen;
      q.y = t * g.y_offset + baseline;
      q.width = t * g.width;
      q.height = t * g.height;
      const float pw = static_cast<float>(lookup.page_width), ph = static_cast<float>(lookup.page_height);
      // The half-texel inset puts the sampled edges on texel centres, so linear filtering does not
      // pull in neighbouring glyphs. With x0 = 10, x1 = 30 and a page width of 100, u is 0.105 and
      // du 0.19, ending at 0.295.
      q.u = (g.x0 + 0.5f) / pw;
      q.v = (g.y0 + 0.5f) / ph;
      q.du = (g.x1 - g.x0 - 1.0f) / pw;
      q.dv = (g.y1 - g.y0 - 1.0f) / ph;
      q.page = font_page_texture(lookup.page_handle);
      q.pixel_range = lookup.pixel_range;
      q.outline = w.outline;
      q.softness = w.softness;
      cmd.glyphs.push_back(q);
    }
    // Outside the drawable() test, so that glyphs without a quad still take up their width.
    pen += t * g.advance;
  }
  // Text that yields no quads, such as spaces only, records no command.
  if (!cmd.glyphs.empty()) current_draw_list_->commands.push_back(std::move(cmd));
}

void SDLGpuRenderer::draw_world_text_command(const DrawCommand2D& cmd) {
  gpu::GraphicsPipeline pipeline = ui_text_pipeline(current_stage_);
  if (!pipeline) return;
  bind_pipeline(pipeline);
  const gpu::BufferBinding vb{quad_vb_, 0};
  gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
  gpu::bind_index_buffer(current_pass_, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
  const Mat4 projection = Mat4::ortho_2d(cmd.logical_size.x, cmd.logical_size.y);
  // Starts empty so the first glyph binds its page; after that a bind happens only when the page
  // changes, which keeps a run of glyphs from one page to a single bind.
  gpu::Texture bound{};
  for (const GlyphQuad& q : cmd.glyphs) {
    if (!q.page) continue;
    if (!(q.page == bound)) {
      const gpu::TextureSamplerBinding binding{q.page, sampler(kLinearClamp)};
      gpu::bind_fragment_samplers(current_pass_, 0, &binding, 1);
      bound = q.page;
    }
    const Transform2D glyph{{q.width, 0.0f}, {0.0f, q.height}, {q.x, q.y}};
    // Applied right to left: glyph box, the text's transform, the camera, then the projection.
    const Mat4 mvp = projection * (cmd.camera * (cmd.transform * glyph)).to_mat4();
    // Floats 0 to 15 hold the matrix (64 bytes), 16 to 19 the texture origin and extent, and the
    // last four stay zero.
    float vblock[24] = {};
    std::memcpy(vblock, mvp.m.data(), 64);
    vblock[16] = q.u;
    vblock[17] = q.v;
    vblock[18] = q.du;
    vblock[19] = q.dv;
    // Both uniform blocks must be pushed before the draw that uses them, and again for each glyph,
    // since position, texture area and widths can differ.
    gpu::push_vertex_uniform_data(command_buffer_, 0, vblock, sizeof vblock);
    const TextUniformBlock block = world_text_block(cmd.color, cmd.outline_color, q.pixel_range, q.outline, q.softness);
    gpu::push_fragment_uniform_data(command_buffer_, 0, &block, sizeof block);
    gpu::draw_indexed_primitives(current_pass_, 6, 1, 0, 0, 0);
    ++stats_.draw_calls;
  }
}

gpu::GraphicsPipeline SDLGpuRenderer::ui_text_pipeline(RenderStage stage) {
  const std::string variant = srgb_variant_stem("ui_text_sdf.frag", stage);
  // The format slot is part of the key because a pipeline is tied to its target format; stages
  // sharing a variant and a slot share the pipeline.
  const std::string key = "ui_text|" + variant + "|" + std::to_string(stages_[stage].format_slot);
  auto it = pipelines_.find(key);
  if (it != pipelines_.end()) return it->second;
  gpu::Shader fs = material_shader(variant, 1, 0);
  // An empty pipeline makes draw_world_text_command skip the whole command.
  if (!fs) return {};
  // Straight-alpha blending, as the box pipeline of the UI.
  return cached_pipeline(key, PipelineKind::Sprite, vertex_shaders_["quad.vert"], fs, stage, 0, "ui_text");
}

// Returns a pointer into draw_lists_, valid only while that entry exists, or null if the layer has
// no list.
const LayerDrawList* SDLGpuRenderer::recorded_draw_list(int layer) const {
  auto it = draw_lists_.find(layer);
  return it != draw_lists_.end() ? &it->second : nullptr;
}

// ---- UI text ----------------------------------------------------------------------

void SDLGpuRenderer::emit_ui_text_layer(const char* text, float x, float y, float size, const Color& color,
                                        const UITransform& transform, int face, float outline_width,
                                        const Color& outline_color, float softness, float letter_spacing) {
  if (!frame_active_ || text == nullptr || !fonts_available()) return;
  FontLibrary& fonts = *font_library_;
  const float baseline = y + fonts.ascent(face, size);
  float pen = x;
  const size_t n = std::strlen(text);
  for (size_t pos = 0; pos < n;) {
    uint32_t cp = 0;
    pos += decode_utf8(text, n, pos, cp);
    const GlyphLookup lookup = fonts.glyph(face, cp);
    if (lookup.glyph == nullptr) {
      // Letter spacing follows each code point, missing and last ones included: at size 20 with
      // spacing 2 the pen moves 8.
      pen += 0.3f * size + letter_spacing;
      continue;
    }
    const GlyphRecord& g = *lookup.glyph;
    const float t = size / lookup.source_size_px;
    if (drawable(lookup)) {
      const SdfWidths w = sdf_widths(lookup.pixel_range, t, outline_width, softness);
      // Tests the unclamped width; the small tolerance stops rounding from triggering the warning
      // right at the limit. With a range of 8 and t = 0.5 the budget is 3, so a 2px outline needs
      // 4 and warns, reporting a maximum of 3 / 2 = 1.5px. The flag silences later glyphs.
      if (w.k * outline_width > w.budget + 0.001f && !outline_budget_warned_) {
        outline_budget_warned_ = true;
        platform::log_warning(
            "[font] text outline %.1fpx exceeds the SDF range budget (max %.1fpx at size %.0f) \xE2\x80\x94 clamped. "
            "Raise the face's sdf.pixel_range in fonts.json.",
            static_cast<double>(outline_width), static_cast<double>(w.budget / w.k), static_cast<double>(size));
      }
      UIDrawCommand c;
      c.kind = kUITextGlyph;
      c.rect = Rect2{t * g.x_offset + pen, t * g.y_offset + baseline, t * g.width, t * g.height};
      const float pw = static_cast<float>(lookup.page_width), ph = static_cast<float>(lookup.page_height);
      // Holds two corners, unlike the origin and extent in GlyphQuad: x0 = 10 and x1 = 30 on a
      // page 100 wide give 0.105 and 0.295.
      c.uv = {(g.x0 + 0.5f) / pw, (g.y0 + 0.5f) / ph, (g.x1 - 0.5f) / pw, (g.y1 - 0.5f) / ph};
      c.color = color;
      c.texture = font_page_texture(lookup.page_handle);
      // The order is fixed: range, outline width, softness, then the outline colour, as c.color
      // carries only the fill.
      c.text_params = {lookup.pixel_range, w.outline,       w.softness,     outline_color.r,
                       outline_color.g,    outline_color.b, outline_color.a};
      append_ui_command(std::move(c), &transform);
    }
    pen += t * g.advance + letter_spacing;
  }
}

// ---- text questions ------------------------------------------------------------------

float SDLGpuRenderer::measure_text(const char* text, float size, int face, float letter_spacing) {
  if (text == nullptr) return 0.0f;
  // The estimate takes neither face nor letter spacing into account.
  if (!fonts_available()) return estimate_text_width(text, size);
  TextMeasureContext context{font_library_, face, size, letter_spacing};
  return measure_utf8(text, &context, &text_advance_callback);
}

WrappedText SDLGpuRenderer::wrap_text(const std::string& text, float size, float max_width, int face,
                                      float letter_spacing, bool break_anywhere) {
  // A null library in the context stands for no fonts, so text_advance_callback has to accept it.
  TextMeasureContext context{fonts_available() ? font_library_ : nullptr, face, size, letter_spacing};
  const FontMetrics m = font_metrics(size, face);
  // Descent is subtracted, so it is expected to be negative below the baseline: ascent 16, descent
  // -4 and gap 2 make a line height of 22.
  const float lh = m.ascent - m.descent + m.line_gap;
  WrappedText out;
  // A negative or NaN line height is passed on as 0.
  break_text_lines(out, text.c_str(), max_width, lh > 0.0f ? lh : 0.0f, &context, &text_advance_callback,
                   break_anywhere);
  return out;
}

int SDLGpuRenderer::find_font(const char* family, int weight, bool italic) {
  if (!fonts_available()) return 0;
  const int face = font_library_->find_family(family != nullptr ? family : "", weight, italic);
  // Falls back to face 0 when nothing matches, so a result of 0 does not prove that the family was
  // found.
  return face < 0 ? 0 : face;
}

FontMetrics SDLGpuRenderer::font_metrics(float size, int face) {
  if (!fonts_available()) return estimated_font_metrics(size);
  const FontMetrics m = font_library_->face_metrics(face);
  // Face metrics are stored at the source size and scaled like glyphs: an ascent of 36 at source
  // size 40 becomes 18 at size 20.
  const float s = size / font_library_->source_size(face);
  return FontMetrics{m.ascent * s,
                     m.descent * s,
                     m.line_gap * s,
                     m.underline_position * s,
                     m.underline_thickness * s,
                     m.strikeout_position * s,
                     m.strikeout_thickness * s,
                     m.x_height * s};
}

}  // namespace game

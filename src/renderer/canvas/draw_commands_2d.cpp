// Recording of the 2D draws into the per-canvas-layer draw lists, and the
// registry of tile chunk meshes. Nothing here records GPU work except the
// one-time upload of a tile chunk.
#include "renderer/canvas/draw_commands_2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

// The table is indexed by the numeric DrawCommandKind, so its order has to follow the enum. A new
// kind needs both an entry here and a larger bound, or it is traced as "Sprite".
const char* draw_command_kind_name(uint8_t kind) {
  static const char* const names[] = {"Sprite",      "Mesh",        "TexturedMesh", "WorldRect",
                                      "WorldText",   "DebugSprite", "Background",   "TileChunk"};
  return kind < 8 ? names[kind] : "Sprite";
}

const char* sampler_name(uint8_t sampler) {
  // The order matches the index pick_sampler builds: 1 is added for repeat and 2 for nearest, so 3
  // is nearest_repeat.
  static const char* const names[] = {"linear_clamp", "linear_repeat", "nearest_clamp", "nearest_repeat"};
  return sampler < 4 ? names[sampler] : "unknown";
}

Color color_to_linear(const Color& c) {
  // Values up to 0.04045, negative ones included, take the straight segment, so pow is not given a
  // negative base. An input of 0.5 becomes about 0.214.
  auto f = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return Color{f(c.r), f(c.g), f(c.b), c.a};
}

// An empty index list passes, while a vertex count of zero or less rejects the first index.
bool indices_in_range(const uint16_t* indices, int index_count, int vertex_count) {
  for (int i = 0; i < index_count; ++i) {
    if (indices[i] >= vertex_count) return false;
  }
  return true;
}

// Reads the command's own camera and logical_size, so these must be set first. Code that later
// changes either one, or the model, has to call this again or the stored matrix is stale. The
// parameter hides the member of the same name.
void DrawCommand2D::update_mvp(const Transform2D& model) {
  const Transform2D cm = camera * model;
  mvp = Mat4::ortho_2d(logical_size.x, logical_size.y) * cm.to_mat4();
}

// Sprites leave mvp at its default and set mvp_from_model, so their matrix is worked out here from
// the stored model. Commands without the flag return the matrix stored at recording.
Mat4 DrawCommand2D::draw_mvp() const {
  if (!mvp_from_model) return mvp;
  const Transform2D cm = camera * model;
  return Mat4::ortho_2d(logical_size.x, logical_size.y) * cm.to_mat4();
}

// ---- recording helpers -----------------------------------------------------

RenderStage SDLGpuRenderer::recording_stage() const {
  // The above-UI flag wins over the current list, in the same way as the choice of the list a
  // command goes into, because the stage decides how colours are encoded.
  if (draw_above_ui_) return static_cast<RenderStage>(above_ui_draw_list_.stage);
  return current_draw_list_ != nullptr ? static_cast<RenderStage>(current_draw_list_->stage) : RenderStage::Scene;
}

void SDLGpuRenderer::fill_command_head(DrawCommand2D& head, uint8_t kind) const {
  head.kind = kind;
  head.layer = current_layer_;
  head.camera = current_transform_;
  head.logical_size = current_logical_size_;
  // The list's own viewport counts only while viewport_valid is set, and LayerDrawList::clear
  // resets that flag. Otherwise the renderer-wide rectangle is used.
  head.viewport = current_draw_list_ != nullptr && current_draw_list_->viewport_valid ? current_draw_list_->viewport
                                                                                       : viewport_rect_;
}

// The matrix is built from the model as it is now. Callers that then snap the command or move it
// above the UI must have it rebuilt.
DrawCommand2D SDLGpuRenderer::make_command_head(uint8_t kind, const Transform2D& model) {
  DrawCommand2D head;
  fill_command_head(head, kind);
  head.update_mvp(model);
  return head;
}

void SDLGpuRenderer::to_above_ui_head(DrawCommand2D& head, const Transform2D& model, bool mvp) {
  // Above the UI a layer does not follow the camera: its stretch only.
  head.above_ui = true;
  auto it = layer_views_.find(current_layer_);
  // A layer without an entry in layer_views_ falls back to the renderer-wide stretch, logical size
  // and viewport.
  if (it != layer_views_.end()) {
    head.camera = it->second.stretch_transform;
    head.logical_size = it->second.logical_size;
    head.viewport = it->second.viewport;
  } else {
    head.camera = stretch_transform_;
    head.logical_size = logical_size();
    head.viewport = viewport_rect_;
  }
  // Sprite recording passes false here, since its matrix is made at draw time from the final
  // model.
  if (mvp) head.update_mvp(model);
}

// Moves a command so that its model origin lands on a whole pixel. The origin goes through the
// camera and into viewport pixels, is rounded there, and the difference is carried back through
// both steps. The head must already hold its final camera, logical size and viewport, so the move
// above the UI comes first.
void SDLGpuRenderer::snap_command(DrawCommand2D& head, Transform2D& model, bool mvp) {
  if (!snap_2d_) return;
  const Vec2 offset{draw_state_2d.snap_offset_x, draw_state_2d.snap_offset_y};
  Transform2D m = model;
  m.origin = model.origin + offset;
  const Vec2 f = (head.camera * m).origin;
  // Pixels per logical unit. A logical size that is not positive gives 0, which skips rounding on
  // that axis and avoids a division by zero.
  const float kx = head.logical_size.x > 0.0f ? head.viewport.w / head.logical_size.x : 0.0f;
  const float ky = head.logical_size.y > 0.0f ? head.viewport.h / head.logical_size.y : 0.0f;
  float dx = 0.0f, dy = 0.0f;
  if (kx > 0.0f) {
    const float X = f.x * kx + head.viewport.x;
    // Rounds to the nearest pixel and turns the shift back into logical units. With kx = 2,
    // viewport.x = 0 and f.x = 10.3, X is 20.6, the target pixel is 21 and dx is 0.2.
    dx = (std::floor(X + 0.5f) - X) / kx;
  }
  if (ky > 0.0f) {
    const float Y = f.y * ky + head.viewport.y;
    dy = (std::floor(Y + 0.5f) - Y) / ky;
  }
  const float a = head.camera.x_axis.x, b = head.camera.x_axis.y, c = head.camera.y_axis.x, d = head.camera.y_axis.y;
  // The shift is in camera output units, so it is multiplied by the inverse of the camera's 2x2
  // part. With a zoom of 2 the determinant is 4, and a dx of 0.2 becomes a cx of 0.1. A camera
  // that is nearly singular gets no rounding shift, only the snap offset.
  const float det = a * d - b * c;
  float cx = 0.0f, cy = 0.0f;
  if (std::fabs(det) > 1e-12f) {
    cx = (d * dx - c * dy) / det;
    cy = (a * dy - b * dx) / det;
  }
  model.origin = model.origin + Vec2{cx + offset.x, cy + offset.y};
  // The transform moves by the same amount as the model: batched sprites are rebuilt from the
  // transform and single ones use the model, so a difference would shift a sprite depending on how
  // it is drawn.
  head.transform.origin = head.transform.origin + Vec2{cx + offset.x, cy + offset.y};
  if (mvp) head.update_mvp(model);
}

Color SDLGpuRenderer::stage_color(const Color& color, RenderStage stage, uint32_t blend) const {
  // Most draws of a frame share their colour: the last conversion is kept
  // (three pow calls a draw otherwise).
  if (!stage_encoded(stage) && !(color == last_linear_in_)) {
    last_linear_in_ = color;
    last_linear_out_ = color_to_linear(color);
  }
  Color c = stage_encoded(stage) ? color : last_linear_out_;
  const gpu::TextureFormat f = stages_[stage].format;
  // On these two float formats colour channels may exceed 1 but not fall below 0, and alpha is
  // held to 0..1. Blend 3 also caps the colour: a red of 4 stays 4 under blend 0 and becomes 1
  // under blend 3.
  if (f == gpu::TextureFormat::R16G16B16A16_FLOAT || f == gpu::TextureFormat::R11G11B10_UFLOAT) {
    c.r = std::max(c.r, 0.0f);
    c.g = std::max(c.g, 0.0f);
    c.b = std::max(c.b, 0.0f);
    c.a = std::clamp(c.a, 0.0f, 1.0f);
    if (blend == 3) {
      c.r = std::min(c.r, 1.0f);
      c.g = std::min(c.g, 1.0f);
      c.b = std::min(c.b, 1.0f);
    }
  }
  return c;
}

uint8_t SDLGpuRenderer::pick_sampler(bool repeat) const {
  // A filter of 0 in the draw state means the renderer's default applies. The result is 0 to 3,
  // the order sampler_name uses.
  const uint32_t filter = draw_state_2d.texture_filter != 0 ? draw_state_2d.texture_filter : texture_filter_;
  return static_cast<uint8_t>((repeat ? 1 : 0) + (filter == 2 ? 2 : 0));
}

// Tests the box around the four transformed corners, so a rotated sprite may be kept although it
// lies just outside. Sprites on other layers or above the UI are not tested, and one that only
// touches the edge is kept. The model must already be snapped, because cull_rect_ is used here
// without the snap offset that view_rect_2d takes off.
bool SDLGpuRenderer::sprite_culled(const Transform2D& model) const {
  if (!cull_valid_ || current_layer_ != 0 || draw_above_ui_) return false;
  const Vec2 p[4] = {model.xform({0, 0}), model.xform({1, 0}), model.xform({0, 1}), model.xform({1, 1})};
  float minx = p[0].x, maxx = p[0].x, miny = p[0].y, maxy = p[0].y;
  for (const Vec2& q : p) {
    minx = std::min(minx, q.x);
    maxx = std::max(maxx, q.x);
    miny = std::min(miny, q.y);
    maxy = std::max(maxy, q.y);
  }
  const Rect2& r = cull_rect_;
  return r.x > maxx || minx > r.x + r.w || r.y > maxy || miny > r.y + r.h;
}

bool SDLGpuRenderer::check_mesh_indices(const char* what, const uint16_t* indices, int index_count,
                                        int vertex_count) {
  if (indices_in_range(indices, index_count, vertex_count)) return true;
  // The insert succeeds only the first time for a given name, so a bad mesh drawn each frame logs
  // one warning while its draws keep being dropped.
  if (reported_keys_.insert(std::string("bad_indices:") + what).second) {
    platform::log_warning("[render] %s: an index is beyond the %d vertices; the draw is dropped", what, vertex_count);
  }
  return false;
}

// ---- recording slots -------------------------------------------------------

bool SDLGpuRenderer::begin_sprite_recording(SpriteRecording& rec, const Texture* texture, gpu::Texture handle,
                                            const Material* material, bool transposed, uint32_t blend) {
  // Collects once what a run of sprites shares: target list, view, material, blend, stage and
  // opacity. When this returns false, rec is not filled and must not be passed to
  // record_sprite_with.
  if (!frame_active_ || current_draw_list_ == nullptr) return false;
  rec.commands = &(draw_above_ui_ ? above_ui_draw_list_ : *current_draw_list_).commands;
  rec.layer = current_layer_;
  if (draw_above_ui_) {
    // A throwaway head, used only to get the camera, logical size and viewport that apply above
    // the UI. No matrix is needed, hence the false.
    DrawCommand2D head;
    fill_command_head(head, kDrawSprite);
    to_above_ui_head(head, Transform2D{}, false);
    rec.above_ui = true;
    rec.camera = head.camera;
    rec.logical_size = head.logical_size;
    rec.viewport = head.viewport;
  } else {
    rec.above_ui = false;
    rec.camera = current_transform_;
    rec.logical_size = current_logical_size_;
    rec.viewport = current_draw_list_->viewport_valid ? current_draw_list_->viewport : viewport_rect_;
  }
  rec.material = material;
  // A collider material gets a kind of its own. The batcher groups only kDrawSprite, so these
  // sprites are drawn one by one and counted apart.
  rec.kind = material != nullptr && material->shader == "quad_debug_collider.frag" ? kDrawDebugSprite : kDrawSprite;
  rec.texture = texture;
  rec.handle = handle;
  rec.transposed = transposed;
  rec.blend = blend;
  rec.stage = recording_stage();
  rec.opacity = draw_state_2d.alpha;
  return true;
}

void SDLGpuRenderer::record_sprite_with(const SpriteRecording& rec, const Transform2D& transform, const Rect2& uv,
                                        const Rect2& dest, const Color& color) {
  // Maps the unit quad onto the destination rectangle. For a dest of x 8, y 4, w 32, h 16 the
  // corner (1, 1) lands on (40, 20) before the transform is applied.
  Transform2D rect;
  rect.x_axis = {dest.w, 0.0f};
  rect.y_axis = {0.0f, dest.h};
  rect.origin = {dest.x, dest.y};
  Transform2D model = transform * rect;
  // Built in place (a particle effect records thousands a frame): no
  // temporary command to move, and no mvp unless the sprite is drawn alone.
  DrawCommand2D& cmd = rec.commands->emplace_back();
  cmd.kind = rec.kind;
  cmd.layer = rec.layer;
  cmd.above_ui = rec.above_ui;
  cmd.camera = rec.camera;
  cmd.logical_size = rec.logical_size;
  cmd.viewport = rec.viewport;
  cmd.transform = transform;
  // Snapping comes before the cull test so that the test sees the position that will be drawn.
  snap_command(cmd, model, false);
  if (sprite_culled(model)) {
    // The command was appended before its visibility was known, so it is taken off again. The
    // reference cmd is invalid from here on, hence the immediate return.
    rec.commands->pop_back();
    ++stats_.culled_commands;
    return;
  }
  cmd.mvp_from_model = true;
  cmd.model = model;
  static constexpr char kQuad[] = "quad.frag";
  const Material* material = rec.material;
  // The default stem is written out rather than left empty, so sprites without a material and
  // sprites whose material names quad.frag compare equal in the batcher.
  if (material != nullptr && !material->shader.empty()) {
    cmd.shader = material->shader;
  } else {
    cmd.shader.assign(kQuad, sizeof kQuad - 1);
  }
  cmd.uv_rect = uv;
  cmd.dest_rect = dest;
  cmd.transposed = rec.transposed;
  cmd.texture = rec.texture;
  cmd.gpu_texture = rec.handle;
  // A uv span above 1 covers the texture more than once and needs a repeating sampler. The
  // absolute value keeps flipped regions, which have a negative span, working the same way.
  cmd.sampler = pick_sampler(std::fabs(uv.w) > 1.0f || std::fabs(uv.h) > 1.0f);
  const uint32_t blend = rec.blend;
  const float opacity = rec.opacity;
  cmd.color = stage_color(color, rec.stage, blend);
  cmd.color.a *= opacity;
  // Blends 2 and 3 need the opacity in the colour channels too. White at opacity 0.5 becomes (0.5,
  // 0.5, 0.5, 0.5) there and (1, 1, 1, 0.5) for other blends.
  if (blend == 2 || blend == 3) {
    cmd.color.r *= opacity;
    cmd.color.g *= opacity;
    cmd.color.b *= opacity;
  }
  cmd.blend = blend;
  if (material != nullptr) {
    cmd.params = material->params;
    // Only the pointers are copied, as with cmd.texture. The textures must stay alive until the
    // draw list has been executed.
    cmd.material_textures = material->textures;
  }
}

void SDLGpuRenderer::record_sprite(const Transform2D& transform, const Texture* texture, gpu::Texture handle,
                                   const Rect2& uv, const Rect2& dest, const Color& color, const Material* material,
                                   bool transposed, uint32_t blend) {
  SpriteRecording rec;
  if (!begin_sprite_recording(rec, texture, handle, material, transposed, blend)) return;
  record_sprite_with(rec, transform, uv, dest, color);
}

void SDLGpuRenderer::draw_sprites(const Texture& texture, const SpriteDraw2D* sprites, size_t count,
                                  const Rect2& dest_rect, const Material* material, bool transposed, uint32_t blend) {
  if (!texture.has_gpu_texture() || sprites == nullptr || count == 0) return;
  SpriteRecording rec;
  if (!begin_sprite_recording(rec, &texture, texture.texture, material, transposed, blend)) return;
  // One reservation for the whole run avoids repeated moves of large commands. The count is an
  // upper limit, as culled sprites are removed again.
  rec.commands->reserve(rec.commands->size() + count);
  for (size_t i = 0; i < count; ++i) {
    record_sprite_with(rec, sprites[i].transform, sprites[i].uv_rect, dest_rect, sprites[i].color);
  }
}

void SDLGpuRenderer::draw_sprite(const Transform2D& transform, const Texture& texture, const Rect2& uv_rect,
                                 const Rect2& dest_rect, const Color& color, const Material* material,
                                 bool transposed, uint32_t blend) {
  if (!texture.has_gpu_texture()) return;
  record_sprite(transform, &texture, texture.texture, uv_rect, dest_rect, color, material, transposed, blend);
}

void SDLGpuRenderer::draw_quad(const Transform2D& transform, const Rect2& dest_rect, const Color& color,
                               const Material* material) {
  // With no texture and an empty handle, main_texture falls back to the white texture at draw
  // time, which leaves a plain coloured quad.
  record_sprite(transform, nullptr, {}, Rect2{0, 0, 1, 1}, dest_rect, color, material, false, 0);
}

void SDLGpuRenderer::record_textured_mesh(const Transform2D& transform, const Texture* texture, gpu::Texture handle,
                                          const MeshVertex2D* vertices, int vertex_count, const uint16_t* indices,
                                          int index_count, uint32_t blend, const Color& color) {
  if (!frame_active_ || current_draw_list_ == nullptr || !handle || vertices == nullptr || indices == nullptr ||
      vertex_count <= 0 || index_count <= 0 || !mesh2d_shaders_ok_) {
    return;
  }
  // Checked before anything is appended. The frame's meshes share one vertex array, so an index
  // past this mesh would fetch vertices of another.
  if (!check_mesh_indices("draw_textured_mesh", indices, index_count, vertex_count)) return;
  // Same conditions as sprite_culled, but the mesh is not snapped yet, so it is compared with
  // view_rect_2d, which has the snap offset taken off.
  if (cull_valid_ && current_layer_ == 0 && !draw_above_ui_) {
    Rect2 view{};
    view_rect_2d(view);
    float minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int i = 0; i < vertex_count; ++i) {
      const Vec2 p = transform.xform({vertices[i].x, vertices[i].y});
      // The first vertex seeds all four bounds. Starting from 0 would stretch the box to the
      // space's origin.
      if (i == 0 || p.x < minx) minx = p.x;
      if (i == 0 || p.x > maxx) maxx = p.x;
      if (i == 0 || p.y < miny) miny = p.y;
      if (i == 0 || p.y > maxy) maxy = p.y;
    }
    if (view.x > maxx || minx > view.x + view.w || view.y > maxy || miny > view.y + view.h) {
      ++stats_.culled_commands;
      return;
    }
  }
  Transform2D model = transform;
  DrawCommand2D cmd = make_command_head(kDrawTexturedMesh, model);
  if (draw_above_ui_) to_above_ui_head(cmd, model);
  cmd.transform = transform;
  snap_command(cmd, model);
  cmd.texture = texture;
  cmd.gpu_texture = handle;
  cmd.sampler = pick_sampler(false);
  // Both starts are the array sizes before this mesh is appended, so they must be read ahead of
  // the copies below. Indices stay relative to the mesh: with 100 vertices already stored, its
  // index 2 fetches vertex 102, because first_vertex is added at draw time.
  cmd.first_vertex = static_cast<uint32_t>(mesh_vertices_.size());
  cmd.vertex_count = static_cast<uint32_t>(vertex_count);
  cmd.first_index = static_cast<uint32_t>(mesh_indices_.size());
  cmd.index_count = static_cast<uint32_t>(index_count);
  const RenderStage stage = recording_stage();
  const float opacity = draw_state_2d.alpha;
  cmd.color = stage_color(color, stage, blend);
  cmd.color.a *= opacity;
  if (blend == 2 || blend == 3) {
    cmd.color.r *= opacity;
    cmd.color.g *= opacity;
    cmd.color.b *= opacity;
  }
  cmd.blend = blend;
  // Vertex colours are converted only for stages that are not encoded, and their alpha is left as
  // it was. The opacity goes into cmd.color alone, so it is not applied twice.
  const bool convert = !stage_encoded(stage);
  for (int i = 0; i < vertex_count; ++i) {
    MeshVertex2D v = vertices[i];
    if (convert) {
      const Color c = stage_color(Color{v.r, v.g, v.b, v.a}, stage, blend);
      v.r = c.r;
      v.g = c.g;
      v.b = c.b;
    }
    mesh_vertices_.push_back(v);
  }
  mesh_indices_.insert(mesh_indices_.end(), indices, indices + index_count);
  (draw_above_ui_ ? above_ui_draw_list_ : *current_draw_list_).commands.push_back(std::move(cmd));
}

void SDLGpuRenderer::draw_mesh(const Transform2D&, const Texture& texture, const MeshVertex2D*, int vertex_count,
                               const uint16_t*, int index_count, uint32_t, const Color&) {
  // The two-colour mesh shaders belong to an optional skeletal-animation
  // feature that this engine does not ship, so Mesh commands are never
  // recorded; the data-texture refusal still holds.
  if (!frame_active_ || !texture.has_gpu_texture() || vertex_count <= 0 || index_count <= 0) return;
  if (texture.content == TextureContent::Data) {
    // Both messages are keyed in reported_keys_, so a mesh drawn each frame logs once.
    if (reported_keys_.insert("draw_mesh:data-texture").second) {
      platform::log_error(
          "[render] draw_mesh: the atlas texture was loaded as data (TextureContent::Data); a mesh atlas is Color "
          "(straight alpha) or PremultipliedColor — draw skipped");
    }
    return;
  }
  if (reported_keys_.insert("draw_mesh:no-shaders").second) {
    platform::log_warning("[render] draw_mesh: the two-colour mesh shaders (spine.frag) are not part of this build; "
                          "Mesh draws are skipped");
  }
}

void SDLGpuRenderer::draw_textured_mesh(const Transform2D& transform, const Texture& texture,
                                        const MeshVertex2D* vertices, int vertex_count, const uint16_t* indices,
                                        int index_count, uint32_t blend, const Color& color) {
  if (!texture.has_gpu_texture()) return;
  record_textured_mesh(transform, &texture, texture.texture, vertices, vertex_count, indices, index_count, blend,
                       color);
}

void SDLGpuRenderer::draw_colored_mesh(const Transform2D& transform, const MeshVertex2D* vertices, int vertex_count,
                                       const uint16_t* indices, int index_count, uint32_t blend, const Color& color) {
  // The mesh is recorded with a null Texture but a real handle. draw_mesh_command samples
  // cmd.gpu_texture, so the null pointer is not read.
  if (!white_texture_) return;
  record_textured_mesh(transform, nullptr, white_texture_, vertices, vertex_count, indices, index_count, blend,
                       color);
}

// ---- tile chunks -------------------------------------------------------------

int SDLGpuRenderer::create_tile_chunk_mesh(const TileChunkVertex* vertices, int vertex_count,
                                           const uint16_t* indices, int index_count) {
  // A result of 0 stands for failure, and draw_tile_chunk ignores that id. Each later exit
  // releases what was created up to that point.
  if (device_ == nullptr || vertices == nullptr || indices == nullptr || vertex_count <= 0 || index_count <= 0) {
    return 0;
  }
  if (!check_mesh_indices("create_tile_chunk_mesh", indices, index_count, vertex_count)) return 0;
  // A TileChunkVertex is taken as 16 bytes and an index as 2. Four vertices and six indices need
  // 64 + 12 = 76 bytes of upload space.
  const uint32_t vbytes = static_cast<uint32_t>(vertex_count) * 16u;
  const uint32_t ibytes = static_cast<uint32_t>(index_count) * 2u;
  TileChunkMesh mesh;
  mesh.vb = device_->create_buffer({gpu::BufferUsage::Vertex, vbytes, "tile chunk vertices"});
  mesh.ib = device_->create_buffer({gpu::BufferUsage::Index, ibytes, "tile chunk indices"});
  if (!mesh.vb || !mesh.ib) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUBuffer (tile chunk mesh)", device_->error().c_str());
    device_->release_buffer(mesh.vb);
    device_->release_buffer(mesh.ib);
    return 0;
  }
  // One upload buffer serves both copies, with the vertices at 0 and the indices starting at
  // vbytes.
  gpu::TransferBuffer tb = device_->create_transfer_buffer({gpu::TransferBufferUsage::Upload, vbytes + ibytes});
  void* map = tb ? device_->map_transfer_buffer(tb, false) : nullptr;
  // The command buffer is acquired last, so no failure before it leaves one open. A null cb covers
  // all three steps, and the branch below unmaps only what was mapped.
  gpu::CommandBuffer* cb = map != nullptr ? device_->acquire_command_buffer() : nullptr;
  if (cb == nullptr) {
    platform::log_error("[SDL] %s failed: %s", "create_tile_chunk_mesh upload setup", device_->error().c_str());
    if (map != nullptr) device_->unmap_transfer_buffer(tb);
    device_->release_transfer_buffer(tb);
    device_->release_buffer(mesh.vb);
    device_->release_buffer(mesh.ib);
    return 0;
  }
  std::memcpy(map, vertices, vbytes);
  std::memcpy(static_cast<uint8_t*>(map) + vbytes, indices, ibytes);
  device_->unmap_transfer_buffer(tb);
  gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
  gpu::upload_to_buffer(cp, {tb, 0}, {mesh.vb, 0, vbytes}, false);
  gpu::upload_to_buffer(cp, {tb, vbytes}, {mesh.ib, 0, ibytes}, false);
  gpu::end_copy_pass(cp);
  const bool ok = device_->submit(cb);
  device_->release_transfer_buffer(tb);
  if (!ok) {
    platform::log_error("[SDL] %s failed: %s", "SDL_SubmitGPUCommandBuffer (tile chunk mesh upload)",
                        device_->error().c_str());
    device_->release_buffer(mesh.vb);
    device_->release_buffer(mesh.ib);
    return 0;
  }
  mesh.index_count = static_cast<uint32_t>(index_count);
  // The id is taken only after the upload was submitted, so a failed creation does not use one up.
  const int32_t id = next_chunk_id_++;
  tile_chunks_[id] = mesh;
  return id;
}

void SDLGpuRenderer::destroy_tile_chunk_mesh(int id) {
  auto it = tile_chunks_.find(id);
  // An unknown or already destroyed id does nothing. Commands recorded earlier with this id are
  // skipped at draw time, when the id is looked up again.
  if (it == tile_chunks_.end()) return;
  if (device_ != nullptr) {
    device_->release_buffer(it->second.vb);
    device_->release_buffer(it->second.ib);
  }
  tile_chunks_.erase(it);
}

void SDLGpuRenderer::release_tile_chunks() {
  for (auto& [id, m] : tile_chunks_) {
    if (device_ != nullptr) {
      device_->release_buffer(m.vb);
      device_->release_buffer(m.ib);
    }
  }
  // next_chunk_id_ is not reset, so an id kept from before does not match a chunk created later.
  tile_chunks_.clear();
}

void SDLGpuRenderer::draw_tile_chunk(const Transform2D& transform, const Texture& texture, int chunk_id,
                                     const Color& color) {
  if (!frame_active_ || current_draw_list_ == nullptr || !texture.has_gpu_texture() || chunk_id == 0 ||
      !tile_shaders_ok_ || tile_chunks_.find(chunk_id) == tile_chunks_.end()) {
    return;
  }
  Transform2D model = transform;
  DrawCommand2D cmd = make_command_head(kDrawTileChunk, model);
  cmd.transform = transform;
  snap_command(cmd, model);
  cmd.texture = &texture;
  cmd.gpu_texture = texture.texture;
  cmd.sampler = pick_sampler(false);
  cmd.color = stage_color(color, recording_stage(), 0);
  cmd.color.a *= draw_state_2d.alpha;
  // The command keeps the id rather than the buffers, so a chunk destroyed before the list is
  // executed is simply not found.
  cmd.chunk_id = static_cast<uint32_t>(chunk_id);
  current_draw_list_->commands.push_back(std::move(cmd));
}

bool SDLGpuRenderer::view_rect_2d(Rect2& out) {
  if (!cull_valid_) return false;
  out = cull_rect_;
  if (snap_2d_) {
    // Recording adds the snap offset to positions, so the view moves the other way for a test on
    // positions without it. With an offset of 3 and a view starting at 0, a mesh ending at -2 will
    // be drawn up to 1 and must be kept. On a false return out is left as it was.
    out.x -= draw_state_2d.snap_offset_x;
    out.y -= draw_state_2d.snap_offset_y;
  }
  return true;
}

}  // namespace game

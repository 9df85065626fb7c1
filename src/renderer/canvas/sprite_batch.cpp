// Per-frame uploads of the 2D mesh data and sprite instances, sprite
// batching (runs of compatible sprites become one instanced draw) and the
// execution of a draw list inside an open render pass.
#include <algorithm>
#include <cstring>

#include "assets/texture.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/canvas/buffer_growth.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// The recorded handle comes first, then the texture's present one, then white. The batcher and the
// single draw both resolve through here, so a run is grouped by the texture it will really sample.
gpu::Texture main_texture(const DrawCommand2D& c, gpu::Texture white) {
  if (c.gpu_texture) return c.gpu_texture;
  if (c.texture != nullptr && c.texture->has_gpu_texture()) return c.texture->texture;
  return white;
}

// Grows a GPU buffer and its upload transfer buffer to hold `count`
// elements, doubling from 256. False (both null) when creation fails.
bool grow_buffer(gpu::Device& device, gpu::Buffer& buffer, gpu::TransferBuffer& tb, uint32_t& capacity,
                 size_t count, uint32_t element, gpu::BufferUsageFlags usage) {
  // Capacities count elements, not bytes. A buffer that is large enough is kept, so in a steady
  // scene nothing is created.
  if (buffer && capacity >= count) return true;
  const uint64_t cap = grown_buffer_capacity(capacity, count, element);
  if (cap == 0) return false;
  // The cast loses nothing, since grown_buffer_capacity keeps the byte size within 32 bits.
  const uint32_t bytes = static_cast<uint32_t>(cap * element);
  gpu::Buffer nb = device.create_buffer({usage, bytes, "2d frame buffer"});
  gpu::TransferBuffer ntb = device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, bytes});
  // The old pair goes whether or not the new one was created, and its contents are not carried
  // over, so callers must upload again. After a failure the capacity is 0 and the next attempt
  // starts from 256.
  device.release_buffer(buffer);
  device.release_transfer_buffer(tb);
  buffer = {};
  tb = {};
  capacity = 0;
  if (!nb || !ntb) {
    device.release_buffer(nb);
    device.release_transfer_buffer(ntb);
    return false;
  }
  buffer = nb;
  tb = ntb;
  capacity = static_cast<uint32_t>(cap);
  return true;
}

// The transform that puts the unit quad on a command's destination rectangle.
Transform2D dest_model(const DrawCommand2D& c) {
  // The same rectangle record_sprite_with builds, so a sprite lands in the same place batched or
  // alone.
  Transform2D rect;
  rect.x_axis = {c.dest_rect.w, 0.0f};
  rect.y_axis = {0.0f, c.dest_rect.h};
  rect.origin = {c.dest_rect.x, c.dest_rect.y};
  return rect;
}

}  // namespace

// The element size divides and must not be 0. Growth starts from the present capacity: 256 asked
// to hold 1000 passes 512 and stops at 1024. The 64-bit result keeps the product with the element
// size from wrapping.
uint64_t grown_buffer_capacity(uint32_t capacity, size_t count, uint32_t element) {
  // Sizes are 32-bit: a frame beyond that cannot be uploaded at all.
  if (count > 0x7FFFFFFFu / element) return 0;
  uint64_t cap = capacity == 0 ? 256 : capacity;
  while (cap < count) cap *= 2;
  if (cap * element > 0xFFFFFFFFull) cap = count;
  return cap;
}

// Sends the arrays record_textured_mesh filled during the frame, so it has to run after recording
// and inside an open copy pass. With either array empty there is nothing to draw and no buffer is
// touched.
void SDLGpuRenderer::upload_mesh_vertices(gpu::CopyPass* copy) {
  if (mesh_vertices_.empty() || mesh_indices_.empty()) return;
  auto fail = [&](const char* step) {
    platform::log_error("[SDL] %s failed: %s", step, device_->error().c_str());
    mesh_vertices_.clear();
    mesh_indices_.clear();
  };
  // The 48 has to equal sizeof(MeshVertex2D), because the byte count copied below is taken from
  // the type. The 2 matches the 16-bit indices bound in draw_mesh_command.
  if (!grow_buffer(*device_, mesh_vb_, mesh_vb_tb_, mesh_vb_cap_, mesh_vertices_.size(), 48,
                   gpu::BufferUsage::Vertex) ||
      !grow_buffer(*device_, mesh_ib_, mesh_ib_tb_, mesh_ib_cap_, mesh_indices_.size(), 2, gpu::BufferUsage::Index)) {
    return fail("SDL_CreateGPUBuffer/TransferBuffer (mesh staging)");
  }
  const uint32_t vbytes = static_cast<uint32_t>(mesh_vertices_.size() * sizeof(MeshVertex2D));
  const uint32_t ibytes = static_cast<uint32_t>(mesh_indices_.size() * sizeof(uint16_t));
  // The true asks SDL to cycle the buffer, so data that an earlier frame's commands still read is
  // not overwritten.
  void* vmap = device_->map_transfer_buffer(mesh_vb_tb_, true);
  if (vmap == nullptr) return fail("SDL_MapGPUTransferBuffer (mesh vertices)");
  std::memcpy(vmap, mesh_vertices_.data(), vbytes);
  device_->unmap_transfer_buffer(mesh_vb_tb_);
  void* imap = device_->map_transfer_buffer(mesh_ib_tb_, true);
  if (imap == nullptr) return fail("SDL_MapGPUTransferBuffer (mesh indices)");
  std::memcpy(imap, mesh_indices_.data(), ibytes);
  device_->unmap_transfer_buffer(mesh_ib_tb_);
  gpu::upload_to_buffer(copy, {mesh_vb_tb_, 0}, {mesh_vb_, 0, vbytes}, true);
  gpu::upload_to_buffer(copy, {mesh_ib_tb_, 0}, {mesh_ib_, 0, ibytes}, true);
}

// Must run after recording, since batches hold positions in the command lists, and before the
// uploads, which send the arrays filled here.
void SDLGpuRenderer::build_sprite_batches() {
  instances_.clear();
  sprite_quads_.clear();
  stats_.batch_runs.clear();
  stats_.batch_runs_overflow = false;
  // Batches are cleared in all lists and before the early return below. With batching off,
  // draw_command_list then finds none and draws each command alone instead of following old
  // positions.
  for (auto& [id, list] : draw_lists_) list.batches.clear();
  above_ui_draw_list_.batches.clear();
  if (!sprite_batching_ || !batch_shaders_ok_) return;
  for (int id : layer_order_) {
    auto it = draw_lists_.find(id);
    if (it != draw_lists_.end()) batch_draw_list(it->second);
  }
  batch_draw_list(above_ui_draw_list_);
}

// Merges only neighbouring commands, which keeps the drawing order and so the overlap of sprites.
// Textures A A B A give runs of 2, 1 and 1.
void SDLGpuRenderer::batch_draw_list(LayerDrawList& list) {
  const RenderStage stage = static_cast<RenderStage>(list.stage);
  const std::vector<DrawCommand2D>& cmds = list.commands;
  size_t i = 0;
  while (i < cmds.size()) {
    const DrawCommand2D& head = cmds[i];
    // Commands of other kinds, and sprites without a batch pipeline, get no batch entry and are
    // drawn singly.
    const BatchChoice choice = head.kind == kDrawSprite ? batch_pipeline_for(head, stage) : BatchChoice{};
    if (!choice.pipeline) {
      ++i;
      continue;
    }
    const gpu::Texture tex = main_texture(head, white_texture_);
    size_t j = i + 1;
    while (j < cmds.size()) {
      // The batch pipeline depends only on the stem, the blend and the stage,
      // all equal to the head's here, so it is not looked up again.
      const DrawCommand2D& c = cmds[j];
      // These values are set once for a whole draw, so a change in any of them ends the run.
      // Colour, params, uv and transposition may differ because they travel with each sprite. The
      // layer is compared because the above-UI list can mix layers, each with a view of its own.
      if (c.kind != kDrawSprite || main_texture(c, white_texture_) != tex || c.blend != head.blend ||
          c.sampler != head.sampler || c.shader != head.shader || c.material_textures != head.material_textures ||
          c.layer != head.layer) {
        break;
      }
      ++j;
    }
    SpriteBatch batch;
    batch.first = i;
    // A run of one is stored as well, but no geometry is built for it; draw_command_list draws it
    // as a single sprite.
    batch.count = static_cast<uint32_t>(j - i);
    batch.texture = tex;
    batch.pipeline = choice.pipeline;
    batch.sampler_count = choice.sampler_count;
    batch.uniform_buffers = choice.uniform_buffers;
    // A run is drawn as four vertices a sprite and one plain indexed draw
    // rather than one unit quad and a 76-byte instance a sprite: on lavapipe
    // 10,000 one-pixel sprites cost about 15 % less CPU a frame, 16-pixel
    // ones about 3 % (bench/sprites_vs_love, SPRITE_RUNS=instanced for the
    // other form). Nothing outside this file reads the form: the statistics
    // count runs, sprites and draws, the staging figures only the 2D meshes,
    // and both forms fail with the instance buffer's messages and then draw
    // every sprite alone.
    if (batch.count >= 2 && sprite_runs_instanced_) {
      // The array size before the run is added, and so the place where its instances begin.
      batch.first_instance = static_cast<int32_t>(instances_.size());
      for (size_t k = i; k < j; ++k) {
        const DrawCommand2D& c = cmds[k];
        // The transform was already snapped at recording, so this gives the same model a single
        // draw would use.
        const Transform2D m = c.transform * dest_model(c);
        instances_.push_back(SpriteInstance{m.x_axis.x, m.x_axis.y, m.y_axis.x, m.y_axis.y, m.origin.x, m.origin.y,
                                            c.uv_rect.x, c.uv_rect.y, c.uv_rect.w, c.uv_rect.h, c.color.r, c.color.g,
                                            c.color.b, c.color.a, c.params[0], c.params[1], c.params[2], c.params[3],
                                            c.transposed ? 1.0f : 0.0f});
      }
    } else if (batch.count >= 2) {
      // Counted in quads, not vertices, which is why draw_sprite_batch multiplies it by the size
      // of four vertices.
      batch.first_instance = static_cast<int32_t>(sprite_quads_.size() / 4);
      for (size_t k = i; k < j; ++k) {
        const DrawCommand2D& c = cmds[k];
        const Transform2D m = c.transform * dest_model(c);
        // The unit quad's corners (0,0), (1,0), (0,1), (1,1) through the
        // model; a transposed region swaps the texture axes.
        for (int corner = 0; corner < 4; ++corner) {
          const float cx = static_cast<float>(corner & 1), cy = static_cast<float>(corner >> 1);
          // With a region at (0.25, 0.5) sized 0.1 by 0.2, corner (1, 0) samples (0.35, 0.5)
          // normally and (0.25, 0.7) when transposed.
          const float tx = c.transposed ? cy : cx, ty = c.transposed ? cx : cy;
          // The camera is not applied to the positions; draw_sprite_batch pushes it together with
          // the projection.
          sprite_quads_.push_back(SpriteQuadVertex{
              (m.x_axis.x * cx + m.y_axis.x * cy) + m.origin.x, (m.x_axis.y * cx + m.y_axis.y * cy) + m.origin.y,
              c.uv_rect.x + tx * c.uv_rect.w, c.uv_rect.y + ty * c.uv_rect.h, c.color.r, c.color.g, c.color.b,
              c.color.a, c.params[0], c.params[1], c.params[2], c.params[3]});
        }
      }
    }
    list.batches.push_back(batch);
    if (stats_.trace_on) {
      // The trace keeps the first 4096 runs and then only notes that more followed, which bounds
      // its memory.
      if (stats_.batch_runs.size() >= 4096) {
        stats_.batch_runs_overflow = true;
      } else {
        stats_.batch_runs.push_back(BatchRun{tex.index, batch.count, head.shader, head.sampler});
      }
    }
    // The command that ended the run becomes the head of the next one.
    i = j;
  }
}

bool SDLGpuRenderer::upload_sprite_quads(gpu::CopyPass* copy) {
  // Nothing to upload counts as success. This is also the case when runs are drawn instanced.
  if (sprite_quads_.empty()) return true;
  const size_t quads = sprite_quads_.size() / 4;
  if (!grow_buffer(*device_, sprite_vb_, sprite_vb_tb_, sprite_vb_cap_, sprite_quads_.size(), sizeof(SpriteQuadVertex),
                   gpu::BufferUsage::Vertex) ||
      !grow_buffer(*device_, sprite_ib_, sprite_ib_tb_, sprite_ib_cap_, quads * 6, 4, gpu::BufferUsage::Index)) {
    // grow_buffer may have dropped the index buffer, so the pattern must be written again before
    // the next use.
    sprite_ib_filled_ = 0;
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUBuffer (sprite instance)", device_->error().c_str());
    return false;
  }
  // The pattern does not depend on the sprites, so it is kept across frames and rewritten only
  // when the filled size and the capacity differ.
  if (sprite_ib_filled_ != sprite_ib_cap_) {
    // A new index buffer: the pattern fills its whole capacity once.
    uint32_t* map = static_cast<uint32_t*>(device_->map_transfer_buffer(sprite_ib_tb_, true));
    if (map == nullptr) {
      platform::log_error("[SDL] %s failed: %s", "SDL_MapGPUTransferBuffer (sprite instance)", device_->error().c_str());
      return false;
    }
    // Only whole quads are written. A capacity of 256 holds 42 quads in 252 indices, and the last
    // 4 stay unused.
    for (uint32_t q = 0; q < sprite_ib_cap_ / 6; ++q) {
      const uint32_t v = q * 4;
      // Two triangles sharing the edge between corners 1 and 2. Quad 1 gets 4, 5, 6 and 6, 5, 7.
      const uint32_t pattern[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
      std::memcpy(map + q * 6, pattern, sizeof pattern);
    }
    device_->unmap_transfer_buffer(sprite_ib_tb_);
    // The division and multiplication drop the unwritten tail: a capacity of 256 copies 1008
    // bytes, not 1024.
    gpu::upload_to_buffer(copy, {sprite_ib_tb_, 0}, {sprite_ib_, 0, sprite_ib_cap_ / 6 * 6 * 4}, true);
    // Set only once the copy is recorded, so a failed map leaves the pattern to be written on the
    // next attempt.
    sprite_ib_filled_ = sprite_ib_cap_;
  }
  void* map = device_->map_transfer_buffer(sprite_vb_tb_, true);
  if (map == nullptr) {
    platform::log_error("[SDL] %s failed: %s", "SDL_MapGPUTransferBuffer (sprite instance)", device_->error().c_str());
    return false;
  }
  const uint32_t bytes = static_cast<uint32_t>(sprite_quads_.size() * sizeof(SpriteQuadVertex));
  std::memcpy(map, sprite_quads_.data(), bytes);
  device_->unmap_transfer_buffer(sprite_vb_tb_);
  gpu::upload_to_buffer(copy, {sprite_vb_tb_, 0}, {sprite_vb_, 0, bytes}, true);
  return true;
}

bool SDLGpuRenderer::upload_sprite_instances(gpu::CopyPass* copy) {
  // The quads go first, and a failure there ends the upload. build_sprite_batches fills one of the
  // two arrays, depending on sprite_runs_instanced_, so the other step has nothing to do.
  if (!upload_sprite_quads(copy)) return false;
  if (instances_.empty()) return true;
  // The 76 is sizeof(SpriteInstance), held by the static_assert beside the type.
  if (!grow_buffer(*device_, instance_buffer_, instance_tb_, instance_cap_, instances_.size(), 76,
                   gpu::BufferUsage::Vertex)) {
    platform::log_error("[SDL] %s failed: %s", "SDL_CreateGPUBuffer (sprite instance)", device_->error().c_str());
    return false;
  }
  void* map = device_->map_transfer_buffer(instance_tb_, true);
  if (map == nullptr) {
    platform::log_error("[SDL] %s failed: %s", "SDL_MapGPUTransferBuffer (sprite instance)", device_->error().c_str());
    return false;
  }
  const uint32_t bytes = static_cast<uint32_t>(instances_.size() * sizeof(SpriteInstance));
  std::memcpy(map, instances_.data(), bytes);
  device_->unmap_transfer_buffer(instance_tb_);
  gpu::upload_to_buffer(copy, {instance_tb_, 0}, {instance_buffer_, 0, bytes}, true);
  return true;
}

void SDLGpuRenderer::bind_pipeline(gpu::GraphicsPipeline pipeline) {
  // Skips a bind when the pipeline is already set. Bindings do not outlive a render pass, so
  // last_pipeline_ holds only within the pass it was set in.
  if (pipeline == last_pipeline_) return;
  gpu::bind_graphics_pipeline(current_pass_, pipeline);
  last_pipeline_ = pipeline;
  ++stats_.pipeline_binds;
}

void SDLGpuRenderer::push_material_uniforms(const Color& color, const float* params, Vec2 logical) {
  // A command without a usable logical size gets the renderer's, so the shader does not receive a
  // zero size.
  if (!(logical.x > 0.0f && logical.y > 0.0f)) logical = logical_size();
  // The order and the 64 bytes are a contract with the fragment shaders. Null params become zeros.
  // The frame index wraps at 2^24, up to which a float holds whole numbers exactly.
  const float block[16] = {color.r,
                           color.g,
                           color.b,
                           color.a,
                           params ? params[0] : 0.0f,
                           params ? params[1] : 0.0f,
                           params ? params[2] : 0.0f,
                           params ? params[3] : 0.0f,
                           static_cast<float>(pass_target_w_),
                           static_cast<float>(pass_target_h_),
                           logical.x,
                           logical.y,
                           frame_time_valid_ ? static_cast<float>(frame_total_time_) : shader_time_,
                           frame_time_valid_ ? frame_delta_ : shader_delta_,
                           static_cast<float>(frame_index_ % (1u << 24)),
                           0.0f};
  gpu::push_fragment_uniform_data(command_buffer_, 0, block, sizeof block);
}

// Called before the draw, so a command is counted even when its pipeline or buffers turn out to be
// missing.
void SDLGpuRenderer::count_and_trace_command(const DrawCommand2D& c) {
  ++stats_.command_count;
  if (c.above_ui) ++stats_.above_ui_commands;
  switch (c.kind) {
    case kDrawSprite: ++stats_.sprite_commands; break;
    case kDrawMesh:
    case kDrawTexturedMesh: ++stats_.mesh_commands; break;
    case kDrawWorldRect: ++stats_.world_rect_commands; break;
    case kDrawWorldText: ++stats_.world_text_commands; break;
    case kDrawDebugSprite: ++stats_.debug_sprite_commands; break;
    case kDrawTileChunk: ++stats_.tile_chunk_commands; break;
    default: break;
  }
  if (!stats_.trace_on) return;
  // Later commands are still counted above; only their trace lines are dropped once 4096 are
  // stored.
  if (stats_.trace.size() >= 4096) {
    stats_.trace_overflow = true;
    return;
  }
  char line[224];
  // The field mvp_origin holds the origin of the command's transform, before camera and
  // projection.
  std::snprintf(line, sizeof line, "{\"layer\":%d,\"kind\":\"%s\",\"mvp_origin\":[%.3f,%.3f]%s,\"sampler\":\"%s\"}",
                c.layer, draw_command_kind_name(c.kind), c.transform.origin.x, c.transform.origin.y,
                c.above_ui ? ",\"above_ui\":true" : "", sampler_name(c.sampler));
  stats_.trace.emplace_back(line);
}

// Walks the commands and the batches side by side. Batches are stored in ascending order of first,
// so one cursor is enough. The lists must not change after build_sprite_batches, or those
// positions no longer fit.
void SDLGpuRenderer::draw_command_list(LayerDrawList& list) {
  // Starts as a rectangle that a normal viewport does not equal, so the first command sets the
  // viewport and later equal ones skip the call.
  Rect2 last_viewport{-1, -1, -1, -1};
  auto set_viewport = [&](const Rect2& v) {
    if (v == last_viewport) return;
    gpu::set_viewport(current_pass_, gpu::Viewport{v.x, v.y, v.w, v.h, 0.0f, 1.0f});
    last_viewport = v;
  };
  size_t cursor = 0;
  size_t c = 0;
  while (c < list.commands.size()) {
    set_viewport(list.commands[c].viewport);
    if (cursor < list.batches.size() && list.batches[cursor].first == c) {
      const SpriteBatch& batch = list.batches[cursor];
      for (size_t k = c; k < c + batch.count; ++k) count_and_trace_command(list.commands[k]);
      // Runs of one go through the single-sprite path, as no quad or instance was built for them.
      if (batch.count >= 2 && batch.pipeline) {
        draw_sprite_batch(list, batch);
      } else {
        for (size_t k = c; k < c + batch.count; ++k) draw_sprite_command(list.commands[k]);
      }
      c += batch.count;
      ++cursor;
      continue;
    }
    const DrawCommand2D& cmd = list.commands[c];
    count_and_trace_command(cmd);
    switch (cmd.kind) {
      case kDrawMesh:
      case kDrawTexturedMesh: draw_mesh_command(cmd); break;
      case kDrawTileChunk: draw_tile_chunk_command(cmd); break;
      case kDrawWorldText: draw_world_text_command(cmd); break;
      case kDrawWorldRect: draw_world_rect_command(cmd); break;
      // Sprites, debug sprites and the remaining kinds all end up in the single-sprite draw.
      default: draw_sprite_command(cmd); break;
    }
    ++c;
  }
}

void SDLGpuRenderer::draw_sprite_command(const DrawCommand2D& cmd) {
  // The conditional yields a temporary string in both cases, and the const reference keeps it
  // alive until the function ends.
  const std::string& stem = cmd.shader.empty() ? std::string("quad.frag") : cmd.shader;
  gpu::GraphicsPipeline pipeline = sprite_pipeline(stem, cmd.blend, current_stage_);
  if (!pipeline) return;
  bind_pipeline(pipeline);
  const gpu::BufferBinding vb{quad_vb_, 0};
  gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
  gpu::bind_index_buffer(current_pass_, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
  // Sixteen floats of matrix, four of uv rectangle, the transposed flag and three of padding: 96
  // bytes in the order the vertex shader reads them.
  float vblock[24];
  const Mat4 mvp = cmd.draw_mvp();
  std::memcpy(vblock, mvp.m.data(), 64);
  vblock[16] = cmd.uv_rect.x;
  vblock[17] = cmd.uv_rect.y;
  vblock[18] = cmd.uv_rect.w;
  vblock[19] = cmd.uv_rect.h;
  vblock[20] = cmd.transposed ? 1.0f : 0.0f;
  vblock[21] = vblock[22] = vblock[23] = 0.0f;
  gpu::push_vertex_uniform_data(command_buffer_, 0, vblock, sizeof vblock);
  // Held to 1..5, the size of the bindings array: the main texture plus four material textures. A
  // stem with 0 registered samplers still binds one.
  const uint32_t n = std::min<uint32_t>(std::max<uint32_t>(registered_samplers(srgb_variant_stem(stem, current_stage_)), 1), 5);
  gpu::TextureSamplerBinding bindings[5];
  bindings[0] = {main_texture(cmd, white_texture_), sampler(static_cast<SamplerIndex>(cmd.sampler < 4 ? cmd.sampler : 0))};
  // Material textures follow the main sampler's filter but clamp at the edges, so nearest_repeat
  // gives them nearest_clamp.
  const gpu::Sampler extra = sampler(cmd.sampler >= 2 && cmd.sampler <= 3 ? kNearestClamp : kLinearClamp);
  for (uint32_t i = 1; i < n; ++i) {
    // Slots without a usable texture get the white one, so each sampler slot counted in n has
    // something bound.
    const Texture* t = cmd.material_textures[i - 1];
    bindings[i] = {t != nullptr && t->has_gpu_texture() ? t->texture : white_texture_, extra};
  }
  gpu::bind_fragment_samplers(current_pass_, 0, bindings, n);
  push_material_uniforms(cmd.color, cmd.params.data(), cmd.logical_size);
  gpu::draw_indexed_primitives(current_pass_, 6, 1, 0, 0, 0);
  ++stats_.draw_calls;
}

void SDLGpuRenderer::draw_sprite_batch(const LayerDrawList& list, const SpriteBatch& batch) {
  // Which buffers are needed depends on the form the runs were built in. Without them the run is
  // not drawn.
  const bool buffers = sprite_runs_instanced_ ? static_cast<bool>(instance_buffer_) : sprite_vb_ && sprite_ib_;
  if (!batch.pipeline || !buffers) return;
  const DrawCommand2D& first = list.commands[batch.first];
  bind_pipeline(batch.pipeline);
  if (sprite_runs_instanced_) {
    // The run is selected by a byte offset into the instance buffer: first_instance 100 starts at
    // 7600. The draw call can then pass 0 as its first instance.
    const gpu::BufferBinding vbs[2] = {
        {quad_vb_, 0},
        {instance_buffer_, static_cast<uint32_t>(batch.first_instance * sizeof(SpriteInstance))}};
    gpu::bind_vertex_buffers(current_pass_, 0, vbs, 2);
    gpu::bind_index_buffer(current_pass_, {quad_ib_, 0}, gpu::IndexElementSize::Bits16);
  } else {
    // The run's quads start at quad first_instance of the frame's quad buffer.
    constexpr uint32_t kQuadBytes = 4 * sizeof(SpriteQuadVertex);
    // A quad takes 192 bytes, so first_instance 10 starts at 1920. Because the offset moves the
    // vertices, the shared index pattern is read from its beginning for each run.
    const uint32_t offset = static_cast<uint32_t>(batch.first_instance) * kQuadBytes;
    const gpu::BufferBinding vb{sprite_vb_, offset};
    gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
    gpu::bind_index_buffer(current_pass_, {sprite_ib_, 0}, gpu::IndexElementSize::Bits32);
  }
  // The first command's camera and logical size serve the whole run. The sprites' own transforms
  // are already in the vertices or instances, so the model here is the identity.
  const Transform2D cm = first.camera * Transform2D{};
  const Mat4 proj = Mat4::ortho_2d(first.logical_size.x, first.logical_size.y) * cm.to_mat4();
  gpu::push_vertex_uniform_data(command_buffer_, 0, proj.m.data(), 64);
  if (batch.uniform_buffers > 0) {
    const Vec2 logical = first.logical_size.x > 0.0f && first.logical_size.y > 0.0f ? first.logical_size : logical_size();
    // A shorter block than push_material_uniforms sends: colour and params come with each sprite,
    // which leaves only target size, logical size, time and frame index.
    const float block[8] = {static_cast<float>(pass_target_w_),
                            static_cast<float>(pass_target_h_),
                            logical.x,
                            logical.y,
                            frame_time_valid_ ? static_cast<float>(frame_total_time_) : shader_time_,
                            frame_time_valid_ ? frame_delta_ : shader_delta_,
                            static_cast<float>(frame_index_ % (1u << 24)),
                            0.0f};
    gpu::push_fragment_uniform_data(command_buffer_, 0, block, sizeof block);
  }
  const uint32_t f = std::min<uint32_t>(std::max<uint32_t>(batch.sampler_count, 1), 5);
  gpu::TextureSamplerBinding bindings[5];
  bindings[0] = {batch.texture, sampler(static_cast<SamplerIndex>(first.sampler < 4 ? first.sampler : 0))};
  const gpu::Sampler extra = sampler(first.sampler >= 2 && first.sampler <= 3 ? kNearestClamp : kLinearClamp);
  for (uint32_t i = 1; i < f; ++i) {
    const Texture* t = first.material_textures[i - 1];
    bindings[i] = {t != nullptr && t->has_gpu_texture() ? t->texture : white_texture_, extra};
  }
  gpu::bind_fragment_samplers(current_pass_, 0, bindings, f);
  if (sprite_runs_instanced_) {
    // Instanced runs repeat the six quad indices once for each sprite, while the quad form draws
    // six indices a sprite in one instance.
    gpu::draw_indexed_primitives(current_pass_, 6, batch.count, 0, 0, 0);
  } else {
    gpu::draw_indexed_primitives(current_pass_, 6 * batch.count, 1, 0, 0, 0);
  }
  ++stats_.draw_calls;
  ++stats_.batched_draw_calls;
  stats_.batched_sprite_commands += batch.count;
  stats_.largest_batch = std::max<uint64_t>(stats_.largest_batch, batch.count);
}

void SDLGpuRenderer::draw_mesh_command(const DrawCommand2D& cmd) {
  // kDrawMesh also arrives here from draw_command_list and draws nothing.
  if (!mesh_vb_ || !mesh_ib_ || cmd.kind != kDrawTexturedMesh) return;
  gpu::GraphicsPipeline pipeline = textured_mesh_pipeline(cmd.blend, current_stage_);
  if (!pipeline) return;
  bind_pipeline(pipeline);
  const gpu::BufferBinding vb{mesh_vb_, 0};
  gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
  gpu::bind_index_buffer(current_pass_, {mesh_ib_, 0}, gpu::IndexElementSize::Bits16);
  const gpu::TextureSamplerBinding binding{cmd.gpu_texture, sampler(static_cast<SamplerIndex>(cmd.sampler < 4 ? cmd.sampler : 0))};
  gpu::bind_fragment_samplers(current_pass_, 0, &binding, 1);
  // Uses the matrix stored at recording directly, so a mesh command must have it rebuilt after
  // each change of camera or model.
  gpu::push_vertex_uniform_data(command_buffer_, 0, cmd.mvp.m.data(), 64);
  push_material_uniforms(cmd.color, nullptr, cmd.logical_size);
  // first_vertex is added to each index by the GPU, which lets the stored indices stay relative to
  // their own mesh.
  gpu::draw_indexed_primitives(current_pass_, cmd.index_count, 1, cmd.first_index,
                               static_cast<int32_t>(cmd.first_vertex), 0);
  ++stats_.draw_calls;
}

void SDLGpuRenderer::draw_tile_chunk_command(const DrawCommand2D& cmd) {
  gpu::GraphicsPipeline pipeline = tilemap_pipeline(current_stage_);
  if (!pipeline) return;
  // Looked up again at draw time, since the chunk may have been destroyed after the command was
  // recorded.
  auto it = tile_chunks_.find(static_cast<int32_t>(cmd.chunk_id));
  if (it == tile_chunks_.end() || !it->second.vb || !it->second.ib || it->second.index_count == 0) return;
  bind_pipeline(pipeline);
  const gpu::BufferBinding vb{it->second.vb, 0};
  gpu::bind_vertex_buffers(current_pass_, 0, &vb, 1);
  gpu::bind_index_buffer(current_pass_, {it->second.ib, 0}, gpu::IndexElementSize::Bits16);
  const gpu::TextureSamplerBinding binding{cmd.gpu_texture, sampler(static_cast<SamplerIndex>(cmd.sampler < 4 ? cmd.sampler : 0))};
  gpu::bind_fragment_samplers(current_pass_, 0, &binding, 1);
  gpu::push_vertex_uniform_data(command_buffer_, 0, cmd.mvp.m.data(), 64);
  push_material_uniforms(cmd.color, nullptr, cmd.logical_size);
  // The chunk has buffers of its own, so both offsets are 0.
  gpu::draw_indexed_primitives(current_pass_, it->second.index_count, 1, 0, 0, 0);
  ++stats_.draw_calls;
}

void SDLGpuRenderer::release_2d_buffers() {
  if (device_ != nullptr) {
    device_->release_buffer(mesh_vb_);
    device_->release_buffer(mesh_ib_);
    device_->release_buffer(instance_buffer_);
    device_->release_transfer_buffer(mesh_vb_tb_);
    device_->release_transfer_buffer(mesh_ib_tb_);
    device_->release_transfer_buffer(instance_tb_);
  }
  if (device_ != nullptr) {
    device_->release_buffer(sprite_vb_);
    device_->release_buffer(sprite_ib_);
    device_->release_transfer_buffer(sprite_vb_tb_);
    device_->release_transfer_buffer(sprite_ib_tb_);
  }
  // Handles and capacities are reset even without a device, so later uploads create new buffers
  // instead of using released ones. The shared unit quad, quad_vb_ and quad_ib_, is not released
  // here.
  mesh_vb_ = mesh_ib_ = instance_buffer_ = sprite_vb_ = sprite_ib_ = {};
  mesh_vb_tb_ = mesh_ib_tb_ = instance_tb_ = sprite_vb_tb_ = sprite_ib_tb_ = {};
  // sprite_ib_filled_ has to drop to 0 with the capacity. Otherwise a new index buffer of the same
  // size would look already filled and the pattern would be missing.
  mesh_vb_cap_ = mesh_ib_cap_ = instance_cap_ = sprite_vb_cap_ = sprite_ib_cap_ = sprite_ib_filled_ = 0;
  sprite_quads_.clear();
  mesh_vertices_.clear();
  mesh_indices_.clear();
  instances_.clear();
}

}  // namespace game

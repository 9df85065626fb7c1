// Front end of recording: checks pass state, handles, usages and ranges,
// then hands the call to the Vulkan side.
#include "gpu/commands.h"

#include <algorithm>
#include <cstdlib>

#include "gpu/vulkan/backend.h"

namespace game::gpu {

namespace {

std::string num(uint64_t v) { return std::to_string(v); }

bool cb_ok(CommandBuffer* cb, const char* call) {
  if (!cb || !cb->device) return false;
  if (!cb->recording) {
    cb->device->fail(std::string(call) + ": the command buffer was already submitted");
    return false;
  }
  return true;
}

Device::Impl* render_ok(RenderPass* pass, const char* call) {
  if (!pass || !pass->cb || !pass->cb->device) return nullptr;
  if (!pass->open) {
    pass->cb->device->fail(std::string(call) + ": the render pass has ended");
    return nullptr;
  }
  return pass->cb->device;
}

Device::Impl* compute_ok(ComputePass* pass, const char* call) {
  if (!pass || !pass->cb || !pass->cb->device) return nullptr;
  if (!pass->open) {
    pass->cb->device->fail(std::string(call) + ": the compute pass has ended");
    return nullptr;
  }
  return pass->cb->device;
}

Device::Impl* copy_ok(CopyPass* pass, const char* call) {
  if (!pass || !pass->cb || !pass->cb->device) return nullptr;
  if (!pass->open) {
    pass->cb->device->fail(std::string(call) + ": the copy pass has ended");
    return nullptr;
  }
  return pass->cb->device;
}

void push(CommandBuffer* cb, int stage, uint32_t slot, const void* data, uint32_t size, const char* call) {
  if (!cb_ok(cb, call)) return;
  Device::Impl& d = *cb->device;
  if (slot >= kMaxUniformSlots) {
    d.fail(std::string(call) + ": slot " + num(slot) + " (there are 4)");
    return;
  }
  if (size == 0 || !data || size > kMaxUniformBlockSize) {
    d.fail(std::string(call) + ": a block of " + num(size) + " bytes (1 to " + num(kMaxUniformBlockSize) +
           " with data)");
    return;
  }
  d.push_uniforms(*cb, stage, slot, data, size);
}

uint32_t mip_extent(uint32_t size, uint32_t mip) { return std::max(1u, size >> mip); }

// Bytes a texture region occupies in a transfer buffer.
uint64_t region_bytes(const vk::TextureObject& t, uint32_t w, uint32_t h, uint32_t d,
                      uint32_t pixels_per_row, uint32_t rows_per_layer) {
  const vk::FormatInfo& f = vk::format_info(t.info.format);
  uint32_t bs = f.block_size;
  uint64_t row_px = pixels_per_row ? pixels_per_row : w;
  uint64_t rows = rows_per_layer ? rows_per_layer : h;
  uint64_t row_bytes = (row_px + bs - 1) / bs * f.block_bytes;
  uint64_t rows_blocks = (rows + bs - 1) / bs;
  uint64_t h_blocks = (h + bs - 1) / bs;
  uint64_t w_bytes = (uint64_t(w) + bs - 1) / bs * f.block_bytes;
  return (uint64_t(d) - 1) * rows_blocks * row_bytes + (h_blocks - 1) * row_bytes + w_bytes;
}

// Checks a texture region against the texture; an empty string when fine.
std::string region_problem(const vk::TextureObject& t, uint32_t mip, uint32_t layer, uint32_t x, uint32_t y,
                           uint32_t z, uint32_t w, uint32_t h, uint32_t d) {
  if (mip >= t.info.num_levels) return "mip level " + num(mip) + " of a texture with " + num(t.info.num_levels);
  bool is3d = t.info.type == TextureType::Tex3D;
  uint32_t layers = is3d ? 1 : t.info.layer_count_or_depth;
  if (layer >= layers) return "layer " + num(layer) + " of a texture with " + num(layers);
  uint32_t mw = mip_extent(t.info.width, mip), mh = mip_extent(t.info.height, mip);
  uint32_t md = is3d ? mip_extent(t.info.layer_count_or_depth, mip) : 1;
  if (w == 0 || h == 0 || d == 0) return "an empty region";
  if (uint64_t(x) + w > mw || uint64_t(y) + h > mh || uint64_t(z) + d > md)
    return "region (" + num(x) + ", " + num(y) + ", " + num(z) + ") + " + num(w) + " x " + num(h) + " x " +
           num(d) + " outside mip " + num(mip) + " of " + num(mw) + " x " + num(mh) + " x " + num(md);
  uint32_t bs = vk::format_info(t.info.format).block_size;
  if (bs > 1 && (x % bs || y % bs || ((w % bs) && x + w != mw) || ((h % bs) && y + h != mh)))
    return "a compressed region not on 4 x 4 blocks";
  if (t.info.sample_count != SampleCount::x1) return "a multisampled texture (copies need one sample)";
  return {};
}

}  // namespace

void push_vertex_uniform_data(CommandBuffer* cb, uint32_t slot, const void* data, uint32_t size) {
  push(cb, vk::kVertexStage, slot, data, size, "push_vertex_uniform_data");
}
void push_fragment_uniform_data(CommandBuffer* cb, uint32_t slot, const void* data, uint32_t size) {
  push(cb, vk::kFragmentStage, slot, data, size, "push_fragment_uniform_data");
}
void push_compute_uniform_data(CommandBuffer* cb, uint32_t slot, const void* data, uint32_t size) {
  push(cb, vk::kComputeStage, slot, data, size, "push_compute_uniform_data");
}

// ---- render pass -------------------------------------------------------------

RenderPass* begin_render_pass(CommandBuffer* cb, const ColorTargetInfo* colors, uint32_t count,
                              const DepthStencilTargetInfo* depth) {
  const char* call = "begin_render_pass";
  if (!cb_ok(cb, call)) return nullptr;
  Device::Impl& d = *cb->device;
  auto refuse = [&](const std::string& why) -> RenderPass* {
    d.fail(std::string(call) + ": " + why);
    return nullptr;
  };
  if (cb->pass_open()) return refuse("another pass is still open");
  if (count > 8 || (count && !colors)) return refuse("at most 8 colour targets");
  if (count == 0 && !depth) return refuse("no colour and no depth target");
  int samples = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const ColorTargetInfo& c = colors[i];
    vk::TextureObject* t = d.textures.get(c.texture);
    std::string which = "colour target " + num(i);
    if (!t) return refuse(which + " is null or released");
    if (!(t->info.usage & TextureUsage::ColorTarget)) return refuse(which + " lacks COLOR_TARGET usage");
    bool is3d = t->info.type == TextureType::Tex3D;
    uint32_t layers = is3d ? mip_extent(t->info.layer_count_or_depth, c.mip_level) : t->info.layer_count_or_depth;
    if (c.mip_level >= t->info.num_levels || c.layer_or_depth_plane >= layers)
      return refuse(which + ": mip " + num(c.mip_level) + " layer " + num(c.layer_or_depth_plane) +
                    " is outside the texture");
    // Stands in for a backend that renders into level 0 only (the web tier).
    if (c.mip_level > 0 && std::getenv("TAVRIC_DEBUG_DENY_MIP_TARGETS") != nullptr)
      return refuse(which + ": mip " + num(c.mip_level) + " is not renderable (TAVRIC_DEBUG_DENY_MIP_TARGETS is set)");
    int s = static_cast<int>(t->info.sample_count);
    if (samples >= 0 && s != samples) return refuse("colour targets differ in sample count");
    samples = s;
    if (c.store_op == StoreOp::Resolve || c.store_op == StoreOp::ResolveAndStore) {
      vk::TextureObject* r = d.textures.get(c.resolve_texture);
      if (t->info.sample_count == SampleCount::x1) return refuse(which + " resolves but is not multisampled");
      if (!r) return refuse(which + ": the resolve texture is null or released");
      if (r->info.sample_count != SampleCount::x1 || !(r->info.usage & TextureUsage::ColorTarget) ||
          r->info.format != t->info.format)
        return refuse(which + ": the resolve texture must be a one-sample COLOR_TARGET of the same format");
      if (c.resolve_mip_level >= r->info.num_levels ||
          c.resolve_layer >= (r->info.type == TextureType::Tex3D ? 1 : r->info.layer_count_or_depth))
        return refuse(which + ": the resolve mip or layer is outside the resolve texture");
      if (mip_extent(r->info.width, c.resolve_mip_level) != mip_extent(t->info.width, c.mip_level) ||
          mip_extent(r->info.height, c.resolve_mip_level) != mip_extent(t->info.height, c.mip_level))
        return refuse(which + ": the resolve texture's size differs");
    }
  }
  if (depth) {
    vk::TextureObject* t = d.textures.get(depth->texture);
    if (!t) return refuse("the depth-stencil target is null or released");
    if (!(t->info.usage & TextureUsage::DepthStencilTarget))
      return refuse("the depth-stencil target lacks DEPTH_STENCIL_TARGET usage");
    if (samples >= 0 && static_cast<int>(t->info.sample_count) != samples)
      return refuse("the depth-stencil target's sample count differs from the colour targets'");
    if (depth->store_op == StoreOp::Resolve || depth->store_op == StoreOp::ResolveAndStore)
      return refuse("a depth-stencil target cannot resolve");
  }
  return d.begin_render(*cb, colors, count, depth);
}

void bind_graphics_pipeline(RenderPass* pass, GraphicsPipeline pipeline) {
  Device::Impl* d = render_ok(pass, "bind_graphics_pipeline");
  if (!d) return;
  vk::PipelineObject* p = d->graphics_pipelines.get(pipeline);
  if (!p) {
    d->fail("bind_graphics_pipeline: the pipeline is null or released");
    return;
  }
  if (p->color_formats != pass->color_formats || p->depth_format != pass->depth_format) {
    d->fail("bind_graphics_pipeline: the pipeline's target formats differ from the render pass's targets");
    return;
  }
  if (p->sample_count != pass->sample_count) {
    d->fail("bind_graphics_pipeline: the pipeline's sample count " + num(p->sample_count) +
            " differs from the targets' " + num(pass->sample_count));
    return;
  }
  d->bind_pipeline(*pass, *p);
}

void set_viewport(RenderPass* pass, const Viewport& viewport) {
  Device::Impl* d = render_ok(pass, "set_viewport");
  if (!d) return;
  if (!(viewport.w > 0) || !(viewport.h > 0)) {
    d->fail("set_viewport: the viewport has no area");
    return;
  }
  d->set_viewport(*pass, viewport);
}

void set_scissor(RenderPass* pass, const Rect& scissor) {
  Device::Impl* d = render_ok(pass, "set_scissor");
  if (d) d->set_scissor(*pass, scissor);
}

void bind_vertex_buffers(RenderPass* pass, uint32_t first, const BufferBinding* b, uint32_t n) {
  Device::Impl* d = render_ok(pass, "bind_vertex_buffers");
  if (!d || n == 0) return;
  if (!b || uint64_t(first) + n > 16) {
    d->fail("bind_vertex_buffers: slots " + num(first) + " + " + num(n) + " (there are 16)");
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    vk::BufferObject* o = d->buffers.get(b[i].buffer);
    if (!o || !(o->info.usage & BufferUsage::Vertex) || b[i].offset >= o->info.size) {
      d->fail("bind_vertex_buffers: binding " + num(i) +
              " is null, released, not a VERTEX buffer, or its offset is past its end");
      return;
    }
  }
  d->bind_vertex_buffers(*pass, first, b, n);
}

void bind_index_buffer(RenderPass* pass, const BufferBinding& binding, IndexElementSize size) {
  Device::Impl* d = render_ok(pass, "bind_index_buffer");
  if (!d) return;
  vk::BufferObject* o = d->buffers.get(binding.buffer);
  uint32_t unit = size == IndexElementSize::Bits32 ? 4 : 2;
  if (!o || !(o->info.usage & BufferUsage::Index) || binding.offset >= o->info.size || binding.offset % unit) {
    d->fail("bind_index_buffer: null, released, not an INDEX buffer, or a misaligned or out-of-range offset");
    return;
  }
  d->bind_index_buffer(*pass, binding, size);
}

namespace {

void bind_samplers(RenderPass* pass, int stage, uint32_t first, const TextureSamplerBinding* b, uint32_t n,
                   const char* call) {
  Device::Impl* d = render_ok(pass, call);
  if (!d || n == 0) return;
  if (!b || uint64_t(first) + n > StageBindings::kMaxSamplers) {
    d->fail(std::string(call) + ": slots " + num(first) + " + " + num(n) + " (there are 16)");
    return;
  }
  StageBindings& s = pass->stages[stage];
  for (uint32_t i = 0; i < n; ++i) {
    vk::TextureObject* t = d->textures.get(b[i].texture);
    vk::SamplerObject* smp = d->samplers.get(b[i].sampler);
    if (!t || !(t->info.usage & TextureUsage::Sampler)) {
      d->fail(std::string(call) + ": the texture of binding " + num(i) + " is null, released or lacks SAMPLER usage");
      return;
    }
    if (!smp) {
      d->fail(std::string(call) + ": the sampler of binding " + num(i) + " is null or released");
      return;
    }
    for (const PassTarget& target : pass->targets) {
      if (target.image == t->active()) {
        d->fail(std::string(call) + ": binding " + num(i) + " samples a target of this render pass");
        return;
      }
    }
    // Re-binding what is bound already keeps the descriptor set.
    const bool encoded = b[i].encoded_bytes && t->active()->encoded_view != VK_NULL_HANDLE;
    if (s.samplers[first + i].first != t->active() || s.samplers[first + i].second != smp ||
        s.encoded_bytes[first + i] != encoded) {
      d->use(*pass->cb, *t->active());
      d->use(*pass->cb, *smp);
      s.samplers[first + i] = {t->active(), smp};
      s.encoded_bytes[first + i] = encoded;
      s.dirty = true;
    }
  }
}

template <typename T, typename Pool, typename Check>
bool gather(Device::Impl& d, CommandBuffer& cb, Pool& pool, const T* handles, uint32_t first, uint32_t n,
            const char* call, Check usage_ok, auto* out) {
  if (!handles || uint64_t(first) + n > StageBindings::kMaxStorage) {
    d.fail(std::string(call) + ": slots " + num(first) + " + " + num(n) + " (there are 8)");
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    auto* o = pool.get(handles[i]);
    if (!o || !usage_ok(*o)) {
      d.fail(std::string(call) + ": binding " + num(i) + " is null, released or lacks the storage-read usage");
      return false;
    }
    d.use(cb, *o->active());  // kept alive for the pass even if released now
    (*out)[first + i] = o->active();
  }
  return true;
}

}  // namespace

void bind_vertex_samplers(RenderPass* pass, uint32_t first, const TextureSamplerBinding* b, uint32_t n) {
  bind_samplers(pass, 0, first, b, n, "bind_vertex_samplers");
}
void bind_fragment_samplers(RenderPass* pass, uint32_t first, const TextureSamplerBinding* b, uint32_t n) {
  bind_samplers(pass, 1, first, b, n, "bind_fragment_samplers");
}

void bind_fragment_storage_buffers(RenderPass* pass, uint32_t first, const Buffer* b, uint32_t n) {
  const char* call = "bind_fragment_storage_buffers";
  Device::Impl* d = render_ok(pass, call);
  if (!d || n == 0) return;
  if (gather(*d, *pass->cb, d->buffers, b, first, n, call,
             [](const vk::BufferObject& o) { return (o.info.usage & BufferUsage::GraphicsStorageRead) != 0; },
             &pass->stages[1].storage_buffers))
    pass->stages[1].dirty = true;
}

namespace {
Device::Impl* draw_ok(RenderPass* pass, const char* call) {
  Device::Impl* d = render_ok(pass, call);
  if (!d) return nullptr;
  if (!pass->pipeline) {
    d->fail(std::string(call) + ": no graphics pipeline is bound");
    return nullptr;
  }
  uint32_t missing = pass->pipeline->vertex_slots & ~pass->vertex_buffers_bound;
  if (missing) {
    d->fail(std::string(call) + ": the pipeline reads vertex buffer slot " +
            num(static_cast<uint32_t>(__builtin_ctz(missing))) + ", which is not bound");
    return nullptr;
  }
  return d;
}
}  // namespace

void draw_primitives(RenderPass* pass, uint32_t vertices, uint32_t instances, uint32_t first_vertex,
                     uint32_t first_instance) {
  Device::Impl* d = draw_ok(pass, "draw_primitives");
  if (d && vertices && instances) d->draw(*pass, vertices, instances, first_vertex, first_instance);
}

void draw_indexed_primitives(RenderPass* pass, uint32_t indices, uint32_t instances, uint32_t first_index,
                             int32_t vertex_offset, uint32_t first_instance) {
  Device::Impl* d = draw_ok(pass, "draw_indexed_primitives");
  if (!d) return;
  if (!pass->index_bound) {
    d->fail("draw_indexed_primitives: no index buffer is bound");
    return;
  }
  if (indices && instances) d->draw_indexed(*pass, indices, instances, first_index, vertex_offset, first_instance);
}

void draw_indexed_primitives_indirect(RenderPass* pass, Buffer buffer, uint32_t offset, uint32_t count) {
  const char* call = "draw_indexed_primitives_indirect";
  Device::Impl* d = draw_ok(pass, call);
  if (!d || count == 0) return;
  vk::BufferObject* o = d->buffers.get(buffer);
  if (!o || !(o->info.usage & BufferUsage::Indirect) || offset % 4 ||
      uint64_t(offset) + sizeof(IndexedIndirectDrawCommand) * count > o->info.size) {
    d->fail(std::string(call) + ": null, released, not an INDIRECT buffer, or the draws run past its end");
    return;
  }
  if (!pass->index_bound) {
    d->fail(std::string(call) + ": no index buffer is bound");
    return;
  }
  d->draw_indexed_indirect(*pass, *o, offset, count);
}

void end_render_pass(RenderPass* pass) {
  Device::Impl* d = render_ok(pass, "end_render_pass");
  if (d) d->end_render(*pass);
}

// ---- compute pass -------------------------------------------------------------

ComputePass* begin_compute_pass(CommandBuffer* cb, const StorageTextureReadWriteBinding* textures,
                                uint32_t num_textures, const StorageBufferReadWriteBinding* buffers,
                                uint32_t num_buffers) {
  const char* call = "begin_compute_pass";
  if (!cb_ok(cb, call)) return nullptr;
  Device::Impl& d = *cb->device;
  auto refuse = [&](const std::string& why) -> ComputePass* {
    d.fail(std::string(call) + ": " + why);
    return nullptr;
  };
  if (cb->pass_open()) return refuse("another pass is still open");
  if (num_textures > StageBindings::kMaxStorage || num_buffers > StageBindings::kMaxStorage ||
      (num_textures && !textures) || (num_buffers && !buffers))
    return refuse("at most 8 read-write storage textures and 8 buffers");
  for (uint32_t i = 0; i < num_textures; ++i) {
    vk::TextureObject* t = d.textures.get(textures[i].texture);
    if (!t || !(t->info.usage & (TextureUsage::ComputeStorageWrite | TextureUsage::ComputeStorageSimultaneousReadWrite)))
      return refuse("storage texture " + num(i) + " is null, released or lacks COMPUTE_STORAGE_WRITE usage");
    uint32_t layers = t->info.type == TextureType::Tex3D ? 1 : t->info.layer_count_or_depth;
    if (textures[i].mip_level >= t->info.num_levels || textures[i].layer >= layers)
      return refuse("storage texture " + num(i) + ": mip or layer outside the texture");
  }
  for (uint32_t i = 0; i < num_buffers; ++i) {
    vk::BufferObject* o = d.buffers.get(buffers[i].buffer);
    if (!o || !(o->info.usage & BufferUsage::ComputeStorageWrite))
      return refuse("storage buffer " + num(i) + " is null, released or lacks COMPUTE_STORAGE_WRITE usage");
  }
  return d.begin_compute(*cb, textures, num_textures, buffers, num_buffers);
}

void bind_compute_pipeline(ComputePass* pass, ComputePipeline pipeline) {
  Device::Impl* d = compute_ok(pass, "bind_compute_pipeline");
  if (!d) return;
  vk::PipelineObject* p = d->compute_pipelines.get(pipeline);
  if (!p) {
    d->fail("bind_compute_pipeline: the pipeline is null or released");
    return;
  }
  d->bind_pipeline(*pass, *p);
}

void bind_compute_samplers(ComputePass* pass, uint32_t first, const TextureSamplerBinding* b, uint32_t n) {
  Device::Impl* d = compute_ok(pass, "bind_compute_samplers");
  if (!d || n == 0) return;
  if (!b || uint64_t(first) + n > StageBindings::kMaxSamplers) {
    d->fail("bind_compute_samplers: slots " + num(first) + " + " + num(n) + " (there are 16)");
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    vk::TextureObject* t = d->textures.get(b[i].texture);
    vk::SamplerObject* s = d->samplers.get(b[i].sampler);
    if (!t || !s || !(t->info.usage & TextureUsage::Sampler)) {
      d->fail("bind_compute_samplers: binding " + num(i) + " has a null or released texture or sampler, or no SAMPLER usage");
      return;
    }
    d->use(*pass->cb, *t->active());
    d->use(*pass->cb, *s);
    pass->readonly.samplers[first + i] = {t->active(), s};
    pass->readonly.encoded_bytes[first + i] = b[i].encoded_bytes && t->active()->encoded_view != VK_NULL_HANDLE;
  }
  pass->readonly.dirty = true;
}

void bind_compute_storage_buffers(ComputePass* pass, uint32_t first, const Buffer* b, uint32_t n) {
  Device::Impl* d = compute_ok(pass, "bind_compute_storage_buffers");
  if (!d || n == 0) return;
  if (gather(*d, *pass->cb, d->buffers, b, first, n, "bind_compute_storage_buffers",
             [](const vk::BufferObject& o) { return (o.info.usage & BufferUsage::ComputeStorageRead) != 0; },
             &pass->readonly.storage_buffers))
    pass->readonly.dirty = true;
}

void dispatch_compute(ComputePass* pass, uint32_t x, uint32_t y, uint32_t z) {
  Device::Impl* d = compute_ok(pass, "dispatch_compute");
  if (!d) return;
  if (!pass->pipeline) {
    d->fail("dispatch_compute: no compute pipeline is bound");
    return;
  }
  const auto& lim = d->properties.limits.maxComputeWorkGroupCount;
  if (x > lim[0] || y > lim[1] || z > lim[2]) {
    d->fail("dispatch_compute: " + num(x) + " x " + num(y) + " x " + num(z) + " groups exceed the device's limit");
    return;
  }
  if (x && y && z) d->dispatch(*pass, x, y, z);
}

void end_compute_pass(ComputePass* pass) {
  Device::Impl* d = compute_ok(pass, "end_compute_pass");
  if (d) d->end_compute(*pass);
}

// ---- copy pass ---------------------------------------------------------------------

CopyPass* begin_copy_pass(CommandBuffer* cb) {
  if (!cb_ok(cb, "begin_copy_pass")) return nullptr;
  if (cb->pass_open()) {
    cb->device->fail("begin_copy_pass: another pass is still open");
    return nullptr;
  }
  return cb->device->begin_copy(*cb);
}

namespace {
bool transfer_ok(Device::Impl& d, const vk::TransferObject* tb, TransferBufferUsage usage, uint64_t offset,
                 uint64_t bytes, const char* call) {
  if (!tb) {
    d.fail(std::string(call) + ": the transfer buffer is null or released");
    return false;
  }
  if (tb->info.usage != usage) {
    d.fail(std::string(call) + (usage == TransferBufferUsage::Upload ? ": needs an UPLOAD transfer buffer"
                                                                     : ": needs a DOWNLOAD transfer buffer"));
    return false;
  }
  if (offset + bytes > tb->info.size) {
    d.fail(std::string(call) + ": " + num(bytes) + " bytes at offset " + num(offset) + " run past the " +
           num(tb->info.size) + "-byte transfer buffer");
    return false;
  }
  return true;
}
}  // namespace

void upload_to_texture(CopyPass* pass, const TextureTransferInfo& src, const TextureRegion& dst, bool cycle) {
  const char* call = "upload_to_texture";
  Device::Impl* d = copy_ok(pass, call);
  if (!d) return;
  vk::TextureObject* t = d->textures.get(dst.texture);
  if (!t) {
    d->fail(std::string(call) + ": the texture is null or released");
    return;
  }
  std::string problem = region_problem(*t, dst.mip_level, dst.layer, dst.x, dst.y, dst.z, dst.w, dst.h, dst.d);
  if (!problem.empty()) {
    d->fail(std::string(call) + ": " + problem);
    return;
  }
  if ((src.pixels_per_row && src.pixels_per_row < dst.w) || (src.rows_per_layer && src.rows_per_layer < dst.h)) {
    d->fail(std::string(call) + ": pixels_per_row or rows_per_layer is smaller than the region");
    return;
  }
  uint64_t bytes = region_bytes(*t, dst.w, dst.h, dst.d, src.pixels_per_row, src.rows_per_layer);
  if (!transfer_ok(*d, d->transfers.get(src.transfer_buffer), TransferBufferUsage::Upload, src.offset, bytes, call))
    return;
  if (src.offset % vk::format_info(t->info.format).block_bytes) {
    d->fail(std::string(call) + ": the offset is not a multiple of the texel size");
    return;
  }
  d->upload_texture(*pass, src, dst, cycle);
}

void upload_to_buffer(CopyPass* pass, const TransferBufferLocation& src, const BufferRegion& dst, bool cycle) {
  const char* call = "upload_to_buffer";
  Device::Impl* d = copy_ok(pass, call);
  if (!d) return;
  vk::BufferObject* b = d->buffers.get(dst.buffer);
  if (!b || dst.size == 0 || uint64_t(dst.offset) + dst.size > b->info.size) {
    d->fail(std::string(call) + ": the buffer is null or released, or the region is empty or past its end");
    return;
  }
  if (!transfer_ok(*d, d->transfers.get(src.transfer_buffer), TransferBufferUsage::Upload, src.offset, dst.size, call))
    return;
  d->upload_buffer(*pass, src, dst, cycle);
}

void copy_texture_to_texture(CopyPass* pass, const TextureLocation& src, const TextureLocation& dst, uint32_t w,
                             uint32_t h, uint32_t depth, bool cycle) {
  const char* call = "copy_texture_to_texture";
  Device::Impl* d = copy_ok(pass, call);
  if (!d) return;
  vk::TextureObject* s = d->textures.get(src.texture);
  vk::TextureObject* t = d->textures.get(dst.texture);
  if (!s || !t) {
    d->fail(std::string(call) + ": a texture is null or released");
    return;
  }
  std::string problem = region_problem(*s, src.mip_level, src.layer, src.x, src.y, src.z, w, h, depth);
  if (problem.empty()) problem = region_problem(*t, dst.mip_level, dst.layer, dst.x, dst.y, dst.z, w, h, depth);
  if (problem.empty() && vk::format_info(s->info.format).block_bytes != vk::format_info(t->info.format).block_bytes)
    problem = "the two formats differ in texel size";
  if (!problem.empty()) {
    d->fail(std::string(call) + ": " + problem);
    return;
  }
  d->copy_texture(*pass, src, dst, w, h, depth, cycle);
}

void download_from_texture(CopyPass* pass, const TextureRegion& src, const TextureTransferInfo& dst) {
  const char* call = "download_from_texture";
  Device::Impl* d = copy_ok(pass, call);
  if (!d) return;
  vk::TextureObject* t = d->textures.get(src.texture);
  if (!t) {
    d->fail(std::string(call) + ": the texture is null or released");
    return;
  }
  std::string problem = region_problem(*t, src.mip_level, src.layer, src.x, src.y, src.z, src.w, src.h, src.d);
  if (!problem.empty()) {
    d->fail(std::string(call) + ": " + problem);
    return;
  }
  if ((dst.pixels_per_row && dst.pixels_per_row < src.w) || (dst.rows_per_layer && dst.rows_per_layer < src.h)) {
    d->fail(std::string(call) + ": pixels_per_row or rows_per_layer is smaller than the region");
    return;
  }
  uint64_t bytes = region_bytes(*t, src.w, src.h, src.d, dst.pixels_per_row, dst.rows_per_layer);
  if (!transfer_ok(*d, d->transfers.get(dst.transfer_buffer), TransferBufferUsage::Download, dst.offset, bytes, call))
    return;
  d->download_texture(*pass, src, dst);
}

void download_from_buffer(CopyPass* pass, const BufferRegion& src, const TransferBufferLocation& dst) {
  const char* call = "download_from_buffer";
  Device::Impl* d = copy_ok(pass, call);
  if (!d) return;
  vk::BufferObject* b = d->buffers.get(src.buffer);
  if (!b || src.size == 0 || uint64_t(src.offset) + src.size > b->info.size) {
    d->fail(std::string(call) + ": the buffer is null or released, or the region is empty or past its end");
    return;
  }
  if (!transfer_ok(*d, d->transfers.get(dst.transfer_buffer), TransferBufferUsage::Download, dst.offset, src.size, call))
    return;
  d->download_buffer(*pass, src, dst);
}

void end_copy_pass(CopyPass* pass) {
  Device::Impl* d = copy_ok(pass, "end_copy_pass");
  if (d) d->end_copy(*pass);
}

}  // namespace game::gpu

// Recording of render, compute and copy passes, with the layout
// transitions and barriers that keep the renderer free of them. Between
// passes every texture rests in one layout chosen by its usage; a pass moves
// what it touches into the layout it needs and back at its end, and ends
// with a memory barrier so the next pass sees its writes.
#include <algorithm>

#include "gpu/vulkan/backend.h"

namespace game::gpu {

namespace {

// Any op besides Clear and DontCare falls through to LOAD, so an unexpected value keeps the old
// contents rather than losing them.
VkAttachmentLoadOp to_vk(LoadOp op) {
  switch (op) {
    case LoadOp::Clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    case LoadOp::DontCare: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    default: return VK_ATTACHMENT_LOAD_OP_LOAD;
  }
}

// Plain Resolve maps to DONT_CARE: the resolve target receives the averaged result, and the
// multisampled contents may be dropped. ResolveAndStore keeps both.
VkAttachmentStoreOp to_vk(StoreOp op) {
  return op == StoreOp::Store || op == StoreOp::ResolveAndStore ? VK_ATTACHMENT_STORE_OP_STORE
                                                                : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

// A range test on the enum's numeric values. It holds only while the integer formats stay
// contiguous in TextureFormat, from R8_UINT to R32G32B32A32_INT; a format inserted between them
// counts as integer. begin_render uses the answer to choose the resolve mode.
bool is_integer(TextureFormat f) {
  auto i = static_cast<uint32_t>(f);
  return i >= static_cast<uint32_t>(TextureFormat::R8_UINT) &&
         i <= static_cast<uint32_t>(TextureFormat::R32G32B32A32_INT);
}

// A 3D image has a single array layer in Vulkan, and its depth slices are not layers. So a barrier
// for slice 5 of a 3D texture names layer 0 and covers the whole mip, while layer 5 of an array
// texture is named as it is.
uint32_t barrier_layer(const vk::TextureObject& t, uint32_t layer) {
  return t.info.type == TextureType::Tex3D ? 0 : layer;
}
// The same rule for a backing, which is what end_render has at hand: a PassTarget holds the
// backing and not its TextureObject.
uint32_t barrier_layer(const vk::ImageBacking& b, uint32_t layer) {
  return b.type == TextureType::Tex3D ? 0 : layer;
}

// Every barrier here orders all earlier writes before all later accesses.
VkImageMemoryBarrier2 image_barrier(VkImage image, VkImageAspectFlags aspect, VkImageLayout from, VkImageLayout to,
                                    uint32_t base_mip, uint32_t mips, uint32_t base_layer, uint32_t layers) {
  VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  // The widest stages and accesses are used, so a caller gives layouts and a range but need not
  // say which stage wrote the image or which will read it.
  b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  b.oldLayout = from;
  b.newLayout = to;
  // No queue family ownership is transferred; the barrier changes layout and orders accesses
  // within one queue family.
  b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {aspect, base_mip, mips, base_layer, layers};
  return b;
}

}  // namespace

// Records the barrier at once into a raw command buffer. It bypasses the queue that the
// CommandBuffer overload keeps, so it is neither merged with pending transitions nor counted in
// counters.barriers. Transitions still pending in a CommandBuffer are recorded after it, even if
// they were asked for earlier.
void Device::Impl::transition(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect,
                              VkImageLayout from, VkImageLayout to, uint32_t base_mip, uint32_t mips,
                              uint32_t base_layer, uint32_t layers) {
  const VkImageMemoryBarrier2 b = image_barrier(image, aspect, from, to, base_mip, mips, base_layer, layers);
  VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  di.imageMemoryBarrierCount = 1;
  di.pImageMemoryBarriers = &b;
  vkCmdPipelineBarrier2(cmd, &di);
}

// A pass's barriers wait until the next command that needs them, so the
// end of one pass and the start of the next make one barrier: a software
// device drains all its work at every barrier. A transition that a queued
// one undoes cancels it; one that overlaps another queued for the same
// image sends the queue first (barriers in one call are not ordered).
void Device::Impl::transition(CommandBuffer& cb, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                              VkImageLayout to, uint32_t base_mip, uint32_t mips, uint32_t base_layer,
                              uint32_t layers) {
  // The same layout: only the dependency, which the memory barrier's masks cover.
  if (from == to) {
    // An attachment or copy layout that equals the resting layout ends up here, and so costs no
    // image barrier.
    cb.barrier_memory = true;
    return;
  }
  // Gives the exclusive end of a mip or layer range. VK_REMAINING_MIP_LEVELS and
  // VK_REMAINING_ARRAY_LAYERS have the same value, so one test serves both, and returning
  // UINT32_MAX avoids the wrap that base + count would give.
  const auto end = [](uint32_t base, uint32_t count) {
    return count == VK_REMAINING_MIP_LEVELS ? UINT32_MAX : base + count;
  };
  for (size_t i = 0; i < cb.barrier_images.size(); ++i) {
    VkImageMemoryBarrier2& q = cb.barrier_images[i];
    const VkImageSubresourceRange& r = q.subresourceRange;
    // Entries for another image or for disjoint aspects can share a call with the new one, as they
    // touch different subresources.
    if (q.image != image || (r.aspectMask & aspect) == 0) continue;
    // Two half-open ranges overlap when each starts before the other ends. Mips 0-1 (base 0, count
    // 2) against mip 2 (base 2, count 1): 0 < 3 holds but 2 < 2 does not, so they are disjoint.
    const bool mips_overlap = base_mip < end(r.baseMipLevel, r.levelCount) && r.baseMipLevel < end(base_mip, mips);
    const bool layers_overlap =
        base_layer < end(r.baseArrayLayer, r.layerCount) && r.baseArrayLayer < end(base_layer, layers);
    if (!mips_overlap || !layers_overlap) continue;
    // Merging needs exactly the same range. If the ranges only overlap in part, rewriting the
    // queued entry would give the wrong layout to the subresources that the two do not share.
    const bool same = r.aspectMask == aspect && r.baseMipLevel == base_mip && r.levelCount == mips &&
                      r.baseArrayLayer == base_layer && r.layerCount == layers;
    // The queued entry must end where the new one starts, so that A to B and B to C can become A
    // to C. An entry that starts from UNDEFINED is left out of merging and goes to the flush
    // below.
    if (same && q.newLayout == from && q.oldLayout != VK_IMAGE_LAYOUT_UNDEFINED) {
      if (q.oldLayout == to) {
        // The image is already in the wanted layout, as when a target leaves one render pass and
        // enters the next. The ordering between the two uses is still needed, so a plain memory
        // barrier takes the place of the pair.
        cb.barrier_images.erase(cb.barrier_images.begin() + static_cast<std::ptrdiff_t>(i));
        cb.barrier_memory = true;
      } else {
        // Skips the middle layout: a queued attachment-to-rest followed by rest-to-transfer-source
        // becomes one attachment-to-transfer-source barrier.
        q.newLayout = to;
      }
      return;
    }
    // The flush empties barrier_images, which leaves q and r dangling, so the loop must stop here.
    // Nothing is left to compare with anyway, and the new transition goes into an empty queue.
    flush_barriers(cb);
    break;
  }
  cb.barrier_images.push_back(image_barrier(image, aspect, from, to, base_mip, mips, base_layer, layers));
}

// Sets a flag and records nothing, so several requests before the next flush collapse into one
// barrier.
void Device::Impl::memory_barrier(CommandBuffer& cb) { cb.barrier_memory = true; }

// Sends all that is pending as one call and empties the queue. It has to run before the command
// that depends on the barriers; a pass or copy that skipped it would find its images still in
// their old layouts.
void Device::Impl::flush_barriers(CommandBuffer& cb) {
  if (!cb.barrier_memory && cb.barrier_images.empty()) return;
  VkMemoryBarrier2 m{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  m.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  m.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  m.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  m.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  // The count alone decides whether m is used: with image transitions only, it is 0 and the
  // pointer is ignored.
  di.memoryBarrierCount = cb.barrier_memory ? 1 : 0;
  di.pMemoryBarriers = &m;
  di.imageMemoryBarrierCount = static_cast<uint32_t>(cb.barrier_images.size());
  di.pImageMemoryBarriers = cb.barrier_images.data();
  vkCmdPipelineBarrier2(cb.cmd, &di);
  // Counts barrier calls, not the image transitions inside them.
  ++counters.barriers;
  cb.barrier_images.clear();
  cb.barrier_memory = false;
}

// ---- render pass ------------------------------------------------------------

RenderPass* Device::Impl::begin_render(CommandBuffer& cb, const ColorTargetInfo* colors,
                                       uint32_t count, const DepthStencilTargetInfo* depth) {
  // The pass object lives in the command buffer and is reused by each render pass recorded there,
  // so whatever the previous pass left in it is reset first.
  RenderPass& pass = cb.render_pass;
  pass.targets.clear();
  pass.color_formats.clear();
  pass.depth_format = TextureFormat::Invalid;
  pass.pipeline = nullptr;
  pass.stages[0] = StageBindings{};
  pass.stages[1] = StageBindings{};
  pass.index_bound = false;
  pass.vertex_buffers_bound = 0;
  // The render area is the smallest target's size. Starting at the maximum lets the first target
  // set it and later ones shrink it.
  uint32_t width = UINT32_MAX, height = UINT32_MAX;
  // Sized once up front, so the reference taken to an element in the loop and the pointer handed
  // to Vulkan stay valid.
  std::vector<VkRenderingAttachmentInfo> attachments(count);
  // Moves one target from its resting layout into the attachment layout and lists it in
  // pass.targets, from which end_render moves it back. It reads active(), so it must run after any
  // cycling of that texture.
  auto enter = [&](vk::TextureObject& t, uint32_t mip, uint32_t layer, VkImageLayout layout) {
    transition(cb, t.active()->image, t.aspect, t.rest, layout, mip, 1, barrier_layer(t, layer), 1);
    use(cb, *t.active());
    pass.targets.push_back({t.active(), mip, layer});
    // Mip size halves per level but never drops below 1: a width of 256 at mip 3 gives 32, while a
    // width of 4 gives 4 >> 3 = 0, raised to 1.
    width = std::min(width, std::max(1u, t.info.width >> mip));
    height = std::min(height, std::max(1u, t.info.height >> mip));
  };
  for (uint32_t i = 0; i < count; ++i) {
    const ColorTargetInfo& c = colors[i];
    vk::TextureObject& t = *textures.get(c.texture);
    // Cycling is skipped for LoadOp::Load, because the pass then needs the contents that the
    // texture already has. It comes before target_view so that the view belongs to the backing
    // that is active afterwards.
    if (c.cycle && c.load_op != LoadOp::Load && !cycle_texture(t)) return nullptr;
    VkImageView view = target_view(*t.active(), c.mip_level, c.layer_or_depth_plane);
    if (!view) return nullptr;
    VkRenderingAttachmentInfo& a = attachments[i];
    a = VkRenderingAttachmentInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    a.imageView = view;
    a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    a.loadOp = to_vk(c.load_op);
    a.storeOp = to_vk(c.store_op);
    a.clearValue.color = {{c.clear_color.r, c.clear_color.g, c.clear_color.b, c.clear_color.a}};
    enter(t, c.mip_level, c.layer_or_depth_plane, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    pass.color_formats.push_back(t.info.format);
    pass.sample_count = vk::sample_count_value(t.info.sample_count);
    if (c.store_op == StoreOp::Resolve || c.store_op == StoreOp::ResolveAndStore) {
      vk::TextureObject& r = *textures.get(c.resolve_texture);
      if (c.cycle_resolve_texture && !cycle_texture(r)) return nullptr;
      VkImageView rv = target_view(*r.active(), c.resolve_mip_level, c.resolve_layer);
      if (!rv) return nullptr;
      // Averaging has no meaning for integer formats and Vulkan does not allow it for them, so
      // they take sample 0.
      a.resolveMode = is_integer(t.info.format) ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT : VK_RESOLVE_MODE_AVERAGE_BIT;
      a.resolveImageView = rv;
      a.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
      transition(cb, r.active()->image, r.aspect, r.rest, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                 c.resolve_mip_level, 1, barrier_layer(r, c.resolve_layer), 1);
      use(cb, *r.active());
      // The resolve target is listed too, so that end_render returns it to rest. It is not passed
      // through enter and so has no say in the render area.
      pass.targets.push_back({r.active(), c.resolve_mip_level, c.resolve_layer});
    }
  }
  VkRenderingAttachmentInfo depth_att{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingAttachmentInfo stencil_att{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  bool has_stencil = false;
  if (depth) {
    vk::TextureObject& t = *textures.get(depth->texture);
    if (depth->cycle && depth->load_op != LoadOp::Load && !cycle_texture(t)) return nullptr;
    // Depth targets are rendered at mip 0, layer 0; no other level or layer can be asked for here.
    VkImageView view = target_view(*t.active(), 0, 0);
    if (!view) return nullptr;
    depth_att.imageView = view;
    depth_att.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth_att.loadOp = to_vk(depth->load_op);
    depth_att.storeOp = to_vk(depth->store_op);
    depth_att.clearValue.depthStencil = {depth->clear_depth, depth->clear_stencil};
    has_stencil = vk::format_info(t.info.format).stencil;
    if (has_stencil) {
      // Depth and stencil share one image, so the view, layout and clear value are copied, and the
      // load and store ops are then replaced by the stencil ones. The copy has to come after
      // depth_att is filled in.
      stencil_att = depth_att;
      stencil_att.loadOp = to_vk(depth->stencil_load_op);
      stencil_att.storeOp = to_vk(depth->stencil_store_op);
    }
    enter(t, 0, 0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    pass.depth_format = t.info.format;
    pass.sample_count = vk::sample_count_value(t.info.sample_count);
  }
  VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
  ri.renderArea = {{0, 0}, {width, height}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = count;
  ri.pColorAttachments = attachments.data();
  if (depth) ri.pDepthAttachment = &depth_att;
  if (has_stencil) ri.pStencilAttachment = &stencil_att;
  // The transitions queued above must be recorded before rendering begins: the attachments have to
  // be in their layouts at that point, and layout changes are not allowed inside a rendering
  // instance.
  flush_barriers(cb);
  vkCmdBeginRendering(cb.cmd, &ri);
  pass.open = true;
  // The pipelines declare viewport, scissor, blend constants and stencil reference as dynamic, so
  // each must have a value before a draw. These defaults cover the full render area, with zero
  // blend constants and reference.
  set_viewport(pass, {0, 0, float(width), float(height), 0, 1});
  set_scissor(pass, {0, 0, int32_t(width), int32_t(height)});
  float blend[4] = {0, 0, 0, 0};
  vkCmdSetBlendConstants(cb.cmd, blend);
  vkCmdSetStencilReference(cb.cmd, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
  return &pass;
}

void Device::Impl::end_render(RenderPass& pass) {
  CommandBuffer& cb = *pass.cb;
  vkCmdEndRendering(cb.cmd);
  // Queues the way back to rest for each color, resolve and depth target. Nothing is recorded yet,
  // so if the next pass uses the same target, its own transition can cancel or merge with this
  // one.
  for (const PassTarget& t : pass.targets) {
    // The old layout must be the one begin_render put the image in. That follows from the
    // backing's depth flag alone, as color and resolve targets share one layout.
    VkImageLayout used = t.image->depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                        : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    transition(cb, t.image->image, t.image->aspect, used, t.image->rest, t.mip, 1,
               barrier_layer(*t.image, t.layer), 1);
  }
  memory_barrier(cb);
  pass.targets.clear();
  pass.open = false;
}

void Device::Impl::bind_pipeline(RenderPass& pass, vk::PipelineObject& p) {
  // Rebinding the current pipeline does nothing, and leaves the dirty flags as they are.
  if (pass.pipeline == &p) return;
  vkCmdBindPipeline(pass.cb->cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline);
  use(*pass.cb, p);
  pass.pipeline = &p;
  // The new pipeline may have other descriptor set layouts, so the resources and uniforms of both
  // stages are marked for binding again even though their values have not changed.
  pass.stages[0].dirty = pass.stages[1].dirty = true;
  pass.cb->uniforms_dirty[vk::kVertexStage] = pass.cb->uniforms_dirty[vk::kFragmentStage] = true;
}

// Clip space is the renderer's: +y up, as in Direct3D and Metal. A viewport
// of negative height flips Vulkan's +y-down convention to it.
void Device::Impl::set_viewport(RenderPass& pass, const Viewport& v) {
  // The origin moves to the bottom edge and the height is negated. For a viewport of 0, 0, 800,
  // 600 this gives y = 600 and height = -600, so clip y = +1 lands on row 0, the top.
  VkViewport vp{v.x, v.y + v.h, v.w, -v.h, v.min_depth, v.max_depth};
  vkCmdSetViewport(pass.cb->cmd, 0, 1, &vp);
}

void Device::Impl::set_scissor(RenderPass& pass, const Rect& r) {
  // Vulkan forbids negative scissor offsets, and a negative width or height would turn into a huge
  // unsigned extent, so each value is raised to at least 0.
  VkRect2D rect{{std::max(r.x, 0), std::max(r.y, 0)},
                {uint32_t(std::max(r.w, 0)), uint32_t(std::max(r.h, 0))}};
  vkCmdSetScissor(pass.cb->cmd, 0, 1, &rect);
}

void Device::Impl::bind_vertex_buffers(RenderPass& pass, uint32_t first, const BufferBinding* b,
                                       uint32_t n) {
  // The arrays bound n to 16 per call; callers must keep within that.
  VkBuffer bufs[16];
  VkDeviceSize offs[16];
  for (uint32_t i = 0; i < n; ++i) {
    vk::BufferObject& o = *buffers.get(b[i].buffer);
    use(*pass.cb, *o.active());
    bufs[i] = o.active()->buffer;
    offs[i] = b[i].offset;
    // One bit per bound slot: first = 2 with n = 2 sets bits 2 and 3. The pipeline's vertex_slots
    // uses the same numbering.
    pass.vertex_buffers_bound |= 1u << (first + i);
  }
  vkCmdBindVertexBuffers(pass.cb->cmd, first, n, bufs, offs);
}

void Device::Impl::bind_index_buffer(RenderPass& pass, const BufferBinding& b, IndexElementSize size) {
  vk::BufferObject& o = *buffers.get(b.buffer);
  use(*pass.cb, *o.active());
  // Any size other than Bits32 is read as 16-bit indices.
  vkCmdBindIndexBuffer(pass.cb->cmd, o.active()->buffer, b.offset,
                       size == IndexElementSize::Bits32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
  pass.index_bound = true;
}

void Device::Impl::draw(RenderPass& pass, uint32_t vertices, uint32_t instances,
                        uint32_t first_vertex, uint32_t first_instance) {
  // When flush_graphics fails the draw is dropped silently; the caller gets no result to test. The
  // other draw calls and dispatch act the same way.
  if (!flush_graphics(pass)) return;
  vkCmdDraw(pass.cb->cmd, vertices, instances, first_vertex, first_instance);
}

void Device::Impl::draw_indexed(RenderPass& pass, uint32_t indices, uint32_t instances,
                                uint32_t first_index, int32_t vertex_offset, uint32_t first_instance) {
  if (!flush_graphics(pass)) return;
  vkCmdDrawIndexed(pass.cb->cmd, indices, instances, first_index, vertex_offset, first_instance);
}

void Device::Impl::draw_indexed_indirect(RenderPass& pass, vk::BufferObject& buffer, uint32_t offset,
                                         uint32_t count) {
  if (!flush_graphics(pass)) return;
  use(*pass.cb, *buffer.active());
  // The GPU reads the buffer directly, so IndexedIndirectDrawCommand must keep the field layout of
  // VkDrawIndexedIndirectCommand.
  constexpr uint32_t stride = sizeof(IndexedIndirectDrawCommand);
  // Without multi-draw indirect, one call per draw.
  uint32_t calls = features.multiDrawIndirect ? 1 : count;
  uint32_t per_call = features.multiDrawIndirect ? count : 1;
  for (uint32_t i = 0; i < calls; ++i) {
    // Steps through the commands one stride at a time. With a 20-byte stride, offset 40 and count
    // 3, the fallback issues calls at 40, 60 and 80; with multi-draw there is one call at 40. The
    // cast keeps the product in 64 bits.
    VkDeviceSize at = offset + VkDeviceSize(i) * stride;
    vkCmdDrawIndexedIndirect(pass.cb->cmd, buffer.active()->buffer, at, per_call, stride);
  }
}

// ---- compute pass -------------------------------------------------------------

ComputePass* Device::Impl::begin_compute(CommandBuffer& cb, const StorageTextureReadWriteBinding* tex,
                                         uint32_t num_tex, const StorageBufferReadWriteBinding* bufs,
                                         uint32_t num_bufs) {
  ComputePass& pass = cb.compute_pass;
  pass.pipeline = nullptr;
  pass.readonly = StageBindings{};
  pass.rw_targets.clear();
  pass.rw_buffers.clear();
  pass.rw_dirty = true;
  // Makes writes from earlier work visible to the first dispatch. It stays pending until dispatch
  // flushes it.
  memory_barrier(cb);
  for (uint32_t i = 0; i < num_tex; ++i) {
    vk::TextureObject& t = *textures.get(tex[i].texture);
    if (tex[i].cycle && !cycle_texture(t)) return nullptr;
    use(cb, *t.active());
    // No layout transition is queued for these textures: they are used in their resting layout, so
    // end_compute has none to undo.
    pass.rw_targets.push_back({t.active(), tex[i].mip_level, tex[i].layer});
  }
  for (uint32_t i = 0; i < num_bufs; ++i) {
    vk::BufferObject& o = *buffers.get(bufs[i].buffer);
    if (bufs[i].cycle && !cycle_buffer(o)) return nullptr;
    use(cb, *o.active());
    pass.rw_buffers.push_back(o.active());
  }
  pass.open = true;
  return &pass;
}

void Device::Impl::bind_pipeline(ComputePass& pass, vk::PipelineObject& p) {
  if (pass.pipeline == &p) return;
  vkCmdBindPipeline(pass.cb->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, p.pipeline);
  use(*pass.cb, p);
  pass.pipeline = &p;
  // Both descriptor sets and the uniforms must be bound again, since the new pipeline may lay them
  // out differently.
  pass.readonly.dirty = true;
  pass.rw_dirty = true;
  pass.cb->uniforms_dirty[vk::kComputeStage] = true;
}

void Device::Impl::dispatch(ComputePass& pass, uint32_t x, uint32_t y, uint32_t z) {
  if (!flush_compute(pass)) return;
  // Sends the barrier asked for by begin_compute, or by the dispatch before this one, ahead of the
  // new work.
  flush_barriers(*pass.cb);
  vkCmdDispatch(pass.cb->cmd, x, y, z);
  // Dispatches in one pass see each other's writes, in order.
  memory_barrier(*pass.cb);
}

void Device::Impl::end_compute(ComputePass& pass) {
  memory_barrier(*pass.cb);
  pass.rw_targets.clear();
  pass.rw_buffers.clear();
  pass.open = false;
}

// ---- copy pass ------------------------------------------------------------------

CopyPass* Device::Impl::begin_copy(CommandBuffer& cb) {
  memory_barrier(cb);
  cb.copy_pass.open = true;
  return &cb.copy_pass;
}

namespace {

// Builds the region for copies in both directions between a transfer buffer and one mip and layer
// of a texture. Row length and rows per layer are in texels, and Vulkan takes 0 for either as
// tightly packed.
VkBufferImageCopy image_copy(const vk::TextureObject& t, const TextureRegion& r, uint32_t offset,
                             uint32_t pixels_per_row, uint32_t rows_per_layer) {
  VkBufferImageCopy c{};
  c.bufferOffset = offset;
  c.bufferRowLength = pixels_per_row;
  c.bufferImageHeight = rows_per_layer;
  VkImageAspectFlags aspect = t.aspect;
  // A buffer-image copy may name just one aspect, so for a combined depth-stencil texture the
  // depth part is copied and stencil is left alone.
  if (aspect & VK_IMAGE_ASPECT_DEPTH_BIT) aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  bool is3d = t.info.type == TextureType::Tex3D;
  // For a 3D texture z and d select slices within layer 0; for other types the layer selects and z
  // is ignored. With layer = 2 and z = 5, a 3D texture uses layer 0 at z 5, and an array uses
  // layer 2 at z 0.
  c.imageSubresource = {aspect, r.mip_level, is3d ? 0 : r.layer, 1};
  c.imageOffset = {int32_t(r.x), int32_t(r.y), is3d ? int32_t(r.z) : 0};
  c.imageExtent = {r.w, r.h, is3d ? r.d : 1};
  return c;
}

}  // namespace

void Device::Impl::upload_texture(CopyPass& pass, const TextureTransferInfo& src,
                                  const TextureRegion& dst, bool cycle) {
  CommandBuffer& cb = *pass.cb;
  vk::TransferObject& tb = *transfers.get(src.transfer_buffer);
  vk::TextureObject& t = *textures.get(dst.texture);
  // Must come before active() is read. If cycling fails, the upload is dropped with nothing
  // recorded.
  if (cycle && !cycle_texture(t)) return;
  use(cb, *tb.active());
  use(cb, *t.active());
  uint32_t layer = barrier_layer(t, dst.layer);
  transition(cb, t.active()->image, t.aspect, t.rest, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
             dst.mip_level, 1, layer, 1);
  VkBufferImageCopy c = image_copy(t, dst, src.offset, src.pixels_per_row, src.rows_per_layer);
  flush_barriers(cb);
  vkCmdCopyBufferToImage(cb.cmd, tb.active()->buffer, t.active()->image,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
  // Queued, not recorded. A second upload to the same mip and layer asks for rest to TRANSFER_DST,
  // which cancels this entry and leaves a memory barrier, so the image stays in the copy layout
  // between the two.
  transition(cb, t.active()->image, t.aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t.rest,
             dst.mip_level, 1, layer, 1);
}

void Device::Impl::upload_buffer(CopyPass& pass, const TransferBufferLocation& src,
                                 const BufferRegion& dst, bool cycle) {
  CommandBuffer& cb = *pass.cb;
  vk::TransferObject& tb = *transfers.get(src.transfer_buffer);
  vk::BufferObject& b = *buffers.get(dst.buffer);
  if (cycle && !cycle_buffer(b)) return;
  use(cb, *tb.active());
  use(cb, *b.active());
  VkBufferCopy c{src.offset, dst.offset, dst.size};
  // Buffers have no layout; what this sends is the ordering asked for by begin_copy or by an
  // earlier copy in the pass.
  flush_barriers(cb);
  vkCmdCopyBuffer(cb.cmd, tb.active()->buffer, b.active()->buffer, 1, &c);
  // Orders this write before the next copy, which may read or overwrite the same range.
  memory_barrier(cb);
}

void Device::Impl::copy_texture(CopyPass& pass, const TextureLocation& src, const TextureLocation& dst,
                                uint32_t w, uint32_t h, uint32_t d, bool cycle) {
  CommandBuffer& cb = *pass.cb;
  vk::TextureObject& s = *textures.get(src.texture);
  vk::TextureObject& t = *textures.get(dst.texture);
  // A copy within one texture is not cycled: source and destination share the active backing, so
  // replacing it would take the source contents away.
  if (cycle && &s != &t && !cycle_texture(t)) return;
  use(cb, *s.active());
  use(cb, *t.active());
  // Each side is mapped by its own type, so slices of a 3D texture can be copied to or from layers
  // of an array.
  uint32_t sl = barrier_layer(s, src.layer), tl = barrier_layer(t, dst.layer);
  transition(cb, s.active()->image, s.aspect, s.rest, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
             src.mip_level, 1, sl, 1);
  transition(cb, t.active()->image, t.aspect, t.rest, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
             dst.mip_level, 1, tl, 1);
  VkImageCopy c{};
  // Image-to-image copies take the full aspect mask, so stencil travels along with depth here,
  // unlike in the buffer copies.
  c.srcSubresource = {s.aspect, src.mip_level, sl, 1};
  c.srcOffset = {int32_t(src.x), int32_t(src.y), s.info.type == TextureType::Tex3D ? int32_t(src.z) : 0};
  c.dstSubresource = {t.aspect, dst.mip_level, tl, 1};
  c.dstOffset = {int32_t(dst.x), int32_t(dst.y), t.info.type == TextureType::Tex3D ? int32_t(dst.z) : 0};
  c.extent = {w, h, d};
  // Both transitions must be in effect before the copy, which names the two transfer layouts.
  flush_barriers(cb);
  vkCmdCopyImage(cb.cmd, s.active()->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t.active()->image,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
  transition(cb, s.active()->image, s.aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.rest,
             src.mip_level, 1, sl, 1);
  transition(cb, t.active()->image, t.aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t.rest,
             dst.mip_level, 1, tl, 1);
}

void Device::Impl::download_texture(CopyPass& pass, const TextureRegion& src,
                                    const TextureTransferInfo& dst) {
  CommandBuffer& cb = *pass.cb;
  vk::TextureObject& t = *textures.get(src.texture);
  vk::TransferObject& tb = *transfers.get(dst.transfer_buffer);
  use(cb, *t.active());
  use(cb, *tb.active());
  uint32_t layer = barrier_layer(t, src.layer);
  // Reading also needs a layout change. The texture goes back to rest right after the copy, so
  // later passes can rely on its resting layout.
  transition(cb, t.active()->image, t.aspect, t.rest, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
             src.mip_level, 1, layer, 1);
  VkBufferImageCopy c = image_copy(t, src, dst.offset, dst.pixels_per_row, dst.rows_per_layer);
  flush_barriers(cb);
  vkCmdCopyImageToBuffer(cb.cmd, t.active()->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                         tb.active()->buffer, 1, &c);
  transition(cb, t.active()->image, t.aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t.rest,
             src.mip_level, 1, layer, 1);
}

void Device::Impl::download_buffer(CopyPass& pass, const BufferRegion& src,
                                   const TransferBufferLocation& dst) {
  CommandBuffer& cb = *pass.cb;
  vk::BufferObject& b = *buffers.get(src.buffer);
  vk::TransferObject& tb = *transfers.get(dst.transfer_buffer);
  use(cb, *b.active());
  use(cb, *tb.active());
  VkBufferCopy c{src.offset, dst.offset, src.size};
  // Earlier writes to the source buffer must be visible before it is read.
  flush_barriers(cb);
  vkCmdCopyBuffer(cb.cmd, b.active()->buffer, tb.active()->buffer, 1, &c);
  memory_barrier(cb);
}

void Device::Impl::end_copy(CopyPass& pass) {
  // Host reads of downloaded data are made visible by the fence wait; the
  // barrier orders the copies before later passes.
  memory_barrier(*pass.cb);
  pass.open = false;
}

}  // namespace game::gpu

// Descriptor sets per stage and the per-command-buffer uniform ring.
// Resource sets are allocated from pools owned by the command buffer and
// reset when its fence has signalled. Uniform blocks are copied into 1 MB
// host-visible chunks and bound through dynamic uniform buffers, so a push
// of several KB costs one copy and one offset.
#include <algorithm>
#include <cstring>

#include "gpu/vulkan/backend.h"

namespace game::gpu {

namespace {
// Sizes the resource pools created in allocate_set, both their set limit and their descriptor
// budgets. Uniform sets come from separate pools sized in take_chunk.
constexpr uint32_t kSetsPerPool = 1024;
}

// Hands out a recycled chunk when there is one, otherwise builds a buffer together with all the
// descriptor sets that can ever point at it. Since those sets are written once here, pushing
// uniforms later needs no descriptor update. uniform_chunks owns the chunk; the returned pointer
// is borrowed and comes back through release_cb_descriptors. Returns null on failure.
vk::UniformChunk* Device::Impl::take_chunk() {
  if (!free_chunks.empty()) {
    vk::UniformChunk* c = free_chunks.back();
    free_chunks.pop_back();
    return c;
  }
  auto c = std::make_unique<vk::UniformChunk>();
  VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bci.size = vk::UniformChunk::kSize;
  bci.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (!check(vkCreateBuffer(device, &bci, nullptr, &c->buffer), "vkCreateBuffer (uniform ring)"))
    return nullptr;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device, c->buffer, &req);
  std::string err;
  // Upload memory is host-visible and coherent, so the allocator supplies a mapped pointer and
  // push_uniforms can write without flushing.
  if (!memory.allocate(req, vk::MemoryUse::Upload, true, &c->memory, &err) ||
      !check(vkBindBufferMemory(device, c->buffer, c->memory.memory, c->memory.offset),
             "vkBindBufferMemory (uniform ring)")) {
    // err has text only when the allocator itself failed; after a failed bind it is empty.
    if (!err.empty()) fail(err);
    vkDestroyBuffer(device, c->buffer, nullptr);
    memory.free(c->memory);
    return nullptr;
  }
  // The sets of every slot count and window choice, allocated from pools of
  // the device's own.
  std::vector<VkDescriptorSetLayout> layouts;
  std::vector<std::pair<uint32_t, uint32_t>> keys;  // (count, window choice)
  for (uint32_t n = 1; n <= kMaxUniformSlots; ++n) {
    uint32_t choices = 1;
    // A set with n slots needs one variant per combination of windows, kWindows to the power n.
    // With 3 windows and 2 slots, for example, that would be 9 sets.
    for (uint32_t k = 0; k < n; ++k) choices *= vk::UniformChunk::kWindows;
    c->sets[n].assign(choices, VK_NULL_HANDLE);
    for (uint32_t m = 0; m < choices; ++m) {
      layouts.push_back(uniform_set_layout(n));
      keys.emplace_back(n, m);
    }
  }
  std::vector<VkDescriptorSet> allocated(layouts.size(), VK_NULL_HANDLE);
  // The first pass tries the newest pool, and the second runs only if that pool was full, always
  // with a fresh one. Older pools are not tried again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (uniform_pools.empty() || attempt == 1) {
      // Room for four chunks' worth of sets. The descriptor count assumes that each set uses
      // kMaxUniformSlots bindings, which overestimates the smaller sets but can't fall short.
      VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                static_cast<uint32_t>(4 * layouts.size() * kMaxUniformSlots)};
      VkDescriptorPoolCreateInfo pci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
      pci.maxSets = static_cast<uint32_t>(4 * layouts.size());
      pci.poolSizeCount = 1;
      pci.pPoolSizes = &size;
      VkDescriptorPool pool;
      if (!check(vkCreateDescriptorPool(device, &pci, nullptr, &pool), "vkCreateDescriptorPool"))
        return nullptr;
      uniform_pools.push_back(pool);
    }
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = uniform_pools.back();
    ai.descriptorSetCount = static_cast<uint32_t>(layouts.size());
    ai.pSetLayouts = layouts.data();
    VkResult r = vkAllocateDescriptorSets(device, &ai, allocated.data());
    if (r == VK_SUCCESS) break;
    if (attempt == 1 || (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)) {
      check(r, "vkAllocateDescriptorSets (uniform ring)");
      return nullptr;
    }
  }
  VkDescriptorBufferInfo infos[vk::UniformChunk::kWindows];
  for (uint32_t w = 0; w < vk::UniformChunk::kWindows; ++w) {
    // The base offset stays 0 because the dynamic offset given at bind time is added to it. The
    // clamp is needed because Vulkan forbids a uniform range above the device limit.
    infos[w] = {c->buffer, 0, std::min<VkDeviceSize>(vk::kUniformWindowSizes[w], properties.limits.maxUniformBufferRange)};
  }
  std::vector<VkWriteDescriptorSet> writes;
  for (size_t i = 0; i < allocated.size(); ++i) {
    const auto [n, choice] = keys[i];
    c->sets[n][choice] = allocated[i];
    // Reads choice as a number in base kWindows, with binding 0 as the lowest digit. With 3
    // windows, choice 5 gives binding 0 window 2 (5 % 3) and binding 1 window 1 (5 / 3).
    // bind_uniforms builds the index the same way, so the two must change together.
    uint32_t rest = choice;
    for (uint32_t b = 0; b < n; ++b) {
      VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      w.dstSet = allocated[i];
      w.dstBinding = b;
      w.descriptorCount = 1;
      w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
      w.pBufferInfo = &infos[rest % vk::UniformChunk::kWindows];
      rest /= vk::UniformChunk::kWindows;
      writes.push_back(w);
    }
  }
  vkUpdateDescriptorSets(device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
  uniform_chunks.push_back(std::move(c));
  return uniform_chunks.back().get();
}

// Appends the block to the command buffer's current chunk and records where it went; nothing is
// bound until bind_uniforms runs. Earlier blocks are never overwritten, because draws already
// recorded still read them. The caller must keep size within kMaxUniformBlockSize. If no chunk can
// be had, the slot keeps its previous block.
void Device::Impl::push_uniforms(CommandBuffer& cb, int stage, uint32_t slot, const void* data,
                                 uint32_t size) {
  // Tests for room with the largest block size rather than the actual one, so a chunk is retired
  // while a small block might still fit.
  if (!cb.chunk || cb.chunk_offset + kMaxUniformBlockSize > vk::UniformChunk::kSize) {
    vk::UniformChunk* c = take_chunk();
    if (!c) return;
    cb.chunks.push_back(c);
    cb.chunk = c;
    cb.chunk_offset = 0;
  }
  uint32_t offset = static_cast<uint32_t>(cb.chunk_offset);
  std::memcpy(static_cast<char*>(cb.chunk->memory.mapped) + offset, data, size);
  // Rounds up to the next aligned position, since Vulkan requires aligned dynamic offsets. With
  // alignment 256, a 100-byte block at 256 moves the next one to (256 + 100 + 255) / 256 * 256 =
  // 512.
  cb.chunk_offset = (offset + size + uniform_alignment - 1) / uniform_alignment * uniform_alignment;
  cb.uniforms[stage][slot] = {cb.chunk, offset, size};
  cb.uniforms_dirty[stage] = true;
  counters.uniform_bytes += size;
}

// Binds the first count uniform slots of a stage as one prebuilt set plus one dynamic offset per
// slot. If the slots are spread over several chunks, it first gathers them in the current chunk,
// then looks again.
bool Device::Impl::bind_uniforms(CommandBuffer& cb, int stage, uint32_t count,
                                 VkPipelineBindPoint point, VkPipelineLayout layout, uint32_t set) {
  // The dirty flag stays set here, so blocks pushed under a pipeline without uniforms are still
  // bound for a later one that reads them.
  if (count == 0) return true;
  // Every slot of a stage must live in one chunk (one set, one buffer);
  // blocks pushed into an earlier chunk are copied forward.
  for (int round = 0; round < 3; ++round) {
    // Three rounds allow for the current chunk filling up during the copying. Say slot 0 is in
    // current chunk B and slot 1 in A: round one skips slot 0, but copying slot 1 may open chunk
    // C. Round two then moves slot 0 to C, and round three binds.
    vk::UniformChunk* common = nullptr;
    bool mixed = false;
    for (uint32_t s = 0; s < count; ++s) {
      vk::UniformChunk* c = cb.uniforms[stage][s].chunk;
      if (!c) continue;
      if (common && c != common) mixed = true;
      common = common ? common : c;
    }
    // None of these slots was ever pushed, yet the pipeline layout still expects a set, so any
    // chunk will serve.
    if (!common) {
      if (!cb.chunk) {
        vk::UniformChunk* c = take_chunk();
        if (!c) return false;
        cb.chunks.push_back(c);
        cb.chunk = c;
        cb.chunk_offset = 0;
      }
      common = cb.chunk;
    }
    if (!mixed) {
      uint32_t offsets[kMaxUniformSlots] = {};
      uint32_t choice = 0, scale = 1;
      for (uint32_t s = 0; s < count; ++s) {
        const CommandBuffer::UniformSlot& u = cb.uniforms[stage][s];
        // A slot without a block points at the start of the chunk and takes the window for size 0.
        // Its contents are whatever lies there.
        offsets[s] = u.chunk ? u.offset : 0;
        choice += scale * vk::uniform_window_for(u.chunk ? u.size : 0);
        scale *= vk::UniformChunk::kWindows;
      }
      // The offsets must be in binding order, one per dynamic descriptor, which is why the set is
      // picked by the exact count.
      vkCmdBindDescriptorSets(cb.cmd, point, layout, set, 1, &common->sets[count][choice], count, offsets);
      cb.uniforms_dirty[stage] = false;
      return true;
    }
    for (uint32_t s = 0; s < count; ++s) {
      // Taken by value because push_uniforms overwrites this slot's record.
      CommandBuffer::UniformSlot old = cb.uniforms[stage][s];
      // cb.chunk is read afresh for each slot, so after a switch to a new chunk the remaining
      // slots follow it there.
      if (!old.chunk || old.chunk == cb.chunk) continue;
      std::vector<char> copy(static_cast<char*>(old.chunk->memory.mapped) + old.offset,
                             static_cast<char*>(old.chunk->memory.mapped) + old.offset + old.size);
      push_uniforms(cb, stage, s, copy.data(), old.size);
      // push_uniforms has counted the bytes again; taking them off keeps a successful copy from
      // inflating the total.
      counters.uniform_bytes -= old.size;
    }
  }
  fail("uniform ring: could not gather a stage's uniform blocks");
  return false;
}

// Allocates from the command buffer's current pool and moves on to the next when it is full. Sets
// are never freed one by one; they live until release_cb_descriptors resets the pools. Returns a
// null handle on failure.
VkDescriptorSet Device::Impl::allocate_set(CommandBuffer& cb, VkDescriptorSetLayout layout) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (cb.pool_index >= cb.pools.size()) {
      VkDescriptorPool pool = VK_NULL_HANDLE;
      // Pools in this list were reset on release, so they are empty and ready for use.
      if (!free_pools.empty()) {
        pool = free_pools.back();
        free_pools.pop_back();
      } else {
        // A pool can run out of one descriptor type before it reaches its set limit: sets with 8
        // samplers each use up the 4096 sampler descriptors after 512 sets.
        VkDescriptorPoolSize sizes[] = {
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kSetsPerPool * 4},
            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kSetsPerPool},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool}};
        VkDescriptorPoolCreateInfo pci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        pci.maxSets = kSetsPerPool;
        pci.poolSizeCount = 3;
        pci.pPoolSizes = sizes;
        if (!check(vkCreateDescriptorPool(device, &pci, nullptr, &pool), "vkCreateDescriptorPool"))
          return VK_NULL_HANDLE;
      }
      cb.pools.push_back(pool);
    }
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = cb.pools[cb.pool_index];
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkResult r = vkAllocateDescriptorSets(device, &ai, &set);
    if (r == VK_SUCCESS) return set;
    // Only a full or fragmented pool is worth another try; other errors would come back from a new
    // pool too.
    if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL) {
      check(r, "vkAllocateDescriptorSets");
      return VK_NULL_HANDLE;
    }
    ++cb.pool_index;
  }
  fail("vkAllocateDescriptorSets failed: the descriptor pools are exhausted");
  return VK_NULL_HANDLE;
}

namespace {

const char* stage_name(int s) { return s == 0 ? "vertex" : s == 1 ? "fragment" : "compute"; }

// Writes one stage's resource set: samplers, storage textures, storage
// buffers, in binding order. Refuses an unbound slot.
struct SetWriter {
  std::vector<VkDescriptorImageInfo> images;
  std::vector<VkDescriptorBufferInfo> buffers;
  std::vector<VkWriteDescriptorSet> writes;
  // The writes keep pointers into images and buffers, so neither vector may reallocate before
  // vkUpdateDescriptorSets has run. One writer must therefore take no more than 64 images and 32
  // buffers; raise the reserves before allowing more.
  SetWriter() {
    images.reserve(64);
    buffers.reserve(32);
  }
  void image(VkDescriptorSet set, uint32_t binding, VkDescriptorType type, VkDescriptorImageInfo info) {
    images.push_back(info);
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = set;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = type;
    w.pImageInfo = &images.back();
    writes.push_back(w);
  }
  void buffer(VkDescriptorSet set, uint32_t binding, VkBuffer b) {
    buffers.push_back({b, 0, VK_WHOLE_SIZE});
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = set;
    w.dstBinding = binding;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w.pBufferInfo = &buffers.back();
    writes.push_back(w);
  }
};

}  // namespace

// Brings the descriptor sets up to date for a draw, touching only what changed. Vertex resources
// go to set 0 and uniforms to set 1, fragment resources to set 2 and uniforms to set 3. On false
// the stage at fault stays dirty.
bool Device::Impl::flush_graphics(RenderPass& pass) {
  CommandBuffer& cb = *pass.cb;
  vk::PipelineObject& p = *pass.pipeline;
  for (int s = 0; s < 2; ++s) {
    const auto& c = p.counts[s];
    StageBindings& b = pass.stages[s];
    if (b.dirty && c.samplers + c.storage_textures + c.storage_buffers > 0) {
      // A change takes a new set instead of rewriting the old one, which draws already recorded in
      // this command buffer still use.
      VkDescriptorSet set = allocate_set(cb, p.resource_layouts[s]);
      if (!set) return false;
      SetWriter w;
      // Numbering runs on across the three kinds: 2 samplers, 1 storage texture and 1 storage
      // buffer take bindings 0 and 1, 2, and 3. The set layout must use the same order.
      uint32_t binding = 0;
      for (uint32_t i = 0; i < c.samplers; ++i, ++binding) {
        auto [t, smp] = b.samplers[i];
        if (!t || !smp) {
          fail(std::string("draw: ") + stage_name(s) + " sampler slot " + std::to_string(i) +
               " is not bound");
          return false;
        }
        w.image(set, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                {smp->sampler, b.encoded_bytes[i] ? t->encoded_view : t->view, t->rest});
      }
      for (uint32_t i = 0; i < c.storage_textures; ++i, ++binding) {
        vk::ImageBacking* t = b.storage_textures[i];
        if (!t) {
          fail(std::string("draw: ") + stage_name(s) + " storage texture slot " + std::to_string(i) +
               " is not bound");
          return false;
        }
        // Vulkan requires storage images to be accessed in the general layout, whereas the sampled
        // textures above use the layout stored in their rest field.
        w.image(set, binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, {VK_NULL_HANDLE, t->view, VK_IMAGE_LAYOUT_GENERAL});
      }
      for (uint32_t i = 0; i < c.storage_buffers; ++i, ++binding) {
        vk::BufferBacking* o = b.storage_buffers[i];
        if (!o) {
          fail(std::string("draw: ") + stage_name(s) + " storage buffer slot " + std::to_string(i) +
               " is not bound");
          return false;
        }
        w.buffer(set, binding, o->buffer);
      }
      vkUpdateDescriptorSets(device, static_cast<uint32_t>(w.writes.size()), w.writes.data(), 0, nullptr);
      vkCmdBindDescriptorSets(cb.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.layout, s * 2, 1, &set, 0,
                              nullptr);
      b.dirty = false;
    }
    int ustage = s == 0 ? vk::kVertexStage : vk::kFragmentStage;
    if (cb.uniforms_dirty[ustage] &&
        !bind_uniforms(cb, ustage, c.uniform_buffers, VK_PIPELINE_BIND_POINT_GRAPHICS, p.layout, s * 2 + 1))
      return false;
  }
  return true;
}

// The compute counterpart of flush_graphics: read-only resources in set 0, read-write resources in
// set 1, uniforms in set 2. Each has its own dirty flag, so a dispatch that changes only uniforms
// allocates no set.
bool Device::Impl::flush_compute(ComputePass& pass) {
  CommandBuffer& cb = *pass.cb;
  vk::PipelineObject& p = *pass.pipeline;
  const auto& c = p.counts[0];
  StageBindings& b = pass.readonly;
  if (b.dirty && c.samplers + c.storage_textures + c.storage_buffers > 0) {
    VkDescriptorSet set = allocate_set(cb, p.resource_layouts[0]);
    if (!set) return false;
    SetWriter w;
    uint32_t binding = 0;
    for (uint32_t i = 0; i < c.samplers; ++i, ++binding) {
      auto [t, smp] = b.samplers[i];
      if (!t || !smp) {
        fail("dispatch: compute sampler slot " + std::to_string(i) + " is not bound");
        return false;
      }
      w.image(set, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
              {smp->sampler, b.encoded_bytes[i] ? t->encoded_view : t->view, t->rest});
    }
    for (uint32_t i = 0; i < c.storage_textures; ++i, ++binding) {
      vk::ImageBacking* t = b.storage_textures[i];
      if (!t) {
        fail("dispatch: compute read-only storage texture slot " + std::to_string(i) + " is not bound");
        return false;
      }
      w.image(set, binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, {VK_NULL_HANDLE, t->view, VK_IMAGE_LAYOUT_GENERAL});
    }
    for (uint32_t i = 0; i < c.storage_buffers; ++i, ++binding) {
      vk::BufferBacking* o = b.storage_buffers[i];
      if (!o) {
        fail("dispatch: compute read-only storage buffer slot " + std::to_string(i) + " is not bound");
        return false;
      }
      w.buffer(set, binding, o->buffer);
    }
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(w.writes.size()), w.writes.data(), 0, nullptr);
    vkCmdBindDescriptorSets(cb.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, p.layout, 0, 1, &set, 0, nullptr);
    b.dirty = false;
  }
  if (pass.rw_dirty && c.rw_storage_textures + c.rw_storage_buffers > 0) {
    // Read-write resources are fixed for the whole pass, so comparing counts up front replaces the
    // check per slot. Binding more than the pipeline uses is allowed.
    if (pass.rw_targets.size() < c.rw_storage_textures || pass.rw_buffers.size() < c.rw_storage_buffers) {
      fail("dispatch: the pipeline needs " + std::to_string(c.rw_storage_textures) +
           " read-write storage textures and " + std::to_string(c.rw_storage_buffers) +
           " read-write storage buffers; begin_compute_pass bound " +
           std::to_string(pass.rw_targets.size()) + " and " + std::to_string(pass.rw_buffers.size()));
      return false;
    }
    VkDescriptorSet set = allocate_set(cb, p.resource_layouts[1]);
    if (!set) return false;
    SetWriter w;
    uint32_t binding = 0;
    for (uint32_t i = 0; i < c.rw_storage_textures; ++i, ++binding) {
      PassTarget& t = pass.rw_targets[i];
      // Each target names a single mip and layer, so it needs a view of its own and not the
      // texture's usual one.
      VkImageView view = target_view(*t.image, t.mip, t.layer, true);
      if (!view) return false;
      w.image(set, binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
              {VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL});
    }
    for (uint32_t i = 0; i < c.rw_storage_buffers; ++i, ++binding)
      w.buffer(set, binding, pass.rw_buffers[i]->buffer);
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(w.writes.size()), w.writes.data(), 0, nullptr);
    vkCmdBindDescriptorSets(cb.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, p.layout, 1, 1, &set, 0, nullptr);
    pass.rw_dirty = false;
  }
  if (cb.uniforms_dirty[vk::kComputeStage] &&
      !bind_uniforms(cb, vk::kComputeStage, c.uniform_buffers, VK_PIPELINE_BIND_POINT_COMPUTE, p.layout, 2))
    return false;
  return true;
}

// Returns everything the command buffer borrowed and readies it for a new recording. It must not
// run while the GPU may still read the sets or chunks.
void Device::Impl::release_cb_descriptors(CommandBuffer& cb) {
  for (VkDescriptorPool pool : cb.pools) {
    vkResetDescriptorPool(device, pool, 0);
    free_pools.push_back(pool);
  }
  cb.pools.clear();
  cb.pool_index = 0;
  // Chunks go back with their buffer and sets intact, which is what makes reuse in take_chunk
  // cheap.
  for (vk::UniformChunk* c : cb.chunks) free_chunks.push_back(c);
  cb.chunks.clear();
  cb.chunk = nullptr;
  cb.chunk_offset = 0;
  // The old records must go, since another command buffer may soon overwrite those chunks.
  for (auto& stage : cb.uniforms)
    for (auto& slot : stage) slot = {};
  // A new recording starts with nothing bound, so each stage must bind its uniforms at first use.
  for (bool& d : cb.uniforms_dirty) d = true;
}

// Frees the chunks, pools and layouts once the GPU is done with them. Pools still held by a
// command buffer are not reached from here, so release_cb_descriptors must have run first. The
// memory allocator must still be alive.
void Device::Impl::destroy_descriptors() {
  for (auto& c : uniform_chunks) {
    vkDestroyBuffer(device, c->buffer, nullptr);
    memory.free(c->memory);
  }
  uniform_chunks.clear();
  // These are plain pointers to the chunks just destroyed, so they must be dropped as well.
  free_chunks.clear();
  for (VkDescriptorPool p : uniform_pools) vkDestroyDescriptorPool(device, p, nullptr);
  uniform_pools.clear();
  for (VkDescriptorPool p : free_pools) vkDestroyDescriptorPool(device, p, nullptr);
  free_pools.clear();
  for (auto& [key, layout] : set_layouts) vkDestroyDescriptorSetLayout(device, layout, nullptr);
  set_layouts.clear();
}

}  // namespace game::gpu

/*
 * Suballocates Vulkan device memory, so that many small resources share a few large blocks. A
 * request picks a memory type, then takes the first fitting gap in a block of the same type and
 * linearity, or opens a new block; large requests get a block to themselves. Each shared block
 * keeps its gaps in a map from offset to size, which allocation splits and freeing merges. An
 * allocation refers to its block by index, so entries in blocks_ are emptied and reused but never
 * shifted. init must run before anything else.
 */
#include "gpu/vulkan/memory.h"

#include "gpu/vulkan/vk_util.h"

namespace game::gpu::vk {

void MemoryAllocator::init(VkPhysicalDevice physical, VkDevice device) {
  device_ = device;
  vkGetPhysicalDeviceMemoryProperties(physical, &props_);
}

// Returns the first allowed type with both the required and preferred flags, else the first with
// the required ones, or -1. Bit i of bits allows type i, so 0b0110 limits the search to types 1
// and 2.
int MemoryAllocator::find_type(uint32_t bits, VkMemoryPropertyFlags required,
                               VkMemoryPropertyFlags preferred) const {
  int fallback = -1;
  for (uint32_t i = 0; i < props_.memoryTypeCount; ++i) {
    if (!(bits & (1u << i))) continue;
    VkMemoryPropertyFlags f = props_.memoryTypes[i].propertyFlags;
    if ((f & required) != required) continue;
    if ((f & preferred) == preferred) return static_cast<int>(i);
    if (fallback < 0) fallback = static_cast<int>(i);
  }
  return fallback;
}

int MemoryAllocator::new_block(uint32_t type, VkDeviceSize size, bool linear, bool dedicated,
                               std::string* error) {
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = size;
  info.memoryTypeIndex = type;
  auto block = std::make_unique<Block>();
  VkResult r = vkAllocateMemory(device_, &info, nullptr, &block->memory);
  if (r != VK_SUCCESS) {
    if (error) *error = result_text("vkAllocateMemory", r);
    return -1;
  }
  block->type = type;
  block->linear = linear;
  block->dedicated = dedicated;
  block->free[0] = size;
  // The block is mapped whole and stays mapped, because Vulkan doesn't let one memory object be
  // mapped twice and its allocations share the pointer.
  if (props_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
    r = vkMapMemory(device_, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
    if (r != VK_SUCCESS) {
      vkFreeMemory(device_, block->memory, nullptr);
      if (error) *error = result_text("vkMapMemory", r);
      return -1;
    }
  }
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (!blocks_[i]) {
      blocks_[i] = std::move(block);
      return static_cast<int>(i);
    }
  }
  blocks_.push_back(std::move(block));
  return static_cast<int>(blocks_.size() - 1);
}

// Takes the first gap that fits after alignment and returns the leftovers to the map. For 200
// bytes aligned to 256 in a gap from 100 to 500, start is 256, leaving gaps of 156 bytes at 100
// and 44 at 456.
bool MemoryAllocator::carve(Block& block, VkDeviceSize size, VkDeviceSize alignment,
                            VkDeviceSize* offset) {
  for (auto it = block.free.begin(); it != block.free.end(); ++it) {
    VkDeviceSize start = (it->first + alignment - 1) / alignment * alignment;
    VkDeviceSize end = it->first + it->second;
    if (start + size > end) continue;
    VkDeviceSize free_start = it->first;
    block.free.erase(it);
    if (start > free_start) block.free[free_start] = start - free_start;
    if (start + size < end) block.free[start + size] = end - (start + size);
    block.used += size;
    *offset = start;
    return true;
  }
  return false;
}

bool MemoryAllocator::allocate(const VkMemoryRequirements& req, MemoryUse use, bool linear,
                               Allocation* out, std::string* error) {
  VkMemoryPropertyFlags required = 0, preferred = 0;
  switch (use) {
    case MemoryUse::DeviceLocal: preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case MemoryUse::Upload:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
    case MemoryUse::Download:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
  }
  int type = find_type(req.memoryTypeBits, required, preferred);
  if (type < 0) {
    if (error) *error = "no Vulkan memory type fits the resource";
    return false;
  }
  VkDeviceSize alignment = req.alignment ? req.alignment : 1;
  int index = -1;
  VkDeviceSize offset = 0;
  // Anything above half a block would leave much of a shared block unused, so it gets its own.
  if (req.size > kBlockSize / 2) {
    index = new_block(static_cast<uint32_t>(type), req.size, linear, true, error);
    if (index < 0) return false;
    blocks_[index]->free.clear();
    blocks_[index]->used = req.size;
  } else {
    for (size_t i = 0; i < blocks_.size() && index < 0; ++i) {
      Block* b = blocks_[i].get();
      // Linear and non-linear resources stay in separate blocks, as Vulkan may otherwise demand
      // extra spacing between them (bufferImageGranularity).
      if (!b || b->dedicated || b->type != static_cast<uint32_t>(type) || b->linear != linear)
        continue;
      if (carve(*b, req.size, alignment, &offset)) index = static_cast<int>(i);
    }
    if (index < 0) {
      index = new_block(static_cast<uint32_t>(type), kBlockSize, linear, false, error);
      if (index < 0) return false;
      // Can't fail: the block is empty, offset 0 suits any alignment, and the size is at most half
      // of it.
      carve(*blocks_[index], req.size, alignment, &offset);
    }
  }
  Block& b = *blocks_[index];
  out->memory = b.memory;
  out->offset = offset;
  out->size = req.size;
  out->block = index;
  out->mapped = b.mapped ? static_cast<char*>(b.mapped) + offset : nullptr;
  return true;
}

void MemoryAllocator::free(Allocation& a) {
  if (!a || a.block < 0 || static_cast<size_t>(a.block) >= blocks_.size()) return;
  Block* b = blocks_[a.block].get();
  if (!b) return;
  if (b->dedicated) {
    vkFreeMemory(device_, b->memory, nullptr);
    blocks_[a.block].reset();
    a = Allocation{};
    return;
  }
  // Return the range and merge it with its neighbours.
  VkDeviceSize start = a.offset, size = a.size;
  auto next = b->free.lower_bound(start);
  // Merging keeps neighbouring gaps from staying split. Freeing 256 to 512 between gaps 0 to 256
  // and 512 to 1024 leaves one gap from 0 to 1024.
  if (next != b->free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      size += prev->second;
      b->free.erase(prev);
    }
  }
  next = b->free.lower_bound(start);
  if (next != b->free.end() && start + size == next->first) {
    size += next->second;
    b->free.erase(next);
  }
  b->free[start] = size;
  // Uses the allocation's own size, as the local size may now include merged neighbours.
  b->used -= a.size;
  a = Allocation{};
  // Keep one empty block per kind for reuse; give back the others.
  if (b->used == 0) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
      Block* o = blocks_[i].get();
      if (o && o != b && !o->dedicated && o->type == b->type && o->linear == b->linear &&
          o->used == 0) {
        vkFreeMemory(device_, b->memory, nullptr);
        // Empties the slot without erasing it, which would shift the indices held by live
        // allocations.
        for (auto& slot : blocks_)
          if (slot.get() == b) slot.reset();
        return;
      }
    }
  }
}

// Frees each block whether or not allocations remain in it, so resources bound to them must be
// finished with. Freeing also unmaps the memory.
void MemoryAllocator::destroy() {
  for (auto& b : blocks_)
    if (b) vkFreeMemory(device_, b->memory, nullptr);
  blocks_.clear();
}

// Skips emptied slots, so the result can be below blocks_.size().
size_t MemoryAllocator::block_count() const {
  size_t n = 0;
  for (const auto& b : blocks_) n += b ? 1 : 0;
  return n;
}

}  // namespace game::gpu::vk

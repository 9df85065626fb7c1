#pragma once
// Device memory from a few large blocks per memory type. Each block keeps
// an offset-ordered free list; first fit with alignment. Buffers and images
// live in separate blocks so buffer-image granularity never matters. An
// allocation larger than half a block gets a dedicated block of its own.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game::gpu::vk {

struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0;
  VkDeviceSize size = 0;
  void* mapped = nullptr;  // host-visible blocks stay mapped
  int32_t block = -1;
  explicit operator bool() const { return memory != VK_NULL_HANDLE; }
};

enum class MemoryUse { DeviceLocal, Upload, Download };

class MemoryAllocator {
 public:
  static constexpr VkDeviceSize kBlockSize = 32ull << 20;

  void init(VkPhysicalDevice physical, VkDevice device);
  // Allocates memory for the requirements. `linear` marks buffers.
  bool allocate(const VkMemoryRequirements& req, MemoryUse use, bool linear, Allocation* out,
                std::string* error);
  void free(Allocation& allocation);
  void destroy();
  size_t block_count() const;

 private:
  struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint32_t type = 0;
    bool linear = false;
    bool dedicated = false;
    void* mapped = nullptr;
    std::map<VkDeviceSize, VkDeviceSize> free;  // offset -> size
    VkDeviceSize used = 0;
  };
  int find_type(uint32_t bits, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) const;
  bool carve(Block& block, VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize* offset);
  int new_block(uint32_t type, VkDeviceSize size, bool linear, bool dedicated, std::string* error);

  VkDevice device_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties props_{};
  std::vector<std::unique_ptr<Block>> blocks_;  // a freed slot is null
};

}  // namespace game::gpu::vk

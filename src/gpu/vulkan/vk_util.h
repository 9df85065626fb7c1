#pragma once
// Small Vulkan helpers shared by the backend files: result names, checked
// calls and the format table.
#include <vulkan/vulkan.h>

#include <string>

#include "gpu/types.h"

namespace game::gpu::vk {

const char* result_name(VkResult result);

// "vkCreateImage failed: VK_ERROR_OUT_OF_DEVICE_MEMORY"
std::string result_text(const char* call, VkResult result);

struct FormatInfo {
  VkFormat vk = VK_FORMAT_UNDEFINED;
  uint32_t block_bytes = 0;  // bytes per texel, or per 4x4 block when compressed
  uint32_t block_size = 1;   // 1, or 4 for BC formats
  bool depth = false;
  bool stencil = false;
  const char* name = "invalid";
};

const FormatInfo& format_info(TextureFormat format);
TextureFormat format_from_vk(VkFormat format);
inline VkImageAspectFlags aspect_of(const FormatInfo& f) {
  if (f.depth) return VK_IMAGE_ASPECT_DEPTH_BIT | (f.stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
  return VK_IMAGE_ASPECT_COLOR_BIT;
}
VkSampleCountFlagBits to_vk(SampleCount count);
uint32_t sample_count_value(SampleCount count);

}  // namespace game::gpu::vk

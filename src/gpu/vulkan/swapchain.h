#pragma once
// The window's swapchain: surface, images wrapped as layer textures,
// acquire and present semaphores, re-creation when the surface changes.
#include <vulkan/vulkan.h>

#include <vector>

#include "gpu/vulkan/backend.h"

namespace game::gpu::vk {

struct Swapchain {
  SurfaceSource source;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{0, 0};
  std::vector<Texture> images;
  std::vector<VkSemaphore> finished;  // one per image
  std::vector<VkSemaphore> spare_semaphores;
  SwapchainComposition composition = SwapchainComposition::SDR;
  PresentMode mode = PresentMode::Vsync;
  bool stale = false;

  bool surface_format(Device::Impl& d, SwapchainComposition c, VkSurfaceFormatKHR* out) const;
  bool supports_mode(Device::Impl& d, PresentMode m) const;
  // (Re)builds the swapchain at the surface's current size; an empty
  // surface (minimised window) leaves no swapchain and no error.
  bool build(Device::Impl& d);
  void drop_images(Device::Impl& d);
  bool acquire(Device::Impl& d, CommandBuffer& cb, Texture* texture, uint32_t* w, uint32_t* h);
  bool prepare_present(Device::Impl& d, CommandBuffer& cb);
  VkSemaphore render_finished(uint32_t image) const { return finished[image]; }
  bool present(Device::Impl& d, CommandBuffer& cb);
  void return_semaphore(VkSemaphore s) { spare_semaphores.push_back(s); }
  void destroy(Device::Impl& d);
};

}  // namespace game::gpu::vk

// Window claim, the swapchain, and the headless image that stands in for it
// when there is no window.
#include "gpu/vulkan/swapchain.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>

#include "platform/log.h"

namespace game::gpu {

namespace vk {

namespace {

// Finds an exact match of format and colour space together, since a surface lists supported pairs,
// not independent choices. On failure *out is left untouched.
bool pick(const std::vector<VkSurfaceFormatKHR>& formats, VkFormat f, VkColorSpaceKHR cs,
          VkSurfaceFormatKHR* out) {
  for (const auto& sf : formats) {
    if (sf.format == f && sf.colorSpace == cs) {
      *out = sf;
      return true;
    }
  }
  return false;
}

// Vsync, like a value without a case of its own, becomes FIFO, the one mode Vulkan requires of
// surfaces that can present.
VkPresentModeKHR to_vk(PresentMode m) {
  switch (m) {
    case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
    case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
    default: return VK_PRESENT_MODE_FIFO_KHR;
  }
}

}  // namespace

// Reads the surface's format list and picks the pair for the composition. False covers both a
// failed query and a composition the surface lacks, so build turns it into an error while
// supports_composition returns it as a plain answer.
bool Swapchain::surface_format(Device::Impl& d, SwapchainComposition c,
                               VkSurfaceFormatKHR* out) const {
  uint32_t n = 0;
  if (vkGetPhysicalDeviceSurfaceFormatsKHR(d.physical, surface, &n, nullptr) != VK_SUCCESS) return false;
  std::vector<VkSurfaceFormatKHR> formats(n);
  // VK_INCOMPLETE also counts as failure here, so a list that grew between the two calls is not
  // searched in part.
  if (vkGetPhysicalDeviceSurfaceFormatsKHR(d.physical, surface, &n, formats.data()) != VK_SUCCESS)
    return false;
  switch (c) {
    case SwapchainComposition::SDR:
      // The || stops at the first hit, so BGRA is preferred and RGBA is tried only when the
      // surface lacks BGRA.
      return pick(formats, VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, out) ||
             pick(formats, VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, out);
    case SwapchainComposition::SDRLinear:
      return pick(formats, VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, out) ||
             pick(formats, VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR, out);
    case SwapchainComposition::HDRExtendedLinear:
      // Without the flag the list is not searched at all, so the extended colour space is never
      // requested from a device not set up for it.
      return d.has_swapchain_colorspace &&
             pick(formats, VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT, out);
    case SwapchainComposition::HDR10_ST2084:
      return d.has_swapchain_colorspace &&
             pick(formats, VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_HDR10_ST2084_EXT, out);
  }
  return false;
}

bool Swapchain::supports_mode(Device::Impl& d, PresentMode m) const {
  // FIFO is guaranteed by Vulkan, so Vsync needs no query and holds even if the query below would
  // fail.
  if (m == PresentMode::Vsync) return true;
  uint32_t n = 0;
  if (vkGetPhysicalDeviceSurfacePresentModesKHR(d.physical, surface, &n, nullptr) != VK_SUCCESS) return false;
  std::vector<VkPresentModeKHR> modes(n);
  if (vkGetPhysicalDeviceSurfacePresentModesKHR(d.physical, surface, &n, modes.data()) != VK_SUCCESS)
    return false;
  return std::find(modes.begin(), modes.end(), to_vk(m)) != modes.end();
}

// Removes the wrappers, their views and the per-image semaphores, but not the swapchain itself.
// The GPU must be idle: build and destroy both wait before calling this.
void Swapchain::drop_images(Device::Impl& d) {
  for (Texture t : images) {
    auto obj = d.textures.remove(t);
    if (obj) obj->active()->destroy(d.device, d.memory);
  }
  images.clear();
  for (VkSemaphore s : finished) vkDestroySemaphore(d.device, s, nullptr);
  finished.clear();
}

bool Swapchain::build(Device::Impl& d) {
  // Re-creation is rare (resize, mode change): let the GPU finish first so
  // the old images are no longer in use.
  if (!d.wait_idle()) return false;
  // The views refer to images of the current swapchain, so they go before that swapchain is
  // destroyed further down.
  drop_images(d);
  VkSurfaceCapabilitiesKHR caps;
  if (!d.check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d.physical, surface, &caps),
               "vkGetPhysicalDeviceSurfaceCapabilitiesKHR"))
    return false;
  VkExtent2D size = caps.currentExtent;
  uint32_t w = 0, h = 0;
  bool known = false;
  if (source.drawable_size) {
    source.drawable_size(&w, &h);
    known = true;
  }
  // A reported drawable size of zero overrides whatever extent the surface gives. Otherwise the
  // surface's own extent is used, unless it is 0xFFFFFFFF, Vulkan's mark for a surface that takes
  // its size from the swapchain. Then the drawable size is clamped: a width of 5000 with a maximum
  // of 4096 gives 4096.
  if (known && (w == 0 || h == 0)) {
    size = {0, 0};  // minimised
  } else if (size.width == 0xFFFFFFFFu) {
    size = {std::clamp(w, caps.minImageExtent.width, caps.maxImageExtent.width),
            std::clamp(h, caps.minImageExtent.height, caps.maxImageExtent.height)};
  }
  stale = false;
  if (size.width == 0 || size.height == 0) {
    // Minimised: no images until the surface has a size again.
    if (swapchain) vkDestroySwapchainKHR(d.device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    extent = size;
    // Staying stale makes the next acquire call build again, which is how the window gets its
    // images back once it has a size.
    stale = true;
    return true;
  }
  VkSurfaceFormatKHR sf{};
  if (!surface_format(d, composition, &sf)) {
    d.fail("the window's surface offers no format for the asked swapchain composition");
    return false;
  }
  // Asks for three images where the surface permits. A minimum of 2 with a maximum of 2 gives 2, a
  // minimum of 4 gives 4, and a maximum of 0 means no upper limit, so it must not be used in the
  // min.
  uint32_t count = std::max(caps.minImageCount, 3u);
  if (caps.maxImageCount) count = std::min(count, caps.maxImageCount);
  VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  ci.surface = surface;
  ci.minImageCount = count;
  ci.imageFormat = sf.format;
  ci.imageColorSpace = sf.colorSpace;
  ci.imageExtent = size;
  ci.imageArrayLayers = 1;
  ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.preTransform = caps.currentTransform;
  // Opaque is preferred. Otherwise x & -x isolates the lowest supported bit, because exactly one
  // may be set here: 0b1010 yields 0b0010.
  ci.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                          ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                          : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
  // An unsupported mode falls back to FIFO without an error, and the mode field keeps the
  // requested value, so a later build tries it again.
  ci.presentMode = supports_mode(d, mode) ? to_vk(mode) : VK_PRESENT_MODE_FIFO_KHR;
  ci.clipped = VK_TRUE;
  // The old handle has to be alive for this call, so it is destroyed only afterwards. That happens
  // even when creation fails, because Vulkan retires the old swapchain either way.
  ci.oldSwapchain = swapchain;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  VkResult r = vkCreateSwapchainKHR(d.device, &ci, nullptr, &made);
  if (swapchain) vkDestroySwapchainKHR(d.device, swapchain, nullptr);
  swapchain = VK_NULL_HANDLE;
  if (!d.check(r, "vkCreateSwapchainKHR")) return false;
  swapchain = made;
  format = sf.format;
  extent = size;
  uint32_t n = 0;
  vkGetSwapchainImagesKHR(d.device, swapchain, &n, nullptr);
  std::vector<VkImage> vk_images(n);
  if (!d.check(vkGetSwapchainImagesKHR(d.device, swapchain, &n, vk_images.data()),
               "vkGetSwapchainImagesKHR"))
    return false;
  // Wraps each image as a texture so that it can be used through the same handles as other
  // textures. One pass adds one entry to images and one to finished, which keeps both vectors
  // indexed by the driver's image index.
  for (VkImage image : vk_images) {
    auto t = std::make_unique<TextureObject>();
    t->info.format = format_from_vk(format);
    t->info.usage = TextureUsage::ColorTarget;
    t->info.width = size.width;
    t->info.height = size.height;
    // The layout the image is in while a command buffer renders to it: acquire moves it into this
    // layout and prepare_present moves it out again.
    t->rest = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    t->swapchain = true;
    auto b = std::make_unique<ImageBacking>();
    b->image = image;
    // The VkImage belongs to the swapchain and goes away with it. Only the view is created here.
    b->owned = false;
    b->format = t->info.format;
    b->rest = t->rest;
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = format;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!d.check(vkCreateImageView(d.device, &vci, nullptr, &b->view), "vkCreateImageView (swapchain)"))
      return false;
    t->backings.push_back(std::move(b));
    images.push_back(d.textures.add(std::move(t)));
    VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore s;
    if (!d.check(vkCreateSemaphore(d.device, &sci, nullptr, &s), "vkCreateSemaphore")) return false;
    finished.push_back(s);
  }
  return true;
}

// Gets the next image for cb and records its first layout change. True does not promise an image:
// when minimised, or still out of date after a rebuild, it returns true without writing the
// outputs, so the caller must clear them first, as acquire_swapchain does.
bool Swapchain::acquire(Device::Impl& d, CommandBuffer& cb, Texture* texture, uint32_t* w,
                        uint32_t* h) {
  // A window whose drawable size changed gets a new swapchain before the
  // driver has to report it out of date.
  if (swapchain && source.drawable_size) {
    // These locals hide the pointer parameters of the same names; the outputs are written further
    // down, outside this block.
    uint32_t w = 0, h = 0;
    source.drawable_size(&w, &h);
    if (w != extent.width || h != extent.height) stale = true;
  }
  // The second attempt exists for one case: the swapchain is out of date, gets rebuilt and is
  // tried once more. The limit keeps a window that is being resized constantly from holding the
  // caller here.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (stale || !swapchain) {
      if (!build(d)) return false;
      if (!swapchain) return true;  // minimised: no image, no failure
    }
    VkSemaphore sem = VK_NULL_HANDLE;
    // The image index is unknown until the acquire returns, so this semaphore cannot be chosen per
    // image as finished is. It comes from a pool that return_semaphore refills.
    if (!spare_semaphores.empty()) {
      sem = spare_semaphores.back();
      spare_semaphores.pop_back();
    } else {
      VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
      if (!d.check(vkCreateSemaphore(d.device, &sci, nullptr, &sem), "vkCreateSemaphore")) return false;
    }
    uint32_t index = 0;
    VkResult r = vkAcquireNextImageKHR(d.device, swapchain, UINT64_MAX, sem, VK_NULL_HANDLE, &index);
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
      // A failed acquire does not signal the semaphore, so it can go straight back to the pool.
      spare_semaphores.push_back(sem);
      stale = true;
      continue;
    }
    // Suboptimal still delivers an image and signals the semaphore, so the frame goes on with it
    // and the rebuild waits for the next acquire.
    if (r == VK_SUBOPTIMAL_KHR) {
      stale = true;  // rebuilt after this frame's present
    } else if (!d.check(r, "vkAcquireNextImageKHR")) {
      spare_semaphores.push_back(sem);
      return false;
    }
    // From here the command buffer carries the semaphore, the image index and the texture;
    // prepare_present and present read the last two back from it.
    cb.acquire_semaphore = sem;
    cb.swapchain_image = index;
    cb.presents = true;
    TextureObject* t = d.textures.get(images[index]);
    cb.swapchain_texture = t;
    // The previous frame's contents are not kept.
    d.transition(cb, t->active()->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                 t->rest, 0, 1, 0, 1);
    d.use(cb, *t->active());
    *texture = images[index];
    *w = extent.width;
    *h = extent.height;
    return true;
  }
  return true;  // still out of date: treat as no image this frame
}

// Records the change to the layout presentation requires, so it must run while cb is still
// recording, after the last drawing to the image. A command buffer without a swapchain image
// passes through unchanged.
bool Swapchain::prepare_present(Device::Impl& d, CommandBuffer& cb) {
  TextureObject* t = cb.swapchain_texture;
  if (!t) return true;
  d.transition(cb, t->active()->image, VK_IMAGE_ASPECT_COLOR_BIT, t->rest,
               VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 1, 0, 1);
  return true;
}

// Expects a cb that acquired an image, as the index is used unchecked. The work submitted for cb
// must signal render_finished of the same image, because the present waits on that semaphore.
bool Swapchain::present(Device::Impl& d, CommandBuffer& cb) {
  VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  VkSemaphore wait = finished[cb.swapchain_image];
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &wait;
  pi.swapchainCount = 1;
  pi.pSwapchains = &swapchain;
  pi.pImageIndices = &cb.swapchain_image;
  VkResult r = vkQueuePresentKHR(d.queue, &pi);
  // A changed surface is not an error to the caller: the frame counts as presented and the next
  // acquire rebuilds.
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) {
    stale = true;
    return true;
  }
  return d.check(r, "vkQueuePresentKHR");
}

// The order matters: wait for the GPU, then views and semaphores, then the swapchain, and the
// surface last, because Vulkan requires its swapchains to be gone first.
void Swapchain::destroy(Device::Impl& d) {
  d.wait_idle();
  drop_images(d);
  for (VkSemaphore s : spare_semaphores) vkDestroySemaphore(d.device, s, nullptr);
  spare_semaphores.clear();
  if (swapchain) vkDestroySwapchainKHR(d.device, swapchain, nullptr);
  swapchain = VK_NULL_HANDLE;
  if (surface) vkDestroySurfaceKHR(d.instance, surface, nullptr);
  surface = VK_NULL_HANDLE;
}

}  // namespace vk

// Creates the surface, checks that the queue can present to it and builds the first swapchain. The
// member is assigned only after all of that succeeds, so a failed claim leaves the previous state
// in place. A minimised window can still be claimed, since build reports success without images.
bool Device::Impl::claim(const SurfaceSource& source) {
  if (!has_surface_ext) {
    fail("claim_window: this Vulkan driver offers no window surfaces");
    return false;
  }
  auto sc = std::make_unique<vk::Swapchain>();
  sc->source = source;
  uint64_t surface = 0;
  if (!source.create_surface || !source.create_surface(instance, &surface) || !surface) {
    fail("claim_window: the window surface could not be created");
    return false;
  }
  sc->surface = reinterpret_cast<VkSurfaceKHR>(surface);
  VkBool32 supported = VK_FALSE;
  vkGetPhysicalDeviceSurfaceSupportKHR(physical, queue_family, sc->surface, &supported);
  if (!supported) {
    // Nothing but the surface exists yet, so it is released directly; after a failed build,
    // destroy also has to clear up whatever was partly made.
    vkDestroySurfaceKHR(instance, sc->surface, nullptr);
    fail("claim_window: the device's queue cannot present to this window");
    return false;
  }
  if (!sc->build(*this)) {
    sc->destroy(*this);
    return false;
  }
  swapchain = std::move(sc);
  return true;
}

void Device::Impl::release_window() {
  if (!swapchain) return;
  for (auto& cb : all_cbs) {
    if (cb->recording && cb->presents) {
      // Its image and semaphore belong to the swapchain being dropped.
      fail("release_window: a command buffer still holds a swapchain image; submit it first");
      return;
    }
  }
  swapchain->destroy(*this);
  swapchain.reset();
}

// Outputs are cleared first, so a true result with an empty texture means there is nothing to draw
// to this frame.
bool Device::Impl::acquire_swapchain(CommandBuffer& cb, Texture* texture, uint32_t* w, uint32_t* h) {
  *texture = {};
  *w = *h = 0;
  // Keep at most the allowed number of frames in flight.
  while (frame_serials.size() >= frames_allowed) {
    // Waits for the oldest frame first. With two frames allowed and two pending, the caller blocks
    // here until the older one is done.
    if (!wait_serial({frame_serials.front()}, true)) return false;
  }
  if (swapchain) return swapchain->acquire(*this, cb, texture, w, h);
  // Headless: the offscreen image always stands in, so a run without a
  // window renders (and can be read back) like one with a window.
  vk::TextureObject* t = textures.get(headless);
  // Creates the image on first use and again when the headless size changes. The old backings go
  // to retire instead of being destroyed on the spot, because no wait for an idle GPU happens on
  // this path.
  if (!t || t->info.width != headless_width || t->info.height != headless_height) {
    if (t) {
      auto old = textures.remove(headless);
      for (auto& b : old->backings) retire(std::move(b));
    }
    TextureCreateInfo info;
    info.format = TextureFormat::B8G8R8A8_UNORM;
    info.usage = TextureUsage::ColorTarget | TextureUsage::Sampler;
    info.width = headless_width;
    info.height = headless_height;
    info.label = "headless swapchain";
    headless = create_texture(info);
    if (!headless) return false;
  }
  // Marks the frame as headless; presents is not set here, so release_window does not count this
  // command buffer as holding a swapchain image.
  cb.headless_frame = true;
  *texture = headless;
  *w = headless_width;
  *h = headless_height;
  return true;
}

bool Device::Impl::supports_composition(SwapchainComposition c) const {
  if (!swapchain) return c == SwapchainComposition::SDR;
  VkSurfaceFormatKHR sf;
  return swapchain->surface_format(const_cast<Device::Impl&>(*this), c, &sf);
}

bool Device::Impl::supports_present_mode(PresentMode m) const {
  if (!swapchain) return m == PresentMode::Vsync || m == PresentMode::Immediate;
  return swapchain->supports_mode(const_cast<Device::Impl&>(*this), m);
}

// Checks both values before storing either, so a refusal leaves the current settings alone.
// Without a window the present mode is accepted but not stored.
bool Device::Impl::set_swapchain_parameters(SwapchainComposition c, PresentMode m) {
  if (!swapchain) {
    if (c != SwapchainComposition::SDR) {
      fail("set_swapchain_parameters: no window is claimed (the headless image is SDR only)");
      return false;
    }
    return true;
  }
  if (!supports_composition(c)) {
    fail("set_swapchain_parameters: the window does not support this swapchain composition");
    return false;
  }
  if (!supports_present_mode(m)) {
    fail("set_swapchain_parameters: the window does not support this present mode");
    return false;
  }
  swapchain->composition = c;
  swapchain->mode = m;
  // build reads composition and mode from the fields, so they are set first.
  return swapchain->build(*this);
}

TextureFormat Device::Impl::swapchain_format() const {
  // The format is still undefined when the window has been minimised since it was claimed, so the
  // headless format is reported then.
  if (swapchain && swapchain->format != VK_FORMAT_UNDEFINED) return vk::format_from_vk(swapchain->format);
  return TextureFormat::B8G8R8A8_UNORM;
}

}  // namespace game::gpu

// SDL2 window surfaces (the platform layer beneath links SDL2).
namespace game::gpu {
// Both callbacks keep the raw window pointer, so the window must outlive the returned source and
// its copies, including the one the swapchain holds.
SurfaceSource sdl_surface_source(void* sdl_window) {
  SurfaceSource s;
  auto* window = static_cast<SDL_Window*>(sdl_window);
  s.create_surface = [window](void* instance, uint64_t* surface) {
    VkSurfaceKHR made = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(window, static_cast<VkInstance>(instance), &made)) {
      platform::log_error("[gpu] SDL_Vulkan_CreateSurface failed: %s", SDL_GetError());
      return false;
    }
    *surface = reinterpret_cast<uint64_t>(made);
    return true;
  };
  s.drawable_size = [window](uint32_t* w, uint32_t* h) {
    int iw = 0, ih = 0;
    // A minimised window reports 0 by 0, which build takes as the sign to drop the swapchain.
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)) SDL_Vulkan_GetDrawableSize(window, &iw, &ih);
    *w = static_cast<uint32_t>(std::max(iw, 0));
    *h = static_cast<uint32_t>(std::max(ih, 0));
  };
  return s;
}
}  // namespace game::gpu

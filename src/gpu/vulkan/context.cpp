// Instance, validation messenger, physical device choice and the logical
// device with its one graphics+compute queue.
#include <SDL_vulkan.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/vulkan/backend.h"
#include "platform/log.h"

namespace game::gpu {

namespace {

// The messenger asks only for errors and warnings, so no other severity needs a branch. Errors are
// also counted in validation_errors, while warnings are just logged. A message without text is
// logged as "?".
VKAPI_ATTR VkBool32 VKAPI_CALL on_validation(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data,
                                             void* user) {
  // The pointer is the Impl that create_context put in pUserData, so the Impl has to outlive both
  // the messenger and the instance.
  auto* impl = static_cast<Device::Impl*>(user);
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    ++impl->validation_errors;
    platform::log_error("[gpu] validation: %s", data && data->pMessage ? data->pMessage : "?");
  } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
    platform::log_warning("[gpu] validation: %s", data && data->pMessage ? data->pMessage : "?");
  }
  // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask the layer to
  // abort it.
  return VK_FALSE;
}

// A software rasteriser (lavapipe) allocates its binning memory afresh for
// every render pass and frees it after; glibc hands those pages back to the
// kernel (large blocks are unmapped, the heaps' tops trimmed) and the next
// frame faults every one in again, which costs the queue thread more than
// the binning. Freed memory up to these sizes stays in the heap instead.
// Tunables the user set for malloc win.
void keep_freed_memory_resident() {
#if defined(__GLIBC__)
  // The settings are process-wide, so any glibc.malloc entry in the variable leaves both
  // thresholds alone, even if it names a different tunable.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) return;
  // Blocks below 32 MiB now come from the heap instead of their own mapping, and a heap's top is
  // trimmed only once more than 64 MiB lies free there. Setting either value also turns off
  // glibc's own adjustment of the mmap threshold, so both stay as given.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
  for (const auto& e : list)
    if (std::strcmp(e.extensionName, name) == 0) return true;
  return false;
}

// The best candidate so far. The other two fields mean something only while device is not null.
struct PhysicalChoice {
  VkPhysicalDevice device = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  uint32_t queue_family = 0;
};

// Vulkan 1.3 with dynamic rendering and synchronization2 and a
// graphics+compute queue. Discrete first, then integrated, virtual, CPU.
// No device: a null handle.
PhysicalChoice choose_physical_device(VkInstance instance) {
  // Each device must pass three tests (API version, the two features, a suitable queue family)
  // before its type is scored. Nothing is created here, so both the probe and create_context can
  // call it on their own instance.
  PhysicalChoice best;
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  int best_score = -1;
  for (VkPhysicalDevice pd : devices) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(pd, &p);
    // A 1.3 instance can still list older devices. This test comes first because the Vulkan 1.3
    // feature structure queried next is defined only for devices of that version.
    if (p.apiVersion < VK_API_VERSION_1_3) continue;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    f2.pNext = &f13;
    vkGetPhysicalDeviceFeatures2(pd, &f2);
    if (!f13.dynamicRendering || !f13.synchronization2) continue;
    uint32_t qn = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, nullptr);
    std::vector<VkQueueFamilyProperties> qf(qn);
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, qf.data());
    // -1 marks "none found", which is why the index is signed until a device is accepted. The
    // first family with both capabilities wins.
    int family = -1;
    for (uint32_t i = 0; i < qn; ++i) {
      if ((qf[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (qf[i].queueFlags & VK_QUEUE_COMPUTE_BIT)) {
        family = static_cast<int>(i);
        break;
      }
    }
    if (family < 0) continue;
    int score = 0;
    switch (p.deviceType) {
      case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: score = 40; break;
      case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: score = 30; break;
      case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: score = 20; break;
      case VK_PHYSICAL_DEVICE_TYPE_CPU: score = 10; break;
      default: score = 5; break;
    }
    // The strict comparison keeps the first of equals: with an integrated GPU (30) followed by two
    // discrete ones (40, 40), the first discrete one is returned. Starting from -1 lets even the
    // default score of 5 win when nothing better is there.
    if (score > best_score) {
      best_score = score;
      best.device = pd;
      best.properties = p;
      best.queue_family = static_cast<uint32_t>(family);
    }
  }
  return best;
}

// Shared by the probe and create_context so that both ask for the same API version. The names are
// string literals, so the structure can be returned by value without dangling pointers.
VkApplicationInfo application_info() {
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Tavric";
  app.pEngineName = "Tavric";
  app.apiVersion = VK_API_VERSION_1_3;
  return app;
}

constexpr const char* kNoVulkan13 = "the Vulkan loader offers no Vulkan 1.3";
constexpr const char* kNoUsableDevice = "no Vulkan 1.3 device with dynamic rendering and synchronization2";

}  // namespace

// Runs the same version and device tests as create_context but stops short of a logical device. A
// failure is reported only through error_, as a constructor has no result to return.
DeviceProbe::DeviceProbe() {
  uint32_t version = 0;
  if (vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_3) {
    error_ = kNoVulkan13;
    return;
  }
  // No extension or layer: only the devices are looked at.
  const VkApplicationInfo app = application_info();
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  VkInstance instance = VK_NULL_HANDLE;
  const VkResult r = vkCreateInstance(&ici, nullptr, &instance);
  if (r != VK_SUCCESS) {
    error_ = vk::result_text("vkCreateInstance", r);
    return;
  }
  // Stored before the device check, so the destructor frees the instance even when no usable
  // device turns up.
  instance_ = instance;
  if (choose_physical_device(instance).device == VK_NULL_HANDLE) error_ = kNoUsableDevice;
}

DeviceProbe::~DeviceProbe() {
  if (instance_ != nullptr) vkDestroyInstance(static_cast<VkInstance>(instance_), nullptr);
}

// The map is per thread and keyed by device, so two devices used on one thread keep separate
// texts. The first call on a thread creates an empty entry, and the returned reference stays good
// when the map grows, since unordered_map does not move its elements.
std::string& Device::Impl::error_text() const {
  thread_local std::unordered_map<const Impl*, std::string> texts;
  return texts[this];
}

void Device::Impl::fail(const std::string& text) {
  // Set before the once-only test below, so a repeated failure still updates this thread's text
  // though it is not logged again.
  error_text() = text;
  bool first;
  {
    std::lock_guard<std::mutex> lock(log_mutex);
    // The size is tested first, which caps the set at 256 texts: after that a new text is neither
    // stored nor logged. A text already in the set makes insert report false.
    first = logged.size() < 256 && logged.insert(text).second;
  }
  if (first) platform::log_error("[gpu] %s", text.c_str());
}

// Anything but VK_SUCCESS fails, including non-error codes such as VK_TIMEOUT or
// VK_SUBOPTIMAL_KHR. A caller that accepts one of those must test for it before coming here.
bool Device::Impl::check(VkResult result, const char* call) {
  if (result == VK_SUCCESS) return true;
  fail(vk::result_text(call, result));
  return false;
}

// A false return can leave the instance, messenger or device already created in the members;
// destroy_context tests each handle and so can clean up after any stage. Failure texts go to err,
// which may be null, and not through fail().
bool Device::Impl::create_context(const DeviceDesc& d, std::string* err) {
  desc = d;
  auto fail_with = [&](const std::string& text) {
    if (err) *err = text;
    return false;
  };
  uint32_t version = 0;
  if (vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_3)
    return fail_with(kNoVulkan13);

  uint32_t count = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> available(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
  std::vector<const char*> extensions;
  // Every window-system surface the loader offers, so any SDL window can be
  // claimed later without re-creating the instance.
  for (const char* name : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface",
                           "VK_KHR_wayland_surface", "VK_EXT_swapchain_colorspace"}) {
    // Only offered names are added, because vkCreateInstance refuses the whole request if one
    // extension is missing.
    if (has_extension(available, name)) extensions.push_back(name);
  }
  // Owns the strings whose c_str() pointers go into extensions below, so it must stay alive and
  // unchanged until vkCreateInstance has returned.
  std::vector<std::string> sdl_names;
  if (d.sdl_window) {
    auto* window = static_cast<SDL_Window*>(d.sdl_window);
    unsigned n = 0;
    if (SDL_Vulkan_GetInstanceExtensions(window, &n, nullptr)) {
      std::vector<const char*> names(n);
      if (SDL_Vulkan_GetInstanceExtensions(window, &n, names.data()))
        for (unsigned i = 0; i < n; ++i) sdl_names.emplace_back(names[i]);
    } else {
      platform::log_warning("[gpu] SDL_Vulkan_GetInstanceExtensions failed: %s", SDL_GetError());
    }
  }
  for (const std::string& name : sdl_names) {
    bool listed = false;
    // This compares text, not pointers, since name is a std::string. A window that reports
    // VK_KHR_surface and VK_KHR_xlib_surface adds nothing if both were picked up above.
    for (const char* e : extensions) listed |= name == e;
    if (!listed && has_extension(available, name.c_str())) extensions.push_back(name.c_str());
  }
  has_surface_ext = has_extension(available, "VK_KHR_surface");
  has_swapchain_colorspace = has_extension(available, "VK_EXT_swapchain_colorspace");

  std::vector<const char*> layers;
  if (d.debug_mode) {
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layer_props(count);
    vkEnumerateInstanceLayerProperties(&count, layer_props.data());
    bool found = false;
    for (const auto& l : layer_props)
      if (std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0) found = true;
    // Both the layer and the debug utils extension are needed. The validation flag set here later
    // decides whether the create info is extended and the messenger made; without it start-up goes
    // on unvalidated.
    if (found && has_extension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
      layers.push_back("VK_LAYER_KHRONOS_validation");
      extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
      validation = true;
    } else {
      platform::log_warning("[gpu] debug mode asked for, but VK_LAYER_KHRONOS_validation is not installed");
    }
  }

  const VkApplicationInfo app = application_info();
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  ici.ppEnabledExtensionNames = extensions.data();
  ici.enabledLayerCount = static_cast<uint32_t>(layers.size());
  ici.ppEnabledLayerNames = layers.data();
  // Used twice when validation is on: chained into the instance create info and passed to the
  // messenger's own creation.
  VkDebugUtilsMessengerCreateInfoEXT mci{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT |
                        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
  mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                    VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
  mci.pfnUserCallback = on_validation;
  mci.pUserData = this;
  // Synchronisation checking too: the layer's barriers are what it proves.
  VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT vf{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
  vf.enabledValidationFeatureCount = 1;
  vf.pEnabledValidationFeatures = enables;
  // The chained description reports problems inside vkCreateInstance and vkDestroyInstance, which
  // a messenger object cannot cover because it exists only between them.
  vf.pNext = &mci;
  if (validation) ici.pNext = &vf;
  VkResult r = vkCreateInstance(&ici, nullptr, &instance);
  if (r != VK_SUCCESS) return fail_with(vk::result_text("vkCreateInstance", r));
  if (validation) {
    // Extension functions have to be fetched from the instance. Failing here only costs the
    // messages: messenger stays null and destroy_context skips it.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (!create || create(instance, &mci, nullptr, &messenger) != VK_SUCCESS)
      platform::log_warning("[gpu] the validation messenger could not be created");
  }

  const PhysicalChoice choice = choose_physical_device(instance);
  physical = choice.device;
  properties = choice.properties;
  queue_family = choice.queue_family;
  if (!physical) return fail_with(kNoUsableDevice);
  device_name = properties.deviceName;
  software = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  if (software) keep_freed_memory_resident();
  // Holds everything the device offers, but only the fields copied into f2 below are enabled.
  // Using a further feature needs a line there as well.
  vkGetPhysicalDeviceFeatures(physical, &features);
  // Queried for maintenance4 alone; the two required 1.3 features were already confirmed when the
  // device was chosen.
  VkPhysicalDeviceVulkan13Features have13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 have2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  have2.pNext = &have13;
  vkGetPhysicalDeviceFeatures2(physical, &have2);

  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> dev_ext(count);
  vkEnumerateDeviceExtensionProperties(physical, nullptr, &count, dev_ext.data());
  std::vector<const char*> device_extensions;
  // Presenting takes the instance's surface extension and the device's swapchain extension. If
  // either is missing the flag is cleared, so from here on it stands for both.
  if (has_surface_ext && has_extension(dev_ext, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
    device_extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  else
    has_surface_ext = false;

  float priority = 1.0f;
  VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = queue_family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  f13.dynamicRendering = VK_TRUE;
  f13.synchronization2 = VK_TRUE;
  // glslc's Vulkan 1.3 output declares local sizes by id, which needs it.
  f13.maintenance4 = have13.maintenance4;
  VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  f2.pNext = &f13;
  // Optional features the renderer may use, each only where offered.
  f2.features.samplerAnisotropy = features.samplerAnisotropy;
  // Copying the offered value keeps device creation from failing with
  // VK_ERROR_FEATURE_NOT_PRESENT, which requesting an unsupported feature would cause.
  f2.features.textureCompressionBC = features.textureCompressionBC;
  f2.features.multiDrawIndirect = features.multiDrawIndirect;
  f2.features.drawIndirectFirstInstance = features.drawIndirectFirstInstance;
  f2.features.independentBlend = features.independentBlend;
  f2.features.depthClamp = features.depthClamp;
  f2.features.fillModeNonSolid = features.fillModeNonSolid;
  f2.features.imageCubeArray = features.imageCubeArray;
  f2.features.fragmentStoresAndAtomics = features.fragmentStoresAndAtomics;
  f2.features.vertexPipelineStoresAndAtomics = features.vertexPipelineStoresAndAtomics;
  f2.features.shaderStorageImageWriteWithoutFormat = features.shaderStorageImageWriteWithoutFormat;
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  // The core features travel in this chain too, so pEnabledFeatures must stay null; Vulkan forbids
  // giving both.
  dci.pNext = &f2;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.enabledExtensionCount = static_cast<uint32_t>(device_extensions.size());
  dci.ppEnabledExtensionNames = device_extensions.data();
  r = vkCreateDevice(physical, &dci, nullptr, &device);
  if (r != VK_SUCCESS) return fail_with(vk::result_text("vkCreateDevice", r));
  vkGetDeviceQueue(device, queue_family, 0, &queue);
  memory.init(physical, device);
  uniform_alignment = properties.limits.minUniformBufferOffsetAlignment;
  // Raises small limits to 16 bytes: a device that reports 4 gets 16, while 64 or 256 is kept.
  if (uniform_alignment < 16) uniform_alignment = 16;
  // A zero size becomes 1, because a Vulkan image cannot have a zero extent.
  headless_width = d.headless_width ? d.headless_width : 1;
  headless_height = d.headless_height ? d.headless_height : 1;

  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Lets command buffers from this pool be reset and recorded again one at a time, without
  // resetting the whole pool.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = queue_family;
  r = vkCreateCommandPool(device, &pci, nullptr, &command_pool);
  if (r != VK_SUCCESS) return fail_with(vk::result_text("vkCreateCommandPool", r));
  return true;
}

// Tears down in reverse order of creation: what belongs to the device, the device, the messenger,
// then the instance. Handles are nulled on the way, so a second call does nothing.
void Device::Impl::destroy_context() {
  if (device) {
    // Destroying the pool also frees every command buffer allocated from it, so none may still be
    // running on the GPU.
    if (command_pool) vkDestroyCommandPool(device, command_pool, nullptr);
    command_pool = VK_NULL_HANDLE;
    memory.destroy();
    vkDestroyDevice(device, nullptr);
    device = VK_NULL_HANDLE;
  }
  if (messenger) {
    // The function must be looked up while the instance still exists, hence before
    // vkDestroyInstance.
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy) destroy(instance, messenger, nullptr);
    messenger = VK_NULL_HANDLE;
  }
  if (instance) vkDestroyInstance(instance, nullptr);
  instance = VK_NULL_HANDLE;
}

}  // namespace game::gpu

/*
 * Turns Vulkan results into readable text and maps the engine's formats and sample counts to
 * Vulkan's. Format lookups in both directions read one table, filled from formats.inc on first use
 * and constant afterwards. Going from TextureFormat is a direct index, while coming from VkFormat
 * is a linear search.
 */
#include "gpu/vulkan/vk_util.h"

#include <array>

namespace game::gpu::vk {

const char* result_name(VkResult result) {
  switch (result) {
// Stringising the enumerator keeps each name identical to its constant. Codes not listed fall to
// the default text.
#define CASE(x) case x: return #x;
    CASE(VK_SUCCESS) CASE(VK_NOT_READY) CASE(VK_TIMEOUT) CASE(VK_EVENT_SET) CASE(VK_EVENT_RESET)
    CASE(VK_INCOMPLETE) CASE(VK_ERROR_OUT_OF_HOST_MEMORY) CASE(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    CASE(VK_ERROR_INITIALIZATION_FAILED) CASE(VK_ERROR_DEVICE_LOST) CASE(VK_ERROR_MEMORY_MAP_FAILED)
    CASE(VK_ERROR_LAYER_NOT_PRESENT) CASE(VK_ERROR_EXTENSION_NOT_PRESENT)
    CASE(VK_ERROR_FEATURE_NOT_PRESENT) CASE(VK_ERROR_INCOMPATIBLE_DRIVER)
    CASE(VK_ERROR_TOO_MANY_OBJECTS) CASE(VK_ERROR_FORMAT_NOT_SUPPORTED)
    CASE(VK_ERROR_FRAGMENTED_POOL) CASE(VK_ERROR_OUT_OF_POOL_MEMORY)
    CASE(VK_ERROR_SURFACE_LOST_KHR) CASE(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    CASE(VK_SUBOPTIMAL_KHR) CASE(VK_ERROR_OUT_OF_DATE_KHR)
#undef CASE
    default: return "VK_ERROR_UNKNOWN";
  }
}

std::string result_text(const char* call, VkResult result) {
  return std::string(call) + " failed: " + result_name(result);
}

namespace {

// Indexed by TextureFormat; the order follows the enum.
const std::array<FormatInfo, static_cast<size_t>(TextureFormat::Count)>& table() {
  static const auto t = [] {
    // Entries that formats.inc does not set keep the FormatInfo defaults, with an undefined format
    // and the name "invalid".
    std::array<FormatInfo, static_cast<size_t>(TextureFormat::Count)> a{};
    auto set = [&](TextureFormat f, VkFormat vk, uint32_t bytes, const char* name,
                   uint32_t block = 1, bool depth = false, bool stencil = false) {
      a[static_cast<size_t>(f)] = FormatInfo{vk, bytes, block, depth, stencil, name};
    };
    using F = TextureFormat;
#include "gpu/vulkan/formats.inc"
    return a;
  }();
  return t;
}

}  // namespace

const FormatInfo& format_info(TextureFormat format) {
  static const FormatInfo invalid{};
  auto i = static_cast<size_t>(format);
  // Values past the table get a static default entry, so the returned reference stays valid.
  if (i >= table().size()) return invalid;
  return table()[i];
}

TextureFormat format_from_vk(VkFormat format) {
  // Starts at 1, so entry 0 is never a match; the first hit wins.
  for (size_t i = 1; i < table().size(); ++i)
    if (table()[i].vk == format) return static_cast<TextureFormat>(i);
  return TextureFormat::Invalid;
}

VkSampleCountFlagBits to_vk(SampleCount count) {
  switch (count) {
    case SampleCount::x2: return VK_SAMPLE_COUNT_2_BIT;
    case SampleCount::x4: return VK_SAMPLE_COUNT_4_BIT;
    case SampleCount::x8: return VK_SAMPLE_COUNT_8_BIT;
    default: return VK_SAMPLE_COUNT_1_BIT;
  }
}

// Vulkan's sample bits equal their counts, so x8 becomes VK_SAMPLE_COUNT_8_BIT, which is 8.
uint32_t sample_count_value(SampleCount count) { return static_cast<uint32_t>(to_vk(count)); }

}  // namespace game::gpu::vk

// Textures, buffers, transfer buffers and samplers: creation, cycling and
// deferred destruction.
#include <algorithm>

#include "gpu/vulkan/backend.h"

namespace game::gpu {

namespace vk {

// Views go first because they refer to the image, and the memory goes last because the image is
// bound to it. An image with `owned` false is not destroyed, only its handle is dropped, while the
// views made here on it are still destroyed. Each handle is nulled, so a repeated call skips it.
void ImageBacking::destroy(VkDevice device, MemoryAllocator& mem) {
  for (auto& [key, v] : single_views) vkDestroyImageView(device, v, nullptr);
  single_views.clear();
  if (view) vkDestroyImageView(device, view, nullptr);
  view = VK_NULL_HANDLE;
  if (encoded_view) vkDestroyImageView(device, encoded_view, nullptr);
  encoded_view = VK_NULL_HANDLE;
  if (owned && image) vkDestroyImage(device, image, nullptr);
  image = VK_NULL_HANDLE;
  mem.free(memory);
}

void BufferBacking::destroy(VkDevice device, MemoryAllocator& mem) {
  if (buffer) vkDestroyBuffer(device, buffer, nullptr);
  buffer = VK_NULL_HANDLE;
  mem.free(memory);
}

// Samplers have no device memory, so the allocator goes unused; the parameter is there so that
// `retire` and `collect_garbage` can destroy any tracked object through one signature.
void SamplerObject::destroy(VkDevice device, MemoryAllocator&) {
  if (sampler) vkDestroySampler(device, sampler, nullptr);
  sampler = VK_NULL_HANDLE;
}

}  // namespace vk

namespace {

// Both transfer bits are set whatever the caller asked for, so copies need no usage flag of their
// own. The depth-stencil bit also needs a depth format: the flag on a colour format is ignored.
VkImageUsageFlags image_usage(TextureUsageFlags u, bool depth) {
  VkImageUsageFlags f = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (u & TextureUsage::Sampler) f |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (u & TextureUsage::ColorTarget) f |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if ((u & TextureUsage::DepthStencilTarget) && depth) f |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (u & (TextureUsage::GraphicsStorageRead | TextureUsage::ComputeStorageRead |
           TextureUsage::ComputeStorageWrite | TextureUsage::ComputeStorageSimultaneousReadWrite))
    f |= VK_IMAGE_USAGE_STORAGE_BIT;
  return f;
}

VkImageViewType view_type(TextureType t) {
  switch (t) {
    case TextureType::Tex2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case TextureType::Tex3D: return VK_IMAGE_VIEW_TYPE_3D;
    case TextureType::Cube: return VK_IMAGE_VIEW_TYPE_CUBE;
    case TextureType::CubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    default: return VK_IMAGE_VIEW_TYPE_2D;
  }
}

VkFilter to_vk(Filter f) { return f == Filter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }
VkSamplerAddressMode to_vk(SamplerAddressMode m) {
  switch (m) {
    case SamplerAddressMode::MirroredRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case SamplerAddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}

}  // namespace

VkCompareOp compare_to_vk(CompareOp op);  // pipelines.cpp

// Busy means that an open or pending command buffer lists the object, or that its last submission
// is not known to be complete. `poll` sets `completed_serial` to one below the oldest serial in
// flight, so with 7 and 9 in flight it is 6, and an object last used by 8 still counts as busy
// until 7 finishes.
bool Device::Impl::busy(const vk::Tracked& t) const {
  return t.recording_uses > 0 || t.last_submit > completed_serial;
}

// Takes ownership. An idle object is destroyed at once; a busy one waits in `garbage` until a
// `collect_garbage` call finds it idle. Null is ignored.
void Device::Impl::retire(std::unique_ptr<vk::Tracked> object) {
  if (!object) return;
  if (!busy(*object)) {
    object->destroy(device, memory);
    ++counters.destroyed;
    return;
  }
  garbage.push_back(std::move(object));
}

void Device::Impl::collect_garbage() {
  // The predicate has a side effect: it destroys the Vulkan handles of idle entries. That works
  // because `remove_if` tests each element exactly once. The C++ wrappers are freed afterwards,
  // when kept entries are moved over them or by the erase.
  auto it = std::remove_if(garbage.begin(), garbage.end(), [&](std::unique_ptr<vk::Tracked>& g) {
    if (busy(*g)) return false;
    g->destroy(device, memory);
    ++counters.destroyed;
    return true;
  });
  garbage.erase(it, garbage.end());
}

namespace {

// The UNORM twin of an 8-bit sRGB sampled colour target, else undefined.
VkFormat encoded_twin(const TextureCreateInfo& info) {
  // All four conditions must hold. An sRGB texture that is only sampled, for instance, gives
  // undefined, and `make_image` then adds neither the format list nor the second view.
  if (!(info.usage & TextureUsage::ColorTarget) || !(info.usage & TextureUsage::Sampler) ||
      info.type != TextureType::Tex2D || info.sample_count != SampleCount::x1)
    return VK_FORMAT_UNDEFINED;
  if (info.format == TextureFormat::R8G8B8A8_UNORM_SRGB) return VK_FORMAT_R8G8B8A8_UNORM;
  if (info.format == TextureFormat::B8G8R8A8_UNORM_SRGB) return VK_FORMAT_B8G8R8A8_UNORM;
  return VK_FORMAT_UNDEFINED;
}

}  // namespace

// Builds one complete backing: image, memory, views and a recorded move to the resting layout. It
// reads `info`, `aspect` and `rest` from the texture, so those must be set first; `cycle_texture`
// calls it again later with the same values. On failure it returns null, having released what it
// had made.
std::unique_ptr<vk::ImageBacking> Device::Impl::make_image(const vk::TextureObject& t) {
  const TextureCreateInfo& info = t.info;
  const vk::FormatInfo& f = vk::format_info(info.format);
  VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ici.imageType = info.type == TextureType::Tex3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  ici.format = f.vk;
  // `layer_count_or_depth` goes to the extent for 3D and to the array layers for the other types.
  // A value of 16 gives depth 16 with one layer for Tex3D, but depth 1 with 16 layers for
  // Tex2DArray. Cube types pass it on unchanged, so it counts faces: 6 for a single cube.
  ici.extent = {info.width, info.height, info.type == TextureType::Tex3D ? info.layer_count_or_depth : 1};
  ici.mipLevels = info.num_levels;
  ici.arrayLayers = info.type == TextureType::Tex3D ? 1 : info.layer_count_or_depth;
  ici.samples = vk::to_vk(info.sample_count);
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = image_usage(info.usage, f.depth);
  ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (info.type == TextureType::Cube || info.type == TextureType::CubeArray)
    ici.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  // Rendering into a 3D texture goes through 2D views of single depth slices, as `target_view`
  // makes them, and Vulkan allows those only on an image created with this flag.
  if (info.type == TextureType::Tex3D && (info.usage & TextureUsage::ColorTarget))
    ici.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
  // 8-bit sRGB colour targets can also be read as their encoded bytes: the
  // image lists both formats so drivers keep their compressed layouts.
  const VkFormat unorm = encoded_twin(info);
  // `both` and `list` stay outside the `if` because `ici.pNext` points at them until
  // `vkCreateImage` has run.
  const VkFormat both[2] = {f.vk, unorm};
  VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
  if (unorm != VK_FORMAT_UNDEFINED) {
    ici.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    list.viewFormatCount = 2;
    list.pViewFormats = both;
    ici.pNext = &list;
  }
  auto b = std::make_unique<vk::ImageBacking>();
  b->format = info.format;
  b->type = info.type;
  b->aspect = t.aspect;
  b->rest = t.rest;
  b->depth = f.depth;
  if (!check(vkCreateImage(device, &ici, nullptr, &b->image), "vkCreateImage")) return nullptr;
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(device, b->image, &req);
  std::string err;
  // If this fails, only the image exists, so it is destroyed directly. From here on the backing
  // also holds memory, and the later error paths use its `destroy`.
  if (!memory.allocate(req, vk::MemoryUse::DeviceLocal, false, &b->memory, &err)) {
    fail(err);
    vkDestroyImage(device, b->image, nullptr);
    return nullptr;
  }
  if (!check(vkBindImageMemory(device, b->image, b->memory.memory, b->memory.offset),
             "vkBindImageMemory")) {
    b->destroy(device, memory);
    return nullptr;
  }
  VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = b->image;
  vci.viewType = view_type(info.type);
  vci.format = f.vk;
  // Shaders read alpha from the red channel and zero for the colours. Only this sampling view is
  // swizzled; the views from `target_view` keep the identity mapping that Vulkan requires for
  // attachments and storage images.
  if (info.format == TextureFormat::A8_UNORM)
    vci.components = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
                      VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_R};
  // A depth-stencil texture is sampled through its depth.
  vci.subresourceRange = {f.depth ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : t.aspect, 0,
                          info.num_levels, 0, ici.arrayLayers};
  if (!check(vkCreateImageView(device, &vci, nullptr, &b->view), "vkCreateImageView")) {
    b->destroy(device, memory);
    return nullptr;
  }
  if (unorm != VK_FORMAT_UNDEFINED) {
    // Reuses the same view description with only the format changed, so both views cover the same
    // levels and layers.
    vci.format = unorm;
    if (!check(vkCreateImageView(device, &vci, nullptr, &b->encoded_view), "vkCreateImageView (encoded)")) {
      b->destroy(device, memory);
      return nullptr;
    }
  }
  // The image enters its resting layout before anything else uses it.
  VkCommandBuffer setup = setup_commands();
  // Set-up commands are fetched after every other step that can fail. Once the transition is
  // recorded, the pending command buffer refers to this image, so destroying it on a later error
  // would leave that buffer with a dead handle.
  if (!setup) {
    b->destroy(device, memory);
    return nullptr;
  }
  transition(setup, b->image, t.aspect, VK_IMAGE_LAYOUT_UNDEFINED, t.rest, 0,
             VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS);
  // Counts as a use by the pending set-up commands, so a new image is busy even if nothing has
  // drawn with it. `submit` moves the entry to its command buffer's list and drops the count
  // there. `setup_used` holds a raw pointer, which stays valid because `retire` keeps busy objects
  // alive.
  ++b->recording_uses;
  setup_used.push_back(b.get());
  return b;
}

Texture Device::Impl::create_texture(const TextureCreateInfo& info) {
  auto t = std::make_unique<vk::TextureObject>();
  t->info = info;
  // The stored copy outlives this call, so it does not keep the caller's label pointer.
  t->info.label = nullptr;
  const vk::FormatInfo& f = vk::format_info(info.format);
  t->aspect = vk::aspect_of(f);
  TextureUsageFlags u = info.usage;
  // The order decides the layout when usages are combined. Any storage use wins with GENERAL, so
  // Sampler with ComputeStorageWrite rests there, while Sampler with ColorTarget rests in
  // SHADER_READ_ONLY_OPTIMAL.
  if (u & (TextureUsage::GraphicsStorageRead | TextureUsage::ComputeStorageRead |
           TextureUsage::ComputeStorageWrite | TextureUsage::ComputeStorageSimultaneousReadWrite))
    t->rest = VK_IMAGE_LAYOUT_GENERAL;
  else if (u & TextureUsage::Sampler)
    t->rest = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  else if (u & TextureUsage::ColorTarget)
    t->rest = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  else if (u & TextureUsage::DepthStencilTarget)
    t->rest = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  else
    t->rest = VK_IMAGE_LAYOUT_GENERAL;
  auto b = make_image(*t);
  if (!b) return {};
  t->backings.push_back(std::move(b));
  return textures.add(std::move(t));
}

// Returns a view of one mip level and one layer, made on first use and cached in the backing. Each
// backing has its own cache, so after cycling the views must be fetched again from the new active
// one. A failed creation is not cached, and the next call tries again.
VkImageView Device::Impl::target_view(vk::ImageBacking& b, uint32_t mip, uint32_t layer, bool storage) {
  bool whole_3d = storage && b.type == TextureType::Tex3D;
  // Mip in the upper half, layer in the lower: mip 2, layer 5 gives 0x200000005. Bit 63 keeps a
  // whole-volume storage view apart from a 2D slice view of the same mip and layer.
  uint64_t key = (uint64_t(mip) << 32) | layer | (whole_3d ? (1ull << 63) : 0);
  auto it = b.single_views.find(key);
  if (it != b.single_views.end()) return it->second;
  VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = b.image;
  vci.viewType = whole_3d ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
  vci.format = vk::format_info(b.format).vk;
  // A 3D image has a single array layer, so the whole-volume view starts at 0. For a 2D view of a
  // 3D image, `layer` selects the depth slice.
  vci.subresourceRange = {b.aspect, mip, 1, whole_3d ? 0 : layer, 1};
  VkImageView view = VK_NULL_HANDLE;
  if (!check(vkCreateImageView(device, &vci, nullptr, &view), "vkCreateImageView")) return VK_NULL_HANDLE;
  b.single_views[key] = view;
  return view;
}

std::unique_ptr<vk::BufferBacking> Device::Impl::make_buffer(VkDeviceSize size,
                                                             VkBufferUsageFlags usage,
                                                             vk::MemoryUse use) {
  VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Vulkan forbids zero-sized buffers, so an empty request still gets a valid 4-byte one.
  bci.size = size ? size : 4;
  bci.usage = usage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  auto b = std::make_unique<vk::BufferBacking>();
  if (!check(vkCreateBuffer(device, &bci, nullptr, &b->buffer), "vkCreateBuffer")) return nullptr;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(device, b->buffer, &req);
  std::string err;
  if (!memory.allocate(req, use, true, &b->memory, &err)) {
    fail(err);
    vkDestroyBuffer(device, b->buffer, nullptr);
    return nullptr;
  }
  if (!check(vkBindBufferMemory(device, b->buffer, b->memory.memory, b->memory.offset),
             "vkBindBufferMemory")) {
    b->destroy(device, memory);
    return nullptr;
  }
  return b;
}

namespace {
VkBufferUsageFlags buffer_usage(BufferUsageFlags u) {
  VkBufferUsageFlags f = 0;
  if (u & BufferUsage::Vertex) f |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (u & BufferUsage::Index) f |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (u & BufferUsage::Indirect) f |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  if (u & (BufferUsage::GraphicsStorageRead | BufferUsage::ComputeStorageRead |
           BufferUsage::ComputeStorageWrite))
    f |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  return f;
}
}  // namespace

Buffer Device::Impl::create_buffer(const BufferCreateInfo& info) {
  auto b = make_buffer(info.size, buffer_usage(info.usage), vk::MemoryUse::DeviceLocal);
  if (!b) return {};
  auto o = std::make_unique<vk::BufferObject>();
  o->info = info;
  o->info.label = nullptr;
  o->backings.push_back(std::move(b));
  return buffers.add(std::move(o));
}

TransferBuffer Device::Impl::create_transfer_buffer(const TransferBufferCreateInfo& info) {
  // No usage bits are needed here, since `make_buffer` adds both transfer directions itself.
  auto b = make_buffer(info.size, 0,
                       info.usage == TransferBufferUsage::Upload ? vk::MemoryUse::Upload
                                                                 : vk::MemoryUse::Download);
  if (!b) return {};
  auto o = std::make_unique<vk::TransferObject>();
  o->info = info;
  o->backings.push_back(std::move(b));
  return transfers.add(std::move(o));
}

Sampler Device::Impl::create_sampler(const SamplerCreateInfo& info) {
  VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sci.minFilter = to_vk(info.min_filter);
  sci.magFilter = to_vk(info.mag_filter);
  sci.mipmapMode = info.mipmap_mode == SamplerMipmapMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                 : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sci.addressModeU = to_vk(info.address_mode_u);
  sci.addressModeV = to_vk(info.address_mode_v);
  sci.addressModeW = to_vk(info.address_mode_w);
  sci.mipLodBias = info.mip_lod_bias;
  // Without the device feature the sampler is still created, just without anisotropy.
  sci.anisotropyEnable = info.enable_anisotropy && features.samplerAnisotropy;
  // Clamped to between 1 and the device limit: with a limit of 16, a request of 0 becomes 1 and 32
  // becomes 16.
  sci.maxAnisotropy = std::min(std::max(info.max_anisotropy, 1.0f),
                               properties.limits.maxSamplerAnisotropy);
  sci.compareEnable = info.enable_compare;
  sci.compareOp = compare_to_vk(info.compare_op);
  sci.minLod = info.min_lod;
  sci.maxLod = info.max_lod;
  auto s = std::make_unique<vk::SamplerObject>();
  if (!check(vkCreateSampler(device, &sci, nullptr, &s->sampler), "vkCreateSampler")) return {};
  return samplers.add(std::move(s));
}

// Cycling: the active backing is [0]. When it is busy, an idle spare moves to
// the front, or a new one is made; the busy one stays as a spare.
bool Device::Impl::cycle_texture(vk::TextureObject& t) {
  // An idle active backing is kept, so the caller may overwrite it in place. Otherwise the front
  // changes and nothing is copied across: the old contents do not follow, and anything taken from
  // the previous active backing is out of date.
  if (!busy(*t.active())) return true;
  for (size_t i = 1; i < t.backings.size(); ++i) {
    if (!busy(*t.backings[i])) {
      // With A and B busy and C idle, [A, B, C] becomes [C, B, A].
      std::swap(t.backings[0], t.backings[i]);
      return true;
    }
  }
  auto b = make_image(t);
  if (!b) return false;
  // With every backing busy, [A, B] becomes [C, A, B]. If creation fails, the list is left as it
  // was.
  t.backings.insert(t.backings.begin(), std::move(b));
  return true;
}

bool Device::Impl::cycle_buffer(vk::BufferObject& o) {
  if (!busy(*o.active())) return true;
  for (size_t i = 1; i < o.backings.size(); ++i) {
    if (!busy(*o.backings[i])) {
      std::swap(o.backings[0], o.backings[i]);
      return true;
    }
  }
  // Size and usage come from the stored `info`, so every backing of a buffer is interchangeable.
  auto b = make_buffer(o.info.size, buffer_usage(o.info.usage), vk::MemoryUse::DeviceLocal);
  if (!b) return false;
  o.backings.insert(o.backings.begin(), std::move(b));
  return true;
}

bool Device::Impl::cycle_transfer(vk::TransferObject& o) {
  if (!busy(*o.active())) return true;
  // Counts each time the active backing was found busy, whether a spare is reused or a new buffer
  // has to be made.
  ++counters.transfer_cycles;
  for (size_t i = 1; i < o.backings.size(); ++i) {
    if (!busy(*o.backings[i])) {
      std::swap(o.backings[0], o.backings[i]);
      return true;
    }
  }
  auto b = make_buffer(o.info.size, 0,
                       o.info.usage == TransferBufferUsage::Upload ? vk::MemoryUse::Upload
                                                                   : vk::MemoryUse::Download);
  if (!b) return false;
  o.backings.insert(o.backings.begin(), std::move(b));
  return true;
}

}  // namespace game::gpu

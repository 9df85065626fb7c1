// Front end of the device: every argument is checked here, so the Vulkan
// side can trust what it is given.
#include "gpu/device.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "gpu/vulkan/backend.h"
#include "gpu/vulkan/swapchain.h"
#include "platform/termination_signals.h"

namespace game::gpu {

// Checks arguments and state for the public Device calls and passes accepted ones on to Impl, the
// Vulkan side. A refused create call records a message through fail and returns a null handle, so
// nothing is half made. Handles are looked up in Impl's pools, and most released objects go to
// retire instead of being destroyed on the spot, because submitted work may still use them. A
// command buffer is acquired, recorded, then submitted or cancelled once; submission yields a
// serial that fences compare with the completed serial. Destroying the device frees what is left
// in dependency order, or leaves it all to process exit.
SurfaceSource sdl_surface_source(void* sdl_window);  // swapchain.cpp

namespace {

// The refusal text in create_graphics_pipeline spells this number out, so the two have to change
// together.
constexpr uint32_t kMaxColorTargets = 8;
constexpr uint32_t kSpirvMagic = 0x07230203u;

// Run before vk::format_info is asked about a caller's format, since the value may be any number
// cast to the enum. The unsigned comparison also turns away values at or beyond Count.
bool valid_format(TextureFormat f) {
  return f != TextureFormat::Invalid && static_cast<uint32_t>(f) < static_cast<uint32_t>(TextureFormat::Count);
}

// Tells block-compressed formats by their 4 x 4 texel blocks. Call it only with a format that
// valid_format has accepted.
bool is_bc(TextureFormat f) { return vk::format_info(f).block_size == 4; }

std::string num(uint64_t v) { return std::to_string(v); }

// Set when ~Impl skips its teardown and not reset afterwards, so it speaks for the whole process
// and not for one device. Atomic, so device_left_to_exit can read it from another thread.
std::atomic<bool> g_left_to_exit{false};

// A cheap plausibility test, not a validation of the module. SPIR-V is a stream of 32-bit words
// with a five-word header, hence the 20-byte minimum and the multiple of 4: 22 bytes fail, 24 go
// on to the magic number.
bool spirv_ok(const uint8_t* code, size_t size) {
  if (!code || size < 20 || size % 4 != 0) return false;
  uint32_t magic;
  // Copied out because a byte pointer need not be aligned for a uint32_t. The comparison is in
  // host byte order, so a module of the other endianness is refused.
  std::memcpy(&magic, code, 4);
  return magic == kSpirvMagic;
}

}  // namespace

Device::Impl::~Impl() {
  // A lost device is left to the process's exit: its queue may never drain,
  // and the driver's teardown would wait for it. So is one still busy when a
  // quit signal asks the run to end: its work is not needed any more.
  if (lost || (platform::termination_requested() && finished_in_flight() < in_flight.size())) {
    // Returning here skips only this body. The members' own destructors still run afterwards, so
    // none of them may count on the Vulkan objects having been destroyed.
    g_left_to_exit.store(true);
    return;
  }
  // The handle is null when create_context failed before it had a device; then only
  // destroy_context has anything to undo.
  if (device) {
    // The window and the commands go first, ahead of the resources they refer to: Vulkan forbids
    // destroying an object while pending work still uses it.
    release_window();
    destroy_commands();
    // Retired objects have already left their pools, so the loops below would not find them.
    for (auto& g : garbage) g->destroy(device, memory);
    garbage.clear();
    // Whatever the caller never released is still in the pools and is destroyed here. A texture,
    // buffer or transfer buffer can own several backings, and each one has to go, not just the
    // active one.
    textures.for_each([&](vk::TextureObject& t) {
      for (auto& b : t.backings) b->destroy(device, memory);
    });
    buffers.for_each([&](vk::BufferObject& o) {
      for (auto& b : o.backings) b->destroy(device, memory);
    });
    transfers.for_each([&](vk::TransferObject& o) {
      for (auto& b : o.backings) b->destroy(device, memory);
    });
    samplers.for_each([&](vk::SamplerObject& s) { s.destroy(device, memory); });
    shaders.for_each([&](vk::ShaderObject& s) { vkDestroyShaderModule(device, s.module, nullptr); });
    graphics_pipelines.for_each([&](vk::PipelineObject& p) { p.destroy(device, memory); });
    compute_pipelines.for_each([&](vk::PipelineObject& p) { p.destroy(device, memory); });
    destroy_descriptors();
  }
  // Has to come last, as every destroy call above needs the device and most need the memory
  // allocator too.
  destroy_context();
}

Device::Device() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, because the unique_ptr needs that to delete it.
Device::~Device() = default;

std::unique_ptr<Device> Device::create(const DeviceDesc& desc, std::string* error) {
  std::unique_ptr<Device> d(new Device());
  d->impl_->error_text().clear();  // a new device at an old one's address starts clean
  std::string err;
  // On failure the half-built device is destroyed on return, running ~Impl on whatever
  // create_context got done. The reason therefore travels through error, which may be null, and
  // not through Device::error().
  if (!d->impl_->create_context(desc, &err)) {
    if (error) *error = err;
    return nullptr;
  }
  return d;
}

const char* Device::driver_name() const { return "vulkan"; }
const std::string& Device::device_name() const { return impl_->device_name; }
bool Device::is_software() const { return impl_->software; }
uint32_t Device::max_texture_size_2d() const { return impl_->properties.limits.maxImageDimension2D; }
uint32_t Device::max_texture_array_layers() const { return impl_->properties.limits.maxImageArrayLayers; }
ShaderFormatFlags Device::shader_formats() const { return ShaderFormat::SPIRV; }
const std::string& Device::error() const { return impl_->error_text(); }
void Device::clear_error() { impl_->error_text().clear(); }
uint32_t Device::validation_errors() const { return impl_->validation_errors; }
bool Device::validation_enabled() const { return impl_->validation; }

bool Device::texture_supports_format(TextureFormat format, TextureType type,
                                     TextureUsageFlags usage) const {
  // Answers quietly: a false result records no message, and create_texture adds its own. Rules
  // known from the format table and the device features are applied first, then the driver is
  // asked about the exact combination.
  if (!valid_format(format)) return false;
  const vk::FormatInfo& f = vk::format_info(format);
  if (is_bc(format) && !impl_->features.textureCompressionBC) return false;
  // Depth formats are kept out of colour and storage roles, and the next test keeps colour formats
  // out of the depth role.
  if (f.depth && (usage & (TextureUsage::ColorTarget | TextureUsage::ComputeStorageWrite |
                           TextureUsage::ComputeStorageRead | TextureUsage::GraphicsStorageRead)))
    return false;
  if (!f.depth && (usage & TextureUsage::DepthStencilTarget)) return false;
  if ((type == TextureType::CubeArray) && !impl_->features.imageCubeArray) return false;
  // Transfer in both directions is part of every query, whatever usage was asked for, so a format
  // that cannot be copied to and from counts as unsupported.
  VkImageUsageFlags vu = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (usage & TextureUsage::Sampler) vu |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (usage & TextureUsage::ColorTarget) vu |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (usage & TextureUsage::DepthStencilTarget) vu |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (usage & (TextureUsage::GraphicsStorageRead | TextureUsage::ComputeStorageRead |
               TextureUsage::ComputeStorageWrite | TextureUsage::ComputeStorageSimultaneousReadWrite))
    vu |= VK_IMAGE_USAGE_STORAGE_BIT;
  VkImageCreateFlags flags = 0;
  if (type == TextureType::Cube || type == TextureType::CubeArray) flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  // Vulkan needs this flag before slices of a 3D image can be viewed as 2D attachments.
  if (type == TextureType::Tex3D && (usage & TextureUsage::ColorTarget))
    flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
  VkImageFormatProperties props;
  // Only the result code is used. The size, layer and level limits returned in props are ignored
  // here; create_texture compares sizes with the device limits itself.
  return vkGetPhysicalDeviceImageFormatProperties(
             impl_->physical, f.vk, type == TextureType::Tex3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D,
             VK_IMAGE_TILING_OPTIMAL, vu, flags, &props) == VK_SUCCESS;
}

bool Device::texture_supports_sample_count(TextureFormat format, SampleCount count) const {
  if (!valid_format(format)) return false;
  const vk::FormatInfo& f = vk::format_info(format);
  // Asks about a plain 2D image used as an attachment, the only kind of texture create_texture
  // allows to be multisampled.
  VkImageUsageFlags vu = f.depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                 : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  VkImageFormatProperties props;
  if (vkGetPhysicalDeviceImageFormatProperties(impl_->physical, f.vk, VK_IMAGE_TYPE_2D,
                                               VK_IMAGE_TILING_OPTIMAL, vu, 0, &props) != VK_SUCCESS)
    return false;
  // sampleCounts is a bit mask in which each count is its own bit. With a mask of 5 (1 and 4
  // samples), x4 gives 4 and passes, while x8 gives 8 and fails.
  return (props.sampleCounts & vk::to_vk(count)) != 0;
}

// ---- window ------------------------------------------------------------------

bool Device::claim_window(void* sdl_window) {
  if (!sdl_window) {
    impl_->fail("claim_window: no window given");
    return false;
  }
  return claim_surface(sdl_surface_source(sdl_window));
}

bool Device::claim_surface(const SurfaceSource& source) {
  // A device holds one window at a time; release_window has to be called before another can be
  // claimed. claim_window comes through here as well, which is why the message carries its name.
  if (impl_->swapchain) {
    impl_->fail("claim_window: a window is already claimed");
    return false;
  }
  return impl_->claim(source);
}

void Device::release_window() { impl_->release_window(); }
bool Device::has_window() const { return impl_->swapchain != nullptr; }
bool Device::window_supports_swapchain_composition(SwapchainComposition c) const {
  return impl_->supports_composition(c);
}
bool Device::window_supports_present_mode(PresentMode m) const { return impl_->supports_present_mode(m); }
bool Device::set_swapchain_parameters(SwapchainComposition c, PresentMode m) {
  return impl_->set_swapchain_parameters(c, m);
}
TextureFormat Device::swapchain_texture_format() const { return impl_->swapchain_format(); }

void Device::set_headless_size(uint32_t width, uint32_t height) {
  // Zero becomes 1 because Vulkan does not allow an image with an empty extent.
  impl_->headless_width = width ? width : 1;
  impl_->headless_height = height ? height : 1;
}

// ---- resources ---------------------------------------------------------------

Texture Device::create_texture(const TextureCreateInfo& info) {
  // The checks are ordered so that later ones can rely on earlier ones: the format is valid before
  // its name is looked up, and the sizes are non-zero before levels and layers are worked out.
  Impl& d = *impl_;
  const std::string what = std::string("create_texture") + (info.label ? std::string(" (") + info.label + ")" : "");
  if (!valid_format(info.format)) {
    d.fail(what + ": invalid texture format " + num(static_cast<uint32_t>(info.format)));
    return {};
  }
  const char* fname = vk::format_info(info.format).name;
  if (info.width == 0 || info.height == 0 || info.layer_count_or_depth == 0 || info.num_levels == 0) {
    d.fail(what + ": width, height, layers (or depth) and levels must all be at least 1");
    return {};
  }
  uint32_t largest = std::max(info.width, info.height);
  // Depth shrinks from level to level in a 3D texture, so it counts towards the longest side.
  // Array layers do not shrink and are left out.
  if (info.type == TextureType::Tex3D) largest = std::max(largest, info.layer_count_or_depth);
  // Counts the halvings until the longest side reaches 1. For 300 x 200, 300 >> 8 is 1 and 300 >>
  // 9 is 0, so the loop stops at 9 levels: 300, 150, 75, 37, 18, 9, 4, 2, 1.
  uint32_t max_levels = 1;
  while ((largest >> max_levels) > 0) ++max_levels;
  if (info.num_levels > max_levels) {
    d.fail(what + ": " + num(info.num_levels) + " levels, but a " + num(info.width) + " x " +
           num(info.height) + " texture has at most " + num(max_levels));
    return {};
  }
  switch (info.type) {
    case TextureType::Tex2D:
      if (info.layer_count_or_depth != 1) {
        d.fail(what + ": a 2D texture has one layer (use Tex2DArray)");
        return {};
      }
      break;
    case TextureType::Cube:
    case TextureType::CubeArray:
      if (info.width != info.height) {
        d.fail(what + ": cube faces must be square");
        return {};
      }
      // A single cube takes exactly 6 layers and an array whole cubes: 12 layers pass for
      // CubeArray, 8 leave a remainder of 2 and are refused. Zero layers were turned away earlier.
      if ((info.type == TextureType::Cube && info.layer_count_or_depth != 6) ||
          info.layer_count_or_depth % 6 != 0) {
        d.fail(what + ": a cube texture needs 6 layers (a cube array a multiple of 6)");
        return {};
      }
      break;
    default: break;
  }
  const VkPhysicalDeviceLimits& lim = d.properties.limits;
  // The third number is a depth for Tex3D and a layer count for all other types, so it is held
  // against a different limit in each case.
  if (info.width > lim.maxImageDimension2D || info.height > lim.maxImageDimension2D ||
      (info.type == TextureType::Tex3D && info.layer_count_or_depth > lim.maxImageDimension3D) ||
      (info.type != TextureType::Tex3D && info.layer_count_or_depth > lim.maxImageArrayLayers)) {
    d.fail(what + ": " + num(info.width) + " x " + num(info.height) + " x " +
           num(info.layer_count_or_depth) + " exceeds the device's limits");
    return {};
  }
  if (info.sample_count != SampleCount::x1) {
    if (info.type != TextureType::Tex2D || info.num_levels != 1 ||
        !(info.usage & (TextureUsage::ColorTarget | TextureUsage::DepthStencilTarget)) ||
        (info.usage & TextureUsage::Sampler)) {
      d.fail(what + ": a multisampled texture must be a 2D colour or depth target with one level, not sampled");
      return {};
    }
    if (!texture_supports_sample_count(info.format, info.sample_count)) {
      d.fail(what + ": " + fname + " does not support " + num(vk::sample_count_value(info.sample_count)) +
             " samples");
      return {};
    }
  }
  // Only single-sampled textures can fail here, since the multisample branch has already insisted
  // on a target usage.
  if (info.usage == 0) {
    d.fail(what + ": a texture needs at least one usage");
    return {};
  }
  if (!texture_supports_format(info.format, info.type, info.usage)) {
    d.fail(what + ": " + fname + " is not supported for this texture type and usage");
    return {};
  }
  return d.create_texture(info);
}

Buffer Device::create_buffer(const BufferCreateInfo& info) {
  if (info.size == 0 || info.usage == 0) {
    impl_->fail("create_buffer: a buffer needs a size and at least one usage");
    return {};
  }
  // A limit of 0 means no limit. It is compared with each buffer's own size, not with a running
  // total, so several buffers just under it all pass.
  if (impl_->buffer_size_limit != 0 && info.size > impl_->buffer_size_limit) {
    impl_->fail("create_buffer: out of device memory (test limit)");
    return {};
  }
  return impl_->create_buffer(info);
}

void Device::set_buffer_size_limit(uint64_t bytes) { impl_->buffer_size_limit = bytes; }

TransferBuffer Device::create_transfer_buffer(const TransferBufferCreateInfo& info) {
  if (info.size == 0) {
    impl_->fail("create_transfer_buffer: size is 0");
    return {};
  }
  return impl_->create_transfer_buffer(info);
}

Sampler Device::create_sampler(const SamplerCreateInfo& info) {
  if (info.max_lod < info.min_lod) {
    impl_->fail("create_sampler: max_lod is below min_lod");
    return {};
  }
  return impl_->create_sampler(info);
}

Shader Device::create_shader(const ShaderCreateInfo& info) {
  if (!(info.format & ShaderFormat::SPIRV)) {
    impl_->fail("create_shader: only SPIR-V shaders are accepted");
    return {};
  }
  if (!spirv_ok(info.code, info.code_size)) {
    impl_->fail("create_shader: the code is not a SPIR-V module");
    return {};
  }
  // The message below quotes these limits as plain numbers, so it has to follow any change to the
  // constants.
  if (info.num_samplers > StageBindings::kMaxSamplers || info.num_storage_textures > StageBindings::kMaxStorage ||
      info.num_storage_buffers > StageBindings::kMaxStorage || info.num_uniform_buffers > kMaxUniformSlots) {
    impl_->fail("create_shader: at most 16 samplers, 8 storage textures, 8 storage buffers and 4 uniform buffers");
    return {};
  }
  return impl_->create_shader(info);
}

GraphicsPipeline Device::create_graphics_pipeline(const GraphicsPipelineCreateInfo& info) {
  Impl& d = *impl_;
  const std::string what = std::string("create_graphics_pipeline") +
                           (info.label ? std::string(" (") + info.label + ")" : "");
  // The pool returns null for a null or released handle. Both shaders have to be alive during this
  // call only; they may be released once the pipeline exists.
  vk::ShaderObject* vs = d.shaders.get(info.vertex_shader);
  vk::ShaderObject* fs = d.shaders.get(info.fragment_shader);
  if (!vs || vs->stage != ShaderStage::Vertex) {
    d.fail(what + ": the vertex shader is missing, released or not a vertex shader");
    return {};
  }
  if (!fs || fs->stage != ShaderStage::Fragment) {
    d.fail(what + ": the fragment shader is missing, released or not a fragment shader");
    return {};
  }
  const auto& ti = info.target_info;
  // With no colour targets the description pointer may be null, which allows depth-only pipelines.
  if (ti.num_color_targets > kMaxColorTargets || (ti.num_color_targets && !ti.color_target_descriptions)) {
    d.fail(what + ": at most 8 colour targets, each with a description");
    return {};
  }
  for (uint32_t i = 0; i < ti.num_color_targets; ++i) {
    const auto& c = ti.color_target_descriptions[i];
    if (!valid_format(c.format) || vk::format_info(c.format).depth) {
      d.fail(what + ": colour target " + num(i) + " has no colour format");
      return {};
    }
    const auto& b = c.blend_state;
    // Factors and operations matter only when blending is on, so a target with blending off may
    // leave them Invalid.
    if (b.enable_blend &&
        (b.src_color_blendfactor == BlendFactor::Invalid || b.dst_color_blendfactor == BlendFactor::Invalid ||
         b.src_alpha_blendfactor == BlendFactor::Invalid || b.dst_alpha_blendfactor == BlendFactor::Invalid ||
         b.color_blend_op == BlendOp::Invalid || b.alpha_blend_op == BlendOp::Invalid)) {
      d.fail(what + ": colour target " + num(i) + " blends with an invalid factor or operation");
      return {};
    }
  }
  if (ti.has_depth_stencil_target &&
      (!valid_format(ti.depth_stencil_format) || !vk::format_info(ti.depth_stencil_format).depth)) {
    d.fail(what + ": the depth-stencil target has no depth format");
    return {};
  }
  const auto& vi = info.vertex_input_state;
  if (vi.num_vertex_buffers > 16 || vi.num_vertex_attributes > 16) {
    d.fail(what + ": at most 16 vertex buffers and 16 attributes");
    return {};
  }
  for (uint32_t i = 0; i < vi.num_vertex_buffers; ++i) {
    if (vi.vertex_buffer_descriptions[i].slot >= 16) {
      d.fail(what + ": vertex buffer slot " + num(vi.vertex_buffer_descriptions[i].slot) + " (there are 16)");
      return {};
    }
  }
  for (uint32_t i = 0; i < vi.num_vertex_attributes; ++i) {
    const auto& a = vi.vertex_attributes[i];
    // Every attribute has to read from a slot that some buffer description names. With slots 0 and
    // 2 described, an attribute with buffer_slot 1 is refused, because slots are matched by number
    // and not by position in the array.
    bool described = false;
    for (uint32_t b = 0; b < vi.num_vertex_buffers; ++b)
      described |= vi.vertex_buffer_descriptions[b].slot == a.buffer_slot;
    if (!described || a.format == VertexElementFormat::Invalid) {
      d.fail(what + ": vertex attribute at location " + num(a.location) +
             " reads an undescribed buffer slot or has no format");
      return {};
    }
  }
  if (info.multisample_state.sample_count != SampleCount::x1) {
    for (uint32_t i = 0; i < ti.num_color_targets; ++i) {
      if (!texture_supports_sample_count(ti.color_target_descriptions[i].format, info.multisample_state.sample_count)) {
        d.fail(what + ": the sample count is not supported by colour target " + num(i));
        return {};
      }
    }
  }
  return d.create_graphics_pipeline(info);
}

ComputePipeline Device::create_compute_pipeline(const ComputePipelineCreateInfo& info) {
  Impl& d = *impl_;
  if (!(info.format & ShaderFormat::SPIRV) || !spirv_ok(info.code, info.code_size)) {
    d.fail("create_compute_pipeline: the code is not a SPIR-V module");
    return {};
  }
  if (info.threadcount_x == 0 || info.threadcount_y == 0 || info.threadcount_z == 0) {
    d.fail("create_compute_pipeline: a thread-group dimension is 0");
    return {};
  }
  if (info.num_samplers > StageBindings::kMaxSamplers ||
      info.num_readonly_storage_textures + info.num_readonly_storage_buffers > 2 * StageBindings::kMaxStorage ||
      info.num_readonly_storage_textures > StageBindings::kMaxStorage ||
      info.num_readonly_storage_buffers > StageBindings::kMaxStorage ||
      info.num_readwrite_storage_textures > StageBindings::kMaxStorage ||
      info.num_readwrite_storage_buffers > StageBindings::kMaxStorage || info.num_uniform_buffers > kMaxUniformSlots) {
    d.fail("create_compute_pipeline: too many resources (16 samplers, 8 of each storage kind, 4 uniform buffers)");
    return {};
  }
  return d.create_compute_pipeline(info);
}

void Device::release_texture(Texture texture) {
  vk::TextureObject* t = impl_->textures.get(texture);
  if (!t) return;
  // Looked up before being removed, so that a refused swapchain image stays in the pool and its
  // handle stays valid.
  if (t->swapchain) {
    impl_->fail("release_texture: a swapchain image belongs to the swapchain");
    return;
  }
  auto obj = impl_->textures.remove(texture);
  // The handle is dead from here on, but the backings are handed to retire because submitted
  // commands may still read or write them.
  for (auto& b : obj->backings) impl_->retire(std::move(b));
}

void Device::release_buffer(Buffer buffer) {
  // An unknown or already released handle is ignored without a message, so releasing twice does no
  // harm. The other release calls for pooled objects treat such handles the same way.
  auto obj = impl_->buffers.remove(buffer);
  if (!obj) return;
  for (auto& b : obj->backings) impl_->retire(std::move(b));
}

void Device::release_transfer_buffer(TransferBuffer buffer) {
  auto obj = impl_->transfers.remove(buffer);
  if (!obj) return;
  for (auto& b : obj->backings) impl_->retire(std::move(b));
}

void Device::release_sampler(Sampler sampler) {
  auto obj = impl_->samplers.remove(sampler);
  if (obj) impl_->retire(std::move(obj));
}

void Device::release_shader(Shader shader) {
  // A shader module is needed only while pipelines are created from it.
  auto obj = impl_->shaders.remove(shader);
  if (obj) vkDestroyShaderModule(impl_->device, obj->module, nullptr);
}

void Device::release_graphics_pipeline(GraphicsPipeline pipeline) {
  auto obj = impl_->graphics_pipelines.remove(pipeline);
  if (obj) impl_->retire(std::move(obj));
}

void Device::release_compute_pipeline(ComputePipeline pipeline) {
  auto obj = impl_->compute_pipelines.remove(pipeline);
  if (obj) impl_->retire(std::move(obj));
}

void* Device::map_transfer_buffer(TransferBuffer buffer, bool cycle) {
  vk::TransferObject* t = impl_->transfers.get(buffer);
  if (!t) {
    impl_->fail("map_transfer_buffer: the transfer buffer is null or released");
    return nullptr;
  }
  if (t->mapped) {
    impl_->fail("map_transfer_buffer: the transfer buffer is already mapped");
    return nullptr;
  }
  // Brings the record of finished work up to date before cycle_transfer has to choose a backing.
  impl_->poll();
  // A failed cycle returns before the mapped flag is set, so the caller has nothing to unmap.
  if (cycle && !impl_->cycle_transfer(*t)) return nullptr;
  t->mapped = true;
  // active() is read after the cycle, so the pointer belongs to the backing now in use. A pointer
  // kept from an earlier map may refer to a different one.
  return t->active()->memory.mapped;
}

void Device::unmap_transfer_buffer(TransferBuffer buffer) {
  vk::TransferObject* t = impl_->transfers.get(buffer);
  if (!t || !t->mapped) {
    impl_->fail("unmap_transfer_buffer: the transfer buffer is not mapped");
    return;
  }
  t->mapped = false;  // coherent memory: nothing to flush
}

TextureFormat Device::texture_format(Texture texture) const {
  vk::TextureObject* t = impl_->textures.get(texture);
  return t ? t->info.format : TextureFormat::Invalid;
}

bool Device::texture_size(Texture texture, uint32_t* width, uint32_t* height) const {
  vk::TextureObject* t = impl_->textures.get(texture);
  // On failure the outputs are left untouched and no message is recorded. Either pointer may be
  // null.
  if (!t) return false;
  if (width) *width = t->info.width;
  if (height) *height = t->info.height;
  return true;
}

// ---- commands ------------------------------------------------------------------

CommandBuffer* Device::acquire_command_buffer() { return impl_->acquire_command_buffer(); }

namespace {
// Shared gate for the calls that take a command buffer. The call's name goes into the message so
// that one check serves them all.
bool recording(Device::Impl& d, CommandBuffer* cb, const char* call) {
  if (!cb || cb->device != &d || !cb->recording) {
    d.fail(std::string(call) + ": the command buffer is null, not this device's, or already submitted");
    return false;
  }
  return true;
}
}  // namespace

bool Device::wait_and_acquire_swapchain_texture(CommandBuffer* cb, Texture* texture, uint32_t* width,
                                                uint32_t* height) {
  // Missing outputs are pointed at locals, so the code below can write without testing for null.
  // All three are cleared before the first check, so a refusal leaves a null texture and a size of
  // 0 x 0.
  Texture dummy_t;
  uint32_t dw, dh;
  if (!texture) texture = &dummy_t;
  if (!width) width = &dw;
  if (!height) height = &dh;
  *texture = {};
  *width = *height = 0;
  if (!recording(*impl_, cb, "wait_and_acquire_swapchain_texture")) return false;
  if (cb->pass_open()) {
    impl_->fail("wait_and_acquire_swapchain_texture: called inside a pass");
    return false;
  }
  // One image per command buffer. A headless frame has its own flag and counts as well, so both
  // are tested.
  if (cb->swapchain_texture || cb->headless_frame) {
    impl_->fail("wait_and_acquire_swapchain_texture: this command buffer already holds a swapchain image");
    return false;
  }
  return impl_->acquire_swapchain(*cb, texture, width, height);
}

namespace {
// Lets a submission go ahead despite a forgotten end call. Vulkan does not accept a command buffer
// with a render pass still open, and ending it also undoes the target layout transitions, so the
// pass is closed properly while the mistake is still reported.
void close_open_pass(Device::Impl& d, CommandBuffer& cb, const char* call) {
  if (!cb.pass_open()) return;
  d.fail(std::string(call) + ": a pass was still open; it has been ended");
  if (cb.render_pass.open) d.end_render(cb.render_pass);
  if (cb.compute_pass.open) d.end_compute(cb.compute_pass);
  if (cb.copy_pass.open) d.end_copy(cb.copy_pass);
}
}  // namespace

bool Device::submit(CommandBuffer* cb) {
  if (!recording(*impl_, cb, "submit")) return false;
  close_open_pass(*impl_, *cb, "submit");
  // The null second argument means that no serial is wanted; submit_and_acquire_fence passes a
  // variable there.
  return impl_->submit(*cb, nullptr);
}

Fence Device::submit_and_acquire_fence(CommandBuffer* cb) {
  if (!recording(*impl_, cb, "submit_and_acquire_fence")) return {};
  close_open_pass(*impl_, *cb, "submit_and_acquire_fence");
  uint64_t serial = 0;
  if (!impl_->submit(*cb, &serial)) return {};
  // A fence is only the serial of its submission kept in a pool, not a Vulkan object. A failed
  // submission makes none and returns a null handle.
  auto f = std::make_unique<vk::FenceObject>();
  f->serial = serial;
  return impl_->fences.add(std::move(f));
}

void Device::cancel(CommandBuffer* cb) {
  if (!recording(*impl_, cb, "cancel")) return;
  // An acquired swapchain image has to be presented to go back to the swapchain, and that happens
  // through submission, so such a buffer cannot be dropped.
  if (cb->presents) {
    impl_->fail("cancel: a command buffer that acquired a swapchain image must be submitted");
    return;
  }
  impl_->cancel(*cb);
}

bool Device::wait_for_fences(bool wait_all, const Fence* list, uint32_t count) {
  // All handles are resolved before any waiting, so one bad fence refuses the whole call at once,
  // even when wait_all is false. An empty list counts as done.
  std::vector<uint64_t> serials;
  for (uint32_t i = 0; i < count; ++i) {
    vk::FenceObject* f = impl_->fences.get(list[i]);
    if (!f) {
      impl_->fail("wait_for_fences: fence " + num(i) + " is null or released");
      return false;
    }
    serials.push_back(f->serial);
  }
  if (serials.empty()) return true;
  return impl_->wait_serial(serials, wait_all);
}

bool Device::query_fence(Fence fence) {
  vk::FenceObject* f = impl_->fences.get(fence);
  if (!f) {
    impl_->fail("query_fence: the fence is null or released");
    return false;
  }
  // Without this poll, completed_serial could be out of date and a finished fence would look
  // pending.
  impl_->poll();
  // Relies on submissions finishing in serial order, so one number describes them all. With
  // completed_serial at 7, fences 5 and 7 are done and 8 is not. A bad handle also returns false,
  // and only the error text tells the two apart.
  return f->serial <= impl_->completed_serial;
}

// Nothing needs retiring, as the object holds only a number; the submission itself carries on.
void Device::release_fence(Fence fence) { impl_->fences.remove(fence); }

bool Device::wait_for_idle() { return impl_->wait_idle(); }

bool Device::lost() const { return impl_->lost; }

bool device_left_to_exit() { return g_left_to_exit.load(); }

Device::Stats Device::stats() const {
  // Works on a copy of the running counters, then fills in two figures measured at the moment of
  // the call.
  Stats s = impl_->counters;
  s.pending_destroys = impl_->garbage.size();
  s.memory_blocks = impl_->memory.block_count();
  return s;
}

}  // namespace game::gpu

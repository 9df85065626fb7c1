#pragma once
// The Vulkan side of game::gpu::Device. The front end (device.cpp,
// commands.cpp) has checked every argument before these are called. The
// implementation is split by concern: context.cpp (instance, device),
// memory.cpp, resources.cpp (textures, buffers, transfer buffers, cycling,
// deferred destruction), pipelines.cpp, descriptors.cpp (set layouts, pools,
// uniform ring), submission.cpp (command buffers, fences), passes.cpp,
// swapchain.cpp.
#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "gpu/vulkan/memory.h"
#include "gpu/vulkan/vk_util.h"

namespace game::gpu {

namespace vk {

// A GPU object whose use by submitted work is tracked, so that it is
// destroyed, reused or cycled only once the GPU is done with it.
struct Tracked {
  virtual ~Tracked() = default;
  virtual void destroy(VkDevice device, MemoryAllocator& memory) = 0;
  uint64_t last_submit = 0;      // serial of the last submission that used it
  uint32_t recording_uses = 0;   // command buffers being recorded that use it
  uint64_t recording_token = 0;  // the last command buffer that counted it
};

struct ImageBacking : Tracked {
  VkImage image = VK_NULL_HANDLE;
  Allocation memory;
  VkImageView view = VK_NULL_HANDLE;  // the whole texture, for sampling
  // An 8-bit sRGB colour target's bytes read as UNORM (no decode).
  VkImageView encoded_view = VK_NULL_HANDLE;
  std::unordered_map<uint64_t, VkImageView> single_views;  // (mip, layer) for targets
  bool owned = true;  // swapchain images belong to the swapchain
  // What passes need of the texture, kept here so a pass that holds the
  // backing never looks at a texture that may have been released since.
  TextureFormat format = TextureFormat::Invalid;
  TextureType type = TextureType::Tex2D;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageLayout rest = VK_IMAGE_LAYOUT_GENERAL;
  bool depth = false;
  void destroy(VkDevice device, MemoryAllocator& memory) override;
};

struct BufferBacking : Tracked {
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation memory;
  void destroy(VkDevice device, MemoryAllocator& memory) override;
};

struct SamplerObject : Tracked {
  VkSampler sampler = VK_NULL_HANDLE;
  void destroy(VkDevice device, MemoryAllocator&) override;
};

struct PipelineObject : Tracked {
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;  // owned
  // Resource counts per stage: [0] vertex or compute, [1] fragment.
  struct Counts {
    uint32_t samplers = 0, storage_textures = 0, storage_buffers = 0, uniform_buffers = 0;
    uint32_t rw_storage_textures = 0, rw_storage_buffers = 0;  // compute only
  } counts[2];
  VkDescriptorSetLayout resource_layouts[2] = {};  // vertex/fragment or compute ro/rw
  uint32_t sample_count = 1;
  uint32_t vertex_slots = 0;  // bit mask of the vertex buffer slots it reads
  std::vector<TextureFormat> color_formats;
  TextureFormat depth_format = TextureFormat::Invalid;
  void destroy(VkDevice device, MemoryAllocator&) override;
};

struct TextureObject {
  TextureCreateInfo info;
  VkImageLayout rest = VK_IMAGE_LAYOUT_GENERAL;  // layout between passes
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  std::vector<std::unique_ptr<ImageBacking>> backings;  // [0] is active
  bool swapchain = false;
  ImageBacking* active() const { return backings.front().get(); }
};

struct BufferObject {
  BufferCreateInfo info;
  std::vector<std::unique_ptr<BufferBacking>> backings;  // [0] is active
  BufferBacking* active() const { return backings.front().get(); }
};

struct TransferObject {
  TransferBufferCreateInfo info;
  std::vector<std::unique_ptr<BufferBacking>> backings;  // [0] is active
  bool mapped = false;
  BufferBacking* active() const { return backings.front().get(); }
};

struct ShaderObject {
  VkShaderModule module = VK_NULL_HANDLE;
  ShaderStage stage = ShaderStage::Vertex;
  std::string entrypoint;
  uint32_t samplers = 0, storage_textures = 0, storage_buffers = 0, uniform_buffers = 0;
};

struct FenceObject {
  uint64_t serial = 0;
};

// Objects named by generation-checked handles. Locked: shaders and
// pipelines are created on pipeline worker threads while the render thread
// looks handles up (an object itself never moves once added).
template <typename T, typename H>
class HandlePool {
 public:
  H add(std::unique_ptr<T> object) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back({});
    }
    Slot& s = slots_[index];
    if (s.generation == 0) s.generation = 1;
    s.object = std::move(object);
    return H{index, s.generation};
  }
  T* get(H h) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (h.generation == 0 || h.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index];
    return s.generation == h.generation ? s.object.get() : nullptr;
  }
  std::unique_ptr<T> remove(H h) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!get(h)) return nullptr;
    Slot& s = slots_[h.index];
    std::unique_ptr<T> out = std::move(s.object);
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(h.index);
    return out;
  }
  template <typename F>
  void for_each(F&& f) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& s : slots_)
      if (s.object) f(*s.object);
  }
  void clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    slots_.clear();
    free_.clear();
  }

 private:
  struct Slot {
    uint32_t generation = 0;
    std::unique_ptr<T> object;
  };
  mutable std::recursive_mutex mutex_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

// A piece of the uniform ring: a host-visible buffer that command buffers
// fill with pushed blocks and bind with dynamic offsets.
struct UniformChunk {
  static constexpr VkDeviceSize kSize = 1u << 20;
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation memory;
  // Descriptor sets by slot count (1..4) and by each binding's window
  // (uniform_window_sizes, chosen per binding by its block's size), every
  // binding at a dynamic offset: sets[count][sum of window index * 3^slot].
  // A software rasteriser copies a bound window whole for every draw whose
  // blocks change, so a small block is not bound through a large window.
  static constexpr uint32_t kWindows = 3;
  std::vector<VkDescriptorSet> sets[kMaxUniformSlots + 1];
};

// The binding windows of the uniform ring and the one a block of `size` takes.
inline constexpr VkDeviceSize kUniformWindowSizes[UniformChunk::kWindows] = {1024, 8192, 16384};
inline uint32_t uniform_window_for(uint32_t size) {
  for (uint32_t i = 0; i + 1 < UniformChunk::kWindows; ++i) {
    if (size <= kUniformWindowSizes[i]) return i;
  }
  return UniformChunk::kWindows - 1;
}

enum UniformStage { kVertexStage = 0, kFragmentStage = 1, kComputeStage = 2 };

struct Swapchain;

}  // namespace vk

// Bindings of one shader stage inside a pass.
struct StageBindings {
  static constexpr uint32_t kMaxSamplers = 16;
  static constexpr uint32_t kMaxStorage = 8;
  // Backings, not textures: a texture released mid-pass stays valid here
  // (the binding counts as a use, so the backing outlives the pass).
  std::array<std::pair<vk::ImageBacking*, vk::SamplerObject*>, kMaxSamplers> samplers{};
  std::array<bool, kMaxSamplers> encoded_bytes{};  // sample the backing's encoded_view
  std::array<vk::ImageBacking*, kMaxStorage> storage_textures{};
  std::array<vk::BufferBacking*, kMaxStorage> storage_buffers{};
  bool dirty = true;
};

struct PassTarget {
  vk::ImageBacking* image = nullptr;
  uint32_t mip = 0, layer = 0;
};

struct RenderPass {
  CommandBuffer* cb = nullptr;
  bool open = false;
  vk::PipelineObject* pipeline = nullptr;
  StageBindings stages[2];
  std::vector<PassTarget> targets;  // colour, resolve and depth targets to restore
  std::vector<TextureFormat> color_formats;
  TextureFormat depth_format = TextureFormat::Invalid;
  uint32_t sample_count = 1;
  bool index_bound = false;
  uint32_t vertex_buffers_bound = 0;  // bit mask of slots
};

struct ComputePass {
  CommandBuffer* cb = nullptr;
  bool open = false;
  vk::PipelineObject* pipeline = nullptr;
  StageBindings readonly;
  std::vector<PassTarget> rw_targets;
  std::vector<vk::BufferBacking*> rw_buffers;
  bool rw_dirty = true;
};

struct CopyPass {
  CommandBuffer* cb = nullptr;
  bool open = false;
};

struct CommandBuffer {
  Device::Impl* device = nullptr;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  VkCommandBuffer setup = VK_NULL_HANDLE;  // layout set-up recorded before it, if any
  uint64_t token = 0;   // unique per acquire
  uint64_t serial = 0;  // set at submit
  std::chrono::steady_clock::time_point slow_done{};  // the slow-device hook's finish time
  bool recording = false;
  std::vector<vk::Tracked*> used;
  std::vector<VkDescriptorPool> pools;
  size_t pool_index = 0;
  std::vector<vk::UniformChunk*> chunks;
  vk::UniformChunk* chunk = nullptr;
  VkDeviceSize chunk_offset = 0;
  struct UniformSlot {
    vk::UniformChunk* chunk = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  UniformSlot uniforms[3][kMaxUniformSlots];
  bool uniforms_dirty[3] = {true, true, true};
  // Swapchain image acquired for this command buffer.
  vk::TextureObject* swapchain_texture = nullptr;
  uint32_t swapchain_image = 0;
  VkSemaphore acquire_semaphore = VK_NULL_HANDLE;
  bool presents = false;
  bool headless_frame = false;
  RenderPass render_pass;
  ComputePass compute_pass;
  CopyPass copy_pass;
  // Barriers not yet recorded: one memory barrier and the image transitions.
  std::vector<VkImageMemoryBarrier2> barrier_images;
  bool barrier_memory = false;
  bool pass_open() const { return render_pass.open || compute_pass.open || copy_pass.open; }
};

struct Device::Impl {
  // ---- context (context.cpp) ----
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceFeatures features{};
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  std::string device_name;
  bool software = false;
  bool validation = false;
  bool has_surface_ext = false;
  bool has_swapchain_colorspace = false;
  uint32_t validation_errors = 0;
  uint64_t buffer_size_limit = 0;  // test hook, 0: none
  DeviceDesc desc;
  bool create_context(const DeviceDesc& desc, std::string* error);
  void destroy_context();

  // ---- errors ----
  // The text of this thread's last refused or failed call: a pipeline
  // worker's failure is its own, not the render thread's.
  std::string& error_text() const;
  std::mutex log_mutex;  // guards `logged`
  std::unordered_set<std::string> logged;
  // Records a failure: sets error() and logs "[gpu] <text>" once per text.
  void fail(const std::string& text);
  bool check(VkResult result, const char* call);  // false (and fail) unless success

  // ---- memory and objects ----
  vk::MemoryAllocator memory;
  vk::HandlePool<vk::TextureObject, Texture> textures;
  vk::HandlePool<vk::BufferObject, Buffer> buffers;
  vk::HandlePool<vk::TransferObject, TransferBuffer> transfers;
  vk::HandlePool<vk::SamplerObject, Sampler> samplers;
  vk::HandlePool<vk::ShaderObject, Shader> shaders;
  vk::HandlePool<vk::PipelineObject, GraphicsPipeline> graphics_pipelines;
  vk::HandlePool<vk::PipelineObject, ComputePipeline> compute_pipelines;
  vk::HandlePool<vk::FenceObject, Fence> fences;
  std::vector<std::unique_ptr<vk::Tracked>> garbage;  // released, maybe still in use
  Device::Stats counters;

  // ---- resources (resources.cpp) ----
  std::unique_ptr<vk::ImageBacking> make_image(const vk::TextureObject& t);
  std::unique_ptr<vk::BufferBacking> make_buffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                                 vk::MemoryUse use);
  Texture create_texture(const TextureCreateInfo& info);
  Buffer create_buffer(const BufferCreateInfo& info);
  TransferBuffer create_transfer_buffer(const TransferBufferCreateInfo& info);
  Sampler create_sampler(const SamplerCreateInfo& info);
  // A view of one mip and layer (for targets); `storage` gives a 3D texture
  // its whole depth at that mip.
  VkImageView target_view(vk::ImageBacking& b, uint32_t mip, uint32_t layer, bool storage = false);
  // Replaces a busy active backing by an idle (or new) one; true when the
  // active backing is now free to write.
  bool cycle_texture(vk::TextureObject& t);
  bool cycle_buffer(vk::BufferObject& b);
  bool cycle_transfer(vk::TransferObject& t);
  void retire(std::unique_ptr<vk::Tracked> object);  // deferred destruction
  bool busy(const vk::Tracked& t) const;
  void collect_garbage();

  // ---- pipelines (pipelines.cpp) ----
  std::mutex layout_mutex;  // guards set_layouts (pipeline workers create layouts too)
  std::unordered_map<uint64_t, VkDescriptorSetLayout> set_layouts;
  VkDescriptorSetLayout resource_set_layout(uint32_t samplers, uint32_t storage_textures,
                                            uint32_t storage_buffers);
  VkDescriptorSetLayout uniform_set_layout(uint32_t count);
  Shader create_shader(const ShaderCreateInfo& info);
  GraphicsPipeline create_graphics_pipeline(const GraphicsPipelineCreateInfo& info);
  ComputePipeline create_compute_pipeline(const ComputePipelineCreateInfo& info);

  // ---- descriptors and uniforms (descriptors.cpp) ----
  std::vector<std::unique_ptr<vk::UniformChunk>> uniform_chunks;
  std::vector<vk::UniformChunk*> free_chunks;
  std::vector<VkDescriptorPool> free_pools;
  std::vector<VkDescriptorPool> uniform_pools;
  vk::UniformChunk* take_chunk();
  bool bind_uniforms(CommandBuffer& cb, int stage, uint32_t count, VkPipelineBindPoint point,
                     VkPipelineLayout layout, uint32_t set);
  VkDeviceSize uniform_alignment = 256;
  void push_uniforms(CommandBuffer& cb, int stage, uint32_t slot, const void* data, uint32_t size);
  VkDescriptorSet allocate_set(CommandBuffer& cb, VkDescriptorSetLayout layout);
  // Binds what changed since the last draw or dispatch; false on failure.
  bool flush_graphics(RenderPass& pass);
  bool flush_compute(ComputePass& pass);
  void release_cb_descriptors(CommandBuffer& cb);
  void destroy_descriptors();

  // ---- command buffers and submission (submission.cpp) ----
  VkCommandPool command_pool = VK_NULL_HANDLE;
  std::vector<std::unique_ptr<CommandBuffer>> all_cbs;
  std::vector<CommandBuffer*> free_cbs;
  std::deque<CommandBuffer*> in_flight;  // submission order
  uint64_t next_token = 1;
  uint64_t next_serial = 1;
  uint64_t completed_serial = 0;
  // Frames the CPU may record ahead of the GPU.
  static constexpr uint32_t frames_allowed = 2;
  VkCommandBuffer pending_setup = VK_NULL_HANDLE;
  std::vector<vk::Tracked*> setup_used;
  std::vector<VkCommandBuffer> free_setup_cmds;
  CommandBuffer* acquire_command_buffer();
  void use(CommandBuffer& cb, vk::Tracked& object);
  VkCommandBuffer setup_commands();
  bool submit(CommandBuffer& cb, uint64_t* serial);
  void cancel(CommandBuffer& cb);
  void poll();  // recycles finished command buffers, destroys garbage
  void recycle(CommandBuffer& cb);
  bool wait_serial(const std::vector<uint64_t>& serials, bool wait_all);
  bool wait_idle();
  // Lost: set by a wait that timed out or a driver's device-lost result.
  bool lost = false;
  // Lost by a wait that ran out of time (not by the driver): the serials it
  // waited for. Should they all finish after all, the loss is over.
  bool lost_by_timeout = false;
  std::vector<uint64_t> timed_out_serials;
  // The slow-device hook: when each submission counts as finished.
  std::chrono::steady_clock::time_point slow_last_done{};
  bool finished(const CommandBuffer& cb);
  size_t finished_in_flight();
  bool recovered_from_timeout();
  // Submissions from this serial on never finish (the hang test hook; 0: off).
  uint64_t hang_serial = 0;
  uint64_t frames_submitted = 0;
  VkResult fence_status(const CommandBuffer& cb);
  void mark_lost(const std::string& why);
  bool refuse_if_lost(const char* call);
  void destroy_commands();

  // ---- passes (passes.cpp) ----
  RenderPass* begin_render(CommandBuffer& cb, const ColorTargetInfo* colors, uint32_t count,
                           const DepthStencilTargetInfo* depth);
  void end_render(RenderPass& pass);
  void bind_pipeline(RenderPass& pass, vk::PipelineObject& pipeline);
  void set_viewport(RenderPass& pass, const Viewport& v);
  void set_scissor(RenderPass& pass, const Rect& r);
  void bind_vertex_buffers(RenderPass& pass, uint32_t first, const BufferBinding* b, uint32_t n);
  void bind_index_buffer(RenderPass& pass, const BufferBinding& b, IndexElementSize size);
  void draw(RenderPass& pass, uint32_t vertices, uint32_t instances, uint32_t first_vertex,
            uint32_t first_instance);
  void draw_indexed(RenderPass& pass, uint32_t indices, uint32_t instances, uint32_t first_index,
                    int32_t vertex_offset, uint32_t first_instance);
  void draw_indexed_indirect(RenderPass& pass, vk::BufferObject& buffer, uint32_t offset, uint32_t count);
  ComputePass* begin_compute(CommandBuffer& cb, const StorageTextureReadWriteBinding* textures,
                             uint32_t num_textures, const StorageBufferReadWriteBinding* buffers,
                             uint32_t num_buffers);
  void bind_pipeline(ComputePass& pass, vk::PipelineObject& pipeline);
  void dispatch(ComputePass& pass, uint32_t x, uint32_t y, uint32_t z);
  void end_compute(ComputePass& pass);
  CopyPass* begin_copy(CommandBuffer& cb);
  void upload_texture(CopyPass& pass, const TextureTransferInfo& src, const TextureRegion& dst, bool cycle);
  void upload_buffer(CopyPass& pass, const TransferBufferLocation& src, const BufferRegion& dst, bool cycle);
  void copy_texture(CopyPass& pass, const TextureLocation& src, const TextureLocation& dst,
                    uint32_t w, uint32_t h, uint32_t d, bool cycle);
  void download_texture(CopyPass& pass, const TextureRegion& src, const TextureTransferInfo& dst);
  void download_buffer(CopyPass& pass, const BufferRegion& src, const TransferBufferLocation& dst);
  void end_copy(CopyPass& pass);
  void transition(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                  VkImageLayout to, uint32_t base_mip, uint32_t mips, uint32_t base_layer,
                  uint32_t layers);
  // Queued on the command buffer until flush_barriers (passes.cpp).
  void transition(CommandBuffer& cb, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                  VkImageLayout to, uint32_t base_mip, uint32_t mips, uint32_t base_layer, uint32_t layers);
  void memory_barrier(CommandBuffer& cb);
  void flush_barriers(CommandBuffer& cb);

  // ---- swapchain (swapchain.cpp) ----
  std::unique_ptr<vk::Swapchain> swapchain;
  Texture headless;  // the offscreen stand-in
  uint32_t headless_width = 1280, headless_height = 720;
  std::deque<uint64_t> frame_serials;  // submissions that presented (or headless frames)
  bool claim(const SurfaceSource& source);
  void release_window();
  bool acquire_swapchain(CommandBuffer& cb, Texture* texture, uint32_t* w, uint32_t* h);
  bool present(CommandBuffer& cb);
  bool supports_composition(SwapchainComposition c) const;
  bool supports_present_mode(PresentMode m) const;
  bool set_swapchain_parameters(SwapchainComposition c, PresentMode m);
  TextureFormat swapchain_format() const;

  ~Impl();
};

}  // namespace game::gpu

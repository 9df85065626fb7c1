#pragma once
// game::gpu::Device: the engine's one path to the GPU (Vulkan underneath).
// Every call checks its arguments at this edge; a refused call logs one
// "[gpu] ..." line, leaves the reason in error() and returns null/false, the
// way SDL's GPU calls leave SDL_GetError. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gpu/types.h"

namespace game::gpu {

struct DeviceDesc {
  // Turns on the Khronos validation layer when it is installed (a missing
  // layer only logs); its errors go to the log and to validation_errors().
  bool debug_mode = false;
  // Size of the offscreen image that stands in for the swapchain while no
  // window is claimed.
  uint32_t headless_width = 1280;
  uint32_t headless_height = 720;
  // Optional SDL2 window (SDL_Window*, made with SDL_WINDOW_VULKAN) whose
  // SDL_Vulkan_GetInstanceExtensions are enabled as well. Every window
  // surface extension the loader offers is enabled anyway, so a window made
  // later can still be claimed.
  void* sdl_window = nullptr;
  // How long a wait for submitted work may take. Work that has not finished
  // by then never will (a shader that does not end, a hung driver): the
  // device counts as lost and every later wait, acquire and submission fails
  // at once instead of blocking.
  uint32_t fence_timeout_ms = 30000;
  // A CPU device (lavapipe) that is merely slow is not lost: it counts as
  // lost only when none of its submitted work finishes for the whole
  // time-out. Either kind recovers when the work that timed out finishes
  // after all.
  // Test hook: after this many submitted frames no submission ever finishes,
  // as if the GPU had hung (0: off).
  uint64_t hang_after_frames = 0;
  // Test hook: every submission finishes this many milliseconds after the
  // one before it (or after its own submission), as on a slow device (0: off).
  uint32_t slow_submission_ms = 0;
};

// Makes a window surface for a Vulkan instance: receives the VkInstance and
// writes a VkSurfaceKHR (both as opaque 64-bit values); false on failure.
// `drawable_size` reports the surface's size in pixels (0 x 0 when minimised).
struct SurfaceSource {
  std::function<bool(void* vk_instance, uint64_t* vk_surface)> create_surface;
  std::function<void(uint32_t* width, uint32_t* height)> drawable_size;
};

// Whether Device::create would find a physical device, without making one:
// an instance and its device list, no logical device, queue or memory. The
// instance, and the drivers the loader opened for it, live as long as the
// probe, so a Vulkan check made meanwhile (SDL's) opens nothing again.
class DeviceProbe {
 public:
  DeviceProbe();
  ~DeviceProbe();
  DeviceProbe(const DeviceProbe&) = delete;
  DeviceProbe& operator=(const DeviceProbe&) = delete;
  bool usable() const { return error_.empty(); }
  // Device::create's own text for the same failure.
  const std::string& error() const { return error_; }

 private:
  void* instance_ = nullptr;
  std::string error_;
};

class Device {
 public:
  // Creates the instance, chooses a physical device (discrete first, any
  // Vulkan 1.3 device with dynamic rendering and synchronization2 accepted,
  // lavapipe included) and one graphics+compute queue. Null with `error` set
  // when no device is usable.
  static std::unique_ptr<Device> create(const DeviceDesc& desc, std::string* error = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // ---- device facts ------------------------------------------------------
  const char* driver_name() const;        // "vulkan"
  const std::string& device_name() const; // the physical device's name
  bool is_software() const;               // a CPU device such as lavapipe
  ShaderFormatFlags shader_formats() const;  // ShaderFormat::SPIRV
  bool texture_supports_format(TextureFormat format, TextureType type,
                               TextureUsageFlags usage) const;
  bool texture_supports_sample_count(TextureFormat format, SampleCount count) const;
  // The largest side of a 2D texture and the most layers of an array texture.
  uint32_t max_texture_size_2d() const;
  uint32_t max_texture_array_layers() const;
  // Text of the last refused or failed call (empty when none).
  const std::string& error() const;
  void clear_error();
  // Validation-layer errors seen so far (debug mode only).
  uint32_t validation_errors() const;
  bool validation_enabled() const;

  // ---- window ------------------------------------------------------------
  // Claims an SDL2 window (an SDL_Window* passed as void*, created with
  // SDL_WINDOW_VULKAN) through SDL_Vulkan_CreateSurface.
  bool claim_window(void* sdl_window);
  // Claims a surface made by the caller.
  bool claim_surface(const SurfaceSource& source);
  // Waits for the GPU to finish with the swapchain, then drops it and the
  // surface. The headless image stands in again afterwards. Refused while
  // a command buffer that acquired a swapchain image is not yet submitted.
  void release_window();
  bool has_window() const;
  bool window_supports_swapchain_composition(SwapchainComposition composition) const;
  bool window_supports_present_mode(PresentMode mode) const;
  bool set_swapchain_parameters(SwapchainComposition composition, PresentMode mode);
  // The swapchain image format; without a window, that of the headless image
  // (B8G8R8A8_UNORM).
  TextureFormat swapchain_texture_format() const;
  void set_headless_size(uint32_t width, uint32_t height);

  // ---- resources ----------------------------------------------------------
  Texture create_texture(const TextureCreateInfo& info);
  Buffer create_buffer(const BufferCreateInfo& info);
  // Test hook: from now on a buffer of more than this many bytes cannot be
  // made, as when the GPU is out of memory (0: no limit).
  void set_buffer_size_limit(uint64_t bytes);
  TransferBuffer create_transfer_buffer(const TransferBufferCreateInfo& info);
  Sampler create_sampler(const SamplerCreateInfo& info);
  Shader create_shader(const ShaderCreateInfo& info);
  GraphicsPipeline create_graphics_pipeline(const GraphicsPipelineCreateInfo& info);
  ComputePipeline create_compute_pipeline(const ComputePipelineCreateInfo& info);

  // Release never waits: the object's handle dies at once, the GPU object
  // itself when every submitted command buffer that used it has finished.
  // A null or stale handle is ignored.
  void release_texture(Texture texture);
  void release_buffer(Buffer buffer);
  void release_transfer_buffer(TransferBuffer buffer);
  void release_sampler(Sampler sampler);
  void release_shader(Shader shader);
  void release_graphics_pipeline(GraphicsPipeline pipeline);
  void release_compute_pipeline(ComputePipeline pipeline);

  // Maps a transfer buffer for writing (upload) or reading (download). With
  // `cycle`, a buffer the GPU may still be using is replaced by a fresh one
  // (an idle earlier one when there is one) instead of being waited for.
  // Without it the caller is trusted to have waited (a fence) first.
  void* map_transfer_buffer(TransferBuffer buffer, bool cycle);
  void unmap_transfer_buffer(TransferBuffer buffer);

  // Texture facts (zero / Invalid for a stale handle).
  TextureFormat texture_format(Texture texture) const;
  bool texture_size(Texture texture, uint32_t* width, uint32_t* height) const;

  // ---- commands -----------------------------------------------------------
  CommandBuffer* acquire_command_buffer();
  // The image to draw this frame into. True with *texture null when the
  // window is minimised (nothing to draw, not a failure). Without a window
  // the headless image is always given. Waits only while the allowed frames
  // are already in flight. At most one per command buffer.
  bool wait_and_acquire_swapchain_texture(CommandBuffer* cb, Texture* texture,
                                          uint32_t* width, uint32_t* height);
  // Submits (and presents the acquired swapchain image). The command buffer
  // is gone afterwards whatever the result.
  bool submit(CommandBuffer* cb);
  // Submits and returns a fence that signals when the GPU has finished it.
  Fence submit_and_acquire_fence(CommandBuffer* cb);
  // Drops a command buffer that was never submitted.
  void cancel(CommandBuffer* cb);
  bool wait_for_fences(bool wait_all, const Fence* fences, uint32_t count);
  bool query_fence(Fence fence);
  void release_fence(Fence fence);
  bool wait_for_idle();
  // Submitted work did not finish within the fence time-out, or the driver
  // reported the device lost. Sticky, unless the work that timed out
  // finishes after all (seen by the next call that would be refused).
  bool lost() const;

  // Statistics for tests and benchmarks.
  struct Stats {
    uint64_t submitted = 0;            // command buffers submitted
    uint64_t pending_destroys = 0;     // released objects the GPU may still use
    uint64_t destroyed = 0;            // GPU objects destroyed after release
    uint64_t memory_blocks = 0;        // device memory blocks held
    uint64_t uniform_bytes = 0;        // uniform bytes pushed (whole life)
    uint64_t transfer_cycles = 0;      // times a busy transfer buffer was replaced
    uint64_t barriers = 0;             // pipeline barriers recorded (a software device drains at each)
  };
  Stats stats() const;

  struct Impl;  // the Vulkan side (gpu/vulkan/backend.h)

 private:
  Device();
  std::unique_ptr<Impl> impl_;
};

// True once a device has been left to the process's exit without its
// teardown (lost, or still busy when a quit signal came): the driver may
// still be running work on its own threads, and the exit handlers that tear
// its libraries down under them can crash. The process then ends with
// `_exit` once its own output is flushed.
bool device_left_to_exit();

}  // namespace game::gpu

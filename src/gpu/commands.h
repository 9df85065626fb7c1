#pragma once
// Recording into a command buffer: uniform pushes and the three pass kinds.
// Calls mirror SDL3's GPU interface. A call on a pass that has ended, or
// outside the right pass, is refused with a message (see Device::error()).
#include <cstdint>

#include "gpu/types.h"

namespace game::gpu {

// Uniform data for slot 0..3 of a stage, copied at once into the command
// buffer's uniform ring (up to kMaxUniformBlockSize bytes); the next draw or
// dispatch reads the newest data pushed for each slot.
inline constexpr uint32_t kMaxUniformBlockSize = 16384;
inline constexpr uint32_t kMaxUniformSlots = 4;
void push_vertex_uniform_data(CommandBuffer* cb, uint32_t slot, const void* data, uint32_t size);
void push_fragment_uniform_data(CommandBuffer* cb, uint32_t slot, const void* data, uint32_t size);
void push_compute_uniform_data(CommandBuffer* cb, uint32_t slot, const void* data, uint32_t size);

// ---- render pass ----------------------------------------------------------
// Null when refused (bad target, another pass open). Layout transitions of
// the targets are made here and undone by end_render_pass.
RenderPass* begin_render_pass(CommandBuffer* cb, const ColorTargetInfo* color_targets,
                              uint32_t num_color_targets,
                              const DepthStencilTargetInfo* depth_stencil_target);
void bind_graphics_pipeline(RenderPass* pass, GraphicsPipeline pipeline);
void set_viewport(RenderPass* pass, const Viewport& viewport);
void set_scissor(RenderPass* pass, const Rect& scissor);
void bind_vertex_buffers(RenderPass* pass, uint32_t first_slot, const BufferBinding* bindings,
                         uint32_t num_bindings);
void bind_index_buffer(RenderPass* pass, const BufferBinding& binding, IndexElementSize size);
void bind_vertex_samplers(RenderPass* pass, uint32_t first_slot,
                          const TextureSamplerBinding* bindings, uint32_t num_bindings);
void bind_fragment_samplers(RenderPass* pass, uint32_t first_slot,
                            const TextureSamplerBinding* bindings, uint32_t num_bindings);
void bind_fragment_storage_buffers(RenderPass* pass, uint32_t first_slot, const Buffer* buffers,
                                   uint32_t num_buffers);
void draw_primitives(RenderPass* pass, uint32_t num_vertices, uint32_t num_instances,
                     uint32_t first_vertex, uint32_t first_instance);
void draw_indexed_primitives(RenderPass* pass, uint32_t num_indices, uint32_t num_instances,
                             uint32_t first_index, int32_t vertex_offset,
                             uint32_t first_instance);
void draw_indexed_primitives_indirect(RenderPass* pass, Buffer buffer, uint32_t offset,
                                      uint32_t draw_count);
void end_render_pass(RenderPass* pass);

// ---- compute pass ---------------------------------------------------------
// The read-write storage textures and buffers are fixed for the whole pass.
ComputePass* begin_compute_pass(CommandBuffer* cb,
                                const StorageTextureReadWriteBinding* storage_textures,
                                uint32_t num_storage_textures,
                                const StorageBufferReadWriteBinding* storage_buffers,
                                uint32_t num_storage_buffers);
void bind_compute_pipeline(ComputePass* pass, ComputePipeline pipeline);
void bind_compute_samplers(ComputePass* pass, uint32_t first_slot,
                           const TextureSamplerBinding* bindings, uint32_t num_bindings);
void bind_compute_storage_buffers(ComputePass* pass, uint32_t first_slot, const Buffer* buffers,
                                  uint32_t num_buffers);
void dispatch_compute(ComputePass* pass, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z);
void end_compute_pass(ComputePass* pass);

// ---- copy pass ------------------------------------------------------------
CopyPass* begin_copy_pass(CommandBuffer* cb);
void upload_to_texture(CopyPass* pass, const TextureTransferInfo& source,
                       const TextureRegion& destination, bool cycle);
void upload_to_buffer(CopyPass* pass, const TransferBufferLocation& source,
                      const BufferRegion& destination, bool cycle);
void copy_texture_to_texture(CopyPass* pass, const TextureLocation& source,
                             const TextureLocation& destination, uint32_t w, uint32_t h,
                             uint32_t d, bool cycle);
void download_from_texture(CopyPass* pass, const TextureRegion& source,
                           const TextureTransferInfo& destination);
void download_from_buffer(CopyPass* pass, const BufferRegion& source,
                          const TransferBufferLocation& destination);
void end_copy_pass(CopyPass* pass);

}  // namespace game::gpu

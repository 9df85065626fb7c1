// Debug lines: the frame's line vertices go up in buffers that grow by
// doubling and are drawn as indexed ranges, depth-tested or over everything.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/math/gizmo_lines.h"
#include "core/math/transform3d.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/render3d.h"

namespace game {

// Copies a frame's debug line vertices to the GPU in one buffer and draws them as ranges.
// upload_debug_lines comes first: it appends the overlay's lines when a scene is open, recreates
// the buffers when they are missing or too small, and records the copy. draw_debug_lines then
// works inside a render pass and draws the batches whose depth mode matches the one it is given.
// Both rely on line_capacity_, which is zero while no buffers exist.
uint32_t debug_line_capacity_for(uint64_t vertices) {
  // Both areas of the transfer buffer must fit the GPU layer's 32-bit sizes.
  constexpr uint64_t kMaxCapacity = std::numeric_limits<uint32_t>::max() / (sizeof(LineVertex3D) + 4);
  // Doubling from 256 gives 512 for 300 vertices. At 28 bytes per vertex the limit is 134217727,
  // so 67108864 is the largest result; a larger request ends at 0, which upload_debug_lines treats
  // as a failure.
  uint64_t capacity = 256;
  while (capacity < vertices && capacity <= kMaxCapacity) capacity *= 2;
  return capacity > kMaxCapacity ? 0 : static_cast<uint32_t>(capacity);
}

void Render3D::release_line_buffers() {
  if (setup_.device != nullptr) {
    setup_.device->release_buffer(line_vertex_buffer_);
    setup_.device->release_buffer(line_index_buffer_);
    setup_.device->release_transfer_buffer(line_transfer_);
  }
  // The members are cleared even without a device. A capacity of 0 makes the next upload that has
  // vertices create new buffers.
  line_vertex_buffer_ = {};
  line_index_buffer_ = {};
  line_transfer_ = {};
  line_capacity_ = 0;
}

void Render3D::debug_overlay_lines() {
  const auto add = [this](const std::vector<DebugLine3D>& lines, size_t first, size_t count, const Color& color,
                          int depth_tested) {
    // The second bound keeps the loop inside a list that is shorter than the requested range.
    for (size_t i = first; i < first + count && i < lines.size(); ++i) {
      const Vec3d seg[2] = {lines[i].a, lines[i].b};
      draw_lines(seg, 1, color, depth_tested);
    }
  };
  const std::vector<DebugLine3D> grid = debug_grid_lines(10.0f, 1.0f, 0.0f);
  add(grid, 0, grid.size(), Color{0.35f, 0.35f, 0.35f, 1.0f}, 1);
  const size_t boxes = draws_.size();
  for (size_t d = 0; d < boxes; ++d) {
    const DrawRecord3D& r = draws_[d];
    const AABB box{{r.world_bounds[0], r.world_bounds[1], r.world_bounds[2]},
                   {r.world_bounds[3], r.world_bounds[4], r.world_bounds[5]}};
    const std::array<DebugLine3D, 12> edges = box.edges();
    add(std::vector<DebugLine3D>(edges.begin(), edges.end()), 0, 12, Color{1.0f, 0.85f, 0.1f, 1.0f}, 1);
  }
  const std::vector<DebugLine3D> axes = debug_axis_line(Transform3D{}, 1.0f);
  const Color colors[3] = {{0.96f, 0.2f, 0.32f, 1.0f}, {0.53f, 0.84f, 0.01f, 1.0f}, {0.16f, 0.55f, 0.96f, 1.0f}};
  // Depth mode 0 keeps the axes visible through geometry; the grid and the boxes pass 1 and can be
  // hidden.
  for (size_t a = 0; a < 3; ++a) add(axes, a, 1, colors[a], 0);
}

bool Render3D::upload_debug_lines(gpu::CopyPass* copy) {
  lines_uploaded_ = false;
  // The overlay's segments must be added before the count is taken below, or the buffers would be
  // sized without them.
  if (scene_open_ && overlay_) debug_overlay_lines();
  gpu::Device* device = setup_.device;
  if (line_vertices_.empty() || copy == nullptr || device == nullptr) return false;
  const uint64_t count = line_vertices_.size();
  bool fresh = false;
  if (line_capacity_ < count || !line_vertex_buffer_ || !line_index_buffer_ || !line_transfer_) {
    release_line_buffers();
    const uint32_t cap = debug_line_capacity_for(count);
    std::string reason;
    if (cap == 0) {
      reason = "more vertices than a GPU buffer holds";
    } else {
      line_vertex_buffer_ = device->create_buffer({gpu::BufferUsage::Vertex, cap * 28u, "debug line vertices"});
      line_index_buffer_ = device->create_buffer({gpu::BufferUsage::Index, cap * 4u, "debug line indices"});
      line_transfer_ = device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, cap * 32u});
      if (!line_vertex_buffer_ || !line_index_buffer_ || !line_transfer_) reason = device->error();
      line_capacity_ = cap;
    }
    if (!reason.empty()) {
      platform::log_error("[render3d] debug line buffers (%u vertices) could not be created: %s",
                          static_cast<unsigned>(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max())),
                          reason.c_str());
      // One failed creation drops all three buffers, so line_capacity_ does not go on describing a
      // partial set.
      release_line_buffers();
      return false;
    }
    fresh = true;
  }
  auto* mapped = static_cast<uint8_t*>(device->map_transfer_buffer(line_transfer_, true));
  if (mapped == nullptr) {
    platform::log_error("[render3d] map line staging failed: %s", device->error().c_str());
    return false;
  }
  const uint32_t vertex_bytes = static_cast<uint32_t>(count) * 28u;
  std::memcpy(mapped, line_vertices_.data(), vertex_bytes);
  // Vertices come first in the transfer buffer, then indices. At capacity 256 the indices start at
  // byte 7168 and end at 8192, which is 256 * 32.
  const uint32_t index_offset = line_capacity_ * 28u;
  // Entry i holds i whatever the frame's vertices are, so the indices are written only in the call
  // that created the buffers.
  if (fresh) {
    auto* indices = reinterpret_cast<uint32_t*>(mapped + index_offset);
    for (uint32_t i = 0; i < line_capacity_; ++i) indices[i] = i;
  }
  device->unmap_transfer_buffer(line_transfer_);
  gpu::upload_to_buffer(copy, {line_transfer_, 0}, {line_vertex_buffer_, 0, vertex_bytes}, true);
  if (fresh) {
    gpu::upload_to_buffer(copy, {line_transfer_, index_offset}, {line_index_buffer_, 0, line_capacity_ * 4u}, false);
    ++line_index_uploads_;
  }
  lines_uploaded_ = true;
  return true;
}

void Render3D::draw_debug_lines(gpu::RenderPass* pass, gpu::CommandBuffer* cb, int kind) {
  bool any = false;
  // Without a batch of this kind the method leaves before it asks for a pipeline or binds
  // anything.
  for (const LineBatch3D& b : line_batches_) any = any || b.depth_tested == kind;
  if (!any) return;
  const gpu::GraphicsPipeline pipeline = line_pipeline(kind);
  if (!pipeline) return;
  gpu::bind_graphics_pipeline(pass, pipeline);
  const gpu::BufferBinding vertices{line_vertex_buffer_, 0};
  gpu::bind_vertex_buffers(pass, 0, &vertices, 1);
  gpu::bind_index_buffer(pass, {line_index_buffer_, 0}, gpu::IndexElementSize::Bits32);
  std::array<float, 16> vp{};
  const Mat4d& m = frame_env_.relative_view_projection;
  for (size_t i = 0; i < 16; ++i) vp[i] = static_cast<float>(m.m[i]);
  gpu::push_vertex_uniform_data(cb, 0, vp.data(), 64);
  for (const LineBatch3D& b : line_batches_) {
    // The range must lie within the index buffer. As index i is i, a batch at 24 with 2 vertices
    // reads vertices 24 and 25.
    if (b.depth_tested != kind || b.first_vertex + b.vertex_count > line_capacity_) continue;
    gpu::draw_indexed_primitives(pass, b.vertex_count, 1, b.first_vertex, 0, 0);
    ++counters_.draw_calls;
  }
}

}  // namespace game

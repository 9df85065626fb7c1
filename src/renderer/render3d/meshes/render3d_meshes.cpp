// The 3D renderer's mesh store: static meshes uploaded once, drawn by id.
#include <algorithm>
#include <cstring>
#include <limits>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/probes/probe_key_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
// Puts vertices and indices in one transfer buffer, copies them into two GPU buffers, then derives
// bounds, colour flag and hash from the caller's arrays. Every failure returns a mesh whose
// vertex_buffer is empty, which is what callers test. The indices are not checked here;
// create_mesh_3d does that first.
GpuMesh3D Render3D::upload_mesh_buffers(const MeshVertex3D* vertices, uint32_t vertex_count,
                                        const uint32_t* indices, int index_count, const char* label) {
  GpuMesh3D m;
  gpu::Device* device = setup_.device;
  if (device == nullptr || vertices == nullptr || indices == nullptr || vertex_count == 0 || index_count <= 0) {
    return m;
  }
  // Both sizes are computed in 64 bits, because a 32-bit product could wrap before the limit below
  // is tested.
  const uint64_t vbytes = static_cast<uint64_t>(vertex_count) * sizeof(MeshVertex3D);
  const uint64_t ibytes = static_cast<uint64_t>(index_count) * sizeof(uint32_t);
  // The GPU layer's sizes are 32-bit: a mesh past them is refused whole
  // rather than uploaded into a wrapped, short buffer.
  if (vbytes + ibytes > std::numeric_limits<uint32_t>::max()) {
    platform::log_error("[render3d] %s upload setup failed: %s", label,
                        "the mesh needs more than 4 GiB of vertex and index data");
    return m;
  }
  gpu::BufferCreateInfo vb;
  vb.usage = gpu::BufferUsage::Vertex;
  vb.size = static_cast<uint32_t>(vbytes);
  vb.label = label;
  gpu::BufferCreateInfo ib;
  ib.usage = gpu::BufferUsage::Index;
  ib.size = static_cast<uint32_t>(ibytes);
  ib.label = label;
  gpu::Buffer vbuf = device->create_buffer(vb);
  gpu::Buffer ibuf = device->create_buffer(ib);
  gpu::TransferBuffer tb{};
  void* mapped = nullptr;
  gpu::CommandBuffer* cb = nullptr;
  // Each step runs only if the one before it worked, so a null command buffer stands for a failure
  // at any point and one cleanup path serves them all.
  if (vbuf && ibuf) {
    tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(vbytes + ibytes)});
    if (tb) mapped = device->map_transfer_buffer(tb, false);
    if (mapped != nullptr) cb = device->acquire_command_buffer();
  }
  if (cb == nullptr) {
    platform::log_error("[render3d] %s upload setup failed: %s", label, device->error().c_str());
    // Unmapped before its release, and only if the mapping succeeded. The releases that follow may
    // be handed empty handles, depending on how far the setup got.
    if (mapped != nullptr) device->unmap_transfer_buffer(tb);
    device->release_transfer_buffer(tb);
    device->release_buffer(vbuf);
    device->release_buffer(ibuf);
    return m;
  }
  std::memcpy(mapped, vertices, vbytes);
  // The indices start right behind the vertices: 100 vertices of 36 bytes put them at byte 3600,
  // the same offset the second copy reads from.
  std::memcpy(static_cast<uint8_t*>(mapped) + vbytes, indices, ibytes);
  device->unmap_transfer_buffer(tb);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::upload_to_buffer(copy, {tb, 0}, {vbuf, 0, static_cast<uint32_t>(vbytes)}, false);
  gpu::upload_to_buffer(copy, {tb, static_cast<uint32_t>(vbytes)}, {ibuf, 0, static_cast<uint32_t>(ibytes)}, false);
  gpu::end_copy_pass(copy);
  if (!device->submit(cb)) {
    platform::log_error("[render3d] %s upload submit failed: %s", label, device->error().c_str());
    device->release_transfer_buffer(tb);
    device->release_buffer(vbuf);
    device->release_buffer(ibuf);
    return m;
  }
  device->release_transfer_buffer(tb);

  // The handles are stored only after the submit succeeded; until then the returned mesh stays
  // empty and the buffers are released here.
  m.vertex_buffer = vbuf;
  m.index_buffer = ibuf;
  m.index_count = static_cast<uint32_t>(index_count);
  m.vertex_count = vertex_count;
  double lo[3], hi[3];
  // Starting from the first vertex instead of zero keeps the origin out of the box when the mesh
  // lies away from it.
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = vertices[0].position[k];
  for (uint32_t i = 1; i < vertex_count; ++i) {
    for (int k = 0; k < 3; ++k) {
      const double p = vertices[i].position[k];
      lo[k] = std::min(lo[k], p);
      hi[k] = std::max(hi[k], p);
    }
  }
  for (int k = 0; k < 3; ++k) {
    m.bounds[static_cast<size_t>(k)] = lo[k];
    // Bounds hold the minimum corner and then the size, not the maximum: x from -1 to 2 is stored
    // as -1 and 3. A flat mesh has size 0 on one axis.
    m.bounds[static_cast<size_t>(3 + k)] = hi[k] - lo[k];
  }
  for (uint32_t i = 0; i < vertex_count; ++i) {
    const uint8_t* c = vertices[i].color;
    // One vertex that is not opaque white is enough to set the flag, so the search ends there.
    if (c[0] != 255 || c[1] != 255 || c[2] != 255 || c[3] != 255) {
      m.vertex_color = 1;
      break;
    }
  }
  m.geometry_hash = hash_mesh_geometry(vertices, vertex_count, indices, static_cast<uint32_t>(index_count));
  return m;
}

// Returns the new id, or 0 when nothing was created. An id is taken only after the upload
// succeeded, and destroy_mesh does not hand ids back.
int Render3D::create_mesh_3d(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                             int index_count) {
  if (scene_depth_.chosen == gpu::TextureFormat::Invalid) return 0;
  if (indices != nullptr) {
    for (int i = 0; i < index_count; ++i) {
      // An index past the end would make the GPU read outside the vertex buffer, so a single bad
      // one refuses the mesh. Null indices or a count of 0 or less pass this loop and are refused
      // by the upload.
      if (indices[i] >= vertex_count) {
        platform::log_error("[render3d] create_mesh_3d: index %d = %u is out of range (%d vertices)", i, indices[i],
                            static_cast<int>(vertex_count));
        return 0;
      }
    }
  }
  GpuMesh3D m = upload_mesh_buffers(vertices, vertex_count, indices, index_count, "mesh");
  if (!m.vertex_buffer) return 0;
  const int id = next_mesh_id_++;
  meshes_.emplace(id, std::move(m));
  return id;
}

// Releases all four buffers of the mesh, including the skin and LOD ones that a plain mesh leaves
// empty. An unknown or already destroyed id does nothing.
void Render3D::destroy_mesh(int id) {
  auto it = meshes_.find(id);
  if (it == meshes_.end()) return;
  if (gpu::Device* device = setup_.device) {
    device->release_buffer(it->second.vertex_buffer);
    device->release_buffer(it->second.index_buffer);
    device->release_buffer(it->second.skin_buffer);
    device->release_buffer(it->second.lod_index_buffer);
  }
  meshes_.erase(it);
}

// The pointer leads into the store itself, so it must not be kept past destroy_mesh for that id.
const GpuMesh3D* Render3D::find_mesh(int id) const {
  auto it = meshes_.find(id);
  return it == meshes_.end() ? nullptr : &it->second;
}

}  // namespace game

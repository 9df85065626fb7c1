// Skinned meshes: the skin stream beside a store mesh, the frame's joint
// palette blocks the skinned vertex shaders read at vertex uniform slot 2,
// and the two skinned vertex shaders.
#include <algorithm>
#include <array>
#include <cstring>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

constexpr int32_t kMaxJoints = 128;
constexpr size_t kBlockFloats = 1536;  // 128 joints x 12 floats

}  // namespace

// Builds a plain store mesh and attaches the skin stream to it, so every function that takes a
// mesh id works on it too. Returns 0 on failure and then leaves no mesh behind.
int Render3D::create_skinned_mesh_3d(const MeshVertex3D* vertices, const SkinInfluence3D* skin,
                                     uint32_t vertex_count, const uint32_t* indices, int index_count) {
  if (scene_depth_.chosen == gpu::TextureFormat::Invalid || skin == nullptr || vertex_count == 0) return 0;
  for (uint32_t v = 0; v < vertex_count; ++v) {
    for (uint8_t j : skin[v].joints) {
      // A joint byte can reach 255 but a palette block ends at 127, so a larger one would read
      // past the block. All four are checked, even those whose weight is 0, and before any GPU
      // buffer exists.
      if (j >= kMaxJoints) {
        platform::log_error("[render3d] create_skinned_mesh_3d: vertex %d joint %u >= %d", static_cast<int>(v),
                            static_cast<unsigned>(j), kMaxJoints);
        return 0;
      }
    }
  }
  const int id = create_mesh_3d(vertices, vertex_count, indices, index_count);
  if (id == 0) return 0;
  // The device can be dereferenced here: without one create_mesh_3d would have returned 0.
  const gpu::Buffer buffer = upload_gpu_buffer(*setup_.device, skin, uint64_t{vertex_count} * sizeof(SkinInfluence3D),
                                               "skinned mesh", gpu::BufferUsage::Vertex);
  if (!buffer) {
    // Without its skin stream the mesh would remain in the store as a static one, so it is taken
    // out again.
    destroy_mesh(id);
    return 0;
  }
  meshes_[id].skin_buffer = buffer;
  return id;
}

// Takes one skinned draw from submission to the draw list: it finds or adds the palette block,
// picks a level, queues the shadow casters, then culls. A hidden draw stops before all of that,
// while a culled one may still cast a shadow.
void Render3D::draw_skinned_mesh(const Transform3D& transform, uint32_t mesh_id, const DrawParams3D& params,
                                 UvTransform3D uv, const JointPalette3D& palette, uint64_t draw_id) {
  ++draw_submissions_;
  if (!scene_open_) return;
  const GpuMesh3D* mesh = find_mesh(static_cast<int>(mesh_id));
  if (mesh == nullptr || !mesh->skin_buffer) return;
  warm_pipeline_for_draw(params, false, true, false, false);
  // The pose the shader sees: at most 128 joints, so the history keeps no more.
  const int32_t joints = std::clamp(palette.joint_count, 0, kMaxJoints);
  const float* matrices = joints > 0 ? palette.matrices : nullptr;
  if (params.hidden) {
    ++counters_.visibility_hidden;
    // The pose is stored although nothing is drawn, so the model has a previous pose in the frame
    // it reappears.
    if (motion_wanted_) motion_history_.store(draw_id, transform, Vec3d{}, matrices, joints);
    return;
  }
  int32_t block = last_palette_block_;
  // Consecutive draws with the same palette, such as the parts of one character, share a block.
  // The test compares the pointer and the count, not the contents, so the matrices must not change
  // in place between such draws.
  if (block < 0 || palette.matrices != last_palette_ || palette.joint_count != last_palette_joints_) {
    const size_t at = palette_blocks_.size();
    // Blocks have a fixed size and start zeroed, so joints past the palette's count read as zero.
    // With 2 joints, 24 floats are copied and 1512 stay 0.
    palette_blocks_.resize(at + kBlockFloats, 0.0f);
    if (matrices != nullptr) {
      std::memcpy(palette_blocks_.data() + at, matrices, static_cast<size_t>(joints) * 12 * sizeof(float));
    }
    // The index counts whole blocks: an offset of 3072 floats is block 2. An index stays valid
    // when the vector grows, which a pointer would not.
    block = static_cast<int32_t>(at / kBlockFloats);
    last_palette_ = palette.matrices;
    last_palette_joints_ = palette.joint_count;
    last_palette_block_ = block;
    ++counters_.skin_palettes;
  }
  const AABB local{{palette.bounds[0], palette.bounds[1], palette.bounds[2]},
                   {palette.bounds[3], palette.bounds[4], palette.bounds[5]}};
  // Chosen from the animated bounds, so a far skinned model draws its coarser level in colour and shadow.
  const uint8_t lod_level = select_mesh_lod(*mesh, transform, local, params);
  // Queued before the cull test, because a model outside the view can still throw its shadow into
  // it.
  queue_shadow_casters(transform, local, params, uv, false, mesh_id, mesh->vertex_color != 0, block, lod_level);
  DrawRecord3D& record = draws_.emplace_back();
  record.kind = 0;
  record.mesh_id = mesh_id;
  record.palette_index = block;
  record.lod_level = lod_level;
  // The record is already in the list while cull_draw fills it, so a culled draw has to be popped
  // again. The reference must not be used after that pop or after the list grows.
  if (!cull_draw(frame_env_, transform, local, params, uv, setup_.convert_color, record, mesh->vertex_color != 0,
                 Vec3d{})) {
    draws_.pop_back();
    ++counters_.culled;
    // Its pose is kept, so the first frame it shows has motion.
    if (motion_wanted_) motion_history_.store(draw_id, transform, Vec3d{}, matrices, joints);
    return;
  }
  surface_vertex_hook(record, transform, params, draw_id, true);
  if (motion_wanted_) fill_previous_transforms(record, transform, draw_id, matrices, joints);
  draw_record_fixup(record);
  ++counters_.meshes;
  push_draw();
}

// Returns null for a negative index or a block that does not fit: index 1 needs at least 3072
// floats. The pointer is into the frame's palette vector and is lost when another draw enlarges
// it.
const float* Render3D::vertex_uniform_block(int32_t index) const {
  if (index < 0) return nullptr;
  const size_t at = static_cast<size_t>(index) * kBlockFloats;
  return at + kBlockFloats <= palette_blocks_.size() ? palette_blocks_.data() + at : nullptr;
}

void Render3D::push_palette_block(gpu::CommandBuffer* cb, int32_t index) const {
  static const std::array<float, kBlockFloats> kZero{};
  const float* block = vertex_uniform_block(index);
  // A missing block pushes zeros, so the slot does not keep the matrices of an earlier draw. The
  // full 6144 bytes are sent whatever the joint count.
  gpu::push_vertex_uniform_data(cb, 2, block != nullptr ? block : kZero.data(), kBlockFloats * sizeof(float));
}

// Loads both shaders on first need and reports whether both are there. One that loaded is kept
// even if the other failed.
bool Render3D::ensure_skinned_shaders() {
  if (skinned_vs_ && skinned_shadow_vs_) return true;
  // A failed load is remembered, so the error is logged once and not at every draw;
  // release_skinned_shaders allows another try. A missing loader does not count as a failure.
  if (skinned_shaders_failed_ || !setup_.vertex_shader) return false;
  if (!skinned_vs_) skinned_vs_ = setup_.vertex_shader("mesh3d_skinned.vert", gpu::ShaderStage::Vertex, 0, 3);
  if (!skinned_shadow_vs_) {
    skinned_shadow_vs_ = setup_.vertex_shader("shadow3d_skinned.vert", gpu::ShaderStage::Vertex, 0, 3);
  }
  if (skinned_vs_ && skinned_shadow_vs_) return true;
  skinned_shaders_failed_ = true;
  platform::log_error(
      "{\"code\":\"render3d.skin.shaders_unavailable\",\"mesh3d_skinned_vert\":%s,\"shadow3d_skinned_vert\":%s,"
      "\"message\":\"skinned meshes are not drawn\",\"fix\":\"rebuild the engine so build/shaders holds "
      "mesh3d_skinned.vert / shadow3d_skinned.vert (CMakeLists.txt compile_hlsl_shader)\"}",
      skinned_vs_ ? "true" : "false", skinned_shadow_vs_ ? "true" : "false");
  return false;
}

// Empties every table of pipeline variants, releasing each pipeline when there is a device.
// Without a device the handles are just dropped.
void Render3D::release_variant_pipelines() {
  gpu::Device* device = setup_.device;
  for (auto& shading : skinned_mesh_pipelines_) {
    for (auto& family : shading) {
      for (gpu::GraphicsPipeline& p : family) {
        if (device != nullptr && p) device->release_graphics_pipeline(p);
      }
    }
  }
  for (gpu::GraphicsPipeline& p : skinned_shadow_pipelines_) {
    if (device != nullptr && p) device->release_graphics_pipeline(p);
  }
  // The fixed arrays keep their slots, so these are reset to empty handles; otherwise a released
  // pipeline would still look usable and be released twice.
  skinned_mesh_pipelines_ = {};
  skinned_shadow_pipelines_ = {};
  for (auto& [id, set] : surface_pipelines_) {
    for (auto& geometry : set) {
      for (auto& family : geometry) {
        for (gpu::GraphicsPipeline& p : family) {
          if (device != nullptr && p) device->release_graphics_pipeline(p);
        }
      }
    }
  }
  surface_pipelines_.clear();
  // The feature-set colour pipelines go with the other variants.
  for (auto& [key, slot] : feature_pipelines_) {
    if (device != nullptr && *slot) device->release_graphics_pipeline(*slot);
  }
  feature_pipelines_.clear();
  for (auto& [key, slot] : solid_shadow_pipelines_) {
    if (device != nullptr && *slot) device->release_graphics_pipeline(*slot);
  }
  solid_shadow_pipelines_.clear();
}

void Render3D::release_skinned_shaders() {
  if (setup_.device != nullptr) {
    if (skinned_vs_) setup_.device->release_shader(skinned_vs_);
    if (skinned_shadow_vs_) setup_.device->release_shader(skinned_shadow_vs_);
  }
  skinned_vs_ = skinned_shadow_vs_ = {};
  // Cleared so that ensure_skinned_shaders tries to load them again.
  skinned_shaders_failed_ = false;
}

}  // namespace game

// Mesh levels of detail in the renderer: attaching a mesh's levels, the
// frame's LOD view, the per-draw level choice and the "lod" statistics.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

#include "core/json_line.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {

// Replaces whatever levels the mesh had. The old ones are released before the new set is looked
// at, so an empty, invalid or failed set leaves the mesh with its own index list alone. An unknown
// id is ignored.
void Render3D::set_mesh_lods(int id, const MeshLodSet3D& set) {
  auto it = meshes_.find(id);
  if (it == meshes_.end()) return;
  GpuMesh3D& mesh = it->second;
  release_mesh_lods(mesh);
  if (set.levels.empty() || set.indices.empty() || setup_.device == nullptr) return;
  if (!mesh_lod_set_valid(set, mesh.vertex_count)) {
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.mesh_lod.invalid")
        .integer("levels", static_cast<int64_t>(set.levels.size()))
        .integer("indices", static_cast<int64_t>(set.indices.size()))
        .integer("vertices", mesh.vertex_count)
        .str("message",
             "a mesh's LOD levels name indices past its vertices (or past their own list): the mesh keeps its full "
             "detail")
        .str("fix",
             "an engine bug (scene/mesh_lod_3d bakes them): report it with the glTF, or delete generated/lods/ to "
             "bake them again");
    platform::log_error("%s", line.build().c_str());
    return;
  }
  const gpu::Buffer buffer = upload_gpu_buffer(*setup_.device, set.indices.data(),
                                               uint64_t{set.indices.size()} * 4u, "mesh LOD indices",
                                               gpu::BufferUsage::Index);
  if (!buffer) return;
  // Buffer and levels are set together and only after the upload worked, so a mesh that lists
  // levels also has the buffer their ranges point into.
  mesh.lod_index_buffer = buffer;
  mesh.lod_levels = set.levels;
}

void Render3D::release_mesh_lods(GpuMesh3D& mesh) {
  if (setup_.device != nullptr && mesh.lod_index_buffer) setup_.device->release_buffer(mesh.lod_index_buffer);
  // The handle is emptied along with the levels, so a second call releases nothing, and
  // select_mesh_lod sees an empty list and stays at level 0.
  mesh.lod_index_buffer = {};
  mesh.lod_levels.clear();
}

// Must run before the frame's draws, since select_mesh_lod reads this view for each of them; a
// draw made earlier would be measured against the last camera.
void Render3D::update_lod_view(const std::array<float, 4>& viewport) {
  LodView3D& v = lod_.view;
  const RenderView3D& view = frame_env_.camera;
  v.camera = view.camera.origin;
  v.orthographic = view.orthographic;
  const float p00 = static_cast<float>(view.projection.at(0, 0));
  // Clip x spans 2 units, so 2 / p00 is the visible width: p00 = 1 shows 2 metres at one metre
  // ahead. A p00 near zero gives 0 instead of a division by it.
  v.width_at_unit = std::abs(p00) > 1e-20f ? 2.0f / p00 : 0.0f;
  const float width = viewport[2];
  // One pixel of a 1920 pixel wide view is about 0.00052. A threshold or width of 0 gives 0, which
  // turns level choice off in select_mesh_lod.
  v.threshold_fraction = lod_.threshold_pixels > 0.0f && width > 0.0f ? lod_.threshold_pixels / width : 0.0f;
  // Under TAA the dither pattern moves every frame so the history blends it.
  const float d = motion_wanted_ && aa_settings_.use_taa ? static_cast<float>(taa_frame_index_ % 64) * 5.588238f : 0.0f;
  // Both axes move by the same amount. Frame index 3 gives about 16.8, and the wrap at 64 keeps
  // the offset below 353; without TAA it is 0 and the pattern stands still.
  lod_.dither = {d, d};
  frame_env_.fade_dither = lod_.dither;
}

uint8_t Render3D::select_mesh_lod(const GpuMesh3D& mesh, const Transform3D& transform, const AABB& bounds,
                                  const DrawParams3D& params) {
  // The negated comparison also catches NaN. Leaving before the clock is read keeps meshes without
  // levels out of the timing.
  if (mesh.lod_levels.empty() || !(lod_.view.threshold_fraction > 0.0f)) return 0;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t level = mesh_lod_level(mesh.lod_levels, lod_.view, transform, bounds, params.lod_bias);
  lod_.counters.ns += static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
  // A valid set has fewer than 256 levels, so the clamp only guards the narrowing to a byte.
  return static_cast<uint8_t>(std::min<uint32_t>(level, 255));
}

void Render3D::count_lod_draw(const GpuMesh3D& mesh, uint8_t level, uint64_t instances) {
  const LodIndexRange3D range = lod_index_range(mesh, level);
  // The last of the eight slots gathers level 7 and all coarser ones.
  const size_t slot = std::min<size_t>(level, 7);
  ++lod_.counters.draws[slot];
  // Instances multiply the triangles but not the draws: 100 instances of a 36-index range add 1
  // draw and 1200 triangles. A level the mesh lacks counts the full index list, still under the
  // slot of the level asked for.
  lod_.counters.triangles[slot] += instances * (range.count / 3);
}

// Appends a fragment that starts with a comma, so the caller must have an object open with at
// least one member written and must close it afterwards.
void Render3D::write_lod_stats(std::ostream& out) const {
  size_t with_levels = 0;
  for (const auto& [id, mesh] : meshes_) with_levels += mesh.lod_levels.empty() ? 0 : 1;
  const LodCounters3D& c = lod_.counters;
  uint64_t triangles = 0;
  for (uint64_t t : c.triangles) triangles += t;
  const auto array = [&out](const std::array<uint64_t, 8>& a) {
    out << '[';
    for (size_t i = 0; i < a.size(); ++i) out << (i ? "," : "") << a[i];
    out << ']';
  };
  out << ",\"lod\":{\"threshold_pixels\":" << lod_.threshold_pixels << ",\"meshes_with_lods\":" << with_levels
      << ",\"triangles\":" << triangles << ",\"draws\":";
  array(c.draws);
  out << ",\"triangles_by_lod\":";
  array(c.triangles);
  out << ",\"shadow_draws\":";
  array(shadow_counters_.lod_draws);
  // The time is kept in nanoseconds and written in milliseconds: 2,500,000 becomes 2.5.
  out << ",\"visibility_hidden\":" << counters_.visibility_hidden
      << ",\"visibility_fading\":" << counters_.visibility_fading
      << ",\"cpu_ms\":" << static_cast<double>(c.ns) / 1e6
      << '}';
}

}  // namespace game

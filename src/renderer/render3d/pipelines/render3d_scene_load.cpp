// The scene's first 3D frame is its load: before any of its passes runs,
// every pipeline its passes will ask for is queued from the frame's own
// lists (draws, shadow casters, particles, sky, water) and the workers
// finish them together, so the passes find them built ahead. A build the
// frame makes itself (sky, particles) is reported as the frame's wait, as
// a pass's would be.
#include <algorithm>

#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/meshes/mesh_geometry_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {

void Render3D::begin_scene_load() {
  // Only the frame that opens the scene: later first sights are the
  // streamed-in kinds the warning is for.
  load_step_ = scene_frames_ == 0;
}

void Render3D::finish_scene_load(const Frame3DFeatures& features) {
  if (!load_step_) return;
  if (features.ready != 0) {
    // The prepass variants its pass will choose, draw by draw.
    if (screen_effects_.any()) {
      for (const DrawRecord3D& r : draws_) {
        if (r.kind != 0 || r.alpha_class == 2) continue;
        const GpuMesh3D* mesh = find_mesh(static_cast<int>(r.mesh_id));
        if (mesh == nullptr || !mesh->vertex_buffer || !mesh->index_buffer || mesh->index_count == 0) continue;
        const bool instanced = r.instance_range >= 0;
        const bool skinned = !instanced && r.palette_index >= 0 && mesh->skin_buffer;
        const uint16_t shader = r.surface_params_index >= 0 ? r.surface_shader : 0;
        const bool terrain = r.terrain_vertex_record >= 0;
        const bool decal = clusters_.clustered_active && prepass_decals_for_frame() && decal_reaches(r);
        prepass_pipeline(std::min<uint32_t>(r.cull, 2), skinned, instanced, shader, decal, terrain, true);
      }
    }
    // The shadow casters' pipelines, as the shadow passes choose them.
    if (features.directional_shadow != 0 || features.positional_shadow != 0) {
      for (const ShadowDraw3D& d : shadow_draws_) {
        const GpuMesh3D* mesh = d.quad ? &quad_ : find_mesh(static_cast<int>(d.mesh_id));
        if (mesh == nullptr || !mesh->vertex_buffer || !mesh->index_buffer || mesh->index_count == 0) continue;
        const bool skinned = d.palette_index >= 0 && mesh->skin_buffer;
        const bool instanced = d.instance_buffer >= 0;
        const bool terrain = d.terrain_vertex_record >= 0;
        const uint16_t hook = d.surface_params_index >= 0 ? d.surface_shader : 0;
        shadow_pipeline(d.cull, skinned, instanced, hook, terrain, true, d.fragment.f[0] >= 0.5f);
      }
    }
    sky_.warm_background();
    particles_.warm_pipelines();
  }
  if (jobs_) load_built_ += jobs_->wait_all();
  load_step_ = false;
}

}  // namespace game

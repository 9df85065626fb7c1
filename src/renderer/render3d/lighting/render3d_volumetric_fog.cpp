// The 3D renderer's side of the volumetric fog: its tier choice from the
// scene's environment, the frame's grid and uniform block built from the
// frame lighting, the three passes with the renderer's shadow, cluster and
// atlas inputs, and the volume the colour pass and the sky bind.
#include <algorithm>

#include "renderer/render3d/render3d.h"

namespace game {

bool Render3D::choose_volumetric_fog_tier(const EnvironmentSettings& environment) {
  return fog_.choose_tier(environment.volumetric_fog);
}

// Builds the frame's fog uniforms from the frame lighting and returns false when there is no fog
// to draw. It needs frame_env_ filled and the light path already chosen, since it reads
// clustered_active.
bool Render3D::prepare_volumetric_fog() {
  fog_.check_volumes_unused(active_);
  if (!scene_open_ || !fog_.active()) {
    fog_.ensure_volumes({});
    return false;
  }
  const FroxelGrid grid = froxel_grid_size(fog_.settings(), viewport_[2], viewport_[3]);
  if (!fog_.ensure_volumes(grid)) return false;
  const VolumetricFogSettings& env = fog_.environment();
  const FogViewState view = make_fog_view_state(frame_env_.camera, env.length, env.detail_spread);
  FogViewState rel = view;
  // The shader block works relative to the frame origin, while the untouched view stays in world
  // space. The world-space one is stored below, because the origin can differ in the next frame
  // and set_previous_fog_view converts the old view with the new origin.
  rel.position = view.position - frame_env_.origin;
  const std::array<float, 4>& ambient = frame_env_.draw_template[1];
  VolumetricFogUniforms block = build_volumetric_fog_uniforms(
      grid, rel, env, {static_cast<double>(ambient[0]), static_cast<double>(ambient[1]), static_cast<double>(ambient[2])},
      setup_.convert_color);
  // Reprojection needs a valid history; without one the previous view is left out of the block.
  const bool temporal = env.temporal_reprojection_enabled && fog_.history_valid();
  const bool taa = motion_wanted_ && aa_settings_.use_taa;
  const uint32_t frame = fog_jitter_frame(taa, taa_frame_index_, fog_.temporal_frame());
  set_fog_temporal_jitter(block, temporal, frame, env.temporal_reprojection_amount);
  if (temporal) set_previous_fog_view(block, fog_.previous_view(), frame_env_.origin);
  const bool clustered = clusters_.clustered_active && clusters_.light_buffer && clusters_.cluster_list_buffer;
  copy_fog_lighting(block, frame_env_, clustered);
  fog_.gather_volumes(frame_env_.camera.camera.origin, frame_env_.planes, frame_env_.origin, setup_.convert_color,
                      block);
  fog_.store_frame_uniforms(block, view);
  fog_.set_sampling_uniforms(make_fog_sampling_uniforms(view));
  return true;
}

// Resources count only if their passes ran this frame. Otherwise the placeholder shadow map or
// empty buffers go in, so results left from an earlier frame are not sampled.
bool Render3D::fog_density_pass(gpu::CommandBuffer* cb) {
  const bool shadow = shadow_counters_.directional_ran && static_cast<bool>(shadow_map_);
  const bool clustered = clusters_.pass_ran && clusters_.light_buffer && clusters_.cluster_list_buffer;
  return fog_.pass_density(cb, shadow ? shadow_map_ : shadow_placeholder_, shadow, decal_atlas_binding(),
                           clustered ? clusters_.light_buffer : gpu::Buffer{},
                           clustered ? clusters_.cluster_list_buffer : gpu::Buffer{});
}

bool Render3D::fog_filter_pass(gpu::CommandBuffer* cb, int32_t index) { return fog_.pass_filter(cb, index); }

bool Render3D::fog_integrate_pass(gpu::CommandBuffer* cb) { return fog_.pass_integrate(cb); }

gpu::TextureSamplerBinding Render3D::fog_texture_binding() const {
  return {fog_scene_texture_ ? fog_scene_texture_ : fog_.stand_in_texture(), fog_.stand_in_sampler()};
}

}  // namespace game

// The 3D slots of the renderer, forwarded to the 3D renderer, and the
// render graph's inspection report.
#include <nlohmann/json.hpp>

#include "renderer/sdl_gpu_renderer.h"

namespace game {

// ---- 3D ------------------------------------------------------------------------

void SDLGpuRenderer::draw_scene_3d(const RenderView3D& camera, const EnvironmentSettings& environment,
                                   const FrameLightSet3D& lights) {
  // begin_frame sets frame_active_ only once it holds an image to draw into, so a frame that got
  // none drops its 3D scene here.
  if (!frame_active_) return;
  // Looked up with find, so a missing layer 0 is not created by asking for it. Without that list
  // there is no viewport to use, and the call ends before it touches render3d_.
  auto list0 = draw_lists_.find(0);
  if (list0 == draw_lists_.end()) return;
  // The 3D scene draws into layer 0's target, so its viewport is that list's
  // (the scene target's own rectangle without layer entries), never the
  // window's letterbox; under sub-pixel scrolling it leaves out the spare
  // row and column the upscale shifts into.
  Rect2 vp = list0->second.viewport;
  // Only the width and height are replaced; x and y stay those of the layer's viewport.
  if (subpixel_active_) {
    vp.w = subpixel_base_size_.x;
    vp.h = subpixel_base_size_.y;
  }
  // Both settings are handed over before begin_scene opens the scene, and they stay set even when
  // begin_scene then refuses it.
  render3d_.apply_antialiasing_settings(anti_aliasing_);
  render3d_.set_depth_sampling(post_settings_.dof.needs_scene_depth());
  // set_frame_time marks the frame clock as valid; until it has run, the time comes from
  // shader_time_. The choice is made in double, so frame_total_time_ is not rounded to float on
  // the way.
  const double time = frame_time_valid_ ? frame_total_time_ : static_cast<double>(shader_time_);
  // A refused scene returns before the two changes below: scene3d_drawn_ keeps its value and layer
  // 0 keeps its background fill, so the layer is not left without either.
  if (!render3d_.begin_scene(camera, environment, lights, {vp.x, vp.y, vp.w, vp.h}, time)) return;
  scene3d_drawn_ = true;
  // The 3D scene is the background of layer 0: its stretch fill goes.
  auto& commands = list0->second.commands;
  // This removes the background commands recorded up to now and keeps the order of the others. One
  // recorded after this call would stay in the list.
  std::erase_if(commands, [](const DrawCommand2D& c) { return c.kind == kDrawBackground; });
}
// Creating a mesh does not look at frame_active_, so the call is passed on between frames too. The
// returned id is the 3D renderer's own, and destroy_mesh_3d and set_mesh_lods hand it back
// unchanged.
int SDLGpuRenderer::create_mesh_3d(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                                   int index_count) {
  return render3d_.create_mesh_3d(vertices, vertex_count, indices, index_count);
}
void SDLGpuRenderer::destroy_mesh_3d(int id) { render3d_.destroy_mesh(id); }
PipelineWaits SDLGpuRenderer::pipeline_waits_this_frame() {
  // Without a job queue the counters are not read at all and the result is zero waits and 0 ms.
  if (render3d_.pipeline_jobs() == nullptr) return PipelineWaits{};
  return PipelineWaits{static_cast<uint64_t>(render3d_.frame_pipeline_waits()), render3d_.frame_pipeline_wait_ms()};
}
uint64_t SDLGpuRenderer::pipeline_job_count() {
  PipelineJobs3D* jobs = render3d_.pipeline_jobs();
  return jobs != nullptr ? jobs->pending_count() : 0;
}
// Returns what wait_all reports, or 0 at once when the 3D renderer has no job queue.
uint64_t SDLGpuRenderer::wait_pipeline_jobs() {
  PipelineJobs3D* jobs = render3d_.pipeline_jobs();
  return jobs != nullptr ? jobs->wait_all() : 0;
}
int SDLGpuRenderer::create_skinned_mesh_3d(const MeshVertex3D* vertices, const SkinInfluence3D* skin,
                                           uint32_t vertex_count, const uint32_t* indices, int index_count) {
  return render3d_.create_skinned_mesh_3d(vertices, skin, vertex_count, indices, index_count);
}
void SDLGpuRenderer::set_mesh_lods(int id, const MeshLodSet3D& lods) { render3d_.set_mesh_lods(id, lods); }
// The mesh, sprite and line draws are forwarded without a look at frame_active_; whether such a
// draw counts is left to render3d_.
void SDLGpuRenderer::draw_mesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                                  const UvTransform3D& uv, uint64_t draw_key) {
  render3d_.draw_mesh(world, mesh, params, uv, draw_key);
}
void SDLGpuRenderer::draw_skinned_mesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                                          const UvTransform3D& uv, const JointPalette3D& joints, uint64_t draw_key) {
  render3d_.draw_skinned_mesh(world, mesh, params, uv, joints, draw_key);
}
void SDLGpuRenderer::draw_sprite_3d(const Transform3D& world, const DrawParams3D& params, const UvTransform3D& uv,
                                    uint64_t draw_key) {
  render3d_.draw_sprite(world, params, uv, draw_key);
}
void SDLGpuRenderer::draw_lines_3d(const Vec3d* segments, int count, const Color& color, int depth_tested) {
  render3d_.draw_lines(segments, count, color, depth_tested);
}
// Particles and trails are dropped outside an open frame, without a message to the caller.
void SDLGpuRenderer::draw_particles_3d(const ParticleBatchParams3D& params, const ParticleQuad3D* quads, int count) {
  if (frame_active_) render3d_.submit_particles(params, quads, count);
}
void SDLGpuRenderer::draw_trail_3d(const TrailRibbonParams3D& params, const TrailRibbonVertex3D* vertices, int quads) {
  if (frame_active_) render3d_.submit_trail(params, vertices, quads);
}
void SDLGpuRenderer::expect_particles_3d(int32_t blend, bool trail) {
  if (frame_active_) render3d_.particle_batch().expect(blend, trail);
}
int SDLGpuRenderer::create_multimesh_3d(const MultiMeshInstanceData3D* instances, int count) {
  return render3d_.create_multimesh(instances, count);
}
void SDLGpuRenderer::destroy_multimesh_3d(int id) { render3d_.destroy_multimesh(id); }
void SDLGpuRenderer::draw_multimesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                                       const UvTransform3D& uv, const MultiMeshDrawArgs3D& args, uint64_t draw_key) {
  if (frame_active_) render3d_.draw_multimesh(world, mesh, params, uv, args, draw_key);
}
bool SDLGpuRenderer::verify_multimesh_cull(std::string& report, std::string& message) {
  // The report is emptied before the frame check, so a refused call cannot leave the text of an
  // earlier run in it. The message is written here only on refusal.
  report.clear();
  if (frame_active_) {
    message = "verify-multimesh-cull runs between frames";
    return false;
  }
  return render3d_.verify_multimesh_cull(report, message);
}
int SDLGpuRenderer::upload_terrain(const TerrainUploadDesc3D& data) { return render3d_.create_terrain(data); }
bool SDLGpuRenderer::update_terrain(int id, const TerrainUploadDesc3D& data) {
  return render3d_.update_terrain(id, data);
}
void SDLGpuRenderer::destroy_terrain(int id) { render3d_.destroy_terrain(id); }
void SDLGpuRenderer::draw_terrain(const TerrainDraw3D& draw) {
  if (frame_active_) render3d_.draw_terrain(draw);
}
// The effect nodes' records go to the 3D renderer, which keeps them only
// while this frame's 3D scene is open.
void SDLGpuRenderer::submit_fog_volume(const FogVolumeRecord3D& volume) {
  if (frame_active_) render3d_.submit_fog_volume(volume);
}
void SDLGpuRenderer::submit_probe_gi(const ProbeGIRecord3D& volume) {
  if (frame_active_) render3d_.submit_probe_gi(volume);
}
void SDLGpuRenderer::submit_decal(const DecalRecord3D& decal) {
  if (frame_active_) render3d_.submit_decal(decal);
}
void SDLGpuRenderer::submit_reflection_probe(const ReflectionProbeRecord3D& probe) {
  if (frame_active_) render3d_.submit_reflection_probe(probe);
}
bool SDLGpuRenderer::take_probe_bake(std::vector<uint8_t>& bytes, std::string& message) {
  return render3d_.export_probe_bake(bytes, message);
}
bool SDLGpuRenderer::sample_probes(const ProbeSampleRequest& request, ProbeSampleReport& report) {
  return render3d_.sample_probes(request, report);
}

// ---- reports, capture -------------------------------------------------------------

std::string SDLGpuRenderer::inspect_render_graph() {
  // The last argument turns exceptions off: malformed text gives a discarded value instead of a
  // throw.
  nlohmann::json j = nlohmann::json::parse(graph_.dump_json(), nullptr, false);
  // An empty object takes the place of an unreadable dump, so the caller still gets valid JSON,
  // here {"schema_version":1}.
  if (j.is_discarded()) j = nlohmann::json::object();
  // Setting a member by key needs an object at the top of the dump; nlohmann throws a type error
  // for an array or a number.
  j["schema_version"] = 1;
  return j.dump();
}

}  // namespace game

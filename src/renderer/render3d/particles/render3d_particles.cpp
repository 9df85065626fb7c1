// The 3D renderer's entries of particle quads and trail ribbons: kept only
// while the frame's scene is open, in the order of the mesh draws so far.
#include "renderer/render3d/render3d.h"

namespace game {

void Render3D::submit_particles(const ParticleBatchParams3D& params, const ParticleQuad3D* quads, int count) {
  if (!scene_open_) return;
  particles_.push_quads(frame_env_, params, quads, count, static_cast<int32_t>(draws_.size()));
}

void Render3D::submit_trail(const TrailRibbonParams3D& params, const TrailRibbonVertex3D* vertices, int quads) {
  if (!scene_open_) return;
  particles_.push_trail(frame_env_, params, vertices, quads, static_cast<int32_t>(draws_.size()));
}

void Render3D::upload_particles(gpu::CommandBuffer* cb) {
  if (!scene_open_) return;
  particles_.upload(cb);
}

}  // namespace game

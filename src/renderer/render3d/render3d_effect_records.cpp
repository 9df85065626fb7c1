// The effect nodes' per-frame submissions: the probes', fog's and decals'
// lists take a copy while the frame's 3D scene is open.
#include "renderer/render3d/render3d.h"

namespace game {

void Render3D::submit_fog_volume(const FogVolumeRecord3D& record) {
  if (active_) fog_.submit_fog_volume(record);
}
void Render3D::submit_probe_gi(const ProbeGIRecord3D& record) {
  // Kept whenever the 3D renderer is set up: a bake waits for a camera
  // frame, but the status still knows there are probes.
  if (initialized()) probes_.submit_probe_gi(record);
}
void Render3D::submit_reflection_probe(const ReflectionProbeRecord3D& record) {
  if (initialized()) probes_.submit_reflection_probe(record);
}
void Render3D::submit_decal(const DecalRecord3D& record) {
  if (active_) decals_.submit_decal(record);
}

}  // namespace game

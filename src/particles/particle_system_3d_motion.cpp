// How a 3D particle moves each step and what it shows: gravity in simulation
// space, drag, velocity over lifetime, vector noise, wind, the speed cap and
// rotation; size and colour over lifetime and by speed.
#include "particles/particle_system_3d.h"

namespace game {

void ParticleSystem3D::integrate_particle(ParticleState3D& p, float dt) const {
  const ParticleFrame3D frame{cached_transform_.basis, inverse_basis_, gravity_, wind_};
  integrate_particle_motion<ParticleDims3D>(resource, frame, run_.emission.total_time, p, dt);
}

ParticleSizeColor ParticleSystem3D::evaluate_size_color(const ParticleState3D& p, float default_size) const {
  return particle_size_color<ParticleDims3D>(resource, p, default_size);
}

}  // namespace game

/*
 * Resets a particles record to its defaults and starts a 2D emitter from one, emitting with
 * nothing alive.
 */
#include "scene3d/particles_2d.h"

#include <utility>

namespace game {

void init_particle_system_state(ParticlesResource& resource) { resource = ParticlesResource{}; }

Particles2D::Particles2D(std::string name) : Node2D(std::move(name)) {
  init_particle_system_state(resource);
  emitting = true;
  alive_count = 0;
  emission_time = 0.0f;
  rng_state = kParticlesPcgInitialState;
}

}  // namespace game

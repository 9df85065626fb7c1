/*
 * Starts a 3D effect node from the same default record as 2D emitters.
 */
#include "scene3d/particles_3d.h"

namespace game {

Particles3D::Particles3D(std::string name) : Node3D(std::move(name)) { init_particle_system_state(system.resource); }

Particles3D::~Particles3D() = default;

}  // namespace game

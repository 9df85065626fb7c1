#pragma once
// The in-memory form of a particles document. One plain record that owns its
// tables and lists and is moved as a whole; the default record (max_particles
// 0) is what a refused document is replaced with, so such a node stays inert.
#include <cstdint>
#include <vector>

#include "core/math/vec3d.h"
#include "scene3d/particle_checks.h"
#include "scene3d/particle_values.h"

namespace game {

// The number of 3D particles every Particles3D together may keep alive.
inline constexpr int32_t kParticles3DMaxAlive = 4000;

enum class ParticleDimension : int32_t { D2 = 0, D3 = 1 };

struct ParticleBurst {
  float time = 0.0f;         // seconds into a cycle of the first firing
  ParticleCurve count;       // particles per firing, drawn anew each time
  int32_t cycles = 1;        // firings per emission cycle
  float interval = 0.01f;    // seconds between firings
  float probability = 1.0f;  // chance that a firing spawns anything
};

struct ParticlesResource {
  ParticleDimension dimension = ParticleDimension::D2;

  // main
  float duration = 1.0f;
  bool looping = true;
  bool prewarm = false;
  bool has_start_delay = false;
  ParticleCurve start_delay;
  ParticleCurve start_lifetime;
  ParticleCurve start_speed;
  ParticleCurve start_size;
  bool has_start_size = false;
  ParticleCurve start_rotation_deg;
  ParticleGradient start_color;
  float gravity_2d[2] = {0.0f, 0.0f};
  Vec3d gravity_3d{};
  ParticleSpace space = ParticleSpace::Local;
  int32_t max_particles = 0;
  bool has_seed = false;
  uint32_t seed = 0;

  // emission
  ParticleCurve rate_over_time;
  bool has_rate_over_distance = false;
  ParticleCurve rate_over_distance;
  std::vector<ParticleBurst> bursts;
};

// Readers of the main and emission module objects; success is judged by the
// caller from the growth of findings. read_particle_main needs dimension set.
void read_particle_main(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);
void read_particle_emission(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings);

}  // namespace game

#pragma once
// Emission shared by 2D and 3D systems: turning rate over time, bursts and
// rate over distance into spawn requests with age offsets. The spawns go to
// a sink the node provides, so this code neither knows the pool nor
// allocates.
#include <cstdint>

#include "particles/particle_rng.h"
#include "particles/particle_state.h"
#include "particles/particles_resource.h"

namespace game {

// Receives `n` spawns that are each to be aged by `age_offset` at once.
struct ParticleSpawnSink {
  void* context = nullptr;
  void (*emit)(void* context, int32_t n, float age_offset) = nullptr;
};

// Receives one spawn at fraction `e` in [0, 1] along the frame's path.
struct ParticlePathSink {
  void* context = nullptr;
  void (*emit_at)(void* context, float e, float age_offset) = nullptr;
};

// What a step of emission over time used: the frame time after the start
// delay (active) and the part of it left unconsumed when the step stopped.
struct EmissionTime {
  float active = 0.0f;
  float remaining = 0.0f;
};

// Clears the clocks and accumulators and sizes the burst counters.
void reset_emission(const ParticlesResource& resource, ParticleEmissionState& state);
// Seeds a system's generator: the resource's seed when it has one, else the
// clock mixed with `owner` (two systems started in one frame still differ).
void seed_particle_rng(const ParticlesResource& resource, ParticleRng& rng, const void* owner);
// Draws the start delay when the resource gives one.
void arm_emission_delay(const ParticlesResource& resource, ParticleEmissionState& state, ParticleRng& rng);

// Advances the emission cycle over dt; while `emitting`, rate and bursts
// spawn into the sink. The cycle time advances and wraps either way.
EmissionTime accumulate_emission(const ParticlesResource& resource, ParticleEmissionState& state, ParticleRng& rng,
                                 float dt, bool emitting, int32_t pool_size, const ParticleSpawnSink& sink);

// The fractions of a frame dt spent in the start delay (d0) and emitting (f).
struct EmissionFractions {
  float delay = 0.0f;
  float emitting = 0.0f;
};
EmissionFractions emission_fractions(float dt, const EmissionTime& time);

// Spawns along a path of length `path_length` walked in the emitting part of
// the frame; the caller has checked that the previous position is valid,
// emission is on and the emitting fraction is above 0.
void emit_along_path(const ParticlesResource& resource, ParticleEmissionState& state, ParticleRng& rng, float dt,
                     const EmissionFractions& fractions, float path_length, int32_t pool_size,
                     const ParticlePathSink& sink);

}  // namespace game

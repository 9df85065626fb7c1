#pragma once
// The CPU particle system of 3D effects (metres, Y up, positions and
// velocities in double precision), without a node: the Particles3D node owns
// one, hands it its global transform and the scene's wind each frame, and
// builds its quads from `pool`. A system outside a scene tree spawns without
// the scene-wide budget.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/basis.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "scene/nodes3d/particles3d_budget.h"
#include "particles/particle_core.h"
#include "particles/particle_rng.h"
#include "particles/particle_state.h"
#include "particles/particles_resource.h"

namespace game {

// The scene environment's wind as a 3D system reads it: direction on the
// ground plane (x, z), strength, gust amplitude and gust frequency (Hz).
struct ParticleWindSettings {
  float direction_x = 0.0f;
  float direction_z = 0.0f;
  float strength = 0.0f;
  float gust_amplitude = 0.0f;
  float gust_frequency = 0.0f;
};

// The wind vector in world space at game time `time` (seconds).
Vec3d particle_wind_vector(const ParticleWindSettings& wind, double time);

class ParticleSystem3D {
 public:
  void ready();
  void process(float dt);
  void restart();
  void clear();
  void burst(int32_t n);

  void integrate_particle(ParticleState3D& p, float dt) const;
  ParticleSizeColor evaluate_size_color(const ParticleState3D& p, float default_size) const;

  bool active() const { return run_.active; }
  const ParticleEmissionState& emission() const { return run_.emission; }
  const std::vector<ParticleState3D>& pool() const { return pool_; }
  const Vec3d& simulation_gravity() const { return gravity_; }
  const Vec3d& simulation_wind() const { return wind_; }

  ParticlesResource resource;
  bool emitting = true;
  int32_t alive_count = 0;
  ParticleRng rng;
  // Set by the owner before each step (and before a burst).
  Transform3D global_transform;
  // The scene's wind and game time; none until the environment holds wind.
  bool in_scene_tree = false;
  ParticleWindSettings wind;
  double game_time = 0.0;
  // The scene tree's shared alive budget (none outside a tree: no limit),
  // the tree's frame counter and the name its refusal line gives.
  Particles3DBudget* budget = nullptr;
  uint64_t budget_frame = 0;
  const std::string* budget_node = nullptr;

 private:
  void kill_all();
  void cache_transform();
  void emit_count(int32_t n, float offset);
  void emit(float offset);
  void advance_particle(ParticleState3D& p, float dt);
  // One unit of the budget for a spawn; false (counted, the first refusal
  // of the tree logged) when the tree is full.
  bool take_budget_unit();
  void return_budget_units(int32_t n);

  std::vector<ParticleState3D> pool_;
  ParticleRun<Vec3d> run_;
  Transform3D cached_transform_;
  Basis inverse_basis_;
  Vec3d gravity_{};
  Vec3d wind_{};
};

}  // namespace game

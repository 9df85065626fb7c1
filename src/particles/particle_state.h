#pragma once
// The records a particle system keeps: one per pool slot (2D and 3D) and one
// for the emission of the whole system. The pool is sized once at ready and
// the next particle system issue's drawing reads it as it stands.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "core/math/vec3d.h"
#include "particles/particle_values.h"

namespace game {

// Random factor slots of a 2D particle, in spawn draw order.
enum ParticleFactor2D : int32_t {
  kRand2VelocityX = 0,
  kRand2VelocityY,
  kRand2Radial,
  kRand2SpeedModifier,
  kRand2Drag,
  kRand2LimitSpeed,
  kRand2SizeOverLifetime,
  kRand2ColorOverLifetime,
  kRand2RotationOverLifetime,
  kRand2SheetFrame,
  kRand2ColorBySpeed,
  kRand2SizeBySpeed,
  kRand2Noise,
  kRand2TrailWidth,
  kRand2TrailColor,
};

enum ParticleFactor3D : int32_t {
  kRand3VelocityX = 0,
  kRand3VelocityY,
  kRand3VelocityZ,
  kRand3Radial,
  kRand3SpeedModifier,
  kRand3Drag,
  kRand3LimitSpeed,
  kRand3SizeOverLifetime,
  kRand3ColorOverLifetime,
  kRand3RotationOverLifetime,
  kRand3SheetFrame,
  kRand3ColorBySpeed,
  kRand3SizeBySpeed,
  kRand3Noise,
  kRand3Wind,
};

inline constexpr int kParticleFactorCount = 15;

struct TrailPoint2D {
  Vec2 position;
  float time = 0.0f;  // the particle's age when the point was recorded
};

struct ParticleState2D {
  Vec2 position;
  Vec2 velocity;        // base velocity: start, gravity, drag, limit correction
  Vec2 origin;          // radial velocity measures from here
  Vec2 final_velocity;  // applied in the last step, after every module
  float rotation = 0.0f;  // degrees
  float age = 0.0f;
  float lifetime = 1.0f;
  float start_size = 0.0f;  // 0: the size of the drawn region
  float start_frame = 0.0f;
  ParticleRgba color{1.0f, 1.0f, 1.0f, 1.0f};
  float random[kParticleFactorCount] = {};
  bool alive = false;
  // The trail history lives beside the pool (Particles2D::trail), so the
  // records the step walks stay small.
};

struct ParticleState3D {
  Vec3d position;
  Vec3d velocity;
  Vec3d origin;
  Vec3d final_velocity;
  float rotation = 0.0f;
  float age = 0.0f;
  float lifetime = 1.0f;
  float start_size = 0.0f;  // 0: the default size
  float start_frame = 0.0f;
  ParticleRgba color{1.0f, 1.0f, 1.0f, 1.0f};
  float random[kParticleFactorCount] = {};
  bool alive = false;
};

struct ParticleEmissionState {
  float cycle_time = 0.0f;  // in [0, main.duration]
  float total_time = 0.0f;  // since the last reset; the noise scrolls with it
  float rate_remainder = 0.0f;
  float delay_left = 0.0f;
  float distance_remainder = 0.0f;
  std::vector<int32_t> burst_fired;  // per burst: firings in this cycle
};

}  // namespace game

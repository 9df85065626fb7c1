#pragma once
// The simulation both particle systems run: the emission run state, pool
// slot reuse, spawning, the motion of a step and what a particle shows. It
// is written once over a dimension's traits (vector type, precision, random
// factor slots, shape and noise samplers), so each system compiles to its
// own loop: no call through a pointer and no allocation per particle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/math/basis.h"
#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "core/math/vec3d.h"
#include "particles/particle_emission.h"
#include "particles/particle_noise.h"
#include "particles/particle_rng.h"
#include "particles/particle_shapes.h"
#include "particles/particle_state.h"
#include "particles/particles_resource.h"

namespace game {

struct ParticleSizeColor {
  float size = 0.0f;
  ParticleRgba color{1.0f, 1.0f, 1.0f, 1.0f};
};

// Where a dimension keeps each module's random factor in a particle.
struct ParticleFactorSlots {
  int32_t drag;
  int32_t radial;
  int32_t speed_modifier;
  int32_t limit_speed;
  int32_t size_over_lifetime;
  int32_t color_over_lifetime;
  int32_t rotation_over_lifetime;
  int32_t sheet_frame;
  int32_t color_by_speed;
  int32_t size_by_speed;
  int32_t noise;
};

// 2D: pixels in float; trails take two factors at the end of a spawn.
struct ParticleDims2D {
  using State = ParticleState2D;
  using Vector = Vec2;
  using Scalar = float;
  using Shape = ShapeSample2D;
  static constexpr bool kWind = false;
  // Drawn at every spawn, in this order.
  static constexpr int32_t kSpawnFactors[] = {
      kRand2VelocityX, kRand2VelocityY, kRand2Radial, kRand2SpeedModifier, kRand2Drag, kRand2SizeOverLifetime,
      kRand2ColorOverLifetime, kRand2RotationOverLifetime};
  static constexpr ParticleFactorSlots kSlots{
      kRand2Drag, kRand2Radial, kRand2SpeedModifier, kRand2LimitSpeed, kRand2SizeOverLifetime,
      kRand2ColorOverLifetime, kRand2RotationOverLifetime, kRand2SheetFrame, kRand2ColorBySpeed, kRand2SizeBySpeed,
      kRand2Noise};

  static Shape sample_shape(const ParticlesResource& r, ParticleRng& rng) { return sample_shape_2d(r, rng); }
  static Vector linear_velocity(const ParticlesResource& r, float t, const State& p) {
    return {r.velocity_linear[0].evaluate(t, p.random[kRand2VelocityX]),
            r.velocity_linear[1].evaluate(t, p.random[kRand2VelocityY])};
  }
  // Two decorrelated scalar channels per octave.
  static Vector noise_sample(const Vector& p, float f, float zf) {
    return {gradient_noise_3d(p.x * f, p.y * f, zf),
            gradient_noise_3d(p.x * f + 137.31f, p.y * f - 291.7f, zf + 71.3f)};
  }
  static void draw_module_factors(const ParticlesResource& r, ParticleRng& rng, State& p) {
    if (r.has_trails) {
      p.random[kRand2TrailWidth] = rng.next_float();
      p.random[kRand2TrailColor] = rng.next_float();
    }
  }
};

// 3D: metres in double; wind takes one factor at the end of a spawn.
struct ParticleDims3D {
  using State = ParticleState3D;
  using Vector = Vec3d;
  using Scalar = double;
  using Shape = ShapeSample3D;
  static constexpr bool kWind = true;
  static constexpr int32_t kWindFactor = kRand3Wind;
  static constexpr int32_t kSpawnFactors[] = {
      kRand3VelocityX, kRand3VelocityY, kRand3VelocityZ, kRand3Radial, kRand3SpeedModifier, kRand3Drag,
      kRand3SizeOverLifetime, kRand3ColorOverLifetime, kRand3RotationOverLifetime};
  static constexpr ParticleFactorSlots kSlots{
      kRand3Drag, kRand3Radial, kRand3SpeedModifier, kRand3LimitSpeed, kRand3SizeOverLifetime,
      kRand3ColorOverLifetime, kRand3RotationOverLifetime, kRand3SheetFrame, kRand3ColorBySpeed, kRand3SizeBySpeed,
      kRand3Noise};

  static Shape sample_shape(const ParticlesResource& r, ParticleRng& rng) { return sample_shape_3d(r, rng); }
  static Vector linear_velocity(const ParticlesResource& r, float t, const State& p) {
    return {r.velocity_linear[0].evaluate(t, p.random[kRand3VelocityX]),
            r.velocity_linear[1].evaluate(t, p.random[kRand3VelocityY]),
            r.velocity_linear[2].evaluate(t, p.random[kRand3VelocityZ])};
  }
  // Three channels from one lattice walk.
  static Vector noise_sample(const Vector& p, float f, float zf) {
    const auto q = vector_noise_3d(p * static_cast<double>(f), zf);
    return {q[0], q[1], q[2]};
  }
  static void draw_module_factors(const ParticlesResource& r, ParticleRng& rng, State& p) {
    if (r.has_wind) p.random[kWindFactor] = rng.next_float();
  }
};

// What a step needs of the system's space: forces already in simulation
// space and the turn between local and world directions.
struct ParticleFrame2D {
  const Transform2D& forward;
  const Transform2D& inverse;  // identity for a singular transform
  Vec2 gravity;
  Vec2 to_world(const Vec2& a) const { return forward.basis_xform(a); }
  Vec2 to_local(const Vec2& a) const { return inverse.basis_xform(a); }
};

struct ParticleFrame3D {
  const Basis& forward;
  const Basis& inverse;
  const Vec3d& gravity;
  const Vec3d& wind;
  Vec3d to_world(const Vec3d& a) const { return forward * a; }
  Vec3d to_local(const Vec3d& a) const { return inverse * a; }
};

// The emission state of one system beside its pool, with the clocks and the
// emitter position the rate over distance measures from.
template <class Vector>
struct ParticleRun {
  int32_t cursor = 0;
  ParticleEmissionState emission;
  bool prewarm_pending = false;
  Vector previous_position{};
  bool previous_valid = false;
  bool active = false;

  // Draws the start delay and marks a looping prewarm for the next step.
  void arm(const ParticlesResource& r, ParticleRng& rng) {
    arm_emission_delay(r, emission, rng);
    prewarm_pending = r.looping && r.prewarm;
  }
  // Back to the start of the effect: clocks, cursor, generator, delay.
  void restart(const ParticlesResource& r, ParticleRng& rng, const void* owner) {
    reset_emission(r, emission);
    previous_valid = false;
    cursor = 0;
    seed_particle_rng(r, rng, owner);
    if (active) arm(r, rng);
  }
};

// The first free pool slot from the cursor on (the cursor moves past it),
// or -1 when every slot is alive.
template <class State>
int32_t take_free_slot(const std::vector<State>& pool, int32_t& cursor) {
  const int32_t size = static_cast<int32_t>(pool.size());
  for (int32_t i = 0; i < size; ++i) {
    const int32_t s = (cursor + i) % size;
    if (!pool[static_cast<size_t>(s)].alive) {
      cursor = (s + 1) % size;
      return s;
    }
  }
  return -1;
}

inline constexpr float kParticlePrewarmSlice = 1.0f / 30.0f;  // 1/30 s as a float
inline constexpr int kParticleMaxPrewarmSlices = 4096;

// Runs a prewarmed system's first cycle through `step` in slices.
template <class Step>
void run_particle_prewarm(float duration, Step&& step) {
  float done = 0.0f;
  for (int slices = 0; done < duration && slices < kParticleMaxPrewarmSlices; ++slices) {
    const float slice = std::min(duration - done, kParticlePrewarmSlice);
    step(slice);
    done += slice;
  }
}

// The spawning part of a step after the particles moved: rate over time and
// bursts through emit_count(n, age_offset), then rate over distance along
// the emitter's path from its last position to `current`, each such spawn
// after move_origin(point) (the caller restores its transform afterwards).
// `on` gates both; the clocks advance either way.
template <class Vector, class EmitCount, class MoveOrigin>
void run_particle_emission(const ParticlesResource& r, ParticleRun<Vector>& run, ParticleRng& rng, float dt, bool on,
                           int32_t pool_size, Vector current, EmitCount&& emit_count,
                           MoveOrigin&& move_origin) {
  using Count = std::remove_reference_t<EmitCount>;
  const ParticleSpawnSink sink{&emit_count, [](void* context, int32_t n, float offset) {
                                 (*static_cast<Count*>(context))(n, offset);
                               }};
  const EmissionTime time = accumulate_emission(r, run.emission, rng, dt, on, pool_size, sink);
  if (r.has_rate_over_distance) {
    const EmissionFractions fractions = emission_fractions(dt, time);
    if (run.previous_valid && on && fractions.emitting > 0.0f) {
      struct Path {
        Count* emit_count;
        std::remove_reference_t<MoveOrigin>* move_origin;
        Vector start;
        Vector delta;
      } path{&emit_count, &move_origin, run.previous_position + (current - run.previous_position) * fractions.delay,
             (current - run.previous_position) * fractions.emitting};
      const ParticlePathSink path_sink{&path, [](void* context, float e, float offset) {
                                         auto* q = static_cast<Path*>(context);
                                         (*q->move_origin)(q->start + q->delta * e);
                                         (*q->emit_count)(1, offset);
                                       }};
      emit_along_path(r, run.emission, rng, dt, fractions, static_cast<float>(path.delta.length()), pool_size,
                      path_sink);
    }
    run.previous_position = current;
    run.previous_valid = true;
  }
  run.emission.total_time += dt;
}

// Fills a fresh particle in `p`: start values at the cycle's point, the
// shape's offset and direction, placed by place(p, shape) in simulation
// space, then every random factor, in the fixed draw order seeded effects
// replay. The caller counts it alive.
template <class Dims, class Place>
void spawn_particle(const ParticlesResource& r, float cycle_time, ParticleRng& rng, typename Dims::State& p,
                    Place&& place) {
  using Scalar = typename Dims::Scalar;
  p = typename Dims::State{};
  const float t_emit = r.duration > 0.0f ? std::clamp(cycle_time / r.duration, 0.0f, 1.0f) : 0.0f;
  p.lifetime = r.start_lifetime.evaluate(t_emit, rng.next_float());
  const float speed = r.start_speed.evaluate(t_emit, rng.next_float());
  if (r.has_start_size) p.start_size = r.start_size.evaluate(t_emit, rng.next_float());
  p.rotation = r.start_rotation_deg.evaluate(t_emit, rng.next_float());
  p.color = r.start_color.evaluate(t_emit, rng.next_float());

  const typename Dims::Shape shape = Dims::sample_shape(r, rng);
  p.velocity = shape.direction * static_cast<Scalar>(speed);
  place(p, shape);
  p.final_velocity = p.velocity;

  for (int32_t k : Dims::kSpawnFactors) p.random[k] = rng.next_float();
  if (r.has_sheet) {
    p.start_frame = r.sheet_start_frame.evaluate(t_emit, rng.next_float());
    p.random[Dims::kSlots.sheet_frame] = rng.next_float();
  }
  if (r.has_speed_limit) p.random[Dims::kSlots.limit_speed] = rng.next_float();
  if (r.has_color_by_speed) p.random[Dims::kSlots.color_by_speed] = rng.next_float();
  if (r.has_size_by_speed) p.random[Dims::kSlots.size_by_speed] = rng.next_float();
  if (r.has_noise) p.random[Dims::kSlots.noise] = rng.next_float();
  Dims::draw_module_factors(r, rng, p);

  p.age = 0.0f;
  p.alive = true;
}

// The noise module's push at `position`, octaves summed, scrolled by time.
template <class Dims>
typename Dims::Vector particle_noise_push(const ParticlesResource& r, const typename Dims::Vector& position,
                                          float total_time) {
  using Scalar = typename Dims::Scalar;
  typename Dims::Vector sum{};
  float f = r.noise_frequency;
  float amp = 1.0f;
  const float z = total_time * r.noise_scroll_speed;
  for (int32_t layer = 0; layer < r.noise_octaves; ++layer) {
    const float zf = (r.noise_frequency != 0.0f ? f / r.noise_frequency : 0.0f) * z;
    sum += Dims::noise_sample(position, f, zf) * static_cast<Scalar>(amp);
    f *= r.noise_octave_scale;
    amp *= r.noise_octave_multiplier;
  }
  return sum;
}

// One step of a particle's motion over dt (age already advanced): gravity,
// drag, velocity over lifetime, noise, wind, the speed cap and rotation.
template <class Dims, class Frame>
void integrate_particle_motion(const ParticlesResource& r, const Frame& frame, float total_time,
                               typename Dims::State& p, float dt) {
  using Scalar = typename Dims::Scalar;
  using Vector = typename Dims::Vector;
  const float t = p.age / p.lifetime;
  const Scalar h = static_cast<Scalar>(dt);
  Vector& v = p.velocity;
  v += frame.gravity * h;
  if (r.has_drag) {
    const float k = 1.0f - r.limit_drag.evaluate(t, p.random[Dims::kSlots.drag]) * dt;
    v = k > 0.0f ? v * static_cast<Scalar>(k) : Vector{};
  }
  Vector a{};
  float s = 1.0f;
  if (r.has_velocity) {
    a = Dims::linear_velocity(r, t, p);
    if (r.velocity_space != r.space) a = r.space == ParticleSpace::World ? frame.to_world(a) : frame.to_local(a);
    const Vector d = p.position - p.origin;
    const Scalar len = d.length();
    if (len > Scalar(0)) {
      a += d * (static_cast<Scalar>(r.velocity_radial.evaluate(t, p.random[Dims::kSlots.radial])) / len);
    }
    s = r.velocity_speed_modifier.evaluate(t, p.random[Dims::kSlots.speed_modifier]);
  }
  if (r.has_noise) {
    const float g = r.noise_strength.evaluate(t, p.random[Dims::kSlots.noise]);
    if (g != 0.0f) a += particle_noise_push<Dims>(r, p.position, total_time) * static_cast<Scalar>(g);
  }
  bool moved = r.has_velocity || r.has_noise;
  if constexpr (Dims::kWind) {
    if (r.has_wind) {
      a += frame.wind * static_cast<Scalar>(r.wind_speed.evaluate(t, p.random[Dims::kWindFactor]));
      moved = true;
    }
  }
  Vector w = moved ? (v + a) * static_cast<Scalar>(s) : v;
  if (r.has_speed_limit) {
    const Scalar cap = r.limit_speed.evaluate(t, p.random[Dims::kSlots.limit_speed]);
    const Scalar m = w.length();
    if (m > cap && m > Scalar(0)) {
      // Closes the fraction 1 - (1 - dampen)^(60 dt) of the gap, whatever the frame rate.
      const Scalar k = std::pow(1.0f - r.limit_dampen, dt * 60.0f);
      w *= ((Scalar(1) - k) * (cap - m) + m) / m;
      // The next step starts from the capped speed.
      if (s != 0.0f) v = w / static_cast<Scalar>(s) - a;
    }
  }
  p.final_velocity = w;
  p.position += w * h;
  if (r.has_rotation_over_lifetime) {
    p.rotation += r.angular_velocity_deg.evaluate(t, p.random[Dims::kSlots.rotation_over_lifetime]) * dt;
  }
}

// The size and colour a particle shows now; default_size stands in for a
// particle without a start size.
template <class Dims>
ParticleSizeColor particle_size_color(const ParticlesResource& r, const typename Dims::State& p,
                                      float default_size) {
  const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
  const float speed =
      r.has_size_by_speed || r.has_color_by_speed ? static_cast<float>(p.final_velocity.length()) : 0.0f;
  ParticleSizeColor out;
  out.size = p.start_size > 0.0f ? p.start_size : default_size;
  if (r.has_size_over_lifetime) out.size *= r.size_over_lifetime.evaluate(t, p.random[Dims::kSlots.size_over_lifetime]);
  if (r.has_size_by_speed) {
    out.size *= r.size_by_speed.evaluate(speed_window_fraction(r.size_by_speed_range, speed),
                                         p.random[Dims::kSlots.size_by_speed]);
  }
  out.color = p.color;
  if (r.has_color_over_lifetime) {
    const ParticleRgba c = r.color_over_lifetime.evaluate(t, p.random[Dims::kSlots.color_over_lifetime]);
    for (int k = 0; k < 4; ++k) out.color[k] *= c[k];
  }
  if (r.has_color_by_speed) {
    const ParticleRgba c = r.color_by_speed.evaluate(speed_window_fraction(r.color_by_speed_range, speed),
                                                     p.random[Dims::kSlots.color_by_speed]);
    for (int k = 0; k < 4; ++k) out.color[k] *= c[k];
  }
  return out;
}

}  // namespace game

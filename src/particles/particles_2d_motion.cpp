// How a 2D particle ages and moves each step and what it shows: gravity,
// drag, velocity over lifetime, noise, the speed cap and rotation, its trail
// history; size and colour over lifetime and by speed. The ageing loop and
// the integration share this file so the step's inner loop is one unit.
#include <cmath>
#include <vector>

#include "particles/particle_noise.h"
#include "particles/particles_2d.h"

namespace game {

namespace {

// The 2D noise push: two decorrelated scalar channels per octave.
Vec2 noise_push_2d(const ParticlesResource& r, Vec2 p, float total_time) {
  Vec2 sum{};
  float f = r.noise_frequency;
  float amp = 1.0f;
  const float z = total_time * r.noise_scroll_speed;
  for (int32_t layer = 0; layer < r.noise_octaves; ++layer) {
    const float zf = (r.noise_frequency != 0.0f ? f / r.noise_frequency : 0.0f) * z;
    const float nx = gradient_noise_3d(p.x * f, p.y * f, zf);
    const float ny = gradient_noise_3d(p.x * f + 137.31f, p.y * f - 291.7f, zf + 71.3f);
    sum += Vec2{nx, ny} * amp;
    f *= r.noise_octave_scale;
    amp *= r.noise_octave_multiplier;
  }
  return sum;
}

const std::vector<TrailPoint2D> kNoTrail;

}  // namespace

const std::vector<TrailPoint2D>& Particles2D::trail(size_t slot) const {
  return slot < trails_.size() ? trails_[slot] : kNoTrail;
}

void Particles2D::age_particles(float dt) {
  for (ParticleState2D& p : pool_) {
    if (p.alive) advance_particle(p, dt);
  }
}

void Particles2D::advance_particle(ParticleState2D& p, float dt) {
  const float left = p.lifetime - p.age;
  if (dt < left) {
    p.age += dt;
    integrate_particle(p, dt);
    if (resource.has_trails) record_trail_point(p);
    return;
  }
  p.age = p.lifetime;
  // The rest of its life, so a particle ends where it would have been.
  if (left > 0.0f) integrate_particle(p, left);
  p.alive = false;
  --alive_count;
  if (!sub_emitter_death.empty()) fire_death_sub_emitter(p);
}

void Particles2D::record_trail_point(ParticleState2D& p) {
  if (!resource.has_trails) return;
  std::vector<TrailPoint2D>& trail = trails_[static_cast<size_t>(&p - pool_.data())];
  const float per_section = resource.trail_sections > 0
                                ? resource.trail_lifetime / static_cast<float>(resource.trail_sections)
                                : p.lifetime;
  if (trail.empty() || p.age - trail.back().time >= per_section) trail.push_back({p.position, p.age});
  // One point older than the window stays, so the tail can be interpolated
  // exactly at the window's end.
  size_t drop = 0;
  while (trail.size() - drop > 2 && p.age - resource.trail_lifetime > trail[drop + 1].time) ++drop;
  if (drop > 0) trail.erase(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(drop));
}

void Particles2D::integrate_particle(ParticleState2D& p, float dt) {
  const ParticlesResource& r = resource;
  const float t = p.age / p.lifetime;
  Vec2& v = p.velocity;
  v += Vec2{r.gravity_2d[0], r.gravity_2d[1]} * dt;
  if (r.has_drag) {
    const float k = 1.0f - r.limit_drag.evaluate(t, p.random[kRand2Drag]) * dt;
    v = k > 0.0f ? v * k : Vec2{};
  }
  Vec2 a{};
  float s = 1.0f;
  if (r.has_velocity) {
    a = {r.velocity_linear[0].evaluate(t, p.random[kRand2VelocityX]),
         r.velocity_linear[1].evaluate(t, p.random[kRand2VelocityY])};
    if (r.velocity_space != r.space) {
      a = r.space == ParticleSpace::World ? cached_transform_.basis_xform(a) : cached_inverse_.basis_xform(a);
    }
    const Vec2 d = p.position - p.origin;
    const float len = d.length();
    if (len > 0.0f) a += d * (r.velocity_radial.evaluate(t, p.random[kRand2Radial]) / len);
    s = r.velocity_speed_modifier.evaluate(t, p.random[kRand2SpeedModifier]);
  }
  if (r.has_noise) {
    const float g = r.noise_strength.evaluate(t, p.random[kRand2Noise]);
    if (g != 0.0f) a += noise_push_2d(r, p.position, emission_.total_time) * g;
  }
  Vec2 w = r.has_velocity || r.has_noise ? (v + a) * s : v;
  if (r.has_speed_limit) {
    const float cap = r.limit_speed.evaluate(t, p.random[kRand2LimitSpeed]);
    const float m = w.length();
    if (m > cap && m > 0.0f) {
      // Closes the fraction 1 - (1 - dampen)^(60 dt) of the gap, whatever the frame rate.
      const float k = std::pow(1.0f - r.limit_dampen, dt * 60.0f);
      w *= ((1.0f - k) * (cap - m) + m) / m;
      // The next step starts from the capped speed.
      if (s != 0.0f) v = w / s - a;
    }
  }
  p.final_velocity = w;
  p.position += w * dt;
  if (r.has_rotation_over_lifetime) {
    p.rotation += r.angular_velocity_deg.evaluate(t, p.random[kRand2RotationOverLifetime]) * dt;
  }
}

ParticleSizeColor Particles2D::evaluate_size_color(const ParticleState2D& p, float default_size) const {
  const ParticlesResource& r = resource;
  const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
  const float speed = r.has_size_by_speed || r.has_color_by_speed ? p.final_velocity.length() : 0.0f;
  ParticleSizeColor out;
  out.size = p.start_size > 0.0f ? p.start_size : default_size;
  if (r.has_size_over_lifetime) out.size *= r.size_over_lifetime.evaluate(t, p.random[kRand2SizeOverLifetime]);
  if (r.has_size_by_speed) {
    out.size *= r.size_by_speed.evaluate(speed_window_fraction(r.size_by_speed_range, speed),
                                         p.random[kRand2SizeBySpeed]);
  }
  out.color = p.color;
  if (r.has_color_over_lifetime) {
    const ParticleRgba c = r.color_over_lifetime.evaluate(t, p.random[kRand2ColorOverLifetime]);
    for (int k = 0; k < 4; ++k) out.color[k] *= c[k];
  }
  if (r.has_color_by_speed) {
    const ParticleRgba c = r.color_by_speed.evaluate(speed_window_fraction(r.color_by_speed_range, speed),
                                                     p.random[kRand2ColorBySpeed]);
    for (int k = 0; k < 4; ++k) out.color[k] *= c[k];
  }
  return out;
}

}  // namespace game

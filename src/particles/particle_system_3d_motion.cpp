// How a 3D particle moves each step and what it shows: gravity in simulation
// space, drag, velocity over lifetime, vector noise, wind, the speed cap and
// rotation; size and colour over lifetime and by speed.
#include <cmath>

#include "particles/particle_noise.h"
#include "particles/particle_system_3d.h"

namespace game {

void ParticleSystem3D::integrate_particle(ParticleState3D& p, float dt) const {
  const ParticlesResource& r = resource;
  const float t = p.age / p.lifetime;
  const double h = dt;
  Vec3d& v = p.velocity;
  v += gravity_ * h;
  if (r.has_drag) {
    const float k = 1.0f - r.limit_drag.evaluate(t, p.random[kRand3Drag]) * dt;
    v = k > 0.0f ? v * static_cast<double>(k) : Vec3d{};
  }
  Vec3d a{};
  float s = 1.0f;
  if (r.has_velocity) {
    a = {r.velocity_linear[0].evaluate(t, p.random[kRand3VelocityX]),
         r.velocity_linear[1].evaluate(t, p.random[kRand3VelocityY]),
         r.velocity_linear[2].evaluate(t, p.random[kRand3VelocityZ])};
    if (r.velocity_space != r.space) a = r.space == ParticleSpace::World ? cached_transform_.basis * a : inverse_basis_ * a;
    const Vec3d d = p.position - p.origin;
    const double len = d.length();
    if (len > 0.0) a += d * (static_cast<double>(r.velocity_radial.evaluate(t, p.random[kRand3Radial])) / len);
    s = r.velocity_speed_modifier.evaluate(t, p.random[kRand3SpeedModifier]);
  }
  if (r.has_noise) {
    const float g = r.noise_strength.evaluate(t, p.random[kRand3Noise]);
    if (g != 0.0f) {
      Vec3d sum{};
      float f = r.noise_frequency;
      float amp = 1.0f;
      const float z = emission_.total_time * r.noise_scroll_speed;
      for (int32_t layer = 0; layer < r.noise_octaves; ++layer) {
        const float zf = (r.noise_frequency != 0.0f ? f / r.noise_frequency : 0.0f) * z;
        const auto q = vector_noise_3d(p.position * static_cast<double>(f), zf);
        sum += Vec3d{q[0], q[1], q[2]} * static_cast<double>(amp);
        amp *= r.noise_octave_multiplier;
        f *= r.noise_octave_scale;
      }
      a += sum * static_cast<double>(g);
    }
  }
  if (r.has_wind) a += wind_ * static_cast<double>(r.wind_speed.evaluate(t, p.random[kRand3Wind]));
  const bool moved = r.has_velocity || r.has_noise || r.has_wind;
  Vec3d w = moved ? (v + a) * static_cast<double>(s) : v;
  if (r.has_speed_limit) {
    const double cap = r.limit_speed.evaluate(t, p.random[kRand3LimitSpeed]);
    const double m = w.length();
    if (m > cap && m > 0.0) {
      const double k = std::pow(1.0f - r.limit_dampen, dt * 60.0f);
      w *= ((1.0 - k) * (cap - m) + m) / m;
      if (s != 0.0f) v = w / static_cast<double>(s) - a;
    }
  }
  p.final_velocity = w;
  p.position += w * h;
  if (r.has_rotation_over_lifetime) {
    p.rotation += r.angular_velocity_deg.evaluate(t, p.random[kRand3RotationOverLifetime]) * dt;
  }
}

ParticleSizeColor ParticleSystem3D::evaluate_size_color(const ParticleState3D& p, float default_size) const {
  const ParticlesResource& r = resource;
  const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
  const float speed =
      r.has_size_by_speed || r.has_color_by_speed ? static_cast<float>(p.final_velocity.length()) : 0.0f;
  ParticleSizeColor out;
  out.size = p.start_size > 0.0f ? p.start_size : default_size;
  if (r.has_size_over_lifetime) out.size *= r.size_over_lifetime.evaluate(t, p.random[kRand3SizeOverLifetime]);
  if (r.has_size_by_speed) {
    out.size *= r.size_by_speed.evaluate(speed_window_fraction(r.size_by_speed_range, speed),
                                         p.random[kRand3SizeBySpeed]);
  }
  out.color = p.color;
  if (r.has_color_over_lifetime) {
    const ParticleRgba c = r.color_over_lifetime.evaluate(t, p.random[kRand3ColorOverLifetime]);
    for (int k = 0; k < 4; ++k) out.color[k] *= c[k];
  }
  if (r.has_color_by_speed) {
    const ParticleRgba c = r.color_by_speed.evaluate(speed_window_fraction(r.color_by_speed_range, speed),
                                                     p.random[kRand3ColorBySpeed]);
    for (int k = 0; k < 4; ++k) out.color[k] *= c[k];
  }
  return out;
}

}  // namespace game

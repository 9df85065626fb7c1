// How a 2D particle ages and moves each step and what it shows: gravity,
// drag, velocity over lifetime, noise, the speed cap and rotation, its trail
// history; size and colour over lifetime and by speed. The ageing loop and
// the integration share this file so the step's inner loop is one unit.
#include <cmath>
#include <vector>

#include "particles/particles_2d.h"

namespace game {

namespace {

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
  const ParticleFrame2D frame{cached_transform_, cached_inverse_, Vec2{resource.gravity_2d[0], resource.gravity_2d[1]}};
  integrate_particle_motion<ParticleDims2D>(resource, frame, run_.emission.total_time, p, dt);
}

ParticleSizeColor Particles2D::evaluate_size_color(const ParticleState2D& p, float default_size) const {
  return particle_size_color<ParticleDims2D>(resource, p, default_size);
}

}  // namespace game

/*
 * Runs a pool of 2D particles: sizes it, ages and spawns particles each step, and fires bursts in
 * a sibling emitter when one dies. Timed emission, manual bursts and death bursts all go through
 * emit_count, which caps the request, and then emit, which fills one free slot. The cached
 * transform and its inverse are shared by these paths, so each entry point refreshes them before
 * spawning. ready sizes the pool and the trail storage from the resource, so the resource has to
 * be filled before it.
 */
#include "particles/particles_2d.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace game {

Particles2D::Particles2D(std::string name) : Node2D(std::move(name)) {}

// Without a trails module trails_ stays empty and trail() falls back to an empty history. A
// max_particles of zero or less gives an empty pool and an inactive run.
void Particles2D::ready() {
  // A fresh pool: trail storage of an earlier one is released.
  const size_t size = static_cast<size_t>(std::max(resource.max_particles, 0));
  std::vector<ParticleState2D>(size).swap(pool_);
  std::vector<std::vector<TrailPoint2D>>(resource.has_trails ? size : 0).swap(trails_);
  alive_count = 0;
  run_.active = resource.max_particles > 0;
  run_.restart(resource, rng, this);
}

// Trail points stay behind in the dead slots; emit clears a slot's history when it reuses it.
void Particles2D::kill_all() {
  for (ParticleState2D& p : pool_) p.alive = false;
  alive_count = 0;
}

void Particles2D::restart() {
  kill_all();
  emitting = true;
  run_.restart(resource, rng, this);
}

void Particles2D::clear() { kill_all(); }

void Particles2D::burst(int32_t n) {
  if (!run_.active || n <= 0) return;
  // A burst can come between two steps, after the node has moved.
  cache_transform();
  emit_count(n, 0.0f, nullptr);
}

void Particles2D::cache_transform() {
  cached_transform_ = get_global_transform();
  // A collapsed node (scale 0) would spread NaN through local-space values.
  cached_inverse_ = std::fabs(cached_transform_.determinant()) > 1e-12f ? cached_transform_.affine_inverse()
                                                                         : Transform2D{};
}

void Particles2D::process(float dt) {
  if (!run_.active || !(dt > 0.0f)) return;
  if (run_.prewarm_pending) {
    // Cleared first, because each prewarm slice calls process again and would otherwise start
    // another prewarm.
    run_.prewarm_pending = false;
    // A sub-emitter only spawns on its source's deaths: nothing to prewarm.
    if (!is_sub_emitter) run_particle_prewarm(resource.duration, [this](float slice) { process(slice); });
  }
  cache_transform();
  // Ageing comes before emission, so a particle born in this step advances only by its own offset,
  // not by the whole dt.
  age_particles(dt);
  // Emission may move the cached origin through its last callback; the node's own transform is put
  // back afterwards.
  const Transform2D saved = cached_transform_;
  run_particle_emission(
      resource, run_, rng, dt, emitting && !is_sub_emitter, static_cast<int32_t>(pool_.size()),
      cached_transform_.origin, [this](int32_t n, float offset) { emit_count(n, offset, nullptr); },
      [this](const Vec2& origin) { cached_transform_.origin = origin; });
  cached_transform_ = saved;
}

void Particles2D::emit_count(int32_t n, float offset, const Vec2* position) {
  // With 100 slots and 95 alive, a request for 8 spawns 5.
  n = std::min(n, static_cast<int32_t>(pool_.size()) - alive_count);
  for (int32_t i = 0; i < n; ++i) emit(offset, position);
}

void Particles2D::emit(float offset, const Vec2* position) {
  const int32_t slot = take_free_slot(pool_, run_.cursor);
  if (slot < 0) return;
  if (resource.has_trails) {
    std::vector<TrailPoint2D>& trail = trails_[static_cast<size_t>(slot)];
    trail.clear();
    trail.reserve(static_cast<size_t>(std::max(resource.trail_sections, 0)) + 1);
  }
  ParticleState2D& p = pool_[static_cast<size_t>(slot)];
  spawn_particle<ParticleDims2D>(resource, run_.emission.cycle_time, rng, p,
                                 [this, position](ParticleState2D& q, const ShapeSample2D& shape) {
                                   // World space takes the transform into position and velocity at
                                   // birth. Local space leaves it to drawing, so a given global
                                   // position must pass through the inverse.
                                   if (resource.space == ParticleSpace::World) {
                                     Transform2D t = cached_transform_;
                                     if (position) t.origin = *position;
                                     q.position = t.xform(shape.offset);
                                     q.velocity = t.basis_xform(q.velocity);
                                     q.origin = t.origin;
                                   } else if (position) {
                                     const Vec2 local = cached_inverse_.xform(*position);
                                     q.position = local + shape.offset;
                                     q.origin = local;
                                   } else {
                                     q.position = shape.offset;
                                   }
                                 });
  // Counted before the offset is applied: a lifetime shorter than the offset ends the particle
  // inside advance_particle, which decrements the count.
  ++alive_count;
  record_trail_point(p);
  if (offset > 0.0f) advance_particle(p, offset);
}

void Particles2D::fire_death_sub_emitter(const ParticleState2D& p) {
  Node* parent_node = parent();
  if (!parent_node) return;
  for (const auto& child : parent_node->children()) {
    if (child->name() != sub_emitter_death) continue;
    auto* target = dynamic_cast<Particles2D*>(child.get());
    if (target && target != this) {
      const Vec2 point = resource.space == ParticleSpace::World ? p.position : cached_transform_.xform(p.position);
      target->emit_death_bursts(point);
    }
    return;  // only the first of that name counts
  }
}

void Particles2D::emit_death_bursts(Vec2 point) {
  if (!run_.active) return;
  cache_transform();
  const float saved_cycle = run_.emission.cycle_time;
  // Particles of a death burst spawn as if at the start of the cycle; the running cycle time
  // returns after the loop.
  run_.emission.cycle_time = 0.0f;
  const float pool_size = static_cast<float>(pool_.size());
  for (const ParticleBurst& b : resource.bursts) {
    if (b.time != 0.0f) continue;
    if (b.probability < 1.0f && !(b.probability > rng.next_float())) continue;
    // Limited to the pool size before the conversion to an integer, then rounded down: 2.7 spawns
    // 2.
    const float count = std::clamp(b.count.evaluate(0.0f, rng.next_float()), 0.0f, pool_size);
    emit_count(static_cast<int32_t>(std::floor(count)), 0.0f, &point);
  }
  run_.emission.cycle_time = saved_cycle;
}

}  // namespace game

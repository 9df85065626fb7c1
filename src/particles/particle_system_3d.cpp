/*
 * Runs a fixed pool of 3D particles on the CPU. A step caches the transform, ages and moves the
 * living particles, then emits new ones; a burst refreshes the cache and goes straight to
 * emission. A living particle holds a pool slot, a count in alive_count and, when a budget is set,
 * one unit of it, so code that spawns or kills must keep the three in step. ready() must come
 * first, as it sizes the pool and decides whether the system is active.
 */
#include "particles/particle_system_3d.h"

#include <algorithm>
#include <cmath>

#include "core/json_line.h"
#include "platform/log.h"

namespace game {

// The factor stops at zero, so a deep lull ends the wind instead of reversing it: strength 2,
// amplitude 1.5 and a gust of -1 give -1, which becomes 0.
Vec3d particle_wind_vector(const ParticleWindSettings& w, double time) {
  const double gust = std::sin(static_cast<double>(w.gust_frequency) * 2.0 * 3.14159265358979323846 * time);
  const double k = std::max(static_cast<double>(w.strength) * (1.0 + static_cast<double>(w.gust_amplitude) * gust), 0.0);
  return {w.direction_x * k, 0.0, w.direction_z * k};
}

void ParticleSystem3D::ready() {
  // Units go back before alive_count is cleared, since that count tells how many of them this
  // system holds.
  return_budget_units(alive_count);
  std::vector<ParticleState3D>(static_cast<size_t>(std::max(resource.max_particles, 0))).swap(pool_);
  alive_count = 0;
  run_.active = resource.max_particles > 0 && resource.dimension == ParticleDimension::D3;
  run_.restart(resource, rng, this);
}

void ParticleSystem3D::kill_all() {
  for (ParticleState3D& p : pool_) p.alive = false;
  return_budget_units(alive_count);
  alive_count = 0;
}

void ParticleSystem3D::return_budget_units(int32_t n) {
  if (budget != nullptr && n > 0) budget->alive_total = std::max(budget->alive_total - n, 0);
}

bool ParticleSystem3D::take_budget_unit() {
  if (budget == nullptr) return true;
  Particles3DBudget& b = *budget;
  if (b.alive_total < b.limit) {
    ++b.alive_total;
    return true;
  }
  // The per-frame count is cleared at the first refusal of a new frame, so it keeps its old value
  // through frames without refusals.
  if (b.drop_frame != budget_frame) {
    b.drop_frame = budget_frame;
    b.dropped_this_frame = 0;
  }
  ++b.dropped_this_frame;
  ++b.dropped_total;
  if (!b.logged) {
    b.logged = true;
    const std::string limit = std::to_string(b.limit);
    JsonLine line = JsonLine::in_order();
    line.str("code", "particles3d.budget.exceeded")
        .str("node", budget_node != nullptr ? *budget_node : std::string())
        .integer("limit", b.limit)
        .str("message", "every Particles3D of the scene together keeps at most " + limit +
                            " particles alive; this spawn and the next ones over it are dropped")
        .str("fix",
             "lower main.max_particles / emission.rate_over_time / main.start_lifetime of the emitters "
             "(inspect-render-stats particles3d.alive / dropped / dropped_total)");
    platform::log_error("%s", line.build().c_str());
  }
  return false;
}

void ParticleSystem3D::restart() {
  kill_all();
  emitting = true;
  run_.restart(resource, rng, this);
}

void ParticleSystem3D::clear() { kill_all(); }

void ParticleSystem3D::burst(int32_t n) {
  if (!run_.active || n <= 0) return;
  cache_transform();
  emit_count(n, 0.0f);
}

void ParticleSystem3D::cache_transform() {
  cached_transform_ = global_transform;
  const Basis& b = cached_transform_.basis;
  inverse_basis_ = std::fabs(b.determinant()) > 1e-12 ? b.inverse() : Basis{};
  const bool world = resource.space == ParticleSpace::World;
  // Outside world space the particles are simulated in the emitter's axes, so gravity is turned
  // into them and still pulls the same way in the world.
  gravity_ = world ? resource.gravity_3d : inverse_basis_ * resource.gravity_3d;
  wind_ = {};
  if (resource.has_wind && in_scene_tree) {
    const Vec3d w = particle_wind_vector(wind, game_time);
    wind_ = world ? w : inverse_basis_ * w;
  }
}

void ParticleSystem3D::process(float dt) {
  if (!run_.active || !(dt > 0.0f)) return;
  if (run_.prewarm_pending) {
    // Cleared before the slices run, because they call process() again and would otherwise prewarm
    // without end.
    run_.prewarm_pending = false;
    run_particle_prewarm(resource.duration, [this](float slice) { process(slice); });
  }
  cache_transform();
  // Existing particles move before emission, so newborns, which emit() already advances by their
  // offset, are not moved twice in one step.
  for (ParticleState3D& p : pool_) {
    if (p.alive) advance_particle(p, dt);
  }
  // Emission may shift the cached origin for its spawns; this copy puts the emitter's real one
  // back afterwards.
  const Transform3D saved = cached_transform_;
  run_particle_emission(
      resource, run_, rng, dt, emitting, static_cast<int32_t>(pool_.size()), cached_transform_.origin,
      [this](int32_t n, float offset) { emit_count(n, offset); },
      [this](const Vec3d& origin) { cached_transform_.origin = origin; });
  cached_transform_ = saved;
}

void ParticleSystem3D::emit_count(int32_t n, float offset) {
  n = std::min(n, static_cast<int32_t>(pool_.size()) - alive_count);
  for (int32_t i = 0; i < n; ++i) emit(offset);
}

void ParticleSystem3D::emit(float offset) {
  const int32_t slot = take_free_slot(pool_, run_.cursor);
  if (slot < 0) return;
  if (!take_budget_unit()) return;

  ParticleState3D& p = pool_[static_cast<size_t>(slot)];
  spawn_particle<ParticleDims3D>(resource, run_.emission.cycle_time, rng, p,
                                 [this](ParticleState3D& q, const ShapeSample3D& shape) {
                                   if (resource.space == ParticleSpace::World) {
                                     q.position = cached_transform_.xform(shape.offset);
                                     q.velocity = cached_transform_.basis * q.velocity;
                                     q.origin = cached_transform_.origin;
                                   } else {
                                     q.position = shape.offset;
                                   }
                                 });
  ++alive_count;
  if (offset > 0.0f) {
    // The offset is the time already lived when the step ends. With an offset of 0.03 and a
    // lifetime of 0.02 the particle is over, so its count and unit go back at once.
    if (offset >= p.lifetime) {
      p.alive = false;
      --alive_count;
      return_budget_units(1);
    } else {
      p.age = offset;
      integrate_particle(p, offset);
    }
  }
}

// Compares the step with the time left: at age 0.95 of 1, a dt of 0.1 ends the particle, and so
// does a step that uses up the time exactly.
void ParticleSystem3D::advance_particle(ParticleState3D& p, float dt) {
  // No last partial step: a 3D particle is not moved in the frame it ends.
  if (dt >= p.lifetime - p.age) {
    p.alive = false;
    alive_count = std::max(alive_count - 1, 0);
    return_budget_units(1);
    return;
  }
  p.age += dt;
  integrate_particle(p, dt);
}

}  // namespace game

#include "particles/particle_system_3d.h"

#include <algorithm>
#include <cmath>

#include "core/json_line.h"
#include "platform/log.h"
#include "particles/particle_emission.h"
#include "particles/particle_shapes.h"

namespace game {

namespace {

constexpr float kPrewarmSlice = 1.0f / 30.0f;
constexpr int kMaxPrewarmSlices = 4096;

}  // namespace

Vec3d particle_wind_vector(const ParticleWindSettings& w, double time) {
  const double gust = std::sin(static_cast<double>(w.gust_frequency) * 2.0 * 3.14159265358979323846 * time);
  const double k = std::max(static_cast<double>(w.strength) * (1.0 + static_cast<double>(w.gust_amplitude) * gust), 0.0);
  return {w.direction_x * k, 0.0, w.direction_z * k};
}

void ParticleSystem3D::ready() {
  return_budget_units(alive_count);
  std::vector<ParticleState3D>(static_cast<size_t>(std::max(resource.max_particles, 0))).swap(pool_);
  alive_count = 0;
  cursor_ = 0;
  active_ = resource.max_particles > 0 && resource.dimension == ParticleDimension::D3;
  seed_generator();
  reset_emission(resource, emission_);
  previous_valid_ = false;
  if (active_) arm_emission();
}

void ParticleSystem3D::seed_generator() { seed_particle_rng(resource, rng, this); }

void ParticleSystem3D::arm_emission() {
  arm_emission_delay(resource, emission_, rng);
  prewarm_pending_ = resource.looping && resource.prewarm;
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
  if (b.drop_frame != budget_frame) {
    b.drop_frame = budget_frame;
    b.dropped_this_frame = 0;
  }
  ++b.dropped_this_frame;
  ++b.dropped_total;
  if (!b.logged) {
    b.logged = true;
    const std::string limit = std::to_string(b.limit);
    JsonLine line;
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
  reset_emission(resource, emission_);
  previous_valid_ = false;
  cursor_ = 0;
  emitting = true;
  seed_generator();
  if (active_) arm_emission();
}

void ParticleSystem3D::clear() { kill_all(); }

void ParticleSystem3D::burst(int32_t n) {
  if (!active_ || n <= 0) return;
  cache_transform();
  emit_count(n, 0.0f);
}

void ParticleSystem3D::cache_transform() {
  cached_transform_ = global_transform;
  const Basis& b = cached_transform_.basis;
  inverse_basis_ = std::fabs(b.determinant()) > 1e-12 ? b.inverse() : Basis{};
  const bool world = resource.space == ParticleSpace::World;
  gravity_ = world ? resource.gravity_3d : inverse_basis_ * resource.gravity_3d;
  wind_ = {};
  if (resource.has_wind && in_scene_tree) {
    const Vec3d w = particle_wind_vector(wind, game_time);
    wind_ = world ? w : inverse_basis_ * w;
  }
}

void ParticleSystem3D::process(float dt) {
  if (!active_ || !(dt > 0.0f)) return;
  if (prewarm_pending_) {
    prewarm_pending_ = false;
    float done = 0.0f;
    for (int slices = 0; done < resource.duration && slices < kMaxPrewarmSlices; ++slices) {
      const float slice = std::min(resource.duration - done, kPrewarmSlice);
      process(slice);
      done += slice;
    }
  }
  cache_transform();
  for (ParticleState3D& p : pool_) {
    if (p.alive) advance_particle(p, dt);
  }
  const ParticleSpawnSink sink{this, [](void* context, int32_t n, float offset) {
                                 static_cast<ParticleSystem3D*>(context)->emit_count(n, offset);
                               }};
  const EmissionTime time =
      accumulate_emission(resource, emission_, rng, dt, emitting, static_cast<int32_t>(pool_.size()), sink);
  const Transform3D saved = cached_transform_;
  emit_over_distance(dt, time.active, time.remaining);
  cached_transform_ = saved;
  emission_.total_time += dt;
}

void ParticleSystem3D::emit_over_distance(float dt, float active_time, float remaining) {
  if (!resource.has_rate_over_distance) return;
  const Vec3d current = cached_transform_.origin;
  const EmissionFractions fractions = emission_fractions(dt, {active_time, remaining});
  if (previous_valid_ && emitting && fractions.emitting > 0.0f) {
    struct Path {
      ParticleSystem3D* self;
      Vec3d start;
      Vec3d delta;
    } path{this, previous_position_ + (current - previous_position_) * fractions.delay,
           (current - previous_position_) * fractions.emitting};
    const ParticlePathSink sink{&path, [](void* context, float e, float offset) {
                                  auto* q = static_cast<Path*>(context);
                                  q->self->cached_transform_.origin = q->start + q->delta * e;
                                  q->self->emit_count(1, offset);
                                }};
    emit_along_path(resource, emission_, rng, dt, fractions, static_cast<float>(path.delta.length()),
                    static_cast<int32_t>(pool_.size()), sink);
  }
  previous_position_ = current;
  previous_valid_ = true;
}

void ParticleSystem3D::emit_count(int32_t n, float offset) {
  n = std::min(n, static_cast<int32_t>(pool_.size()) - alive_count);
  for (int32_t i = 0; i < n; ++i) emit(offset);
}

void ParticleSystem3D::emit(float offset) {
  const int32_t size = static_cast<int32_t>(pool_.size());
  int32_t slot = -1;
  for (int32_t i = 0; i < size; ++i) {
    const int32_t s = (cursor_ + i) % size;
    if (!pool_[static_cast<size_t>(s)].alive) {
      slot = s;
      break;
    }
  }
  if (slot < 0) return;
  cursor_ = (slot + 1) % size;
  if (!take_budget_unit()) return;

  ParticleState3D& p = pool_[static_cast<size_t>(slot)];
  p = ParticleState3D{};
  const ParticlesResource& r = resource;
  const float t_emit = r.duration > 0.0f ? std::clamp(emission_.cycle_time / r.duration, 0.0f, 1.0f) : 0.0f;
  p.lifetime = r.start_lifetime.evaluate(t_emit, rng.next_float());
  const float speed = r.start_speed.evaluate(t_emit, rng.next_float());
  if (r.has_start_size) p.start_size = r.start_size.evaluate(t_emit, rng.next_float());
  p.rotation = r.start_rotation_deg.evaluate(t_emit, rng.next_float());
  p.color = r.start_color.evaluate(t_emit, rng.next_float());

  const ShapeSample3D shape = sample_shape_3d(r, rng);
  p.velocity = shape.direction * static_cast<double>(speed);
  if (r.space == ParticleSpace::World) {
    p.position = cached_transform_.xform(shape.offset);
    p.velocity = cached_transform_.basis * p.velocity;
    p.origin = cached_transform_.origin;
  } else {
    p.position = shape.offset;
  }
  p.final_velocity = p.velocity;
  draw_random_factors(p, t_emit);

  p.age = 0.0f;
  p.alive = true;
  ++alive_count;
  if (offset > 0.0f) {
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

void ParticleSystem3D::draw_random_factors(ParticleState3D& p, float t_emit) {
  const ParticlesResource& r = resource;
  for (int32_t k : {kRand3VelocityX, kRand3VelocityY, kRand3VelocityZ, kRand3Radial, kRand3SpeedModifier,
                    kRand3Drag, kRand3SizeOverLifetime, kRand3ColorOverLifetime, kRand3RotationOverLifetime}) {
    p.random[k] = rng.next_float();
  }
  if (r.has_sheet) {
    p.start_frame = r.sheet_start_frame.evaluate(t_emit, rng.next_float());
    p.random[kRand3SheetFrame] = rng.next_float();
  }
  if (r.has_speed_limit) p.random[kRand3LimitSpeed] = rng.next_float();
  if (r.has_color_by_speed) p.random[kRand3ColorBySpeed] = rng.next_float();
  if (r.has_size_by_speed) p.random[kRand3SizeBySpeed] = rng.next_float();
  if (r.has_noise) p.random[kRand3Noise] = rng.next_float();
  if (r.has_wind) p.random[kRand3Wind] = rng.next_float();
}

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

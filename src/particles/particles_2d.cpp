#include "particles/particles_2d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "particles/particle_emission.h"
#include "particles/particle_shapes.h"

namespace game {

namespace {

// Prewarm runs the first cycle in slices of this length (1/30 s as a float).
constexpr float kPrewarmSlice = 1.0f / 30.0f;
constexpr int kMaxPrewarmSlices = 4096;

}  // namespace

void init_particle_system_state(ParticlesResource& resource) { resource = ParticlesResource{}; }

Particles2D::Particles2D(std::string name) : Node2D(std::move(name)) { init_particle_system_state(resource); }

void Particles2D::ready() {
  // A fresh pool: trail storage of an earlier one is released.
  const size_t size = static_cast<size_t>(std::max(resource.max_particles, 0));
  std::vector<ParticleState2D>(size).swap(pool_);
  std::vector<std::vector<TrailPoint2D>>(resource.has_trails ? size : 0).swap(trails_);
  alive_count = 0;
  cursor_ = 0;
  active_ = resource.max_particles > 0;
  seed_generator();
  reset_emission(resource, emission_);
  previous_valid_ = false;
  if (active_) arm_emission();
}

void Particles2D::seed_generator() { seed_particle_rng(resource, rng, this); }

void Particles2D::arm_emission() {
  arm_emission_delay(resource, emission_, rng);
  prewarm_pending_ = resource.looping && resource.prewarm;
}

void Particles2D::kill_all() {
  for (ParticleState2D& p : pool_) p.alive = false;
  alive_count = 0;
}

void Particles2D::restart() {
  kill_all();
  reset_emission(resource, emission_);
  previous_valid_ = false;
  cursor_ = 0;
  emitting = true;
  seed_generator();
  if (active_) arm_emission();
}

void Particles2D::clear() { kill_all(); }

void Particles2D::burst(int32_t n) {
  if (!active_ || n <= 0) return;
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
  if (!active_ || !(dt > 0.0f)) return;
  if (prewarm_pending_) {
    prewarm_pending_ = false;
    if (!is_sub_emitter) {
      float done = 0.0f;
      for (int slices = 0; done < resource.duration && slices < kMaxPrewarmSlices; ++slices) {
        const float slice = std::min(resource.duration - done, kPrewarmSlice);
        process(slice);
        done += slice;
      }
    }
  }
  cache_transform();
  age_particles(dt);
  const bool on = emitting && !is_sub_emitter;
  const ParticleSpawnSink sink{this, [](void* context, int32_t n, float offset) {
                                 static_cast<Particles2D*>(context)->emit_count(n, offset, nullptr);
                               }};
  const EmissionTime time =
      accumulate_emission(resource, emission_, rng, dt, on, static_cast<int32_t>(pool_.size()), sink);
  const Transform2D saved = cached_transform_;
  emit_over_distance(dt, time.active, time.remaining);
  cached_transform_ = saved;
  emission_.total_time += dt;
}

void Particles2D::emit_over_distance(float dt, float active_time, float remaining) {
  if (!resource.has_rate_over_distance) return;
  const Vec2 current = cached_transform_.origin;
  const EmissionFractions fractions = emission_fractions(dt, {active_time, remaining});
  if (previous_valid_ && emitting && !is_sub_emitter && fractions.emitting > 0.0f) {
    struct Path {
      Particles2D* self;
      Vec2 start;
      Vec2 delta;
    } path{this, previous_position_ + (current - previous_position_) * fractions.delay,
           (current - previous_position_) * fractions.emitting};
    const ParticlePathSink sink{&path, [](void* context, float e, float offset) {
                                  auto* q = static_cast<Path*>(context);
                                  q->self->cached_transform_.origin = q->start + q->delta * e;
                                  q->self->emit_count(1, offset, nullptr);
                                }};
    emit_along_path(resource, emission_, rng, dt, fractions, path.delta.length(),
                    static_cast<int32_t>(pool_.size()), sink);
  }
  previous_position_ = current;
  previous_valid_ = true;
}

void Particles2D::emit_count(int32_t n, float offset, const Vec2* position) {
  n = std::min(n, static_cast<int32_t>(pool_.size()) - alive_count);
  for (int32_t i = 0; i < n; ++i) emit(offset, position);
}

void Particles2D::emit(float offset, const Vec2* position) {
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

  ParticleState2D& p = pool_[static_cast<size_t>(slot)];
  p = ParticleState2D{};
  if (resource.has_trails) {
    std::vector<TrailPoint2D>& trail = trails_[static_cast<size_t>(slot)];
    trail.clear();
    trail.reserve(static_cast<size_t>(std::max(resource.trail_sections, 0)) + 1);
  }

  const ParticlesResource& r = resource;
  const float t_emit = r.duration > 0.0f ? std::clamp(emission_.cycle_time / r.duration, 0.0f, 1.0f) : 0.0f;
  p.lifetime = r.start_lifetime.evaluate(t_emit, rng.next_float());
  const float speed = r.start_speed.evaluate(t_emit, rng.next_float());
  if (r.has_start_size) p.start_size = r.start_size.evaluate(t_emit, rng.next_float());
  p.rotation = r.start_rotation_deg.evaluate(t_emit, rng.next_float());
  p.color = r.start_color.evaluate(t_emit, rng.next_float());

  const ShapeSample2D shape = sample_shape_2d(r, rng);
  p.velocity = shape.direction * speed;
  if (r.space == ParticleSpace::World) {
    Transform2D t = cached_transform_;
    if (position) t.origin = *position;
    p.position = t.xform(shape.offset);
    p.velocity = t.basis_xform(p.velocity);
    p.origin = t.origin;
  } else if (position) {
    const Vec2 local = cached_inverse_.xform(*position);
    p.position = local + shape.offset;
    p.origin = local;
  } else {
    p.position = shape.offset;
  }
  p.final_velocity = p.velocity;
  draw_random_factors(p, t_emit);

  p.age = 0.0f;
  p.alive = true;
  ++alive_count;
  record_trail_point(p);
  if (offset > 0.0f) advance_particle(p, offset);
}

void Particles2D::draw_random_factors(ParticleState2D& p, float t_emit) {
  const ParticlesResource& r = resource;
  for (int32_t k : {kRand2VelocityX, kRand2VelocityY, kRand2Radial, kRand2SpeedModifier, kRand2Drag,
                    kRand2SizeOverLifetime, kRand2ColorOverLifetime, kRand2RotationOverLifetime}) {
    p.random[k] = rng.next_float();
  }
  if (r.has_sheet) {
    p.start_frame = r.sheet_start_frame.evaluate(t_emit, rng.next_float());
    p.random[kRand2SheetFrame] = rng.next_float();
  }
  if (r.has_speed_limit) p.random[kRand2LimitSpeed] = rng.next_float();
  if (r.has_color_by_speed) p.random[kRand2ColorBySpeed] = rng.next_float();
  if (r.has_size_by_speed) p.random[kRand2SizeBySpeed] = rng.next_float();
  if (r.has_noise) p.random[kRand2Noise] = rng.next_float();
  if (r.has_trails) {
    p.random[kRand2TrailWidth] = rng.next_float();
    p.random[kRand2TrailColor] = rng.next_float();
  }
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
  if (!active_) return;
  cache_transform();
  const float saved_cycle = emission_.cycle_time;
  emission_.cycle_time = 0.0f;
  const float pool_size = static_cast<float>(pool_.size());
  for (const ParticleBurst& b : resource.bursts) {
    if (b.time != 0.0f) continue;
    if (b.probability < 1.0f && !(b.probability > rng.next_float())) continue;
    const float count = std::clamp(b.count.evaluate(0.0f, rng.next_float()), 0.0f, pool_size);
    emit_count(static_cast<int32_t>(std::floor(count)), 0.0f, &point);
  }
  emission_.cycle_time = saved_cycle;
}

}  // namespace game

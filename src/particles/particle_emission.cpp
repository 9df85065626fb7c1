/*
 * Turns a frame's dt into spawn requests and keeps fractional particles in ParticleEmissionState
 * for the next frame. accumulate_emission uses up the start delay, cuts the rest of dt at cycle
 * ends and hands each segment to emit_rate and emit_bursts. Its result goes through
 * emission_fractions to emit_along_path, which spaces spawns by distance instead of time.
 * reset_emission must run before these, because it sizes burst_fired, and before
 * arm_emission_delay, whose delay_left it would clear.
 */
#include "particles/particle_emission.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace game {

namespace {

// Cycle wraps handled in one step; beyond it the rest of a huge dt is dropped.
constexpr int kMaxCycleWraps = 256;

float cycle_fraction(float time, float duration) { return duration > 0.0f ? time / duration : 0.0f; }

// Spawn i is born when the accumulator passes i, (i - old) / rate seconds into the segment. With
// old 0.25, rate 10, h 0.2 and lead 0.2, acc is 2.25: two spawns are born at 0.075 and 0.175, so
// their ages are 0.125 and 0.025, and 0.25 carries over.
void emit_rate(const ParticlesResource& r, ParticleEmissionState& s, ParticleRng& rng, float c, float h,
               float lead, int32_t pool_size, const ParticleSpawnSink& sink) {
  const float u = rng.next_float();
  const float rate = r.rate_over_time.evaluate(cycle_fraction(c, r.duration), u);
  if (!(rate > 0.0f)) return;
  const float old = s.rate_remainder;
  // Capped so a huge rate or dt cannot ask for more than the pool holds.
  const float acc = std::min(old + h * rate, static_cast<float>(pool_size) + 1.0f);
  const float n = std::floor(acc);
  // When the cap applies, acc is whole, so the remainder becomes 0 and the excess is dropped
  // instead of spilling into later frames.
  s.rate_remainder = acc - n;
  const int32_t count = static_cast<int32_t>(n);
  for (int32_t i = 1; i <= count; ++i) {
    const float born = (static_cast<float>(i) - old) / rate;
    sink.emit(sink.context, 1, std::max(lead - std::min(h, born), 0.0f));
  }
}

void emit_bursts(const ParticlesResource& r, ParticleEmissionState& s, ParticleRng& rng, float c, float seg_end,
                 float lead, int32_t pool_size, const ParticleSpawnSink& sink) {
  for (size_t b = 0; b < r.bursts.size(); ++b) {
    const ParticleBurst& burst = r.bursts[b];
    int32_t& fired = s.burst_fired[b];
    while (fired < burst.cycles) {
      const float t = burst.time + static_cast<float>(fired) * burst.interval;
      // The window is half-open so that a firing on a segment boundary cannot happen twice. With
      // time 0.1, interval 0.2 and one firing done, the segment [0.2, 0.4) fires the second at 0.3
      // and leaves the third, at 0.5, for later.
      if (!(c <= t && t < seg_end)) break;
      ++fired;
      // A firing lost to chance still counts as fired.
      if (burst.probability < 1.0f && !(burst.probability > rng.next_float())) continue;
      const float u2 = rng.next_float();
      const float count = std::clamp(burst.count.evaluate(cycle_fraction(t, r.duration), u2), 0.0f,
                                     static_cast<float>(pool_size));
      const int32_t n = static_cast<int32_t>(std::floor(count));
      if (n > 0) sink.emit(sink.context, n, std::max(lead - (t - c), 0.0f));
    }
  }
}

}  // namespace

void reset_emission(const ParticlesResource& resource, ParticleEmissionState& state) {
  state.cycle_time = 0.0f;
  state.total_time = 0.0f;
  state.rate_remainder = 0.0f;
  state.delay_left = 0.0f;
  state.distance_remainder = 0.0f;
  state.burst_fired.assign(resource.bursts.size(), 0);
}

void seed_particle_rng(const ParticlesResource& resource, ParticleRng& rng, const void* owner) {
  if (resource.has_seed) {
    rng.seed(resource.seed);
    return;
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const uint64_t clock = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  rng.seed(clock ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner)));
}

void arm_emission_delay(const ParticlesResource& resource, ParticleEmissionState& state, ParticleRng& rng) {
  // Returning before the draw keeps the random sequence unchanged for resources without a delay.
  if (!resource.has_start_delay) return;
  const float u = rng.next_float();
  state.delay_left = std::max(resource.start_delay.evaluate(0.0f, u), 0.0f);
}

EmissionTime accumulate_emission(const ParticlesResource& r, ParticleEmissionState& s, ParticleRng& rng, float dt,
                                 bool emitting, int32_t pool_size, const ParticleSpawnSink& sink) {
  if (s.delay_left > 0.0f) {
    const float w = std::min(dt, s.delay_left);
    s.delay_left -= w;
    dt -= w;
  }
  const float duration = r.duration;
  const float active = dt;
  float remaining = dt;
  float consumed = 0.0f;
  int wraps = 0;
  float c = s.cycle_time;
  // With duration 1, cycle_time 0.9 and dt 0.3, a looping system runs a 0.1 segment with lead 0.3,
  // then a 0.2 segment from 0 with lead 0.2.
  while (remaining > 0.0f) {
    const float end = c + remaining;
    const bool cycle_ends = end >= duration;
    const float h = cycle_ends ? duration - c : remaining;
    float seg_end = cycle_ends ? duration : end;
    if (!cycle_ends && !(h > 0.0f)) break;
    if (emitting && h > 0.0f) {
      const float lead = active - consumed;
      emit_rate(r, s, rng, c, h, lead, pool_size, sink);
      emit_bursts(r, s, rng, c, seg_end, lead, pool_size, sink);
    }
    consumed += h;
    remaining -= h;
    if (cycle_ends) {
      // A finished one-shot stays at duration, so later steps get h = 0, emit nothing and return
      // all of active as remaining.
      if (!r.looping) {
        c = duration;
        break;
      }
      // With a duration of 0 no pass consumes time, and this cap is what ends the loop.
      if (++wraps > kMaxCycleWraps) break;
      std::fill(s.burst_fired.begin(), s.burst_fired.end(), 0);
      seg_end = 0.0f;
    }
    c = seg_end;
  }
  s.cycle_time = c;
  return {active, remaining};
}

EmissionFractions emission_fractions(float dt, const EmissionTime& time) {
  if (!(dt > 0.0f)) return {};
  return {(dt - time.active) / dt, (time.active - std::max(time.remaining, 0.0f)) / dt};
}

void emit_along_path(const ParticlesResource& r, ParticleEmissionState& s, ParticleRng& rng, float dt,
                     const EmissionFractions& fractions, float path_length, int32_t pool_size,
                     const ParticlePathSink& sink) {
  const float u = rng.next_float();
  const float t = r.duration > 0.0f ? std::clamp(s.cycle_time / r.duration, 0.0f, 1.0f) : 0.0f;
  const float rate = r.rate_over_distance.evaluate(t, u);
  if (!(path_length > 0.0f) || !(rate > 0.0f)) return;
  const float amount = rate * path_length;
  const float old = s.distance_remainder;
  const float acc = std::min(old + amount, static_cast<float>(pool_size) + 1.0f);
  const float n = std::floor(acc);
  s.distance_remainder = acc - n;
  const int32_t count = static_cast<int32_t>(n);
  for (int32_t i = 1; i <= count; ++i) {
    // With rate 2, length 1.5 and old 0.5, amount is 3, so spawns land at e = 1/6, 1/2 and 5/6.
    const float e = std::min((static_cast<float>(i) - old) / amount, 1.0f);
    // e spans only the emitting part, which starts after the delay. With dt 0.5, delay 0.2 and
    // emitting 0.4, e = 0.5 gives an age of 0.3.
    sink.emit_at(sink.context, e, std::max((1.0f - (e * fractions.emitting + fractions.delay)) * dt, 0.0f));
  }
}

}  // namespace game

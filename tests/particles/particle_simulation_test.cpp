// Emission, spawning, ageing and death of the shared particle system, on
// 2D nodes and on a bare 3D system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "particle_test_support.h"

namespace game {
namespace {

using particle_test::doc;
using particle_test::system_2d;
using particle_test::system_3d;

// Returns the particles alive after the last frame, not the number born. The node keeps its state,
// so repeated calls continue the same run.
int32_t run_frames(Particles2D& p, int frames, float dt) {
  for (int i = 0; i < frames; ++i) p.process(dt);
  return p.alive_count;
}

// Compares slot by slot, dead slots included, so two pools with equal particles in different slots
// count as different.
bool same_pools(const std::vector<ParticleState2D>& a, const std::vector<ParticleState2D>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The byte counts below run over neighbouring members, four Vec2 from position and five floats
    // from rotation, so the member order of ParticleState2D decides what is compared. Unlike ==, a
    // byte comparison tells 0.0 from -0.0.
    const ParticleState2D& x = a[i];
    const ParticleState2D& y = b[i];
    // Bit for bit: every float compared by its bytes.
    const bool same = std::memcmp(&x.position, &y.position, sizeof(Vec2) * 4) == 0 &&
                      std::memcmp(&x.rotation, &y.rotation, sizeof(float) * 5) == 0 &&
                      std::memcmp(x.color.data(), y.color.data(), sizeof(float) * 4) == 0 &&
                      std::memcmp(x.random, y.random, sizeof(x.random)) == 0 && x.alive == y.alive;
    if (!same) return false;
  }
  return true;
}

// Random lifetime, speed, size and rotation make each spawn draw from the generator several times,
// so a single extra or missing draw shifts what follows. The fixed seed makes two systems
// comparable.
const char* const kBusy = R"("duration": 1, "start_lifetime": {"random": [0.2, 0.9]}, "start_speed": {"random": [20, 80]},
    "start_size": {"random": [2, 6]}, "start_rotation_deg": {"random": [0, 360]}, "max_particles": 200,
    "gravity": [0, 98], "seed": 1234)";

TEST(ParticleSimulation, ASeededSystemRepeatsBitForBitAndUnseededNodesDiffer) {
  const std::string text = doc(kBusy, R"("rate_over_time": 120, "bursts": [{"time": 0.3, "count": {"random": [3, 9]}}])",
                               R"("shape": {"type": "circle", "radius": 10},
                                  "velocity_over_lifetime": {"linear": [5, -3], "radial": 4},
                                  "noise": {"strength": 30, "frequency": 0.05, "scroll_speed": 1},
                                  "limit_velocity_over_lifetime": {"drag": 0.5, "speed": 60, "dampen": 0.3},
                                  "rotation_over_lifetime": {"angular_velocity_deg": 90})");
  // Uneven steps, among them a zero step and a long one of 0.1 s. One round adds up to 0.235 s, so
  // 20 rounds make 4.7 s and pass the end of the 1 s cycle four times.
  const float frames[] = {0.016f, 0.02f, 0.033f, 0.016f, 0.1f, 0.0f, 0.05f};
  auto a = system_2d(text);
  auto b = system_2d(text);
  for (int round = 0; round < 20; ++round) {
    for (float dt : frames) {
      a->process(dt);
      b->process(dt);
    }
  }
  // Guards against a hollow pass: two empty pools would also compare equal.
  EXPECT_GT(a->alive_count, 10);
  EXPECT_EQ(a->alive_count, b->alive_count);
  // An equal state also shows that both systems made the same draws, even for particles that have
  // died since.
  EXPECT_EQ(a->rng.state, b->rng.state);
  EXPECT_TRUE(same_pools(a->pool(), b->pool()));

  // No seed in this document, so each node must start its generator from a state of its own.
  std::string unseeded = doc(R"("start_lifetime": 1, "max_particles": 4)", R"("rate_over_time": 1)");
  auto c = system_2d(unseeded);
  auto d = system_2d(unseeded);
  EXPECT_NE(c->rng.state, d->rng.state);
}

TEST(ParticleSimulation, BurstsFireOnTheirCycleTimesEvenWhenChanceSkipsThem) {
  // cycles 3, interval 0.2 in a looping 1 s system: 0, 0.2 and 0.4 s of every cycle.
  auto p = system_2d(doc(R"("duration": 1, "start_lifetime": 100, "max_particles": 100, "seed": 3)",
                         R"("rate_over_time": 0, "bursts": [{"time": 0, "count": 1, "cycles": 3, "interval": 0.2}])"));
  struct Step {
    int frames;
    int32_t alive;
  };
  // With a lifetime of 100 s nothing dies, so the alive count is the number of firings. After 3, 6
  // and 10 frames (0.15, 0.3 and 0.5 s) the firings at 0, 0.2 and 0.4 s are done; frame 22 (1.1 s)
  // has the first of the second cycle, and frame 50 (2.5 s) the ninth. The checks sit at least a
  // frame away from a firing, so rounding in the summed time cannot tip them.
  const std::vector<Step> steps = {{3, 1}, {3, 2}, {4, 3}, {8, 3}, {4, 4}, {8, 6}, {20, 9}};
  int total = 0;
  for (const Step& s : steps) {
    total += s.frames;
    EXPECT_EQ(run_frames(*p, s.frames, 0.05f), s.alive) << "after " << total << " frames of 0.05 s";
  }

  // A step covers [start, end): a burst at 0.5 s fires in the step that starts
  // there, not in the one that ends there.
  auto edge = system_2d(doc(R"("duration": 1, "start_lifetime": 100, "max_particles": 10, "seed": 3)",
                            R"("rate_over_time": 0, "bursts": [{"time": 0.5, "count": 1}])"));
  std::vector<int32_t> alive;
  // The steps start at 0, 0.25, 0.5 and 0.75 s, values a float holds exactly, so the boundary is
  // tested without rounding. The third step is the one that fires.
  for (int i = 0; i < 4; ++i) alive.push_back(run_frames(*edge, 1, 0.25f));
  EXPECT_EQ(alive, (std::vector<int32_t>{0, 0, 1, 1}));

  // A firing that chance skips still counts as fired.
  auto q = system_2d(doc(R"("duration": 1, "start_lifetime": 100, "max_particles": 10, "seed": 3)",
                         R"("rate_over_time": 0,
                            "bursts": [{"time": 0, "count": 5, "cycles": 2, "interval": 0.1, "probability": 0}])"));
  // One step long enough to cover both firings, at 0 and at 0.1 s. The count of 2 with nothing
  // alive shows that a skipped firing is used up and not tried again.
  q->process(0.5f);
  EXPECT_EQ(q->alive_count, 0);
  ASSERT_EQ(q->emission().burst_fired.size(), 1u);
  EXPECT_EQ(q->emission().burst_fired[0], 2);
}

TEST(ParticleSimulation, RateOverTimeSpreadsAgesOverTheFrameAndCarriesTheRemainder) {
  auto p = system_2d(doc(R"("duration": 5, "start_lifetime": 100, "max_particles": 100, "seed": 1)",
                         R"("rate_over_time": 10)"));
  EXPECT_EQ(run_frames(*p, 10, 0.1f), 10);  // one per 0.1 s frame

  auto q = system_2d(doc(R"("duration": 5, "start_lifetime": 100, "max_particles": 100, "seed": 1)",
                         R"("rate_over_time": 25)"));
  // At 25 per second a particle falls due every 0.04 s. The age at the end of the frame is the
  // frame time less the birth time, so 0.1 - 0.04 = 0.06 for the first.
  q->process(0.1f);
  ASSERT_EQ(q->alive_count, 2);  // 2.5 due: half a particle carries over
  std::vector<float> ages;
  for (const ParticleState2D& s : q->pool()) {
    if (s.alive) ages.push_back(s.age);
  }
  // Born 0.04 and 0.08 s into the frame: the first is the oldest.
  EXPECT_NEAR(ages[0], 0.06f, 1e-5f);
  EXPECT_NEAR(ages[1], 0.02f, 1e-5f);
  EXPECT_NEAR(q->emission().rate_remainder, 0.5f, 1e-5f);
  q->process(0.1f);
  // The carried 0.5 plus 2.5 newly due makes 3 whole particles, added to the 2 already there.
  EXPECT_EQ(q->alive_count, 5);
}

TEST(ParticleSimulation, ANonLoopingSystemStopsAndRestartSpawnsAgain) {
  auto p = system_2d(doc(R"("duration": 2, "looping": false, "start_lifetime": 100, "max_particles": 100, "seed": 1)",
                         R"("rate_over_time": 5)"));
  run_frames(*p, 30, 0.1f);
  // A cycle of 2 s at 5 per second is 10 particles, but the tenth falls due right at the end of
  // the cycle, where the rounding of twenty summed 0.1 s steps may leave it out. Hence 9 or 10.
  EXPECT_GE(p->alive_count, 9);
  EXPECT_LE(p->alive_count, 10);
  const int32_t after_cycle = p->alive_count;
  EXPECT_EQ(run_frames(*p, 20, 0.1f), after_cycle);
  // The cycle clock stops at the duration and does not run on or wrap to 0.
  EXPECT_FLOAT_EQ(p->emission().cycle_time, 2.0f);
  // Turned off first, to show that restart itself switches emission back on as well as emptying
  // the pool and rewinding the cycle.
  p->emitting = false;
  p->restart();
  EXPECT_EQ(p->alive_count, 0);
  EXPECT_TRUE(p->emitting);
  EXPECT_EQ(run_frames(*p, 10, 0.1f), 5);
}

TEST(ParticleSimulation, StartDelayHoldsEmissionAndTheFrameThatEndsItEmitsForItsRest) {
  auto p = system_2d(doc(R"("duration": 5, "start_delay": 0.5, "start_lifetime": 100, "max_particles": 100,
                            "seed": 1)",
                         R"("rate_over_time": 20)"));
  // The delay is loaded by ready(), before any frame has run.
  EXPECT_FLOAT_EQ(p->emission().delay_left, 0.5f);
  EXPECT_EQ(run_frames(*p, 1, 0.3f), 0);
  // The first frame leaves 0.2 s of the delay. This one uses that up and emits for the remaining
  // 0.3 - 0.2 = 0.1 s, so the delay does not swallow whole frames.
  EXPECT_EQ(run_frames(*p, 1, 0.3f), 2);  // 0.1 s of emission at 20 per second
  EXPECT_EQ(p->emission().delay_left, 0.0f);
  // The cycle clock starts when the delay ends, not with the first frame.
  EXPECT_NEAR(p->emission().cycle_time, 0.1f, 1e-6f);
}

TEST(ParticleSimulation, BurstsFillOnlyFreeSlotsAndAnInactiveSystemSpawnsNothing) {
  auto p = system_2d(doc(R"("start_lifetime": 100, "max_particles": 40, "seed": 1)", R"("rate_over_time": 0)"));
  p->burst(10);
  EXPECT_EQ(p->alive_count, 10);
  // Only 30 of the 40 slots are free, so 70 of the requested 100 are dropped without replacing
  // living particles.
  p->burst(100);
  EXPECT_EQ(p->alive_count, 40);
  p->clear();
  EXPECT_EQ(p->alive_count, 0);
  p->emitting = false;
  p->burst(3);  // whatever the emitting flag
  EXPECT_EQ(p->alive_count, 3);

  // No resource is assigned, so ready() leaves the system inactive, and both burst and process
  // must return without spawning.
  Particles2D inactive("Q");
  inactive.ready();
  EXPECT_FALSE(inactive.active());
  inactive.burst(100);
  inactive.process(0.1f);
  EXPECT_EQ(inactive.alive_count, 0);
}

TEST(ParticleSimulation, A2DParticleLivesOutItsLastPartialStepAnd3DOneDoesNot) {
  auto p = system_2d(doc(R"("start_lifetime": 0.5, "start_speed": 100, "max_particles": 1, "seed": 1)",
                         R"("rate_over_time": 0)"));
  p->burst(1);
  // A point shape emits along +x in 2D, so 0.3 s at speed 100 gives x = 30.
  p->process(0.3f);
  EXPECT_NEAR(p->pool()[0].position.x, 30.0f, 1e-4f);
  p->process(0.3f);
  EXPECT_FALSE(p->pool()[0].alive);
  EXPECT_EQ(p->alive_count, 0);
  EXPECT_NEAR(p->pool()[0].position.x, 50.0f, 1e-4f);  // moved for the 0.2 s it had left
  // The age stops at the lifetime of 0.5 and does not become the 0.6 s that the two frames add up
  // to.
  EXPECT_FLOAT_EQ(p->pool()[0].age, 0.5f);

  auto s = system_3d(doc(R"("start_lifetime": 0.5, "start_speed": 100, "max_particles": 1, "seed": 1)",
                         R"("rate_over_time": 0)", "", "3d"));
  s->burst(1);
  s->process(0.3f);
  // The same numbers on the y axis, since a 3D point shape emits along +Y.
  EXPECT_NEAR(s->pool()[0].position.y, 30.0, 1e-4);
  s->process(0.3f);
  EXPECT_FALSE(s->pool()[0].alive);
  EXPECT_EQ(s->alive_count, 0);
  EXPECT_NEAR(s->pool()[0].position.y, 30.0, 1e-4);  // not moved in its last frame
}

TEST(ParticleSimulation, PrewarmRunsTheFirstCycleInThirtiethsBeforeTheFirstFrame) {
  const std::string text = doc(R"("duration": 1, "prewarm": true, "start_lifetime": 100, "max_particles": 100,
                                  "seed": 1)",
                               R"("rate_over_time": 30)");
  auto p = system_2d(text);
  // The warm-up happens in the first process call, so its 1 s and the frame's 0.001 s both count
  // in total_time, while cycle_time has wrapped at 1 s and holds only the frame.
  p->process(0.001f);
  // One particle per 1/30 s slice, the frame's own 0.001 s adding none.
  EXPECT_EQ(p->alive_count, 30);
  EXPECT_NEAR(p->emission().total_time, 1.001f, 1e-5f);
  EXPECT_NEAR(p->emission().cycle_time, 0.001f, 1e-5f);
  p->process(0.001f);
  EXPECT_NEAR(p->emission().total_time, 1.002f, 1e-5f);  // only once

  auto target = system_2d(text);
  // Set before the first process call: a sub emitter neither warms up nor emits by rate, yet its
  // total time still advances by the frame.
  target->is_sub_emitter = true;
  target->process(0.001f);
  EXPECT_EQ(target->alive_count, 0);
  EXPECT_NEAR(target->emission().total_time, 0.001f, 1e-7f);
}

TEST(ParticleSimulation, ShapesAndSpacePlaceSpawnsAndDeathBurstsFireOnTheSibling) {
  Node root("Root");
  // The root owns both children; the raw pointers stay valid as long as root does.
  auto* emitter = static_cast<Particles2D*>(root.add_child(std::make_unique<Particles2D>("Emitter")));
  auto* pop = static_cast<Particles2D*>(root.add_child(std::make_unique<Particles2D>("Pop")));
  emitter->resource = particle_test::resource_of(
      doc(R"("start_lifetime": 0.25, "start_speed": 0, "max_particles": 5, "space": "world", "seed": 2)",
          R"("rate_over_time": 0)", R"("shape": {"type": "rect", "extents": [4, 2]})"));
  // The target is looked up by node name, so this must match the name given to the sibling above.
  emitter->sub_emitter_death = "Pop";
  emitter->set_position({100.0f, 50.0f});
  pop->resource = particle_test::resource_of(
      doc(R"("start_lifetime": 10, "max_particles": 50, "seed": 2)",
          R"("rate_over_time": 100, "bursts": [{"time": 0, "count": 3}, {"time": 0.5, "count": 7}])"));
  pop->is_sub_emitter = true;
  pop->set_position({10.0f, 10.0f});
  // Called by hand once the nodes are siblings and their resources, flags and positions are set.
  emitter->ready();
  pop->ready();

  emitter->burst(4);
  for (const ParticleState2D& s : emitter->pool()) {
    if (!s.alive) continue;
    // In world space the pool holds global positions: the emitter at (100, 50) plus or minus the
    // half extents (4, 2).
    EXPECT_GE(s.position.x, 96.0f);
    EXPECT_LE(s.position.x, 104.0f);
    EXPECT_GE(s.position.y, 48.0f);
    EXPECT_LE(s.position.y, 52.0f);
  }
  // A death target never emits by itself, even with a rate.
  pop->process(0.1f);
  EXPECT_EQ(pop->alive_count, 0);
  // 0.3 s is past the 0.25 s lifetime, so all four particles die in this frame, and 4 deaths times
  // 3 give the 12 checked below. The burst of 7 at 0.5 s adds nothing.
  emitter->process(0.3f);
  EXPECT_EQ(emitter->alive_count, 0);
  EXPECT_EQ(pop->alive_count, 12);  // three per death, only the time-0 burst
  // The sibling is local: the global death point comes into its own space.
  for (const ParticleState2D& s : pop->pool()) {
    if (!s.alive) continue;
    // Deaths lie between x = 96 and 104; less the sibling's own x of 10 that is 86 to 94.
    EXPECT_GE(s.position.x, 86.0f);
    EXPECT_LE(s.position.x, 94.0f);
  }
}

TEST(ParticleSimulation, RateOverDistanceSpreadsSpawnsAlongTheFramesPath) {
  auto p = system_2d(doc(R"("start_lifetime": 100, "start_speed": 0, "max_particles": 100, "space": "world", "seed": 1)",
                         R"("rate_over_time": 0, "rate_over_distance": 0.1)"));
  p->set_position({0.0f, 20.0f});
  p->process(0.1f);  // the first frame only learns where the emitter is
  EXPECT_EQ(p->alive_count, 0);
  // A move of 100 units at 0.1 per unit makes 10 particles, one for every 10 units of path.
  p->set_position({100.0f, 20.0f});
  p->process(0.1f);
  ASSERT_EQ(p->alive_count, 10);
  std::vector<float> xs;
  for (const ParticleState2D& s : p->pool()) {
    if (s.alive) xs.push_back(s.position.x);
  }
  // The pool index matches the index in xs because the ten spawns fill the first slots in birth
  // order and none has died. The first, at x = 10, is 0.09 s old; the last, at x = 100, has age 0.
  for (size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(xs[i], 10.0f * static_cast<float>(i + 1), 1e-3f);
    // Spawned earlier along the path: older.
    EXPECT_NEAR(p->pool()[i].age, 0.1f * (1.0f - static_cast<float>(i + 1) / 10.0f), 1e-5f);
  }
  p->process(0.1f);  // standing still spawns nothing
  EXPECT_EQ(p->alive_count, 10);
}

TEST(ParticleSimulation, TrailHistoryKeepsOneSectionPastItsWindow) {
  auto p = system_2d(doc(R"("start_lifetime": 100, "start_speed": 100, "max_particles": 2, "seed": 1)",
                         R"("rate_over_time": 0)", R"("trails": {"lifetime": 0.3, "sections": 3})"));
  p->burst(1);
  ASSERT_EQ(p->trail(0).size(), 1u);  // the spawn point
  // Two seconds, far more than the 0.3 s window, so old points must have been dropped by now.
  for (int i = 0; i < 40; ++i) p->process(0.05f);
  const std::vector<TrailPoint2D>& trail = p->trail(0);
  const float age = p->pool()[0].age;
  // Stops here if there are too few points, since trail[1] is read below.
  ASSERT_GE(trail.size(), 2u);
  EXPECT_LE(trail.size(), 5u);
  EXPECT_LE(trail.front().time, age - 0.3f);         // reaches past the window's end
  EXPECT_GE(trail[1].time, age - 0.3f - 1e-4f);      // but only by one point
  // A point's time is the particle's age when it was recorded, so at speed 100 its x is 100 times
  // that.
  EXPECT_NEAR(trail.back().position.x, 100.0f * trail.back().time, 1e-2f);
  // The second slot never held a particle, so it has no spawn point either.
  EXPECT_TRUE(p->trail(1).empty());
}

}  // namespace
}  // namespace game

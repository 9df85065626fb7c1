// The motion of particles over their life (gravity, drag, velocity modules,
// the speed cap, local and world spaces) and the values they show.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "particle_test_support.h"

namespace game {
namespace {

using particle_test::doc;
using particle_test::system_2d;
using particle_test::system_3d;

constexpr float kFrame = 1.0f / 60.0f;

// One particle of a system that spawns nothing by itself.
std::unique_ptr<Particles2D> one_particle(const std::string& main, const std::string& extra = "") {
  auto p = system_2d(doc(R"("start_lifetime": 100, "max_particles": 1, "seed": 9, )" + main,
                         R"("rate_over_time": 0)", extra));
  p->burst(1);
  return p;
}

TEST(ParticleModules, GravityAndDragOfA2DParticle) {
  auto falling = one_particle(R"("start_speed": 0, "gravity": [0, 980])");
  for (int i = 0; i < 60; ++i) falling->process(kFrame);
  EXPECT_NEAR(falling->pool()[0].velocity.y, 980.0f, 0.01f);
  EXPECT_NEAR(falling->pool()[0].velocity.x, 0.0f, 1e-6f);

  struct Case {
    float drag;
    float expected_speed;
  };
  const std::vector<Case> cases = {
      {2.0f, 100.0f * (1.0f - 2.0f / 60.0f)},
      {60.0f, 0.0f},   // drag x dt = 1: stopped dead
      {500.0f, 0.0f},  // beyond 1: stopped, not reversed
  };
  for (const Case& c : cases) {
    auto p = one_particle(R"("start_speed": 100)",
                          R"("limit_velocity_over_lifetime": {"drag": )" + std::to_string(c.drag) + "}");
    p->process(kFrame);
    EXPECT_NEAR(p->pool()[0].velocity.x, c.expected_speed, 1e-3f) << c.drag;
    EXPECT_NEAR(p->pool()[0].final_velocity.x, c.expected_speed, 1e-3f) << c.drag;
  }
}

TEST(ParticleModules, TheSpeedCapSnapsWithFullDampenAndSolvesTheVelocityBack) {
  auto p = one_particle(R"("start_speed": 100, "gravity": [0, 600])",
                        R"("limit_velocity_over_lifetime": {"speed": 50, "dampen": 1})");
  p->process(kFrame);
  EXPECT_NEAR(p->pool()[0].final_velocity.length(), 50.0f, 1e-3f);
  EXPECT_NEAR(p->pool()[0].velocity.length(), 50.0f, 1e-3f);  // the next step starts from 50
  const Vec2 before = p->pool()[0].velocity;
  p->process(kFrame);
  // Gravity acted on the capped velocity, then the cap held again.
  EXPECT_NEAR(p->pool()[0].final_velocity.length(), 50.0f, 1e-3f);
  EXPECT_GT(p->pool()[0].velocity.y, before.y);

  // With a speed modifier of 2 the stored velocity is the capped one halved.
  auto q = one_particle(R"("start_speed": 100)",
                        R"("limit_velocity_over_lifetime": {"speed": 50, "dampen": 1},
                           "velocity_over_lifetime": {"linear": [0, 0], "speed_modifier": 2})");
  q->process(kFrame);
  EXPECT_NEAR(q->pool()[0].final_velocity.x, 50.0f, 1e-3f);
  EXPECT_NEAR(q->pool()[0].velocity.x, 25.0f, 1e-3f);

  // Dampen 0.5 closes half the gap per 1/60 s.
  auto r = one_particle(R"("start_speed": 100)", R"("limit_velocity_over_lifetime": {"speed": 50, "dampen": 0.5})");
  r->process(kFrame);
  EXPECT_NEAR(r->pool()[0].final_velocity.x, 75.0f, 1e-2f);
}

TEST(ParticleModules, LocalVelocityOnARotatedWorldSpaceSystemFollowsTheNodesAxis) {
  auto p = system_2d(doc(R"("start_lifetime": 100, "start_speed": 0, "max_particles": 1, "space": "world", "seed": 1)",
                         R"("rate_over_time": 0)", R"("velocity_over_lifetime": {"linear": [100, 0], "space": "local"})"));
  p->set_rotation(static_cast<float>(M_PI / 2.0));
  p->burst(1);
  p->process(0.1f);
  EXPECT_NEAR(p->pool()[0].final_velocity.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p->pool()[0].final_velocity.y, 100.0f, 1e-3f);  // down the screen
  EXPECT_NEAR(p->pool()[0].position.y, 10.0f, 1e-3f);

  // And radial velocity pushes away from the origin.
  auto q = system_2d(doc(R"("start_lifetime": 100, "start_speed": 0, "max_particles": 1, "seed": 1)",
                         R"("rate_over_time": 0)", R"("shape": {"type": "rect", "extents": [10, 0]},
                            "velocity_over_lifetime": {"linear": [0, 0], "radial": 20})"));
  q->burst(1);
  const float x0 = q->pool()[0].position.x;
  q->process(0.1f);
  EXPECT_NEAR(q->pool()[0].final_velocity.x, x0 > 0 ? 20.0f : -20.0f, 1e-3f);
}

TEST(ParticleModules, ACollapsedNodeKeepsLocalSpaceValuesFinite) {
  // Scale 0 has no inverse: world-space module values and death points are
  // taken into local space unturned rather than becoming NaN.
  auto p = system_2d(doc(R"("start_lifetime": 100, "start_speed": 0, "max_particles": 2, "seed": 1)",
                         R"("rate_over_time": 0, "bursts": [{"time": 0, "count": 1}])",
                         R"("velocity_over_lifetime": {"linear": [30, 0], "space": "world"})"));
  p->set_scale({0.0f, 0.0f});
  p->is_sub_emitter = true;
  p->emit_death_bursts({50.0f, 60.0f});
  ASSERT_EQ(p->alive_count, 1);
  p->process(0.1f);
  const ParticleState2D& s = p->pool()[0];
  EXPECT_EQ(s.origin, (Vec2{50.0f, 60.0f}));
  EXPECT_NEAR(s.final_velocity.x, 30.0f, 1e-4f);
  EXPECT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.position.y));
}

TEST(ParticleModules, LocalGravityOfA3DSystemUnderANodeTurnedOverStillFallsInTheWorld) {
  auto s = system_3d(doc(R"("start_lifetime": 100, "start_speed": 0, "max_particles": 1, "gravity": [0, -9.8, 0],
                            "seed": 1)",
                         R"("rate_over_time": 0)", "", "3d"));
  s->global_transform.basis = Basis::from_axis_angle({1.0, 0.0, 0.0}, M_PI);
  s->burst(1);
  s->process(0.5f);
  EXPECT_NEAR(s->simulation_gravity().y, 9.8, 1e-6);
  const Vec3d local_v = s->pool()[0].velocity;
  EXPECT_NEAR(local_v.y, 4.9, 1e-6);
  EXPECT_NEAR((s->global_transform.basis * local_v).y, -4.9, 1e-6);  // down in the world
  EXPECT_EQ(s->simulation_wind(), Vec3d{});  // no scene wind yet

  // The wind vector: strength with its gust, in world space.
  ParticleWindSettings w{1.0f, 0.0f, 2.0f, 0.5f, 0.25f};
  EXPECT_NEAR(particle_wind_vector(w, 1.0).x, 3.0, 1e-6);  // sin(pi/2) = 1
  EXPECT_NEAR(particle_wind_vector(w, 0.0).x, 2.0, 1e-6);
  ParticleWindSettings calm{1.0f, 0.0f, 1.0f, -3.0f, 0.25f};
  EXPECT_EQ(particle_wind_vector(calm, 1.0).x, 0.0);  // never blows backwards
}

TEST(ParticleModules, SizeAndColourOverLifeAndBySpeed) {
  auto p = one_particle(R"("start_speed": 0, "start_color": [1, 0.5, 1, 1])",
                        R"("size_by_speed": {"size": {"curve": {"keys": [[0, 0.25, 0, 0], [1, 2, 0, 0]]}},
                                             "range": [0, 100]},
                           "color_over_lifetime": {"color": {"gradient": [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]]}})");
  ParticleState2D s = p->pool()[0];
  struct Case {
    float speed;
    float size;
  };
  for (const Case& c : {Case{0.0f, 8.0f * 0.25f}, Case{150.0f, 8.0f * 2.0f}, Case{100.0f, 8.0f * 2.0f}}) {
    s.final_velocity = {c.speed, 0.0f};
    EXPECT_NEAR(p->evaluate_size_color(s, 8.0f).size, c.size, 1e-4f) << c.speed;
  }
  s.age = 50.0f;  // half its life
  const ParticleSizeColor mid = p->evaluate_size_color(s, 8.0f);
  EXPECT_NEAR(mid.color[1], 0.5f, 1e-5f);
  EXPECT_NEAR(mid.color[3], 0.5f, 1e-2f);
  s.lifetime = 0.0f;  // no division by zero: t is 0
  EXPECT_NEAR(p->evaluate_size_color(s, 8.0f).color[3], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace game

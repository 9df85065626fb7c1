// Queries against a level: a triangle-mesh floor of 100 x 100 m with 500
// boxes resting on it. Per tick 1,000 downward rays through cast_ray and the
// same rays through Bullet's own rayTest on the same world, and 100
// move_and_collide calls of kinematic capsules walking over the floor.
// Counters: microseconds per ray and per motion test.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "physics/physics_server_3d.h"

namespace {

using game::BodyShape3D;
using game::PhysicsServer3D;
using game::Vec3d;

constexpr int kRays = 1000;
constexpr int kMovers = 100;
constexpr int kResting = 500;

struct Level {
  PhysicsServer3D world;
  std::vector<std::pair<Vec3d, Vec3d>> rays;
  std::vector<uint32_t> movers;

  Level() {
    // 40 x 40 quads of 2.5 m, every corner its own vertex.
    std::vector<Vec3d> vertices;
    std::vector<uint32_t> indices;
    const int n = 40;
    for (int z = 0; z <= n; ++z) {
      for (int x = 0; x <= n; ++x) vertices.push_back({-50.0 + 2.5 * x, 0.0, -50.0 + 2.5 * z});
    }
    for (int z = 0; z < n; ++z) {
      for (int x = 0; x < n; ++x) {
        const uint32_t a = static_cast<uint32_t>(z * (n + 1) + x), b = a + 1, c = a + n + 1, d = c + 1;
        indices.insert(indices.end(), {a, b, c, b, d, c});
      }
    }
    const uint32_t floor = world.create_body(PhysicsServer3D::Static);
    world.add_body_shape(floor, BodyShape3D::triangle_mesh(game::make_trimesh_shape_3d(vertices, indices)), {});
    for (int i = 0; i < kResting; ++i) {
      const uint32_t id = world.create_body(PhysicsServer3D::Rigid);
      world.add_body_shape(id, BodyShape3D::box({1, 1, 1}), {});
      world.set_body_transform(id, {game::Basis{}, {-44.0 + 4.0 * (i % 23), 0.5, -44.0 + 4.0 * (i / 23)}});
    }
    for (int t = 0; t < 120; ++t) world.step(1.0f / 60.0f, world.gravity());
    for (int i = 0; i < kMovers; ++i) {
      const uint32_t id = world.create_body(PhysicsServer3D::Kinematic);
      world.add_body_shape(id, BodyShape3D::capsule(0.4f, 1.8f), {});
      world.set_body_transform(id, {game::Basis{}, {-42.0 + 8.4 * (i % 10), 0.95, -42.0 + 8.4 * (i / 10)}});
      movers.push_back(id);
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> at(-49.0, 49.0);
    for (int i = 0; i < kRays; ++i) {
      const double x = at(rng), z = at(rng);
      rays.push_back({{x, 10.0, z}, {x + 0.5, -1.0, z - 0.5}});
    }
    world.flush();
  }
};

Level& level() {
  static Level l;
  return l;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times every ray of the level through `cast` (true on a hit) per iteration.
template <class Cast>
void time_rays(benchmark::State& state, Cast&& cast) {
  Level& l = level();
  double total = 0.0;
  int64_t rays = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int hits = 0;
    for (const auto& [from, to] : l.rays) hits += cast(from, to) ? 1 : 0;
    total += seconds_since(start);
    rays += kRays;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["us_per_ray"] = total * 1e6 / static_cast<double>(rays);
}

void BM_CastRay(benchmark::State& state) {
  PhysicsServer3D& world = level().world;
  time_rays(state, [&](const Vec3d& from, const Vec3d& to) {
    game::RayQuery3D q;
    q.from = from;
    q.to = to;
    return world.cast_ray(q).hit;
  });
}

void BM_BareRayTest(benchmark::State& state) {
  btCollisionWorld* world = level().world.bullet_collision_world();
  time_rays(state, [&](const Vec3d& from, const Vec3d& to) {
    const btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
    btCollisionWorld::ClosestRayResultCallback ray(a, b);
    world->rayTest(a, b, ray);
    return ray.hasHit();
  });
}

void BM_MoveAndCollide(benchmark::State& state) {
  Level& l = level();
  double total = 0.0;
  int64_t tests = 0;
  int tick = 0;
  for (auto _ : state) {
    // Walk in a slow circle, pressed against the floor as a character is.
    const double angle = 0.05 * tick++;
    const Vec3d motion{0.08 * std::cos(angle), -0.02, 0.08 * std::sin(angle)};
    const auto start = std::chrono::steady_clock::now();
    int collided = 0;
    for (uint32_t id : l.movers) {
      game::MotionResult3D result;
      collided += l.world.move_and_collide(id, motion, {}, result, false, false) ? 1 : 0;
    }
    total += seconds_since(start);
    tests += kMovers;
    benchmark::DoNotOptimize(collided);
  }
  state.counters["us_per_motion_test"] = total * 1e6 / static_cast<double>(tests);
}

BENCHMARK(BM_CastRay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRayTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveAndCollide)->Unit(benchmark::kMillisecond);

}  // namespace

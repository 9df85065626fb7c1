// One RaycastHitbox3D pass (50 hitboxes x 8 points, every point moving) over
// a floor of 500 static boxes, beside 400 bare Bullet rayTest calls over the
// same segments on the same world. Counter: microseconds per pass.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/raycast_hitbox_3d.h"

namespace {

using game::Vec3d;

// 50 hitboxes of 8 points make the 400 segments of the bare ray case; the counter name there has
// that product written into it.
constexpr int kHitboxes = 50;
constexpr int kPoints = 8;
constexpr int kBoxes = 500;

struct Arena {
  game::SceneTree tree;
  // Borrowed pointers: the tree owns the nodes, and both live as long as the arena.
  std::vector<game::RaycastHitbox3D*> hitboxes;
  int tick = 0;

  Arena() {
    add_static({0, -0.5, 0}, {100, 1, 100});
    // Boxes stand 4 apart in rows of 23. The last, i = 499, has column 16 and row 21, which puts
    // it at x = 20, z = 40.
    for (int i = 0; i < kBoxes; ++i) add_static({-44.0 + 4.0 * (i % 23), 0.5, -44.0 + 4.0 * (i / 23)}, {1, 1, 1});
    std::vector<Vec3d> blade;
    // Eight points in an upright line, from y = 0.1 to 0.94.
    for (int p = 0; p < kPoints; ++p) blade.push_back({0, 0.1 + 0.12 * p, 0});
    for (int i = 0; i < kHitboxes; ++i) {
      auto h = std::make_unique<game::RaycastHitbox3D>("Hitbox");
      h->set_points(blade);
      h->set_position(centre(i));
      hitboxes.push_back(static_cast<game::RaycastHitbox3D*>(tree.root()->add_child(std::move(h))));
      hitboxes.back()->hit_start();
    }
    tree.physics_server_3d().step(1.0f / 60.0f, {0, -9.8, 0});
  }
  void add_static(const Vec3d& at, const Vec3d& size) {
    auto b = std::make_unique<game::StaticBody3D>("Box");
    b->set_position(at);
    auto s = std::make_unique<game::CollisionShape3D>("Shape");
    s->shape = game::BodyShape3D::box(size);
    // The shape is attached before the body enters the tree, so the body arrives there complete.
    b->add_child(std::move(s));
    tree.root()->add_child(std::move(b));
  }
  // Lists the points hitbox by hitbox, so index 19 is point 3 of hitbox 2. The order is the same
  // on each call, which lets two lists be paired by index.
  std::vector<Vec3d> world_points() {
    std::vector<Vec3d> out;
    for (game::RaycastHitbox3D* h : hitboxes) {
      const game::Transform3D g = h->get_global_transform();
      for (const Vec3d& p : h->points()) out.push_back(g.xform(p));
    }
    return out;
  }
  // Ten columns 9 apart and five rows 16 apart: i = 27 gives x = 23, z = -8.
  static Vec3d centre(int i) { return {-40.0 + 9.0 * (i % 10), 0.3, -40.0 + 16.0 * (i / 10)}; }
  // Each hitbox swings round its own centre; every hit list is emptied so
  // the pass keeps reporting (as a fight with fresh swings would).
  void swing() {
    ++tick;
    for (int i = 0; i < kHitboxes; ++i) {
      game::RaycastHitbox3D* h = hitboxes[static_cast<size_t>(i)];
      // Adding i gives each hitbox its own phase on a circle of radius 1.5. A step of 0.35 radians
      // moves every point about 0.52, so no segment has zero length. The nodes are shifted, not
      // rotated.
      const double a = 0.35 * tick + i;
      h->set_position(centre(i) + Vec3d{1.5 * std::cos(a), 0.0, 1.5 * std::sin(a)});
      if (tick % 8 == 0) h->hit_start();
    }
  }
};

Arena& arena() {
  // Built on the first call and shared by both cases, so they query the same world. The tick count
  // carries on from one case to the next.
  static Arena a;
  return a;
}

void BM_HitboxPass(benchmark::State& state) {
  Arena& a = arena();
  for (auto _ : state) {
    // Moving the hitboxes is set-up work and stays out of the measured time.
    state.PauseTiming();
    a.swing();
    state.ResumeTiming();
    game::update_raycast_hitboxes(a.tree);
  }
  // Rate plus invert gives time per pass: 1,000 passes in 0.05 s are 20,000 a second, inverted
  // 0.00005 s, or 50 microseconds.
  state.counters["us_per_pass"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareRayTests(benchmark::State& state) {
  Arena& a = arena();
  btCollisionWorld* world = a.tree.physics_server_3d().bullet_collision_world();
  std::vector<std::pair<btVector3, btVector3>> segments;
  for (auto _ : state) {
    state.PauseTiming();
    segments.clear();
    // The start points must be copied before swing() moves the nodes, or each ray would start
    // where it ends.
    const std::vector<Vec3d> before = a.world_points();
    a.swing();
    const std::vector<Vec3d> after = a.world_points();
    for (size_t p = 0; p < before.size(); ++p) {
      segments.push_back({btVector3(before[p].x, before[p].y, before[p].z), btVector3(after[p].x, after[p].y, after[p].z)});
    }
    state.ResumeTiming();
    int hits = 0;
    for (const auto& [from, to] : segments) {
      // A new callback for each ray, because it keeps the closest hit fraction so far and an old
      // one would cut the next ray short.
      btCollisionWorld::ClosestRayResultCallback ray(from, to);
      world->rayTest(from, to, ray);
      hits += ray.hasHit() ? 1 : 0;
    }
    // Keeps the compiler from dropping the hit count as an unused result.
    benchmark::DoNotOptimize(hits);
  }
  state.counters["us_per_400_rays"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_HitboxPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRayTests)->Unit(benchmark::kMicrosecond);

}  // namespace

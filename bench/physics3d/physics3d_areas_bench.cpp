// 200 Area3D nodes over 1,000 rigid bodies drifting through them without
// gravity inside a walled room, in a scene tree: per tick, the world's step,
// its overlap collection alone, and the areas' signal diffing. Counters: ms
// per tick of each and their share of the step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"

namespace {

using game::BodyShape3D;
using game::Vec3d;

constexpr int kBodies = 1000;
constexpr int kAreaSide = 10;  // 10 x 2 x 10 = 200 areas
constexpr int kTicks = 300;
constexpr float kTick = 1.0f / 60.0f;
constexpr double kRoom = 20.0;  // half width of the room

// The position and the shape are set before the node joins the tree, so it never enters without
// them. The tree owns the node; the cast back to T holds because add_child returns the node it was
// given.
template <class T>
T* add_body(game::Node* root, const char* name, const Vec3d& at, const BodyShape3D& shape) {
  auto b = std::make_unique<T>(name);
  b->set_position(at);
  auto s = std::make_unique<game::CollisionShape3D>("Shape");
  s->shape = shape;
  b->add_child(std::move(s));
  return static_cast<T*>(root->add_child(std::move(b)));
}

// A global, since the hook is a plain function with no place for context.
uint64_t g_delivered = 0;
void count_signal(game::SceneTree&, uint64_t, int, uint64_t) { ++g_delivered; }

void BM_AreaOverlapsPerTick(benchmark::State& state) {
  game::set_area_signal_hook(count_signal);
  for (auto _ : state) {
    game::SceneTree tree;
    game::Node* root = tree.root();
    game::PhysicsServer3D& world = tree.physics_server_3d();
    // Six walls.
    for (int axis = 0; axis < 3; ++axis) {
      for (const double side : {-1.0, 1.0}) {
        Vec3d at{};
        // Two walls per axis, 1 m thick. For x and side 1 the centre is at 20.5, so the inner face
        // is at 20; the other two extents are 42, which closes the edges of the room.
        Vec3d size{2 * kRoom + 2, 2 * kRoom + 2, 2 * kRoom + 2};
        (axis == 0 ? at.x : axis == 1 ? at.y : at.z) = side * (kRoom + 0.5);
        (axis == 0 ? size.x : axis == 1 ? size.y : size.z) = 1.0;
        add_body<game::StaticBody3D>(root, "Wall", at, BodyShape3D::box(size));
      }
    }
    // The fixed seed repeats the same scene on each run with the same standard library.
    std::mt19937 rng(7);
    // Staying 1 m short of the walls keeps bodies from starting inside one: the box's half
    // diagonal is about 0.61.
    std::uniform_real_distribution<double> place(-kRoom + 1, kRoom - 1);
    std::uniform_real_distribution<double> speed(-4.0, 4.0);
    for (int i = 0; i < kBodies; ++i) {
      auto* b = add_body<game::RigidBody3D>(root, "Body", {place(rng), place(rng), place(rng)},
                                            i % 2 ? BodyShape3D::sphere(0.4f) : BodyShape3D::box({0.7, 0.7, 0.7}));
      // With no gravity, this starting velocity is what carries bodies through the areas.
      b->set_linear_velocity({speed(rng), speed(rng), speed(rng)});
    }
    // A cell is 40 / 10 = 4 m. Area boxes are 3.2 m wide, leaving 0.8 m between neighbours in x
    // and z, so bodies keep leaving one area and entering another.
    const double step = 2 * kRoom / kAreaSide;
    for (int x = 0; x < kAreaSide; ++x) {
      for (int y = 0; y < 2; ++y) {
        for (int z = 0; z < kAreaSide; ++z) {
          // Cell centres run from -18 to 18 in x and z; the two layers are at y = -10 and y = 10.
          const Vec3d at{-kRoom + step * (x + 0.5), -kRoom / 2 + kRoom * y, -kRoom + step * (z + 0.5)};
          add_body<game::Area3D>(root, "Area", at, BodyShape3D::box({step * 0.8, step * 0.8, step * 0.8}));
        }
      }
    }
    double step_ms = 0.0;
    double collect_ms = 0.0;
    double diff_ms = 0.0;
    // Reset after the scene is built, so only signals from the timed ticks count.
    g_delivered = 0;
    using clock = std::chrono::steady_clock;
    auto ms_since = [](clock::time_point t) {
      return std::chrono::duration<double, std::milli>(clock::now() - t).count();
    };
    for (int t = 0; t < kTicks; ++t) {
      world.step(kTick, {});
      step_ms += world.last_step_ms();
      // The step ran the collection once; again alone for its own cost.
      auto started = clock::now();
      world.collect_contacts();
      collect_ms += ms_since(started);
      started = clock::now();
      tree.dispatch_area_overlaps();
      diff_ms += ms_since(started);
    }
    state.counters["step_ms"] = step_ms / kTicks;
    state.counters["collect_ms"] = collect_ms / kTicks;
    state.counters["diff_ms"] = diff_ms / kTicks;
    // A ratio of totals: 0.2 ms of collection and 0.1 ms of diffing against a 3 ms step give 0.1.
    // The step's time already includes one collection but not the diffing.
    state.counters["share_of_step"] = (collect_ms + diff_ms) / step_ms;
    state.counters["signals_per_tick"] = static_cast<double>(g_delivered) / kTicks;
  }
  // The hook is global to the process, so it is removed once the runs end.
  game::set_area_signal_hook(nullptr);
}
BENCHMARK(BM_AreaOverlapsPerTick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

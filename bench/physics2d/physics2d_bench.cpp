// 2,000 circles and 500 boxes dropped into a static box and stepped for 600
// ticks at 60 Hz with sleeping off, in our 2D world and in Box2D (100 units
// a metre, 8 velocity and 3 position iterations). Reported per step: mean
// and worst milliseconds, and bodies stepped per millisecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "luau/runtime/luau_state.h"
#include "physics/physics_world_2d.h"
#include "loader/scene_loader.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/scene_tree.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"

#ifdef TAVRIC_BENCH_BOX2D
#include <box2d/box2d.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using game::BodyKind2D;
using game::BodyShape2D;
using game::PhysicsWorld2D;
using game::Vec2;

// These two must stay in the 4 to 1 ratio that is_box deals out: of 2,500 indices every fifth is a
// box, giving 500. The loops and the counter use only the sum, so changing one alone would change
// the mix without a sign.
constexpr int kCircles = 2000;
constexpr int kBoxes = 500;
constexpr int kTicks = 600;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kWidth = 1600.0f;
constexpr float kHeight = 1200.0f;
constexpr float kPixelsPerMetre = 100.0f;

// Where body i starts: a loose grid above the floor, boxes mixed in.
Vec2 start_of(int i) {
  // The pitch of 15 leaves 3 units between 12-unit bodies, so none overlap at the start. The last
  // body, 2499, is in column 99 of row 24, at x = 40 + 1485 = 1525 and y = 60 + 360 = 420.
  const int columns = 100;
  return {40.0f + static_cast<float>(i % columns) * 15.0f, 60.0f + static_cast<float>(i / columns) * 15.0f};
}
// Indices 4, 9, 14 and so on are boxes. As the 100 columns divide by 5, the boxes stand in whole
// columns of the grid, not scattered.
bool is_box(int i) { return i % 5 == 4; }

// During the runs mean_ms holds a sum of per-run means; it becomes a mean only after the division
// by the run count.
struct Timing {
  double mean_ms = 0;
  double worst_ms = 0;
};

// Counts the moving bodies only, not the three walls: at a mean of 5 ms, 2500 / 5 gives 500 bodies
// per ms.
void report(benchmark::State& state, const Timing& t) {
  state.counters["mean_ms"] = t.mean_ms;
  state.counters["worst_ms"] = t.worst_ms;
  state.counters["bodies_per_ms"] = (kCircles + kBoxes) / t.mean_ms;
}

// Takes full width and height, unlike Box2D's SetAsBox, which wants halves.
BodyShape2D rect(float w, float h) {
  BodyShape2D s;
  s.kind = game::kShapeRectangle2D;
  s.size = {w, h};
  return s;
}

// Each iteration builds a new world, so every run starts from the same pile. The counters come
// from the clock around step alone; the library's own time column also includes the set-up and the
// waking.
void BM_TavricPile(benchmark::State& state) {
  Timing total;
  int runs = 0;
  for (auto _ : state) {
    PhysicsWorld2D w;
    auto wall = [&](Vec2 at, Vec2 size) {
      const uint32_t id = w.create_body(BodyKind2D::Static);
      w.add_body_shape(id, rect(size.x, size.y));
      w.set_body_transform(id, at, 0);
    };
    // Positions are centres and y grows downwards: the floor's top is at 1210 - 10 = 1200 and the
    // side walls' inner faces are at x = 0 and x = 1600. The extra 40 of width carries the floor
    // under both walls, leaving no gap in the corners.
    wall({kWidth / 2, kHeight + 10}, {kWidth + 40, 20});
    wall({-10, kHeight / 2}, {20, kHeight});
    wall({kWidth + 10, kHeight / 2}, {20, kHeight});
    std::vector<uint32_t> ids;
    for (int i = 0; i < kCircles + kBoxes; ++i) {
      const uint32_t id = w.create_body(BodyKind2D::Rigid);
      BodyShape2D s;
      if (is_box(i)) {
        s = rect(12, 12);
      } else {
        s.kind = game::kShapeCircle2D;
        s.radius = 6;
      }
      w.add_body_shape(id, s);
      w.set_body_transform(id, start_of(i), 0);
      w.set_body_friction(id, 0.3f);
      ids.push_back(id);
    }
    double sum = 0, worst = 0;
    for (int t = 0; t < kTicks; ++t) {
      // Done for every body before each step, and before the clock starts, so the cost of waking
      // is not counted as simulation.
      for (uint32_t id : ids) w.wake_body(id);  // sleeping off
      w.begin_frame();
      const auto t0 = Clock::now();
      // 980 units/s² is 9.8 m/s² at 100 units a metre, the gravity the Box2D world gets.
      w.step(kDt, {0, 980});
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      sum += ms;
      worst = std::max(worst, ms);
    }
    total.mean_ms += sum / kTicks;
    total.worst_ms = std::max(total.worst_ms, worst);
    ++runs;
  }
  total.mean_ms /= runs;
  report(state, total);
}
// The count is fixed because one iteration is already 600 steps of 2,500 bodies.
BENCHMARK(BM_TavricPile)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef TAVRIC_BENCH_BOX2D
// Mirrors the scene above with every length multiplied by m, so a 12-unit box becomes 0.12 m. Time
// is not scaled. A change to sizes, friction or walls in one benchmark has to be made in the
// other, or the figures stop being comparable.
void BM_Box2DPile(benchmark::State& state) {
  Timing total;
  int runs = 0;
  const float m = 1.0f / kPixelsPerMetre;
  for (auto _ : state) {
    b2World world(b2Vec2(0.0f, 9.8f));
    world.SetAllowSleeping(false);
    auto wall = [&](Vec2 at, Vec2 size) {
      b2BodyDef def;
      def.position.Set(at.x * m, at.y * m);
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape shape;
      // SetAsBox takes half extents, hence the 0.5. The body definition's default type is static,
      // so a density of 0 is fine here.
      shape.SetAsBox(size.x * 0.5f * m, size.y * 0.5f * m);
      body->CreateFixture(&shape, 0.0f);
    };
    wall({kWidth / 2, kHeight + 10}, {kWidth + 40, 20});
    wall({-10, kHeight / 2}, {20, kHeight});
    wall({kWidth + 10, kHeight / 2}, {20, kHeight});
    for (int i = 0; i < kCircles + kBoxes; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      const Vec2 at = start_of(i);
      def.position.Set(at.x * m, at.y * m);
      b2Body* body = world.CreateBody(&def);
      // The fixture definition only points at its shape, so both shapes are declared outside the
      // branches to live until CreateFixture, which makes its own copy.
      b2FixtureDef fixture;
      b2CircleShape circle;
      b2PolygonShape box;
      if (is_box(i)) {
        box.SetAsBox(6 * m, 6 * m);
        fixture.shape = &box;
      } else {
        circle.m_radius = 6 * m;
        fixture.shape = &circle;
      }
      fixture.density = 1.0f;
      fixture.friction = 0.3f;
      body->CreateFixture(&fixture);
    }
    double sum = 0, worst = 0;
    for (int t = 0; t < kTicks; ++t) {
      const auto t0 = Clock::now();
      world.Step(kDt, 8, 3);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      sum += ms;
      worst = std::max(worst, ms);
    }
    total.mean_ms += sum / kTicks;
    total.worst_ms = std::max(total.worst_ms, worst);
    ++runs;
  }
  total.mean_ms /= runs;
  report(state, total);
}
BENCHMARK(BM_Box2DPile)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// 100 characters walking along a floor with move_and_slide, one call each:
// from C++, and from a script through the binding.
std::vector<game::CharacterBody2D*> walkers(game::SceneTree& tree) {
  // The floor is centred at y = 10 and 20 high, so its top is at y = 0; a 10-unit walker centred
  // at y = -5 starts exactly on it. Walkers stand 40 apart and all get the same velocity, which
  // keeps them out of each other's way.
  auto floor = std::make_unique<game::StaticBody2D>("Floor");
  auto floor_shape = std::make_unique<game::CollisionShape2D>("Shape");
  floor_shape->shape_kind = game::kShapeRectangle2D;
  floor_shape->size = {20000, 20};
  floor->add_child(std::move(floor_shape));
  floor->set_position({10000, 10});
  tree.root()->add_child(std::move(floor));
  std::vector<game::CharacterBody2D*> characters;
  for (int i = 0; i < 100; ++i) {
    auto c = std::make_unique<game::CharacterBody2D>("C");
    auto shape = std::make_unique<game::CollisionShape2D>("Shape");
    shape->shape_kind = game::kShapeRectangle2D;
    shape->size = {10, 10};
    c->add_child(std::move(shape));
    c->set_position({static_cast<float>(i) * 40.0f, -5.0f});
    c->motion_mode = game::CharacterBody2D::Grounded;
    // The tree takes ownership, so the returned pointers are good only while the tree and these
    // nodes live.
    characters.push_back(static_cast<game::CharacterBody2D*>(tree.root()->add_child(std::move(c))));
  }
  return characters;
}

// The same walkers driven from Luau. The chunk is compiled and loaded inside the timed loop, so
// each call's figure carries a hundredth of that cost besides the binding's.
void BM_MoveAndSlide100Script(benchmark::State& state) {
  game::SceneTree tree;
  const std::vector<game::CharacterBody2D*> characters = walkers(tree);
  game::ScriptVM vm;
  if (!vm.initialize() || !game::install_script_host(vm)) {
    state.SkipWithError("no script VM");
    return;
  }
  game::SceneLoader loader(nullptr);
  game::register_script_globals(vm, &loader, &tree, nullptr);
  lua_State* L = vm.state();
  // The handles come from the script side, as a game's scripts get them.
  lua_createtable(L, 100, 0);
  // The reference keeps the table from being collected once it is popped, and lets each later call
  // push it again.
  const int list = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  {
    // The name test leaves the floor, also a child of the root, out of the list.
    const std::string fill =
        "local list = ... for _, c in Engine.tree_root():get_children() do if c.name == 'C' then "
        "table.insert(list, c) end end";
    if (vm.compile_and_load(L, "bench_fill", fill) != 0) {
      state.SkipWithError("the set-up did not load");
      return;
    }
    // The loaded chunk is already on the stack; arguments go above it, and their number must match
    // the count given to lua_pcall.
    game::luau::lua_getref(L, list);
    if (game::luau::lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  (void)characters;
  const std::string source =
      "local list, dt = ... local v = Vec2(120, 400) for i = 1, #list do list[i]:move_and_slide(v, dt) end";
  for (auto _ : state) {
    if (vm.compile_and_load(L, "bench", source) != 0) {
      state.SkipWithError("the loop did not load");
      return;
    }
    game::luau::lua_getref(L, list);
    lua_pushnumber(L, kDt);
    if (game::luau::lua_pcall(L, 2, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  // kIsRate divides the calls by the elapsed time and kInvert turns that into time per call. Ten
  // iterations are 1,000 calls; if they take 2 ms the value is 0.000002 s, printed as 2u.
  state.counters["us_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 100, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
  // The reference is released while the VM's state is still in use, before the script host is
  // taken down.
  game::luau::lua_unref(L, list);
  game::forget_script_globals_tree(&tree);
  game::uninstall_script_host(vm);
}
BENCHMARK(BM_MoveAndSlide100Script)->Unit(benchmark::kMicrosecond);

// The walkers are not put back between iterations: each call asks for 120 / 60 = 2 units along the
// floor, on from where the last one ended.
void BM_MoveAndSlide100(benchmark::State& state) {
  game::SceneTree tree;
  const std::vector<game::CharacterBody2D*> characters = walkers(tree);
  for (auto _ : state) {
    for (game::CharacterBody2D* c : characters) benchmark::DoNotOptimize(c->move_and_slide({120, 400}, kDt));
  }
  state.counters["us_per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 100, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveAndSlide100)->Unit(benchmark::kMicrosecond);

}  // namespace

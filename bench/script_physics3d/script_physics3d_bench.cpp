// One 3D ray cast from a script (Engine.physics3d_raycast, with its hit table
// and collider handle) against the same PhysicsServer3D::cast_ray from C++,
// over a floor and 400 boxes. Each script iteration runs 1,000 casts in one
// Luau loop over prebuilt end points, so the loop's own cost is in the
// script figure; the C++ side runs the same 1,000 rays. Reported per cast (items per second).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"

namespace {

using namespace game;

constexpr int kCasts = 1000;

// Rays fall on a 20 x 20 grid of boxes, or on the floor between them. The
// end points are built once, so the loop measures the call and its result.
const char* const kScriptCasts = R"(
local froms, tos = table.create(1000), table.create(1000)
for i = 1, 1000 do
  local x = (i % 40) * 0.5 - 10
  local z = math.floor(i / 40) * 0.8 - 10
  froms[i] = Vec3(x, 10, z)
  tos[i] = Vec3(x, -10, z)
end
local raycast = Engine.physics3d_raycast
return function()
  local hits = 0
  for i = 1, 1000 do
    local h = raycast(froms[i], tos[i])
    if h then hits += 1 end
  end
  return hits
end
)";

std::unique_ptr<Node> box_body(std::unique_ptr<PhysicsCollisionObject3D> body, const Vec3d& at, const Vec3d& size) {
  body->set_position(at);
  auto shape = std::make_unique<CollisionShape3D>("Shape");
  shape->shape = BodyShape3D::box(size);
  body->add_child(std::move(shape));
  return body;
}

struct World {
  World() {
    platform::set_log_quiet(true);
    vm.initialize();
    install_script_host(vm);
    tree.root()->add_child(box_body(std::make_unique<StaticBody3D>("Floor"), {0, -0.5, 0}, {40, 1, 40}));
    for (int i = 0; i < 400; ++i) {
      const Vec3d at{(i % 20) - 9.5, 0.5, (i / 20) - 9.5};
      tree.root()->add_child(box_body(std::make_unique<StaticBody3D>("Box"), at, {0.5, 1, 0.5}));
    }
    register_script_globals(vm, nullptr, &tree, nullptr);
    tree.physics_server_3d().flush();
  }
  ~World() { uninstall_script_host(vm); }

  ScriptVM vm;
  SceneTree tree;
};

void BM_ScriptPhysics3DRaycast(benchmark::State& state) {
  World world;
  lua_State* L = world.vm.state();
  if (world.vm.compile_and_load(L, "bench", kScriptCasts) != 0 || luau::lua_pcall(L, 0, 1, 0) != 0) {
    state.SkipWithError("script did not load");
    return;
  }
  const int fn = luau::lua_ref(L, -1);
  lua_pop(L, 1);
  double hits = 0;
  for (auto _ : state) {
    luau::lua_getref(L, fn);
    if (luau::lua_pcall(L, 0, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
    hits = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * kCasts);
  state.counters["hits"] = hits;
}

void BM_CppPhysics3DRaycast(benchmark::State& state) {
  World world;
  PhysicsServer3D& server = world.tree.physics_server_3d();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 1; i <= kCasts; ++i) {
      const double x = (i % 40) * 0.5 - 10;
      const double z = (i / 40) * 0.8 - 10;
      RayQuery3D query;
      query.from = {x, 10, z};
      query.to = {x, -10, z};
      const RayHit3D hit = server.cast_ray(query);
      hits += hit.hit ? 1 : 0;
      benchmark::DoNotOptimize(hit);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCasts);
  state.counters["hits"] = hits;
}

}  // namespace

BENCHMARK(BM_ScriptPhysics3DRaycast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CppPhysics3DRaycast)->Unit(benchmark::kMicrosecond);

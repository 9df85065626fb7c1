// Animation handles from a script: 10,000 blend-position writes, reads and
// track weight changes per script call, beside 10,000 Node2D opacity writes
// (a landed checked member) in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "anim3d/animation_player_3d.h"
#include "anim3d/blend_space_decl.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/nodes2d/node2d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"

namespace {

using namespace game;

// The loops in kLoops spell out the same 10000 in their text. Change both together, or per_call is
// divided by the wrong number.
constexpr int kCalls = 10000;

// A skinned mesh built in memory: one bone and three one-second clips without tracks. The clip
// names matter, as the blend points ("hero.idle") and the third loop (Anim.hero.run) refer to
// them.
std::shared_ptr<MeshAsset3D> hero() {
  auto skin = std::make_shared<SkinData3D>();
  skin->bones.push_back({"root", -1, {}});
  for (const char* name : {"idle", "walk", "run"}) {
    SkinClip3D c;
    c.name = c.identifier = name;
    c.duration = 1.0f;
    skin->clips.push_back(c);
  }
  skin->joints.push_back(SkinJoint3D{0, {}, {}, false});
  auto asset = std::make_shared<MeshAsset3D>();
  asset->name = "assets/hero.glb";
  asset->skin = skin;
  return asset;
}

const char* const kLoops[] = {
    // blend_position writes
    "local player, node = ... local s = player:load_blend_space_1d('move') return function() "
    "for i = 1, 10000 do s.blend_position = i * 0.0002 end end",
    // blend_position reads
    "local player, node = ... local s = player:load_blend_space_1d('move') return function() local x = 0 "
    "for i = 1, 10000 do x = x + s.blend_position end return x end",
    // adjust_weight
    "local player, node = ... local t = player:load(Anim.hero.run) t:play(0) return function() "
    "for i = 1, 10000 do t:adjust_weight(i * 0.0001, 0) end end",
    // the landed Node2D member write
    "local player, node = ... return function() for i = 1, 10000 do node.opacity = i * 0.0001 end end",
};

void run_loop(benchmark::State& state, int which) {
  platform::set_log_quiet(true);
  ScriptVM vm;
  vm.initialize();
  install_script_host(vm);
  SceneTree tree;
  auto mesh = std::make_unique<MeshInstance3D>("Hero");
  mesh->mesh_path = "assets/hero.glb";
  mesh->set_mesh(hero());
  // Ownership moves into the tree, so the raw pointer that add_child returns is kept for use
  // below.
  auto* m = static_cast<MeshInstance3D*>(tree.root()->add_child(std::move(mesh)));
  auto p = std::make_unique<AnimationPlayer3D>("Anim");
  BlendSpaceDecl move;
  move.name = "move";
  move.points = {{"hero.idle", -1, 0.0f, 0.0f}, {"hero.walk", -1, 1.0f, 0.0f}, {"hero.run", -1, 2.0f, 0.0f}};
  p->blend_space_decls = {move};
  auto* player = static_cast<AnimationPlayer3D*>(m->add_child(std::move(p)));
  Node* node = tree.root()->add_child(std::make_unique<Node2D>("Plain"));
  register_script_globals(vm, nullptr, &tree, nullptr);
  lua_State* L = vm.state();
  int ref = -1;
  // The chunk is on the stack after a successful load, and the two handles pushed above it become
  // its arguments. If loading or running fails, ref stays -1.
  if (vm.compile_and_load(L, "bench", kLoops[which]) == 0) {
    push_node_handle(L, player);
    push_node_handle(L, node);
    if (lua_pcall(L, 2, 1, 0) == 0) {
      // lua_ref keeps the function from being collected but leaves it on the stack, hence the pop.
      ref = luau::lua_ref(L, -1);
      lua_pop(L, 1);
    }
  }
  if (ref < 0) {
    state.SkipWithError("the loop did not load");
    uninstall_script_host(vm);
    return;
  }
  for (auto _ : state) {
    // Pushes the function that the call then consumes. With no results requested, the stack is
    // level after each iteration and the read loop's sum is dropped.
    luau::lua_getref(L, ref);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      // Leaves the loop without returning, so that the host is still uninstalled below.
      break;
    }
  }
  // The inverted rate is seconds per call: an iteration of 1 ms over 10,000 calls shows as 100 ns,
  // with the script's own loop and arithmetic included.
  state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  uninstall_script_host(vm);
}

void BM_BlendPositionWrite(benchmark::State& state) { run_loop(state, 0); }
void BM_BlendPositionRead(benchmark::State& state) { run_loop(state, 1); }
void BM_TrackAdjustWeight(benchmark::State& state) { run_loop(state, 2); }
void BM_Node2DOpacityWrite(benchmark::State& state) { run_loop(state, 3); }

BENCHMARK(BM_BlendPositionWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendPositionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackAdjustWeight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Node2DOpacityWrite)->Unit(benchmark::kMillisecond);

}  // namespace

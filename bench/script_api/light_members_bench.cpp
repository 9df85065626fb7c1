// 10,000 light `energy` writes from one script call beside 10,000 Node2D
// member writes in the same run: `opacity` (a checked number, the same kind
// of member) and `position` (the compiled fast path). Each iteration is one
// script call over every node.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/nodes2d/node2d.h"
#include "scene/scene_tree.h"
#include "scene3d/lighting/light_3d.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"

namespace {

using namespace game;

// Times a Luau function that assigns one member on each of 10,000 scene nodes. run_writes builds a
// VM, a tree and the nodes, then runs a source chunk with a table of their handles. The chunk
// returns the function to measure, which is kept by registry reference and called once per
// iteration. The benchmarks differ only in source and node type, so their figures share the same
// setup and call path.
constexpr int kNodes = 10000;

// dt is 0.016 on each call, so node 1 gets 0.016 and node 10,000 gets 160.
const char* const kEnergyWrites = R"(
local nodes = ...
return function(dt)
  for i = 1, #nodes do
    nodes[i].energy = dt * i
  end
end
)";

const char* const kOpacityWrites = R"(
local nodes = ...
return function(dt)
  for i = 1, #nodes do
    nodes[i].opacity = dt
  end
end
)";

const char* const kPositionWrites = R"(
local nodes = ...
return function(dt)
  for i = 1, #nodes do
    nodes[i].position = Vec2(dt, i)
  end
end
)";

enum class Kind { Lights, Nodes2D };

void run_writes(benchmark::State& state, Kind kind, const char* source) {
  platform::set_log_quiet(true);
  ScriptVM vm;
  vm.initialize();
  install_script_host(vm);
  SceneTree tree;
  for (int i = 0; i < kNodes; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%d", i);
    if (kind == Kind::Lights) {
      tree.root()->add_child(std::make_unique<OmniLight3D>(name));
    } else {
      tree.root()->add_child(std::make_unique<Node2D>(name));
    }
  }
  register_script_globals(vm, nullptr, &tree, nullptr);
  lua_State* L = vm.state();
  // Stays -1 if the chunk fails to compile or to run, so one check below covers both.
  int ref = -1;
  if (vm.compile_and_load(L, "bench", source) == 0) {
    lua_createtable(L, kNodes, 0);
    int i = 1;
    for (const auto& child : tree.root()->children()) {
      push_node_handle(L, child.get());
      // Slots start at 1 and have no gaps, because the script loops run from 1 to #nodes.
      lua_rawseti(L, -2, i++);
    }
    if (lua_pcall(L, 1, 1, 0) == 0) {
      // lua_ref leaves the function on the stack, hence the pop after it.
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
    luau::lua_getref(L, ref);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      // Leaves the loop, not the function, so the script host is still uninstalled before vm is
      // destroyed.
      break;
    }
  }
  // The inverted rate gives seconds per write: 10 iterations of 20 ms are 100,000 writes in 0.2 s,
  // or 2 µs each.
  state.counters["per_write"] = benchmark::Counter(static_cast<double>(state.iterations()) * kNodes,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Larger nodes spread the same writes over more cache lines.
  state.counters["node_bytes"] = static_cast<double>(kind == Kind::Lights ? sizeof(OmniLight3D) : sizeof(Node2D));
  uninstall_script_host(vm);
}

void BM_WriteLightEnergy(benchmark::State& state) { run_writes(state, Kind::Lights, kEnergyWrites); }
void BM_WriteNode2DOpacity(benchmark::State& state) { run_writes(state, Kind::Nodes2D, kOpacityWrites); }
void BM_WriteNode2DPosition(benchmark::State& state) { run_writes(state, Kind::Nodes2D, kPositionWrites); }

BENCHMARK(BM_WriteLightEnergy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNode2DOpacity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNode2DPosition)->Unit(benchmark::kMillisecond);

}  // namespace

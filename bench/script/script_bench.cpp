// Costs of the script host's hot paths: one process hook per scripted node
// per frame, one signal emission to 100 handlers, one bound method call
// from script. Each reports the time per item as "per_item".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/nodes2d/node2d.h"
#include "scene/scene_tree.h"
#include "script/bind/bind_table.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"

namespace {

using namespace game;

struct BenchProject {
  BenchProject() {
    root = std::filesystem::temp_directory_path() / "tavric_script_bench";
    std::filesystem::create_directories(root / "scripts");
    std::ofstream(root / "scripts" / "idle.luau") << "--@layer nodes\nlocal M = {}\n"
                                                     "function M.Process(self, dt) end\nreturn M\n";
    std::ofstream(root / "scripts" / "mover.luau") << "--@layer nodes\nlocal M = {}\n"
                                                      "function M.Process(self, dt) self.t = (self.t or 0) + dt end\n"
                                                      "return M\n";
    const std::string project = std::filesystem::canonical(root).string() + "/";
    set_project_roots({.project = project, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {project});
    platform::set_log_quiet(true);
    vm.initialize();
    install_script_host(vm);
    NodeClassBind node2d("Node2D", "Node", [](const NodeView& v) -> void* { return v.casts.as_node2d; });
    node2d.typed_method<Node2D, float>("get_x", {}, +[](Node2D* n) { return n->position().x; });
    tree = std::make_unique<SceneTree>();
  }
  ~BenchProject() {
    tree.reset();
    uninstall_script_host(vm);
  }
  std::filesystem::path root;
  ScriptVM vm;
  std::unique_ptr<SceneTree> tree;
};

void report_ns(benchmark::State& state, double items_per_iteration) {
  // Seconds per item, printed with its SI prefix (ns, us).
  state.counters["per_item"] = benchmark::Counter(items_per_iteration, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

// One frame of 10,000 scripted nodes (the whole update, per node).
void run_frames(benchmark::State& state, const char* script) {
  BenchProject p;
  const int nodes = 10000;
  for (int i = 0; i < nodes; ++i) {
    auto n = std::make_unique<Node2D>();
    if (script) attach_script(p.vm, *n, (p.root / "scripts" / script).string());
    p.tree->root()->add_child(std::move(n));
  }
  for (auto _ : state) p.tree->update(1.0f / 60.0f);
  report_ns(state, nodes);
}

// The same frame without scripts: the tree's own share of the figures below.
void BM_FrameWithoutScriptsPerNode(benchmark::State& state) { run_frames(state, nullptr); }
BENCHMARK(BM_FrameWithoutScriptsPerNode)->Unit(benchmark::kMillisecond);

// An empty Process hook: the cost of the call itself.
void BM_ProcessHookPerNode(benchmark::State& state) { run_frames(state, "idle.luau"); }
BENCHMARK(BM_ProcessHookPerNode)->Unit(benchmark::kMillisecond);

// A hook that reads and writes one of its fields through self.
void BM_ProcessHookWithFieldPerNode(benchmark::State& state) { run_frames(state, "mover.luau"); }
BENCHMARK(BM_ProcessHookWithFieldPerNode)->Unit(benchmark::kMillisecond);

void BM_SignalEmitTo100Handlers(benchmark::State& state) {
  BenchProject p;
  Node* emitter = p.tree->root()->add_child(std::make_unique<Node2D>());
  lua_State* L = p.vm.state();
  const std::string handler = luau::luau_compile("return function(v) end");
  for (int i = 0; i < 100; ++i) {
    luau::luau_load(L, "=h", handler.data(), handler.size(), 0);
    lua_call(L, 0, 1);
    signal_hub().connect_function(L, p.tree.get(), emitter->node_id(), "tick", luau::lua_ref(L, -1));
    lua_pop(L, 1);
  }
  const std::string name = "tick";
  lua_pushnumber(L, 1);
  const int arg = lua_gettop(L);
  for (auto _ : state) benchmark::DoNotOptimize(emit_node_signal(L, p.tree.get(), emitter->node_id(), name, arg, 1));
  report_ns(state, 1);
}
BENCHMARK(BM_SignalEmitTo100Handlers);

void BM_BoundMethodCallFromScript(benchmark::State& state) {
  BenchProject p;
  Node* n = p.tree->root()->add_child(std::make_unique<Node2D>());
  lua_State* L = p.vm.state();
  push_node_handle(L, n);
  lua_setfield(L, LUA_GLOBALSINDEX, "h");
  const std::string blob = luau::luau_compile(
      "local h = h\nreturn function(n) local get = h.get_x for i = 1, n do get(h) end end");
  luau::luau_load(L, "=bench", blob.data(), blob.size(), 0);
  lua_call(L, 0, 1);
  const int fn = lua_gettop(L);
  const int calls = 1000;
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_pushinteger(L, calls);
    lua_call(L, 1, 0);
  }
  report_ns(state, calls);
}
BENCHMARK(BM_BoundMethodCallFromScript);

// The same call written h:get_x(), which reads the member (a new closure) each time.
void BM_BoundMethodLookupAndCall(benchmark::State& state) {
  BenchProject p;
  Node* n = p.tree->root()->add_child(std::make_unique<Node2D>());
  lua_State* L = p.vm.state();
  push_node_handle(L, n);
  lua_setfield(L, LUA_GLOBALSINDEX, "h");
  const std::string blob =
      luau::luau_compile("local h = h\nreturn function(n) for i = 1, n do h:get_x() end end");
  luau::luau_load(L, "=bench", blob.data(), blob.size(), 0);
  lua_call(L, 0, 1);
  const int fn = lua_gettop(L);
  const int calls = 1000;
  for (auto _ : state) {
    lua_pushvalue(L, fn);
    lua_pushinteger(L, calls);
    lua_call(L, 1, 0);
  }
  report_ns(state, calls);
}
BENCHMARK(BM_BoundMethodLookupAndCall);

}  // namespace

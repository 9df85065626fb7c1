// 100 antialiased round-joint lines of 256 points whose points a script
// rewrites every frame (a new table per line, so the point-list write reads
// and checks 256 points each time), then each line draws and so rebuilds its
// mesh. Reported: milliseconds per frame for the script write alone, with
// the rebuild, and for lists built once and written again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "loader/scene_loader.h"
#include "luau/runtime/luau_state.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "testkit/recording_renderer.h"

namespace {

constexpr int kLines = 100;
constexpr int kPoints = 256;

// The frame's script: one wave per line, moving with the frame number.
const char* const kFrameSource = R"(
local list, frame = ...
local n = 256
for i = 1, #list do
  local pts = {}
  local phase = frame * 0.05 + i * 0.3
  for j = 1, n do
    local x = (j - 1) * 5
    pts[j] = { x = x, y = i * 7 + 20 * math.sin(x * 0.02 + phase) }
  end
  list[i].points = pts
end
)";

// The same tables built and dropped without the write: the script's own
// share of a frame, which the engine cannot make cheaper.
const char* const kBuildOnlySource = R"(
local list, frame, cache = ...
local n = 256
for i = 1, #list do
  local pts = {}
  local phase = frame * 0.05 + i * 0.3
  for j = 1, n do
    local x = (j - 1) * 5
    pts[j] = { x = x, y = i * 7 + 20 * math.sin(x * 0.02 + phase) }
  end
  cache[1] = pts
end
)";

// A script that keeps its point tables and moves them in place each frame
// before writing the list: the same new points, without 25,600 new tables.
const char* const kReusedSource = R"(
local list, frame, cache = ...
local n = 256
if #cache == 0 then
  for i = 1, #list do
    local pts = {}
    for j = 1, n do
      pts[j] = { x = (j - 1) * 5, y = 0 }
    end
    cache[i] = pts
  end
end
for i = 1, #list do
  local pts = cache[i]
  local phase = frame * 0.05 + i * 0.3
  for j = 1, n do
    local p = pts[j]
    p.y = i * 7 + 20 * math.sin(p.x * 0.02 + phase)
  end
  list[i].points = pts
end
)";

// The same write of lists built once: what the binding itself costs.
const char* const kWriteOnlySource = R"(
local list, frame, cache = ...
if #cache == 0 then
  for i = 1, #list do
    local pts = {}
    for j = 1, 256 do
      pts[j] = { x = (j - 1) * 5, y = i * 7 + 20 * math.sin(j * 0.1) }
    end
    cache[i] = pts
  end
end
for i = 1, #list do
  list[i].points = cache[i]
end
)";

void run_lines(benchmark::State& state, const char* source, bool rebuild) {
  game::SceneTree tree;
  std::vector<game::Line2D*> lines;
  for (int i = 0; i < kLines; ++i) {
    auto line = std::make_unique<game::Line2D>("L");
    line->width = 4.0f;
    line->joint_mode = game::kLineJointRound;
    line->cap_mode = game::kLineCapRound;
    line->antialiased = true;
    lines.push_back(static_cast<game::Line2D*>(tree.root()->add_child(std::move(line))));
  }
  game::ScriptVM vm;
  if (!vm.initialize() || !game::install_script_host(vm)) {
    state.SkipWithError("no script VM");
    return;
  }
  game::SceneLoader loader(nullptr);
  game::register_script_globals(vm, &loader, &tree, nullptr);
  lua_State* L = vm.state();
  lua_createtable(L, kLines, 0);
  const int list = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  const std::string fill =
      "local list = ... for _, c in Engine.tree_root():get_children() do table.insert(list, c) end";
  if (vm.compile_and_load(L, "bench_fill", fill) != 0) {
    state.SkipWithError("the set-up did not load");
    return;
  }
  game::luau::lua_getref(L, list);
  if (game::luau::lua_pcall(L, 1, 0, 0) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  // Loaded once and kept, as a script's Process function is.
  if (vm.compile_and_load(L, "bench_frame", source) != 0) {
    state.SkipWithError("the frame script did not load");
    return;
  }
  const int frame_fn = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  lua_createtable(L, kLines, 0);
  const int cache = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  testkit::RecordingRenderer renderer;
  int frame = 0;
  for (auto _ : state) {
    game::luau::lua_getref(L, frame_fn);
    game::luau::lua_getref(L, list);
    lua_pushnumber(L, frame++);
    game::luau::lua_getref(L, cache);
    if (game::luau::lua_pcall(L, 3, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (rebuild) {
      for (game::Line2D* line : lines) line->draw_2d(renderer);
      renderer.calls.clear();
    }
  }
  game::luau::lua_unref(L, cache);
  game::luau::lua_unref(L, frame_fn);
  game::luau::lua_unref(L, list);
  game::forget_script_globals_tree(&tree);
  game::uninstall_script_host(vm);
}

// The mesh rebuild alone: the same waves set from C++ and drawn.
void BM_LineMeshRebuild100x256(benchmark::State& state) {
  std::vector<std::unique_ptr<game::Line2D>> lines;
  for (int i = 0; i < kLines; ++i) {
    auto line = std::make_unique<game::Line2D>("L");
    line->width = 4.0f;
    line->joint_mode = game::kLineJointRound;
    line->cap_mode = game::kLineCapRound;
    line->antialiased = true;
    lines.push_back(std::move(line));
  }
  testkit::RecordingRenderer renderer;
  std::vector<game::Vec2> points(kPoints);
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      const float phase = static_cast<float>(frame) * 0.05f + static_cast<float>(i + 1) * 0.3f;
      for (int j = 0; j < kPoints; ++j) {
        const float x = static_cast<float>(j) * 5.0f;
        points[static_cast<size_t>(j)] = {x, static_cast<float>(i + 1) * 7.0f + 20.0f * std::sin(x * 0.02f + phase)};
      }
      lines[static_cast<size_t>(i)]->set_points(points);
      lines[static_cast<size_t>(i)]->draw_2d(renderer);
    }
    renderer.calls.clear();
    ++frame;
  }
}

// Per frame (the Time column): new lists written, with and without the mesh
// rebuild, and lists built once written again.
void BM_ScriptLinePoints100x256(benchmark::State& state) { run_lines(state, kFrameSource, false); }
void BM_ScriptLinePoints100x256WithRebuild(benchmark::State& state) { run_lines(state, kFrameSource, true); }
void BM_ScriptLinePointsBuildOnly100x256(benchmark::State& state) { run_lines(state, kBuildOnlySource, false); }
void BM_ScriptLinePointsWriteOnly100x256(benchmark::State& state) { run_lines(state, kWriteOnlySource, false); }
void BM_ScriptLinePointsReused100x256WithRebuild(benchmark::State& state) { run_lines(state, kReusedSource, true); }

}  // namespace

BENCHMARK(BM_ScriptLinePoints100x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLinePoints100x256WithRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLinePointsBuildOnly100x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLinePointsWriteOnly100x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLinePointsReused100x256WithRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineMeshRebuild100x256)->Unit(benchmark::kMillisecond);

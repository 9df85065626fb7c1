// One script moves 10,000 sprites per frame through node members
// (handle.position read and write), against the same loop over plain Luau
// tables. Each iteration is one frame's script time. Beside them: one script
// call that starts 10,000 Tween.to and chains three handle methods on each,
// and a UI element's text written against a sprite's position written, one
// write per node.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/tree_tweens.h"
#include "anim/tween_manager.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "scene/sprite_2d.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"
#include "ui/html_loader.h"
#include "ui/ui_node.h"

namespace {

using namespace game;

constexpr int kSprites = 10000;

const char* const kNodeLoop = R"(
local sprites = ...
return function(dt)
  for i = 1, #sprites do
    local s = sprites[i]
    local p = s.position
    s.position = Vec2(p.x + dt, p.y)
  end
end
)";

const char* const kTableLoop = R"(
local sprites = table.create(10000)
for i = 1, 10000 do sprites[i] = { position = { x = 0, y = 0 } } end
return function(dt)
  for i = 1, #sprites do
    local s = sprites[i]
    local p = s.position
    s.position = Vec2(p.x + dt, p.y)
  end
end
)";

// Write only: one member write per node and frame.
const char* const kPositionWrite = R"(
local sprites = ...
return function(dt)
  for i = 1, #sprites do
    sprites[i].position = Vec2(dt, i)
  end
end
)";

// Every write changes the text (two texts alternate by frame).
const char* const kTextWrite = R"(
local nodes = ...
local texts = { "Score 100", "Score 200" }
local frame = 0
return function(dt)
  frame += 1
  local t = texts[frame % 2 + 1]
  for i = 1, #nodes do
    nodes[i].text = t
  end
end
)";

const char* const kTweenLoop = R"(
local sprites = ...
return function(dt)
  for i = 1, #sprites do
    Tween.to(sprites[i], "position", Vec2(i, dt), 1):delay(0.1):ease(Ease.out_quad):loops(2)
  end
end
)";

struct Scene {
  Scene() {
    platform::set_log_quiet(true);
    vm.initialize();
    install_script_host(vm);
    for (int i = 0; i < kSprites; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "s%d", i);
      tree.root()->add_child(std::make_unique<Sprite2D>(name));
    }
    register_script_globals(vm, nullptr, &tree, nullptr);
  }
  ~Scene() { uninstall_script_host(vm); }

  // The loop function of `source`, kept in the registry.
  int load(const char* source) {
    lua_State* L = vm.state();
    if (vm.compile_and_load(L, "bench", source) != 0) return -1;
    // The handles of every sprite, as a script would collect them.
    lua_createtable(L, kSprites, 0);
    int i = 1;
    for (const auto& child : tree.root()->children()) {
      push_node_handle(L, child.get());
      lua_rawseti(L, -2, i++);
    }
    if (lua_pcall(L, 1, 1, 0) != 0) return -1;
    const int ref = luau::lua_ref(L, -1);
    lua_pop(L, 1);
    return ref;
  }

  ScriptVM vm;
  SceneTree tree;
};

void run_loop(benchmark::State& state, const char* source) {
  Scene scene;
  lua_State* L = scene.vm.state();
  const int ref = scene.load(source);
  if (ref < 0) {
    state.SkipWithError("the loop did not load");
    return;
  }
  for (auto _ : state) {
    luau::lua_getref(L, ref);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  state.counters["sprites"] = kSprites;
  state.counters["per_sprite"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSprites,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// µs per Tween.to with its three chained methods; the tweens are cleared
// between iterations, outside the timing.
void BM_StartTweensFromOneScriptCall(benchmark::State& state) {
  Scene scene;
  lua_State* L = scene.vm.state();
  const int ref = scene.load(kTweenLoop);
  if (ref < 0) {
    state.SkipWithError("the loop did not load");
    return;
  }
  for (auto _ : state) {
    luau::lua_getref(L, ref);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
    state.PauseTiming();
    if (TweenManager* m = tween_manager_of(scene.tree)) m->clear();
    lua_gc(L, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  state.counters["tweens"] = kSprites;
  state.counters["per_tween"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSprites,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same number of text elements in one document, their handles handed to
// the loop as the sprites' are.
struct UiScene {
  UiScene() {
    platform::set_log_quiet(true);
    vm.initialize();
    install_script_host(vm);
    std::string html = "<html><body>";
    for (int i = 0; i < kSprites; ++i) html += "<p>Score 0</p>";
    html += "</body></html>";
    std::unique_ptr<UIRoot> doc = HtmlLoader::load(html, "ui/bench.html", true);
    if (doc) ui_root = static_cast<UIRoot*>(tree.root()->add_child(std::move(doc)));
    register_script_globals(vm, nullptr, &tree, nullptr);
  }
  ~UiScene() { uninstall_script_host(vm); }

  void collect(const Node* node, std::vector<Node*>& out) {
    for (const auto& child : node->children()) {
      if (child->children().empty()) {
        out.push_back(child.get());
      } else {
        collect(child.get(), out);
      }
    }
  }

  ScriptVM vm;
  SceneTree tree;
  UIRoot* ui_root = nullptr;
};

void BM_WriteUiText(benchmark::State& state) {
  UiScene scene;
  lua_State* L = scene.vm.state();
  std::vector<Node*> nodes;
  if (scene.ui_root) scene.collect(scene.ui_root, nodes);
  if (nodes.size() < static_cast<size_t>(kSprites) || scene.vm.compile_and_load(L, "bench", kTextWrite) != 0) {
    state.SkipWithError("the document or the loop did not load");
    return;
  }
  lua_createtable(L, kSprites, 0);
  for (int i = 0; i < kSprites; ++i) {
    push_node_handle(L, nodes[static_cast<size_t>(i)]);
    lua_rawseti(L, -2, i + 1);
  }
  if (lua_pcall(L, 1, 1, 0) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  const int ref = luau::lua_ref(L, -1);
  lua_pop(L, 1);
  for (auto _ : state) {
    luau::lua_getref(L, ref);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  state.counters["nodes"] = kSprites;
  state.counters["per_write"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSprites,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WriteSpritePosition(benchmark::State& state) { run_loop(state, kPositionWrite); }
void BM_MoveSpritesThroughNodeMembers(benchmark::State& state) { run_loop(state, kNodeLoop); }
void BM_MoveSpritesInPlainTables(benchmark::State& state) { run_loop(state, kTableLoop); }

BENCHMARK(BM_MoveSpritesThroughNodeMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSpritesInPlainTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartTweensFromOneScriptCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSpritePosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUiText)->Unit(benchmark::kMillisecond);

}  // namespace

// One script moves 10,000 sprites per frame through node members
// (handle.position read and write), against the same loop over plain Luau
// tables. Each iteration is one frame's script time. Beside them: one script
// call that starts 10,000 Tween.to and chains three handle methods on each.
// The UI side: a write of a UI text node's `text` against a write of a
// sprite's `position` (10,000 each per frame), and UI.update_list of 500
// component items of which one changes per frame (one respawn).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "anim/tree_tweens.h"
#include "anim/tween_manager.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/api/script_globals.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"
#include "ui/ui_widgets.h"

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

const char* const kTweenLoop = R"(
local sprites = ...
return function(dt)
  for i = 1, #sprites do
    Tween.to(sprites[i], "position", Vec2(i, dt), 1):delay(0.1):ease(Ease.out_quad):loops(2)
  end
end
)";

const char* const kPositionWrites = R"(
local sprites = ...
return function(dt)
  for i = 1, #sprites do
    sprites[i].position = Vec2(dt, i)
  end
end
)";

// Two texts in turn, so every write changes the node.
const char* const kTextWrites = R"(
local texts = ...
local frame = 0
return function(dt)
  frame += 1
  local t = if frame % 2 == 0 then "Score 10" else "Score 20"
  for i = 1, #texts do
    texts[i].text = t
  end
end
)";

enum class Content { Sprites, UiTexts, UiList };

struct Scene {
  explicit Scene(Content content = Content::Sprites) {
    platform::set_log_quiet(true);
    vm.initialize();
    install_script_host(vm);
    if (content == Content::Sprites) {
      for (int i = 0; i < kSprites; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%d", i);
        tree.root()->add_child(std::make_unique<Sprite2D>(name));
      }
    } else {
      auto* root = static_cast<UIRoot*>(tree.root()->add_child(std::make_unique<UIRoot>()));
      for (int i = 0; content == Content::UiTexts && i < kSprites; ++i) root->add_child(std::make_unique<UIText>());
      ui_root = root;
    }
    register_script_globals(vm, nullptr, &tree, nullptr);
  }
  ~Scene() { uninstall_script_host(vm); }

  // The loop function of `source`, kept in the registry.
  int load(const char* source) {
    lua_State* L = vm.state();
    if (vm.compile_and_load(L, "bench", source) != 0) return -1;
    // The handles of every sprite, as a script would collect them.
    // An empty UI root is the list's parent: its handle instead.
    if (ui_root && ui_root->child_count() == 0) {
      push_node_handle(L, ui_root);
    } else {
      lua_createtable(L, kSprites, 0);
      int i = 1;
      for (const auto& child : (ui_root ? static_cast<Node*>(ui_root) : tree.root())->children()) {
        push_node_handle(L, child.get());
        lua_rawseti(L, -2, i++);
      }
    }
    if (lua_pcall(L, 1, 1, 0) != 0) return -1;
    const int ref = luau::lua_ref(L, -1);
    lua_pop(L, 1);
    return ref;
  }

  ScriptVM vm;
  SceneTree tree;
  UIRoot* ui_root = nullptr;
};

void run_loop(benchmark::State& state, const char* source, Content content = Content::Sprites) {
  Scene scene(content);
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

// 500 items keyed by index; each frame item 250's label flips, so one item
// is respawned and the other 499 are compared and kept.
const char* const kListUpdate = R"(
local list = ...
local items = table.create(500)
for i = 1, 500 do items[i] = { id = i, label = "item " .. i } end
local opts = {
  key = function(item) return tostring(item.id) end,
  props = function(item) return { label = item.label } end,
}
local frame = 0
return function(dt)
  frame += 1
  items[250] = { id = 250, label = "changed " .. (frame % 2) }
  UI.update_list(list, "list-item", items, opts)
end
)";

// µs per UI.update_list call, the end-of-update apply of its one respawn
// included.
void BM_UpdateListOfFiveHundredWithOneChanged(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavric_bench_ui_list";
  std::filesystem::create_directories(dir / "ui" / "components");
  std::ofstream(dir / "ui" / "components" / "list-item.html") << "<li class=\"item\">{{ label }}</li>\n";
  const std::string project = std::filesystem::canonical(dir).string() + "/";
  set_project_roots({.project = project, .base = ""});
  AssetResolver::instance().set_roots({}, {}, {project});
  Scene scene(Content::UiList);
  lua_State* L = scene.vm.state();
  const int ref = scene.load(kListUpdate);
  if (ref < 0) {
    state.SkipWithError("the loop did not load");
    return;
  }
  // The first call spawns all 500.
  luau::lua_getref(L, ref);
  lua_pushnumber(L, 0.016);
  if (lua_pcall(L, 1, 0, 0) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  scene.tree.update(0.0f);
  for (auto _ : state) {
    luau::lua_getref(L, ref);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
    scene.tree.update(0.0f);
  }
  state.counters["items"] = static_cast<double>(scene.ui_root->child_count());
  std::filesystem::remove_all(dir);
}

void BM_MoveSpritesThroughNodeMembers(benchmark::State& state) { run_loop(state, kNodeLoop); }
void BM_WriteSpritePositions(benchmark::State& state) { run_loop(state, kPositionWrites); }
void BM_WriteUiTexts(benchmark::State& state) { run_loop(state, kTextWrites, Content::UiTexts); }
void BM_MoveSpritesInPlainTables(benchmark::State& state) { run_loop(state, kTableLoop); }

BENCHMARK(BM_MoveSpritesThroughNodeMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSpritesInPlainTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartTweensFromOneScriptCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSpritePositions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUiTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateListOfFiveHundredWithOneChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

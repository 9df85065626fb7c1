// The state binding's per-frame dispatch as a busy game frame meets it: 100
// UI.state watchers over 1,000 changed paths (ten per watcher), 1,000 save
// field watchers over 1,000 changed fields, and 10,000 writes to one field
// (one call). Only the dispatch is timed; the writes that feed it are not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "luau/runtime/luau_state.h"
#include "save/save_bootstrap.h"
#include "save/save_system.h"
#include "script/bind/bind_table.h"
#include "script/host/script_vm.h"
#include "script/save/lua_save_script_layer.h"
#include "script/save/state_binding.h"

namespace {

namespace fs = std::filesystem;
using game::script_save::StateBinding;

// Times how the state binding delivers recorded changes to Luau watchers. Game builds a
// one-section save project and registers all watchers once; each callback adds one to the Luau
// global calls. dispatch_after runs a script of writes with the clock paused, times
// StateBinding::dispatch_changes alone, then reads and clears the counter. The single Game from
// game_run() serves all three benchmarks, so the watchers of the other two stay registered while
// one is measured.
struct Game {
  fs::path dir;
  game::ScriptVM vm;
  std::unique_ptr<game::script_save::LuaSaveScriptLayer> layer;
  std::unique_ptr<game::save::SaveSystem> system;

  Game() {
    dir = fs::temp_directory_path() / ("tavric_state_binding_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "generated");
    std::ofstream(dir / "generated/save_manifest.json")
        << "{\"schema_manifest_hash\":\"" << std::string(64, 'a')
        << "\",\"sections\":[{\"name\":\"stats\",\"index\":0,\"version\":1}]}";
    std::ofstream(dir / "project.json")
        << R"({"save":{"org_name":"TavricBench","app_name":"StateBinding","slot":"bench","auto_save_mode":"manual"}})";
    vm.initialize();
    lua_State* L = vm.state();
    game::script_save::install_state_binding();
    layer = std::make_unique<game::script_save::LuaSaveScriptLayer>(L, game::save::plain_file_reader());
    game::save::SaveInitResult init = game::save::save_init(layer.get(), dir.string(), (dir / "saves").string());
    system = std::move(init.system);
    {
      // The inner scope destroys the BindTable once UI is published, before the setup script uses
      // UI.state.
      game::BindTable ui(L, "UI");
      game::script_save::register_ui_state_module(L, lua_gettop(L));
      ui.publish();
    }
    layer->attach(*system);
    run(R"(
      Save.load()
      calls = 0
      local stats = Save.section.stats
      for i = 1, 1000 do
        stats["f" .. i] = 0
        Save.on_field_changed("stats.f" .. i, function(v) calls += 1 end)
      end
      Save.on_field_changed("stats.one", function(v) calls += 1 end)
      for w = 1, 100 do
        UI.state.watch("w" .. w, function(path, value) calls += 1 end)
      end
    )");
    // Delivers the changes recorded during setup, such as the 1,000 fields set to 0, so they do
    // not land in the first timed dispatch.
    StateBinding::dispatch_changes(L);
  }
  ~Game() {
    // The save system goes first, while the layer and VM it was set up with still exist and before
    // its files are removed.
    system.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void run(const std::string& source) {
    lua_State* L = vm.state();
    if (vm.compile_and_load(L, "bench", source) != 0 || game::luau::lua_pcall(L, 0, 0, 0) != 0) {
      std::fprintf(stderr, "bench script failed: %s\n", lua_tostring(L, -1));
      std::abort();
    }
  }
  // Reads the counter and resets it to 0, so each result covers only the callbacks since the
  // previous call. The counter has to be a Luau global: the callbacks, the reset chunk and this
  // C++ read all reach it by name.
  double calls() {
    lua_State* L = vm.state();
    lua_getfield(L, LUA_GLOBALSINDEX, "calls");
    const double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    run("calls = 0");
    return n;
  }
};

Game& game_run() {
  static Game g;
  return g;
}

// Times the dispatch of what `writes` recorded; reports the calls per frame.
void dispatch_after(benchmark::State& state, const char* writes) {
  Game& g = game_run();
  // Discards callbacks counted during setup or by an earlier benchmark.
  g.calls();
  double calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g.run(writes);
    state.ResumeTiming();
    StateBinding::dispatch_changes(g.vm.state());
    state.PauseTiming();
    // Overwritten each time, so the reported figure is the last iteration's count and not a sum or
    // an average.
    calls = g.calls();
    // The clock must be running again when the loop asks for its next iteration.
    state.ResumeTiming();
  }
  state.counters["calls_per_frame"] = calls;
}

void BM_StateBinding_100UiWatchersOver1000Paths(benchmark::State& state) {
  // Writes w1.k1 to w100.k10: 100 x 10 = 1,000 distinct paths, ten under each watched key.
  dispatch_after(state, "for w = 1, 100 do for k = 1, 10 do UI.state.set('w' .. w .. '.k' .. k, k) end end");
}
BENCHMARK(BM_StateBinding_100UiWatchersOver1000Paths)->Unit(benchmark::kMillisecond);

void BM_StateBinding_1000FieldWatchersOver1000Fields(benchmark::State& state) {
  dispatch_after(state, "local s = Save.section.stats for i = 1, 1000 do s['f' .. i] = i end");
}
BENCHMARK(BM_StateBinding_1000FieldWatchersOver1000Fields)->Unit(benchmark::kMillisecond);

void BM_StateBinding_10000WritesToOneField(benchmark::State& state) {
  // All 10,000 writes hit stats.one, which has a single watcher, and the field holds 10,000 when
  // the dispatch starts.
  dispatch_after(state, "local s = Save.section.stats for i = 1, 10000 do s.one = i end");
}
BENCHMARK(BM_StateBinding_10000WritesToOneField)->Unit(benchmark::kMicrosecond);

}  // namespace

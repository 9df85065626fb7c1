// A 64-section slot of about 1 MB held in Luau tables: Save.force_save
// (every section converted to JSON and written) and Save.load (read,
// parsed and put back into the tables), as a game's script calls them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "luau/runtime/luau_state.h"
#include "save/save_bootstrap.h"
#include "save/save_system.h"
#include "script/host/script_vm.h"
#include "script/save/lua_save_script_layer.h"

namespace {

namespace fs = std::filesystem;

// Times saving and loading a slot of 64 script-owned sections through the same Save calls a script
// makes. The constructor writes a manifest and project file, connects VM, script layer and save
// system, then fills the section tables from Luau. Both benchmarks share the one Slot held by
// slot(), so the data is built once and stays in the VM between them. The system is created with a
// pointer to the layer, and the layer with the VM's state, so teardown must go system, layer, VM.
struct Slot {
  fs::path dir;
  game::ScriptVM vm;
  std::unique_ptr<game::script_save::LuaSaveScriptLayer> layer;
  std::unique_ptr<game::save::SaveSystem> system;

  Slot() {
    dir = fs::temp_directory_path() / ("tavric_script_save_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "generated");
    std::string sections;
    for (int i = 0; i < 64; ++i) {
      // The section names s0 to s63 must match the 0 to 63 loop in the script that fills them.
      if (i) sections += ",";
      sections += "{\"name\":\"s" + std::to_string(i) + "\",\"index\":" + std::to_string(i) + ",\"version\":1}";
    }
    std::ofstream(dir / "generated/save_manifest.json")
        << "{\"schema_manifest_hash\":\"" << std::string(64, 'a') << "\",\"sections\":[" << sections << "]}";
    std::ofstream(dir / "project.json")
        << R"({"save":{"org_name":"TavricBench","app_name":"ScriptSave","slot":"bench","auto_save_mode":"manual"}})";
    vm.initialize();
    layer = std::make_unique<game::script_save::LuaSaveScriptLayer>(vm.state(), game::save::plain_file_reader());
    game::save::SaveInitResult init = game::save::save_init(layer.get(), dir.string(), (dir / "saves").string());
    system = std::move(init.system);
    layer->attach(*system);
    // 64 sections x 128 rows of about 128 bytes of JSON each: about 1 MB.
    run(R"(
      Save.load()
      for i = 0, 63 do
        local s = Save.section["s" .. i]
        local rows = {}
        for r = 1, 128 do
          rows[r] = {id = "item_" .. r, count = r * 3, ratio = r / 7, tags = {"a", "bb", "ccc"},
                     note = string.rep("x", 40)}
        end
        s.rows = rows
        s.gold = i * 1000
      end
    )");
  }
  ~Slot() {
    // Releases the save system before its directory is deleted; the layer and then the VM follow
    // in reverse member order.
    system.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Compiles the source on every call, so a timed iteration includes compiling its one-line chunk.
  // A failed Luau assert also ends here as a pcall error and aborts the whole process.
  void run(const std::string& source) {
    lua_State* L = vm.state();
    if (vm.compile_and_load(L, "bench", source) != 0 || game::luau::lua_pcall(L, 0, 0, 0) != 0) {
      std::fprintf(stderr, "bench script failed: %s\n", lua_tostring(L, -1));
      std::abort();
    }
  }
};

Slot& slot() {
  static Slot s;
  return s;
}

void BM_ScriptSave_ForceSave64Sections1MB(benchmark::State& state) {
  Slot& s = slot();
  // The slot is built by the call above, before timing starts.
  for (auto _ : state) s.run("assert(Save.force_save())");
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(s.system->paths().save));
}
BENCHMARK(BM_ScriptSave_ForceSave64Sections1MB)->Unit(benchmark::kMillisecond);

void BM_ScriptSave_Load64Sections1MB(benchmark::State& state) {
  Slot& s = slot();
  // Writes the file first, so this benchmark also works when a filter runs it alone.
  s.run("assert(Save.force_save())");
  for (auto _ : state) s.run("assert(Save.load() == 'success')");
}
BENCHMARK(BM_ScriptSave_Load64Sections1MB)->Unit(benchmark::kMillisecond);

}  // namespace

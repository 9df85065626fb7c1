// 100,000 script calls of Text.menu.start() and of L10n.resolve with a
// two-argument table, from one Luau loop over a small catalogue. Each
// iteration is the whole loop; per_call is one call. Target: a plain Text
// call under 1 µs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "script/host/script_host.h"
#include "script/host/script_vm.h"
#include "script/l10n/l10n_module.h"
#include "text/l10n/locale_registry.h"

namespace {

using namespace game;

// Measures localized text lookups made from Luau against a catalogue written to a temporary
// directory. Project writes the files, loads the registry from them and binds it to a VM; run_loop
// then compiles a source whose chunk returns the loop function and calls that once per iteration.
// The 100,000 in both Luau sources must equal kCalls, since per_call is computed from the constant
// and not from the script.
constexpr int kCalls = 100000;

const char* const kTextLoop = R"(
return function()
  local s
  for i = 1, 100000 do s = Text.menu.start() end
  return s
end
)";

// The argument table is built once per outer call, so its cost is not in each resolve. With count
// = 3 the English plural takes the "other" branch: "3 new messages from Ana".
const char* const kResolveLoop = R"(
return function()
  local s
  local args = { count = 3, name = "Ana" }
  for i = 1, 100000 do s = L10n.resolve("menu.inbox", args) end
  return s
end
)";

// Setup order matters: the files exist before the registry reads them, and the VM is initialized
// before the host and the registry are bound to it.
struct Project {
  Project() {
    platform::set_log_quiet(true);
    root = std::filesystem::temp_directory_path() / ("tavric_l10n_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "locale");
    write("project.json", R"({"locale": {"source": "en", "supported": ["en", "fr"], "initial": "en"}})");
    write("locale/menu.json", R"({
      "start": {"en": "Start", "fr": "Démarrer"},
      "quit": {"en": "Quit", "fr": "Quitter"},
      "inbox": {"en": "{count, plural, one {# new message from {name}} other {# new messages from {name}}}"}
    })");
    // The trailing slash lets file names be appended directly, as in project + "project.json"
    // below.
    const std::string project = root.string() + "/";
    set_project_roots({.project = project, .base = ""});
    AssetResolver::instance().set_roots({}, {}, {project});
    registry.initialize(read_locale_block(project + "project.json"), "");
    vm.initialize();
    install_script_host(vm);
    bind_luau(registry, &vm);
  }
  ~Project() {
    uninstall_script_host(vm);
    std::error_code ec;
    // The error_code overload reports a failed removal in ec, where the other would throw out of a
    // destructor.
    std::filesystem::remove_all(root, ec);
  }
  void write(const std::string& relative, const std::string& text) const {
    FILE* f = std::fopen((root / relative).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  std::filesystem::path root;
  LocaleRegistry registry;  // outlives the VM, as in the application
  ScriptVM vm;
};

void run_loop(benchmark::State& state, const char* source) {
  Project project;
  lua_State* L = project.vm.state();
  if (project.vm.compile_and_load(L, "bench", source) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    state.SkipWithError("the loop did not load");
    return;
  }
  const int ref = luau::lua_ref(L, -1);
  lua_pop(L, 1);
  for (auto _ : state) {
    luau::lua_getref(L, ref);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
    // Drops the returned string, so the stack does not grow by one slot per iteration.
    lua_pop(L, 1);
  }
  state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TextLeafCall(benchmark::State& state) { run_loop(state, kTextLoop); }
void BM_L10nResolveTwoArguments(benchmark::State& state) { run_loop(state, kResolveLoop); }

BENCHMARK(BM_TextLeafCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_L10nResolveTwoArguments)->Unit(benchmark::kMillisecond);

}  // namespace

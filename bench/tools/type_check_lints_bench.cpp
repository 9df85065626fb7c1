// The lints of one type-check gate run over 1,000 analyser findings spread
// over 20 script files: a fresh run each iteration, so every file is read
// once, as in a gate run. Target: under 50 ms per run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "script/api/node_classes.h"
#include "tools/analyzer_lints.h"

namespace {

namespace fs = std::filesystem;

// Owns the script directory on disk and deletes it on destruction; the error_code overload keeps a
// failed delete from throwing in the destructor.
struct Fixture {
  fs::path root;
  std::vector<nlohmann::json> findings;
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on the first call and kept until the process exits. The process id in the directory name
// keeps runs at the same time apart.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    out.root = fs::temp_directory_path() / ("tavric_lint_bench_" + std::to_string(::getpid()));
    fs::create_directories(out.root / "scripts");
    const char* lines[] = {
        "\tif body:is_on_floor() then",
        "\tarea.body_entered:connect(self.on.hit)",
        "\tself.velocity = Vec3(0, 0, 0)",
        "\tlocal t = Engine.get_tree()",
        "\ttask.wait(1)",
    };
    const char* messages[] = {
        "Cannot call a value of type boolean",
        "Key 'body_entered' not found in external type 'Area3D'",
        "Key 'velocity' not found in external type 'Player'",
        "Key 'get_tree' not found in table 'typeof(Engine)'",
        "Unknown global 'task'; consider assigning to it first",
    };
    // The 1-based column each message points to, with the tab as column 1: Engine starts at column
    // 12 of the fourth snippet. lines, messages and cols belong together by index.
    const int cols[] = {5, 2, 2, 12, 2};
    std::string text = "--@layer nodes\n";
    for (int i = 0; i < 200; ++i) text += std::string(lines[i % 5]) + "\n";
    for (int f = 0; f < 20; ++f) {
      const fs::path file = out.root / "scripts" / ("s" + std::to_string(f) + ".luau");
      // The temporary stream closes at the end of this statement, so the file is complete before a
      // lint reads it.
      std::ofstream(file) << text;
      for (int i = 0; i < 50; ++i) {
        const int k = i % 5;
        // The line number must land on snippet k. i * 4 is rounded down to a multiple of 5, then k
        // is added, and 2 skips the header line: i = 7 gives 2 + 28 + 2 - 3 = 29, and i = 49 gives
        // 201, the file's last line.
        out.findings.push_back({{"code", "type.check"},
                                {"kind", "TypeError"},
                                {"file", file.string()},
                                {"line", 2 + i * 4 + k - (i * 4) % 5},
                                {"col", cols[k]},
                                {"message", messages[k]},
                                {"severity", "error"}});
      }
    }
    return out;
  }();
  return f;
}

void BM_GateRunLints(benchmark::State& state) {
  game::register_node_classes();
  const Fixture& f = fixture();
  for (auto _ : state) {
    game::AnalyzerLintContext ctx;
    ctx.project_root = f.root.string();
    for (int i = 0; i < 20; ++i) ctx.layer_classes["scripts/s" + std::to_string(i) + ".luau"] = "Player";
    // The lint takes each finding by mutable reference, so it works on a copy and the shared
    // fixture stays as built. The copying counts towards the measured time.
    std::vector<nlohmann::json> report = f.findings;
    for (nlohmann::json& d : report) game::lint_analyzer_diagnostic(d, ctx);
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.findings.size()));
}
BENCHMARK(BM_GateRunLints)->Unit(benchmark::kMillisecond);

}  // namespace

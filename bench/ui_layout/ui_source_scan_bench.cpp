// The headless UI source scan of a generated project of 200 UI files: 100
// HTML documents of about 60 elements, each linking one of 100 style sheets beside it
// of 30 rules, as `--validate-ui` runs it (without the process start).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "ui/document/ui_source_scan.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string sheet(int n) {
  std::string css;
  for (int i = 0; i < 30; ++i) {
    const std::string c = ".s" + std::to_string(n) + "-" + std::to_string(i);
    css += c + " { padding: 4px 8px; color: #223344; border-radius: 4px }\n";
    if (i % 5 == 0) css += c + ":hover { background-color: rgba(0, 0, 0, 0.5) }\n";
    if (i % 7 == 0) css += "@media (min-width: 800px) { " + c + " { width: 50% } }\n";
  }
  return css;
}

std::string document(int n) {
  std::string html = "<html><head><link rel=\"stylesheet\" href=\"s" + std::to_string(n) +
                     ".css\"></head><body><div class=\"panel\">";
  for (int i = 0; i < 20; ++i) {
    const std::string c = "s" + std::to_string(n) + "-" + std::to_string(i);
    html += "<div class=\"" + c + "\"><p>Row " + std::to_string(i) + " of <b>screen " + std::to_string(n) +
            "</b></p><button>Go</button></div>";
  }
  return html + "</div></body></html>";
}

struct GeneratedProject {
  fs::path root;
  GeneratedProject() {
    root = fs::temp_directory_path() /
           ("tavric_ui_scan_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    write(root / "project.json", R"({ "main_scene": "scenes/main.json" })");
    write(root / "scenes/main.json", "{}");
    // The project's files are read through the asset sources, as the
    // executable mounts them for the project.
    root = fs::canonical(root);
    game::set_project_roots({.project = root.string() + "/", .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
    for (int i = 0; i < 100; ++i) {
      write(root / "ui/screens" / ("screen" + std::to_string(i) + ".html"), document(i));
      write(root / "ui/screens" / ("s" + std::to_string(i) + ".css"), sheet(i));
    }
  }
  ~GeneratedProject() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_UiSourceScan200Files(benchmark::State& state) {
  GeneratedProject project;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string report = game::scan_ui_sources(project.root.string());
    bytes = report.size();
    benchmark::DoNotOptimize(report.data());
  }
  // Nothing in the project is wrong: the report is the counts and flags.
  state.counters["report_bytes"] = static_cast<double>(bytes);
  if (bytes > 200) state.SkipWithError("the generated project has findings");
}
BENCHMARK(BM_UiSourceScan200Files)->Unit(benchmark::kMillisecond);

}  // namespace

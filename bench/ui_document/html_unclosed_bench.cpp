// A document of N unclosed <div>s (N = 1,000 / 10,000 / 20,000): the time of
// HtmlLoader::load and the peak resident memory it adds ("peak_rss_mb"),
// which should grow with N, not with its square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "testkit/peak_rss.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"

namespace {

using namespace game;

void discard(const UiDiagnosticAggregate&, std::string_view, void*) {}

void BM_HtmlLoaderUnclosedDivs(benchmark::State& state) {
  std::string html = "<body>";
  for (int64_t i = 0; i < state.range(0); ++i) html += "<div>";
  set_ui_diagnostic_sink(&discard, nullptr);
  {
    // What every load shares (registries, the allocator's first pages) is
    // paid once, before anything is measured.
    std::string warm_up = "<body>";
    for (int i = 0; i < 600; ++i) warm_up += "<div>";
    std::unique_ptr<UIRoot> root = HtmlLoader::load(warm_up, "ui/bench_warm_up.html", true);
  }
  int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool measured = testkit::reset_peak_rss();
    const int64_t before = testkit::current_rss_bytes();
    state.ResumeTiming();
    {
      std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/bench_unclosed.html", true);
      benchmark::DoNotOptimize(root.get());
    }
    if (measured) peak = std::max(peak, testkit::peak_rss_bytes() - before);
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
  state.counters["document_kb"] = static_cast<double>(html.size()) / 1024.0;
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HtmlLoaderUnclosedDivs)->Arg(1000)->Arg(10000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// The window host's main loop on the GPU device that is there (lavapipe
// without a GPU): frames per second of an empty unpaced loop (--max-fps 0)
// that clears and presents, and how closely the paced loop holds 60 and 144
// frames per second (mean and worst frame time, start to start). Runs with
// no display (SDL's offscreen driver, the headless image) unless DISPLAY is
// set, then in a real window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/window/window_host.h"
#include "platform/log.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LoopFigures {
  double fps = 0;
  double mean_ms = 0;
  double worst_ms = 0;
  double best_ms = 0;
};

// Runs `frames` frames of an empty loop that clears and presents; the first
// ten are warm-up and not measured.
bool run_loop(int32_t max_fps, int frames, LoopFigures& out) {
  game::platform::set_log_quiet(true);
  game::AppConfig config;
  config.viewport_width = 1280;
  config.viewport_height = 720;
  config.max_fps = max_fps;
  config.vsync = game::VsyncMode::disabled;
  config.title = "tavric window bench";
  game::WindowHost host(config);
  if (!host.initialize()) return false;
  std::vector<Clock::time_point> starts;
  starts.reserve(static_cast<size_t>(frames) + 10);
  host.run(
      [&](float) {
        starts.push_back(Clock::now());
        host.renderer().begin_frame([](game::Vec2) { return game::Transform2D{}; });
        host.renderer().end_frame();
        if (starts.size() == static_cast<size_t>(frames) + 10) host.stop();
      },
      {});
  game::platform::set_log_quiet(false);
  std::vector<double> ms;
  for (size_t i = 11; i < starts.size(); ++i) {
    ms.push_back(std::chrono::duration<double, std::milli>(starts[i] - starts[i - 1]).count());
  }
  if (ms.empty()) return false;
  double sum = 0;
  for (double v : ms) sum += v;
  out.mean_ms = sum / static_cast<double>(ms.size());
  out.worst_ms = *std::max_element(ms.begin(), ms.end());
  out.best_ms = *std::min_element(ms.begin(), ms.end());
  out.fps = 1000.0 / out.mean_ms;
  return true;
}

void report(benchmark::State& state, const LoopFigures& f) {
  state.counters["fps"] = f.fps;
  state.counters["mean_ms"] = f.mean_ms;
  state.counters["worst_ms"] = f.worst_ms;
  state.counters["best_ms"] = f.best_ms;
}

void BM_UnpacedLoop(benchmark::State& state) {
  LoopFigures f;
  for (auto _ : state) {
    if (!run_loop(0, 2000, f)) {
      state.SkipWithError("no window host (no Vulkan device?)");
      return;
    }
  }
  report(state, f);
}
BENCHMARK(BM_UnpacedLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PacedLoop(benchmark::State& state) {
  const auto fps = static_cast<int32_t>(state.range(0));
  LoopFigures f;
  for (auto _ : state) {
    if (!run_loop(fps, fps * 3, f)) {  // three seconds of frames
      state.SkipWithError("no window host (no Vulkan device?)");
      return;
    }
  }
  report(state, f);
  state.counters["target_ms"] = 1000.0 / fps;
}
BENCHMARK(BM_PacedLoop)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

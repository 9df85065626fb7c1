// The example's meadow, a streamed world of 32 m cells, with the camera
// flying along it at 30 m/s for 20 s of 60 Hz frames (back to the start at
// the far end). The same frames run twice in one process: with the world
// streaming after each tree update, then with the streaming off. Counters:
// the mean and worst streaming step (frames whose guard waited left out),
// what the step costs beyond its budgeted operations, and the worst ratio
// of that to the same frame's time with the streaming off (target <= 0.25).
// The scene is read from the checkout and nothing is written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"
#include "world/world_streaming.h"

namespace {

constexpr int kFrames = 1200;
constexpr double kDt = 1.0 / 60.0;
constexpr double kSpeed = 30.0;

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double camera_x(int frame) {
  double x = 16.0 + kSpeed * kDt * frame;
  while (x > 496.0) x -= 480.0;
  return x;
}

struct FrameRecord {
  double tree_ms = 0.0;    // update and draw
  double step_ms = 0.0;    // the streaming step
  double ops_ms = 0.0;     // its budgeted operations
  double guard_ms = 0.0;
  bool guard_waited = false;
};

// Loads the meadow and runs the frames; with `streaming` the world steps
// after every tree update.
std::vector<FrameRecord> fly(bool streaming) {
  testkit::RecordingRenderer renderer;
  auto tree = std::make_unique<game::SceneTree>();
  auto loader = std::make_unique<game::SceneLoader>(&renderer);
  std::vector<FrameRecord> frames(kFrames);
  if (!loader->load_scene("scenes/meadow.json", *tree) || !loader->world_streaming) return {};
  if (!streaming) loader->reset_world_streaming();
  auto* camera = dynamic_cast<game::Node3D*>(tree->root()->get_node("Camera"));
  if (!camera) return {};
  for (int i = 0; i < kFrames; ++i) {
    camera->set_position({camera_x(i), 12.0, 32.0});
    const double t0 = now_ms();
    tree->update(static_cast<float>(kDt));
    tree->render(renderer);
    frames[i].tree_ms = now_ms() - t0;
    if (streaming) {
      loader->update_world_streaming();
      const game::WorldStreaming::Stats& s = loader->world_streaming->stats;
      frames[i].step_ms = s.step_ms;
      frames[i].ops_ms = s.ops_ms;
      frames[i].guard_ms = s.guard_ms;
      frames[i].guard_waited = s.guard_waited;
    }
  }
  tree.reset();
  loader.reset();
  return frames;
}

void BM_MeadowFlight(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  const std::string root = std::string(TAVRIC_SOURCE_DIR) + "/examples/hello/";
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  for (auto _ : state) {
    const std::vector<FrameRecord> on = fly(true);
    const std::vector<FrameRecord> off = fly(false);
    if (on.empty() || off.empty()) {
      state.SkipWithError("the meadow did not load as a streamed world");
      return;
    }
    double step_sum = 0.0, step_worst = 0.0, extra_sum = 0.0, extra_worst = 0.0, off_sum = 0.0;
    double ratio_worst = 0.0, ops_sum = 0.0;
    std::vector<double> ratios;
    int counted = 0, guard_frames = 0, over = 0;
    for (int i = 0; i < kFrames; ++i) {
      off_sum += off[i].tree_ms;
      if (on[i].guard_waited) {
        ++guard_frames;
        continue;
      }
      const double step = on[i].step_ms - on[i].guard_ms;
      const double extra = std::max(0.0, step - on[i].ops_ms);
      const double ratio = off[i].tree_ms > 0.0 ? extra / off[i].tree_ms : 0.0;
      step_sum += step;
      ops_sum += on[i].ops_ms;
      extra_sum += extra;
      step_worst = std::max(step_worst, step);
      extra_worst = std::max(extra_worst, extra);
      ratio_worst = std::max(ratio_worst, ratio);
      ratios.push_back(ratio);
      if (ratio > 0.25) ++over;
      ++counted;
    }
    const double n = std::max(counted, 1);
    state.counters["stream_ms_mean"] = step_sum / n;
    state.counters["stream_ms_worst"] = step_worst;
    state.counters["ops_ms_mean"] = ops_sum / n;
    state.counters["beyond_ops_ms_mean"] = extra_sum / n;
    state.counters["beyond_ops_ms_worst"] = extra_worst;
    state.counters["frame_off_ms_mean"] = off_sum / kFrames;
    state.counters["ratio_worst"] = ratio_worst;
    // On a loaded machine single frames are preempted; the median and the
    // 99th percentile say what the streaming itself adds.
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
      state.counters["ratio_median"] = ratios[ratios.size() / 2];
      state.counters["ratio_p99"] = ratios[std::min(ratios.size() - 1, ratios.size() * 99 / 100)];
    }
    state.counters["frames_over_target"] = over;
    state.counters["guard_frames"] = guard_frames;
    double load[1] = {0.0};
    if (getloadavg(load, 1) == 1) state.counters["load_avg_1m"] = load[0];
  }
}
BENCHMARK(BM_MeadowFlight)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

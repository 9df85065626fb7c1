// Milliseconds per game frame of a VideoPlayer2D playing the 30 s 1080p clip
// at 30 Hz: the session's decode and conversion, the copy of the due frame,
// and its upload into the node's dynamic texture on the headless GPU device
// (lavapipe here). The GPU is waited for at the end, so its work counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "assets/gpu_readback.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "testkit/recording_renderer.h"
#include "video/video_player_2d.h"
#include "video_bench_clip.h"

namespace {

class GpuRenderer : public testkit::RecordingRenderer {
 public:
  explicit GpuRenderer(game::gpu::Device* device) : device_(device) {}
  game::gpu::Device* gpu_device() override { return device_; }

 private:
  game::gpu::Device* device_;
};

void BM_NodeFrameWithUpload(benchmark::State& state) {
  std::string error;
  std::unique_ptr<game::gpu::Device> device = testkit::make_test_device(error);
  if (!device) {
    state.SkipWithError(("no GPU device: " + error).c_str());
    return;
  }
  const std::string path = video_bench::clip();
  // The clip's folder is the project: the node opens it by its relative name.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  game::set_project_roots({.project = folder, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {folder});
  GpuRenderer renderer(device.get());
  int64_t frames = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    game::VideoPlayer2D node("Bench");
    node.video = path.substr(folder.size());
    node.play();
    if (!node.playing()) {
      state.SkipWithError("the clip did not open");
      return;
    }
    while (node.playing()) {
      node.process(1.0f / 30.0f);
      renderer.calls.clear();
      node.draw_2d(renderer);
      ++frames;
    }
    device->wait_for_idle();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ms_per_frame"] = frames > 0 ? 1000.0 * seconds / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_NodeFrameWithUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

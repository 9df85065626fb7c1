// The renderer's side of GPU pass timing: collecting finished frames at
// frame begin, attributing stage records to the graph pass that made them
// while the graph runs, and the "gpu" section of the statistics.
#include <ostream>

#include "renderer/sdl_gpu_renderer.h"

namespace game {

void SDLGpuRenderer::collect_gpu_timings() {
  std::vector<GpuFrameTiming> frames;
  if (gpu_timing_source_) gpu_timing_source_(frames);
  else gpu_timer_.collect(frames);
  append_gpu_frames(frames, gpu_window_, gpu_frame_times_);
}

void SDLGpuRenderer::take_gpu_times(std::vector<float>& out) {
  out.insert(out.end(), gpu_frame_times_.begin(), gpu_frame_times_.end());
  gpu_frame_times_.clear();
}

RenderGraph::PassHook SDLGpuRenderer::make_pass_timing_hook() {
  gpu_timer_.begin_frame(command_buffer_, graph_.frame());
  timing_current_pass_ = -1;
  timing_attributed_ = stats_.stages.size();
  return [this](const RGPass& pass, size_t position) {
    // Records made since the previous pass began belong to that pass.
    for (size_t i = timing_attributed_; i < stats_.stages.size(); ++i) stats_.stages[i].gpu_pass = timing_current_pass_;
    timing_attributed_ = stats_.stages.size();
    timing_current_pass_ = static_cast<int32_t>(position);
    gpu_timer_.mark_pass(command_buffer_, pass.name, pass.index);
  };
}

void SDLGpuRenderer::finish_pass_timing() {
  for (size_t i = timing_attributed_; i < stats_.stages.size(); ++i) stats_.stages[i].gpu_pass = timing_current_pass_;
  timing_attributed_ = stats_.stages.size();
  timing_current_pass_ = -1;
  gpu_timer_.end_frame(command_buffer_);
}

void SDLGpuRenderer::write_gpu_timing_section(std::ostream& out) const {
  out << ",\"gpu\":" << gpu_timing_json(gpu_timer_, gpu_window_, timed_pass_list(graph_), graph_.frame());
}

}  // namespace game

#pragma once
// GPU pass timing: the timer (unavailable on this GPU layer, which has no
// timestamp queries), the sliding window of measured frames, the per-frame
// GPU time list the window host drains, and the report functions that tie
// the window's pass times to the frame graph's passes and stage records.
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "renderer/graph/stage_record.h"

namespace game {

namespace gpu {
class Device;
struct CommandBuffer;
}  // namespace gpu
class RenderGraph;

struct GpuPassTiming {
  std::string name;  // the graph pass's name
  int32_t index = -1;
  double ms = -1.0;  // negative: not measured
};

struct GpuFrameTiming {
  uint64_t frame = 0;  // the graph's frame number when timed
  double gpu_ms = -1.0;
  std::vector<GpuPassTiming> passes;  // in execution order
};

inline constexpr size_t kGpuTimingWindowFrames = 60;
inline constexpr size_t kGpuFrameTimeListMax = 600;
using GpuTimingWindow = std::deque<GpuFrameTiming>;  // oldest first

class GpuPassTimer {
 public:
  // Unavailable, with the device's driver name (empty for none) in the reason.
  void initialize(const gpu::Device* device);
  // Without timestamp queries these record nothing and collect nothing.
  void begin_frame(gpu::CommandBuffer* command_buffer, uint64_t frame);
  void mark_pass(gpu::CommandBuffer* command_buffer, const char* name, int32_t index);
  void end_frame(gpu::CommandBuffer* command_buffer);
  void collect(std::vector<GpuFrameTiming>& out);

  bool available = false;
  bool passes_available = false;
  std::string backend;
  std::string method;
  std::string reason;
};

// Appends collected frames: a measured gpu_ms to the time list (the oldest
// dropped at 600), every frame to the window (trimmed to 60).
void append_gpu_frames(const std::vector<GpuFrameTiming>& frames, GpuTimingWindow& window,
                       std::deque<float>& frame_times);

struct TimedPassEntry {
  uint64_t position = 0;  // declaration position in the frame graph
  std::string name;
  int32_t index = -1;
};

// The graph's passes that were not culled, in declaration order.
std::vector<TimedPassEntry> timed_pass_list(const RenderGraph& graph);
// For each entry, how many earlier entries share its name and index.
std::vector<uint32_t> pass_occurrence_numbers(const std::vector<TimedPassEntry>& entries);

struct PassGpuStats {
  double mean = 0.0;
  double max = 0.0;
  uint64_t samples = 0;
};
PassGpuStats pass_gpu_stats(const GpuTimingWindow& window, const std::string& name, int32_t index,
                            uint32_t occurrence);
// One mean per entry; -1 without a sample.
std::vector<double> pass_gpu_means(const GpuTimingWindow& window, const std::vector<TimedPassEntry>& entries);
// One value per declared pass (culled ones included): -1, or the entry's mean.
std::vector<double> gpu_ms_by_graph_position(size_t pass_count, const std::vector<TimedPassEntry>& entries,
                                             const std::vector<double>& means);
// The "gpu" object: compact JSON, keys ascending.
std::string gpu_timing_json(const GpuPassTimer& timer, const GpuTimingWindow& window,
                            const std::vector<TimedPassEntry>& entries, uint64_t frame);
// ,"gpu_pass":…,"gpu_ms":… of one stage record; a time only when no other
// record of the frame carries the same graph pass.
void write_pass_gpu_time(std::ostream& out, const StageRecord& record, const std::vector<StageRecord>& records,
                         const std::vector<double>& by_position);

}  // namespace game

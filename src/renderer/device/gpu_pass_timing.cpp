// GPU pass timing on a GPU layer without timestamp queries: the timer says
// why it measures nothing, while the window, the pass attribution and the
// report run as they would with measurements.
#include "renderer/device/gpu_pass_timing.h"

#include <algorithm>
#include <ostream>

#include <nlohmann/json.hpp>

#include "core/json_line.h"
#include "gpu/device.h"
#include "renderer/graph/render_graph.h"

namespace game {

// Leaves both availability flags false and explains why in the reason. A null device, or one whose
// driver name is null, gives an empty backend, so the reason then ends in "(driver: )".
void GpuPassTimer::initialize(const gpu::Device* device) {
  available = false;
  passes_available = false;
  backend = device != nullptr && device->driver_name() != nullptr ? device->driver_name() : "";
  method.clear();
  reason = "SDL_GPU has no timestamp queries; the native path is Metal only (driver: " + backend + ")";
}

void GpuPassTimer::begin_frame(gpu::CommandBuffer*, uint64_t) {}
void GpuPassTimer::mark_pass(gpu::CommandBuffer*, const char*, int32_t) {}
void GpuPassTimer::end_frame(gpu::CommandBuffer*) {}
// Clearing matters even with nothing to report: a caller that reuses its vector would otherwise
// append the previous frames again.
void GpuPassTimer::collect(std::vector<GpuFrameTiming>& out) { out.clear(); }

// The time list and the window are filled by different rules. A frame whose gpu_ms is negative
// still takes a window slot, because its passes may carry times or it may show that nothing was
// measured, but it stays out of the time list. Frames are appended in the order given, which keeps
// the window oldest first as long as the input is.
void append_gpu_frames(const std::vector<GpuFrameTiming>& frames, GpuTimingWindow& window,
                       std::deque<float>& frame_times) {
  for (const GpuFrameTiming& f : frames) {
    if (f.gpu_ms >= 0.0) {
      // Making room before the push keeps the list at 600 entries: at 600 the oldest goes and the
      // new one restores the count.
      if (frame_times.size() >= kGpuFrameTimeListMax) frame_times.pop_front();
      frame_times.push_back(static_cast<float>(f.gpu_ms));
    }
    window.push_back(f);
    while (window.size() > kGpuTimingWindowFrames) window.pop_front();
  }
}

std::vector<TimedPassEntry> timed_pass_list(const RenderGraph& graph) {
  std::vector<TimedPassEntry> out;
  const std::vector<RGPass>& passes = graph.passes();
  for (size_t i = 0; i < passes.size(); ++i) {
    if (passes[i].culled) continue;
    // The position counts culled passes too, so it indexes the graph's own list and not this one.
    // With passes A, B and C where B is culled, the entries get positions 0 and 2. A null name
    // becomes an empty string.
    out.push_back({i, passes[i].name != nullptr ? passes[i].name : "", passes[i].index});
  }
  return out;
}

// Tells apart passes that share both name and index. Entries (blur, 0), (blur, 0), (blur, 1) give
// 0, 1, 0, since a different index starts its own count. Each entry is compared with all earlier
// ones, so the cost grows with the square of the list.
std::vector<uint32_t> pass_occurrence_numbers(const std::vector<TimedPassEntry>& entries) {
  std::vector<uint32_t> out(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (entries[j].name == entries[i].name && entries[j].index == entries[i].index) ++out[i];
    }
  }
  return out;
}

// Gathers one pass's times over the window, at most one sample per frame. The match relies on the
// occurrence number meaning the same in the timed frames as in the current entry list. Without
// samples the result stays all zero, so callers must test samples before using mean or max.
PassGpuStats pass_gpu_stats(const GpuTimingWindow& window, const std::string& name, int32_t index,
                            uint32_t occurrence) {
  PassGpuStats s;
  double sum = 0.0;
  for (const GpuFrameTiming& f : window) {
    uint32_t seen = 0;
    for (const GpuPassTiming& p : f.passes) {
      if (p.index != index || p.name != name) continue;
      // The count goes up after the comparison: for occurrence 1 the first match compares 0 and is
      // skipped, the second compares 1 and is used.
      if (seen++ != occurrence) continue;
      if (p.ms >= 0.0) {
        sum += p.ms;
        s.max = s.samples == 0 ? p.ms : std::max(s.max, p.ms);
        ++s.samples;
      }
      // Stands outside the test on ms, so an unmeasured match ends the search in this frame
      // without becoming a sample.
      break;
    }
  }
  if (s.samples != 0) s.mean = sum / static_cast<double>(s.samples);
  return s;
}

std::vector<double> pass_gpu_means(const GpuTimingWindow& window, const std::vector<TimedPassEntry>& entries) {
  const std::vector<uint32_t> occurrence = pass_occurrence_numbers(entries);
  std::vector<double> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PassGpuStats s = pass_gpu_stats(window, entries[i].name, entries[i].index, occurrence[i]);
    // A real mean may be 0.0, so a negative value marks the entry without samples.
    out.push_back(s.samples != 0 ? s.mean : -1.0);
  }
  return out;
}

std::vector<double> gpu_ms_by_graph_position(size_t pass_count, const std::vector<TimedPassEntry>& entries,
                                             const std::vector<double>& means) {
  std::vector<double> out(pass_count, -1.0);
  for (size_t i = 0; i < entries.size() && i < means.size(); ++i) {
    // Spreads the compact entry list back over declared positions. Three passes with entries at 0
    // and 2 and means 0.5 and 1.5 give 0.5, -1, 1.5. Positions past pass_count are dropped, not
    // written out of bounds.
    if (entries[i].position < pass_count) out[entries[i].position] = means[i];
  }
  return out;
}

std::string gpu_timing_json(const GpuPassTimer& timer, const GpuTimingWindow& window,
                            const std::vector<TimedPassEntry>& entries, uint64_t frame) {
  nlohmann::json j;
  j["available"] = timer.available;
  j["passes_available"] = timer.passes_available;
  j["backend"] = timer.backend;
  j["method"] = timer.method.empty() ? nlohmann::json(nullptr) : nlohmann::json(timer.method);
  j["reason"] = timer.reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(timer.reason);
  j["window_frames"] = kGpuTimingWindowFrames;
  j["frames"] = window.size();
  // The age of the newest window frame: at frame 105 with 102 newest it is 3. The comparison comes
  // first because the subtraction is unsigned and would wrap to a huge number if the window were
  // ahead.
  j["latency_frames"] = !window.empty() && frame >= window.back().frame ? nlohmann::json(frame - window.back().frame)
                                                                         : nlohmann::json(nullptr);
  double frame_sum = 0.0, frame_max = 0.0, passes_sum = 0.0;
  uint64_t frame_n = 0, passes_n = 0;
  for (const GpuFrameTiming& f : window) {
    if (f.gpu_ms >= 0.0) {
      frame_max = frame_n == 0 ? f.gpu_ms : std::max(frame_max, f.gpu_ms);
      frame_sum += f.gpu_ms;
      ++frame_n;
    }
    if (f.passes.empty()) continue;
    double sum = 0.0;
    bool all = true;
    for (const GpuPassTiming& p : f.passes) {
      all = all && p.ms >= 0.0;
      sum += p.ms;
    }
    // One unmeasured pass discards the whole frame's sum, because its negative time would
    // otherwise lower the total. The mean therefore covers fully timed frames, and passes_ms can
    // rest on fewer frames than frame_ms.
    if (!all) continue;
    passes_sum += sum;
    ++passes_n;
  }
  j["frame_ms"] = frame_n != 0 ? nlohmann::json(frame_sum / static_cast<double>(frame_n)) : nlohmann::json(nullptr);
  j["frame_max_ms"] = frame_n != 0 ? nlohmann::json(frame_max) : nlohmann::json(nullptr);
  j["passes_ms"] = passes_n != 0 ? nlohmann::json(passes_sum / static_cast<double>(passes_n)) : nlohmann::json(nullptr);
  nlohmann::json passes = nlohmann::json::array();
  const std::vector<uint32_t> occurrence = pass_occurrence_numbers(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TimedPassEntry& e = entries[i];
    const PassGpuStats s = pass_gpu_stats(window, e.name, e.index, occurrence[i]);
    nlohmann::json p;
    p["order"] = e.position;
    p["name"] = e.name;
    if (e.index >= 0) p["index"] = e.index;
    p["gpu_ms"] = s.samples != 0 ? nlohmann::json(s.mean) : nlohmann::json(nullptr);
    p["max_ms"] = s.samples != 0 ? nlohmann::json(s.max) : nlohmann::json(nullptr);
    p["samples"] = s.samples;
    passes.push_back(std::move(p));
  }
  j["passes"] = std::move(passes);
  return j.dump();
}

void write_pass_gpu_time(std::ostream& out, const StageRecord& record, const std::vector<StageRecord>& records,
                         const std::vector<double>& by_position) {
  // Has to come before the cast below, which would turn -1 into an enormous position. The text
  // opens with a comma, so the caller must already have written a member of the same object.
  if (record.gpu_pass < 0) {
    out << ",\"gpu_pass\":null,\"gpu_ms\":null";
    return;
  }
  out << ",\"gpu_pass\":" << record.gpu_pass << ",\"gpu_ms\":";
  const size_t position = static_cast<size_t>(record.gpu_pass);
  const double mean = position < by_position.size() ? by_position[position] : -1.0;
  // The count includes the record itself when it is in the list, so 1 means it has the pass to
  // itself. A pass time cannot be divided between several records, so shared passes write null.
  const auto sharing = std::count_if(records.begin(), records.end(),
                                     [&](const StageRecord& r) { return r.gpu_pass == record.gpu_pass; });
  if (sharing == 1 && mean >= 0.0) out << json_number(mean);
  else out << "null";
}

}  // namespace game

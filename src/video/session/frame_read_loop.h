#pragma once
// The rule by which a session reads its next due video frame from a decoder:
// empty decode rounds are retried 256 times in a row before the stream counts
// as stalled, and frames before the start time are decoded and dropped.
#include <functional>

namespace game {

enum class FramePull { Frame, Empty, End, Failed };
enum class FrameReadOutcome { Frame, Ended, Stalled, Failed };

inline constexpr int kMaxEmptyVideoReads = 256;

// `pull` runs one decode round; on Frame it writes the frame's time. A frame
// earlier than start_time - 0.0001 (when start_time > 0) is dropped by
// calling `drop` and the loop reads on.
FrameReadOutcome read_due_frame(const std::function<FramePull(double& time)>& pull, const std::function<void()>& drop,
                                double start_time, double& time);

}  // namespace game

/*
 * Turns decode rounds, each ending in a frame, nothing, the end or a failure, into one answer,
 * setting `time` only when a frame is returned.
 */
#include "video/session/frame_read_loop.h"

namespace game {

FrameReadOutcome read_due_frame(const std::function<FramePull(double& time)>& pull, const std::function<void()>& drop,
                                double start_time, double& time) {
  int empty = 0;
  for (;;) {
    double t = 0.0;
    switch (pull(t)) {
      case FramePull::Failed:
        return FrameReadOutcome::Failed;
      case FramePull::End:
        return FrameReadOutcome::Ended;
      case FramePull::Empty:
        if (++empty > kMaxEmptyVideoReads) return FrameReadOutcome::Stalled;
        continue;
      case FramePull::Frame:
        // Frames about to be dropped reset the count too, so only consecutive empty rounds stall.
        empty = 0;
        if (start_time > 0.0 && t < start_time - 0.0001) {
          if (drop) drop();
          continue;
        }
        time = t;
        return FrameReadOutcome::Frame;
    }
  }
}

}  // namespace game

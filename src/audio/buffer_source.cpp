/*
 * Plays interleaved samples from memory: read() copies from position_ and moves it on, and seek()
 * sets it.
 */
#include "audio/buffer_source.h"

#include <algorithm>
#include <cstring>

namespace game {

BufferSource::BufferSource(MixFormat format, std::vector<float> samples)
    : format_(format), samples_(std::move(samples)) {
  if (format_.channels == 0) format_.channels = 1;
  // Whole frames only: 10 samples in 3 channels make 3 frames, and the last sample is never read.
  frames_ = samples_.size() / format_.channels;
}

uint32_t BufferSource::read(float* out, uint32_t frames, bool loop) {
  uint32_t done = 0;
  while (done < frames) {
    if (position_ >= frames_) {
      if (!loop || frames_ == 0) break;
      position_ = 0;
    }
    const uint64_t n = std::min<uint64_t>(frames - done, frames_ - position_);
    std::memcpy(out + static_cast<size_t>(done) * format_.channels,
                samples_.data() + position_ * format_.channels, n * format_.channels * sizeof(float));
    done += static_cast<uint32_t>(n);
    position_ += n;
  }
  return done;
}

bool BufferSource::seek(uint64_t frame) {
  // Seeking to exactly frames_ is allowed; the next read then returns 0, or wraps when looping.
  if (frame > frames_) return false;
  position_ = frame;
  return true;
}

}  // namespace game

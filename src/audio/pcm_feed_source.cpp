/*
 * Feeds a voice from the ring and pads any shortfall with zeros.
 */
#include "audio/pcm_feed_source.h"

#include <cstring>

namespace game {

// 200 ms of frames at the feed's rate.
PcmFeedSource::PcmFeedSource(uint32_t channels, uint32_t sample_rate)
    : sample_rate_(sample_rate), ring_(channels, sample_rate / 5) {}

uint32_t PcmFeedSource::read(float* out, uint32_t frames, bool) {
  const uint32_t got = ring_.read(out, frames);
  if (got < frames) {
    std::memset(out + static_cast<size_t>(got) * ring_.channels(), 0,
                static_cast<size_t>(frames - got) * ring_.channels() * sizeof(float));
  }
  // Reports the full count even when short: a 0 would make fetch_frame set source_done and end the
  // voice.
  return frames;
}

}  // namespace game

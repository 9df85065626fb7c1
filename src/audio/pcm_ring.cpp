/*
 * Passes interleaved frames from one writer to one reader through two running counters. Each side
 * stores only its own counter, with release after its copy, and acquire-loads the other's, so
 * samples or freed room are visible before they are used.
 */
#include "audio/pcm_ring.h"

#include <algorithm>
#include <cstring>

namespace game {

PcmRing::PcmRing(uint32_t channels, uint32_t capacity_frames)
    : channels_(channels), capacity_(capacity_frames), data_(static_cast<size_t>(channels) * capacity_frames, 0.0f) {}

uint32_t PcmRing::write(const float* frames, uint32_t count) {
  const uint64_t w = written_.load(std::memory_order_relaxed);
  const uint64_t r = read_.load(std::memory_order_acquire);
  // The counters are reduced modulo capacity_ only for indexing, so a full ring (w - r ==
  // capacity_) differs from an empty one (w == r).
  const uint32_t room = capacity_ - static_cast<uint32_t>(w - r);
  const uint32_t n = std::min(count, room);
  uint32_t at = static_cast<uint32_t>(w % capacity_);
  uint32_t done = 0;
  while (done < n) {
    // Splits at the ring's end: capacity 8, at 6, n 5 copies 2 frames, then 3 from slot 0.
    const uint32_t run = std::min(n - done, capacity_ - at);
    std::memcpy(data_.data() + static_cast<size_t>(at) * channels_, frames + static_cast<size_t>(done) * channels_,
                static_cast<size_t>(run) * channels_ * sizeof(float));
    done += run;
    at = 0;
  }
  written_.store(w + n, std::memory_order_release);
  return n;
}

uint32_t PcmRing::read(float* out, uint32_t count) {
  const uint64_t r = read_.load(std::memory_order_relaxed);
  const uint64_t w = written_.load(std::memory_order_acquire);
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(w - r));
  uint32_t at = static_cast<uint32_t>(r % capacity_);
  uint32_t done = 0;
  while (done < n) {
    const uint32_t run = std::min(n - done, capacity_ - at);
    std::memcpy(out + static_cast<size_t>(done) * channels_, data_.data() + static_cast<size_t>(at) * channels_,
                static_cast<size_t>(run) * channels_ * sizeof(float));
    done += run;
    at = 0;
  }
  read_.store(r + n, std::memory_order_release);
  return n;
}

uint32_t PcmRing::available() const {
  const uint64_t w = written_.load(std::memory_order_acquire);
  const uint64_t r = read_.load(std::memory_order_acquire);
  // Both counters may advance between the two loads, leaving r above w; the unsigned difference
  // would then wrap.
  return w > r ? static_cast<uint32_t>(w - r) : 0;
}

}  // namespace game

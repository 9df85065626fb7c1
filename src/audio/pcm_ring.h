#pragma once
// A single-producer single-consumer ring of interleaved float frames, in one
// block. The main thread writes, the mixing thread reads; no lock is taken.
#include <atomic>
#include <cstdint>
#include <vector>

namespace game {

class PcmRing {
 public:
  PcmRing(uint32_t channels, uint32_t capacity_frames);
  // Frames copied in: as many as fit; the rest stays with the caller.
  uint32_t write(const float* frames, uint32_t count);
  // Frames copied out: as many as are queued.
  uint32_t read(float* out, uint32_t count);
  // Written and not yet read.
  uint32_t available() const;
  uint32_t capacity() const { return capacity_; }
  uint32_t channels() const { return channels_; }

 private:
  uint32_t channels_;
  uint32_t capacity_;
  std::vector<float> data_;
  // Running frame counts; their difference is what is queued.
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> read_{0};
};

}  // namespace game

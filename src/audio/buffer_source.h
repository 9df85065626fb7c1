#pragma once
// A source over frames held in memory (a decoded sound, a test signal).
#include <vector>

#include "audio/mix_types.h"

namespace game {

class BufferSource final : public MixSource {
 public:
  BufferSource(MixFormat format, std::vector<float> samples);
  MixFormat format() const override { return format_; }
  uint32_t read(float* out, uint32_t frames, bool loop) override;
  bool seek(uint64_t frame) override;
  std::optional<uint64_t> length() const override { return frames_; }

 private:
  MixFormat format_;
  std::vector<float> samples_;
  uint64_t frames_ = 0;
  uint64_t position_ = 0;
};

}  // namespace game

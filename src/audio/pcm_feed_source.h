#pragma once
// The source a PCM feed's voice plays: its ring, zero-filled when short, so
// an empty feed plays silence and never reaches its end.
#include "audio/mix_types.h"
#include "audio/pcm_ring.h"

namespace game {

class PcmFeedSource final : public MixSource {
 public:
  PcmFeedSource(uint32_t channels, uint32_t sample_rate);
  MixFormat format() const override { return {sample_rate_, ring_.channels()}; }
  uint32_t read(float* out, uint32_t frames, bool loop) override;
  // Seeking changes nothing and succeeds.
  bool seek(uint64_t) override { return true; }
  PcmRing& ring() { return ring_; }

 private:
  uint32_t sample_rate_;
  PcmRing ring_;
};

}  // namespace game

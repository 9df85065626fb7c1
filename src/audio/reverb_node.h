#pragma once
// The bus reverb: a stereo Schroeder-Moorer reverberator of the Freeverb
// design. Eight parallel low-pass-feedback combs and four series all-passes
// per channel; the right channel's lines are 23 samples longer than the
// left's. Delay lines are allocated at init only, so processing never
// allocates; the node runs every block, so its tail rings out after the
// input stops.
#include <array>
#include <cstdint>
#include <vector>

#include "audio/mix_types.h"

namespace game {

class MixGraph;

struct ReverbParams {
  float room_size = 0.5f;
  float damping = 0.5f;
  float wet = 0.33f;
  float dry = 0.7f;
  float width = 1.0f;
};

struct ReverbComb {
  std::vector<float> buffer;
  int32_t index = 0;
  float store = 0;
};

struct ReverbAllpass {
  std::vector<float> buffer;
  int32_t index = 0;
};

class ReverbNode final : public MixEffect {
 public:
  void process(float* samples, uint32_t frames) override;

  uint32_t channels = 0;
  uint32_t sample_rate = 0;
  // The parameters as given (never clamped here).
  float room_size = 0, damping = 0, wet = 0, dry = 0, width = 0;
  // Derived from them; room_size and damping are held in [0, 1] first so
  // the combs' feedback stays below 1.
  float feedback = 0, damp1 = 0, damp2 = 0, wet1 = 0, wet2 = 0, dry_gain = 0;
  std::array<std::array<ReverbComb, 8>, 2> combs;
  std::array<std::array<ReverbAllpass, 4>, 2> allpasses;
};

// The delay tuning at 44100 Hz; channel 1 adds kReverbStereoSpread.
inline constexpr std::array<int32_t, 8> kReverbCombTuning = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
inline constexpr std::array<int32_t, 4> kReverbAllpassTuning = {556, 441, 341, 225};
inline constexpr int32_t kReverbStereoSpread = 23;

// max(1, round-half-away((tuning + spread) * rate / 44100)), in float32.
int32_t reverb_line_length(int32_t tuning, int32_t spread, uint32_t sample_rate);

// kMixInvalidArgs for a null graph or node or 0 channels; else sizes the
// lines at the graph's rate, clears them and derives the gains. A set-up
// that fails (more channels than the mixer carries, lines that cannot be
// allocated) is logged with its result, which is returned.
int32_t reverb_node_init(const MixGraph* graph, uint32_t channels, const ReverbParams& params, ReverbNode* node);
// Stores the five values and derives the gains again; the lines keep their contents.
void reverb_node_set_params(ReverbNode* node, const ReverbParams& params);
// Empties every line.
void reverb_node_uninit(ReverbNode* node);

}  // namespace game

#include "audio/reverb_node.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/mix_graph.h"
#include "platform/log.h"

namespace game {
namespace {

// A derivation input held where the combs stay stable; non-finite is the
// middle of the range.
float held_unit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.5f; }

void derive(ReverbNode& n) {
  const float room = held_unit(n.room_size);
  const float damp = held_unit(n.damping);
  const float wet = finite_or_zero(n.wet);
  const float width = finite_or_zero(n.width);
  n.feedback = room * 0.28f + 0.7f;
  n.damp1 = damp * 0.4f;
  n.damp2 = 1.0f - damp * 0.4f;
  n.wet1 = (width * 0.5f + 0.5f) * (wet * 3.0f);
  n.wet2 = (1.0f - width) * (wet * 3.0f) * 0.5f;
  n.dry_gain = finite_or_zero(n.dry) * 2.0f;
}

inline float comb_step(ReverbComb& c, float x, float feedback, float damp1, float damp2) {
  const float y = c.buffer[c.index];
  c.store = y * damp2 + c.store * damp1;
  c.buffer[c.index] = x + c.store * feedback;
  if (++c.index >= static_cast<int32_t>(c.buffer.size())) c.index = 0;
  return y;
}

inline float allpass_step(ReverbAllpass& a, float x) {
  const float b = a.buffer[a.index];
  a.buffer[a.index] = x + b * 0.5f;
  if (++a.index >= static_cast<int32_t>(a.buffer.size())) a.index = 0;
  return b - x;
}

float run_bank(ReverbNode& n, int bank, float x) {
  float s = 0;
  for (ReverbComb& c : n.combs[bank]) s += comb_step(c, x, n.feedback, n.damp1, n.damp2);
  for (ReverbAllpass& a : n.allpasses[bank]) s = allpass_step(a, s);
  return s;
}

// No real sample rate needs a line this long (384 kHz needs about 14 000
// samples); a rate that would is refused rather than allocated.
constexpr int32_t kMaxReverbLine = 1 << 20;

// Sizes every delay line at `sample_rate` and clears it; kMixOutOfMemory when
// a line is too long or cannot be allocated.
int32_t reverb_allocate_lines(ReverbNode& node, uint32_t sample_rate) {
  auto size_line = [sample_rate](std::vector<float>& buffer, int32_t tuning, int32_t spread) {
    const int32_t length = reverb_line_length(tuning, spread, sample_rate);
    if (length > kMaxReverbLine) return false;
    buffer.assign(static_cast<size_t>(length), 0.0f);
    return true;
  };
  try {
    for (int bank = 0; bank < 2; ++bank) {
      const int32_t spread = bank == 0 ? 0 : kReverbStereoSpread;
      for (size_t i = 0; i < 8; ++i) {
        ReverbComb& c = node.combs[bank][i];
        if (!size_line(c.buffer, kReverbCombTuning[i], spread)) return kMixOutOfMemory;
        c.index = 0;
        c.store = 0;
      }
      for (size_t i = 0; i < 4; ++i) {
        ReverbAllpass& a = node.allpasses[bank][i];
        if (!size_line(a.buffer, kReverbAllpassTuning[i], spread)) return kMixOutOfMemory;
        a.index = 0;
      }
    }
  } catch (const std::bad_alloc&) {
    return kMixOutOfMemory;
  }
  return kMixSuccess;
}

}  // namespace

int32_t reverb_line_length(int32_t tuning, int32_t spread, uint32_t sample_rate) {
  const float scale = static_cast<float>(sample_rate) / 44100.0f;
  const float length = static_cast<float>(tuning + spread) * scale;
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(length)));
}

int32_t reverb_node_init(const MixGraph* graph, uint32_t channels, const ReverbParams& params, ReverbNode* node) {
  if (graph == nullptr || node == nullptr || channels == 0) return kMixInvalidArgs;
  // The node's set-up: it joins the graph only with a channel count the mixer
  // carries and delay lines it could allocate; a failure leaves it out.
  int32_t result = kMixSuccess;
  if (channels > kMixMaxChannels) result = kMixInvalidArgs;
  if (result == kMixSuccess) result = reverb_allocate_lines(*node, graph->format().sample_rate);
  if (result != kMixSuccess) {
    platform::log_info("reverb_node_init: ma_node_init failed (%d)", result);
    return result;
  }
  node->channels = channels;
  node->sample_rate = graph->format().sample_rate;
  reverb_node_set_params(node, params);
  return kMixSuccess;
}

void reverb_node_set_params(ReverbNode* node, const ReverbParams& params) {
  if (node == nullptr) return;
  node->room_size = params.room_size;
  node->damping = params.damping;
  node->wet = params.wet;
  node->dry = params.dry;
  node->width = params.width;
  derive(*node);
}

void reverb_node_uninit(ReverbNode* node) {
  if (node == nullptr) return;
  for (auto& bank : node->combs) {
    for (ReverbComb& c : bank) c.buffer.clear();
  }
  for (auto& bank : node->allpasses) {
    for (ReverbAllpass& a : bank) a.buffer.clear();
  }
  node->channels = 0;
}

void ReverbNode::process(float* samples, uint32_t frames) {
  // An uninitialised node (no lines) passes its input through.
  if (channels == 0 || combs[0][0].buffer.empty()) return;
  if (channels < 2) {
    const float wet_sum = wet1 + wet2;
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = samples[i];
      const float s = run_bank(*this, 0, x * 0.015f);
      samples[i] = wet_sum * s + x * dry_gain;
    }
    return;
  }
  // Channels past the second pass through untouched (processing is in place).
  for (uint32_t i = 0; i < frames; ++i) {
    float* f = samples + static_cast<size_t>(i) * channels;
    const float l = f[0], r = f[1];
    const float x = (l + r) * 0.015f;
    const float sl = run_bank(*this, 0, x);
    const float sr = run_bank(*this, 1, x);
    f[0] = sl * wet1 + sr * wet2 + l * dry_gain;
    f[1] = sr * wet1 + sl * wet2 + r * dry_gain;
  }
}

}  // namespace game

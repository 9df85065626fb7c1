// The render function: runs on the mixing thread (or the main thread when
// offline). It touches only what the current plan names and allocates,
// frees, locks and logs nothing.
#include <algorithm>
#include <cstring>

#include "audio/mix_graph.h"
#include "audio/mix_graph_state.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace game {
namespace {

// The next source frame. A refill asks only for what the block still needs
// (`want`), so a feed is never read ahead of the mix by more than a frame or
// two and frames written just in time are not taken as an underrun.
bool fetch_frame(MixVoiceState& v, float* frame, uint32_t want) {
  const uint32_t sc = v.source_format.channels;
  if (v.window_pos >= v.window_len) {
    if (v.source_done) return false;
    v.window_len = v.source->read(v.window.data(), std::clamp<uint32_t>(want, 1, kMixVoiceWindowFrames), v.looping);
    v.window_pos = 0;
    if (v.window_len == 0) {
      v.source_done = true;
      return false;
    }
  }
  const float* src = v.window.data() + static_cast<size_t>(v.window_pos) * sc;
  for (uint32_t c = 0; c < sc; ++c) frame[c] = src[c];
  ++v.window_pos;
  return true;
}

void end_voice(MixVoiceState& v) {
  v.playing.store(false, std::memory_order_relaxed);
  v.at_end.store(true, std::memory_order_relaxed);
  v.primed = false;
}

// Source frames the rest of a block needs at this step, with the resampler's
// one frame ahead.
inline uint32_t frames_wanted(uint32_t remaining, double step) {
  const double n = static_cast<double>(remaining) * step + 2.0;
  return n >= kMixVoiceWindowFrames ? kMixVoiceWindowFrames : static_cast<uint32_t>(n);
}

// Steps the resampler past one output frame; false when the voice ended.
inline bool advance(MixVoiceState& v, double step, uint32_t want) {
  v.frac += step;
  while (v.frac >= 1.0) {
    v.frac -= 1.0;
    if (v.draining) return false;
    v.prev = v.cur;
    if (!fetch_frame(v, v.cur.data(), want)) {
      v.cur.fill(0.0f);
      v.draining = true;
    }
  }
  return true;
}

// Adds one frame of source channels to C output channels with their gains.
inline void add_frame(float* d, const float* s, uint32_t sc, uint32_t channels, const float* gain) {
  if (sc == 1) {
    for (uint32_t c = 0; c < channels; ++c) d[c] += s[0] * gain[c];
  } else if (channels == 1) {
    // More source channels than outputs: their average.
    float sum = 0;
    for (uint32_t c = 0; c < sc; ++c) sum += s[c];
    d[0] += sum / static_cast<float>(sc) * gain[0];
  } else {
    const uint32_t n = std::min(sc, channels);
    for (uint32_t c = 0; c < n; ++c) d[c] += s[c] * gain[c];
  }
}

// Source rate equals the engine's at pitch 1: frames pass as they are, with
// no look-ahead.
void mix_direct(MixVoiceState& v, float* dest, uint32_t channels, uint32_t begin, uint32_t end, const float* gain) {
  const uint32_t sc = v.source_format.channels;
  std::array<float, kMixMaxChannels> frame{};
  float* d = dest + static_cast<size_t>(begin) * channels;
  for (uint32_t i = begin; i < end; ++i, d += channels) {
    if (!fetch_frame(v, frame.data(), end - i)) return end_voice(v);
    add_frame(d, frame.data(), sc, channels, gain);
  }
}

// The common case (a mono sound resampled into stereo), with the resampler's
// state in registers and the window read in place; the refill stays out of line.
void mix_mono_to_stereo(MixVoiceState& v, float* d, uint32_t begin, uint32_t end, double step, float g0, float g1) {
  float prev = v.prev[0], cur = v.cur[0];
  double frac = v.frac;
  const float* window = v.window.data();
  uint32_t pos = v.window_pos, len = v.window_len;
  bool ended = false;
  for (uint32_t i = begin; i < end; ++i, d += 2) {
    const float s = prev + (cur - prev) * static_cast<float>(frac);
    d[0] += s * g0;
    d[1] += s * g1;
    frac += step;
    while (frac >= 1.0) {
      frac -= 1.0;
      if (v.draining) {
        ended = true;
        break;
      }
      prev = cur;
      if (pos < len) {
        cur = window[pos++];
        continue;
      }
      v.window_pos = pos;
      if (!fetch_frame(v, &cur, frames_wanted(end - i, step))) {
        cur = 0.0f;
        v.draining = true;
      }
      pos = v.window_pos;
      len = v.window_len;
    }
    if (ended) break;
  }
  v.prev[0] = prev;
  v.cur[0] = cur;
  v.frac = frac;
  v.window_pos = pos;
  if (ended) end_voice(v);
}

// Adds frames [begin, end) of the voice into `dest` (C interleaved channels).
void mix_voice(MixVoiceState& v, float* dest, uint32_t channels, uint32_t begin, uint32_t end) {
  const uint32_t sc = v.source_format.channels;
  const double step = v.rate_ratio * static_cast<double>(v.pitch);
  std::array<float, kMixMaxChannels> gain;
  gain.fill(v.volume);
  if (channels >= 2) {
    if (v.pan > 0) gain[0] *= 1.0f - v.pan;
    if (v.pan < 0) gain[1] *= 1.0f + v.pan;
  }
  if (!v.primed && step == 1.0) return mix_direct(v, dest, channels, begin, end, gain.data());
  if (!v.primed) {
    if (!fetch_frame(v, v.prev.data(), frames_wanted(end - begin, step))) return end_voice(v);
    if (!fetch_frame(v, v.cur.data(), frames_wanted(end - begin, step))) {
      v.cur.fill(0.0f);
      v.draining = true;
    }
    v.frac = 0;
    v.primed = true;
  }
  float* d = dest + static_cast<size_t>(begin) * channels;
  if (sc == 1 && channels == 2) return mix_mono_to_stereo(v, d, begin, end, step, gain[0], gain[1]);
  std::array<float, kMixMaxChannels> frame{};
  for (uint32_t i = begin; i < end; ++i, d += channels) {
    const float t = static_cast<float>(v.frac);
    for (uint32_t c = 0; c < sc; ++c) frame[c] = v.prev[c] + (v.cur[c] - v.prev[c]) * t;
    add_frame(d, frame.data(), sc, channels, gain.data());
    if (!advance(v, step, frames_wanted(end - i, step))) return end_voice(v);
  }
}

// Fader times own gain over the block, then the chain, then into `dest`.
void run_group(const MixPlan::Group& entry, float* dest, uint32_t channels, uint32_t frames) {
  MixGroupState& g = *entry.group;
  float* buf = g.buffer.data();
  const float gain_step = (g.target_gain - g.applied_gain) / static_cast<float>(frames);
  const bool constant = g.fade_pos >= g.fade_length && gain_step == 0.0f;
  if (constant) {
    const float k = g.fade_to * g.applied_gain;
    if (k != 1.0f) {
      for (uint32_t i = 0; i < frames * channels; ++i) buf[i] *= k;
    }
  } else {
    float own = g.applied_gain;
    for (uint32_t i = 0; i < frames; ++i) {
      float fader = g.fade_to;
      if (g.fade_pos < g.fade_length) {
        fader = g.fade_from + (g.fade_to - g.fade_from) *
                                  static_cast<float>(static_cast<double>(g.fade_pos) / static_cast<double>(g.fade_length));
        ++g.fade_pos;
      }
      own += gain_step;
      const float k = fader * own;
      for (uint32_t c = 0; c < channels; ++c) buf[i * channels + c] *= k;
    }
  }
  g.applied_gain = g.target_gain;
  for (MixEffect* effect : entry.chain) effect->process(buf, frames);
  for (uint32_t i = 0; i < frames * channels; ++i) dest[i] += buf[i];
}

}  // namespace

void MixGraph::render(float* out, uint32_t frames) {
#if defined(__SSE__)
  // Decaying filter and reverb states must not fall into denormals.
  const unsigned int csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush-to-zero, denormals-are-zero
#endif
  while (frames > 0) {
    const uint32_t n = std::min(frames, kMixBlockFrames);
    render_block(out, n);
    out += static_cast<size_t>(n) * format_.channels;
    frames -= n;
  }
#if defined(__SSE__)
  _mm_setcsr(csr);
#endif
}

void MixGraph::render_block(float* out, uint32_t n) {
  const uint32_t channels = format_.channels;
  const size_t samples = static_cast<size_t>(n) * channels;
  const MixPlan& plan = *plan_;
  const uint64_t clock = clock_.load(std::memory_order_relaxed);
  std::memset(out, 0, samples * sizeof(float));
  for (const MixPlan::Group& entry : plan.groups) std::memset(entry.group->buffer.data(), 0, samples * sizeof(float));
  for (const MixPlan::Voice& entry : plan.voices) {
    MixVoiceState& v = *entry.voice;
    if (!v.playing.load(std::memory_order_relaxed)) continue;
    uint32_t begin = 0;
    if (v.start_frame > clock) {
      if (v.start_frame - clock >= n) continue;
      begin = static_cast<uint32_t>(v.start_frame - clock);
    }
    mix_voice(v, entry.target ? entry.target->buffer.data() : out, channels, begin, n);
  }
  // Children were created after their parents: walking backwards runs every
  // bus before the one it feeds.
  for (auto it = plan.groups.rbegin(); it != plan.groups.rend(); ++it) {
    run_group(*it, it->parent ? it->parent->buffer.data() : out, channels, n);
  }
  const float master = render_output_gain_;
  if (master != 1.0f) {
    for (size_t i = 0; i < samples; ++i) out[i] *= master;
  }
  clock_.store(clock + n, std::memory_order_release);
}

}  // namespace game

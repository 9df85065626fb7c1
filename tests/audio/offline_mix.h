#pragma once
// Shared pieces of the mixer tests: an offline server built from a config,
// known signals, and measurements of what comes out.
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_server.h"
#include "audio/buffer_source.h"

namespace audio_test {

// Interleaved frames of `channels` copies of one mono signal.
inline std::vector<float> interleave(const std::vector<float>& mono, uint32_t channels) {
  std::vector<float> out(mono.size() * channels);
  for (size_t i = 0; i < mono.size(); ++i) {
    for (uint32_t c = 0; c < channels; ++c) out[i * channels + c] = mono[i];
  }
  return out;
}

inline std::vector<float> sine(double hz, double rate, size_t frames, float amplitude = 1.0f) {
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return out;
}

inline std::vector<float> constant(float value, size_t frames) { return std::vector<float>(frames, value); }

// One channel of interleaved frames.
inline std::vector<float> channel(const std::vector<float>& frames, uint32_t channels, uint32_t c) {
  std::vector<float> out(frames.size() / channels);
  for (size_t i = 0; i < out.size(); ++i) out[i] = frames[i * channels + c];
  return out;
}

inline double rms(const std::vector<float>& s, size_t begin, size_t end) {
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

inline std::unique_ptr<game::BufferSource> mono_source(std::vector<float> samples, uint32_t rate = 48000) {
  return std::make_unique<game::BufferSource>(game::MixFormat{rate, 1}, std::move(samples));
}

// An offline server (48000 Hz stereo) over `config`.
struct OfflineMix {
  game::AudioServer server;
  explicit OfflineMix(const game::AudioConfig& config = {}) {
    server.initialize(config, config.ducking, config.max_voices, true);
  }
  // Renders `frames` frames of the whole mix.
  std::vector<float> render(int32_t frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    server.render_offline(out.data(), frames);
    return out;
  }
};

inline game::AudioBusConfig bus(const std::string& name, std::vector<game::AudioEffectConfig> effects = {},
                                const std::string& parent = "") {
  game::AudioBusConfig b;
  b.name = name;
  b.parent = parent;
  b.effects = std::move(effects);
  return b;
}

inline game::AudioEffectConfig filter(game::AudioEffectType type, float cutoff, int32_t order) {
  game::AudioEffectConfig e;
  e.type = type;
  e.cutoff_hz = cutoff;
  e.order = order;
  return e;
}

}  // namespace audio_test

#pragma once
// The graph's objects as the mixing thread sees them (private to the graph).
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/mix_types.h"

namespace game {

struct MixGroupState {
  MixGroupState* parent = nullptr;  // main thread only; null: the endpoint
  std::vector<MixEffect*> chain;    // main thread's copy; the plan holds its own
  std::vector<float> buffer;        // one block of the graph's channels
  // Fader: linear from fade_from to fade_to over fade_length frames.
  float fade_from = 1.0f, fade_to = 1.0f;
  uint64_t fade_length = 0, fade_pos = 0;
  // Own gain: the block moves applied_gain to target_gain.
  float target_gain = 1.0f, applied_gain = 1.0f;
};

// Source frames a voice reads at a time.
inline constexpr uint32_t kMixVoiceWindowFrames = 256;

struct MixVoiceState {
  std::unique_ptr<MixSource> source;
  MixFormat source_format;
  MixGroupState* target = nullptr;  // main thread only; null: the endpoint
  // Parameters (stored under the lock).
  float volume = 1.0f, pan = 0.0f, pitch = 1.0f;
  bool looping = false;
  uint64_t start_frame = 0;
  std::atomic<bool> playing{false};
  std::atomic<bool> at_end{false};
  // Resampler: output = prev + (cur - prev) * frac.
  std::array<float, kMixMaxChannels> prev{}, cur{};
  double frac = 0;
  double rate_ratio = 1;  // source rate / engine rate
  bool primed = false;
  bool draining = false;  // the source has no frame after `cur`
  std::vector<float> window;
  uint32_t window_pos = 0, window_len = 0;
  bool source_done = false;
};

struct MixPlan {
  struct Group {
    MixGroupState* group;
    MixGroupState* parent;  // null: the endpoint
    std::vector<MixEffect*> chain;
  };
  struct Voice {
    MixVoiceState* voice;
    MixGroupState* target;
  };
  std::vector<Group> groups;  // creation order (parents before children)
  std::vector<Voice> voices;
};

}  // namespace game

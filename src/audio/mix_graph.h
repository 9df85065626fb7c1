#pragma once
// The mixing graph: an endpoint with an output gain, groups (buses) with a
// linear fader and a gain of their own, an effect chain per group, and voices
// that play a source into a group or the endpoint. One render function serves
// the device callback and the offline pull alike.
//
// Threads: every call but render() is for the main thread. Structure
// (groups, chains, voices) is published to the mixing thread as an immutable
// plan built off the lock and swapped under it; parameters are plain stores
// under the same lock. Objects a new plan no longer names are freed after
// the swap, so the mixing thread never allocates, frees, locks or logs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/mix_types.h"

namespace game {

struct MixPlan;
struct MixGroupState;
struct MixVoiceState;

// How the graph excludes the mixing thread while it edits (the device's lock).
struct MixLock {
  void (*lock)(void* context) = nullptr;
  void (*unlock)(void* context) = nullptr;
  void* context = nullptr;
};

class MixGraph {
 public:
  explicit MixGraph(MixFormat format);
  ~MixGraph();
  MixGraph(const MixGraph&) = delete;
  MixGraph& operator=(const MixGraph&) = delete;

  const MixFormat& format() const { return format_; }
  void set_lock(const MixLock& lock) { lock_ = lock; }

  // Runs `edit` with the mixing thread held off; keep it to a few stores.
  template <class F>
  void edit(F&& edit) {
    if (lock_.lock) lock_.lock(lock_.context);
    edit();
    if (lock_.unlock) lock_.unlock(lock_.context);
  }

  // ---- endpoint -------------------------------------------------------------
  void set_output_gain(float gain);
  float output_gain() const { return output_gain_; }

  // ---- groups -----------------------------------------------------------------
  // A group feeding `parent` (a zero id: the endpoint). Fader and gain start at 1.
  MixGroupId create_group(MixGroupId parent);
  void destroy_group(MixGroupId group);
  bool has_group(MixGroupId group) const;
  // Moves the fader linearly from `from` to `to` over `frames` frames, starting
  // with the next rendered frame; 0 frames sets `to` at once. While an
  // earlier ramp is still running the new one starts from its current value.
  void set_group_fade(MixGroupId group, float from, float to, uint64_t frames);
  // The group's own gain (ducking); the change is spread over one block.
  void set_group_gain(MixGroupId group, float gain);
  // The chain in signal order, replacing the old one. The graph does not own
  // effects; an effect taken out must live until this call returns.
  void set_group_effects(MixGroupId group, std::vector<MixEffect*> chain);

  // ---- voices -------------------------------------------------------------------
  // A stopped voice playing `source` into `group` (a zero id: the endpoint).
  MixVoiceId create_voice(std::unique_ptr<MixSource> source, MixGroupId group);
  void destroy_voice(MixVoiceId voice);
  bool has_voice(MixVoiceId voice) const;
  void start_voice(MixVoiceId voice);
  void stop_voice(MixVoiceId voice);
  void set_voice_volume(MixVoiceId voice, float volume);
  // Balance: pan > 0 scales the left channel by 1 - pan, pan < 0 the right by 1 + pan.
  void set_voice_pan(MixVoiceId voice, float pan);
  // Playback speed by resampling; a pitch <= 0 (or not finite) is ignored.
  void set_voice_pitch(MixVoiceId voice, float pitch);
  // The voice's pitch (1 for an unknown voice).
  float voice_pitch(MixVoiceId voice) const;
  void set_voice_looping(MixVoiceId voice, bool looping);
  bool seek_voice(MixVoiceId voice, uint64_t frame);
  // The voice sounds from this engine frame on (frame_clock() units).
  void set_voice_start_time(MixVoiceId voice, uint64_t frame);
  bool voice_playing(MixVoiceId voice) const;
  bool voice_at_end(MixVoiceId voice) const;
  std::optional<MixFormat> voice_format(MixVoiceId voice) const;
  std::optional<uint64_t> voice_length(MixVoiceId voice) const;
  MixSource* voice_source(MixVoiceId voice) const;

  // Frames rendered so far.
  uint64_t frame_clock() const { return clock_.load(std::memory_order_acquire); }

  // Mixes `frames` interleaved frames of format() into `out` (overwritten).
  // The mixing thread's one entry; also the offline pull.
  void render(float* out, uint32_t frames);

 private:
  template <class T>
  struct Slot {
    std::unique_ptr<T> object;
    uint32_t generation = 1;
  };

  MixGroupState* group(MixGroupId id) const;
  MixVoiceState* voice(MixVoiceId id) const;
  void publish();  // builds a plan from the tables and swaps it in
  void render_block(float* out, uint32_t frames);

  MixFormat format_;
  MixLock lock_;
  float output_gain_ = 1.0f;
  float render_output_gain_ = 1.0f;
  std::vector<Slot<MixGroupState>> groups_;  // index 0 unused
  std::vector<Slot<MixVoiceState>> voices_;  // index 0 unused
  std::vector<uint32_t> group_order_;        // creation order of live groups
  std::vector<uint32_t> free_voice_slots_;
  std::unique_ptr<MixPlan> plan_;
  std::atomic<uint64_t> clock_{0};
};

}  // namespace game

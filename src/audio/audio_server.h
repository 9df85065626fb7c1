#pragma once
// The engine's one mixer: named buses in a tree below Master, an effect chain
// on each bus, bus volumes that ramp without clicks, muting, a master volume,
// ducking rules, PCM feeds and offline rendering, over the engine's own
// mixing graph and the SDL2 output device.
//
// Every operation does nothing while the server is not initialised (before
// initialize, after a failed one, after shutdown) and returns its neutral
// value (false, 0, 1.0 for a ducking gain, an empty string, a zero id). The
// empty bus name and "Master" both mean the endpoint. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_config.h"
#include "audio/mix_types.h"

namespace game {

class MixGraph;
struct AudioServerState;

using AudioSoundId = MixVoiceId;
struct AudioPcmFeedId : MixId {};

class AudioServer {
 public:
  AudioServer();
  ~AudioServer();
  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  // ---- life cycle ---------------------------------------------------------------
  // Builds the engine (no device when `offline`: 48000 Hz stereo), the buses
  // of `config`, the rules of `ducks`. False when the engine cannot start;
  // the server then stays silent for the run. Called once.
  bool initialize(const AudioConfig& config, const std::vector<AudioDuckConfig>& ducks, int32_t max_voices,
                  bool offline);
  // Once a frame, before the scene: the offline pull, reaping of ended
  // one-shots, then ducking.
  void update(float dt);
  // Releases every voice, feed, bus and the engine.
  void shutdown();
  bool initialized() const { return engine_ != nullptr; }

  // ---- buses --------------------------------------------------------------------
  bool has_bus(const std::string& name) const;
  float bus_volume(const std::string& name) const;
  // Master: at once, never below 0. A bus: a 15 ms linear ramp from its
  // volume; bus_volume reads the new value at once.
  void set_bus_volume(const std::string& name, float volume);
  bool bus_mute(const std::string& name) const;
  void set_bus_mute(const std::string& name, bool muted);
  float master_volume() const;
  void set_master_volume(float volume);
  // The effect's id, or empty when it could not be added.
  std::string add_bus_effect(const std::string& bus, const AudioEffectConfig& effect);
  bool remove_bus_effect(const std::string& bus, const std::string& id);
  void clear_bus_effects(const std::string& bus);
  int32_t bus_effect_count(const std::string& bus) const;
  // True once the effect was re-applied with the new value.
  bool set_bus_effect_param(const std::string& bus, const std::string& id, const std::string& key, float value);

  // ---- ducking ------------------------------------------------------------------
  void set_ducking(const AudioDuckConfig& rule);
  void clear_ducking(const std::string& target);
  float ducking_gain(const std::string& target) const;

  // ---- voices -------------------------------------------------------------------
  // A live sound of the file at `path` (already resolved for the project) on
  // `bus`, not started: held decoded (one copy per file, shared) or, when
  // `streamed`, decoded while it plays. Zero (logged) on an unknown bus, a
  // missing file or one that cannot be decoded. At the voice cap the oldest
  // server-owned one-shots are stolen first; the cap never refuses.
  AudioSoundId create_sound(const std::string& path, bool loop, float volume, const std::string& bus,
                            bool streamed);
  // A fire-and-forget sound. At volume exactly 1.0 the server frees it when
  // it ends and never counts it; any other volume is a counted one-shot that
  // steals the oldest at the cap. True when it started.
  bool play_oneshot(const std::string& path, float volume, const std::string& bus);
  // Frees the oldest counted one-shot, sounding or not; false when none.
  bool steal_oldest_oneshot();
  // A live sound over `source` on `bus`, not started; zero on an unknown bus.
  // create_sound builds on this.
  AudioSoundId create_source_sound(std::unique_ptr<MixSource> source, bool loop, float volume,
                                   const std::string& bus);
  void destroy_sound(AudioSoundId sound);
  void start_sound(AudioSoundId sound);
  void stop_sound(AudioSoundId sound);
  bool sound_is_playing(AudioSoundId sound) const;
  int32_t live_voice_count() const;
  // Decoded file copies alive now (shared by their voices).
  size_t decoded_sound_count() const;
  // The graph underneath (null when not initialised), for the voice operations.
  MixGraph* mix_graph() const { return engine_; }

  // ---- PCM feeds ----------------------------------------------------------------
  // A voice playing frames the program pushes; it sounds at once (silence
  // until frames are written). Zero when rejected.
  AudioPcmFeedId create_pcm_feed(uint32_t channels, uint32_t sample_rate, const std::string& bus, float volume);
  // Frames taken (as many as fit in the 200 ms ring); the caller keeps the rest.
  int32_t write_pcm_feed(AudioPcmFeedId feed, const float* frames, int32_t count);
  int32_t pcm_feed_available_frames(AudioPcmFeedId feed) const;
  void set_pcm_feed_paused(AudioPcmFeedId feed, bool paused);
  void set_pcm_feed_volume(AudioPcmFeedId feed, float volume);
  void destroy_pcm_feed(AudioPcmFeedId feed);

  // ---- format and offline rendering ---------------------------------------------
  uint32_t sample_rate() const;
  int32_t channel_count() const;
  // Offline only: mixes `frames` frames into `buffer` (channels x frames
  // samples); always `frames`, or 0 when not offline or not initialised.
  int32_t render_offline(float* buffer, int32_t frames);
  // While set, update() pulls nothing: the mix advances only by render_offline.
  void set_external_pump(bool enabled);

 private:
  std::unique_ptr<AudioServerState> state_;
  MixGraph* engine_ = nullptr;
};

// The running game's server: set by the application after initialize
// (whatever its result), cleared before shutdown.
extern AudioServer* active_audio_server;

}  // namespace game

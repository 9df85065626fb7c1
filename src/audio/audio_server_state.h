#pragma once
// What an AudioServer holds (private to src/audio).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_config.h"
#include "audio/audio_device.h"
#include "audio/butterworth_filter.h"
#include "audio/decoded_sound.h"
#include "audio/mix_graph.h"
#include "audio/pcm_ring.h"
#include "audio/reverb_node.h"
#include "audio/stream_source.h"

namespace game {

// One effect of a bus: its settings (with the final id) and its node.
struct AudioBusEffect {
  AudioEffectConfig config;
  std::unique_ptr<ButterworthFilter> low_pass;
  std::unique_ptr<ButterworthFilter> high_pass;
  std::unique_ptr<ReverbNode> reverb;

  MixEffect* node() const;
};

struct AudioBus {
  MixGroupId group;
  std::vector<AudioBusEffect> effects;  // signal order
  MixGroupId output;                    // the parent's group; zero: the endpoint
  int32_t next_effect_number = 0;
  int32_t polyphony = 0;

  // Publishes group -> effects -> output to the graph.
  void connect_chain(MixGraph& graph) const;
};

struct AudioDuckState : AudioDuckConfig {
  float gain = 0.0f;  // 0 only before the rule is first applied
  bool enabled = false;
};

struct AudioPcmFeed {
  MixVoiceId voice;
  PcmRing* ring = nullptr;  // owned by the voice's source
  uint32_t channels = 0;
  uint32_t sample_rate = 0;
};

inline uint64_t voice_key(MixVoiceId id) { return (static_cast<uint64_t>(id.generation) << 32) | id.index; }

struct AudioServerState {
  std::unique_ptr<MixGraph> engine;
  AudioDevice device;
  std::vector<AudioSoundId> live_sounds;
  std::vector<AudioSoundId> oneshots;  // oldest first
  // One-shots at unit volume: freed when they end, never counted.
  std::vector<AudioSoundId> managed_oneshots;
  std::unique_ptr<DecodedSoundCache> decoded = std::make_unique<DecodedSoundCache>();
  std::unique_ptr<StreamWorker> stream_worker;
  std::map<uint64_t, std::string> sound_bus;
  std::map<std::string, std::unique_ptr<AudioBus>> buses;
  std::vector<std::string> bus_order;
  std::map<std::string, float> bus_volumes;
  std::map<std::string, float> muted_volumes;
  std::map<std::string, AudioDuckState> ducks;
  int32_t max_voices = 0;
  bool voice_cap_warned = false;
  struct FeedSlot {
    std::optional<AudioPcmFeed> feed;
    uint32_t generation = 1;
  };
  std::vector<FeedSlot> pcm_feeds = std::vector<FeedSlot>(1);  // index 0 unused
  bool offline = false;
  bool external_pump = false;
  double frame_accumulator = 0.0;
  std::vector<float> scratch;
};

bool is_master_name(const std::string& name);
// Builds the node of one effect for `graph`; nullopt (logged) on failure.
std::optional<AudioBusEffect> build_bus_effect_node(MixGraph& graph, const AudioEffectConfig& config);
// Step 2 of update: frees ended one-shots, reports stream decode errors.
void reap_sounds(AudioServerState& s, MixGraph& graph);

}  // namespace game

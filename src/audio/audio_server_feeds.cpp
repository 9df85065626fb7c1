// AudioServer's PCM feeds and offline rendering.
#include <algorithm>
#include <cstring>

#include "audio/audio_server.h"
#include "audio/audio_server_state.h"
#include "audio/pcm_feed_source.h"
#include "platform/log.h"

namespace game {
namespace {

// Plays frames pushed by the program through graph voices, and renders the mix on demand when
// offline. A feed's source owns its ring and moves into a voice, while a slot in the server state
// keeps the voice id and a raw pointer to the ring. Writes go to the ring; pausing and volume go
// to the voice. Callers hold an index and a generation, which this lookup checks on each use, and
// destroying a feed raises the generation so that old ids find nothing.
const AudioPcmFeed* find_feed(const AudioServerState& s, AudioPcmFeedId id) {
  if (!id || id.index >= s.pcm_feeds.size()) return nullptr;
  const AudioServerState::FeedSlot& slot = s.pcm_feeds[id.index];
  return slot.generation == id.generation && slot.feed ? &*slot.feed : nullptr;
}

}  // namespace

// Checks the format and resolves the bus before creating anything, so a rejected call leaves no
// voice or slot behind. The limits are inclusive: 1 to 8 channels, 8000 to 384000 Hz.
AudioPcmFeedId AudioServer::create_pcm_feed(uint32_t channels, uint32_t sample_rate, const std::string& bus,
                                             float volume) {
  if (engine_ == nullptr) return {};
  AudioServerState& s = *state_;
  if (channels < 1 || channels > 8 || sample_rate < 8000 || sample_rate > 384000) {
    platform::log_info("AudioServer: create_pcm_feed rejected (channels=%d, rate=%d)", static_cast<int>(channels),
                       static_cast<int>(sample_rate));
    return {};
  }
  MixGroupId group;
  if (!is_master_name(bus)) {
    auto it = s.buses.find(bus);
    if (it == s.buses.end()) {
      platform::log_info("AudioServer: create_pcm_feed: unknown bus '%s' (refusing)", bus.c_str());
      return {};
    }
    group = it->second->group;
  }
  auto source = std::make_unique<PcmFeedSource>(channels, sample_rate);
  AudioPcmFeed feed;
  // Taken before the source is moved away. Moving the unique_ptr does not move the source itself,
  // so the pointer holds for as long as the voice keeps its source.
  feed.ring = &source->ring();
  feed.channels = channels;
  feed.sample_rate = sample_rate;
  feed.voice = engine_->create_voice(std::move(source), group);
  engine_->set_voice_volume(feed.voice, volume);
  engine_->start_voice(feed.voice);
  // Reuses the lowest free slot. Index 0 stands for "none found" here, so the search starts at 1.
  uint32_t index = 0;
  for (uint32_t i = 1; i < s.pcm_feeds.size(); ++i) {
    if (!s.pcm_feeds[i].feed) {
      index = i;
      break;
    }
  }
  if (index == 0) {
    index = static_cast<uint32_t>(s.pcm_feeds.size());
    s.pcm_feeds.emplace_back();
  }
  s.pcm_feeds[index].feed = feed;
  AudioPcmFeedId id;
  id.index = index;
  // The slot's generation carries over from its previous feed. If a feed with index 3, generation
  // 5 is destroyed, the next one there gets generation 6, and the old id no longer matches.
  id.generation = s.pcm_feeds[index].generation;
  return id;
}

int32_t AudioServer::write_pcm_feed(AudioPcmFeedId id, const float* frames, int32_t count) {
  if (engine_ == nullptr || frames == nullptr || count <= 0) return 0;
  const AudioPcmFeed* feed = find_feed(*state_, id);
  if (feed == nullptr) return 0;
  // The count is known to be positive by now, so the cast to unsigned cannot wrap.
  return static_cast<int32_t>(feed->ring->write(frames, static_cast<uint32_t>(count)));
}

int32_t AudioServer::pcm_feed_available_frames(AudioPcmFeedId id) const {
  if (engine_ == nullptr) return 0;
  const AudioPcmFeed* feed = find_feed(*state_, id);
  return feed == nullptr ? 0 : static_cast<int32_t>(feed->ring->available());
}

// Pausing stops the voice but keeps the feed and its ring, so frames can still be written while it
// is paused, up to the room left.
void AudioServer::set_pcm_feed_paused(AudioPcmFeedId id, bool paused) {
  if (engine_ == nullptr) return;
  const AudioPcmFeed* feed = find_feed(*state_, id);
  if (feed == nullptr) return;
  if (paused) {
    engine_->stop_voice(feed->voice);
  } else {
    engine_->start_voice(feed->voice);
  }
}

void AudioServer::set_pcm_feed_volume(AudioPcmFeedId id, float volume) {
  if (engine_ == nullptr) return;
  const AudioPcmFeed* feed = find_feed(*state_, id);
  if (feed != nullptr) engine_->set_voice_volume(feed->voice, volume);
}

void AudioServer::destroy_pcm_feed(AudioPcmFeedId id) {
  if (engine_ == nullptr) return;
  const AudioPcmFeed* feed = find_feed(*state_, id);
  if (feed == nullptr) return;
  // The voice leaves the graph first; its ring goes with it.
  engine_->destroy_voice(feed->voice);
  AudioServerState::FeedSlot& slot = state_->pcm_feeds[id.index];
  // Only the content is cleared. The slot stays in the vector, because removing it would shift the
  // indices held in other ids.
  slot.feed.reset();
  ++slot.generation;
}

uint32_t AudioServer::sample_rate() const { return engine_ == nullptr ? 0 : engine_->format().sample_rate; }

int32_t AudioServer::channel_count() const {
  return engine_ == nullptr ? 0 : static_cast<int32_t>(engine_->format().channels);
}

int32_t AudioServer::render_offline(float* buffer, int32_t frames) {
  if (engine_ == nullptr || !state_->offline || buffer == nullptr || frames <= 0) return 0;
  engine_->render(buffer, static_cast<uint32_t>(frames));
  return frames;
}

// Switching either way drops the accumulated frame time, so none of it carries over into the new
// mode.
void AudioServer::set_external_pump(bool enabled) {
  state_->external_pump = enabled;
  state_->frame_accumulator = 0.0;
}

}  // namespace game

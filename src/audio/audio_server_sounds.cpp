// Sounds from files: live voices, one-shots, the voice cap, stealing and
// reaping.
#include <algorithm>

#include "assets/asset_read.h"
#include "audio/audio_server.h"
#include "audio/audio_server_state.h"
#include "audio/mixer_log.h"
#include "platform/log.h"

namespace game {

namespace {

// The bus's group (zero for the endpoint); false for an unknown bus.
bool find_bus_group(const AudioServerState& s, const std::string& bus, MixGroupId& group) {
  // Cleared first, so Master yields the zero group and an unknown bus never leaves the caller's
  // old value behind.
  group = {};
  if (is_master_name(bus)) return true;
  auto it = s.buses.find(bus);
  if (it == s.buses.end()) return false;
  group = it->second->group;
  return true;
}

// A file that broke off part-way plays what came before the break.
void report_partial_decode(const std::string& path, std::string& error) {
  if (error.empty()) return;
  const std::string line = "decode stopped early for " + path + ": " + error;
  route_mixer_log(MixerLogLevel::Warning, line.c_str());
  // Cleared once reported, so a later failure in the caller is not blamed on this partial decode.
  error.clear();
}

// Drops the bus record together with the voice. Stealing and reaping both free through here, so
// `sound_bus` keeps no entry for a voice they removed.
void free_voice(AudioServerState& s, MixGraph& graph, AudioSoundId id) {
  s.sound_bus.erase(voice_key(id));
  graph.destroy_voice(id);
}

}  // namespace

// The bus and the file are checked before the cap, so a call that fails on either does not cost a
// sounding one-shot.
AudioSoundId AudioServer::create_sound(const std::string& path, bool loop, float volume, const std::string& bus,
                                       bool streamed) {
  if (engine_ == nullptr) return {};
  AudioServerState& s = *state_;
  MixGroupId group;
  if (!find_bus_group(s, bus, group)) {
    platform::log_info("AudioServer: create_sound: unknown bus '%s' (refusing)", bus.c_str());
    return {};
  }
  const std::string file = asset_file_path(path);
  if (file.empty()) {
    platform::log_info("AudioServer: create_sound: asset not found in override/pak/loose sources: %s", path.c_str());
    return {};
  }
  // A cap of 0 or less means no limit. With a cap of 32, 33 live voices and two counted one-shots,
  // both are stolen, leaving 31 and room for the new voice. If the one-shots run out first, the
  // voice is created over the cap.
  if (s.max_voices > 0) {
    while (live_voice_count() >= s.max_voices && steal_oldest_oneshot()) {
    }
    if (live_voice_count() >= s.max_voices && !s.voice_cap_warned) {
      platform::log_info(
          "AudioServer: live voice count %d exceeds max_voices=%d (owned voices are not auto-stolen; consider "
          "raising the cap or trimming AudioPlayer max_polyphony)",
          live_voice_count(), s.max_voices);
      // Logged once, since a game that stays over its cap would otherwise repeat this for each new
      // sound.
      s.voice_cap_warned = true;
    }
  }
  std::unique_ptr<MixSource> source;
  std::string error;
  if (streamed) {
    std::unique_ptr<StreamSource> stream = StreamSource::open(file, path, s.offline, error);
    // Offline streams get no worker. Otherwise one worker, started with the first stream, serves
    // them all, and the stream is registered before its ownership passes to the voice.
    if (stream && !s.offline) {
      if (!s.stream_worker) s.stream_worker = std::make_unique<StreamWorker>();
      s.stream_worker->add(stream->state());
    }
    source = std::move(stream);
  } else if (auto sound = s.decoded->get(file, error)) {
    report_partial_decode(path, error);
    source = std::make_unique<DecodedSource>(std::move(sound));
  }
  // A failed open or decode leaves `source` null, so it ends in the same zero id as a voice the
  // graph refused.
  const AudioSoundId id = source ? engine_->create_voice(std::move(source), group) : AudioSoundId{};
  if (!id) {
    platform::log_info("AudioServer: ma_sound_init_ex failed for %s", path.c_str());
    return {};
  }
  engine_->set_voice_looping(id, loop);
  engine_->set_voice_volume(id, volume);
  s.live_sounds.push_back(id);
  // Sounds on Master have no entry here, so a missing entry does not mean a dead voice.
  if (!is_master_name(bus)) s.sound_bus[voice_key(id)] = bus;
  return id;
}

bool AudioServer::play_oneshot(const std::string& path, float volume, const std::string& bus) {
  if (engine_ == nullptr) return false;
  AudioServerState& s = *state_;
  MixGroupId group;
  if (!find_bus_group(s, bus, group)) {
    platform::log_info("AudioServer: play_oneshot: unknown bus '%s'", bus.c_str());
    return false;
  }
  const std::string file = asset_file_path(path);
  if (file.empty()) {
    platform::log_info("AudioServer: play_oneshot: asset not found in override/pak/loose sources: %s", path.c_str());
    return false;
  }
  // The comparison is exact: 1.0 is managed, while 0.99 is counted and can be stolen. Managed
  // sounds skip the cap, so they never push out another one-shot.
  const bool managed = volume == 1.0f;
  if (!managed) {
    while (s.max_voices >= 1 && live_voice_count() >= s.max_voices && steal_oldest_oneshot()) {
    }
  }
  std::string error;
  std::shared_ptr<const DecodedSound> sound = s.decoded->get(file, error);
  if (sound) report_partial_decode(path, error);
  const AudioSoundId id =
      sound ? engine_->create_voice(std::make_unique<DecodedSource>(std::move(sound)), group) : AudioSoundId{};
  if (!id) {
    // An empty error means the decode gave a sound, whole or partial, so the graph is what failed.
    if (error.empty()) error = "the mixer refused the voice";
    platform::log_info(managed ? "AudioServer: play_oneshot failed for %s (%s)"
                               : "AudioServer: play_oneshot init failed for %s (%s)",
                       path.c_str(), error.c_str());
    return false;
  }
  engine_->set_voice_volume(id, volume);
  engine_->start_voice(id);
  // A voice that did not start is destroyed here, before it enters a list, as nothing would track
  // it afterwards. It has no bus record yet, so free_voice is not needed.
  if (!engine_->voice_playing(id)) {
    engine_->destroy_voice(id);
    platform::log_info(managed ? "AudioServer: play_oneshot failed for %s (%s)"
                               : "AudioServer: play_oneshot start failed for %s (%s)",
                       path.c_str(), "the voice did not start");
    return false;
  }
  if (managed) {
    // Kept in a list of its own, which stealing does not look at. Reaping frees it when it ends.
    s.managed_oneshots.push_back(id);
    return true;
  }
  s.oneshots.push_back(id);
  if (!is_master_name(bus)) s.sound_bus[voice_key(id)] = bus;
  return true;
}

bool AudioServer::steal_oldest_oneshot() {
  if (engine_ == nullptr) return false;
  AudioServerState& s = *state_;
  if (s.oneshots.empty()) return false;
  // New one-shots are added at the back and reaping keeps their order, so the front is the oldest.
  const AudioSoundId oldest = s.oneshots.front();
  s.oneshots.erase(s.oneshots.begin());
  free_voice(s, *engine_, oldest);
  return true;
}

size_t AudioServer::decoded_sound_count() const { return state_->decoded->live_count(); }

// Frees ended one-shots of both kinds. Sounds from create_sound are only checked for stream errors
// and stay until their owner destroys them, even at their end.
void reap_sounds(AudioServerState& s, MixGraph& graph) {
  auto reap = [&](std::vector<AudioSoundId>& list) {
    // The partition must be stable, because stealing relies on the list running from oldest to
    // newest. Ids the graph no longer knows are dropped along with the ended ones.
    auto keep = std::stable_partition(list.begin(), list.end(), [&](AudioSoundId id) {
      return graph.has_voice(id) && !graph.voice_at_end(id);
    });
    for (auto it = keep; it != list.end(); ++it) free_voice(s, graph, *it);
    list.erase(keep, list.end());
  };
  reap(s.oneshots);
  reap(s.managed_oneshots);
  // A stream whose decoder failed has ended; say so once.
  for (AudioSoundId id : s.live_sounds) {
    // Decoded sounds fail this cast and are skipped, as only streams can fail while they play.
    auto* stream = dynamic_cast<StreamSource*>(graph.voice_source(id));
    if (stream == nullptr) continue;
    const std::string error = stream->take_error();
    if (!error.empty()) {
      const std::string line = "stream decode failed for " + stream->name() + ": " + error;
      route_mixer_log(MixerLogLevel::Error, line.c_str());
    }
  }
}

}  // namespace game

/*
 * Runs the game's mixer: it builds the buses, tracks the voices, applies ducking each frame and
 * takes everything down in order. engine_ points to the graph owned by the state and doubles as
 * the initialised flag; while it is null the methods do nothing or return empty results. With a
 * device the callback renders the graph, while offline update pulls the frames itself. Lists of
 * voice ids and the voice-to-bus map sit beside the graph and must change together with it,
 * because update counts playing voices from them.
 */
#include "audio/audio_server.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_server_state.h"
#include "platform/log.h"

namespace game {

AudioServer* active_audio_server = nullptr;

// An empty bus name and "Master" mean the same bus, which has no entry in the bus map; callers
// test this before a lookup.
bool is_master_name(const std::string& name) { return name.empty() || name == "Master"; }

AudioServer::AudioServer() : state_(std::make_unique<AudioServerState>()) {}

AudioServer::~AudioServer() { shutdown(); }

namespace {

void build_bus(AudioServerState& s, const AudioBusConfig& config) {
  MixGraph& graph = *s.engine;
  if (config.name == "Master") {
    platform::log_info("AudioServer: bus name 'Master' is reserved (skipped)");
    return;
  }
  if (s.buses.count(config.name) != 0) {
    platform::log_info("AudioServer: duplicate bus '%s' (skipped)", config.name.c_str());
    return;
  }
  // Left unset, the id attaches the new group to Master. Only buses already built can be found, so
  // a parent must be listed before its children.
  MixGroupId output;
  if (!is_master_name(config.parent)) {
    auto parent = s.buses.find(config.parent);
    if (parent == s.buses.end()) {
      platform::log_info("AudioServer: bus '%s' parent '%s' not found, attaching to Master", config.name.c_str(),
                         config.parent.c_str());
    } else {
      output = parent->second->group;
    }
  }
  auto bus = std::make_unique<AudioBus>();
  bus->group = graph.create_group(output);
  if (!bus->group) {
    platform::log_info("AudioServer: ma_sound_group_init failed for '%s'", config.name.c_str());
    return;
  }
  graph.set_group_gain(bus->group, 1.0f);
  // The configured volume goes into the fade, held constant by equal ends, because update
  // overwrites the group gain with the ducking gain. Put there, the volume would be lost on the
  // first ducked frame.
  graph.set_group_fade(bus->group, config.volume, config.volume, 0);
  s.bus_volumes[config.name] = config.volume;
  bus->polyphony = config.polyphony;
  bus->output = output;
  for (const AudioEffectConfig& e : config.effects) {
    AudioEffectConfig named = e;
    if (named.id.empty()) named.id = config.name + ":" + std::to_string(bus->next_effect_number++);
    // An effect that cannot be built is left out of the chain and the bus is still created.
    if (auto effect = build_bus_effect_node(graph, named)) bus->effects.push_back(std::move(*effect));
  }
  bus->connect_chain(graph);
  s.buses[config.name] = std::move(bus);
  // A parent stands before its children in this order, and shutdown walks it backwards.
  s.bus_order.push_back(config.name);
}

}  // namespace

bool AudioServer::initialize(const AudioConfig& config, const std::vector<AudioDuckConfig>& ducks,
                             int32_t max_voices, bool offline) {
  AudioServerState& s = *state_;
  if (engine_ != nullptr) return true;
  s.max_voices = std::max(max_voices, 0);
  s.offline = offline;
  MixFormat format{48000, 2};
  if (!offline) {
    std::string error;
    // Opened before the graph is made, since the graph mixes in the format the device reports. On
    // failure engine_ stays null, which turns the later calls into no-ops.
    if (!s.device.open(format, error)) {
      // The fixed line is what tools look for; the driver's reason follows on its own.
      platform::log_info("AudioServer: ma_engine_init failed (audio disabled)");
      if (!error.empty()) platform::log_info("AudioServer: the audio device did not open: %s", error.c_str());
      return false;
    }
  }
  s.engine = std::make_unique<MixGraph>(format);
  engine_ = s.engine.get();
  for (const AudioBusConfig& bus : config.buses) build_bus(s, bus);
  // The rules come from the ducks argument; config.ducking is not read here.
  for (const AudioDuckConfig& rule : ducks) set_ducking(rule);
  // Started last, so the callback first meets a graph whose buses and rules are complete.
  if (!offline) s.device.start(*engine_);
  platform::log_info("AudioServer: initialised (sample_rate=%u, channels=%u, buses=%zu, ducks=%zu, max_voices=%d%s)",
                     engine_->format().sample_rate, engine_->format().channels, s.buses.size(), s.ducks.size(),
                     s.max_voices, offline ? ", offline" : "");
  return true;
}

void AudioServer::update(float dt) {
  if (engine_ == nullptr) return;
  AudioServerState& s = *state_;
  // 1. Offline, the frame's duration of mix is pulled and dropped, so every
  //    voice, fade and start time advances with the game.
  if (s.offline && !s.external_pump && dt > 0) {
    // The fraction is carried over. At 48000 Hz a step of 1/144 s is 333.33 frames: 333 are
    // rendered now and the rest adds up to an extra frame about every third update.
    s.frame_accumulator += static_cast<double>(engine_->format().sample_rate) * dt;
    uint64_t n = static_cast<uint64_t>(s.frame_accumulator);
    s.frame_accumulator -= static_cast<double>(n);
    const uint32_t channels = engine_->format().channels;
    s.scratch.resize(static_cast<size_t>(channels) * 4096);
    while (n > 0) {
      // Chunks keep the scratch buffer at a fixed size: 10000 frames are rendered as 4096, 4096
      // and 1808.
      const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(n, 4096));
      engine_->render(s.scratch.data(), chunk);
      n -= chunk;
    }
  }
  if (!s.offline) s.device.check_lost();
  // 2. Reaping of finished one-shots.
  reap_sounds(s, *engine_);
  // 3. Ducking: voices playing on each key bus are counted, not measured.
  if (s.ducks.empty() || !(dt > 0)) return;
  std::map<std::string, int> playing;
  auto count = [&](AudioSoundId id) {
    auto it = s.sound_bus.find(voice_key(id));
    // A voice counts for the bus it was created on, not for that bus's parents.
    if (it != s.sound_bus.end() && engine_->voice_playing(id)) ++playing[it->second];
  };
  for (AudioSoundId id : s.oneshots) count(id);
  for (AudioSoundId id : s.live_sounds) count(id);
  for (auto& [target, rule] : s.ducks) {
    if (!rule.enabled) continue;
    const bool ducked = playing[rule.key] > 0;
    // A depth of 0.6 gives a goal of 0.4; the clamp keeps a depth above 1 or below 0 within
    // silence and full level.
    const float goal = ducked ? std::clamp(1.0f - rule.depth, 0.0f, 1.0f) : 1.0f;
    float tau = ducked ? rule.attack_ms : rule.release_ms;
    tau = tau > 1.0f ? tau : 1.0f;
    // Exponential smoothing makes the speed independent of the frame rate. With a 30 ms attack and
    // dt of 0.016, a is about 0.587, so a gain of 1 heading for 0.4 moves to about 0.752. The
    // floor of 1 ms above prevents a division by zero.
    const float a = std::exp(-(dt * 1000.0f) / tau);
    rule.gain = rule.gain + (goal - rule.gain) * (1.0f - a);
    auto bus = s.buses.find(target);
    if (bus != s.buses.end()) engine_->set_group_gain(bus->second->group, rule.gain);
  }
}

void AudioServer::shutdown() {
  if (engine_ == nullptr) return;
  AudioServerState& s = *state_;
  MixGraph& graph = *engine_;
  // Voices go before the buses they play into and before the stream worker stops.
  for (AudioSoundId id : s.oneshots) graph.destroy_voice(id);
  s.oneshots.clear();
  s.sound_bus.clear();
  for (AudioSoundId id : s.managed_oneshots) graph.destroy_voice(id);
  s.managed_oneshots.clear();
  for (AudioSoundId id : s.live_sounds) graph.destroy_voice(id);
  s.live_sounds.clear();
  // Streams are closed now; the worker lets go of them.
  if (s.stream_worker) s.stream_worker->stop();
  s.stream_worker.reset();
  for (AudioServerState::FeedSlot& slot : s.pcm_feeds) {
    if (slot.feed) {
      graph.destroy_voice(slot.feed->voice);
      slot.feed.reset();
      ++slot.generation;
    }
  }
  for (auto it = s.bus_order.rbegin(); it != s.bus_order.rend(); ++it) {
    auto found = s.buses.find(*it);
    if (found == s.buses.end()) continue;
    AudioBus& bus = *found->second;
    // The device may still be rendering, so the graph drops its effect list before the reverb
    // nodes are uninitialised and the effects freed.
    graph.set_group_effects(bus.group, {});
    for (AudioBusEffect& e : bus.effects) reverb_node_uninit(e.reverb.get());
    bus.effects.clear();
    graph.destroy_group(bus.group);
  }
  s.buses.clear();
  s.bus_order.clear();
  s.ducks.clear();
  // The device goes first: its callback renders the graph.
  if (!s.offline) s.device.close();
  // Freed only after the device is closed, because closing also removes the lock from the graph.
  engine_ = nullptr;
  s.engine.reset();
}

// ---- voices -------------------------------------------------------------------------

AudioSoundId AudioServer::create_source_sound(std::unique_ptr<MixSource> source, bool loop, float volume,
                                              const std::string& bus) {
  if (engine_ == nullptr || !source) return {};
  AudioServerState& s = *state_;
  MixGroupId group;
  if (!is_master_name(bus)) {
    auto it = s.buses.find(bus);
    // An unknown bus is refused before a voice exists, so nothing has to be undone; the source is
    // freed with its unique_ptr.
    if (it == s.buses.end()) {
      platform::log_info("AudioServer: create_sound: unknown bus '%s' (refusing)", bus.c_str());
      return {};
    }
    group = it->second->group;
  }
  const AudioSoundId id = engine_->create_voice(std::move(source), group);
  engine_->set_voice_looping(id, loop);
  engine_->set_voice_volume(id, volume);
  s.live_sounds.push_back(id);
  // A voice on Master gets no entry here, and the count in update skips voices without one.
  if (!is_master_name(bus)) s.sound_bus[voice_key(id)] = bus;
  return id;
}

void AudioServer::destroy_sound(AudioSoundId sound) {
  if (engine_ == nullptr || !sound) return;
  AudioServerState& s = *state_;
  engine_->destroy_voice(sound);
  // The id leaves both records along with the graph's voice, otherwise update would go on asking
  // the graph about it.
  s.live_sounds.erase(std::remove(s.live_sounds.begin(), s.live_sounds.end(), sound), s.live_sounds.end());
  s.sound_bus.erase(voice_key(sound));
}

void AudioServer::start_sound(AudioSoundId sound) {
  if (engine_ != nullptr) engine_->start_voice(sound);
}

void AudioServer::stop_sound(AudioSoundId sound) {
  if (engine_ != nullptr) engine_->stop_voice(sound);
}

bool AudioServer::sound_is_playing(AudioSoundId sound) const {
  return engine_ != nullptr && engine_->voice_playing(sound);
}

int32_t AudioServer::live_voice_count() const {
  if (engine_ == nullptr) return 0;
  // Live sounds count whether or not they are playing, and a finished one-shot counts until it
  // leaves the list. Managed one-shots and PCM feeds are not included.
  return static_cast<int32_t>(state_->oneshots.size() + state_->live_sounds.size());
}

}  // namespace game

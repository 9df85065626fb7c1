// AudioServer's bus operations: volumes, muting, effect chains and ducking rules.
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/audio_server.h"
#include "audio/audio_server_state.h"
#include "platform/log.h"

namespace game {

// Carries out operations on named buses by finding the bus in the shared server state and passing
// the result to its group in the mixing graph. Volumes, volumes saved by muting and ducking rules
// are kept by name in that state, and muting is just volume 0 plus a saved value. An effect is
// built as one node, stored in the bus's ordered list, then made audible by connect_chain, which
// hands the graph raw pointers to the nodes. Any change to the list therefore needs a reconnect,
// and a removed effect must outlive it.
MixEffect* AudioBusEffect::node() const {
  if (low_pass) return low_pass.get();
  if (high_pass) return high_pass.get();
  return reverb.get();
}

// Replaces the group's whole chain in one call, in the order of `effects`, so an empty list
// disconnects them all. The graph gets plain pointers while the bus keeps ownership. The nodes
// live on the heap, so growing or shifting the vector does not move them.
void AudioBus::connect_chain(MixGraph& graph) const {
  std::vector<MixEffect*> chain;
  chain.reserve(effects.size());
  for (const AudioBusEffect& e : effects) chain.push_back(e.node());
  graph.set_group_effects(group, std::move(chain));
}

namespace {

ReverbParams reverb_params(const AudioEffectConfig& c) { return {c.room_size, c.damping, c.wet, c.dry, c.width}; }

// Anything but HighPass maps to LowPass. Both callers deal with reverbs before they get here.
FilterKind filter_kind(AudioEffectType type) {
  return type == AudioEffectType::HighPass ? FilterKind::HighPass : FilterKind::LowPass;
}

// Drops the fraction toward zero, so 3.9 gives 3 and -2.7 gives -2. Converting NaN or an
// out-of-range float to an integer is undefined in C++, hence the checks first. The upper limit
// uses >= because 2147483647 has no exact float and the literal becomes 2147483648, already one
// too many.
int32_t truncated_int32(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(value));
}

}  // namespace

// Builds the node without attaching it to any bus, so a failure leaves the running chain as it
// was. The node takes its channel count from the graph's format, and filters are also designed for
// its sample rate.
std::optional<AudioBusEffect> build_bus_effect_node(MixGraph& graph, const AudioEffectConfig& config) {
  AudioBusEffect effect;
  effect.config = config;
  const MixFormat& f = graph.format();
  if (config.type == AudioEffectType::Reverb) {
    effect.reverb = std::make_unique<ReverbNode>();
    if (reverb_node_init(&graph, f.channels, reverb_params(config), effect.reverb.get()) != kMixSuccess) {
      return std::nullopt;
    }
    return effect;
  }
  // The clamp affects the design alone; the stored config keeps the order as requested. An order
  // of 0 designs as 1, and 12 as 8.
  const int order = std::clamp(config.order, 1, 8);
  auto design = design_butterworth(filter_kind(config.type), config.cutoff_hz, order, f.sample_rate);
  if (!design) {
    platform::log_info(config.type == AudioEffectType::HighPass
                           ? "AudioServer: ma_hpf_node_init failed (cutoff=%.1f order=%d)"
                           : "AudioServer: ma_lpf_node_init failed (cutoff=%.1f order=%d)",
                       static_cast<double>(config.cutoff_hz), order);
    return std::nullopt;
  }
  auto filter = std::make_unique<ButterworthFilter>(f.channels, *design);
  if (config.type == AudioEffectType::HighPass) {
    effect.high_pass = std::move(filter);
  } else {
    effect.low_pass = std::move(filter);
  }
  return effect;
}

bool AudioServer::has_bus(const std::string& name) const {
  if (engine_ == nullptr) return false;
  return is_master_name(name) || state_->buses.count(name) != 0;
}

float AudioServer::bus_volume(const std::string& name) const {
  if (engine_ == nullptr) return 0.0f;
  if (is_master_name(name)) return master_volume();
  if (state_->buses.count(name) == 0) return 0.0f;
  auto it = state_->bus_volumes.find(name);
  return it == state_->bus_volumes.end() ? 0.0f : it->second;
}

void AudioServer::set_bus_volume(const std::string& name, float volume) {
  if (engine_ == nullptr) return;
  if (is_master_name(name)) {
    set_master_volume(volume);
    return;
  }
  AudioServerState& s = *state_;
  auto bus = s.buses.find(name);
  // A bus known by name but without a live group in the graph is treated as unknown, and its
  // stored volume stays as it was.
  if (bus == s.buses.end() || !engine_->has_group(bus->second->group)) {
    platform::log_info("AudioServer: set_bus_volume: unknown bus '%s'", name.c_str());
    return;
  }
  auto stored = s.bus_volumes.find(name);
  const float from = stored == s.bus_volumes.end() ? 1.0f : stored->second;
  // The length is in frames: 720 at 48000 Hz, and 661 at 44100 Hz, where 661.5 is cut down.
  const uint64_t length = static_cast<uint64_t>(std::trunc(engine_->format().sample_rate * 0.015));
  engine_->set_group_fade(bus->second->group, from, volume, length);
  // The target is stored when the ramp begins, so it also serves as the starting level of the next
  // ramp.
  s.bus_volumes[name] = volume;
}

// There is no mute flag: a bus whose volume was set to 0 reads as muted, and so does an unknown
// name, whose volume reads 0.
bool AudioServer::bus_mute(const std::string& name) const { return !(bus_volume(name) > 0.0f); }

void AudioServer::set_bus_mute(const std::string& name, bool muted) {
  if (engine_ == nullptr || is_master_name(name)) return;
  AudioServerState& s = *state_;
  if (muted) {
    const float current = bus_volume(name);
    // A second mute finds volume 0 and must not overwrite the saved level. Starting at 0.8, muting
    // twice still leaves 0.8 saved, and unmuting brings it back.
    if (current > 0.0f) s.muted_volumes[name] = current;
    set_bus_volume(name, 0.0f);
    return;
  }
  // With no saved level, unmuting goes to full volume. A saved level is used once and then erased.
  float restore = 1.0f;
  auto it = s.muted_volumes.find(name);
  if (it != s.muted_volumes.end()) {
    restore = it->second;
    s.muted_volumes.erase(it);
  }
  set_bus_volume(name, restore);
}

float AudioServer::master_volume() const { return engine_ == nullptr ? 0.0f : engine_->output_gain(); }

void AudioServer::set_master_volume(float volume) {
  if (engine_ == nullptr) return;
  engine_->set_output_gain(volume > 0.0f ? volume : 0.0f);  // NaN counts as 0 too
}

std::string AudioServer::add_bus_effect(const std::string& name, const AudioEffectConfig& config) {
  if (engine_ == nullptr) return {};
  if (is_master_name(name)) {
    platform::log_info("AudioServer: add_bus_effect: Master cannot host effects");
    return {};
  }
  auto it = state_->buses.find(name);
  if (it == state_->buses.end()) {
    platform::log_info("AudioServer: add_bus_effect: unknown bus '%s'", name.c_str());
    return {};
  }
  AudioBus& bus = *it->second;
  AudioEffectConfig named = config;
  // A generated id is the bus name, a colon and the bus's next number. The number is used up even
  // if the build then fails, so a later effect does not receive it again.
  if (named.id.empty()) named.id = name + ":" + std::to_string(bus.next_effect_number++);
  auto effect = build_bus_effect_node(*engine_, named);
  if (!effect) return {};
  // The effect must be in the list before connect_chain runs, because the chain is rebuilt from
  // that list.
  bus.effects.push_back(std::move(*effect));
  bus.connect_chain(*engine_);
  return named.id;
}

bool AudioServer::remove_bus_effect(const std::string& name, const std::string& id) {
  if (engine_ == nullptr) return false;
  auto it = state_->buses.find(name);
  if (it == state_->buses.end()) return false;
  AudioBus& bus = *it->second;
  auto effect = std::find_if(bus.effects.begin(), bus.effects.end(),
                             [&](const AudioBusEffect& e) { return e.config.id == id; });
  if (effect == bus.effects.end()) {
    platform::log_info("AudioServer: remove_bus_effect: '%s' not found on bus '%s'", id.c_str(), name.c_str());
    return false;
  }
  // Kept alive until the graph no longer runs it.
  AudioBusEffect removed = std::move(*effect);
  bus.effects.erase(effect);
  bus.connect_chain(*engine_);
  // Uninit comes after the reconnect, when the group's chain no longer names this node. The effect
  // itself is freed on return.
  reverb_node_uninit(removed.reverb.get());
  return true;
}

void AudioServer::clear_bus_effects(const std::string& name) {
  if (engine_ == nullptr) return;
  auto it = state_->buses.find(name);
  if (it == state_->buses.end()) return;
  AudioBus& bus = *it->second;
  // The effects move to a local list so they stay alive while the empty chain is connected. Only
  // then are the reverbs uninitialised and, on return, everything freed.
  std::vector<AudioBusEffect> removed = std::move(bus.effects);
  bus.effects.clear();
  bus.connect_chain(*engine_);
  for (AudioBusEffect& e : removed) reverb_node_uninit(e.reverb.get());
}

int32_t AudioServer::bus_effect_count(const std::string& name) const {
  if (engine_ == nullptr) return 0;
  auto it = state_->buses.find(name);
  return it == state_->buses.end() ? 0 : static_cast<int32_t>(it->second->effects.size());
}

bool AudioServer::set_bus_effect_param(const std::string& name, const std::string& id, const std::string& key,
                                       float value) {
  if (engine_ == nullptr) return false;
  auto it = state_->buses.find(name);
  if (it == state_->buses.end()) return false;
  AudioBus& bus = *it->second;
  auto effect = std::find_if(bus.effects.begin(), bus.effects.end(),
                             [&](const AudioBusEffect& e) { return e.config.id == id; });
  if (effect == bus.effects.end()) return false;
  // Edits a copy, so an unknown key returns below with the stored config unchanged.
  AudioEffectConfig next = effect->config;
  // Keys are not checked against the effect's type. Setting "wet" on a low-pass filter is stored,
  // and the filter is designed again from the same cutoff and order.
  if (key == "cutoff_hz" || key == "cutoff") {
    next.cutoff_hz = value;
  } else if (key == "order") {
    next.order = truncated_int32(value);
  } else if (key == "room_size") {
    next.room_size = value;
  } else if (key == "damping") {
    next.damping = value;
  } else if (key == "wet") {
    next.wet = value;
  } else if (key == "dry") {
    next.dry = value;
  } else if (key == "width") {
    next.width = value;
  } else {
    platform::log_info("AudioServer: set_bus_effect_param: unknown key '%s'", key.c_str());
    return false;
  }
  effect->config = next;
  const MixFormat& f = engine_->format();
  if (effect->reverb) {
    ReverbNode* node = effect->reverb.get();
    const ReverbParams params = reverb_params(next);
    // The node is already in the chain, so its parameters change inside the graph's edit call. The
    // same node is kept, and the chain needs no reconnect.
    engine_->edit([&] { reverb_node_set_params(node, params); });
    return true;
  }
  // A filter effect holds one of the two pointers, chosen by its type when it was built.
  ButterworthFilter* filter = effect->low_pass ? effect->low_pass.get() : effect->high_pass.get();
  if (filter == nullptr) return false;
  // A non-finite cutoff is stored but designs no filter: the running one
  // keeps its last design rather than filling the bus with NaN samples.
  auto design = design_butterworth(filter_kind(next.type), next.cutoff_hz, std::clamp(next.order, 1, 8), f.sample_rate);
  if (design) engine_->edit([&] { filter->apply(*design); });
  return true;
}

// Keeps one rule per target, so a second rule for the same target replaces the first. A rule
// without a target or key is ignored.
void AudioServer::set_ducking(const AudioDuckConfig& rule) {
  if (rule.target.empty() || rule.key.empty()) return;
  AudioDuckState& state = state_->ducks[rule.target];
  // Assigns only the configuration part of the state, so the current gain survives a rule change
  // and the level does not jump.
  static_cast<AudioDuckConfig&>(state) = rule;
  // A depth of 0 or less keeps the rule but switches it off.
  state.enabled = rule.depth > 0.0f;
  if (state.gain == 0.0f) state.gain = 1.0f;
}

void AudioServer::clear_ducking(const std::string& target) {
  AudioServerState& s = *state_;
  auto it = s.ducks.find(target);
  if (it == s.ducks.end()) return;
  s.ducks.erase(it);
  if (engine_ == nullptr) return;
  auto bus = s.buses.find(target);
  // Erasing the rule alone would leave the group at its last ducked gain, so it is put back to
  // 1.0. The bus volume is held separately and is not touched.
  if (bus != s.buses.end()) engine_->set_group_gain(bus->second->group, 1.0f);
}

float AudioServer::ducking_gain(const std::string& target) const {
  auto it = state_->ducks.find(target);
  return it == state_->ducks.end() ? 1.0f : it->second.gain;
}

}  // namespace game

/*
 * Turns the audio section of project.json into an AudioConfig. read_audio_config parses the text
 * and runs the bus, voice cap and ducking readers in turn on one local config. The small read_
 * helpers return the fallback for an absent key and throw for a value of the wrong type. Such a
 * throw leaves through all the readers to the single catch, which discards everything read so far,
 * so callers see either a complete config or the defaults.
 */
#include "audio/audio_config.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "core/json_depth.h"
#include "platform/log.h"

namespace game {
namespace {

using nlohmann::json;

// A bus, effect or rule entry must be an object; get_ref raises the library's
// own type error otherwise, which fails the section like any other.
const json::object_t& as_object(const json& j) { return j.get_ref<const json::object_t&>(); }

// Only an absent key gives the fallback; a key that is present with null or a number throws a type
// error.
std::string read_string(const json::object_t& o, const char* key, const std::string& fallback) {
  auto it = o.find(key);
  return it == o.end() ? fallback : it->second.get<std::string>();
}

// Numbers and booleans (true = 1); anything else raises a type error.
double read_number(const json::object_t& o, const char* key, double fallback) {
  auto it = o.find(key);
  if (it == o.end()) return fallback;
  if (it->second.is_boolean()) return it->second.get<bool>() ? 1.0 : 0.0;
  return it->second.get<double>();
}

// The float fallback goes through double and back without change, so an absent key gives exactly
// the default.
float read_float(const json::object_t& o, const char* key, float fallback) {
  return static_cast<float>(read_number(o, key, fallback));
}

// Held inside int32 before the cut toward zero, so a huge value cannot wrap.
int32_t read_int(const json::object_t& o, const char* key, int32_t fallback) {
  // A double holds every int32 exactly, so the fallback passes through intact. From the file, 2.9
  // becomes 2, -2.9 becomes -2, true becomes 1 and 1e12 becomes 2147483647.
  const double v = read_number(o, key, fallback);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(std::trunc(v));
}

AudioEffectConfig read_effect(const json& j) {
  const json::object_t& o = as_object(j);
  // The fallbacks below come from this fresh value, so the defaults are kept in one place, the
  // struct's own initialisers.
  AudioEffectConfig e;
  e.id = read_string(o, "id", "");
  e.type = parse_audio_effect_type(read_string(o, "type", "lpf"));
  e.cutoff_hz = read_float(o, "cutoff_hz", e.cutoff_hz);
  e.order = read_int(o, "order", e.order);
  e.room_size = read_float(o, "room_size", e.room_size);
  e.damping = read_float(o, "damping", e.damping);
  e.wet = read_float(o, "wet", e.wet);
  e.dry = read_float(o, "dry", e.dry);
  e.width = read_float(o, "width", e.width);
  return e;
}

void read_buses(const json& audio, AudioConfig& config) {
  auto it = audio.find("buses");
  // A list that is missing or no array counts as no buses, while a faulty entry inside an array
  // fails the whole section.
  if (it == audio.end() || !it->is_array()) return;
  for (const json& entry : *it) {
    const json::object_t& o = as_object(entry);
    AudioBusConfig bus;
    bus.name = read_string(o, "name", "");
    bus.parent = read_string(o, "parent", "");
    bus.volume = read_float(o, "volume", bus.volume);
    bus.polyphony = read_int(o, "polyphony", bus.polyphony);
    auto effects = o.find("effects");
    if (effects != o.end() && effects->second.is_array()) {
      for (const json& e : effects->second) bus.effects.push_back(read_effect(e));
    }
    // A nameless bus is dropped only after it was read in full, so a wrong type inside it still
    // throws. File order is kept because the server looks up a parent among the buses built before
    // it.
    if (!bus.name.empty()) config.buses.push_back(std::move(bus));
  }
}

void read_max_voices(const json& audio, AudioConfig& config) {
  auto it = audio.find("max_voices");
  if (it == audio.end()) return;
  // The parser stores non-negative integers as unsigned and negative ones as signed, hence two
  // branches. 3000000000 is held at 2147483647 and -5 stays -5; a fraction, string or boolean
  // matches neither and leaves the cap at 0.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    config.max_voices = v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                            ? std::numeric_limits<int32_t>::max()
                            : static_cast<int32_t>(v);
  } else if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    config.max_voices = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                                  std::numeric_limits<int32_t>::max()));
  }
}

void read_ducking(const json& audio, AudioConfig& config) {
  auto it = audio.find("ducking");
  if (it == audio.end() || !it->is_array()) return;
  for (const json& entry : *it) {
    const json::object_t& o = as_object(entry);
    AudioDuckConfig rule;
    rule.target = read_string(o, "target", "");
    rule.key = read_string(o, "key", "");
    rule.depth = read_float(o, "depth", rule.depth);
    rule.attack_ms = read_float(o, "attack_ms", rule.attack_ms);
    rule.release_ms = read_float(o, "release_ms", rule.release_ms);
    // A rule needs both names to mean anything. Whether buses of those names exist is not checked
    // here.
    if (!rule.target.empty() && !rule.key.empty()) config.ducking.push_back(std::move(rule));
  }
}

}  // namespace

AudioEffectType parse_audio_effect_type(const std::string& name) {
  // Matching is case-sensitive, so "LPF" takes the warning path, though it ends in the same type.
  if (name == "lpf" || name == "low_pass" || name == "lowpass") return AudioEffectType::LowPass;
  if (name == "hpf" || name == "high_pass" || name == "highpass") return AudioEffectType::HighPass;
  if (name == "reverb") return AudioEffectType::Reverb;
  platform::log_warning("audio: unknown effect type '%s' (defaulting to lpf)", name.c_str());
  return AudioEffectType::LowPass;
}

AudioConfig read_audio_config(const std::string& project_json_path) {
  std::string text;
  // An unreadable file, a root that is no object and a missing audio section each give the
  // defaults without a warning from this function.
  if (!read_asset_text(project_json_path, text)) return {};
  try {
    const json root = parse_project_json<json>(text);
    if (!root.is_object()) return {};
    auto it = root.find("audio");
    if (it == root.end() || !it->is_object()) return {};
    AudioConfig config;
    read_buses(*it, config);
    read_max_voices(*it, config);
    read_ducking(*it, config);
    return config;
  } catch (const json::exception& e) {
    platform::log_warning("audio config parse failed: %s (Master only)", e.what());
    return {};
  }
}

}  // namespace game

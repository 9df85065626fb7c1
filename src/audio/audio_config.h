#pragma once
// The `audio` section of project.json: the buses below Master with their
// effect chains, the voice cap and the ducking rules. A faulty section never
// stops start-up: the reader warns once and the mixer keeps Master only.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

enum class AudioEffectType : int32_t { LowPass = 0, HighPass = 1, Reverb = 2 };

// One effect of a bus's chain; also the argument of AudioServer::add_bus_effect.
// Every value is kept whatever the type; an effect uses those of its type.
struct AudioEffectConfig {
  std::string id;  // empty: the server names it "<bus>:<counter>"
  AudioEffectType type = AudioEffectType::LowPass;
  float cutoff_hz = 1000.0f;
  int32_t order = 2;  // the server clamps it to [1, 8]
  float room_size = 0.5f;
  float damping = 0.5f;
  float wet = 0.33f;
  float dry = 0.7f;
  float width = 1.0f;
};

struct AudioBusConfig {
  std::string name;
  std::string parent;  // empty: Master
  float volume = 1.0f;
  int32_t polyphony = 0;  // stored by the server; playback ignores it
  std::vector<AudioEffectConfig> effects;
};

// While anything plays on bus `key`, bus `target` is lowered to 1 - depth.
struct AudioDuckConfig {
  std::string target;
  std::string key;
  float depth = 0.6f;
  float attack_ms = 30.0f;
  float release_ms = 250.0f;
};

struct AudioConfig {
  std::vector<AudioBusConfig> buses;  // file order; Master is never listed
  std::vector<AudioDuckConfig> ducking;
  int32_t max_voices = 0;  // 0: no cap (the server treats negatives as 0)
};

// Reads the section from the absolute path of project.json. Never fails:
// problems end in the defaults (with one warning) or in a skipped entry.
AudioConfig read_audio_config(const std::string& project_json_path);

// "lpf"/"low_pass"/"lowpass", "hpf"/"high_pass"/"highpass", "reverb"; any
// other name warns and gives LowPass.
AudioEffectType parse_audio_effect_type(const std::string& name);

}  // namespace game

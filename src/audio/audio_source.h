#pragma once
// What every audio player node offers the scene loaders, the script
// bindings and the tween engine: its stream, bus, volume, looping,
// streaming, polyphony and pitch, and play and stop. No data, so code below
// the node layer can cast a node to it.
#include <cstdint>
#include <string>

namespace game {

class IAudioSource {
 public:
  virtual ~IAudioSource() = default;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual bool is_playing() const = 0;
  virtual void set_stream(const std::string& path) = 0;
  virtual void set_bus(const std::string& bus) = 0;
  virtual void set_volume(float volume) = 0;
  virtual void set_loop(bool loop) = 0;
  virtual void set_streamed(bool streamed) = 0;
  // Values <= 0 store 1; always true.
  virtual bool set_max_polyphony(int32_t count) = 0;
  virtual std::string get_stream() const = 0;
  virtual std::string get_bus() const = 0;
  virtual float get_volume() const = 0;
  virtual bool get_loop() const = 0;
  virtual bool get_streamed() const = 0;
  virtual int32_t get_max_polyphony() const = 0;
  virtual void set_pitch_scale(float pitch) = 0;
  virtual float get_pitch_scale() const = 0;
  // The first voice's pitch, or pitch_scale before the first play.
  virtual float get_voice_pitch() const = 0;
};

}  // namespace game

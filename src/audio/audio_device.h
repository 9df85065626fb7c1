#pragma once
// The sound card through SDL2 audio: 32-bit float output at the default
// device's rate and channels (48000 Hz stereo when SDL cannot say), whose
// callback calls the graph's render function. The obtained format is the
// engine's.
#include <cstdint>
#include <string>

#include "audio/mix_types.h"

namespace game {

class MixGraph;

class AudioDevice {
 public:
  AudioDevice() = default;
  ~AudioDevice();
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;

  // Starts SDL's audio and opens the default device, paused (it renders
  // silence until start()). False with the failing call's error text.
  bool open(MixFormat& obtained, std::string& error);
  // From now on the callback renders `graph`, whose edits take the device's
  // lock. Unpauses.
  void start(MixGraph& graph);
  // A device that stopped (removed) is reopened once on the default device,
  // at the same format (SDL converts). Main thread, once a frame.
  void check_lost();
  void close();

 private:
  static void callback(void* userdata, unsigned char* stream, int len);
  bool open_device(const MixFormat& want, bool allow_changes, MixFormat& obtained, std::string& error);

  uint32_t device_ = 0;
  bool subsystem_started_ = false;
  bool reopened_ = false;
  MixFormat format_;
  MixGraph* graph_ = nullptr;
};

}  // namespace game

/*
 * Opens an SDL output device and lets its callback pull audio from a MixGraph. open comes first
 * and leaves the device paused; start then gives the callback its graph, gives the graph the
 * device's lock and lets playback run. That lock is what keeps graph edits and rendering apart, so
 * it is taken off the graph before the device it belongs to is closed. The graph is only borrowed
 * and must outlive the device's use of it, up to close.
 */
#include "audio/audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "audio/mix_graph.h"
#include "audio/mixer_log.h"

namespace game {
namespace {

// The context is the device id itself carried in the pointer's bits, not an address, so there is
// nothing to allocate or free.
void lock_device(void* context) { SDL_LockAudioDevice(static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(context))); }
void unlock_device(void* context) {
  SDL_UnlockAudioDevice(static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(context)));
}

}  // namespace

AudioDevice::~AudioDevice() { close(); }

bool AudioDevice::open_device(const MixFormat& want_format, bool allow_changes, MixFormat& obtained,
                              std::string& error) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(want_format.sample_rate);
  want.format = AUDIO_F32SYS;
  want.channels = static_cast<Uint8>(want_format.channels);
  want.samples = 1024;
  want.callback = &AudioDevice::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // With no flags SDL converts and the obtained format equals the wanted one. The flags free only
  // the rate and channel count; the samples stay 32-bit float, which the callback relies on.
  const int flags = allow_changes ? (SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) : 0;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, flags);
  if (device_ == 0) {
    error = SDL_GetError();
    return false;
  }
  obtained.sample_rate = static_cast<uint32_t>(have.freq);
  obtained.channels = have.channels;
  if (obtained.channels > kMixMaxChannels) {
    // More speakers than the graph mixes: let SDL fold them.
    SDL_CloseAudioDevice(device_);
    MixFormat capped{obtained.sample_rate, kMixMaxChannels};
    // With changes disallowed the channel count comes back as asked, so this recursion goes one
    // level deep at most.
    return open_device(capped, false, obtained, error);
  }
  return true;
}

bool AudioDevice::open(MixFormat& obtained, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // SDL counts subsystem starts, so this flag pairs each successful start with exactly one quit.
  subsystem_started_ = true;
  MixFormat want{48000, 2};
  SDL_AudioSpec info{};
  if (SDL_GetDefaultAudioInfo(nullptr, &info, 0) == 0 && info.freq > 0 && info.channels > 0) {
    want.sample_rate = static_cast<uint32_t>(info.freq);
    want.channels = std::min<uint32_t>(info.channels, kMixMaxChannels);
  }
  if (!open_device(want, true, obtained, error)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started_ = false;
    return false;
  }
  format_ = obtained;
  return true;
}

void AudioDevice::callback(void* userdata, unsigned char* stream, int len) {
  auto* self = static_cast<AudioDevice*>(userdata);
  // SDL holds the device's lock around this call, so graph_ is stable here.
  if (self->graph_ == nullptr) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  // In stereo a frame is 2 x 4 = 8 bytes, so a buffer of 8192 bytes asks the graph for 1024
  // frames.
  const uint32_t bytes_per_frame = self->format_.channels * sizeof(float);
  self->graph_->render(reinterpret_cast<float*>(stream), static_cast<uint32_t>(len) / bytes_per_frame);
}

void AudioDevice::start(MixGraph& graph) {
  if (device_ == 0) return;
  // The callback reads graph_ under this same lock.
  SDL_LockAudioDevice(device_);
  graph_ = &graph;
  SDL_UnlockAudioDevice(device_);
  graph.set_lock({lock_device, unlock_device, reinterpret_cast<void*>(static_cast<uintptr_t>(device_))});
  SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::check_lost() {
  if (device_ == 0 || graph_ == nullptr || reopened_) return;
  if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return;
  // Set before the attempt, so a failed reopen is not tried again on the next frame.
  reopened_ = true;
  route_mixer_log(MixerLogLevel::Warning, "audio device lost; reopening on the default device");
  MixGraph& graph = *graph_;
  graph.set_lock({});
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  // The graph's frames go on from where they were: no callback runs now.
  MixFormat obtained;
  std::string error;
  // The graph goes on mixing at format_, so no change is accepted: a 48000 Hz graph on a 44100 Hz
  // device is converted by SDL.
  if (!open_device(format_, false, obtained, error)) {
    route_mixer_log(MixerLogLevel::Error, ("reopening the audio device failed: " + error + " (silent)").c_str());
    device_ = 0;
    return;
  }
  graph.set_lock({lock_device, unlock_device, reinterpret_cast<void*>(static_cast<uintptr_t>(device_))});
  // A newly opened device starts paused, like the first one.
  SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::close() {
  if (device_ != 0) {
    if (graph_) graph_->set_lock({});
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }
  graph_ = nullptr;
  if (subsystem_started_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_started_ = false;
  }
}

}  // namespace game

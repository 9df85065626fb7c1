#pragma once
// Small sound files made by libsndfile at test time, in each format the
// engine reads, and the reference decode of a file by libsndfile itself.
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace audio_test {

struct SoundKind {
  const char* name;
  const char* extension;
  int format;
  int rate;  // the mixer's own rate, so a voice passes its frames unchanged
};

inline const std::vector<SoundKind>& sound_kinds() {
  static const std::vector<SoundKind> kinds = {
      {"wav", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
      {"flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000},
      {"vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000},
      {"opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
      {"mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000},
  };
  return kinds;
}

// A two-tone signal of `frames` frames on `channels` channels (each
// channel a little different), written as `kind` at `path`.
inline bool write_sound(const std::string& path, const SoundKind& kind, int frames, int channels = 1,
                        float amplitude = 0.5f) {
  SF_INFO info{};
  info.samplerate = kind.rate;
  info.channels = channels;
  info.format = kind.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / kind.rate;
      data[static_cast<size_t>(i) * channels + c] = amplitude * static_cast<float>(
          0.7 * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * c) * t) + 0.3 * std::sin(2 * std::numbers::pi * 97.0 * t));
    }
  }
  const sf_count_t n = sf_writef_float(f, data.data(), frames);
  sf_close(f);
  return n == frames;
}

// libsndfile's own decode of the file: interleaved float frames.
inline std::vector<float> reference_decode(const std::string& path, int* channels = nullptr, int* rate = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> out;
  std::vector<float> chunk(static_cast<size_t>(4096) * info.channels);
  for (;;) {
    const sf_count_t n = sf_readf_float(f, chunk.data(), 4096);
    if (n <= 0) break;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n * info.channels);
  }
  sf_close(f);
  if (channels) *channels = info.channels;
  if (rate) *rate = info.samplerate;
  return out;
}

}  // namespace audio_test

#pragma once
// An offline mixer made the running server, a throw-away project to hold
// sound files, and files of known samples (a constant, a ramp, a sine) so a
// test can tell from the mix which voice plays where.
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "assets/resolver_fixture.h"
#include "audio/audio_server.h"
#include "audio/offline_mix.h"

namespace audio_nodes_test {

// Mono float WAV of `frames` samples of `f(i)`.
inline bool write_wav(const std::string& path, int frames, const std::function<float(int)>& f, int rate = 48000) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  std::vector<float> data(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) data[static_cast<size_t>(i)] = f(i);
  const sf_count_t n = sf_writef_float(file, data.data(), frames);
  sf_close(file);
  return n == frames;
}

// 1/100000 per frame: a sample's value tells how far its voice has played.
inline constexpr float kRampStep = 1.0f / 100000.0f;

class AudioNodeTest : public testkit::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    use_roots({});
    game::AudioConfig config;
    config.buses = {audio_test::bus("Music"), audio_test::bus("Sfx")};
    mix_ = std::make_unique<audio_test::OfflineMix>(config);
    game::active_audio_server = &mix_->server;
  }
  void TearDown() override {
    game::active_audio_server = nullptr;
    ResolverTest::TearDown();
  }
  // A project file; its project-relative path returned.
  std::string sound(const std::string& relative, int frames, const std::function<float(int)>& f, int rate = 48000) {
    EXPECT_TRUE(write_wav((root_ / "project" / relative).string(), frames, f, rate)) << relative;
    return relative;
  }
  std::string constant(const std::string& relative, float value, int frames = 96000) {
    return sound(relative, frames, [value](int) { return value; });
  }
  std::string ramp(const std::string& relative, int frames = 96000) {
    return sound(relative, frames, [](int i) { return static_cast<float>(i) * kRampStep; });
  }
  // The next `frames` frames of the mix (left, right interleaved).
  std::vector<float> render(int frames) { return mix_->render(frames); }
  game::AudioServer& server() { return mix_->server; }

  std::unique_ptr<audio_test::OfflineMix> mix_;
};

}  // namespace audio_nodes_test

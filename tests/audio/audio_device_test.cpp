// The sound-card path with SDL's test drivers: "dummy" (a device that plays
// nothing) and "disk" (a device that writes its samples to a file), so the
// device callback, its lock and the obtained format are exercised with no
// sound card.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/audio_server.h"
#include "offline_mix.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

using namespace audio_test;

class AudioDriver {
 public:
  explicit AudioDriver(const char* name) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("SDL_AUDIODRIVER", name, 1);
  }
  ~AudioDriver() {
    if (had_) {
      setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(AudioDevice, TheDummyDeviceRunsTheServerAtItsOwnRate) {
  AudioDriver driver("dummy");
  testkit::LogCapture log;
  AudioConfig c;
  c.buses = {bus("Music")};
  AudioServer s;
  ASSERT_TRUE(s.initialize(c, {}, 3, false));
  ASSERT_EQ(log.messages().size(), 1u);
  const std::string line = log.messages()[0];
  EXPECT_EQ(line, "AudioServer: initialised (sample_rate=" + std::to_string(s.sample_rate()) +
                      ", channels=" + std::to_string(s.channel_count()) + ", buses=1, ducks=0, max_voices=3)");
  EXPECT_GT(s.sample_rate(), 0u);
  // Not offline: render_offline refuses and leaves the buffer alone.
  std::vector<float> buffer(2 * 1024, 3.0f);
  EXPECT_EQ(s.render_offline(buffer.data(), 1024), 0);
  EXPECT_EQ(buffer, std::vector<float>(2 * 1024, 3.0f));
  // Edits under the device's lock while its thread mixes.
  const AudioPcmFeedId feed = s.create_pcm_feed(2, 48000, "Music", 1.0f);
  const std::vector<float> tone = interleave(sine(440, 48000, 4800), 2);
  EXPECT_EQ(s.write_pcm_feed(feed, tone.data(), 4800), 4800);
  for (int i = 0; i < 20; ++i) {
    s.set_bus_volume("Music", (i % 2) ? 0.2f : 0.8f);
    EXPECT_EQ(s.add_bus_effect("Music", {}), "Music:" + std::to_string(i));
    s.update(0.005f);
  }
  s.shutdown();
  EXPECT_FALSE(s.initialized());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioDevice, AFailingDeviceLeavesTheServerSilentWithTheFailingStep) {
  AudioDriver driver("no-such-driver");
  testkit::LogCapture log;
  AudioServer s;
  EXPECT_FALSE(s.initialize({}, {}, 0, false));
  // The fixed line, then the driver's reason on a line of its own.
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0], "AudioServer: ma_engine_init failed (audio disabled)");
  EXPECT_EQ(log.messages()[1].rfind("AudioServer: the audio device did not open: ", 0), 0u) << log.messages()[1];
  EXPECT_FALSE(s.has_bus("Master"));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(AudioDevice, AFeedsToneReachesTheDiskDriversFile) {
  testkit::TempDir dir;
  const std::string file = (dir.path() / "mix.raw").string();
  AudioDriver driver("disk");
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  AudioServer s;
  ASSERT_TRUE(s.initialize({}, {}, 0, false));
  const uint32_t rate = s.sample_rate();
  const auto channels = static_cast<uint32_t>(s.channel_count());
  const AudioPcmFeedId feed = s.create_pcm_feed(1, rate, "", 1.0f);
  const std::vector<float> tone = sine(1000, rate, rate / 5, 0.5f);
  ASSERT_EQ(s.write_pcm_feed(feed, tone.data(), static_cast<int32_t>(tone.size())), static_cast<int32_t>(tone.size()));
  // The device drains the feed at its own pace; wait for it, not for a time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (s.pcm_feed_available_frames(feed) > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 0);
  s.shutdown();  // closing the device flushes the file
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  std::ifstream in(file, std::ios::binary);
  std::vector<float> written;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) written.push_back(v);
  ASSERT_GE(written.size(), tone.size() * channels);
  // Find the tone's start, then every frame of it on every channel.
  size_t first = 0;
  while (first < written.size() && written[first] == 0.0f) ++first;
  first -= first % channels;
  const size_t at = first / channels;
  ASSERT_LT(at, written.size() / channels);
  // The first non-zero frame is the tone's second sample (its first is 0).
  ASSERT_GE(written.size() / channels, at + tone.size() - 1);
  for (size_t i = 1; i < tone.size(); ++i) {
    for (uint32_t c = 0; c < channels; ++c) {
      ASSERT_EQ(written[(at + i - 1) * channels + c], tone[i]) << i;
    }
  }
}

}  // namespace
}  // namespace game

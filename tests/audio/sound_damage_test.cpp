// Damaged sound files: each format cut short and overwritten at many
// offsets either gives the refusal line or a voice that plays what could be
// decoded, decoded, streamed or as a one-shot; never a crash. The same file
// also runs in an AddressSanitizer build of the mixer (tests/audio).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/resolver_fixture.h"
#include "audio/audio_server.h"
#include "offline_mix.h"
#include "sound_fixtures.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using namespace audio_test;

class DamagedSounds : public testkit::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    use_roots({});
  }
};

// Every way to play `path` once; false when a voice was made but the refusal
// rules were broken (a null voice without its line, a non-finite sample).
void play_every_way(AudioServer& s, OfflineMix& mix, const std::string& path, testkit::LogCapture& log,
                    int& refused, int& played) {
  for (bool streamed : {false, true}) {
    log.clear();
    const AudioSoundId id = s.create_sound(path, false, 1.0f, "", streamed);
    if (!id) {
      ++refused;
      ASSERT_EQ(log.messages(), std::vector<std::string>{"AudioServer: ma_sound_init_ex failed for " + path});
      continue;
    }
    ++played;
    s.start_sound(id);
    for (float v : mix.render(6000)) ASSERT_TRUE(std::isfinite(v)) << path;
    s.destroy_sound(id);
  }
  log.clear();
  if (!s.play_oneshot(path, 0.5f, "")) {
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("AudioServer: play_oneshot init failed for " + path + " (", 0), 0u);
  }
  for (float v : mix.render(6000)) ASSERT_TRUE(std::isfinite(v)) << path;
  s.update(0.2f);
}

TEST_F(DamagedSounds, CutAndOverwrittenFilesAreRefusedOrPlayed) {
  OfflineMix mix;
  AudioServer& s = mix.server;
  testkit::LogCapture log;
  for (const SoundKind& kind : sound_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::filesystem::path good = root_ / "project" / (std::string("good.") + kind.extension);
    std::filesystem::create_directories(good.parent_path());
    ASSERT_TRUE(write_sound(good.string(), kind, 4800, 2));
    const std::string bytes = testkit::read_file(good);
    const std::filesystem::path bad = root_ / "project" / (std::string("bad.") + kind.extension);
    int refused = 0;
    int played = 0;
    const size_t step = std::max<size_t>(1, bytes.size() / 48);
    for (size_t at = 0; at < bytes.size(); at += step) {
      // Cut at `at`.
      testkit::write_bytes(bad, bytes.substr(0, at));
      play_every_way(s, mix, bad.string(), log, refused, played);
      // 24 bytes overwritten at `at`, with a pattern that breaks lengths and sync words.
      std::string broken = bytes;
      for (size_t i = at; i < std::min(bytes.size(), at + 24); ++i) broken[i] = static_cast<char>(i % 2 ? 0xff : 0x7f);
      testkit::write_bytes(bad, broken);
      play_every_way(s, mix, bad.string(), log, refused, played);
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(refused, 0) << "a file cut in its header is refused";
    // libsndfile opens an Ogg Opus file only when its last page is intact.
    if (std::string(kind.name) != "opus") {
      EXPECT_GT(played, 0) << "a file damaged in its data still plays";
    }
  }
}

// Header fields a damaged WAV may claim: a rate that would size stream pages
// in gigabytes, more channels than the mixer has. Both are refused.
TEST_F(DamagedSounds, AbsurdRatesAndChannelCountsAreRefused) {
  const std::filesystem::path good = root_ / "project/good.wav";
  ASSERT_TRUE(write_sound(good.string(), sound_kinds()[0], 480, 1));
  const std::string bytes = testkit::read_file(good);
  OfflineMix mix;
  testkit::LogCapture log;
  auto patched = [&](size_t offset, std::string field) {
    std::string b = bytes;
    b.replace(offset, field.size(), field);
    const std::filesystem::path bad = root_ / "project/bad.wav";
    testkit::write_bytes(bad, b);
    return bad.string();
  };
  const std::string huge_rate = patched(24, std::string("\xff\xff\xff\x7f", 4));
  const std::string many_channels = patched(22, std::string("\x40\x00", 2));
  for (const std::string& path : {huge_rate, many_channels}) {
    for (bool streamed : {false, true}) {
      log.clear();
      EXPECT_FALSE(mix.server.create_sound(path, false, 1.0f, "", streamed));
      EXPECT_EQ(log.messages(), std::vector<std::string>{"AudioServer: ma_sound_init_ex failed for " + path});
    }
  }
}

}  // namespace
}  // namespace game

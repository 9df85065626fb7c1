// A game's `audio` section as the executable meets it: every problem is a
// line on standard error and the run goes on (status 0) with the mixer it
// could build, offline or on SDL's dummy device.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

testkit::ProcessOptions with_audio_driver(const std::string& driver) {
  testkit::ProcessOptions options;
  options.env["SDL_AUDIODRIVER"] = driver;
  return options;
}

long index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return static_cast<long>(i);
  }
  return -1;
}

TEST(AudioCli, EveryProblemOfTheSectionOnlyWarns) {
  // Offline needs no device at all: the driver named here does not exist.
  const auto r = cli::run({cli::fixture("audio_problems"), "--headless", "--offline-audio"},
                          with_audio_driver("no-such-driver"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.err_lines();
  const std::vector<std::string> want = {
      "audio: unknown effect type 'LPF' (defaulting to lpf)",
      "AudioServer: bus name 'Master' is reserved (skipped)",
      "AudioServer: duplicate bus 'Music' (skipped)",
      "AudioServer: bus 'Stinger' parent 'Sfx' not found, attaching to Master",
      "AudioServer: ma_lpf_node_init failed (cutoff=inf order=2)",
      "AudioServer: initialised (sample_rate=48000, channels=2, buses=4, ducks=1, max_voices=0, offline)",
  };
  long previous = -1;
  for (const std::string& line : want) {
    const long at = index_of(lines, line);
    EXPECT_GT(at, previous) << line << "\n" << r.err;
    previous = at;
  }
  EXPECT_TRUE(cli::has_line(lines, "[luau] audio fixture up")) << r.err;
  // No diagnostic JSON: the section never stops or fails start-up.
  EXPECT_TRUE(cli::json_lines(lines).empty()) << r.err;
}

TEST(AudioCli, ATypeErrorLeavesMasterOnly) {
  const auto r = cli::run({cli::fixture("audio_broken"), "--headless", "--offline-audio"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines,
                            "audio config parse failed: [json.exception.type_error.302] type must be number, but is "
                            "string (Master only)"))
      << r.err;
  EXPECT_TRUE(cli::has_line(
      lines, "AudioServer: initialised (sample_rate=48000, channels=2, buses=0, ducks=0, max_voices=0, offline)"))
      << r.err;
}

TEST(AudioCli, OnTheDummyDeviceTheLineHasTheDevicesRate) {
  const auto r = cli::run({cli::fixture("audio_problems"), "--headless"}, with_audio_driver("dummy"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  bool found = false;
  for (const std::string& line : r.err_lines()) {
    if (line.rfind("AudioServer: initialised (sample_rate=", 0) != 0) continue;
    found = true;
    EXPECT_NE(line.find(", buses=4, ducks=1, max_voices=0)"), std::string::npos) << line;
    EXPECT_EQ(line.find("offline"), std::string::npos) << line;
  }
  EXPECT_TRUE(found) << r.err;
  // No device at all: the run plays silent and still ends well.
  const auto silent = cli::run({cli::fixture("audio_problems"), "--headless"}, with_audio_driver("no-such-driver"));
  EXPECT_EQ(silent.exit_code, 0) << silent.err;
  EXPECT_TRUE(cli::has_line(silent.err_lines(), "AudioServer: ma_engine_init failed (audio disabled)")) << silent.err;
}

}  // namespace

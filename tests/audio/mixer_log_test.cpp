// The mixer's own notices: prefix, priority by level, the 511-character cut,
// trailing line breaks, and what is dropped.
#include "audio/mixer_log.h"

#include <gtest/gtest.h>

#include "testkit/log_capture.h"

namespace game {
namespace {

using platform::LogPriority;

TEST(MixerLog, NoticesArePrefixedCutAndLoggedAtTheirLevel) {
  testkit::LogCapture log;
  // Both trailing characters must go, whether "\r\n" here or "\n\n" in the next call, since the
  // messages are compared whole below.
  route_mixer_log(MixerLogLevel::Error, "device gone\r\n");
  route_mixer_log(MixerLogLevel::Warning, "underrun\n\n");
  route_mixer_log(MixerLogLevel::Info, "opened");
  route_mixer_log(MixerLogLevel::Debug, "chatter");
  route_mixer_log(MixerLogLevel::Error, nullptr);
  const std::string long_text(600, 'x');
  route_mixer_log(MixerLogLevel::Info, long_text.c_str());
  const auto records = log.records();
  // Six calls leave four records, because the Debug notice and the null text add none. This has to
  // be an ASSERT, as the indexing below would run past a shorter list.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message, "AudioServer: miniaudio: device gone");
  EXPECT_EQ(records[0].priority, LogPriority::Error);
  EXPECT_EQ(records[1].message, "AudioServer: miniaudio: underrun");
  EXPECT_EQ(records[1].priority, LogPriority::Warning);
  EXPECT_EQ(records[2].message, "AudioServer: miniaudio: opened");
  EXPECT_EQ(records[2].priority, LogPriority::Info);
  // The limit counts the notice alone: 600 characters become 511, with the prefix added on top.
  EXPECT_EQ(records[3].message, "AudioServer: miniaudio: " + std::string(511, 'x'));
}

}  // namespace
}  // namespace game

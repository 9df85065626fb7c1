// The mixing graph on its own: voices (pan, channel layout, pitch, loop,
// seek, start times, their end), ids with a generation, groups and their
// fader, and gains that are not numbers.
#include "audio/mix_graph.h"

#include <gtest/gtest.h>

#include "offline_mix.h"

namespace game {
namespace {

using namespace audio_test;

std::vector<float> render(MixGraph& g, uint32_t frames) {
  std::vector<float> out(static_cast<size_t>(frames) * g.format().channels);
  g.render(out.data(), frames);
  return out;
}

TEST(MixGraph, BalancePanScalesOneSide) {
  struct Case {
    float pan, left, right;
  };
  for (const Case& c : {Case{0.0f, 1.0f, 1.0f}, Case{0.25f, 0.75f, 1.0f}, Case{1.0f, 0.0f, 1.0f},
                        Case{-0.5f, 1.0f, 0.5f}, Case{-1.0f, 1.0f, 0.0f}, Case{7.0f, 0.0f, 1.0f}}) {
    MixGraph g({48000, 2});
    const MixVoiceId v = g.create_voice(mono_source(constant(0.5f, 64)), {});
    g.set_voice_pan(v, c.pan);
    g.start_voice(v);
    const std::vector<float> out = render(g, 32);
    EXPECT_FLOAT_EQ(out[20], 0.5f * c.left) << c.pan;
    EXPECT_FLOAT_EQ(out[21], 0.5f * c.right) << c.pan;
  }
}

TEST(MixGraph, MonoPlaysOnEveryChannelAndStereoKeepsItsSides) {
  MixGraph g({48000, 4});
  const MixVoiceId mono = g.create_voice(mono_source(constant(0.25f, 16)), {});
  g.start_voice(mono);
  std::vector<float> out = render(g, 8);
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.25f);
  MixGraph s({48000, 2});
  const MixVoiceId stereo =
      s.create_voice(std::make_unique<BufferSource>(MixFormat{48000, 2}, std::vector<float>{0.1f, -0.2f, 0.3f, -0.4f}), {});
  s.start_voice(stereo);
  out = render(s, 4);
  EXPECT_EQ(out, (std::vector<float>{0.1f, -0.2f, 0.3f, -0.4f, 0, 0, 0, 0}));
  EXPECT_FALSE(s.voice_playing(stereo));
  EXPECT_TRUE(s.voice_at_end(stereo));
  // Stereo into a mono engine: the average.
  MixGraph m({48000, 1});
  const MixVoiceId folded =
      m.create_voice(std::make_unique<BufferSource>(MixFormat{48000, 2}, std::vector<float>{0.5f, 0.25f}), {});
  m.start_voice(folded);
  EXPECT_FLOAT_EQ(render(m, 1)[0], 0.375f);
}

TEST(MixGraph, ASameRateVoicePlaysItsFramesExactlyAndEnds) {
  MixGraph g({48000, 2});
  const std::vector<float> ramp = [] {
    std::vector<float> r(1500);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<float>(i) / 2048.0f;
    return r;
  }();
  const MixVoiceId v = g.create_voice(mono_source(ramp), {});
  EXPECT_EQ(g.voice_length(v), 1500u);
  EXPECT_EQ(g.voice_format(v)->channels, 1u);
  EXPECT_FALSE(g.voice_playing(v));  // made stopped
  g.start_voice(v);
  const std::vector<float> out = channel(render(g, 2000), 2, 1);
  for (size_t i = 0; i < 1500; ++i) ASSERT_EQ(out[i], ramp[i]) << i;
  for (size_t i = 1500; i < 2000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_TRUE(g.voice_at_end(v));
  // Started again at its end, it plays from the top.
  g.start_voice(v);
  EXPECT_EQ(channel(render(g, 4), 2, 0)[3], ramp[3]);
}

TEST(MixGraph, PitchResamplesAndIgnoresNonPositiveValues) {
  // A 24 kHz source lasts twice as many engine frames; pitch 2 brings it back.
  MixGraph g({48000, 2});
  const MixVoiceId slow = g.create_voice(mono_source(constant(1.0f, 1000), 24000), {});
  g.start_voice(slow);
  std::vector<float> out = channel(render(g, 2100), 2, 0);
  EXPECT_FLOAT_EQ(out[1990], 1.0f);
  EXPECT_EQ(out[2050], 0.0f);
  const MixVoiceId fast = g.create_voice(mono_source(constant(1.0f, 1000), 24000), {});
  g.set_voice_pitch(fast, 2.0f);
  g.set_voice_pitch(fast, 0.0f);   // ignored
  g.set_voice_pitch(fast, -3.0f);  // ignored
  g.set_voice_pitch(fast, std::nanf(""));
  g.start_voice(fast);
  out = channel(render(g, 1100), 2, 0);
  EXPECT_FLOAT_EQ(out[990], 1.0f);
  EXPECT_EQ(out[1050], 0.0f);
  // Linear interpolation between source frames: 0, 1 at half speed.
  MixGraph h({48000, 1});
  const MixVoiceId half = h.create_voice(mono_source({0.0f, 1.0f, 0.0f}), {});
  h.set_voice_pitch(half, 0.5f);
  h.start_voice(half);
  out = render(h, 4);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));
}

TEST(MixGraph, LoopSeekAndStartTime) {
  MixGraph g({48000, 1});
  const MixVoiceId loop = g.create_voice(mono_source({1, 2, 3}), {});
  g.set_voice_looping(loop, true);
  g.start_voice(loop);
  EXPECT_EQ(render(g, 7), (std::vector<float>{1, 2, 3, 1, 2, 3, 1}));
  EXPECT_TRUE(g.seek_voice(loop, 2));
  EXPECT_EQ(render(g, 3), (std::vector<float>{3, 1, 2}));
  EXPECT_FALSE(g.seek_voice(loop, 4));  // past the end
  g.stop_voice(loop);
  EXPECT_EQ(render(g, 2), (std::vector<float>{0, 0}));
  g.destroy_voice(loop);
  // A start time in engine frames: silent until the clock reaches it, even
  // inside a block.
  const uint64_t now = g.frame_clock();
  EXPECT_EQ(now, 12u);
  const MixVoiceId later = g.create_voice(mono_source({5, 6}), {});
  g.set_voice_start_time(later, now + 3);
  g.start_voice(later);
  EXPECT_EQ(render(g, 6), (std::vector<float>{0, 0, 0, 5, 6, 0}));
  const MixVoiceId far = g.create_voice(mono_source({7}), {});
  g.set_voice_start_time(far, g.frame_clock() + 5000);
  g.start_voice(far);
  EXPECT_EQ(render(g, 1000), std::vector<float>(1000, 0.0f));
  EXPECT_TRUE(g.voice_playing(far));
}

TEST(MixGraph, StaleIdsAreDetected) {
  MixGraph g({48000, 2});
  const MixVoiceId a = g.create_voice(mono_source({1}), {});
  g.destroy_voice(a);
  const MixVoiceId b = g.create_voice(mono_source({1}), {});
  EXPECT_EQ(a.index, b.index);  // the slot is reused ...
  EXPECT_NE(a.generation, b.generation);
  EXPECT_FALSE(g.has_voice(a));  // ... and the old id names nothing
  EXPECT_TRUE(g.has_voice(b));
  g.start_voice(a);
  EXPECT_FALSE(g.voice_playing(b));
  g.destroy_voice(a);
  EXPECT_TRUE(g.has_voice(b));
  EXPECT_FALSE(g.has_voice({}));
  EXPECT_FALSE(g.create_voice(nullptr, {}));
}

TEST(MixGraph, GroupsFeedTheirParentThroughFaderAndGain) {
  MixGraph g({48000, 1});
  const MixGroupId parent = g.create_group({});
  const MixGroupId child = g.create_group(parent);
  g.set_group_fade(parent, 0.5f, 0.5f, 0);
  g.set_group_gain(child, 0.5f);
  g.set_output_gain(2.0f);
  const MixVoiceId v = g.create_voice(mono_source(constant(1.0f, 4096)), child);
  g.start_voice(v);
  render(g, kMixBlockFrames);  // the child's gain moves over the first block
  const std::vector<float> out = render(g, 4);
  EXPECT_FLOAT_EQ(out[0], 1.0f * 0.5f * 0.5f * 2.0f);
  // A group that goes away hands its voices and children to the endpoint.
  g.destroy_group(parent);
  EXPECT_FALSE(g.has_group(parent));
  EXPECT_FLOAT_EQ(render(g, 4)[0], 0.5f * 2.0f);
}

TEST(MixGraph, NonFiniteGainsCountAsZero) {
  MixGraph g({48000, 2});
  const MixGroupId group = g.create_group({});
  const MixVoiceId v = g.create_voice(mono_source(constant(1.0f, 8192)), group);
  g.start_voice(v);
  g.set_group_fade(group, 1.0f, std::nanf(""), 0);
  std::vector<float> out = render(g, 64);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  g.set_group_fade(group, 1.0f, 1.0f, 0);
  g.set_group_gain(group, INFINITY);
  out = render(g, kMixBlockFrames);  // the gain falls to 0 over this block
  for (float s : out) ASSERT_TRUE(std::isfinite(s)) << s;
  out = render(g, 64);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  g.set_group_gain(group, 1.0f);
  g.set_voice_volume(v, std::nanf(""));
  render(g, kMixBlockFrames);
  out = render(g, 64);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  g.set_voice_volume(v, 1.0f);
  g.set_voice_pan(v, std::nanf(""));  // 0: centred
  out = render(g, 64);
  EXPECT_EQ(out[10], 1.0f);
  EXPECT_EQ(out[11], 1.0f);
  g.set_output_gain(-INFINITY);
  for (float s : render(g, 64)) ASSERT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace game

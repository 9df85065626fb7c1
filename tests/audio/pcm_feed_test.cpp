// PCM feeds and the offline pull: what a feed takes and plays, on which bus,
// paused or not, and how many frames update() and render_offline() advance.
#include <gtest/gtest.h>

#include "audio/audio_server.h"
#include "audio/mix_graph.h"
#include "offline_mix.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using namespace audio_test;

// The tests act as both the game and the output device: they write samples into a feed, pull an
// exact number of frames through the mix, and compare what comes out with what went in. No audio
// device takes part, so frame counts and sample values can be checked exactly. A feed's queue
// links the two sides, so samples must be written before the render that should play them. The
// last test turns to the server's own clock and checks how time passed to update() becomes frames
// in the mix graph.
AudioConfig with_music() {
  AudioConfig c;
  c.buses = {bus("Music")};
  return c;
}

// The cases sit on both sides of each limit: 8 channels pass and 9 do not, 8000 Hz passes and 7999
// does not, 384000 Hz passes and 384001 does not.
TEST(PcmFeed, ChannelsAndRatesOutsideTheRangeAreRejected) {
  OfflineMix mix(with_music());
  struct Case {
    uint32_t channels, rate;
    bool accepted;
  };
  for (const Case& c : {Case{0, 48000, false}, Case{9, 48000, false}, Case{2, 7999, false}, Case{2, 384001, false},
                        Case{8, 384000, true}, Case{1, 8000, true}}) {
    // A fresh capture for each case, so the expected list holds this case's line alone.
    testkit::LogCapture log;
    const AudioPcmFeedId feed = mix.server.create_pcm_feed(c.channels, c.rate, "Music", 1.0f);
    EXPECT_EQ(static_cast<bool>(feed), c.accepted) << c.channels << " " << c.rate;
    if (!c.accepted) {
      EXPECT_EQ(log.messages(), std::vector<std::string>{"AudioServer: create_pcm_feed rejected (channels=" +
                                                         std::to_string(c.channels) + ", rate=" +
                                                         std::to_string(c.rate) + ")"});
    }
  }
  testkit::LogCapture log;
  // The format is valid here, so the bus name alone causes the refusal. An unknown name does not
  // fall back to the master mix.
  EXPECT_FALSE(mix.server.create_pcm_feed(2, 48000, "Nowhere", 1.0f));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"AudioServer: create_pcm_feed: unknown bus 'Nowhere' (refusing)"});
}

TEST(PcmFeed, TheRingHoldsTwoHundredMillisecondsAndTakesOnlyWhatFits) {
  OfflineMix mix;
  AudioServer& s = mix.server;
  const AudioPcmFeedId feed = s.create_pcm_feed(2, 48000, "", 1.0f);
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 0);
  // 20000 stereo frames are 40000 floats, more than any write below asks for.
  const std::vector<float> frames(2 * 20000, 0.25f);
  // 48000 * 0.2 = 9600 frames fit. A write returns the number of frames it took and leaves the
  // rest to the caller, so a full ring takes 0 and loses nothing already queued.
  EXPECT_EQ(s.write_pcm_feed(feed, frames.data(), 20000), 9600);
  EXPECT_EQ(s.write_pcm_feed(feed, frames.data(), 100), 0);
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 9600);
  // The mix reads exactly what it plays from a feed at its own rate.
  mix.render(1000);
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 8600);
  // The render freed 1000 frames, so 1000 of the 5000 offered go in.
  EXPECT_EQ(s.write_pcm_feed(feed, frames.data(), 5000), 1000);
  EXPECT_EQ(s.write_pcm_feed(feed, nullptr, 10), 0);
  EXPECT_EQ(s.write_pcm_feed(feed, frames.data(), 0), 0);
  EXPECT_EQ(s.write_pcm_feed(feed, frames.data(), -4), 0);
  // The capacity follows the feed's own rate, not the mixer's: 44100 * 0.2 = 8820 frames.
  const AudioPcmFeedId at44 = s.create_pcm_feed(1, 44100, "", 1.0f);
  EXPECT_EQ(s.write_pcm_feed(at44, frames.data(), 20000), 8820);
}

TEST(PcmFeed, AFeedPlaysItsFramesExactlyWrittenJustInTime) {
  OfflineMix mix;
  AudioServer& s = mix.server;
  const AudioPcmFeedId feed = s.create_pcm_feed(2, 48000, "", 1.0f);
  std::vector<float> tone = interleave(sine(1000, 48000, 4800, 0.5f), 2);
  // The right channel is the left one negated, so swapped or merged channels would fail the
  // comparison.
  for (size_t i = 1; i < tone.size(); i += 2) tone[i] = -tone[i];
  // Written a video frame at a time, each just before the mix needs it.
  std::vector<float> heard;
  for (int part = 0; part < 6; ++part) {
    // Each part is 800 frames, which is 1600 interleaved floats; six parts make up the 4800 frames
    // of the tone.
    ASSERT_EQ(s.write_pcm_feed(feed, tone.data() + part * 1600, 800), 800);
    const std::vector<float> out = mix.render(800);
    heard.insert(heard.end(), out.begin(), out.end());
  }
  // Exact equality holds because the feed has the mixer's rate and unit volume, so no sample is
  // resampled or scaled.
  EXPECT_EQ(heard, tone);
  // An empty feed plays silence and stays playing.
  for (float v : mix.render(256)) ASSERT_EQ(v, 0.0f);
  // Four frames written after the silence are heard from the very next pulled frame, with no
  // restart call and no lost start.
  EXPECT_EQ(s.write_pcm_feed(feed, tone.data(), 4), 4);
  const std::vector<float> resumed = mix.render(4);
  EXPECT_EQ(std::vector<float>(resumed.begin(), resumed.end()), std::vector<float>(tone.begin(), tone.begin() + 8));
}

TEST(PcmFeed, AFeedAtAnotherRateIsResampled) {
  OfflineMix mix;
  const AudioPcmFeedId feed = mix.server.create_pcm_feed(1, 24000, "", 0.5f);
  const std::vector<float> dc = constant(1.0f, 2400);
  mix.server.write_pcm_feed(feed, dc.data(), 2400);
  const std::vector<float> out = mix.render(4000);
  for (size_t i = 0; i < 4000 * 2; ++i) ASSERT_FLOAT_EQ(out[i], 0.5f) << i;
  // 4000 output frames at 48000 Hz need about 2000 input frames at 24000 Hz. The bound asks for
  // more than 1990 to be gone, which leaves the resampler some slack.
  EXPECT_LT(mix.server.pcm_feed_available_frames(feed), 2400 - 1990);
}

TEST(PcmFeed, PausingKeepsTheFramesQueuedAndVolumeAndBusApply) {
  OfflineMix mix(with_music());
  AudioServer& s = mix.server;
  const AudioPcmFeedId feed = s.create_pcm_feed(1, 48000, "Music", 1.0f);
  const std::vector<float> dc = constant(1.0f, 600);
  s.write_pcm_feed(feed, dc.data(), 600);
  s.set_pcm_feed_paused(feed, true);
  for (float v : mix.render(300)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 600);
  s.set_pcm_feed_paused(feed, false);
  s.set_pcm_feed_volume(feed, 0.25f);
  // Resumed at a quarter volume, the first sample is already 0.25: the new volume applies at once,
  // without a ramp from 1.0.
  EXPECT_EQ(mix.render(300)[0], 0.25f);
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 300);
  // The bus's volume acts on it.
  s.set_bus_volume("Music", 0.0f);
  mix.render(720);
  EXPECT_EQ(mix.render(1)[0], 0.0f);
  // Destroyed, its id names nothing even when the slot is used again.
  s.destroy_pcm_feed(feed);
  const AudioPcmFeedId next = s.create_pcm_feed(1, 48000, "", 1.0f);
  // The new feed reuses the index, so an id must carry more than its index for the old one to be
  // told apart.
  EXPECT_EQ(next.index, feed.index);
  EXPECT_EQ(s.write_pcm_feed(feed, dc.data(), 10), 0);
  EXPECT_EQ(s.pcm_feed_available_frames(feed), 0);
  // None of these calls may reach the new feed. The last two lines prove it: it still takes
  // frames, is not paused and plays at full volume.
  s.set_pcm_feed_paused(feed, true);
  s.set_pcm_feed_volume(feed, 0.0f);
  s.destroy_pcm_feed(feed);
  s.destroy_pcm_feed({});
  EXPECT_EQ(s.write_pcm_feed(next, dc.data(), 10), 10);
  EXPECT_EQ(mix.render(1)[0], 1.0f);
}

TEST(OfflineAudio, UpdatePullsTheFramesOfEachFrameDuration) {
  OfflineMix mix;
  AudioServer& s = mix.server;
  MixGraph& graph = *s.mix_graph();
  // 48000 / 60 = 800 frames.
  s.update(1.0f / 60.0f);
  EXPECT_EQ(graph.frame_clock(), 800u);
  s.update(0.0f);
  s.update(-1.0f);
  EXPECT_EQ(graph.frame_clock(), 800u);
  // 333 and a third a frame: the fraction is carried, so a second is exact.
  const uint64_t before = graph.frame_clock();
  s.update(1.0f / 144.0f);
  EXPECT_EQ(graph.frame_clock() - before, 333u);
  // The other 143 steps complete one second. Dropping the fraction each time would give 144 * 333
  // = 47952 frames instead of 48000.
  for (int i = 1; i < 144; ++i) s.update(1.0f / 144.0f);
  EXPECT_EQ(graph.frame_clock() - before, 48000u);
  // Long frames are pulled in several chunks.
  s.update(0.5f);
  EXPECT_EQ(graph.frame_clock() - before, 72000u);
  // The external pump stops the pulls; render_offline advances alone.
  s.set_external_pump(true);
  s.update(1.0f);
  EXPECT_EQ(graph.frame_clock() - before, 72000u);
  // Filled with 9 so that the zeros below show render_offline writing silence, not leaving the
  // buffer alone.
  std::vector<float> buffer(2 * 1024, 9.0f);
  EXPECT_EQ(s.render_offline(buffer.data(), 1024), 1024);
  EXPECT_EQ(buffer, std::vector<float>(2 * 1024, 0.0f));
  EXPECT_EQ(graph.frame_clock() - before, 73024u);
  EXPECT_EQ(s.render_offline(nullptr, 1024), 0);
  EXPECT_EQ(s.render_offline(buffer.data(), 0), 0);
  s.set_external_pump(false);
  s.update(1.0f / 60.0f);
  // 73024 + 800: neither the refused renders nor the second passed to update() under the external
  // pump is made up for later.
  EXPECT_EQ(graph.frame_clock() - before, 73824u);
}

}  // namespace
}  // namespace game

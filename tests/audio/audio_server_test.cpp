// The AudioServer offline, as the game meets it: the bus graph built from the
// configuration with its diagnostics, bus operations, volume ramps heard in
// the rendered mix, effect ids, ducking, and what every call does when the
// server is not running.
#include "audio/audio_server.h"

#include <gtest/gtest.h>

#include "audio/mix_graph.h"
#include "offline_mix.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using namespace audio_test;

AudioConfig music_sfx_voice() {
  AudioConfig c;
  c.buses = {bus("Music"), bus("Sfx"), bus("Voice")};
  return c;
}

TEST(AudioServer, StartUpBuildsTheBusTreeAndSaysWhatItSkipped) {
  AudioConfig c;
  c.buses = {bus("Master"), bus("Stinger", {}, "Sfx"), bus("Music"), bus("Music"), bus("Sfx"),
             bus("Self", {}, "Self"), bus("Sub", {}, "Music")};
  c.buses[2].effects = {filter(AudioEffectType::LowPass, std::nanf(""), 12), filter(AudioEffectType::HighPass, 80, 2)};
  c.ducking = {{"Music", "Voice", 0.6f, 30, 250}, {"Music", "Sfx", 0.3f, 30, 250}, {"", "Sfx"}, {"Sfx", "Music", 0.2f}};
  c.max_voices = -5;
  testkit::LogCapture log;
  OfflineMix mix(c);
  const std::vector<std::string> want = {
      "AudioServer: bus name 'Master' is reserved (skipped)",
      "AudioServer: bus 'Stinger' parent 'Sfx' not found, attaching to Master",
      "AudioServer: ma_lpf_node_init failed (cutoff=nan order=8)",
      "AudioServer: duplicate bus 'Music' (skipped)",
      "AudioServer: bus 'Self' parent 'Self' not found, attaching to Master",
      "AudioServer: initialised (sample_rate=48000, channels=2, buses=5, ducks=2, max_voices=0, offline)",
  };
  EXPECT_EQ(log.messages(), want);
  EXPECT_EQ(mix.server.sample_rate(), 48000u);
  EXPECT_EQ(mix.server.channel_count(), 2);
  for (const char* name : {"", "Master", "Stinger", "Music", "Sfx", "Self", "Sub"}) EXPECT_TRUE(mix.server.has_bus(name)) << name;
  EXPECT_FALSE(mix.server.has_bus("Voice"));
  // The failed filter is dropped; the bus plays through the rest.
  EXPECT_EQ(mix.server.bus_effect_count("Music"), 1);
  // The later rule for Music replaced the earlier one.
  EXPECT_EQ(mix.server.ducking_gain("Music"), 1.0f);
}

TEST(AudioServer, ChildBusesMixIntoTheirParent) {
  AudioConfig c;
  c.buses = {bus("Music"), bus("Score", {}, "Music")};
  c.buses[0].volume = 0.5f;
  c.buses[1].volume = 0.5f;
  OfflineMix mix(c);
  const AudioPcmFeedId feed = mix.server.create_pcm_feed(1, 48000, "Score", 1.0f);
  const std::vector<float> dc = constant(1.0f, 64);
  mix.server.write_pcm_feed(feed, dc.data(), 64);
  mix.server.set_master_volume(2.0f);
  const std::vector<float> out = mix.render(64);
  EXPECT_FLOAT_EQ(out[0], 0.5f * 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
}

TEST(AudioServer, ABusVolumeRampsOverFifteenMillisecondsWithoutAClick) {
  OfflineMix mix(music_sfx_voice());
  const AudioPcmFeedId feed = mix.server.create_pcm_feed(1, 48000, "Music", 1.0f);
  const std::vector<float> dc = constant(1.0f, 2000);
  ASSERT_EQ(mix.server.write_pcm_feed(feed, dc.data(), 2000), 2000);
  mix.server.set_bus_volume("Music", 0.5f);
  EXPECT_EQ(mix.server.bus_volume("Music"), 0.5f);  // at once
  const std::vector<float> left = channel(mix.render(1000), 2, 0);
  for (size_t k = 0; k < 720; ++k) {
    ASSERT_NEAR(left[k], 1.0f - 0.5f * static_cast<float>(k) / 720.0f, 1e-6f) << k;
  }
  for (size_t k = 720; k < 1000; ++k) ASSERT_EQ(left[k], 0.5f) << k;
  // A new ramp while one runs goes on from where the fader stands.
  mix.server.set_bus_volume("Music", 1.0f);
  std::vector<float> more = channel(mix.render(100), 2, 0);
  mix.server.set_bus_volume("Music", 0.0f);
  const std::vector<float> after = channel(mix.render(900), 2, 0);
  more.insert(more.end(), after.begin(), after.end());
  float biggest_step = 0;
  for (size_t k = 1; k < more.size(); ++k) biggest_step = std::max(biggest_step, std::fabs(more[k] - more[k - 1]));
  EXPECT_LE(biggest_step, 1.0f / 720.0f + 1e-6f);
  EXPECT_EQ(more.back(), 0.0f);
}

TEST(AudioServer, MutingAndTheMasterVolume) {
  OfflineMix mix(music_sfx_voice());
  AudioServer& s = mix.server;
  s.set_bus_volume("Music", 0.3f);
  s.set_bus_mute("Music", true);
  EXPECT_TRUE(s.bus_mute("Music"));
  EXPECT_EQ(s.bus_volume("Music"), 0.0f);
  s.set_bus_mute("Music", false);
  EXPECT_FLOAT_EQ(s.bus_volume("Music"), 0.3f);
  s.set_bus_mute("Sfx", false);  // never muted
  EXPECT_EQ(s.bus_volume("Sfx"), 1.0f);
  s.set_bus_volume("Voice", 0.0f);
  s.set_bus_mute("Voice", true);  // already at 0: nothing to remember
  s.set_bus_mute("Voice", false);
  EXPECT_EQ(s.bus_volume("Voice"), 1.0f);
  EXPECT_TRUE(s.bus_mute("Nowhere"));  // unknown reads as muted
  s.set_bus_mute("Master", true);
  s.set_bus_mute("", true);
  EXPECT_EQ(s.master_volume(), 1.0f);
  s.set_master_volume(-1.0f);
  EXPECT_EQ(s.master_volume(), 0.0f);
  s.set_bus_volume("", 0.7f);
  EXPECT_FLOAT_EQ(s.bus_volume("Master"), 0.7f);
  s.set_bus_volume("Master", std::nanf(""));
  EXPECT_EQ(s.master_volume(), 0.0f);
  testkit::LogCapture log;
  s.set_bus_volume("Nowhere", 0.5f);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"AudioServer: set_bus_volume: unknown bus 'Nowhere'"});
  // A negative bus volume is applied as given; a non-finite one is silence, not NaN.
  s.set_master_volume(1.0f);
  const AudioPcmFeedId feed = s.create_pcm_feed(1, 48000, "Sfx", 1.0f);
  const std::vector<float> dc = constant(1.0f, 2000);
  s.write_pcm_feed(feed, dc.data(), 2000);
  s.set_bus_volume("Sfx", std::nanf(""));
  const std::vector<float> out = mix.render(1000);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
  EXPECT_EQ(out[1998], 0.0f);
}

TEST(AudioServer, EffectIdsAndChains) {
  AudioConfig c = music_sfx_voice();
  c.buses[2].effects = {filter(AudioEffectType::LowPass, 500, 2)};
  OfflineMix mix(c);
  AudioServer& s = mix.server;
  EXPECT_EQ(s.bus_effect_count("Voice"), 1);  // Voice:0 from the configuration
  EXPECT_EQ(s.add_bus_effect("Voice", {}), "Voice:1");
  // An explicit Music:1 does not stop the counter from making a second one.
  AudioEffectConfig explicit_id;
  explicit_id.id = "Music:1";
  EXPECT_EQ(s.add_bus_effect("Music", explicit_id), "Music:1");
  EXPECT_EQ(s.add_bus_effect("Music", {}), "Music:0");
  AudioEffectConfig reverb;
  reverb.type = AudioEffectType::Reverb;
  EXPECT_EQ(s.add_bus_effect("Music", reverb), "Music:1");
  EXPECT_EQ(s.add_bus_effect("Music", {}), "Music:2");
  EXPECT_EQ(s.bus_effect_count("Music"), 4);
  EXPECT_EQ(s.add_bus_effect("Sfx", {}), "Sfx:0");
  EXPECT_EQ(s.add_bus_effect("Sfx", {}), "Sfx:1");
  testkit::LogCapture log;
  EXPECT_EQ(s.add_bus_effect("Master", {}), "");
  EXPECT_EQ(s.add_bus_effect("", {}), "");
  EXPECT_EQ(s.add_bus_effect("Nowhere", {}), "");
  AudioEffectConfig bad = filter(AudioEffectType::HighPass, INFINITY, 3);
  EXPECT_EQ(s.add_bus_effect("Sfx", bad), "");
  EXPECT_EQ(s.bus_effect_count("Sfx"), 2);
  EXPECT_FALSE(s.remove_bus_effect("Nowhere", "Music:0"));
  EXPECT_FALSE(s.remove_bus_effect("Sfx", "Music:0"));
  const std::vector<std::string> want = {
      "AudioServer: add_bus_effect: Master cannot host effects",
      "AudioServer: add_bus_effect: Master cannot host effects",
      "AudioServer: add_bus_effect: unknown bus 'Nowhere'",
      "AudioServer: ma_hpf_node_init failed (cutoff=inf order=3)",
      "AudioServer: remove_bus_effect: 'Music:0' not found on bus 'Sfx'",
  };
  EXPECT_EQ(log.messages(), want);
  // The first effect with the id goes.
  EXPECT_TRUE(s.remove_bus_effect("Music", "Music:1"));
  EXPECT_EQ(s.bus_effect_count("Music"), 3);
  EXPECT_TRUE(s.remove_bus_effect("Music", "Music:1"));
  EXPECT_FALSE(s.remove_bus_effect("Music", "Music:1"));
  s.clear_bus_effects("Music");
  s.clear_bus_effects("Nowhere");
  EXPECT_EQ(s.bus_effect_count("Music"), 0);
  EXPECT_EQ(s.bus_effect_count("Master"), 0);
  // An emptied chain connects the bus straight to its output.
  const AudioPcmFeedId feed = s.create_pcm_feed(1, 48000, "Music", 1.0f);
  const std::vector<float> tone = sine(5000, 48000, 480);
  s.write_pcm_feed(feed, tone.data(), 480);
  EXPECT_EQ(channel(mix.render(480), 2, 0), tone);
}

TEST(AudioServer, ReverbOnABusRingsOutAfterItsVoiceEnds) {
  AudioEffectConfig verb;
  verb.type = AudioEffectType::Reverb;
  AudioConfig c;
  c.buses = {bus("Music", {verb})};
  OfflineMix mix(c);
  const AudioSoundId blip = mix.server.create_source_sound(mono_source(sine(440, 48000, 2400)), false, 1.0f, "Music");
  mix.server.start_sound(blip);
  mix.render(4800);
  EXPECT_FALSE(mix.server.sound_is_playing(blip));
  // Nothing feeds the bus now; its reverb still runs every block.
  const std::vector<float> tail = channel(mix.render(9600), 2, 0);
  EXPECT_GT(rms(tail, 0, 4800), 1e-3);
  EXPECT_LT(rms(tail, 4800, 9600), rms(tail, 0, 4800));
  // Parameter changes reach the node: dry 0.5, wet 0 passes the input.
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "wet", 0.0f));
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "dry", 0.5f));
  const AudioPcmFeedId feed = mix.server.create_pcm_feed(1, 48000, "Music", 1.0f);
  const std::vector<float> tone = sine(1000, 48000, 960, 0.5f);
  mix.server.write_pcm_feed(feed, tone.data(), 960);
  EXPECT_EQ(channel(mix.render(960), 2, 1), tone);
}

TEST(AudioServer, DuckingFollowsTheVoicesOnTheKeyBus) {
  AudioConfig c = music_sfx_voice();
  c.ducking = {{"Music", "Voice", 0.6f, 30.0f, 250.0f}};
  OfflineMix mix(c);
  AudioServer& s = mix.server;
  const AudioSoundId line = s.create_source_sound(mono_source(constant(0.1f, 480000)), true, 1.0f, "Voice");
  EXPECT_EQ(s.live_voice_count(), 1);
  s.update(0.001f);
  EXPECT_EQ(s.ducking_gain("Music"), 1.0f);  // made, not started: nothing plays
  s.update(0.0f);
  s.start_sound(line);
  s.update(0.0f);  // dt 0 moves nothing
  EXPECT_EQ(s.ducking_gain("Music"), 1.0f);
  for (int i = 0; i < 30; ++i) s.update(0.001f);
  // 30 ms at a 30 ms time constant: 1 - 0.6 * (1 - e^-1).
  EXPECT_NEAR(s.ducking_gain("Music"), 1.0f - 0.6f * (1.0f - std::exp(-1.0f)), 1e-4f);
  for (int i = 0; i < 100; ++i) s.update(0.01f);
  EXPECT_NEAR(s.ducking_gain("Music"), 0.4f, 1e-4f);
  // The gain is what the Music bus plays at.
  const AudioPcmFeedId music = s.create_pcm_feed(1, 48000, "Music", 1.0f);
  const std::vector<float> dc = constant(1.0f, 1024);
  s.write_pcm_feed(music, dc.data(), 1024);
  s.set_external_pump(true);
  const std::vector<float> heard = mix.render(1024);
  EXPECT_NEAR(heard[2 * 1000] - 0.1f, 0.4f, 1e-3f);
  s.set_external_pump(false);
  // Released: back toward 1 with the 250 ms time constant.
  s.stop_sound(line);
  const float start = s.ducking_gain("Music");
  s.update(0.25f);
  EXPECT_NEAR(s.ducking_gain("Music"), start + (1.0f - start) * (1.0f - std::exp(-1.0f)), 1e-4f);
  // Depth 0 keeps the rule but freezes its gain; clearing restores 1.
  s.set_ducking({"Music", "Voice", 0.0f, 30.0f, 250.0f});
  const float frozen = s.ducking_gain("Music");
  s.start_sound(line);
  s.update(0.1f);
  EXPECT_EQ(s.ducking_gain("Music"), frozen);
  s.clear_ducking("Music");
  EXPECT_EQ(s.ducking_gain("Music"), 1.0f);
  s.clear_ducking("Music");
  // A key of Master never ducks (voices on Master are not counted).
  const AudioSoundId on_master = s.create_source_sound(mono_source(constant(0.1f, 48000)), true, 1.0f, "Master");
  s.start_sound(on_master);
  s.set_ducking({"Sfx", "Master", 0.9f, 1.0f, 1.0f});
  s.update(0.1f);
  EXPECT_EQ(s.ducking_gain("Sfx"), 1.0f);
  // Ignored: an empty target or key.
  s.set_ducking({"", "Voice", 0.5f});
  s.set_ducking({"Sfx", "", 0.5f});
  EXPECT_EQ(s.ducking_gain(""), 1.0f);
  s.destroy_sound(line);
  s.destroy_sound(on_master);
  EXPECT_EQ(s.live_voice_count(), 0);
  testkit::LogCapture log;
  EXPECT_FALSE(s.create_source_sound(mono_source({1}), false, 1.0f, "Nowhere"));
  EXPECT_TRUE(log.contains("AudioServer: create_sound: unknown bus 'Nowhere' (refusing)"));
}

// A depth beyond 1 lowers the bus to silence, not below it; a time
// constant under 1 ms counts as 1 ms; a rule replaced while ducking goes on
// from the gain it had reached.
TEST(AudioServer, DuckingHoldsItsGoalAndTimeInRangeAndAReplacedRuleKeepsItsGain) {
  AudioConfig c = music_sfx_voice();
  c.ducking = {{"Music", "Voice", 1.5f, 0.25f, 250.0f}};
  OfflineMix mix(c);
  AudioServer& s = mix.server;
  const AudioSoundId line = s.create_source_sound(mono_source(constant(0.1f, 480000)), true, 1.0f, "Voice");
  s.start_sound(line);
  s.update(0.001f);
  // 1 ms at the 1 ms floor toward a goal of 0: 1 - (1 - e^-1).
  const float reached = std::exp(-1.0f);
  EXPECT_NEAR(s.ducking_gain("Music"), reached, 1e-4f);
  s.set_ducking({"Music", "Voice", 0.5f, 30.0f, 250.0f});
  EXPECT_NEAR(s.ducking_gain("Music"), reached, 1e-6f) << "the replaced rule keeps its gain";
  s.update(0.03f);
  EXPECT_NEAR(s.ducking_gain("Music"), reached + (0.5f - reached) * (1.0f - std::exp(-1.0f)), 1e-4f);
  s.set_ducking({"Sfx", "Voice", 1.5f, 1.0f, 1.0f});
  for (int i = 0; i < 5; ++i) s.update(0.01f);
  EXPECT_GE(s.ducking_gain("Sfx"), 0.0f);
  EXPECT_NEAR(s.ducking_gain("Sfx"), 0.0f, 1e-5f);
  s.destroy_sound(line);
}

TEST(AudioServer, EveryCallIsNeutralWhenTheServerIsNotRunning) {
  AudioServer never;
  auto check = [](AudioServer& s) {
    testkit::LogCapture log;
    EXPECT_FALSE(s.initialized());
    EXPECT_FALSE(s.has_bus(""));
    EXPECT_FALSE(s.has_bus("Master"));
    EXPECT_EQ(s.bus_volume(""), 0.0f);
    EXPECT_EQ(s.master_volume(), 0.0f);
    s.set_bus_volume("Music", 0.5f);
    s.set_master_volume(0.5f);
    s.set_bus_mute("Music", true);
    EXPECT_TRUE(s.bus_mute("Music"));
    EXPECT_EQ(s.add_bus_effect("Music", {}), "");
    EXPECT_FALSE(s.remove_bus_effect("Music", "Music:0"));
    EXPECT_EQ(s.bus_effect_count("Music"), 0);
    EXPECT_FALSE(s.set_bus_effect_param("Music", "Music:0", "order", 2));
    EXPECT_EQ(s.ducking_gain("Music"), 1.0f);
    EXPECT_FALSE(s.create_pcm_feed(2, 48000, "", 1.0f));
    EXPECT_EQ(s.pcm_feed_available_frames({}), 0);
    EXPECT_FALSE(s.create_source_sound(mono_source({1}), false, 1.0f, ""));
    EXPECT_EQ(s.live_voice_count(), 0);
    EXPECT_EQ(s.sample_rate(), 0u);
    EXPECT_EQ(s.channel_count(), 0);
    std::vector<float> buffer(8, 3.0f);
    EXPECT_EQ(s.render_offline(buffer.data(), 4), 0);
    EXPECT_EQ(buffer, std::vector<float>(8, 3.0f));
    s.update(0.1f);
    s.shutdown();
    EXPECT_TRUE(log.messages().empty());
  };
  check(never);
  AudioConfig c = music_sfx_voice();
  AudioServer stopped;
  ASSERT_TRUE(stopped.initialize(c, {}, 0, true));
  const AudioPcmFeedId feed = stopped.create_pcm_feed(2, 48000, "Music", 1.0f);
  stopped.create_source_sound(mono_source({1}), false, 1.0f, "Sfx");
  stopped.shutdown();
  check(stopped);
  EXPECT_EQ(stopped.write_pcm_feed(feed, std::vector<float>(4).data(), 2), 0);
  // The rule table is still edited while stopped.
  stopped.set_ducking({"Music", "Voice", 0.5f});
  EXPECT_EQ(stopped.ducking_gain("Music"), 1.0f);
}

}  // namespace
}  // namespace game

// Sounds from files as a game meets them offline: every format, loose and
// packed, decoded and streamed, renders what libsndfile decodes; the voice
// cap and stealing; reaping of ended one-shots; ducking with real voices;
// and the asset file callbacks' result codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_read.h"
#include "assets/resolver_fixture.h"
#include "audio/asset_sound_io.h"
#include "audio/audio_server.h"
#include "audio/mix_graph.h"
#include "audio/stream_source.h"
#include "offline_mix.h"
#include "sound_fixtures.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using namespace audio_test;

// These tests write small sound files into a temporary project, play them through an offline
// server and compare the rendered samples with libsndfile's decode of the same file. The files
// have the mixer's own rate, so a voice at unit volume can be compared sample for sample. Time
// moves only when a test renders or updates, which makes the age of a voice, the end of a one-shot
// and the ducking curve exact numbers. The stream worker test is the exception, since it depends
// on a real thread and real waiting. The final test goes below the server and checks the file
// callbacks alone.
class SoundVoices : public testkit::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    use_roots({});
  }
  // A file of `kind` written under the project, its bytes returned.
  std::string make_file(const std::string& relative, const SoundKind& kind, int frames, int channels = 1) {
    const std::filesystem::path full = root_ / "project" / relative;
    std::filesystem::create_directories(full.parent_path());
    EXPECT_TRUE(write_sound(full.string(), kind, frames, channels)) << kind.name;
    // The bytes let a test put the identical file into a pak after the loose one is gone.
    return testkit::read_file(full);
  }
  // With the default of 0 no cap gets in the way: the reaping test holds three counted one-shots
  // under it.
  static AudioConfig buses(int32_t max_voices = 0) {
    AudioConfig c;
    c.buses = {bus("Music"), bus("Sfx"), bus("Voice")};
    c.max_voices = max_voices;
    return c;
  }
};

// What one voice of `path` renders (left channel), started before the pull.
std::vector<float> render_voice(const std::string& path, bool streamed, bool loop, int32_t frames,
                                uint32_t channels_of_file) {
  // A server of its own for each call, so frame 0 of the result is frame 0 of the voice and no
  // other sound is mixed in.
  OfflineMix mix;
  AudioServer& s = mix.server;
  const AudioSoundId id = s.create_sound(path, loop, 1.0f, "", streamed);
  // A refused sound gives an empty vector, which is why callers check the size before they index
  // it.
  if (!id) return {};
  EXPECT_FALSE(s.sound_is_playing(id)) << "a sound waits for its owner to start it";
  s.start_sound(id);
  std::vector<float> out;
  // Pull in uneven pieces so pages and blocks never line up.
  int32_t done = 0;
  // Pieces run 700, 333, 700, 333 and so on, with the last one cut to what is left.
  int32_t piece = 700;
  while (done < frames) {
    const int32_t n = std::min(piece, frames - done);
    std::vector<float> block = mix.render(n);
    // The mix is stereo, so every second float is the left channel.
    for (int32_t i = 0; i < n; ++i) out.push_back(block[static_cast<size_t>(i) * 2]);
    done += n;
    piece = piece == 700 ? 333 : 700;
  }
  (void)channels_of_file;
  return out;
}

// `channels` must be at least 1 when there are frames, or the loop would never advance. A failed
// reference decode leaves 0 channels but also no frames, so the loop ends at once.
std::vector<float> left_of(const std::vector<float>& frames, int channels) {
  std::vector<float> out;
  for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(channels)) out.push_back(frames[i]);
  return out;
}

TEST_F(SoundVoices, EveryFormatLooseAndPackedDecodedAndStreamedRendersItsFile) {
  const int kFrames = 60000;  // more than two stream pages
  for (const SoundKind& kind : sound_kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string name = std::string("sfx/tone.") + kind.extension;
    const std::string bytes = make_file(name, kind, kFrames, 2);
    const std::string loose = (root_ / "project" / name).string();
    int channels = 0;
    const std::vector<float> all = reference_decode(loose, &channels);
    const std::vector<float> want = left_of(all, channels);
    ASSERT_EQ(channels, 2);
    // The length is taken from the reference decode and not from kFrames, since a lossy format
    // need not give back the exact count; it only has to be long enough to be a useful test.
    ASSERT_GT(want.size(), 40000u);
    // 2000 frames past the end, to hear the silence that must follow.
    const int32_t frames = static_cast<int32_t>(want.size()) + 2000;

    // Loose (the resolved project path), then the same bytes from game.pak.
    for (bool packed : {false, true}) {
      SCOPED_TRACE(packed ? "packed" : "loose");
      std::string path = loose;
      if (packed) {
        // The loose file goes first, so the packed pass cannot quietly read it. The assert below
        // confirms that the name resolves into the pak.
        std::filesystem::remove(loose);
        write_pak(pak(), {{name, bytes}});
        use_roots({pak()});
        path = name;
        ASSERT_TRUE(is_pak_entry_path(asset_file_path(path)));
      }
      const std::vector<float> decoded = render_voice(path, false, false, frames, 2);
      const std::vector<float> streamed = render_voice(path, true, false, frames, 2);
      ASSERT_EQ(decoded.size(), static_cast<size_t>(frames));
      ASSERT_EQ(streamed.size(), static_cast<size_t>(frames));
      // Mismatches are counted and reported once, so a wrong decode does not print a failure for
      // each of its thousands of frames.
      size_t mismatches = 0;
      for (size_t i = 0; i < want.size(); ++i) mismatches += decoded[i] != want[i];
      EXPECT_EQ(mismatches, 0u) << "the decoded voice plays the file's frames";
      for (size_t i = want.size(); i < decoded.size(); ++i) ASSERT_EQ(decoded[i], 0.0f) << "silence after the end";
      // The decoded voice was checked against the file, so equality here covers the streamed one
      // too, including its silent tail.
      EXPECT_EQ(streamed, decoded) << "a streamed voice equals its decoded twin";
    }
    // The pak is unmounted before it is deleted, and the next format starts again from loose
    // files.
    use_roots({});
    std::filesystem::remove(pak());
  }
}

// One uncompressed and one lossy format. 100000 frames of a 30000-frame file make three full
// passes and 10000 frames of a fourth.
TEST_F(SoundVoices, LoopingStreamWrapsToFrameZeroLikeItsDecodedTwin) {
  for (const SoundKind& kind : {sound_kinds()[0], sound_kinds()[2]}) {
    SCOPED_TRACE(kind.name);
    const std::string name = std::string("loop.") + kind.extension;
    make_file(name, kind, 30000);  // shorter than a page
    const std::string path = (root_ / "project" / name).string();
    const std::vector<float> decoded = render_voice(path, false, true, 100000, 1);
    const std::vector<float> streamed = render_voice(path, true, true, 100000, 1);
    const std::vector<float> once = reference_decode(path);
    ASSERT_EQ(decoded.size(), 100000u);
    EXPECT_EQ(streamed, decoded);
    // The wrap point is the decoded length: with 30000 frames, output frame 30000 must be frame 0
    // again, with no gap and no repeated frame. The file is mono, so an index is a frame.
    for (size_t i = 0; i < 100000; ++i) ASSERT_EQ(decoded[i], once[i % once.size()]) << i;
  }
}

TEST_F(SoundVoices, VoicesOfOneFileShareOneDecodedCopyThatTheLastFrees) {
  make_file("hit.wav", sound_kinds()[0], 4800);
  OfflineMix mix(buses());
  AudioServer& s = mix.server;
  const std::string path = (root_ / "project/hit.wav").string();
  const AudioSoundId a = s.create_sound(path, false, 1.0f, "Sfx", false);
  const AudioSoundId b = s.create_sound(path, false, 1.0f, "Sfx", false);
  ASSERT_TRUE(a && b);
  // The count is of decoded files, not of voices: two voices, one copy.
  EXPECT_EQ(s.decoded_sound_count(), 1u);
  EXPECT_EQ(s.mix_graph()->voice_format(a)->sample_rate, 48000u);
  EXPECT_EQ(s.mix_graph()->voice_length(a), 4800u);
  s.destroy_sound(a);
  // The copy must outlive the first voice, because the second still plays from it.
  EXPECT_EQ(s.decoded_sound_count(), 1u);
  s.destroy_sound(b);
  EXPECT_EQ(s.decoded_sound_count(), 0u);
  EXPECT_EQ(s.live_voice_count(), 0);
}

TEST_F(SoundVoices, RefusalsSayWhyAndCreateNothing) {
  make_file("hit.wav", sound_kinds()[0], 4800);
  testkit::TempDir elsewhere;
  // It begins like a WAV file but has no valid content, so the path resolves and the decoder is
  // what refuses it.
  const std::string junk = elsewhere.write("junk.wav", "RIFF not really a wave file").string();
  const std::string hit = (root_ / "project/hit.wav").string();
  OfflineMix mix(buses());
  AudioServer& s = mix.server;
  // Captured only once the server is up, so the list holds just the lines of the calls below.
  testkit::LogCapture log;
  EXPECT_FALSE(s.create_sound(hit, false, 1.0f, "Nope", false));
  EXPECT_FALSE(s.create_sound("missing.wav", false, 1.0f, "Sfx", true));
  EXPECT_FALSE(s.create_sound(junk, false, 1.0f, "Sfx", false));
  EXPECT_FALSE(s.create_sound(junk, false, 1.0f, "Sfx", true));
  EXPECT_FALSE(s.play_oneshot(hit, 0.5f, "Nope"));
  EXPECT_FALSE(s.play_oneshot("missing.wav", 0.5f, ""));
  EXPECT_FALSE(s.play_oneshot(junk, 1.0f, ""));
  EXPECT_FALSE(s.play_oneshot(junk, 0.5f, ""));
  // Eight refusals give eight lines in call order, so the index of a line names its call.
  const std::vector<std::string> m = log.messages();
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0], "AudioServer: create_sound: unknown bus 'Nope' (refusing)");
  EXPECT_EQ(m[1], "AudioServer: create_sound: asset not found in override/pak/loose sources: missing.wav");
  EXPECT_EQ(m[2], "AudioServer: ma_sound_init_ex failed for " + junk);
  EXPECT_EQ(m[3], "AudioServer: ma_sound_init_ex failed for " + junk);
  EXPECT_EQ(m[4], "AudioServer: play_oneshot: unknown bus 'Nope'");
  EXPECT_EQ(m[5], "AudioServer: play_oneshot: asset not found in override/pak/loose sources: missing.wav");
  // The wording depends on the volume: a one-shot at exactly 1.0 reports "failed", one at any
  // other volume "init failed". The part in brackets is the reason, so only the start of the line
  // is compared.
  EXPECT_EQ(m[6].rfind("AudioServer: play_oneshot failed for " + junk + " (", 0), 0u) << m[6];
  EXPECT_EQ(m[7].rfind("AudioServer: play_oneshot init failed for " + junk + " (", 0), 0u) << m[7];
  EXPECT_NE(m[7].find("Format not recognised"), std::string::npos) << "libsndfile's own reason: " << m[7];
  EXPECT_EQ(s.live_voice_count(), 0);

  // Not initialised: nothing at all.
  AudioServer idle;
  EXPECT_FALSE(idle.create_sound(hit, false, 1.0f, "", false));
  EXPECT_FALSE(idle.play_oneshot(hit, 0.5f, ""));
  EXPECT_FALSE(idle.steal_oldest_oneshot());
}

TEST_F(SoundVoices, TheVoiceCapStealsTheOldestCountedOneShot) {
  make_file("long.wav", sound_kinds()[0], 48000);
  const std::string path = (root_ / "project/long.wav").string();
  testkit::LogCapture log;
  OfflineMix mix(buses(2));
  AudioServer& s = mix.server;
  log.clear();
  // Two counted one-shots sounding, a third at 0.8: the older one goes.
  ASSERT_TRUE(s.play_oneshot(path, 0.5f, "Sfx"));
  // The renders give the one-shots different ages; by the third call they have played 200 and 100
  // frames.
  mix.render(100);
  ASSERT_TRUE(s.play_oneshot(path, 0.5f, "Sfx"));
  mix.render(100);
  EXPECT_EQ(s.live_voice_count(), 2);
  ASSERT_TRUE(s.play_oneshot(path, 0.8f, "Sfx"));
  // The cap is 2, so the new one-shot took the place of the oldest and the count did not grow.
  EXPECT_EQ(s.live_voice_count(), 2);
  // Two left, started 100 and 0 frames ago: the mix is their sum, and the
  // stolen one's signal is gone.
  const std::vector<float> ref = reference_decode(path);
  std::vector<float> out = mix.render(1);
  // The file is mono, so an index into ref is a frame. Had the wrong voice been stolen, ref[200]
  // would be in the sum in place of ref[100].
  EXPECT_NEAR(out[0], 0.5f * ref[100] + 0.8f * ref[0], 1e-6);

  // Unit volume is never counted and never steals, even with the cap at 1.
  OfflineMix one(buses(1));
  log.clear();
  ASSERT_TRUE(one.server.play_oneshot(path, 0.5f, ""));
  ASSERT_TRUE(one.server.play_oneshot(path, 1.0f, ""));
  ASSERT_TRUE(one.server.play_oneshot(path, 1.0f, "Sfx"));
  // Three one-shots are sounding but only the one at 0.5 counts, so a cap of 1 is not exceeded.
  EXPECT_EQ(one.server.live_voice_count(), 1);
  EXPECT_TRUE(one.server.steal_oldest_oneshot()) << "the 0.5 one-shot was still there";
  // The two at unit volume still play, yet there is nothing left that can be stolen.
  EXPECT_FALSE(one.server.steal_oldest_oneshot());
  // 1.0000001 is not 1: counted.
  ASSERT_TRUE(one.server.play_oneshot(path, 1.0000001f, ""));
  EXPECT_EQ(one.server.live_voice_count(), 1);
  EXPECT_TRUE(log.messages().empty()) << "one-shots never warn about the cap";
}

TEST_F(SoundVoices, OwnedVoicesPastTheCapAreMadeAndWarnedAboutOnce) {
  make_file("hit.wav", sound_kinds()[0], 4800);
  const std::string path = (root_ / "project/hit.wav").string();
  OfflineMix mix(buses(2));
  AudioServer& s = mix.server;
  testkit::LogCapture log;
  // Owned voices count from their creation; none is started in this test.
  ASSERT_TRUE(s.create_sound(path, false, 1.0f, "Sfx", false));
  ASSERT_TRUE(s.create_sound(path, false, 1.0f, "Sfx", false));
  EXPECT_TRUE(log.messages().empty());
  ASSERT_TRUE(s.create_sound(path, false, 1.0f, "Sfx", false)) << "the cap never refuses";
  ASSERT_TRUE(s.create_sound(path, false, 1.0f, "Sfx", true));
  EXPECT_EQ(s.live_voice_count(), 4);
  // The third voice passes the cap and warns. The fourth passes it too but adds no second line.
  ASSERT_EQ(log.messages().size(), 1u);
  // The number in the line is the count before the new voice is added, hence 2 and not 3.
  EXPECT_EQ(log.messages()[0],
            "AudioServer: live voice count 2 exceeds max_voices=2 (owned voices are not auto-stolen; consider raising "
            "the cap or trimming AudioPlayer max_polyphony)");
  // A counted one-shot is stolen before an owned voice is warned about.
  OfflineMix other(buses(1));
  ASSERT_TRUE(other.server.play_oneshot(path, 0.5f, ""));
  log.clear();
  ASSERT_TRUE(other.server.create_sound(path, false, 1.0f, "", false));
  // Making room removed the one-shot, so the owned voice is the single one left and the cap holds
  // without a warning.
  EXPECT_EQ(other.server.live_voice_count(), 1);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(SoundVoices, EndedOneShotsAreReapedByUpdateAndTheRestKeepTheirOrder) {
  make_file("short.wav", sound_kinds()[0], 480);   // 10 ms
  make_file("long.wav", sound_kinds()[0], 48000);  // 1 s
  const std::string short_path = (root_ / "project/short.wav").string();
  const std::string long_path = (root_ / "project/long.wav").string();
  OfflineMix mix(buses());
  AudioServer& s = mix.server;
  ASSERT_TRUE(s.play_oneshot(long_path, 0.5f, "Sfx"));
  ASSERT_TRUE(s.play_oneshot(short_path, 0.5f, "Sfx"));
  ASSERT_TRUE(s.play_oneshot(short_path, 1.0f, "Sfx"));
  ASSERT_TRUE(s.play_oneshot(long_path, 0.25f, "Sfx"));
  // Four are playing, but the one at unit volume is left out of the count.
  EXPECT_EQ(s.live_voice_count(), 3);
  EXPECT_EQ(s.decoded_sound_count(), 2u);
  // 50 ms are 2400 frames, well past the 480 of the short file.
  s.update(0.05f);  // pulls 50 ms: the short ones end
  EXPECT_EQ(s.live_voice_count(), 2);
  // The unit-volume one-shot is gone too: its decoded copy was freed with it.
  s.update(1.0f);
  EXPECT_EQ(s.live_voice_count(), 0);
  EXPECT_EQ(s.decoded_sound_count(), 0u);
  // Stealing order after reaping: the oldest survivor first.
  ASSERT_TRUE(s.play_oneshot(long_path, 0.5f, ""));
  ASSERT_TRUE(s.play_oneshot(short_path, 0.5f, ""));
  ASSERT_TRUE(s.play_oneshot(long_path, 0.75f, ""));
  s.update(0.05f);
  EXPECT_EQ(s.live_voice_count(), 2);
  ASSERT_TRUE(s.steal_oldest_oneshot());
  const std::vector<float> ref = reference_decode(long_path);
  std::vector<float> out = mix.render(1);
  // The update advanced the survivor by 2400 frames, so its next sample is ref[2400]. The other
  // long one-shot would give the same frame at 0.5, so the factor tells which was stolen.
  EXPECT_NEAR(out[0], 0.75f * ref[2400], 1e-6) << "the 0.75 one-shot is the one left";
}

TEST_F(SoundVoices, AVoiceLineDucksTheMusicAndMasterNeverDoes) {
  make_file("line.wav", sound_kinds()[0], 96000);  // 2 s
  const std::string path = (root_ / "project/line.wav").string();
  AudioConfig c = buses();
  // Music is turned down while a voice plays on Voice, by up to 0.6, with time constants of 30 ms
  // going down and 250 ms coming back, as the two checks below show.
  c.ducking = {{"Music", "Voice", 0.6f, 30, 250}};
  OfflineMix mix(c);
  AudioServer& s = mix.server;
  mix.server.update(0.001f);
  EXPECT_FLOAT_EQ(s.ducking_gain("Music"), 1.0f);
  const AudioSoundId line = s.create_sound(path, false, 1.0f, "Voice", false);
  s.start_sound(line);
  for (int i = 0; i < 30; ++i) s.update(0.001f);  // 30 ms of frames
  // After one time constant the gain has covered 1 - 1/e, about 63 percent, of its way down: 1 -
  // 0.6 * 0.632 = 0.62.
  EXPECT_NEAR(s.ducking_gain("Music"), 1.0f - 0.6f * (1.0f - std::exp(-1.0f)), 0.002f);  // about 0.62
  // The recovery starts from the gain actually reached, not from the full depth of 0.4.
  const float ducked = s.ducking_gain("Music");
  s.destroy_sound(line);
  for (int i = 0; i < 25; ++i) s.update(0.01f);  // 250 ms
  // One release time constant leaves 1/e of the reduction: 1 - 0.38 * 0.368 is about 0.86.
  EXPECT_NEAR(s.ducking_gain("Music"), 1.0f - (1.0f - ducked) * std::exp(-1.0f), 0.002f);

  // The same line on Master (or the empty bus) records no bus: no ducking.
  AudioConfig m = buses();
  // Both rules name the master mix as their trigger, once by name and once by the empty string.
  m.ducking = {{"Music", "Master", 0.6f, 30, 250}, {"Sfx", "", 0.6f, 30, 250}};
  OfflineMix master(m);
  // An owned sound and a one-shot are tried on each name, since both kinds of voice could set off
  // ducking.
  for (const char* bus : {"Master", ""}) {
    const AudioSoundId id = master.server.create_sound(path, false, 1.0f, bus, false);
    master.server.start_sound(id);
    ASSERT_TRUE(master.server.play_oneshot(path, 0.5f, bus));
  }
  // 300 ms is ten times the 30 ms constant, so a rule that did fire would have brought the gain
  // close to 0.4. The 2 s file is still sounding.
  for (int i = 0; i < 30; ++i) master.server.update(0.01f);
  EXPECT_FLOAT_EQ(master.server.ducking_gain("Music"), 1.0f);
  EXPECT_FLOAT_EQ(master.server.ducking_gain("Sfx"), 1.0f);
}

TEST_F(SoundVoices, TheWorkerKeepsAStreamAheadOfItsReaderAndASeekRestartsIt) {
  const SoundKind& kind = sound_kinds()[2];  // Ogg Vorbis
  make_file("music.ogg", kind, 120000, 2);
  const std::string path = (root_ / "project/music.ogg").string();
  const std::vector<float> want = reference_decode(path);
  ASSERT_EQ(want.size(), 240000u);
  std::string error;
  std::unique_ptr<StreamSource> source = StreamSource::open(path, "music.ogg", false, error);
  ASSERT_TRUE(source) << error;
  StreamWorker worker;
  // The worker is given the source's state; this thread only reads through the source, and what it
  // reads must be there already.
  worker.add(source->state());
  // Gives the number of frames read if they all match the file from `first` on, and 0 on a
  // mismatch, so one comparison at the call covers both the count and the content.
  auto read_from = [&](uint64_t first, uint64_t count) {
    std::vector<float> got(count * 2);
    uint64_t done = 0;
    while (done < count) {
      // Slower than the worker: every page is ready when it is reached.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const uint32_t n = source->read(got.data() + done * 2, static_cast<uint32_t>(std::min<uint64_t>(4096, count - done)), false);
      done += n;
      // A read of nothing ends the loop early, and the short count then fails the caller's check.
      if (n == 0) break;
    }
    got.resize(done * 2);
    return std::vector<float>(got.begin(), got.end()) == std::vector<float>(want.begin() + first * 2, want.begin() + (first + done) * 2) ? done : 0;
  };
  EXPECT_EQ(read_from(0, 70000), 70000u);
  // Seeks backwards, from frame 70000 to 10000, so pages buffered for the old position must not be
  // heard.
  ASSERT_TRUE(source->seek(10000));
  // Time for the worker to fill pages at the new position; a read too early could find none ready.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // 10000 + 110000 = 120000, the whole file, so the next read is at its end.
  EXPECT_EQ(read_from(10000, 110000), 110000u) << "the frames after a seek are the file's";
  float tail[8];
  EXPECT_EQ(source->read(tail, 4, false), 0u) << "the stream ended";
  // Reaching the end must not be recorded as an error.
  EXPECT_TRUE(source->take_error().empty());
  // The source is dropped while the worker is still running; the worker is stopped only
  // afterwards.
  source.reset();
  worker.stop();
}

TEST(AssetSoundFiles, CallbacksGiveTheMixerResultCodes) {
  testkit::TempDir dir;
  const std::string file = dir.write("five.bin", "12345").string();
  AssetStreamPtr stream;
  // A null path and a null result pointer are refused with a code. Opening with the flag set to
  // true and opening by wide path are not implemented.
  EXPECT_EQ(asset_sound_open(nullptr, false, &stream), kMixInvalidArgs);
  EXPECT_EQ(asset_sound_open(file.c_str(), false, nullptr), kMixInvalidArgs);
  EXPECT_EQ(asset_sound_open(file.c_str(), true, &stream), kMixNotImplemented);
  EXPECT_EQ(asset_sound_open((file + ".missing").c_str(), false, &stream), kMixDoesNotExist);
  EXPECT_EQ(asset_sound_open_wide(L"five.bin", false, &stream), kMixNotImplemented);
  ASSERT_EQ(asset_sound_open(file.c_str(), false, &stream), kMixSuccess);
  AssetStream* s = stream.get();

  char buf[8] = {};
  // Starts at 99 so that the read of 0 bytes has to store its 0.
  size_t got = 99;
  EXPECT_EQ(asset_sound_read(s, buf, 0, &got), kMixSuccess);
  EXPECT_EQ(got, 0u);
  // Asking for 8 of 5 bytes is a success with a short count. Only a read that starts at the end
  // reports the end.
  EXPECT_EQ(asset_sound_read(s, buf, 8, &got), kMixSuccess);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(asset_sound_read(s, buf, 8, &got), kMixAtEnd) << "reading at the end is the end, not an error";
  // A seek past the end is allowed and shows up only at the next read; a seek to before the start
  // is refused.
  EXPECT_EQ(asset_sound_seek(s, 10, AssetStream::Origin::Start), kMixSuccess);
  EXPECT_EQ(asset_sound_read(s, buf, 1, &got), kMixAtEnd);
  EXPECT_EQ(asset_sound_seek(s, -1, AssetStream::Origin::Start), kMixBadSeek);
  // 5 - 2 = 3, the position that tell reports next.
  EXPECT_EQ(asset_sound_seek(s, -2, AssetStream::Origin::End), kMixSuccess);
  int64_t pos = 0;
  EXPECT_EQ(asset_sound_tell(s, &pos), kMixSuccess);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(asset_sound_tell(s, nullptr), kMixInvalidArgs);
  uint64_t size = 0;
  EXPECT_EQ(asset_sound_size(s, &size), kMixSuccess);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(asset_sound_size(s, nullptr), kMixInvalidArgs);
  EXPECT_EQ(asset_sound_write(s, buf, 1, &got), kMixNotImplemented);
  // A bad position is an I/O error, not the end of the file, so damage is not taken for a normal
  // finish.
  s->pos = -4;  // a position no seek gives, as a broken reader might leave it
  EXPECT_EQ(asset_sound_read(s, buf, 1, &got), kMixIoError);
  // Back to a valid position, so the next error can come only from the closed file.
  s->pos = 1;
  s->close();  // the file went away under the stream
  EXPECT_EQ(asset_sound_read(s, buf, 1, &got), kMixIoError);
  // Ownership passes to the callback here; `s` was only borrowed from the stream and is not used
  // again.
  asset_sound_close(std::move(stream));
}

}  // namespace
}  // namespace game

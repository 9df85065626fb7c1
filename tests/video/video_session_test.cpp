// The decode session over real files made at test time with FFmpeg's own
// encoders: every container games ship, loose and inside a pack window.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "assets/asset_read.h"
#include "platform/file_stat.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "video/session/video_decode_session.h"
#include "video/video_fixture.h"

namespace {

using game::VideoDecodeSessionPtr;
using game::VideoFrameView;
using videotest::FixtureSpec;

// The name serves as the key and file name of the cached fixture and as the suffix of the test's
// name, so it must be unique and made of characters GoogleTest accepts.
struct ContainerCase {
  const char* name;
  FixtureSpec spec;
};

const ContainerCase kContainers[] = {
    {"mp4", {"mp4", "libx264", "aac"}},
    {"webm", {"webm", "libvpx-vp9", "libopus"}},
    {"ogv", {"ogg", "libtheora", "libvorbis"}},
    {"mkv", {"matroska", "libx264", "flac"}},
};

// One file per case for the whole program: encoding is the slow part.
std::string fixture(const std::string& name, const FixtureSpec& spec) {
  // Both statics live until the program ends, so the directory and its files outlast each single
  // test that uses them.
  static testkit::TempDir dir;
  static std::map<std::string, std::string> made;
  // The lookup goes by name alone and ignores the spec. Two specs under one name would both get
  // the file that was made first, so a new spec needs a new name.
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = (dir.path() / name).string();
  // A failed encode is recorded as a test failure, but the path is still cached below. Later tests
  // with that name get the same path and do not try to encode again.
  const std::string err = videotest::write_fixture(path, spec);
  EXPECT_EQ(err, "") << name;
  made[name] = path;
  return path;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The frame index coded by the centre pixel's colour.
int centre_index(const VideoFrameView& v, int frames) {
  // For a 64x48 frame with a pitch of 256 this is row 24, column 32, so byte 24 * 256 + 32 * 4 =
  // 6272. The centre is far from the edges, and the nearest colour is taken because lossy codecs
  // shift the values a little.
  const uint8_t* p = v.pixels + static_cast<size_t>(v.height / 2) * v.pitch + (v.width / 2) * 4;
  return videotest::nearest_frame_index(p[0], p[1], p[2], frames);
}

// What play_all saw. A first_time or first_index of -1 means that no frame came out at all.
struct Played {
  int frames = 0;
  int mismatched = 0;
  bool opaque = true;
  bool ascending = true;
  double first_time = -1.0;
  int first_index = -1;
};

// Steps through the pictures with advance and then copy_frame_bgra, and compares each frame's
// colour index with the index its time implies. The total must be the frame count the fixture was
// made with, as the colours are decoded against it.
Played play_all(game::VideoDecodeSession& s, int fps, int total) {
  Played out;
  double last = -1.0;
  VideoFrameView v;
  // The guard ends the test if a session neither finishes nor fails. It is far above the 360
  // frames of the longest fixture here.
  for (int guard = 0; guard < 10000 && !s.is_finished(); ++guard) {
    double t = 0.0;
    if (!s.advance(t)) break;
    if (!s.copy_frame_bgra(v)) break;
    EXPECT_EQ(v.time, t);
    EXPECT_EQ(v.pitch, static_cast<int32_t>(v.width * 4));
    const int idx = centre_index(v, total);
    if (out.frames == 0) {
      out.first_time = v.time;
      out.first_index = idx;
    }
    // Rounding accepts a time up to half a frame off: at 30 fps, 3.5 s gives 105, and a shift of a
    // few milliseconds still does.
    if (idx != static_cast<int>(std::lround(v.time * fps))) ++out.mismatched;
    // Looks at the alpha bytes of the first row only, starting at byte 3 and moving one pixel at a
    // time.
    for (uint32_t i = 3; i < v.width * 4; i += 4) out.opaque = out.opaque && v.pixels[i] == 255;
    // An equal time counts as a failure too. Since last starts at -1, a first frame at 0 passes.
    if (v.time <= last) out.ascending = false;
    last = v.time;
    ++out.frames;
  }
  return out;
}

// All the sound, read in blocks as the node would.
std::vector<float> read_all_audio(game::VideoDecodeSession& s) {
  std::vector<float> all;
  // Room for 512 sample frames of up to 8 channels. read_audio is asked for frames, not floats, so
  // the buffer must hold 512 times the channel count.
  std::vector<float> block(512 * 8);
  for (int guard = 0; guard < 100000; ++guard) {
    const int n = s.read_audio(block.data(), 512);
    if (n <= 0) break;
    // The return value counts frames, so it is multiplied by the channels to get floats: 512
    // stereo frames append 1024 values.
    all.insert(all.end(), block.begin(), block.begin() + static_cast<size_t>(n) * s.audio_channels());
  }
  return all;
}

// Sums in double so that many small squares don't get lost, and returns 0 for no samples instead
// of dividing by zero.
double rms(const std::vector<float>& v) {
  double sum = 0.0;
  for (float x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

class ContainerTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerTest, PlaysEveryFrameWithItsTimeAndTheTone) {
  const ContainerCase& c = GetParam();
  const std::string path = fixture(c.name, c.spec);
  std::string error;
  VideoDecodeSessionPtr s = game::open_video_session_by_path(path, 0.0, error);
  ASSERT_NE(s, nullptr) << error;
  EXPECT_EQ(s->width(), 64u);
  EXPECT_EQ(s->height(), 48u);
  EXPECT_NEAR(s->duration_seconds(), 1.0, 0.1);
  EXPECT_EQ(s->audio_channels(), 2);
  EXPECT_EQ(s->audio_sample_rate(), 48000);

  const Played p = play_all(*s, 30, 30);
  // The default fixture is one second at 30 fps, hence 30 frames with the indices 0 to 29.
  EXPECT_EQ(p.frames, 30);
  EXPECT_EQ(p.mismatched, 0);
  EXPECT_TRUE(p.opaque);
  EXPECT_TRUE(p.ascending);
  // Times are relative to the container start, which an audio pre-roll may put
  // a few milliseconds before the first picture.
  EXPECT_NEAR(p.first_time, 0.0, 0.5 / 30);
  EXPECT_TRUE(s->is_finished());
  // Once finished, the session must keep refusing to advance.
  double t = 0.0;
  EXPECT_FALSE(s->advance(t));

  const std::vector<float> audio = read_all_audio(*s);
  // The samples are interleaved stereo at 48 kHz, so one second is 96000 floats.
  const double seconds = static_cast<double>(audio.size()) / 2 / 48000;
  EXPECT_NEAR(seconds, 1.0, 0.1);
  // A sine with amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. Silence, a wrong gain or
  // long gaps would fall outside the 0.05 margin.
  EXPECT_NEAR(rms(audio), 0.5 / std::sqrt(2.0), 0.05);
}

TEST_P(ContainerTest, PlaysTheSameFromAPackWindow) {
  const ContainerCase& c = GetParam();
  const std::string video = read_bytes(fixture(c.name, c.spec));
  testkit::TempDir dir;
  // The entry sits between other bytes, as in game.pak.
  const std::string head(777, 'H');
  const auto pak = dir.write("game.pak", head + video + std::string(333, 'T')).string();
  const game::platform::FileStat st = game::platform::stat_path(pak);
  game::PakEntryRef ref;
  ref.pak_path = pak;
  // The video starts at byte 777 of the pack, so every position the demuxer uses has to be shifted
  // by that much and kept within ref.size.
  ref.offset = head.size();
  ref.size = video.size();
  // The stamp and size are taken after the pack is written, since the entry path has to describe
  // the pack as it now is on disk.
  ref.stamp = st.write_stamp;
  ref.pack_size = st.size;
  const std::string entry = game::make_pak_entry_path(ref, std::string(64, '0'));
  std::string error;
  VideoDecodeSessionPtr s = game::open_video_session_from_asset(entry, "intro.video", 0.0, error);
  ASSERT_NE(s, nullptr) << error;
  const Played p = play_all(*s, 30, 30);
  EXPECT_EQ(p.frames, 30);
  EXPECT_EQ(p.mismatched, 0);
  EXPECT_NEAR(static_cast<double>(read_all_audio(*s).size()) / 2 / 48000, 1.0, 0.1);
}

// Names each instance after its container, so a failure reads ".../webm" and not ".../1".
INSTANTIATE_TEST_SUITE_P(Containers, ContainerTest, ::testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoSessionStart, OpensAtTheStartTimeForPictureAndSound) {
  FixtureSpec spec{"mp4", "libx264", "aac"};
  spec.frames = 150;  // 5 s
  const std::string path = fixture("five.mp4", spec);
  std::string error;
  VideoDecodeSessionPtr s = game::open_video_session_by_path(path, 3.5, error);
  ASSERT_NE(s, nullptr) << error;
  const Played p = play_all(*s, 30, 150);
  // The lower bound is the start less the 0.0001 s tolerance; the upper one is a single frame
  // later, so no due frame may be skipped.
  EXPECT_GE(p.first_time, 3.4999);
  EXPECT_LT(p.first_time, 3.5 + 1.0 / 30 + 1e-6);
  // 3.5 s * 30 fps is frame 105, which leaves 150 - 105 = 45 frames to play.
  EXPECT_EQ(p.first_index, 105);
  EXPECT_EQ(p.mismatched, 0);
  EXPECT_EQ(p.frames, 45);
  // The sound begins at 3.5 s too: 1.5 s of it is left.
  const double seconds = static_cast<double>(read_all_audio(*s).size()) / 2 / 48000;
  EXPECT_NEAR(seconds, 1.5, 0.06);
}

TEST(VideoSessionStart, ReadsPictureAndSoundIndependently) {
  // All the sound first, then all the picture: the queues keep both sides.
  FixtureSpec spec{"webm", "libvpx-vp9", "libopus"};
  const std::string path = fixture("webm", spec);
  std::string error;
  VideoDecodeSessionPtr s = game::open_video_session_by_path(path, 0.0, error);
  ASSERT_NE(s, nullptr) << error;
  // Reading the sound to its end runs the demuxer through the whole file, so the picture packets
  // met on the way have to wait in their queue. One second of them must fit without loss.
  EXPECT_NEAR(static_cast<double>(read_all_audio(*s).size()) / 2 / 48000, 1.0, 0.1);
  EXPECT_EQ(play_all(*s, 30, 30).frames, 30);
}

TEST(VideoSessionStart, AnUnreadSideDropsItsOldestPacketsWithOneLine) {
  // 12 s of AAC is more packets than a queue holds: reading only the picture
  // keeps the newest sound and says so once.
  FixtureSpec spec{"mp4", "libx264", "aac"};
  // 360 frames at 30 fps make 12 s. AAC packs 1024 samples per packet, so at 48 kHz that is about
  // 560 audio packets.
  spec.frames = 360;
  const std::string path = fixture("twelve.mp4", spec);
  testkit::LogCapture log;
  std::string error;
  VideoDecodeSessionPtr s = game::open_video_session_by_path(path, 0.0, error);
  ASSERT_NE(s, nullptr) << error;
  // The full audio queue must neither block nor cost the picture side: all 360 frames still
  // arrive.
  EXPECT_EQ(play_all(*s, 30, 360).frames, 360);
  EXPECT_EQ(log.count("[video] " + path + ": audio packet queue full - dropping the oldest packets"), 1);
  const double seconds = static_cast<double>(read_all_audio(*s).size()) / 2 / 48000;
  EXPECT_GT(seconds, 5.0);
  // Less than 11.5 s shows that packets really were dropped, and more than 5 s shows that the
  // queue kept a good part and was not emptied.
  EXPECT_LT(seconds, 11.5);
}

TEST(VideoSessionFiles, NoAudioTrackOpensSilentlyWithNoMessage) {
  // The null audio codec makes a file with a picture track only.
  FixtureSpec spec{"mp4", "libx264", nullptr};
  const std::string path = fixture("silent.mp4", spec);
  testkit::LogCapture log;
  std::string error;
  VideoDecodeSessionPtr s = game::open_video_session_by_path(path, 0.0, error);
  ASSERT_NE(s, nullptr) << error;
  EXPECT_EQ(s->audio_channels(), 0);
  EXPECT_EQ(s->audio_sample_rate(), 0);
  float buf[64];
  // Returns 0 and no error, which read_all_audio takes as the end of the sound.
  EXPECT_EQ(s->read_audio(buf, 32), 0);
  EXPECT_EQ(play_all(*s, 30, 30).frames, 30);
  EXPECT_EQ(log.count("[video]"), 0);
}

TEST(VideoSessionFiles, OpenFailuresGiveTheirTexts) {
  testkit::TempDir dir;
  std::string error;
  EXPECT_EQ(game::open_video_session_by_path("", 0.0, error), nullptr);
  EXPECT_EQ(error, "path is empty or not valid UTF-8");
  // The bytes 0xFF and 0xFE never occur in valid UTF-8, so the name is refused with the path text
  // and not with an open error.
  EXPECT_EQ(game::open_video_session_by_path("bad\xff\xfe.mp4", 0.0, error), nullptr);
  EXPECT_EQ(error, "path is empty or not valid UTF-8");

  EXPECT_EQ(game::open_video_session_by_path((dir.path() / "none.mp4").string(), 0.0, error), nullptr);
  // rfind with position 0 is a prefix test. The hex code inside the brackets is left open, and
  // only the text before it and the closing bracket are fixed.
  EXPECT_EQ(error.rfind("MFCreateSourceReaderFromURL failed (0x", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');

  // The same missing file gives another text on this route, because the asset stream fails before
  // any container is read.
  EXPECT_EQ(game::open_video_session_from_asset((dir.path() / "none.mp4").string(), "none.mp4", 0.0, error), nullptr);
  EXPECT_EQ(error, "asset stream unavailable (file missing, or the pak was rebuilt since the path was resolved)");

  // Here the file exists and its stream opens, but 4096 equal bytes are no container, so the
  // failure comes from the reader step and names the byte stream.
  const auto junk = dir.write("junk.mp4", std::string(4096, '\x5a')).string();
  EXPECT_EQ(game::open_video_session_from_asset(junk, "junk.mp4", 0.0, error), nullptr);
  EXPECT_EQ(error.rfind("MFCreateSourceReaderFromByteStream failed (0x", 0), 0u) << error;
}

TEST(VideoSessionFiles, ContainersGamesDoNotShipAreRefused) {
  // AVI and a bare audio file decode fine in FFmpeg but are not on the list.
  FixtureSpec avi{"avi", "mpeg4", nullptr};
  const std::string path = fixture("clip.avi", avi);
  std::string error;
  EXPECT_EQ(game::open_video_session_by_path(path, 0.0, error), nullptr);
  EXPECT_EQ(error.rfind("MFCreateSourceReaderFromURL failed (0x", 0), 0u) << error;
}

TEST(VideoSessionFiles, NestedReferencesAreNotOpened) {
  // An HLS-style playlist would make the demuxer open other files; it is not
  // even probed, and the file it names is never read.
  testkit::TempDir dir;
  const std::string target = fixture("mp4", kContainers[0].spec);
  // The playlist is named .mp4 and points to a file that plays, so neither the extension nor a
  // broken target can explain the refusal.
  const auto list = dir.write("list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + target + "\n#EXT-X-ENDLIST\n");
  std::string error;
  EXPECT_EQ(game::open_video_session_by_path(list.string(), 0.0, error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(VideoSessionFiles, DamagedFilesFailToOpenOrEndTheirStream) {
  testkit::TempDir dir;
  for (const ContainerCase& c : kContainers) {
    const std::string good = read_bytes(fixture(c.name, c.spec));
    std::vector<std::string> damaged;
    // Four kinds of damage follow: cut to half, cut to nine tenths, scattered wrong bytes and a
    // zeroed block.
    damaged.push_back(good.substr(0, good.size() / 2));
    damaged.push_back(good.substr(0, good.size() * 9 / 10));
    std::string flipped = good;
    // Changes one byte in every 97 from the first third on. The start of the file stays whole, so
    // the session may well open and meet the damage while decoding.
    for (size_t i = flipped.size() / 3; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    damaged.push_back(flipped);
    std::string zeroed = good;
    std::fill(zeroed.begin() + static_cast<long>(zeroed.size() / 4), zeroed.begin() + static_cast<long>(zeroed.size() / 2), '\0');
    damaged.push_back(zeroed);
    for (size_t k = 0; k < damaged.size(); ++k) {
      testkit::LogCapture quiet;
      const auto path = dir.write(std::string("bad") + std::to_string(k) + "." + c.name, damaged[k]).string();
      std::string error;
      VideoDecodeSessionPtr s = game::open_video_session_by_path(path, 0.0, error);
      // Refusing a damaged file is a valid result as long as a reason is given.
      if (!s) {
        EXPECT_FALSE(error.empty());
        continue;
      }
      const Played p = play_all(*s, 30, 30);
      // Missing frames are accepted, extra ones are not. Colours and times are not checked, as a
      // decoder may hide damage with wrong pictures.
      EXPECT_LE(p.frames, 30) << c.name << " " << k;
      // play_all also stops when advance or the copy fails, so this makes sure that such a stop
      // left the session finished and not stuck halfway.
      EXPECT_TRUE(s->is_finished()) << c.name << " " << k;
      // Its result does not matter; the sound side only has to come to an end without crashing.
      read_all_audio(*s);
    }
  }
}

}  // namespace

// The VideoPlayer2D node as a game meets it: the frame due at each game
// step (loose and packed, every container), real time whatever the time
// scale, loops and queues without a gap, seeks and pauses, the sound in its
// feed, and every diagnostic line compared as parsed JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "assets/gpu_readback.h"
#include "assets/resolver_fixture.h"
#include "assets/texture.h"
#include "audio/offline_mix.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"
#include "video/video_fixture.h"
#include "video/video_player_2d.h"

namespace {

using nlohmann::json;
using videotest::FixtureSpec;

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Encoded once per program: encoding is the slow part.
const std::string& encoded(const std::string& name, const FixtureSpec& spec) {
  // Both statics live until the program ends, so later tests reuse the files. The cache looks at
  // the name alone and ignores spec on a hit: one name must go with one spec throughout, as
  // "short.mp4" does. The returned reference stays valid because map entries do not move.
  static testkit::TempDir dir;
  static std::map<std::string, std::string> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  const std::string path = (dir.path() / name).string();
  EXPECT_EQ(videotest::write_fixture(path, spec), "") << name;
  return made[name] = file_bytes(path);
}

// Every "video." line of the log, parsed.
std::vector<json> video_lines(const testkit::LogCapture& log) {
  std::vector<json> out;
  for (const std::string& m : log.messages()) {
    // rfind with position 0 tests for a prefix, so a message counts only if "code" is its first
    // key. Once parsed, key order and spacing no longer matter in comparisons.
    if (m.rfind("{\"code\":\"video.", 0) == 0) out.push_back(json::parse(m));
  }
  return out;
}

// Gives each test an empty project, an offline mixer as the active audio server and, on the first
// call of player(), a scene tree. mix_ is declared before tree_, so the nodes would be destroyed
// ahead of the mixer even without TearDown.
class VideoPlayerTest : public testkit::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    use_roots({});
    game::AudioConfig config;
    // "Sfx" is the bus the tests play on; "Nope" is deliberately not set up, for the cases where a
    // feed is refused.
    config.buses = {audio_test::bus("Sfx")};
    mix_ = std::make_unique<audio_test::OfflineMix>(config);
    game::active_audio_server = &mix_->server;
  }
  void TearDown() override {
    // The tree goes first, while the audio server its players may use is still active. The opener
    // is cleared because the tests' lambdas capture their local variables by reference, and those
    // are gone by now.
    tree_.reset();
    game::set_video_session_opener(nullptr);
    game::active_audio_server = nullptr;
    ResolverTest::TearDown();
  }
  // A project file made of an encoded fixture; its project path returned.
  std::string video(const std::string& relative, const std::string& name, const FixtureSpec& spec) {
    // Paths given to the player are relative to "project/". The fixture name is separate from the
    // path, so several project files can share one encoding.
    write("project/" + relative, encoded(name, spec));
    return relative;
  }
  // The tree owns the node, so the reference is good until tree_ is reset or the node is removed.
  // After a reset the next call starts a new tree.
  game::VideoPlayer2D& player(const std::string& name = "Screen") {
    if (!tree_) tree_ = std::make_unique<game::SceneTree>();
    auto* p = static_cast<game::VideoPlayer2D*>(
        tree_->root()->add_child(std::make_unique<game::VideoPlayer2D>(name)));
    return *p;
  }
  // One game frame of `dt` real seconds.
  void step(float dt = 1.0f / 30.0f) { tree_->update(dt); }
  // The frame index the pending frame's centre codes, or -1 without one.
  static int shown(const game::VideoPlayer2D& p, int frames) {
    const uint8_t* px = p.pending_frame();
    if (px == nullptr) return -1;
    // Four bytes per pixel, with rows packed without padding. For 64x48 the centre is pixel 24 *
    // 64 + 32 = 1568, at byte 6272.
    const size_t at = (static_cast<size_t>(p.frame_height() / 2) * p.frame_width() + p.frame_width() / 2) * 4;
    return videotest::nearest_frame_index(px[at], px[at + 1], px[at + 2], frames);
  }
  // Drops the waiting frame by drawing it, so a later shown() gives -1 unless a step has brought a
  // new picture.
  static void clear_pending(game::VideoPlayer2D& p) {
    testkit::RecordingRenderer r;  // no GPU device: the frame is dropped
    p.draw_2d(r);
  }

  std::unique_ptr<audio_test::OfflineMix> mix_;
  std::unique_ptr<game::SceneTree> tree_;
};

struct ContainerCase {
  const char* name;
  FixtureSpec spec;
};
// 60 frames a second for one second: a 30 Hz game shows every second one.
const ContainerCase kContainers[] = {
    {"a.mp4", {"mp4", "libx264", "aac", 64, 48, 60, 60}},
    {"a.webm", {"webm", "libvpx-vp9", "libopus", 64, 48, 60, 60}},
    {"a.ogv", {"ogg", "libtheora", "libvorbis", 64, 48, 60, 60}},
    {"a.mkv", {"matroska", "libx264", "flac", 64, 48, 60, 60}},
};

TEST_F(VideoPlayerTest, EachContainerShowsEverySecondFrameInA30HzGameLooseAndPacked) {
  for (const ContainerCase& c : kContainers) {
    for (bool packed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (packed ? " packed" : " loose"));
      tree_.reset();
      const std::string path = std::string("videos/") + c.name;
      if (packed) {
        // The loose copy from the pass before is deleted, so the packed pass can be served by the
        // pak alone.
        std::filesystem::remove(root_ / "project" / path);
        write_pak(pak(), {{path, encoded(c.name, c.spec)}});
        use_roots({pak()});
      } else {
        use_roots({});
        video(path, c.name, c.spec);
      }
      testkit::LogCapture log;
      game::VideoPlayer2D& p = player();
      p.video = path;
      p.play();
      ASSERT_TRUE(p.playing());
      EXPECT_NEAR(p.get_duration(), 1.0, 0.1) << "the container's, sound included";
      // Step k stands at k / 30 s, which is frame 2k at 60 fps. 25 steps reach frame 50, short of
      // the end, so neither the last picture nor the stop gets in the way.
      for (int k = 1; k <= 25; ++k) {
        step();
        const int index = shown(p, 60);
        // WebM's sound starts a few ms before the first picture, so its
        // frames come due one step-half later: one frame of tolerance.
        EXPECT_NEAR(index, 2 * k, 1) << "step " << k;
        if (std::strcmp(c.name, "a.mp4") == 0) {
          EXPECT_EQ(index, 2 * k) << "step " << k;
        }
        clear_pending(p);
      }
      EXPECT_TRUE(video_lines(log).empty());
      EXPECT_TRUE(p.audio_feed()) << "the tone plays through a feed";
    }
  }
}

// A recording renderer over a real (headless) GPU device.
class GpuRenderer : public testkit::RecordingRenderer {
 public:
  explicit GpuRenderer(game::gpu::Device* device) : device_(device) {}
  // With a device to hand out, draw_2d uploads the pending frame instead of dropping it. The
  // device is borrowed and must outlive the renderer.
  game::gpu::Device* gpu_device() override { return device_; }

 private:
  game::gpu::Device* device_;
};

TEST_F(VideoPlayerTest, TheDueFrameIsUploadedAndDrawnCentredOnTheNode) {
  std::string error;
  std::unique_ptr<game::gpu::Device> device = testkit::make_test_device(error);
  if (!device) GTEST_SKIP() << "no GPU device: " << error;
  // The node's textures go before the device, however the test ends.
  struct TreeFirst {
    // Declared after the device, so it is destroyed before it, including when a failed ASSERT
    // returns early from the test.
    std::unique_ptr<game::SceneTree>& tree;
    ~TreeFirst() { tree.reset(); }
  } tree_first{tree_};
  video("videos/a.mp4", "a.mp4", kContainers[0].spec);
  game::VideoPlayer2D& p = player();
  p.video = "videos/a.mp4";
  p.modulate = {1.0f, 0.5f, 0.5f, 1.0f};
  p.set_position({100.0f, 50.0f});
  p.play();
  GpuRenderer renderer(device.get());
  const game::Texture* first = nullptr;
  for (int k = 1; k <= 12; ++k) {
    step();
    renderer.calls.clear();
    p.draw_2d(renderer);
    ASSERT_TRUE(p.has_frame());
    ASSERT_NE(p.texture(), nullptr);
    if (first == nullptr) first = p.texture();
    EXPECT_EQ(p.texture(), first) << "one texture while the size stays";
    // The slow read-back is done at steps 4, 8 and 12, where frames 8, 16 and 24 are due.
    if (k % 4 != 0) continue;
    // Read the texture back: its centre codes the frame due at this step.
    const std::vector<uint8_t> texels = testkit::read_level(*device, p.texture()->texture, 64, 48);
    const size_t at = (24 * 64 + 32) * 4;
    EXPECT_EQ(videotest::nearest_frame_index(texels[at], texels[at + 1], texels[at + 2], 60), 2 * k) << "step " << k;
    ASSERT_EQ(renderer.calls.size(), 1u);
    const auto& call = renderer.calls[0];
    EXPECT_EQ(call.what, "draw_sprite");
    // The rectangle is local to the node: half of 64x48 to the left and above its origin. The
    // position arrives separately, in the transform.
    EXPECT_EQ(call.rect, (game::Rect2{-32.0f, -24.0f, 64.0f, 48.0f}));
    EXPECT_EQ(call.uv, (game::Rect2{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_EQ(call.color, p.modulate);
    EXPECT_EQ(call.transform.origin, (game::Vec2{100.0f, 50.0f}));
  }
  // Stopped: the last picture stays drawn.
  p.stop();
  renderer.calls.clear();
  p.draw_2d(renderer);
  EXPECT_EQ(renderer.calls.size(), 1u);
}

TEST_F(VideoPlayerTest, TimeScaleAndHitStopsDoNotSlowTheVideo) {
  video("videos/a.mp4", "a.mp4", kContainers[0].spec);
  game::VideoPlayer2D& p = player();
  tree_->set_time_scale(0.5f);
  p.video = "videos/a.mp4";
  p.play();
  // 15 steps of 1/30 s are 0.5 s of real time, so frame 30 is due at 60 fps. A clock that followed
  // the time scale would stand at 0.25 s and frame 15. Nothing clears the pending frame between
  // steps, so this also checks that a newer one replaces it.
  for (int k = 0; k < 15; ++k) step();
  EXPECT_NEAR(p.playback_position(), 0.5, 1e-4);
  EXPECT_EQ(shown(p, 60), 30);

  // Outside a tree the delta it is given is the clock.
  game::VideoPlayer2D loose("Loose");
  loose.video = "videos/a.mp4";
  loose.play();
  loose.process(0.25f);
  EXPECT_NEAR(loose.playback_position(), 0.25, 1e-6);
  EXPECT_EQ(shown(loose, 60), 15);
}

TEST_F(VideoPlayerTest, ALoopReplaysWithoutAGapInPictureOrSound) {
  const FixtureSpec half{"mp4", "libx264", "aac", 64, 48, 30, 15};
  video("videos/short.mp4", "short.mp4", half);
  game::VideoPlayer2D& p = player();
  p.video = "videos/short.mp4";
  p.bus = "Sfx";
  p.loop = true;
  p.play();
  std::vector<int> seen;  // the picture on screen after each step
  std::vector<double> chunk_rms;
  int on_screen = -1;
  for (int k = 0; k < 45; ++k) {
    step();
    // shown() gives -1 on a step without a new picture; the last one then counts as still on
    // screen.
    if (shown(p, 15) >= 0) on_screen = shown(p, 15);
    seen.push_back(on_screen);
    clear_pending(p);
    // 1600 is 48000 / 30, the share of one game step at 48 kHz, so each RMS value belongs to one
    // step and a gap at a swap would show up in its chunk.
    const std::vector<float> out = mix_->render(1600);
    double sum = 0.0;
    for (float v : out) sum += static_cast<double>(v) * v;
    chunk_rms.push_back(std::sqrt(sum / static_cast<double>(out.size())));
  }
  EXPECT_TRUE(p.playing());
  EXPECT_EQ(p.current_path(), "videos/short.mp4");
  // The container runs a little past the last picture (its sound is longer),
  // so frame 14 may stay up one step more; then frame 0 (or 1) follows.
  int wraps = 0;
  int held = 0;
  // Each step is sorted by how the picture moved: the same index is a hold, a lower one a wrap, a
  // higher one normal progress. Two frames forward is allowed, since a step can land just past a
  // frame boundary.
  for (size_t i = 1; i < seen.size(); ++i) {
    ASSERT_GE(seen[i], 0) << "step " << i;
    if (seen[i] == seen[i - 1]) {
      EXPECT_EQ(seen[i], 14) << "only the last picture is held, step " << i;
      ++held;
    } else if (seen[i] < seen[i - 1]) {
      ++wraps;
      EXPECT_EQ(seen[i - 1], 14) << "step " << i;
      EXPECT_LE(seen[i], 1) << "step " << i;
    } else {
      EXPECT_LE(seen[i] - seen[i - 1], 2) << "step " << i;
    }
  }
  EXPECT_LE(held, 2 * wraps + 1);
  // One pass lasts slightly over 0.5 s, so in the 1.5 s of 45 steps it wraps soon after 0.5 s and
  // 1.0 s. The third wrap would fall just past the end.
  EXPECT_EQ(wraps, 2);
  // The tone (RMS about 0.35) never drops out across the swaps; the first
  // chunk may start before the feed has sound.
  for (size_t i = 2; i < chunk_rms.size(); ++i) EXPECT_GT(chunk_rms[i], 0.2) << "chunk " << i;
}

TEST_F(VideoPlayerTest, TwoQueuedVideosReadQueueLengthTwoOneZeroAndPlayBackToBack) {
  const FixtureSpec half{"mp4", "libx264", "aac", 64, 48, 30, 15};
  video("videos/a.mp4", "short.mp4", half);
  video("videos/b.mp4", "short.mp4", half);
  video("videos/c.mp4", "short.mp4", half);
  testkit::LogCapture log;
  game::VideoPlayer2D& p = player();
  p.video = "videos/a.mp4";
  p.play();
  p.enqueue("videos/b.mp4");
  p.enqueue("videos/c.mp4");
  // An empty path must not enter the queue: the first length recorded below is 2, not 3, and no
  // diagnostic is expected for it.
  p.enqueue("");
  std::vector<int> lengths{p.queue_length()};
  std::vector<std::string> paths{p.current_path()};
  // Three videos of about half a second need some 1.5 s; the limit of 60 steps, 2 s, only keeps a
  // player that never stops from hanging the test. Lengths and paths are noted when they change,
  // so the lists show the order of events and not their timing.
  for (int k = 0; k < 60 && p.playing(); ++k) {
    step();
    if (lengths.back() != p.queue_length()) lengths.push_back(p.queue_length());
    if (p.playing() && paths.back() != p.current_path()) paths.push_back(p.current_path());
  }
  EXPECT_EQ(lengths, (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(paths, (std::vector<std::string>{"videos/a.mp4", "videos/b.mp4", "videos/c.mp4"}));
  EXPECT_FALSE(p.playing()) << "the queue ran out at the end of c";
  EXPECT_NEAR(p.playback_position(), p.get_duration(), 1e-9);
  EXPECT_TRUE(video_lines(log).empty());
}

// A frame that runs past the end of a video carries the overshoot into the
// next one: its clock starts where the old one would have been.
TEST_F(VideoPlayerTest, TheOvershootOfAFrameCarriesIntoTheNextVideo) {
  const FixtureSpec half{"mp4", "libx264", "aac", 64, 48, 30, 15};
  video("videos/a.mp4", "short.mp4", half);
  video("videos/b.mp4", "short.mp4", half);
  game::VideoPlayer2D& p = player();
  p.video = "videos/a.mp4";
  p.play();
  p.enqueue("videos/b.mp4");
  const double d = p.get_duration();
  ASSERT_GT(d, 0.4);
  // One large step stops 0.1 s before the end, still in a. The next step of 0.25 s passes the end
  // by 0.15 s, and that is where b's clock must stand.
  step(static_cast<float>(d - 0.1));
  ASSERT_EQ(p.current_path(), "videos/a.mp4");
  step(0.25f);
  ASSERT_EQ(p.current_path(), "videos/b.mp4");
  // The float conversion is repeated because step() takes a float; without it the rounding of d -
  // 0.1 could use up the tolerance.
  EXPECT_NEAR(p.playback_position(), static_cast<double>(static_cast<float>(d - 0.1)) + 0.25 - d, 1e-6);
}

TEST_F(VideoPlayerTest, AMissingQueuedPathIsReportedOnceAndTheNextPlays) {
  const FixtureSpec half{"mp4", "libx264", "aac", 64, 48, 30, 15};
  video("videos/a.mp4", "short.mp4", half);
  video("videos/b.mp4", "short.mp4", half);
  testkit::LogCapture log;
  game::VideoPlayer2D& p = player("Intro");
  p.video = "videos/a.mp4";
  p.play();
  p.enqueue("videos/none.mp4");
  p.enqueue("/etc/passwd");
  p.enqueue("videos/b.mp4");
  bool b_played = false;
  for (int k = 0; k < 40; ++k) {
    step();
    // Checked at each step and remembered, because b may already have ended by the last of the 40
    // steps: a and b together last little more than 1 s.
    b_played = b_played || p.current_path() == "videos/b.mp4";
  }
  EXPECT_TRUE(b_played);
  const std::vector<json> lines = video_lines(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], json::parse(R"j({"code":"video.file.missing","detail":"not found in any asset source",
    "fix":"include the video in package.include (for dynamic paths) or check the project-relative path",
    "node":"Intro","path":"videos/none.mp4"})j"));
  EXPECT_EQ(lines[1]["code"], "video.file.missing") << "an absolute path is never opened";
  EXPECT_EQ(lines[1]["path"], "/etc/passwd");
}

TEST_F(VideoPlayerTest, DiagnosticsOfPlayMatchTheirTexts) {
  video("videos/a.mp4", "a.mp4", kContainers[0].spec);
  const FixtureSpec mute{"mp4", "libx264", nullptr, 64, 48, 30, 15};
  video("videos/mute.mp4", "mute.mp4", mute);
  write("project/videos/junk.mp4", std::string(4096, 'x'));
  // A playable video just outside the project. It exists, so the "../outside.mp4" case can fail
  // only because of its path.
  write("outside.mp4", encoded("a.mp4", kContainers[0].spec));
  struct Case {
    std::string video;
    std::string bus;
    std::string expected;  // the one line, or empty for none
    bool plays;
  };
  // The two "Nope" rows belong together: a bad bus is reported for a video with sound, which still
  // plays, but not for the mute one, which needs no feed.
  const Case cases[] = {
      {"", "",
       R"j({"code":"video.play.no_source","fix":"set the 'video' property (project-root-relative mp4 path) before calling play()","node":"Screen","path":""})j",
       false},
      {"videos/none.mp4", "",
       R"j({"code":"video.file.missing","detail":"not found in any asset source","fix":"include the video in package.include (for dynamic paths) or check the project-relative path","node":"Screen","path":"videos/none.mp4"})j",
       false},
      {"../outside.mp4", "",
       R"j({"code":"video.file.missing","detail":"'../outside.mp4' is absolute or climbs out of the project; it is not opened","fix":"include the video in package.include (for dynamic paths) or check the project-relative path","node":"Screen","path":"../outside.mp4"})j",
       false},
      {"videos/a.mp4", "Nope",
       R"j({"code":"video.audio_feed.failed","fix":"audio bus missing or audio backend unavailable — video plays silent","node":"Screen","path":"videos/a.mp4"})j",
       true},
      {"videos/mute.mp4", "Nope", "", true},
      {"videos/a.mp4", "Sfx", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video + " on '" + c.bus + "'");
    // A new tree, node and log for each case, so a line from one case cannot be counted in the
    // next.
    tree_.reset();
    testkit::LogCapture log;
    game::VideoPlayer2D& p = player();
    p.video = c.video;
    p.bus = c.bus;
    p.play();
    EXPECT_EQ(p.playing(), c.plays);
    const std::vector<json> lines = video_lines(log);
    if (c.expected.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], json::parse(c.expected));
    }
  }
  // An unreadable file: the session's error is the detail.
  tree_.reset();
  testkit::LogCapture log;
  game::VideoPlayer2D& p = player();
  p.video = "videos/junk.mp4";
  p.play();
  EXPECT_FALSE(p.playing());
  const std::vector<json> lines = video_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["code"], "video.open.failed");
  EXPECT_EQ(lines[0]["path"], "videos/junk.mp4");
  // Only part of the detail is compared; what follows the bracket is left open.
  EXPECT_NE(lines[0]["detail"].get<std::string>().find("MFCreateSourceReaderFromURL failed ("), std::string::npos);
  EXPECT_EQ(lines[0]["fix"],
            "check the path (project-root relative), that the file is an H.264/AAC mp4, and that this platform's "
            "decoder is implemented (plan/video-plan.md)");
}

TEST_F(VideoPlayerTest, SeeksPausesAndStops) {
  const FixtureSpec long_spec{"mp4", "libx264", "aac", 64, 48, 30, 150};
  video("videos/long.mp4", "long.mp4", long_spec);
  game::VideoPlayer2D& p = player();
  p.video = "videos/long.mp4";

  // A seek before play is where play starts; paused before play does not last.
  p.seek(3.5);
  p.set_paused(true);
  p.play();
  EXPECT_FALSE(p.paused());
  EXPECT_NEAR(p.playback_position(), 3.5, 1e-9);
  step();
  EXPECT_GE(shown(p, 150), 105) << "the first frame is at 3.5 s or later";
  clear_pending(p);

  // A paused seek shows the new picture and stays paused.
  p.set_paused(true);
  p.seek(1.0);
  EXPECT_TRUE(p.paused());
  EXPECT_TRUE(p.playing());
  EXPECT_EQ(shown(p, 150), 30);
  clear_pending(p);
  // Compared exactly below, without a tolerance: a paused clock must not move at all. The -1 after
  // the five steps shows that no new picture was made pending either.
  const double held = p.playback_position();
  for (int k = 0; k < 5; ++k) step();
  EXPECT_EQ(p.playback_position(), held) << "paused: the clock stands";
  EXPECT_EQ(shown(p, 150), -1);
  p.play();
  EXPECT_FALSE(p.paused()) << "play resumes a paused video";

  // Targets outside the video are limited to its ends: -5 becomes 0 and 99 becomes the duration,
  // about 5 s here.
  p.seek(-5);
  EXPECT_NEAR(p.playback_position(), 0.0, 1e-9);
  p.seek(99);
  EXPECT_NEAR(p.playback_position(), p.get_duration(), 1e-9) << "limited to the duration";

  p.stop();
  EXPECT_FALSE(p.playing());
  EXPECT_EQ(p.playback_position(), 0.0);
  EXPECT_FALSE(p.audio_feed());
  EXPECT_EQ(p.queue_length(), 0);
}

TEST_F(VideoPlayerTest, VolumeIsStoredAtLeastZero) {
  game::VideoPlayer2D p;
  p.set_volume(-1.0f);
  EXPECT_EQ(p.volume(), 0.0f);
  // NaN compares false with any number, so a plain "less than zero" test would let it through. It
  // must be stored as 0.
  p.set_volume(std::nanf(""));
  EXPECT_EQ(p.volume(), 0.0f);
  p.set_volume(0.5f);
  EXPECT_EQ(p.volume(), 0.5f);
}

// A session of `frames` frames at 10 a second whose container states no
// duration (0), silent.
class UnknownLengthSession : public game::VideoDecodeSession {
 public:
  explicit UnknownLengthSession(int frames) : frames_(frames), pixels_(4 * 4 * 4, 0xFF) {}
  // Only tells the time of the next frame; copy_frame_bgra is what moves on. Calling advance twice
  // therefore gives the same time, and the session is finished once the last frame has been
  // copied.
  bool advance(double& time) override {
    if (next_ >= frames_) return false;
    time = next_ * 0.1;
    return true;
  }
  bool copy_frame_bgra(game::VideoFrameView& view) override {
    if (next_ >= frames_) return false;
    // The stride is 16, four pixels of four bytes. The view points into pixels_ and is good only
    // while the session lives.
    view = {pixels_.data(), 4, 4, 16, next_ * 0.1};
    ++next_;
    return true;
  }
  bool is_finished() const override { return next_ >= frames_; }
  int read_audio(float*, int) override { return 0; }
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  double duration_seconds() const override { return 0.0; }
  int audio_channels() const override { return 0; }
  int audio_sample_rate() const override { return 0; }

 private:
  int frames_;
  int next_ = 0;
  std::vector<uint8_t> pixels_;
};

TEST_F(VideoPlayerTest, AVideoOfUnknownDurationStillLoopsAndChains) {
  // The stub sessions read nothing from these one-letter files; they exist so that the paths
  // resolve.
  write("project/videos/x.mp4", "x");
  write("project/videos/y.mp4", "y");
  int opened = 0;
  game::set_video_session_opener([&](const std::string&, const std::string&, double, std::string&) {
    ++opened;
    return std::make_unique<UnknownLengthSession>(3);
  });
  game::VideoPlayer2D& p = player();
  p.video = "videos/x.mp4";
  p.loop = true;
  p.play();
  step(0.1f);
  EXPECT_EQ(opened, 1) << "nothing is prerolled while the decoder still gives frames";
  // With no stated duration, the end can be known only from the decoder running out. 20 steps make
  // 2 s in all and a pass has three frames 0.1 s apart, so at least four openings leaves room for
  // the exact step of each swap.
  for (int k = 1; k < 20; ++k) step(0.1f);
  EXPECT_TRUE(p.playing()) << "the loop goes on";
  EXPECT_GE(opened, 4);

  p.loop = false;
  p.enqueue("videos/y.mp4");
  for (int k = 0; k < 10 && p.current_path() != "videos/y.mp4"; ++k) step(0.1f);
  EXPECT_EQ(p.current_path(), "videos/y.mp4") << "the queue behind it starts";
  for (int k = 0; k < 10 && p.playing(); ++k) step(0.1f);
  EXPECT_FALSE(p.playing()) << "nothing more to chain: it ends";
}

// A session that states 3 s but whose decoder runs out after 0.3 s (a
// truncated file).
class EarlyEndingSession : public UnknownLengthSession {
 public:
  // Three frames at 10 a second against a stated 3 s: the decoder is finished long before the
  // clock reaches the end.
  EarlyEndingSession() : UnknownLengthSession(3) {}
  double duration_seconds() const override { return 3.0; }
};

TEST_F(VideoPlayerTest, AVideoOfKnownDurationPrerollsOnlyInItsLastSecondEvenIfItsDecoderEndsEarly) {
  write("project/videos/x.mp4", "x");
  write("project/videos/y.mp4", "y");
  std::vector<std::string> opened;
  game::set_video_session_opener([&](const std::string&, const std::string& path, double, std::string&) {
    opened.push_back(path);
    return std::make_unique<EarlyEndingSession>();
  });
  game::VideoPlayer2D& p = player();
  p.video = "videos/x.mp4";
  p.play();
  p.enqueue("videos/y.mp4");
  for (int k = 0; k < 15; ++k) step(0.1f);  // 1.5 s: the decoder is long done
  EXPECT_EQ(opened.size(), 1u) << "nothing is opened before the last second";
  EXPECT_EQ(p.current_path(), "videos/x.mp4") << "the last picture waits for the stated end";
  // The clock goes from 1.5 s to 2.5 s and so passes 2 s, where the last second begins. The next
  // video is opened there but must not be shown yet.
  for (int k = 0; k < 10; ++k) step(0.1f);  // 2.5 s
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened.back(), "videos/y.mp4");
  EXPECT_EQ(p.current_path(), "videos/x.mp4");
  for (int k = 0; k < 6; ++k) step(0.1f);  // past 3 s
  EXPECT_EQ(p.current_path(), "videos/y.mp4");
}

// A silent-looking session that says it has stereo sound and records
// whether the node gave up reading it.
class SoundedSession : public UnknownLengthSession {
 public:
  // Claims stereo sound at 48 kHz so the player has a reason to ask for a feed, while the
  // inherited read_audio delivers no samples. The flag belongs to the test, which reads it after
  // play().
  explicit SoundedSession(bool& discarded) : UnknownLengthSession(30), discarded_(discarded) {}
  void discard_audio() override { discarded_ = true; }
  double duration_seconds() const override { return 3.0; }
  int audio_channels() const override { return 2; }
  int audio_sample_rate() const override { return 48000; }

 private:
  bool& discarded_;
};

// The next video is opened during the last second of the current one, not
// before: a 3 s video preroll at 2 s.
class ThreeSecondSession : public UnknownLengthSession {
 public:
  ThreeSecondSession() : UnknownLengthSession(30) {}
  double duration_seconds() const override { return 3.0; }
};

TEST_F(VideoPlayerTest, TheNextVideoOpensInTheLastSecond) {
  write("project/videos/x.mp4", "x");
  int opened = 0;
  game::set_video_session_opener([&](const std::string&, const std::string&, double, std::string&) {
    ++opened;
    return std::make_unique<ThreeSecondSession>();
  });
  game::VideoPlayer2D& p = player();
  p.video = "videos/x.mp4";
  p.loop = true;
  p.play();
  std::vector<int> opens;
  // Steps of 0.5 s are exact in binary, so the fourth lands on 2.0 s precisely. The second opening
  // there shows that the start of the last second is included.
  for (int k = 0; k < 5; ++k) {
    step(0.5f);
    opens.push_back(opened);
  }
  EXPECT_EQ(opens, (std::vector<int>{1, 1, 1, 2, 2})) << "positions 0.5 to 2.5 s";
}

TEST_F(VideoPlayerTest, WithoutAFeedTheSessionIsToldToDiscardItsSound) {
  write("project/videos/x.mp4", "x");
  struct Case {
    const char* what;
    bool audio_server;
    const char* bus;
    bool discarded;
  };
  const Case cases[] = {
      {"a feed on Sfx", true, "Sfx", false},
      {"no audio server", false, "", true},
      {"a refused bus", true, "Nope", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_.reset();
    // Set before play(), which is where the feed is asked for and the sound given up; both checks
    // below follow it directly, without a step.
    game::active_audio_server = c.audio_server ? &mix_->server : nullptr;
    bool discarded = false;
    game::set_video_session_opener([&](const std::string&, const std::string&, double, std::string&) {
      return std::make_unique<SoundedSession>(discarded);
    });
    game::VideoPlayer2D& p = player();
    p.video = "videos/x.mp4";
    p.bus = c.bus;
    p.play();
    ASSERT_TRUE(p.playing());
    EXPECT_EQ(static_cast<bool>(p.audio_feed()), !c.discarded);
    EXPECT_EQ(discarded, c.discarded);
  }
}

TEST_F(VideoPlayerTest, AVideoPlayedWithoutSoundOutputWarnsOfNoFullPacketQueue) {
  // Opus sends 50 packets a second: 14 s of sound outgrow the session's
  // packet queue when nothing reads them.
  const FixtureSpec spec{"webm", "libvpx-vp9", "libopus", 32, 32, 5, 70};
  video("videos/long.webm", "long.webm", spec);
  game::active_audio_server = nullptr;
  testkit::LogCapture log;
  game::VideoPlayer2D& p = player();
  p.video = "videos/long.webm";
  p.play();
  ASSERT_TRUE(p.playing());
  // The video lasts 70 / 5 = 14 s, or 28 steps, and its sound makes about 700 packets. The limit
  // of 40 steps leaves room to reach the end.
  for (int k = 0; k < 40 && p.playing(); ++k) {
    step(0.5f);
    clear_pending(p);
  }
  EXPECT_FALSE(p.playing()) << "it played to its end";
  EXPECT_FALSE(log.contains("packet queue full")) << "nothing reads the sound, so none is queued";
  EXPECT_FALSE(log.contains("[video]"));
}

TEST_F(VideoPlayerTest, LeavingTheTreeReleasesTheSessionAndFeedButKeepsTheQueue) {
  video("videos/a.mp4", "a.mp4", kContainers[0].spec);
  game::VideoPlayer2D& p = player();
  p.video = "videos/a.mp4";
  p.play();
  p.enqueue("videos/a.mp4");
  step();
  ASSERT_TRUE(p.audio_feed());
  // remove_child hands the node's ownership back. Keeping it in held is what keeps p valid for the
  // checks that follow.
  std::unique_ptr<game::Node> held = tree_->root()->remove_child(&p);
  EXPECT_FALSE(p.playing());
  EXPECT_FALSE(p.audio_feed());
  EXPECT_EQ(p.queue_length(), 1);
  EXPECT_EQ(p.current_path(), "videos/a.mp4");
}

}  // namespace

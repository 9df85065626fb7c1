// The session's frame rules with fake frame sources: the empty-read limit,
// the start-time drop, the alpha probe and the top-down repack; and the byte
// input over asset streams.
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "video/session/asset_avio.h"
#include "video/session/bgra_frame_exposer.h"
#include "video/session/ffmpeg_error_text.h"
#include "video/session/frame_read_loop.h"

namespace {

using game::FramePull;
using game::FrameReadOutcome;

// Gives `empties` empty rounds, then frames at the given times, then the end.
struct FakeSource {
  // The tests fill this struct by position, as in FakeSource src{c.empties, {0.5}}, so the empty
  // count has to stay the first field and the times the second.
  int empties = 0;
  std::vector<double> times;
  size_t next = 0;
  int dropped = 0;
  // Spends the empty rounds first, then the listed times, then answers End on every later call. It
  // writes t only together with Frame.
  FramePull pull(double& t) {
    if (empties > 0) {
      --empties;
      return FramePull::Empty;
    }
    if (next >= times.size()) return FramePull::End;
    t = times[next++];
    return FramePull::Frame;
  }
};

// The source is held by reference, so a second call with the same src goes on at the next unread
// time and keeps adding to dropped.
FrameReadOutcome run(FakeSource& src, double start, double& t) {
  return game::read_due_frame([&](double& x) { return src.pull(x); }, [&] { ++src.dropped; }, start, t);
}

TEST(FrameReadLoop, EmptyRoundsUpTo256GoOnAnd257Stall) {
  struct Case {
    int empties;
    FrameReadOutcome want;
  } cases[] = {{0, FrameReadOutcome::Frame}, {256, FrameReadOutcome::Frame}, {257, FrameReadOutcome::Stalled}};
  // With 256 empties the 257th pull delivers the frame at 0.5. With 257 empties that pull is empty
  // as well, and the loop gives up before it reaches the frame.
  for (const Case& c : cases) {
    FakeSource src{c.empties, {0.5}};
    double t = -1.0;
    EXPECT_EQ(run(src, 0.0, t), c.want) << c.empties;
    if (c.want == FrameReadOutcome::Frame) {
      EXPECT_EQ(t, 0.5);
    }
  }
}

// The limit counts empty rounds in a row: a dropped frame between two runs
// of 200 starts the count again.
TEST(FrameReadLoop, AFrameBetweenEmptyRunsRestartsTheCount) {
  int calls = 0;
  // Calls 1 to 200 are empty, call 201 gives a frame at 1.0, calls 202 to 401 are empty again and
  // call 402 gives 5.0. That makes 400 empty rounds in total, so a count that was not restarted
  // would stall at 257.
  auto pull = [&](double& t) {
    ++calls;
    if (calls == 201) {
      t = 1.0;  // before the start: dropped
      return FramePull::Frame;
    }
    if (calls == 402) {
      t = 5.0;
      return FramePull::Frame;
    }
    return calls > 402 ? FramePull::End : FramePull::Empty;
  };
  double t = 0.0;
  // The drop callback is left empty here although the frame at 1.0 is dropped, so the loop has to
  // cope without one.
  EXPECT_EQ(game::read_due_frame(pull, {}, 2.0, t), FrameReadOutcome::Frame);
  EXPECT_EQ(t, 5.0);
}

TEST(FrameReadLoop, FramesBeforeTheStartAreDroppedAndTheEndIsReported) {
  // The cut lies at 3.5 - 0.0001 = 3.4999: 3.0 and 3.4 fall below it, while 3.49995 is kept.
  FakeSource src{0, {3.0, 3.4, 3.49995, 3.6}};
  double t = 0.0;
  ASSERT_EQ(run(src, 3.5, t), FrameReadOutcome::Frame);
  EXPECT_EQ(t, 3.49995);  // within the 0.0001 s tolerance
  EXPECT_EQ(src.dropped, 2);
  ASSERT_EQ(run(src, 3.5, t), FrameReadOutcome::Frame);
  EXPECT_EQ(t, 3.6);
  EXPECT_EQ(run(src, 3.5, t), FrameReadOutcome::Ended);
}

// Builds tightly packed rows of w * 4 bytes. Byte 0 holds the column and byte 1 the row, so a test
// can tell which source pixel ended up where.
std::vector<uint8_t> frame_bytes(uint32_t w, uint32_t h, uint8_t alpha) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
      p[3] = alpha;
    }
  return px;
}

TEST(BgraFrameExposer, TopDownFramesWithAlphaAreExposedInPlace) {
  testkit::LogCapture log;
  auto px = frame_bytes(40, 30, 200);
  // One transparent pixel among alpha 200 must not count as missing alpha; the probe still has to
  // answer kAlphaReal.
  px[3] = 0;
  game::BgraFrameExposer e;
  const auto v = e.expose(px.data(), 160, 40, 30, 1.25);
  EXPECT_EQ(v.pixels, px.data());
  EXPECT_EQ(v.pitch, 160);
  EXPECT_EQ(v.time, 1.25);
  EXPECT_EQ(e.alpha_state(), game::BgraFrameExposer::kAlphaReal);
  EXPECT_EQ(log.count("repack"), 0);
}

TEST(BgraFrameExposer, ZeroAlphaIsFilledOpaqueAndAnnouncedOnce) {
  testkit::LogCapture log;
  auto px = frame_bytes(40, 30, 0);
  game::BgraFrameExposer e;
  for (int i = 0; i < 3; ++i) {
    const auto v = e.expose(px.data(), 160, 40, 30, 0.0);
    // A different pointer shows that the result is a copy. The loop below then checks that only
    // the alpha differs from the source in the bytes it compares.
    ASSERT_NE(v.pixels, px.data());
    for (size_t k = 0; k < px.size(); k += 4) {
      ASSERT_EQ(v.pixels[k + 3], 255);
      ASSERT_EQ(v.pixels[k], px[k]);
    }
  }
  EXPECT_EQ(log.count("[video] 40x30 needs a per-frame repack (opaque fill) - expect one extra copy per frame"), 1);
}

TEST(BgraFrameExposer, BottomUpRowsComeOutTopDown) {
  testkit::LogCapture log;
  const uint32_t w = 8, h = 5;
  // Memory holds the picture's bottom row first; the top row is the last one.
  auto mem = frame_bytes(w, h, 0);
  // Row y is found at top + y * pitch with a pitch of -32. For h = 5 the top row starts at byte
  // 128 and row 4 at byte 0.
  const uint8_t* top = mem.data() + static_cast<size_t>(h - 1) * w * 4;
  game::BgraFrameExposer e;
  const auto v = e.expose(top, -static_cast<int32_t>(w * 4), w, h, 0.0);
  EXPECT_EQ(v.pitch, static_cast<int32_t>(w * 4));
  for (uint32_t y = 0; y < h; ++y) {
    // Byte 1 still carries the row number in memory, so output row 0 must show 4 and output row 4
    // must show 0.
    EXPECT_EQ(v.pixels[static_cast<size_t>(y) * w * 4 + 1], h - 1 - y) << y;
    EXPECT_EQ(v.pixels[static_cast<size_t>(y) * w * 4 + 3], 255);
  }
  EXPECT_EQ(log.count("[video] 8x5 needs a per-frame repack (bottom-up + opaque fill) - expect one extra copy per frame"),
            1);
}

TEST(BgraFrameExposer, TheProbeLooksOnlyAtItsGridAndRunsOncePerFormat) {
  const uint32_t w = 64, h = 64;
  auto px = frame_bytes(w, h, 0);
  px[(static_cast<size_t>(1) * w + 1) * 4 + 3] = 255;  // off the 32 x 32 grid (every second pixel)
  EXPECT_EQ(game::BgraFrameExposer::probe_alpha(px.data(), w * 4, w, h), game::BgraFrameExposer::kAlphaForced);
  // An alpha of 1 is enough: the probe asks for any non-zero value on its grid, not for an opaque
  // one.
  px[(static_cast<size_t>(2) * w + 2) * 4 + 3] = 1;  // on it
  EXPECT_EQ(game::BgraFrameExposer::probe_alpha(px.data(), w * 4, w, h), game::BgraFrameExposer::kAlphaReal);

  game::BgraFrameExposer e;
  e.expose(px.data(), w * 4, w, h, 0.0);
  auto opaque_zero = frame_bytes(w, h, 0);
  // Probed once: a later all-zero frame of the same format is still in place.
  EXPECT_EQ(e.expose(opaque_zero.data(), w * 4, w, h, 0.0).pixels, opaque_zero.data());
  // After the reset the same size is probed again, finds only zeros and switches to the filled
  // copy, hence the different pointer.
  e.reset_probe();
  EXPECT_NE(e.expose(opaque_zero.data(), w * 4, w, h, 0.0).pixels, opaque_zero.data());
}

TEST(AssetAvioInput, ReadsAndSeeksWithinTheStream) {
  testkit::TempDir dir;
  const auto path = dir.write("ten.bin", "0123456789").string();
  game::AssetAvioInput in(game::open_asset_stream(path));
  ASSERT_NE(in.context(), nullptr);
  uint8_t buf[16];
  // Asking for the size must not move the position; the read that follows still starts at '0'.
  EXPECT_EQ(in.seek(0, AVSEEK_SIZE), 10);
  EXPECT_EQ(in.read(buf, 4), 4);
  EXPECT_EQ(buf[0], '0');
  EXPECT_EQ(in.seek(2, SEEK_CUR), 6);
  // Only 4 of the 16 requested bytes are left, so a short read is returned. The next read reports
  // AVERROR_EOF and not 0.
  EXPECT_EQ(in.read(buf, 16), 4);
  EXPECT_EQ(buf[0], '6');
  EXPECT_EQ(in.read(buf, 16), AVERROR_EOF);
  EXPECT_EQ(in.seek(10, SEEK_SET), 10);  // the end itself is a valid target
  EXPECT_LT(in.seek(11, SEEK_SET), 0);
  EXPECT_LT(in.seek(-1, SEEK_SET), 0);
  EXPECT_EQ(in.seek(-3, SEEK_END), 7);
  // A request for no bytes returns 0 even with data left at position 7, so 0 does not mean the end
  // here.
  EXPECT_EQ(in.read(buf, 0), 0);
  game::AssetAvioInput none(nullptr);
  EXPECT_EQ(none.context(), nullptr);
  EXPECT_EQ(none.read(buf, 4), AVERROR(EIO));
}

TEST(FfmpegErrorText, HexCodeThenFfmpegsText) {
  // The code is printed as its unsigned 32-bit pattern: AVERROR_EOF is a negative tag, and
  // AVERROR(ENOENT) is -2, which gives 0xFFFFFFFE.
  EXPECT_EQ(game::ffmpeg_error_text(AVERROR_EOF), "0xDFB9B0BB - End of file");
  EXPECT_EQ(game::ffmpeg_error_text(AVERROR(ENOENT)), "0xFFFFFFFE - No such file or directory");
}

}  // namespace
